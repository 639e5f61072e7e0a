// The play data: the whole folder the program runs in on a player's first start, made from
// nothing by the sample-data writers.
//
// scripts/play.sh writes it with kx_make_play_data, and the test that runs the program as
// shipped writes it with the same function, so what a player sees is what the test checks. The
// steps: the data builder's loose files and "Data.KXP"; the intro movie and music; the HUD font
// ("Fonts\HUD Font.TTF", a compact DejaVu Sans, tools/playdata/HudFont.h); the engine's shader files; the force-feedback
// effects; the test sounds; the demo city's ambient sounds and the hit sounds of its
// knocked-over objects; the console's own "Console.KXT" and "Console.WAV"; the menu sounds; the
// sample vehicles (tools/vehiclemaker); the sample figures (tools/figuremaker); the sample missions
// ("Scripts\Autoload.kxScript"); and, only when there is none yet, the settings file (it is the
// player's: kept between runs). The minimap's picture and the visibility file are the program's
// own work (tools/playdata/PlayVisibility.h); until the picture is baked the folder holds a blank
// one.
#pragma once

#include <string>

namespace playdata
{

// The face the HUD font is made from, from Debian's fonts-dejavu-core.
inline constexpr const char* kHudFontSource = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Writes every step into folder (created when missing). False, with a line on stderr naming what
// failed, when any step fails; the other steps still run.
bool WritePlayData(const std::string& folder);

} // namespace playdata
