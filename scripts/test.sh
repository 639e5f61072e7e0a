#!/usr/bin/env bash
# Installs what is missing, builds the test configuration (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test with ctest. Exits non-zero on any failure.
#   scripts/test.sh                  everything: each test binary once, whole, in a random order
#   scripts/test.sh -R StringTest    only the tests whose names match, one process each (ctest -R)
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"

scripts/install-deps.sh

# An include that points up a layer fails the run before anything is built.
scripts/check-layers.sh

# A clone anywhere reuses what ccache holds from other checkouts of the tree: paths below the top
# are hashed relative to the build folder, and the build folder's own path is left out.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$top}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

build=${KX_TEST_BUILD_DIR:-build/test}
jobs=${KX_JOBS:-$(nproc 2>/dev/null || echo 2)}

# Line tables (-g1) are enough for sanitizer reports and keep the build quick on small machines.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_SANITIZE=ON \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1"
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# A whole binary in one process is far quicker than one process per test (sanitizer and GL start-up
# per process), so the full run takes the shuffled binaries; a run by name takes single tests.
if [ "$#" -eq 0 ]; then
  ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600 -LE single
else
  ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 300 -LE whole "$@"
fi
