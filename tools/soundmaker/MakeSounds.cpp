// kx_make_sounds FOLDER: writes small test sounds into FOLDER (which must exist):
// Tone.WAV (1 s, 440 Hz, 16-bit stereo, 44100 Hz), Tone22.WAV (mono, 22050 Hz) and
// Music.OGG (3 s, 330 Hz, stereo OGG Vorbis).
#include "tools/soundmaker/SoundWriters.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: kx_make_sounds FOLDER\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    using namespace soundmaker;
    bool ok = WriteFileBytes(folder + "Tone.WAV",
                             WavFileBytes(2, 44100, 16, PcmBytes(SineTone(2, 44100, 1.0f, 440.0f, 0.5f))));
    ok = WriteFileBytes(folder + "Tone22.WAV",
                        WavFileBytes(1, 22050, 16, PcmBytes(SineTone(1, 22050, 1.0f, 440.0f, 0.5f)))) &&
         ok;
    const std::vector<uint8_t> music = OggVorbisBytes(SineTone(2, 44100, 3.0f, 330.0f, 0.5f), 2, 44100);
    ok = !music.empty() && WriteFileBytes(folder + "Music.OGG", music) && ok;
    if (!ok)
    {
        std::fprintf(stderr, "kx_make_sounds: could not write the sounds into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
