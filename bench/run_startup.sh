#!/usr/bin/env bash
# Start-up time of the workstation: from the program's start to the first full paint of the
# main window with the sample nest drawing open, on a virtual display (xvfb-run), as the
# program reports it with $TARVIN_SCREENSHOT set.
#
#   bench/run_startup.sh [RUNS]      (default 5 runs; prints each figure and the median)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
tool=build/bin/tarvin
[ -x "$tool" ] || { echo "run_startup: $tool is not built (scripts/build)" >&2; exit 1; }
command -v xvfb-run >/dev/null || { echo "run_startup: xvfb-run is missing (scripts/setup)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
figures=()
for ((i = 1; i <= runs; i++)); do
  line=$(TARVIN_SCREENSHOT="$work/shot.png" xvfb-run -a -s "-screen 0 1600x1000x24" \
           "$tool" /open samples/nest/sample_nest.dxf 2>&1 | grep -o 'first full paint after [0-9]* ms' || true)
  ms=$(echo "$line" | grep -o '[0-9]*' | head -1)
  [ -n "$ms" ] || { echo "run_startup: run $i reported no figure" >&2; exit 1; }
  figures+=("$ms")
  echo "run $i: $ms ms"
done
median=$(printf '%s\n' "${figures[@]}" | sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
echo "median: $median ms to the first full paint"
