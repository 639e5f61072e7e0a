#!/usr/bin/env bash
# Installs what is missing, builds the optimised program in build/play, writes the sample data
# into build/play/data with the tools, and starts the game in that folder (its log file is
# build/play/data/Console.RTF). With KX_DATA_DIR set, the game starts in that folder instead and
# no sample data is written. Arguments go to the program; unless one of them is "-F" the game
# starts windowed (the program starts full screen by default and "-F" flips that, so "-F" given
# here is passed on as it is).
#   scripts/play.sh                          windowed, intro movie, main menu
#   scripts/play.sh -F -TEST                 windowed, the test quick start
#   scripts/play.sh -M -W3                   windowed, no movies, verbose log
#   KX_DATA_DIR=~/kerbside-data scripts/play.sh   the player's own data folder
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"

scripts/install-deps.sh

# A clone anywhere reuses what ccache holds from other checkouts of the tree (see scripts/test.sh).
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$top}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

build=build/play
data=${KX_DATA_DIR:-$build/data}
jobs=${KX_JOBS:-$(nproc 2>/dev/null || echo 2)}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKX_SANITIZE=OFF \
      -DKX_BUILD_TESTS=OFF -DKX_BUILD_BENCH=OFF >/dev/null
# The program and the one tool that writes the whole data folder, built together.
cmake --build "$build" -j "$jobs" --target kerbside kx_make_play_data

# The sample data (tools/playdata/PlayData.h lists the steps; the test that runs the program as
# shipped makes its data with the same steps). The settings file is the player's: written once,
# then kept between runs.
if [ -z "${KX_DATA_DIR:-}" ]; then
  "$build/tools/playdata/kx_make_play_data" "$data"
fi

args=("$@")
windowed_flag=-F
for arg in "$@"; do
  if [ "${arg^^}" = "-F" ]; then windowed_flag=; fi
done
[ -n "$windowed_flag" ] && args=("$windowed_flag" "${args[@]}")

cd "$data"
exec "$top/$build/app/kerbside" "${args[@]}"
