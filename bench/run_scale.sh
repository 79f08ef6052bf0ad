#!/usr/bin/env bash
# Wall time, CPU time and peak memory of the batch nesting tool on jobs at scale.
#
#   bench/run_scale.sh [RUNS] [-- CASE...]   (default 1 run per case; cases below by name)
#   TARVIN_NEST=path/to/tarvin-nest bench/run_scale.sh    (another build of the tool)
#
# Cases, default settings (margin and spacing 20):
#   circleN   two copies of a part whose outline is one polyline of N vertices on a circle of
#             radius 100 (N = 2500, 5000, 10000, 20000), default plate
#   circle200k  one copy of a 200,000-vertex circle polyline of radius 1000
#   tab5k, tab20k   5,000 / 20,000 copies of samples/small_tab.dxf (12 x 6) on 100000x3000
#   hex5k, hex20k   5,000 / 20,000 copies of samples/hex_plate.dxf on 100000x3000 (about
#             7,000 fit; the others go beyond the plate)
# Prints a Markdown table: median wall s, median CPU s (user + system), median peak resident
# MB (/usr/bin/time), copies on the plate from the --json report.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=1
if [ $# -gt 0 ] && [ "$1" != "--" ]; then runs=$1; shift; fi
[ "${1:-}" = "--" ] && shift
cases=("$@")
[ ${#cases[@]} -gt 0 ] || cases=(circle2500 circle5000 circle10000 circle20000 circle200k tab5k tab20k hex5k hex20k)
tool=${TARVIN_NEST:-build/bin/tarvin-nest}
[ -x "$tool" ] || { echo "run_scale: $tool is not built (scripts/build)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "run_scale: /usr/bin/time is missing (scripts/setup)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
json_field() { grep -o "\"$1\":[^,}]*" "$2" | head -1 | cut -d: -f2; }

echo "| case | runs | median wall s | median CPU s | median peak MB | on plate |"
echo "|---|---|---|---|---|---|"
for c in "${cases[@]}"; do
  case $c in
    circle200k)
      /usr/bin/python3 bench/make_circle_part.py 200000 1000 "$work/c.dxf"
      args=("$work/c.dxf:1") ;;
    circle*)
      /usr/bin/python3 bench/make_circle_part.py "${c#circle}" 100 "$work/c.dxf"
      args=("$work/c.dxf:2") ;;
    tab5k) args=(samples/small_tab.dxf:5000 --plate 100000x3000) ;;
    tab20k) args=(samples/small_tab.dxf:20000 --plate 100000x3000) ;;
    hex5k) args=(samples/hex_plate.dxf:5000 --plate 100000x3000) ;;
    hex20k) args=(samples/hex_plate.dxf:20000 --plate 100000x3000) ;;
    *) echo "run_scale: unknown case $c" >&2; exit 2 ;;
  esac
  : >"$work/wall"; : >"$work/cpu"; : >"$work/rss"
  for ((i = 0; i < runs; i++)); do
    rc=0
    /usr/bin/time -f "%e %U %S %M" -o "$work/time.txt" "$tool" "${args[@]}" -o "$work/nest.dxf" \
      --json "$work/report.json" --quiet || rc=$?
    if [ "$rc" -ne 0 ] && [ "$rc" -ne 3 ]; then
      echo "run_scale: case $c failed with exit code $rc" >&2
      exit 1
    fi
    # The last line: /usr/bin/time puts a note about a non-zero exit status first.
    read -r wall user sys rss < <(tail -1 "$work/time.txt")
    echo "$wall" >>"$work/wall"
    echo "$user $sys" | awk '{ print $1 + $2 }' >>"$work/cpu"
    echo "$rss" >>"$work/rss"
  done
  wall=$(median <"$work/wall")
  cpu=$(median <"$work/cpu")
  rss=$(median <"$work/rss" | awk '{ printf "%.1f", $1 / 1024 }')
  on=$(json_field on_plate "$work/report.json")
  echo "| $c | $runs | $wall | $cpu | $rss | $on |"
done
