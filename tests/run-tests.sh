#!/usr/bin/env bash
# Builds the program and every test, then runs them all. On a fresh Debian
# machine it first installs what the build needs (apt-get, as root).
set -euo pipefail
cd "$(dirname "$0")/.."
bash ./install-build-deps.sh
cmake -S . -B build -DTESSEL_TESTS=ON
cmake --build build -j"$(nproc)"
cd build
ctest -j"$(nproc)" --output-on-failure
