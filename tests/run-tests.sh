#!/usr/bin/env bash
# Builds the program and every test, then runs them all. On a fresh Debian
# machine it first installs what the build needs (apt-get, as root). The
# tests run without any of the user's TSL_*/VELT* settings, and the sweep of
# every binary32 value is never registered here (it has build-sweep).
set -euo pipefail
cd "$(dirname "$0")/.."
source tests/clean-environment.sh
bash ./install-build-deps.sh
cmake -S . -B build -DTESSEL_TESTS=ON -DTESSEL_EXHAUSTIVE=OFF
cmake --build build -j"$(nproc)"
cd build
ctest -j"$(nproc)" --output-on-failure
