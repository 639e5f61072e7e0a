// The desktop's rectangle, for centring the game window when it is not full screen.
//
// Start-up asks it before the window exists; it brings up SDL's video subsystem for the
// question when nobody has yet (the window does the same moments later).
#pragma once

#include "engine/Window.h"

// The primary display's desktop mode as {0, 0, width, height}; 800 x 600 when SDL cannot tell.
kxWindowRect GetDesktopRect();
