#!/usr/bin/env bash
# Disturbs runs of build/tessel many times at awkward moments and prints how
# they ended (bench/run_probes.c), each probe in a temporary folder of its
# own (removed afterwards):
#   event-then-fault  EVENT_RUNS (2000) runs on a drawing of a few seconds:
#                     an interrupt once start-up is done, then a SIGSEGV 1 to
#                     5 ms later; each must end with one report and its
#                     status, none may hang
#   pairs             PAIRS (1000) pairs of runs in one folder released by one
#                     event; of each pair at least one must write output.stl
#   early-interrupt   EARLY_RUNS (500) runs interrupted 0 to EARLY_US (2000)
#                     microseconds after the exec; counts those the signal
#                     ended before the program could report
# Arguments name the probes to run (all three by default); TESSEL names the
# program. Exits 1 when a run hung or a count that must be 0 is not.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tessel=${TESSEL:-$root/build/tessel}
[ -x "$tessel" ] || { echo "no program at $tessel: build it first" >&2; exit 2; }
probes=("$@")
[ ${#probes[@]} -gt 0 ] || probes=(event-then-fault pairs early-interrupt)

work=$(mktemp -d "${TMPDIR:-/tmp}/tessel-probes.XXXXXX")
trap 'rm -rf "$work"' EXIT
"${CC:-cc}" -O2 -o "$work/run_probes" "$root/bench/run_probes.c"
"${CC:-cc}" -O2 -o "$work/whole_tools" "$root/bench/whole_tools.c"

failed=0
for probe in "${probes[@]}"; do
  dir=$work/$probe
  mkdir "$dir"
  case $probe in
    event-then-fault)
      "$work/whole_tools" gen 400000 "$dir/drawing.dxf"
      echo "drawing.dxf" > "$dir/input.txt"
      (cd "$dir" && "$work/run_probes" event-then-fault "$tessel" "${EVENT_RUNS:-2000}") || failed=1
      ;;
    pairs)
      "$work/whole_tools" gen 2000 "$dir/drawing.dxf"
      echo "drawing.dxf" > "$dir/input.txt"
      (cd "$dir" && "$work/run_probes" pairs "$tessel" "${PAIRS:-1000}") || failed=1
      ;;
    early-interrupt)
      echo "CONIN\$" > "$dir/input.txt"
      (cd "$dir" && "$work/run_probes" early-interrupt "$tessel" "${EARLY_RUNS:-500}" "${EARLY_US:-2000}") || failed=1
      ;;
    *)
      echo "unknown probe $probe" >&2
      exit 2
      ;;
  esac
done
exit $failed
