#!/usr/bin/env bash
# Builds the libFuzzer targets with clang 14 in build-fuzz and runs each one
# for a while on a scratch copy of its seed corpus (fuzz/corpus/<target>).
# Usage: fuzz/run-fuzz.sh [seconds per target, default 60] [libFuzzer flags]
# A finding stops the run with a failure; its input is kept in
# build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
[ $# -gt 0 ] && shift
bash ./install-build-deps.sh --fuzz
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++-14 -DTESSEL_FUZZ=ON \
  -DTESSEL_TESTS=OFF
cmake --build build-fuzz -j"$(nproc)" \
  --target number_scan_fuzz record_framing_fuzz conversion_fuzz
root="$PWD"
findings="$root/build-fuzz/findings"
mkdir -p "$findings"
# New inputs go to a scratch corpus; the seeds in the tree stay as they are.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
# A small quarantine for freed blocks: each input frees its buffers, and a
# large one costs most of the time in fresh pages.
export ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=16}"
# Longer inputs for the framing: records past the 8192-byte buffer.
declare -A max_len=([number_scan]=4096 [record_framing]=20000 [conversion]=8192)
for target in number_scan record_framing conversion; do
  mkdir -p "$scratch/$target/corpus"
  start=$(date +%s)
  "$root/build-fuzz/fuzz/${target}_fuzz" -max_total_time="$seconds" \
    -max_len="${max_len[$target]}" -print_final_stats=1 \
    -artifact_prefix="$findings/${target}-" "$@" \
    "$scratch/$target/corpus" "$root/fuzz/corpus/$target"
  echo "fuzz: $target ran $(( $(date +%s) - start )) s"
done
