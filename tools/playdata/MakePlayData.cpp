// kx_make_play_data <folder>: writes the data folder a player's first run uses (PlayData.h).
#include "tools/playdata/PlayData.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: kx_make_play_data <data folder>\n");
        return 2;
    }
    return playdata::WritePlayData(argv[1]) ? 0 : 1;
}
