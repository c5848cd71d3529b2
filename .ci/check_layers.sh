#!/usr/bin/env bash
# Fails when a folder of src/ includes a folder above it. Lower folders come first; a folder
# may include itself and anything listed before it.
set -euo pipefail
cd "$(dirname "$0")/../src"
order=(io input formats model inference search report simulate prepare results draw run cli)
status=0
for ((i = 0; i < ${#order[@]}; i++)); do
  folder=${order[i]}
  [ -d "$folder" ] || continue
  for ((j = i + 1; j < ${#order[@]}; j++)); do
    above=${order[j]}
    if grep -rn "#include \"$above/" "$folder"; then
      echo "src/$folder must not include src/$above/ (it is a higher layer)" >&2
      status=1
    fi
  done
done
exit $status
