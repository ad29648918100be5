#!/usr/bin/env bash
# Fails when a source file under src/<layer>/ includes a header of a layer at
# or above its own, printing each such include. Layers, lowest first:
#   common < pyparse, config < selection < preparation < detection < reports
#   < baseline, audit < run
# Layers of one rank (pyparse and config, baseline and audit) may not include
# each other. Tests (*_test.cpp) may include from any layer.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A rank=(
  [common]=0 [pyparse]=1 [config]=1 [selection]=2 [preparation]=3
  [detection]=4 [reports]=5 [baseline]=6 [audit]=6 [run]=7
)
include_pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"/]+)/'

offending=0
while IFS= read -r -d '' file; do
  layer=${file#src/}
  layer=${layer%/*}
  layer=${layer%%/*}
  if [ -z "${rank[$layer]+set}" ]; then
    echo "$file: not in a directory of the layer order"
    offending=$((offending + 1))
    continue
  fi
  while IFS= read -r numbered; do
    [[ ${numbered#*:} =~ $include_pattern ]] || continue
    target=${BASH_REMATCH[1]}
    [ "$target" = "$layer" ] && continue
    if [ -z "${rank[$target]+set}" ] || [ "${rank[$target]}" -ge "${rank[$layer]}" ]; then
      echo "$file:$numbered"
      offending=$((offending + 1))
    fi
  done < <(grep -nE "$include_pattern" "$file" || true)
done < <(find src -type f \( -name '*.h' -o -name '*.cpp' \) ! -name '*_test.cpp' -print0 | sort -z)

if [ "$offending" -gt 0 ]; then
  echo "check_layers: $offending include(s) point at the same or a higher layer" >&2
  exit 1
fi
echo "check_layers: every include points to a lower layer"
