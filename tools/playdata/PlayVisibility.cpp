#include "tools/playdata/PlayVisibility.h"

#include "app/Program.h"
#include "engine/Engine.h"
#include "engine/files/FileSource.h"
#include "engine/files/PackedArchive.h"
#include "engine/files/PathResolver.h"
#include "engine/files/Stream.h"
#include "engine/input/BufferedInput.h"
#include "tools/playdata/PlayMap.h"
#include "world/NodeGraphs.h"
#include "world/VisibilitySet.h"
#include "world/WorldScene.h"
#include "world/game/GameScreen.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace playdata
{
namespace
{

namespace fs = std::filesystem;

// Raise this when the compile or what it draws with changes in a way the inputs do not show.
constexpr uint64_t kRecipe = 1;
constexpr const char* kKeyFile = "Maps/World.KXV.key";
// The same for the minimap picture: the bake or how it becomes the picture.
constexpr uint64_t kMapRecipe = 1;
constexpr const char* kMapFile = "Textures/Map.KXT";
constexpr const char* kMapKeyFile = "Textures/Map.KXT.key";
// The visibility file's place while the map is baked over a world loaded without it.
constexpr const char* kAsideFile = "Maps/World.KXV.aside";
// A run that never reaches the game is given up after this long.
constexpr std::chrono::minutes kRunLimit{10};

uint64_t Fnv1a(uint64_t hash, const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 0x100000001B3ull;
    return hash;
}

// The bytes of a data path as the program finds it (loose files first, then the archive).
bool ReadData(const char* path, std::vector<uint8_t>& bytes)
{
    std::unique_ptr<kxStream> stream = OpenStream(kxString(path));
    if (!stream || stream->GetSize() <= 0)
        return false;
    bytes.resize(static_cast<size_t>(stream->GetSize()));
    return stream->ReadBytes(bytes.data(), stream->GetSize());
}

// The program's input device for the run: no keys; once the game screen has loaded the world
// and is the current screen it bakes the map (the world drawn with every object, before any
// visibility file applies), runs VISCOMPILE from the console, and stops the program.
class CompileDriver : public kxBufferedInput
{
public:
    void Update(float frameTime) override
    {
        kxBufferedInput::Update(frameTime);
        kxEngine& engine = kxEngine::Get();
        kxGameScreen* screen = kxGameScreen::Get();
        if (!ran && screen && screen->IsLoaded() && engine.GetCurrentMLP() == screen)
        {
            ran = true;
            if (bakeMap)
                BakeMap(*screen);
            if (compile)
            {
                engine.DispatchCommandLine(kxString("VISCOMPILE"));
                summary = screen->GetWorld().GetVisibility()->GetCompileSummary();
            }
            engine.SetRunning(false);
        }
        if (!ran && std::chrono::steady_clock::now() - m_start > kRunLimit)
            engine.SetRunning(false);
    }

    bool compile = true;
    bool bakeMap = true;
    bool ran = false;
    VisCompileSummary summary;
    TopDownBake bake;
    // The road graph's nodes and points along its links, in map units.
    std::vector<MapPoint> streetPoints;

protected:
    void OpenDevices(bool) override {}

private:
    void BakeMap(kxGameScreen& screen)
    {
        VideoSize size;
        if (!screen.RenderTopDown(kxGameScreen::Bake::Map, size, bake.pixels, true))
            return;
        bake.width = size.width;
        bake.height = size.height;
        // The picture is framed as the minimap frames it.
        const kxMinimapFrame& frame = screen.minimapFrame;
        const auto toMap = [&frame](const kxVector3& p) {
            return MapPoint{(p.x - frame.originX) / frame.scaleX, (p.z - frame.originZ) / frame.scaleZ};
        };
        const std::vector<RoadNode>& road = screen.GetWorld().GetGraphs().road;
        for (const RoadNode& node : road)
        {
            streetPoints.push_back(toMap(node.position));
            for (int32_t link : node.links)
            {
                if (link < 0 || link >= static_cast<int32_t>(road.size()))
                    continue;
                const kxVector3 to = road[static_cast<size_t>(link)].position;
                for (int32_t i = 1; i < 16; ++i)
                    streetPoints.push_back(
                        toMap(node.position + (to - node.position) * (static_cast<float>(i) / 16.0f)));
            }
        }
    }

    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

class CompileProgram : public kxProgram
{
public:
    CompileDriver* driver = nullptr;
    bool compile = true;
    bool bakeMap = true;

protected:
    std::unique_ptr<kxInput> CreateInputDevice(kxLanguage& language) override
    {
        auto device = std::make_unique<CompileDriver>();
        device->SetLanguage(&language);
        device->compile = compile;
        device->bakeMap = bakeMap;
        driver = device.get();
        return device;
    }
};

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

uint64_t VisibilityKey(const std::string& folder)
{
    ClearFileSources();
    AddFileSource(std::make_unique<kxFolderSource>(folder));
    AddFileSource(std::make_unique<kxArchiveSource>(kxString("Data.KXP"), folder));
    uint64_t key = 0xCBF29CE484222325ull;
    key = Fnv1a(key, &kRecipe, sizeof(kRecipe));
    const int32_t split = GetVisibilitySettings().splitCount;
    key = Fnv1a(key, &split, sizeof(split));
    bool found = true;
    // The world, the box that stands in for traffic nodes and box-drawn objects, the box's
    // shader and the world materials' shader with its occlusion style.
    for (const char* path :
         {"Maps\\World.KXW", "Models\\UnitBox.KXM", "Shaders\\kxOcclusionBox.KXS", "Shaders\\kxWorld.KXS"})
    {
        std::vector<uint8_t> bytes;
        if (!ReadData(path, bytes))
        {
            found = false;
            break;
        }
        key = Fnv1a(key, path, std::char_traits<char>::length(path));
        key = Fnv1a(key, bytes.data(), bytes.size());
    }
    ClearFileSources();
    return found ? key : 0;
}

uint64_t MinimapKey(const std::string& folder)
{
    const fs::path root(folder);
    std::error_code error;
    // The packed data holds the world, its materials' textures and shaders; the loose shaders
    // are the engine's.
    std::vector<fs::path> inputs{root / "Data.KXP"};
    for (const fs::directory_entry& entry : fs::directory_iterator(root / "Shaders", error))
        if (entry.is_regular_file())
            inputs.push_back(entry.path());
    std::sort(inputs.begin() + 1, inputs.end());
    uint64_t key = 0xCBF29CE484222325ull;
    key = Fnv1a(key, &kMapRecipe, sizeof(kMapRecipe));
    key = Fnv1a(key, &kMinimapSize, sizeof(kMinimapSize));
    for (const fs::path& input : inputs)
    {
        const std::string bytes = ReadText(input);
        if (bytes.empty() && input == inputs.front())
            return 0;
        const std::string name = input.filename().string();
        key = Fnv1a(key, name.data(), name.size());
        key = Fnv1a(key, bytes.data(), bytes.size());
    }
    return key;
}

bool WriteProgramMadeData(const std::string& folder, bool visibility)
{
    const fs::path root(folder);
    const auto keyText = [](uint64_t key) {
        char text[32];
        std::snprintf(text, sizeof(text), "%016llx\n", static_cast<unsigned long long>(key));
        return std::string(text);
    };
    const uint64_t visKey = visibility ? VisibilityKey(folder) : 0;
    const uint64_t mapKey = MinimapKey(folder);
    if ((visibility && visKey == 0) || mapKey == 0)
    {
        std::fprintf(stderr, "kx_make_play_data: no world in %s to compute the visibility or the map of\n",
                     folder.c_str());
        return false;
    }
    const bool compile = visibility && !(fs::exists(root / "Maps" / "World.KXV") &&
                                         ReadText(root / kKeyFile) == keyText(visKey));
    const bool bakeMap = !(fs::exists(root / kMapFile) && ReadText(root / kMapKeyFile) == keyText(mapKey));
    if (!compile && !bakeMap)
        return true;

    std::error_code error;
    // The world must load without a visibility file: then every world object takes part, in
    // the compile and in the map (whose camera above the town would otherwise see only what
    // the middle of the town sees). A file that is kept is put aside for the run.
    const fs::path visFile = root / "Maps" / "World.KXV";
    const fs::path aside = root / kAsideFile;
    fs::remove(aside, error);
    if (compile)
    {
        fs::remove(visFile, error);
        fs::remove(root / "Maps" / "PreFuckWorld.KXV", error);
        fs::remove(root / kKeyFile, error);
    }
    else if (fs::exists(visFile))
        fs::rename(visFile, aside, error);
    fs::remove(root / kMapKeyFile, error);
    // The run is the player's program, but it must not change the player's settings.
    const fs::path settings = root / "Misc" / "Config.RVS";
    const bool hadSettings = fs::exists(settings);
    const std::string savedSettings = hadSettings ? ReadText(settings) : std::string();

    if (compile)
        std::printf("kx_make_play_data: computing Maps\\World.KXV (the program's VISCOMPILE, split count %d)\n",
                    GetVisibilitySettings().splitCount);
    if (bakeMap)
        std::printf("kx_make_play_data: baking the town's map for Textures\\Map.KXT\n");
    std::fflush(stdout);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ClearFileSources();
    SetDataRoot(folder);
    CompileProgram program;
    program.compile = compile;
    program.bakeMap = bakeMap;
    const char* argv[] = {"kerbside", "-F", "-M", "-TEST"};
    const int result = program.Run(4, argv);
    ClearFileSources();
    SetDataRoot(".");

    if (hadSettings)
        std::ofstream(settings, std::ios::binary | std::ios::trunc) << savedSettings;
    if (fs::exists(aside))
        fs::rename(aside, visFile, error);
    const bool ran = program.driver && program.driver->ran && result == 0;
    bool ok = true;
    if (compile)
    {
        if (!ran || !fs::exists(visFile))
        {
            std::fprintf(stderr,
                         "kx_make_play_data: the program did not compute Maps\\World.KXV in %s (see its Console.RTF)\n",
                         folder.c_str());
            ok = false;
        }
        else
        {
            const VisCompileSummary& summary = program.driver->summary;
            std::printf("kx_make_play_data: Maps\\World.KXV: %d blocks in %.1f s, %d entities seen through queries, "
                        "%d traffic nodes listed\n",
                        summary.blocks, summary.seconds, summary.entitiesSeen, summary.nodesListed);
            std::ofstream(root / kKeyFile, std::ios::binary | std::ios::trunc) << keyText(visKey);
        }
    }
    if (bakeMap)
    {
        const TextureWriterImage map =
            ran ? MinimapFromBake(program.driver->bake, program.driver->streetPoints) : TextureWriterImage{};
        const std::vector<uint8_t> bytes = map.width > 0 ? MakeTextureFile(map, TextureWriterOptions{})
                                                         : std::vector<uint8_t>{};
        std::ofstream out(root / kMapFile, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (bytes.empty() || !out)
        {
            std::fprintf(stderr, "kx_make_play_data: the program did not bake the map for Textures\\Map.KXT in %s "
                                 "(see its Console.RTF)\n",
                         folder.c_str());
            fs::remove(root / kMapFile, error);
            ok = false;
        }
        else
        {
            std::printf("kx_make_play_data: Textures\\Map.KXT: %d x %d from a %d x %d bake, %zu street points\n",
                        map.width, map.height, program.driver->bake.width, program.driver->bake.height,
                        program.driver->streetPoints.size());
            std::ofstream(root / kMapKeyFile, std::ios::binary | std::ios::trunc) << keyText(mapKey);
        }
    }
    std::fflush(stdout);
    return ok;
}

} // namespace playdata
