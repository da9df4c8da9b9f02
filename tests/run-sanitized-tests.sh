#!/usr/bin/env bash
# Builds the libraries, the program and every test with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-san and runs the tests there, all but
# those labelled no_sanitizer (tests/CMakeLists.txt gives each one's reason).
# A sanitizer finding ends the process that made it, so its test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
source tests/clean-environment.sh
bash ./install-build-deps.sh
cmake -S . -B build-san -DTESSEL_TESTS=ON -DTESSEL_SANITIZE=ON -DTESSEL_EXHAUSTIVE=OFF
# The test binaries and what they run; the benchmarks are left out.
cmake --build build-san -j"$(nproc)" --target unit_tests end_to_end_tests
# The programs the end-to-end tests start get an empty environment: they
# halt on the first finding by the build flags, not by these settings.
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
cd build-san
ctest -j"$(nproc)" --output-on-failure -LE no_sanitizer
