#!/usr/bin/env bash
# The optimising search on real DXF parts (arcs and holes): utilisation, used length, wall time
# and peak memory of tarvin-nest --optimise against the greedy start.
#
#   bench/run_optimise_dxf.sh [SECONDS]      (default 10)
#
# Cases as in run_batch.sh: the ten regular sample parts in equal amounts, (a) 100 copies on a
# 3000x1500 plate, (c) 1000 copies on the default 10000x3000 plate; margin and spacing 20 mm.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-10}
tool=build/bin/tarvin-nest
[ -x "$tool" ] || { echo "run_optimise_dxf: $tool is not built (scripts/build)" >&2; exit 1; }
parts=(flange_d200 flange_square_160 ring_d300 l_bracket u_bracket gusset_arc gusset_rounded
       marked_plate hex_plate rib_slotted)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "| case | copies | plate | budget s | wall s | peak MB | on plate greedy / optimised | used length greedy / optimised mm | oracle |"
echo "|---|---|---|---|---|---|---|---|---|"
for spec in "a 100 3000x1500" "c 1000 10000x3000"; do
  read -r name copies plate <<<"$spec"
  each=$((copies / ${#parts[@]}))
  args=()
  for p in "${parts[@]}"; do args+=("samples/$p.dxf:$each"); done
  /usr/bin/time -v "$tool" "${args[@]}" --plate "$plate" --optimise "$seconds" -o "$work/o.dxf" \
    --json "$work/o.json" --outlines "$work/outlines.json" --quiet 2>"$work/time.txt" || true
  wall=$(grep "Elapsed (wall clock)" "$work/time.txt" | awk '{print $NF}')
  peak=$(grep "Maximum resident" "$work/time.txt" | awk '{printf "%.1f", $NF / 1024}')
  figures=$(/usr/bin/python3 - "$work/o.json" <<'PY'
import json, sys
d = json.load(open(sys.argv[1]))
o = d["optimise"]
L, W = d["plate"]["length"], d["plate"]["width"]
print(f"{100 * o['greedy_utilisation']:.1f}% / {100 * d['utilisation']:.1f}% | "
      f"{o['greedy_used_length']:.0f} / {d['used_length']:.0f}")
PY
)
  if /usr/bin/python3 tests/nesting/cli_overlap_oracle.py "$work/outlines.json" "$work/o.json" >/dev/null &&
     /usr/bin/python3 tests/nesting/optimise_gap_oracle.py "$work/outlines.json" >/dev/null; then
    oracle=ok
  else
    oracle=FAULT
  fi
  echo "| $name | $copies | $plate | $seconds | $wall | $peak | $figures | $oracle |"
done
