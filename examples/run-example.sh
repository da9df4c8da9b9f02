#!/usr/bin/env bash
# Builds the converter and runs it on the example drawing: examples/input.txt
# names cube.dxf, and the mesh is written to examples/output.stl.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
# The user's TSL_*/VELT* settings would change the mesh printed below.
source tests/clean-environment.sh
bash ./install-build-deps.sh
cmake -S . -B build
cmake --build build -j"$(nproc)" --target tessel
cd examples
status=0
../build/tessel || status=$?
echo "tessel ended with status $status; examples/output.stl holds:"
cat output.stl
exit "$status"
