// Every test binary runs headless unless its environment says otherwise: SDL on its offscreen video
// and dummy audio drivers, Qt on its offscreen platform. Set before main, so it holds however the
// binary is started (one test per process, the whole suite, or by hand).
#include <cstdlib>

// The address sanitizer's runtime of this compiler records the thread-local blocks of libraries
// opened at run time (the GL driver's) by a guess about how the C library allocates them, which
// the C library here no longer meets: when a block happens to start 16 bytes into a page, its
// recorded bounds are garbage and the leak scan at exit crashes, in some test orders only.
// Without that record the blocks are still found through each thread's block table, so leaks are
// found as before. The environment's ASAN_OPTIONS come after these defaults.
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}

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
