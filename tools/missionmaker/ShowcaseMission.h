// The showcase: a sample mission in two parts that shows the presentation nodes, built with
// the mission writer.
//
// Part one, "Scripts\Showcase.kxScript": the player's scooter at the demo race's grid, cut-scene
// bars, the showcase music, and a slow-motion moment (the game eases to a quarter of its speed,
// holds, and eases back); as the game speeds up again the showcase picture fades over the
// screen, and as the picture fades out a script clean clears the part away and its script link
// starts part two. Part two, "Scripts\Showcase2.kxScript": a white flash, the scooter again with
// a large arrow ("Models\ShowcaseArrow.KXM") floating over it and its marker on the minimap, and
// the music anew.
//
// "LOADSCRIPT Showcase" on the console plays it in test mode.
//
// The one thing to know: the music ("Audio\Showcase.OGG", generated Ogg Vorbis) and the picture
// ("Textures\Showcase.KXT", 800 x 600, so it fills the screen) are written with the scripts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace missionmaker
{

// The slow-motion moment of part one: target scale and its three durations (real seconds).
struct ShowcaseSlowMotion
{
    float scale = 0.25f;
    float fadeIn = 0.5f;
    float wait = 3.0f;
    float fadeOut = 0.5f;
};

// The picture: a dark blue gradient with a light band across the middle and a yellow disc in
// the centre (BGRA of the disc's colour: kShowcaseDisc).
inline constexpr uint32_t kShowcaseDisc = 0xFFF0C020u; // ARGB
std::vector<uint8_t> ShowcaseImageBytes();
// The arrow of part two: 14 units tall times the scale, pointing down at the origin, in the
// yellow of "Arrow.KXT". The prologue's arrow over Big Al's garage is the same, larger.
std::vector<uint8_t> ShowcaseArrowBytes(float scale = 1.0f);
// The music: a few seconds of a looping arpeggio, stereo Ogg Vorbis.
std::vector<uint8_t> ShowcaseMusicBytes();

// The messages at the start of part one and of part two: what there is to see and do.
inline constexpr int32_t kShowcaseIntroText = 60130;
inline constexpr int32_t kShowcasePartTwoText = 60131;

// Writes both scripts, the music and the picture under folder; false when it cannot.
bool WriteShowcaseMission(const std::string& folder);

} // namespace missionmaker
