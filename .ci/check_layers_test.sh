#!/usr/bin/env bash
# The layer check must pass on the tree and fail on each wrong dependency injected into a copy.
set -euo pipefail
root=$(realpath "$(dirname "$0")/..")
check="$root/.ci/check_layers.sh"
failed=0
inject() {  # name, file to append to (relative to src/), text
  local work
  work=$(mktemp -d)
  cp -r "$root/src" "$work/src"
  mkdir -p "$(dirname "$work/src/$2")"
  printf '%s\n' "$3" >>"$work/src/$2"
  if bash "$check" "$work/src" >/dev/null 2>&1; then
    echo "FAILED: the layer check passed $1"
    failed=$((failed + 1))
  fi
  rm -rf "$work"
}
bash "$check" "$root/src" >/dev/null || { echo "FAILED: the layer check fails on the tree"; failed=$((failed + 1)); }
inject "a quoted include from src/" search/loop.cpp '#include "run/driver.h"'
inject "a relative include" search/loop.cpp '#include "../run/driver.h"'
inject "an angle include" search/loop.cpp '#include <run/driver.h>'
inject "an include through another folder" search/loop.cpp '#include "search/../run/driver.h"'
inject "the engine including a presentation" run/driver.cpp '#include "draw/svg.h"'
inject "a folder nobody placed" newfolder/thing.h '#pragma once'
inject "a folder that includes upward from a new file" distance/extra.h '#include "search/loop.h"'
echo "layer check cases: $((8 - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
