#!/bin/sh
# The layer rule of src/: a file includes only files of its own layer or of
# a layer below it. The layers, from the top down, are the one table below.
# Within actions/, an action includes no other action: only the contract
# every action shares (actions/action.h) and its own files, whose names
# begin with the action's ("admin.cpp" may include "actions/admin_list.h").
#
# Usage: scripts/check-layers.sh [source folder]   (default: src beside this script)
# Prints each include that points upward and exits 1 when there is one.
set -eu

src=${1:-$(dirname "$0")/../src}

# The layers, from the top down; main.cpp (the ways in) is above them all.
LAYERS="main driver actions render access store support settings cgi platform text"

rank() {
  i=0
  for layer in $LAYERS; do
    if [ "$layer" = "$1" ]; then
      echo "$i"
      return
    fi
    i=$((i + 1))
  done
  echo "unknown"
}

status=0
for file in $(cd "$src" && find . -name '*.h' -o -name '*.cpp' | sed 's#^\./##' | sort); do
  case "$file" in
    */*) layer=${file%%/*} ;;
    *) layer=main ;;
  esac
  own=$(rank "$layer")
  if [ "$own" = unknown ]; then
    echo "$file: the folder $layer is in no layer of scripts/check-layers.sh"
    status=1
    continue
  fi
  family=$(basename "$file")
  family=${family%.*}
  family=${family%%_*}
  # Each project include: #include "folder/name.h"
  for included in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$src/$file"); do
    case "$included" in
      */*) target=${included%%/*} ;;
      *) target=main ;;
    esac
    theirs=$(rank "$target")
    if [ "$theirs" = unknown ] || [ "$theirs" -lt "$own" ]; then
      echo "$file: includes $included, a layer above $layer"
      status=1
    elif [ "$layer" = actions ] && [ "$target" = actions ] &&
         [ "$included" != actions/action.h ] && [ "$included" != "actions/$family.h" ] &&
         [ "${included#actions/"$family"_}" = "$included" ]; then
      echo "$file: includes $included, another action"
      status=1
    fi
  done
done
exit $status
