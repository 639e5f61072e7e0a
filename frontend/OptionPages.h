// The option pages: the Video, Audio and Controls kxMenus that the options menu leads to, each a
// column of widgets (frontend/MenuWidgets.h) bound to the option objects (frontend/Options.h).
//
// The builders fill a page with its items in order and lay them out; the option objects' change
// reactions apply each value to the engine (gamma, texture and shader detail, volumes, the
// control device) and arm the settings save. UpdateVideoItemStates enables the shader-dependent
// Video choices by what the video device can do.
//
// The one thing to know: the builders run once per program run, from BuildFrontEnd, in the order
// it gives (the settings load between the Audio and the Controls page); the widgets bind
// themselves to the option objects, which outlive them. Main thread only.
#pragma once

#include "engine/core/String.h"

#include <cstdint>
#include <vector>

class kxMenu;

// The choice lists the pages show (each text of a list is one choice's value).
struct kxOptionLists
{
    std::vector<kxString> adapters;     // the video device's description
    std::vector<kxString> percentages;  // "0%" .. "100%"
    std::vector<kxString> levels;       // low, medium, high
    std::vector<kxString> onOff;        // off, on
    std::vector<kxString> twoChoices;   // the reflections choice
    std::vector<kxString> fourChoices;  // the car-lights choice
};

// The lists from the language and the video device (the display modes are in the options).
kxOptionLists MakeOptionLists();

void BuildVideoPage(kxMenu& page, const kxOptionLists& lists);
void BuildAudioPage(kxMenu& page);
void BuildControlsPage(kxMenu& page, const kxOptionLists& lists);

// One column at x = 135: n items from y = 277 - n * 18 / 2, 18 pixels apart; Escape and
// Backspace run the last item.
void LayoutMenuItems(kxMenu& page);

// The shader-detail choice is disabled (showing its first text) on a device without shaders;
// the car-lights choice needs shader level 20 and a shader detail above the lowest.
void UpdateVideoItemStates();
