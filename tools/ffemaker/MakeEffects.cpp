// kx_make_effects <folder>: writes the game's six force-feedback effect files under
// <folder>/Misc.
#include "tools/ffemaker/SampleEffects.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: kx_make_effects <data folder>\n");
        return 2;
    }
    if (!WriteSampleEffects(argv[1]))
    {
        std::fprintf(stderr, "kx_make_effects: could not write the effect files under %s\n", argv[1]);
        return 1;
    }
    return 0;
}
