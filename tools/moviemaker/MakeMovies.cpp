// kx_make_movies FOLDER: writes the intro media of the sample data into FOLDER (which must
// exist): Intro1.AVI (one second of coloured frames with a tone) and Intro.OGG (the looping
// menu music, four seconds).
#include "tools/moviemaker/MovieWriter.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: kx_make_movies FOLDER\n");
        return 2;
    }
    if (!moviemaker::WriteIntroMedia(argv[1]))
    {
        std::fprintf(stderr, "kx_make_movies: could not write the intro media into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
