#!/usr/bin/env bash
# Density of the greedy and the optimised nesting on the ESICUP strip-packing instances.
#
#   bench/run_esicup.sh [SECONDS...] [-- INSTANCE...]
#
# Each instance of bench/esicup/ is scaled to a 2,000 mm strip (bench/esicup_to_dxf.py) and
# nested by build/bin/tarvin-nest on a 100,000 x 2,000 mm plate with spacing 0.5 mm, margin 0,
# the instance's allowed orientations and no mirroring, once per budget in SECONDS (default
# 10 60). Density = part area / (2,000 x used length), from the --json report; the greedy
# figure is the report's greedy start. Every layout is checked by the overlap oracle.
# Prints a Markdown table with the best published density and the NFP nester's figure.
set -euo pipefail
cd "$(dirname "$0")/.."

tool=build/bin/tarvin-nest
[ -x "$tool" ] || { echo "run_esicup: $tool is not built (scripts/build)" >&2; exit 1; }
budgets=()
instances=()
while [ $# -gt 0 ]; do
  if [ "$1" = "--" ]; then shift; instances=("$@"); break; fi
  budgets+=("$1"); shift
done
[ ${#budgets[@]} -gt 0 ] || budgets=(10 60)
[ ${#instances[@]} -gt 0 ] || instances=(albano dagli jakobs1 marques shirts swim trousers)
seed=${SEED:-1}

declare -A best=([albano]=89.82 [dagli]=90.17 [jakobs1]=89.24 [marques]=92.01 [shirts]=90.92
                 [swim]=79.83 [trousers]=92.61)
declare -A nfp=([albano]=75.4 [dagli]=50.4 [jakobs1]=72.1 [marques]=80.0 [shirts]=76.5
                [swim]=55.1 [trousers]=72.1)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

density() {  # report.json key-prefix
  /usr/bin/python3 - "$1" "$2" <<'PY'
import json, sys
d = json.load(open(sys.argv[1]))
L = d["plate"]["length"]
if sys.argv[2] == "greedy":
    o = d["optimise"]
    print(f"{100 * o['greedy_utilisation'] * L / o['greedy_used_length']:.1f}")
else:
    print(f"{100 * d['utilisation'] * L / d['used_length']:.1f}")
PY
}

header="| instance | greedy % |"
rule="|---|---|"
for b in "${budgets[@]}"; do header+=" ${b} s % |"; rule+="---|"; done
echo "$header best published % | NFP nester % |"
echo "$rule---|---|"
for name in "${instances[@]}"; do
  mapfile -t lines < <(/usr/bin/python3 bench/esicup_to_dxf.py "bench/esicup/$name.json" "$work/$name")
  orientations=${lines[-1]#orientations }
  unset 'lines[-1]'
  case "$orientations" in *,*) ;; *) orientations="$orientations," ;; esac
  row="| $name |"
  greedy=""
  for b in "${budgets[@]}"; do
    out="$work/$name-$b"
    "$tool" "${lines[@]}" --plate 100000x2000 --margin 0 --spacing 0.5 --rotations "$orientations" \
      --no-mirror --optimise "$b" --seed "$seed" -o "$out.dxf" --json "$out.json" \
      --outlines "$out-outlines.json" --quiet || true
    if ! /usr/bin/python3 tests/nesting/cli_overlap_oracle.py "$out-outlines.json" "$out.json" >"$out-oracle.txt"; then
      echo "run_esicup: $name at $b s fails the overlap oracle:" >&2
      cat "$out-oracle.txt" >&2
    fi
    [ -n "$greedy" ] || greedy=$(density "$out.json" greedy)
    row+=" $(density "$out.json" final) |"
  done
  echo "| $name | $greedy |${row#| $name |} ${best[$name]} | ${nfp[$name]} |"
done
