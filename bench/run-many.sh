#!/usr/bin/env bash
# Many small drawings: scripts/convert-many against a plain shell loop of
# the converter, side by side in one run. 300 drawings of 20 faces (varied)
# are generated in a temporary folder, with two more that convert-many must
# refuse: one whose name ends in a blank and one whose name with its folder
# is longer than the converter's 100 bytes. Prints wall and processor time
# (user plus system, the converters' included), drawings per second and
# drawings per second per core used (processor time: a core used half the
# time counts half), medians of RUNS rounds (3). Then checks every mesh
# convert-many put in place against a single run's output and the two
# refusals, and prints PASS or FAIL for the target: convert-many at least
# 0.8 times the loop's drawings per second per core used, one job against
# one loop and a job per core against a loop per core side by side.
# Nothing is left behind.
#
#   bash bench/run-many.sh             # TESSEL, RUNS, DRAWINGS, FACES may be set
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tessel=${TESSEL:-$root/build/tessel}
runs=${RUNS:-3}
count=${DRAWINGS:-300}
faces=${FACES:-20}
cores=$(nproc)
[ -x "$tessel" ] || { echo "no program at $tessel: build it first" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tessel-many.XXXXXX")
trap 'rm -rf "$work"' EXIT
tools=$work/whole_tools
"${CC:-cc}" -O2 -o "$tools" "$root/bench/whole_tools.c"

# The drawings, each with values of its own.
dir=$work/drawings
mkdir "$dir"
for ((i = 1; i <= count; i++)); do "$tools" gen "$faces" "$dir/part$i.dxf" "$i"; done
trailing="$dir/trail.dxf "
cp "$dir/part1.dxf" "$trailing"
long="$dir/$(printf 'L%.0s' $(seq 1 $((101 - ${#dir} - 1 - 4)))).dxf"
cp "$dir/part2.dxf" "$long"

# The plain loop: one folder, the control file rewritten for each drawing,
# the converter run in its default mode (and once more with buffered
# output, convert-many's default, for comparison).
mkdir "$work/loop"
cat >"$work/loop.sh" <<'LOOP'
cd "$1"
shift
tessel=$1
shift
for d in "$@"; do
  printf "'%s'\n" "$d" >input.txt
  "$tessel" || echo "failed: $d" >&2
done
LOOP

# As many plain loops side by side as there are cores, each over its share
# of the drawings in a folder of its own: what the same work costs spread
# over the cores without convert-many, the fair reference for it on every
# core (two runs at once share more than the cores: caches, the file
# system's locks).
cat >"$work/loops.sh" <<'LOOPS'
work=$1
cores=$2
tessel=$3
shift 3
for ((k = 0; k < cores; k++)); do
  share=()
  for ((i = k + 1; i <= $#; i += cores)); do share+=("${!i}"); done
  mkdir -p "$work/loop$k"
  bash "$work/loop.sh" "$work/loop$k" "$tessel" "${share[@]}" &
done
wait
LOOPS

# Runs, in the folder of the drawings, the command after "--" with an empty
# environment plus the NAME=value words before it; prints "wall cpu status".
measure() {
  local vars=()
  while [ "$1" != -- ]; do vars+=("$1"); shift; done
  shift
  (cd "$dir" && env -i "${vars[@]}" "$tools" measure "$@") |
    awk '{ printf "%.6f %.6f %d\n", $1, $2 + $3, $5 }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
calc() { awk "BEGIN { printf \"%.${2:-3}f\", $1 }"; }

good=("$dir"/part*.dxf)
declare -A walls cpus
modes=(loop loop-buffered "loops-j$cores" convert-many-j1 "convert-many-j$cores")
for ((r = 0; r < runs; r++)); do
  for mode in "${modes[@]}"; do
    rm -f "$dir"/*.stl
    sync
    case $mode in
      loop) line=$(measure PATH=/usr/bin:/bin -- bash "$work/loop.sh" "$work/loop" "$tessel" "${good[@]}") ;;
      loop-buffered) line=$(measure PATH=/usr/bin:/bin VELT_BUFFERED=yes -- bash "$work/loop.sh" "$work/loop" "$tessel" "${good[@]}") ;;
      loops-j*) line=$(measure PATH=/usr/bin:/bin -- bash "$work/loops.sh" "$work" "$cores" "$tessel" "${good[@]}") ;;
      convert-many-j*) line=$(measure PATH=/usr/bin:/bin "TESSEL=$tessel" -- sh "$root/scripts/convert-many" -j "${mode#convert-many-j}" "$dir"/*.dxf "$trailing") ;;
    esac
    read -r w c status <<<"$line"
    # convert-many exits 1 for the two drawings it must refuse.
    case $mode in loop*) want=0 ;; *) want=1 ;; esac
    if [ "$status" != "$want" ]; then
      echo "$mode ended with status $status" >&2
      exit 1
    fi
    walls[$mode]+="$w"$'\n'
    cpus[$mode]+="$c"$'\n'
  done
done

echo "tessel many-drawings benchmark: $(date -u '+%Y-%m-%d %H:%M UTC'), $cores cores, medians of $runs rounds"
echo "program: $tessel; $count drawings of $faces faces, and 2 names to refuse"
printf '%-18s %9s %9s %10s %12s %16s\n' run "wall s" "cpu s" "cores used" "drawings/s" "per core used"
declare -A per_core
for mode in "${modes[@]}"; do
  w=$(printf '%s' "${walls[$mode]}" | median)
  c=$(printf '%s' "${cpus[$mode]}" | median)
  per_core[$mode]=$(calc "$count / $c" 1)
  printf '%-18s %9.3f %9.3f %10.2f %12.1f %16.1f\n' "$mode" "$w" "$c" \
    "$(calc "$c / $w" 2)" "$(calc "$count / $w" 1)" "${per_core[$mode]}"
done

# What convert-many put in place, against one run of the converter per
# drawing, and what it refused.
rm -f "$dir"/*.stl
listing=$(cd "$dir" && env -i PATH=/usr/bin:/bin "TESSEL=$tessel" sh "$root/scripts/convert-many" "$dir"/*.dxf "$trailing") || true
mkdir "$work/single"
differ=0
for d in "${good[@]}"; do
  printf "'%s'\n" "$d" >"$work/single/input.txt"
  (cd "$work/single" && env -i "$tessel")
  cmp -s "$work/single/output.stl" "${d%.dxf}.stl" || differ=$((differ + 1))
done
refused=0
grep -qF "FAILED $trailing: status name: its name ends in a blank" <<<"$listing" && refused=$((refused + 1))
grep -qF "FAILED $long: status name: its name with its folder is 101 bytes long" <<<"$listing" && refused=$((refused + 1))
[ ! -e "$dir/trail.stl" ] && [ ! -e "$dir/trail.dxf" ] || refused=0
echo
echo "checks:"
verdict() { if awk "BEGIN { exit !($1) }"; then echo PASS; else echo FAIL; fi; }
echo "$(verdict "$differ == 0") every mesh of convert-many equals a single run's output ($((count - differ)) of $count)"
echo "$(verdict "$refused == 2") the trailing-blank and the long name are listed as failed, nothing written for them"
echo "$(grep -c '^FAILED' <<<"$listing") drawings listed as failed: $(tail -n 1 <<<"$listing")"
echo
echo "target:"
ratio=$(calc "${per_core[convert-many-j1]} / ${per_core[loop]}" 2)
echo "$(verdict "$ratio >= 0.8") convert-many-j1 at least 0.8 times the loop's drawings per second per core used ($ratio; against the buffered loop $(calc "${per_core[convert-many-j1]} / ${per_core[loop-buffered]}" 2))"
mode=convert-many-j$cores
ratio=$(calc "${per_core[$mode]} / ${per_core[loops-j$cores]}" 2)
echo "$(verdict "$ratio >= 0.8") $mode at least 0.8 times the drawings per second per core used of $cores loops side by side ($ratio; against one loop $(calc "${per_core[$mode]} / ${per_core[loop]}" 2))"
