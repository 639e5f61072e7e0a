// kx_make_settings <file>: writes a settings file with the defaults of a first start.
#include "tools/settingsmaker/SettingsWriter.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: kx_make_settings <output file>\n");
        return 2;
    }
    if (!WriteSettingsFile(argv[1], FirstStartSettings()))
    {
        std::fprintf(stderr, "kx_make_settings: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
