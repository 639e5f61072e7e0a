#!/usr/bin/env bash
# Installs what is missing, builds the optimised program in build/play, writes the sample data
# into build/play/data with the tools, and starts the game in that folder. Arguments go to the
# program; unless one of them is "-F" the game starts windowed (the program starts full screen
# by default and "-F" flips that, so "-F" given here is passed on as it is).
#   scripts/play.sh              windowed, intro movie, main menu
#   scripts/play.sh -F -TEST     windowed, the test quick start
#   scripts/play.sh -M -W3       windowed, no movies, verbose log
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"

scripts/install-deps.sh

build=build/play
data=$build/data
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKX_SANITIZE=OFF \
      -DKX_BUILD_TESTS=OFF -DKX_BUILD_BENCH=OFF >/dev/null
tools=(kerbside kx_make_sample_data kx_make_movies)
for optional in kx_shadermaker_tool kx_make_effects kx_make_sounds kx_make_settings; do
  if ninja -C "$build" -t targets all 2>/dev/null | grep -q "^$optional:"; then tools+=("$optional"); fi
done
cmake --build "$build" -j "$jobs" --target "${tools[@]}"

# The sample data: the data builder's folder and archive, the intro movie and music, the HUD font
# (DejaVu Sans stands in for it), and what the other writers provide.
mkdir -p "$data/Fonts" "$data/Audio" "$data/Misc"
"$build/tools/datamaker/kx_make_sample_data" "$data" >/dev/null
"$build/tools/moviemaker/kx_make_movies" "$data"
cp -f "$data/Intro.OGG" "$data/Audio/Intro.OGG"
cp -f /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$data/Fonts/HUD Font.TTF"
[ -x "$build/tools/shadermaker/shadermaker" ] && "$build/tools/shadermaker/shadermaker" "$data"
[ -x "$build/tools/ffemaker/kx_make_effects" ] && "$build/tools/ffemaker/kx_make_effects" "$data"
[ -x "$build/tools/soundmaker/kx_make_sounds" ] && "$build/tools/soundmaker/kx_make_sounds" "$data/Audio"
# The settings file is the player's: written once, then kept between runs.
if [ -x "$build/tools/settingsmaker/kx_make_settings" ] && [ ! -e "$data/Misc/Config.RVS" ]; then
  "$build/tools/settingsmaker/kx_make_settings" "$data/Misc/Config.RVS"
fi

args=("$@")
windowed_flag=-F
for arg in "$@"; do
  if [ "${arg^^}" = "-F" ]; then windowed_flag=; fi
done
[ -n "$windowed_flag" ] && args=("$windowed_flag" "${args[@]}")

cd "$data"
exec "$top/$build/app/kerbside" "${args[@]}"
