#include "tools/playdata/PlayVisibility.h"

#include "app/Program.h"
#include "engine/Engine.h"
#include "engine/files/FileSource.h"
#include "engine/files/PackedArchive.h"
#include "engine/files/PathResolver.h"
#include "engine/files/Stream.h"
#include "engine/input/BufferedInput.h"
#include "world/VisibilitySet.h"
#include "world/WorldScene.h"
#include "world/game/GameScreen.h"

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
// and is the current screen it runs VISCOMPILE from the console and stops the program.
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
            engine.DispatchCommandLine(kxString("VISCOMPILE"));
            summary = screen->GetWorld().GetVisibility()->GetCompileSummary();
            engine.SetRunning(false);
        }
        if (!ran && std::chrono::steady_clock::now() - m_start > kRunLimit)
            engine.SetRunning(false);
    }

    bool ran = false;
    VisCompileSummary summary;

protected:
    void OpenDevices(bool) override {}

private:
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

class CompileProgram : public kxProgram
{
public:
    CompileDriver* driver = nullptr;

protected:
    std::unique_ptr<kxInput> CreateInputDevice(kxLanguage& language) override
    {
        auto device = std::make_unique<CompileDriver>();
        device->SetLanguage(&language);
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

bool WriteVisibility(const std::string& folder)
{
    const fs::path root(folder);
    const uint64_t key = VisibilityKey(folder);
    if (key == 0)
    {
        std::fprintf(stderr, "kx_make_play_data: no world in %s to compute the visibility of\n", folder.c_str());
        return false;
    }
    char keyText[32];
    std::snprintf(keyText, sizeof(keyText), "%016llx\n", static_cast<unsigned long long>(key));
    if (fs::exists(root / "Maps" / "World.KXV") && ReadText(root / kKeyFile) == keyText)
        return true;

    // The world must load without a visibility file: then every world object takes part.
    std::error_code error;
    fs::remove(root / "Maps" / "World.KXV", error);
    fs::remove(root / "Maps" / "PreFuckWorld.KXV", error);
    fs::remove(root / kKeyFile, error);
    // The run is the player's program, but it must not change the player's settings.
    const fs::path settings = root / "Misc" / "Config.RVS";
    const bool hadSettings = fs::exists(settings);
    const std::string savedSettings = hadSettings ? ReadText(settings) : std::string();

    std::printf("kx_make_play_data: computing Maps\\World.KXV (the program's VISCOMPILE, split count %d)\n",
                GetVisibilitySettings().splitCount);
    std::fflush(stdout);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ClearFileSources();
    SetDataRoot(folder);
    CompileProgram program;
    const char* argv[] = {"kerbside", "-F", "-M", "-TEST"};
    const int result = program.Run(4, argv);
    ClearFileSources();
    SetDataRoot(".");

    if (hadSettings)
        std::ofstream(settings, std::ios::binary | std::ios::trunc) << savedSettings;
    const bool ran = program.driver && program.driver->ran;
    if (result != 0 || !ran || !fs::exists(root / "Maps" / "World.KXV"))
    {
        std::fprintf(stderr, "kx_make_play_data: the program did not compute Maps\\World.KXV in %s (see its Console.RTF)\n",
                     folder.c_str());
        return false;
    }
    const VisCompileSummary& summary = program.driver->summary;
    std::printf("kx_make_play_data: Maps\\World.KXV: %d blocks in %.1f s, %d entities seen through queries, %d "
                "traffic nodes listed\n",
                summary.blocks, summary.seconds, summary.entitiesSeen, summary.nodesListed);
    std::ofstream(root / kKeyFile, std::ios::binary | std::ios::trunc) << keyText;
    return true;
}

} // namespace playdata
