#!/usr/bin/env bash
# Checks every #include of src/ against the dependency graph in src/layers.txt: a folder may
# include itself and the folders listed after it there, nothing else. Include paths are resolved
# as the compiler would (beside the file, then from src/), so "../run/x.h", <run/x.h> and
# "search/../run/x.h" all count as run/. A folder of src/ missing from the graph fails, as do a
# graph entry with no folder and a cycle.  Usage: .ci/check_layers.sh [SRC_DIR]
set -euo pipefail
src=$(realpath "${1:-$(dirname "$0")/../src}")
graph="$src/layers.txt"
status=0
fail() {
  echo "$*" >&2
  status=1
}

declare -A allowed=()
[ -f "$graph" ] || { echo "no dependency graph at $graph" >&2; exit 1; }
line_number=0
while IFS= read -r line || [ -n "$line" ]; do
  line_number=$((line_number + 1))
  line=${line%%#*}
  [[ "$line" =~ ^[[:space:]]*$ ]] && continue
  if [[ ! "$line" =~ ^([a-z_]+):(.*)$ ]]; then
    fail "$graph:$line_number: expected 'folder: folders it may include'"
    continue
  fi
  folder=${BASH_REMATCH[1]}
  [ -z "${allowed[$folder]+x}" ] || fail "$graph:$line_number: $folder is listed twice"
  allowed[$folder]=" $(echo ${BASH_REMATCH[2]}) "
done <"$graph"

# Every folder is placed, and every placed folder exists (main stands for src/main.cpp).
for dir in "$src"/*/; do
  folder=$(basename "$dir")
  [ -n "${allowed[$folder]+x}" ] || fail "src/$folder/ is not in src/layers.txt: give it its place in the graph"
done
for folder in "${!allowed[@]}"; do
  [ "$folder" = main ] || [ -d "$src/$folder" ] || fail "src/layers.txt names $folder, but src/$folder/ does not exist"
  for dependency in ${allowed[$folder]}; do
    [ -n "${allowed[$dependency]+x}" ] || fail "src/layers.txt: $folder may include $dependency, which is not in the graph"
  done
done

# No cycle: repeatedly remove folders all of whose dependencies are removed.
declare -A done_=()
progress=1
while [ "$progress" -eq 1 ]; do
  progress=0
  for folder in "${!allowed[@]}"; do
    [ -z "${done_[$folder]+x}" ] || continue
    ready=1
    for dependency in ${allowed[$folder]}; do
      [ -n "${done_[$dependency]+x}" ] || [ "$dependency" = "$folder" ] || ready=0
    done
    if [ "$ready" -eq 1 ]; then
      done_[$folder]=1
      progress=1
    fi
  done
done
for folder in "${!allowed[@]}"; do
  [ -n "${done_[$folder]+x}" ] || fail "src/layers.txt: $folder is on a cycle"
done

realpath_() { realpath -m "$1"; }

# The folder a source file belongs to.
folder_of() {
  local relative=${1#"$src"/}
  case "$relative" in
    */*) echo "${relative%%/*}" ;;
    *) echo main ;;
  esac
}

while IFS= read -r -d '' file; do
  from=$(folder_of "$file")
  here=$(dirname "$file")
  line_number=0
  while IFS= read -r line || [ -n "$line" ]; do
    line_number=$((line_number + 1))
    [[ "$line" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"\<]([^\"\>]+)[\"\>] ]] || continue
    path=${BASH_REMATCH[1]}
    # As the compiler looks: beside the file first (quoted form), then from src/.
    target=""
    normalise=realpath_
    [[ "$path" == *./* ]] || normalise=echo
    for base in "$here" "$src"; do
      candidate=$($normalise "$base/$path")
      if [ -e "$candidate" ]; then
        target=$candidate
        break
      fi
    done
    # A file that does not exist still counts when its path names a folder of src/.
    if [ -z "$target" ]; then
      for base in "$here" "$src"; do
        candidate=$($normalise "$base/$path")
        case "$candidate" in
          "$src"/*/*) [ -d "$src/$(folder_of "$candidate")" ] && target=$candidate && break ;;
        esac
      done
    fi
    case "$target" in
      "$src"/*) ;;
      *) continue ;;  # outside src/: a system or library header
    esac
    to=$(folder_of "$target")
    [ "$to" = "$from" ] && continue
    if [[ "${allowed[$from]:- }" != *" $to "* ]]; then
      fail "${file#"$src"/}:$line_number: src/$from must not include src/$to/ ($path); src/layers.txt lets $from include:${allowed[$from]:- nothing}"
    fi
  done <"$file"
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.hpp' -o -name '*.cc' \) -print0 | sort -z)

[ "$status" -eq 0 ] && echo "layers: every include follows src/layers.txt"
exit $status
