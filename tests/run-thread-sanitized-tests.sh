#!/usr/bin/env bash
# Builds the libraries, the program and the tests with ThreadSanitizer in
# build-tsan and runs the tests where more than one thread meets: the unit
# lock and holds, the closing of the units from another thread, the stack
# walk on two threads, the run's end, console events and processor
# exceptions, and the conversion thread's own descriptor table. Tests
# labelled no_thread_sanitizer are left out
# (tests/CMakeLists.txt gives each one's reason). A race or a signal-unsafe
# call in a handler fails the test that meets it.
set -euo pipefail
cd "$(dirname "$0")/.."
source tests/clean-environment.sh
bash ./install-build-deps.sh
cmake -S . -B build-tsan -DTESSEL_TESTS=ON -DTESSEL_THREAD_SANITIZE=ON -DTESSEL_EXHAUSTIVE=OFF
cmake --build build-tsan -j"$(nproc)" --target unit_tests end_to_end_tests
# Tests in this process halt on the first finding; the programs the
# end-to-end tests start get an empty environment and end with the
# sanitizer's status 66 after a finding, which no such test expects.
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
threads='UnitLock|UnitHolds|UnitFiles\.Closing|ExitCleanup|ClaimProcessEnd'
threads+='|StackReport|BlockConsoleEvents|ConsoleEvents|ProcessorExceptions|StartUp'
threads+='|DescriptorTable'
cd build-tsan
ctest -j"$(nproc)" --output-on-failure -R "$threads" -LE no_thread_sanitizer
