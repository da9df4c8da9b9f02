#!/usr/bin/env bash
# A user's settings of the program reach neither the example nor a test. With
# some of them set: the scripts' cleaning (tests/clean-environment.sh) leaves
# none, the example converted after it gives the mesh an empty environment
# gives (and without it a different one, so the check can fail), and the test
# binaries start without them.
# Usage: clean_environment_test.sh SOURCE_DIR PROGRAM TEST_BINARY
set -euo pipefail
source_dir=$1 program=$2 test_binary=$3
export TSL_FMT_TERMINATOR=LF VELT_BUFFERED=yes TSL_DISABLE_STACK_TRACE=yes \
  VELT0=/nonexistent/stderr.txt kvn_dump_flag=1 RIZ_ENABLE_VERBOSE_STACK_TRACE=1 \
  TESSEL_STL=binary TESSEL_DXF_ENTITIES=yes
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert_example_in() {
  mkdir "$work/$1"
  cp "$source_dir/examples/cube.dxf" "$source_dir/examples/input.txt" "$work/$1/"
  (cd "$work/$1" && "${@:2}" "$program")
}

convert_example_in clean env -i
# The raw run keeps the user's settings, which may make it fail (VELT0 names a
# folder that does not exist); only its mesh, or the lack of one, is compared.
convert_example_in raw || echo "the run with the settings ended with $?"
(
  source "$source_dir/tests/clean-environment.sh"
  # Every setting of the program still in the environment; awk prints
  # nothing when none is left, which is the passing case.
  left=$(env |
    awk '/^(TSL_|VELT|RIZ_|TESSEL_STL=|TESSEL_DXF_ENTITIES=|kvn_dump_flag=|kestrel_dump_flag=)/')
  if [ -n "$left" ]; then
    echo "FAIL: the cleaning left: $left"
    exit 1
  fi
  convert_example_in cleaned
)
if ! cmp "$work/clean/output.stl" "$work/cleaned/output.stl"; then
  echo "FAIL: the settings changed the example's mesh after the cleaning"
  exit 1
fi
if cmp -s "$work/clean/output.stl" "$work/raw/output.stl"; then
  echo "FAIL: the settings do not change the mesh, so this check shows nothing"
  exit 1
fi
"$test_binary" --gtest_filter='TestEnvironment.*' --gtest_brief=1
echo "PASS"
