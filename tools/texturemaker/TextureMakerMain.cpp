// texturemaker: writes a ".KXT" test picture.
//   texturemaker OUT.KXT WIDTH HEIGHT FORMAT [LEVELS] [CELL] [ARGB_A] [ARGB_B]
// FORMAT is ARGB32, RGB24, DXT1, DXT3 or DXT5; LEVELS 0 makes the full chain; the picture is a
// checkerboard of CELL-texel squares in the two colours (hexadecimal ARGB).
#include "engine/files/Stream.h"
#include "tools/texturemaker/TextureWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 5)
    {
        std::fprintf(stderr,
                     "usage: %s OUT.KXT WIDTH HEIGHT ARGB32|RGB24|DXT1|DXT3|DXT5 [LEVELS] [CELL] [ARGB_A] [ARGB_B]\n",
                     argv[0]);
        return 2;
    }
    const struct
    {
        const char* name;
        uint8_t code;
    } formats[] = {{"ARGB32", 0}, {"RGB24", 5}, {"DXT1", 8}, {"DXT3", 9}, {"DXT5", 10}};
    TextureWriterOptions options;
    bool known = false;
    for (const auto& format : formats)
    {
        if (std::strcmp(argv[4], format.name) == 0)
        {
            options.fileFormat = format.code;
            known = true;
        }
    }
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
    if (!known || width <= 0 || height <= 0 || width > 8192 || height > 8192)
    {
        std::fprintf(stderr, "texturemaker: bad size or format\n");
        return 2;
    }
    options.levels = argc > 5 ? std::atoi(argv[5]) : 1;
    const int cell = argc > 6 ? std::atoi(argv[6]) : 8;
    const uint32_t a = argc > 7 ? static_cast<uint32_t>(std::strtoul(argv[7], nullptr, 16)) : 0xFFFFFFFFu;
    const uint32_t b = argc > 8 ? static_cast<uint32_t>(std::strtoul(argv[8], nullptr, 16)) : 0xFF000000u;
    kxFileWriteStream file(kxHostPath{argv[1]});
    if (!file.IsOpen() || !WriteTextureFile(file, CheckerImage(width, height, cell, a, b), options) || !file.Close())
    {
        std::fprintf(stderr, "texturemaker: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
