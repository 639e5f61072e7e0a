// Every test binary runs headless unless its environment says otherwise: SDL on its offscreen video
// and dummy audio drivers, Qt on its offscreen platform. Set before main, so it holds however the
// binary is started (one test per process, the whole suite, or by hand).
#include <cstdlib>

namespace
{

struct HeadlessDefaults
{
    HeadlessDefaults()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
    }
};

const HeadlessDefaults g_headlessDefaults;

} // namespace
