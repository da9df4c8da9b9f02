#!/usr/bin/env bash
# The whole program, measured side by side with what bounds it: drawings of
# 10k, 200k and 1M faces generated in a temporary folder, build/tessel in its
# default mode and with VELT_BUFFERED=yes, each also reading the drawing by
# its entities (TESSEL_DXF_ENTITIES=yes, the same bytes expected), a loop
# that makes the same system calls and nothing else, assimp on the same
# drawing, and, when BASELINE names another build of tessel, that build in
# buffered mode. Prints wall and
# processor time, faces/s, input MB/s, peak resident memory, write calls per
# face, the ratios, the start-up on an empty drawing (wall and processor
# time), many drawings at once through scripts/convert-many, and PASS or FAIL
# for each target (medians of RUNS runs, 3 unless set). Nothing is left
# behind.
#
#   bash bench/run-whole.sh        # TESSEL, BASELINE, RUNS, SIZES may be set
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tessel=${TESSEL:-$root/build/tessel}
baseline=${BASELINE:-}
runs=${RUNS:-3}
sizes=${SIZES:-"10000 200000 1000000"}
[ -x "$tessel" ] || { echo "no program at $tessel: build it first" >&2; exit 2; }
[ -z "$baseline" ] || [ -x "$baseline" ] || { echo "no program at $baseline" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tessel-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
tools=$work/whole_tools
"${CC:-cc}" -O2 -o "$tools" "$root/bench/whole_tools.c"

# Runs, in folder $1, the words of the array wrap and then the command after
# "--", with an empty environment plus the NAME=value words before "--".
in_clean_env() {
  local dir=$1
  shift
  local vars=()
  while [ "$1" != -- ]; do vars+=("$1"); shift; done
  shift
  (cd "$dir" && env -i "${vars[@]}" "${wrap[@]}" "$@")
}

# A program run as in_clean_env takes it; prints "wall user sys maxrss_kb
# status".
measure() {
  wrap=("$tools" measure)
  in_clean_env "$@"
}

# Every run starts from the same state: no output file of an earlier run to
# cut (a program that truncates one pays for freeing its pages), and no
# earlier run's output still waiting to be written back to the disk.
settle() {
  rm -f "$1/output.stl" "$1/assimp.stl"
  sync
}

# The median of the numbers on standard input.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
calc() { awk "BEGIN { printf \"%.${2:-3}f\", $1 }"; }
verdict() { awk "BEGIN { exit !($1) }" && echo PASS || echo FAIL; }

# Write calls of one run, as in_clean_env takes it, from strace's count.
write_calls() {
  wrap=(strace -f -c -e trace=write -o "$work/strace.out")
  in_clean_env "$@" >/dev/null 2>&1 || true
  awk '$NF == "write" { print $4 }' "$work/strace.out"
}

have_assimp=yes
assimp_reason=
if ! command -v assimp >/dev/null 2>&1; then
  if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "installing assimp-utils from Debian for the comparison"
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
      assimp-utils >/dev/null 2>&1 || true
  fi
  if ! command -v assimp >/dev/null 2>&1; then
    have_assimp=no
    assimp_reason="assimp not installed and assimp-utils could not be installed (needs root and apt-get)"
  fi
fi
have_strace=yes
command -v strace >/dev/null 2>&1 || have_strace=no

echo "tessel whole-program benchmark: $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, medians of $runs runs"
echo "program: $tessel"
[ -z "$baseline" ] || echo "baseline: $baseline"
printf '%-9s %-17s %9s %11s %9s %9s %9s %8s\n' faces run "wall s" "faces/s" "MB/s in" "cpu s" "peak KB" "writes/f"
modes="entities default writeloop assimp buffered entities_buffered"
[ -z "$baseline" ] ||
  modes="entities default writeloop assimp buffered entities_buffered baseline"

declare -A wall cpu peak writes
for n in $sizes; do
  dir=$work/d$n
  mkdir "$dir"
  "$tools" gen "$n" "$dir/drawing.dxf"
  echo "'drawing.dxf'" >"$dir/input.txt"
  bytes=$(stat -c %s "$dir/drawing.dxf")
  declare -A samples=()
  # Each round runs every program once, the pairs that are compared next to
  # each other (the default mode beside the reading by entities and the write
  # loop, the buffered mode beside assimp, the buffered reading by entities
  # and the baseline): a slower or faster spell of a shared machine then
  # falls on both sides of a ratio rather than on one.
  for ((r = 0; r < runs; r++)); do
    for mode in $modes; do
      [ "$mode" != assimp ] || [ "$have_assimp" = yes ] || continue
      settle "$dir"
      case $mode in
        default) line=$(measure "$dir" -- "$tessel") ;;
        entities) line=$(measure "$dir" TESSEL_DXF_ENTITIES=yes -- "$tessel") ;;
        buffered) line=$(measure "$dir" VELT_BUFFERED=yes -- "$tessel") ;;
        entities_buffered)
          line=$(measure "$dir" VELT_BUFFERED=yes TESSEL_DXF_ENTITIES=yes -- "$tessel") ;;
        baseline) line=$(measure "$dir" VELT_BUFFERED=yes -- "$baseline") ;;
        writeloop) line=$(measure "$dir" -- "$tools" writeloop "$n") ;;
        assimp) line=$(measure "$dir" PATH=/usr/bin:/bin -- assimp export drawing.dxf assimp.stl) ;;
      esac
      read -r w u s m status <<<"$line"
      if [ "$mode" = assimp ] && [ "$status" != 0 ]; then
        have_assimp=no
        assimp_reason="assimp export ended with status $status"
        unset 'samples[assimp]'
        continue
      fi
      if [ "$status" != 0 ]; then
        echo "$mode run on $n faces ended with status $status" >&2
        exit 1
      fi
      samples[$mode]+="$w $(calc "$u + $s" 6) $m"$'\n'
      # The first run of the round (by entities) keeps its output; every
      # mode of tessel must write the same bytes.
      if [ "$mode" = entities ]; then cp "$dir/output.stl" "$dir/first.stl"; fi
      if [ "$mode" != writeloop ] && [ "$mode" != assimp ] &&
        ! cmp -s "$dir/output.stl" "$dir/first.stl"; then
        echo "the $mode output differs from the one by entities on $n faces" >&2
        exit 1
      fi
      rm -f "$dir/assimp.stl"
    done
  done
  if [ "$have_strace" = yes ] && [ "$n" = "$(echo $sizes | awk '{ print $1 }')" ]; then
    writes[default]=$(write_calls "$dir" -- "$tessel")
    writes[buffered]=$(write_calls "$dir" VELT_BUFFERED=yes -- "$tessel")
    writes[writeloop]=$(write_calls "$dir" -- "$tools" writeloop "$n")
    writes_n=$n
  fi
  for mode in default entities buffered entities_buffered baseline writeloop assimp; do
    [ -n "${samples[$mode]:-}" ] || continue
    w=$(printf '%s' "${samples[$mode]}" | awk '{ print $1 }' | median)
    c=$(printf '%s' "${samples[$mode]}" | awk '{ print $2 }' | median)
    m=$(printf '%s' "${samples[$mode]}" | awk '{ print $3 }' | sort -g | tail -n 1)
    wall[$mode,$n]=$w
    cpu[$mode,$n]=$c
    peak[$mode,$n]=$m
    per_face=-
    if [ -n "${writes[$mode]:-}" ] && [ "${writes_n:-}" = "$n" ]; then
      per_face=$(calc "(${writes[$mode]} - 2) / $n" 3)
    fi
    printf '%-9s %-17s %9.3f %11.0f %9.1f %9.3f %9s %8s\n' "$n" "$mode" "$w" \
      "$(calc "$n / $w" 0)" "$(calc "$bytes / 1e6 / $w" 1)" "$c" "$m" "$per_face"
  done
  unset samples
  rm -f "$dir"/*.stl "$dir/drawing.dxf"
done

echo
echo "ratios (wall time medians):"
for n in $sizes; do
  line="  $n faces: default/writeloop $(calc "${wall[default,$n]} / ${wall[writeloop,$n]}" 3) (cpu $(calc "${cpu[default,$n]} / ${cpu[writeloop,$n]}" 3))"
  line+=", entities/default $(calc "${wall[entities,$n]} / ${wall[default,$n]}" 3) (cpu $(calc "${cpu[entities,$n]} / ${cpu[default,$n]}" 3))"
  line+=", entities_buffered/buffered $(calc "${wall[entities_buffered,$n]} / ${wall[buffered,$n]}" 3) (cpu $(calc "${cpu[entities_buffered,$n]} / ${cpu[buffered,$n]}" 3))"
  if [ -n "${wall[baseline,$n]:-}" ]; then
    line+=", buffered/baseline $(calc "${wall[buffered,$n]} / ${wall[baseline,$n]}" 3) (cpu $(calc "${cpu[buffered,$n]} / ${cpu[baseline,$n]}" 3))"
  fi
  if [ -n "${wall[assimp,$n]:-}" ]; then
    line+=", assimp/buffered $(calc "${wall[assimp,$n]} / ${wall[buffered,$n]}" 2) (cpu $(calc "${cpu[assimp,$n]} / ${cpu[buffered,$n]}" 2))"
    line+=", assimp/default $(calc "${wall[assimp,$n]} / ${wall[default,$n]}" 2)"
  fi
  echo "$line"
done
[ "$have_assimp" = yes ] || echo "  assimp: SKIP ($assimp_reason)"

# Start-up: an empty drawing, against a C program that opens, reads and
# writes the same three files; wall time (a start-up that sleeps costs
# nothing in processor time) and processor time beside it.
dir=$work/empty
mkdir "$dir"
printf '  0\nSECTION\n  2\nENTITIES\n  0\nENDSEC\n  0\nEOF\n' >"$dir/drawing.dxf"
echo "'drawing.dxf'" >"$dir/input.txt"
: >"$work/startup.t" && : >"$work/startup.c"
for ((r = 0; r < 51; r++)); do
  measure "$dir" -- "$tessel" | awk '{ printf "%.6f %.6f\n", $1, $2 + $3 }' >>"$work/startup.t"
  measure "$dir" -- "$tools" startup | awk '{ printf "%.6f %.6f\n", $1, $2 + $3 }' >>"$work/startup.c"
done
startup_t=$(awk '{ print $1 }' "$work/startup.t" | median)
startup_c=$(awk '{ print $1 }' "$work/startup.c" | median)
startup_tcpu=$(awk '{ print $2 }' "$work/startup.t" | median)
startup_ccpu=$(awk '{ print $2 }' "$work/startup.c" | median)
echo
echo "start-up, empty drawing (medians of 51): tessel $(calc "$startup_t * 1000" 2) ms wall, $(calc "$startup_tcpu * 1000" 2) ms cpu; C program $(calc "$startup_c * 1000" 2) ms wall, $(calc "$startup_ccpu * 1000" 2) ms cpu; wall ratio $(calc "$startup_t / $startup_c" 2)"

# Many drawings at once: the same drawings one at a time and on every core.
many=8
many_faces=10000
dir=$work/many
mkdir "$dir"
"$tools" gen "$many_faces" "$dir/source.dxf"
for ((i = 1; i <= many; i++)); do cp "$dir/source.dxf" "$dir/part$i.dxf"; done
rm "$dir/source.dxf"
declare -A many_wall
for jobs in 1 "$(nproc)"; do
  : >"$work/many.t"
  for ((r = 0; r < runs; r++)); do
    rm -f "$dir"/*.stl
    measure "$dir" PATH=/usr/bin:/bin "TESSEL=$tessel" -- \
      sh "$root/scripts/convert-many" -j "$jobs" "$dir"/part*.dxf |
      awk '{ if ($5 != 0) exit 1; print $1 }' >>"$work/many.t"
  done
  many_wall[$jobs]=$(median <"$work/many.t")
  echo "convert-many, $many drawings of $many_faces faces, $jobs at once: $(calc "${many_wall[$jobs]}" 3) s, $(calc "$many / ${many_wall[$jobs]}" 1) drawings/s, $(calc "$many * $many_faces / ${many_wall[$jobs]}" 0) faces/s"
done
echo "  speed-up on $(nproc) cores: $(calc "${many_wall[1]} / ${many_wall[$(nproc)]}" 2)"

echo
echo "targets:"
small=$(echo $sizes | awk '{ print $1 }')
large=$(echo $sizes | awk '{ print $NF }')
if [ "$have_strace" = yes ]; then
  echo "$(verdict "${writes[default]} == 14 * $writes_n + 2") default mode makes 14 writes per face plus 2 (${writes[default]} for $writes_n faces)"
else
  echo "SKIP default mode writes per face (strace not installed)"
fi
# Time is user plus system CPU time: on a machine shared with other work it
# varies far less than the wall clock; both ratios are printed above.
ratio=$(calc "${cpu[default,$large]} / ${cpu[writeloop,$large]}" 3)
echo "$(verdict "$ratio <= 1.35") default mode at most 1.35 times the write loop's CPU time at $large faces ($ratio)"
if [ -n "${cpu[baseline,$large]:-}" ]; then
  ratio=$(calc "${cpu[buffered,$large]} / ${cpu[baseline,$large]}" 3)
  echo "$(verdict "$ratio <= 1.10") buffered at most 1.10 times the baseline's CPU time at $large faces ($ratio)"
fi
if [ -n "${wall[assimp,$large]:-}" ]; then
  ratio=$(calc "${cpu[assimp,$large]} / ${cpu[buffered,$large]}" 2)
  echo "$(verdict "$ratio >= 12") buffered at least 12 times assimp's speed (CPU time) at $large faces ($ratio)"
else
  echo "SKIP buffered against assimp ($assimp_reason)"
fi
# The reading by entities against the line layout, wall and processor time
# both within the bound, unbuffered and buffered.
for pair in default:entities buffered:entities_buffered; do
  base=${pair%%:*} mode=${pair#*:}
  wall_ratio=$(calc "${wall[$mode,$large]} / ${wall[$base,$large]}" 3)
  cpu_ratio=$(calc "${cpu[$mode,$large]} / ${cpu[$base,$large]}" 3)
  echo "$(verdict "$wall_ratio <= 1.5 && $cpu_ratio <= 1.5") $mode at most 1.5 times $base at $large faces (wall ${wall[$mode,$large]} s against ${wall[$base,$large]} s: $wall_ratio; cpu ${cpu[$mode,$large]} s against ${cpu[$base,$large]} s: $cpu_ratio)"
done
peak_large=0
peak_small=0
for mode in default buffered entities entities_buffered; do
  [ "${peak[$mode,$large]}" -gt "$peak_large" ] && peak_large=${peak[$mode,$large]}
  [ "${peak[$mode,$small]}" -gt "$peak_small" ] && peak_small=${peak[$mode,$small]}
done
echo "$(verdict "$peak_large < 1024") peak memory under 1 MB at $large faces ($peak_large KB)"
echo "$(verdict "$peak_large - $peak_small <= 256") peak at $large faces within 256 KB of the peak at $small faces ($((peak_large - peak_small)) KB)"
ratio=$(calc "$startup_t / $startup_c" 2)
echo "$(verdict "$ratio <= 1.5") start-up on an empty drawing at most 1.5 times the C program's wall time ($ratio)"
extra=$(calc "($startup_tcpu - $startup_ccpu) * 1000" 2)
echo "$(verdict "$extra <= 0.5") start-up at most 0.5 ms of processor time more than the C program ($extra ms)"
