// shadermaker: writes the engine's own shader files into <folder>\Shaders.
//   shadermaker <data folder>
#include "tools/shadermaker/EngineShaders.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: shadermaker <data folder>\n");
        return 2;
    }
    // The error code overload keeps a failed folder creation from throwing; the failure then shows
    // when the first file cannot be opened, which ends the run with exit code 1.
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "Shaders";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    for (const EngineShaderFile& file : EngineShaderFiles())
    {
        // Binary mode keeps the line ends as they stand in the text on Windows too.
        std::ofstream out(folder / file.name, std::ios::binary);
        out << file.text;
        if (!out)
        {
            std::fprintf(stderr, "shadermaker: cannot write %s\n", (folder / file.name).string().c_str());
            return 1;
        }
    }
    return 0;
}
