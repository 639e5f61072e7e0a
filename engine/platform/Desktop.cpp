/*
 * Asks SDL for the size of display 0, keeping a preset rectangle if start-up, query or size check
 * fails.
 */
#include "engine/platform/Desktop.h"

#include <SDL.h>

kxWindowRect GetDesktopRect()
{
    kxWindowRect rect{0, 0, 800, 600};
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return rect;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0)
    {
        rect.right = mode.w;
        rect.bottom = mode.h;
    }
    return rect;
}
