// kxGameDebugFlags: the testers' switches of the game screen, process-wide and all off at start.
//
// The debug console commands and the test-mode keys of the game screen set them; the game
// screen's input and overlays, and the world renderer (FINDTEXTURE), read them. They stay set
// until toggled or the program ends.
//
// The one thing to know: selectedLight indexes the environment's light table, whose size
// changes with the area; every user checks it against the table first. Main thread only.
#pragma once

#include "engine/core/String.h"

#include <cstdint>
#include <vector>

struct kxGameDebugFlags
{
    bool cameraEditMode = false;
    bool lightEditMode = false;
    bool flareEditMode = false;
    bool showVisibilityDebug = false;
    // The video device's dynamic-frame statistics (SHOWDF).
    bool showDynamicFrameDebug = false;
    // Index into the environment's light table.
    int32_t selectedLight = 0;
    // FINDTEXTURE's search strings, upper case, each once.
    std::vector<kxString> findTextureList;
};

kxGameDebugFlags& GameDebugFlags();
