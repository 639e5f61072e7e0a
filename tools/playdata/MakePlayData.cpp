// kx_make_play_data <folder>: writes the data folder a player's first run uses (PlayData.h), then
// its minimap picture and visibility file when the world changed (PlayVisibility.h).
#include "tools/playdata/PlayData.h"
#include "tools/playdata/PlayVisibility.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: kx_make_play_data <data folder>\n");
        return 2;
    }
    const bool written = playdata::WritePlayData(argv[1]);
    return playdata::WriteProgramMadeData(argv[1]) && written ? 0 : 1;
}
