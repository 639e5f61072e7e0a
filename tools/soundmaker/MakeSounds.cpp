// kx_make_sounds FOLDER: writes small test sounds into FOLDER (which must exist):
// Tone.WAV (1 s, 440 Hz, 16-bit stereo, 44100 Hz), Tone22.WAV (mono, 22050 Hz) and
// Music.OGG (3 s, 330 Hz, stereo OGG Vorbis).
#include "tools/soundmaker/SoundWriters.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: kx_make_sounds FOLDER\n");
        return 2;
    }
    if (!soundmaker::WriteTestSounds(argv[1]))
    {
        std::fprintf(stderr, "kx_make_sounds: could not write the sounds into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
