#!/usr/bin/env bash
# Fails when an include points up a layer. The folders are layered, each using only those
# before it:
#
#   engine <- render <- world <- effects <- vehicles <- actors <- script <- frontend <- editor <- app
#
# (the program in app/ starts the editor, so the editor sits just below it). tests/, bench/ and
# tools/ may use every layer. Inside engine/, the concern folders (core/, files/, input/, ...) and
# render/ reach the engine object only through what they are handed, never through
# "engine/Engine.h".
#   scripts/check-layers.sh [TREE]    TREE defaults to the repository's top folder
set -euo pipefail
tree=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
layers=(engine render world effects vehicles actors script frontend editor app)

declare -A rank
for i in "${!layers[@]}"; do rank[${layers[$i]}]=$i; done

failures=0
report() {
  echo "$1" >&2
  failures=$((failures + 1))
}

present=()
for layer in "${layers[@]}"; do
  if [ -d "$tree/$layer" ]; then present+=("$layer"); fi
done

# One pass over every source file: "file:line:included path".
while IFS=: read -r rel line target; do
  own=${rank[${rel%%/*}]}
  top=${target%%/*}
  used=${rank[$top]:--1}
  if [ "$used" -gt "$own" ]; then
    report "$rel:$line: includes \"$target\" from the higher layer $top/"
  fi
  if [ "$target" = engine/Engine.h ]; then
    case $rel in
      engine/*/* | render/*) report "$rel:$line: reaches the engine object through \"engine/Engine.h\"; pass in what it needs" ;;
    esac
  fi
done < <(if [ "${#present[@]}" -gt 0 ]; then
           cd "$tree" && grep -rn -o --include='*.h' --include='*.cpp' \
             '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*"' "${present[@]}" |
             sed -E 's/^([^:]*):([0-9]+):.*"([^"]*)"$/\1:\2:\3/'
         fi)

if [ "$failures" -gt 0 ]; then
  echo "check-layers: $failures include(s) point up a layer" >&2
  exit 1
fi
echo "check-layers: every include points down a layer"
