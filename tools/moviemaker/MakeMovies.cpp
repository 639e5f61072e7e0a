// kx_make_movies FOLDER: writes the intro media of the sample data into FOLDER (which must
// exist): Intro1.AVI (one second of coloured frames with a tone) and Intro.OGG (the looping
// menu music, four seconds).
#include "tools/moviemaker/MovieWriter.h"
#include "tools/soundmaker/SoundWriters.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: kx_make_movies FOLDER\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    bool ok = moviemaker::WriteTestMovie(folder + "Intro1.AVI", moviemaker::MovieShape{});
    const std::vector<uint8_t> music =
        soundmaker::OggVorbisBytes(soundmaker::SineTone(2, 44100, 4.0f, 262.0f, 0.25f), 2, 44100);
    ok = !music.empty() && soundmaker::WriteFileBytes(folder + "Intro.OGG", music) && ok;
    if (!ok)
    {
        std::fprintf(stderr, "kx_make_movies: could not write the intro media into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
