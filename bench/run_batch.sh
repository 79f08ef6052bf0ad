#!/usr/bin/env bash
# Wall time and peak memory of the batch nesting tool on the sample parts.
#
#   bench/run_batch.sh [RUNS]      (default 3 runs per case; RUNS=1 for a quick look)
#   TARVIN_NEST=path/to/tarvin-nest bench/run_batch.sh    (another build of the tool)
#
# Cases: the ten regular sample parts (samples/*.dxf without the oversize plate and the tiny
# tab) in equal amounts: (a) 100 copies on a 3000x1500 plate, (b) 500 copies on 3000x1500,
# (c) 1000 copies on the engine's default 10000x3000 plate; each with the default settings and
# with --fine. Prints a Markdown table: median wall time, median peak resident memory
# (/usr/bin/time -v), and the copies on the plate, the utilisation and the used length (the
# right edge of the parts on the plate) from the --json report.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-3}
tool=${TARVIN_NEST:-build/bin/tarvin-nest}
[ -x "$tool" ] || { echo "run_batch: $tool is not built (scripts/build)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "run_batch: /usr/bin/time is missing (scripts/setup)" >&2; exit 1; }

parts=(flange_d200 flange_square_160 ring_d300 l_bracket u_bracket gusset_arc gusset_rounded
       marked_plate hex_plate rib_slotted)
for p in "${parts[@]}"; do
  [ -f "samples/$p.dxf" ] || { echo "run_batch: samples/$p.dxf is missing" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# The first value of a key (the report's totals come before the rows of the parts).
json_field() { grep -o "\"$1\":[^,}]*" "$2" | head -1 | cut -d: -f2; }

echo "| case | copies | plate | settings | runs | median wall s | median peak MB | on plate | utilisation | used length mm |"
echo "|---|---|---|---|---|---|---|---|---|---|"
for spec in "a 100 3000x1500" "b 500 3000x1500" "c 1000 10000x3000"; do
  read -r name copies plate <<<"$spec"
  each=$((copies / ${#parts[@]}))
  args=()
  for p in "${parts[@]}"; do args+=("samples/$p.dxf:$each"); done
  for settings in default fine; do
    extra=()
    [ "$settings" = fine ] && extra=(--fine)
    : >"$work/wall" ; : >"$work/rss"
    for ((i = 0; i < runs; i++)); do
      rc=0
      /usr/bin/time -v -o "$work/time.txt" "$tool" "${args[@]}" --plate "$plate" "${extra[@]}" \
        -o "$work/nest.dxf" --json "$work/report.json" --quiet || rc=$?
      if [ "$rc" -ne 0 ] && [ "$rc" -ne 3 ]; then
        echo "run_batch: case $name $settings failed with exit code $rc" >&2
        exit 1
      fi
      # "Elapsed (wall clock) time (h:mm:ss or m:ss): 0:04.12"
      sed -n 's/.*Elapsed (wall clock) time.*: //p' "$work/time.txt" |
        awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }' >>"$work/wall"
      sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt" >>"$work/rss"
    done
    wall=$(median <"$work/wall")
    rss=$(median <"$work/rss" | awk '{ printf "%.1f", $1 / 1024 }')
    on=$(json_field on_plate "$work/report.json")
    util=$(json_field utilisation "$work/report.json" | awk '{ printf "%.1f%%", 100 * $1 }')
    used=$(json_field used_length "$work/report.json" | awk '{ printf "%.0f", $1 }')
    echo "| $name | $copies | $plate | $settings | $runs | $wall | $rss | $on | $util | $used |"
  done
done
