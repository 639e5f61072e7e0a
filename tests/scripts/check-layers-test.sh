#!/usr/bin/env bash
# Tests scripts/check-layers.sh: a clean throw-away tree passes, each kind of planted upward reach
# fails and is named, and the repository itself passes.
#   tests/scripts/check-layers-test.sh
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
check="$top/scripts/check-layers.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() {
  echo "FAILED: $1" >&2
  failures=$((failures + 1))
}

# A small tree whose includes all point down a layer.
make_clean_tree() {
  local tree=$1
  rm -rf "$tree"
  mkdir -p "$tree/engine/core" "$tree/render" "$tree/frontend" "$tree/app" "$tree/tests/app"
  echo '#pragma once' >"$tree/engine/core/Log.h"
  printf '#include "engine/core/Log.h"\n' >"$tree/engine/Engine.h"
  printf '#include "engine/core/Log.h"\n' >"$tree/render/Mesh.h"
  printf '#include "render/Mesh.h"\n#include "engine/Engine.h"\n' >"$tree/frontend/Menu.cpp"
  printf '#include "frontend/Menu.h"\n#include "engine/Engine.h"\n' >"$tree/app/Program.cpp"
  # tests/ may use every layer.
  printf '#include "app/Program.h"\n' >"$tree/tests/app/StartupTest.cpp"
}

# name | file to plant | its include | text the report must hold
cases=(
  "engine includes render|engine/core/Format.cpp|render/Mesh.h|includes \"render/Mesh.h\" from the higher layer render/"
  "render includes frontend|render/Texture.h|frontend/Menu.h|from the higher layer frontend/"
  "frontend includes app, indented|frontend/Options.cpp|app/Program.h|from the higher layer app/"
  "a concern folder reaches the engine object|engine/input/BufferedInput.cpp|engine/Engine.h|reaches the engine object"
  "render reaches the engine object|render/MeshInstance.cpp|engine/Engine.h|reaches the engine object"
)

tree="$scratch/tree"
make_clean_tree "$tree"
if ! "$check" "$tree" >"$scratch/out" 2>&1; then
  fail "a clean tree is refused: $(cat "$scratch/out")"
fi

for entry in "${cases[@]}"; do
  IFS='|' read -r name file include expected <<<"$entry"
  make_clean_tree "$tree"
  mkdir -p "$(dirname "$tree/$file")"
  case $name in
    *indented*) printf '#pragma once\n  #  include "%s"\n' "$include" >"$tree/$file" ;;
    *) printf '#pragma once\n#include "%s"\n' "$include" >"$tree/$file" ;;
  esac
  if "$check" "$tree" >"$scratch/out" 2>&1; then
    fail "$name: the check passed"
  elif ! grep -qF "$file:2: " "$scratch/out" || ! grep -qF "$expected" "$scratch/out"; then
    fail "$name: the report does not name $file:2 and \"$expected\": $(cat "$scratch/out")"
  fi
done

if ! "$check" "$top" >"$scratch/out" 2>&1; then
  fail "the repository has upward includes: $(cat "$scratch/out")"
fi

total=$((${#cases[@]} + 2))
echo "$((total - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
