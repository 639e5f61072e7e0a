#include "engine/core/StopSignal.h"
#include "engine/platform/Platform.h"

#include <SDL_hints.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <unistd.h>

namespace
{
void (*g_displayLost)() = nullptr;

// Xlib calls this when the connection to the X server breaks, and calls exit() if it returns.
// That exit would run the static destructors with the frame still on the stack: the engine's
// would tear the devices down against the dead connection (every X request made there fails
// into this handler again). So the program ends here, after the display-lost handler has
// written what must not be lost.
int OnDisplayConnectionLost(Display* display)
{
    static bool ending = false;
    if (!ending)
    {
        ending = true;
        std::fprintf(stderr, "Kerbside Rally: lost the connection to the display %s; the game ends now.\n",
                     display != nullptr ? DisplayString(display) : "");
        std::fflush(stderr);
        if (g_displayLost != nullptr)
            g_displayLost();
    }
    _exit(1);
}
} // namespace

void InstallStopHandlers(void (*displayLost)())
{
    InstallStopSignalHandlers();
    // SDL would otherwise turn the two signals into quit events, and only while its events are
    // pumped.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    g_displayLost = displayLost;
    ReclaimDisplayLostHandler();
}

void ReclaimDisplayLostHandler()
{
    XSetIOErrorHandler(OnDisplayConnectionLost);
}
