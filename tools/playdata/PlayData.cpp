#include "tools/playdata/PlayData.h"

#include "tools/datamaker/Canvas.h"
#include "tools/datamaker/SampleData.h"
#include "tools/ffemaker/SampleEffects.h"
#include "tools/figuremaker/FigureSamples.h"
#include "tools/pedmaker/PedestrianSamples.h"
#include "tools/playdata/HudFont.h"
#include "tools/playdata/PlayMap.h"
#include "tools/meshmaker/SampleModels.h"
#include "tools/missionmaker/BossMission.h"
#include "tools/missionmaker/SampleMissions.h"
#include "tools/missionmaker/ShowcaseMission.h"
#include "tools/moviemaker/MovieWriter.h"
#include "tools/settingsmaker/SettingsWriter.h"
#include "tools/shadermaker/EngineShaders.h"
#include "tools/soundmaker/SoundWriters.h"
#include "tools/texturemaker/TextureWriter.h"
#include "tools/vehiclemaker/SampleVehicles.h"

#include <cstdio>
#include <filesystem>
#include <functional>

namespace playdata
{
namespace
{

namespace fs = std::filesystem;

// The console's background: dark blue, lighter towards the bottom where the prompt sits, a
// little see-through.
TextureWriterImage ConsoleBackground()
{
    constexpr int32_t kSize = 64;
    TextureWriterImage image;
    image.width = image.height = kSize;
    image.bgra.resize(static_cast<size_t>(kSize) * kSize * 4);
    for (int32_t y = 0; y < kSize; ++y)
    {
        for (int32_t x = 0; x < kSize; ++x)
        {
            uint8_t* pixel = &image.bgra[(static_cast<size_t>(y) * kSize + x) * 4];
            pixel[0] = static_cast<uint8_t>(0x50 + y / 2); // blue
            pixel[1] = static_cast<uint8_t>(0x20 + y / 4); // green
            pixel[2] = 0x10;                               // red
            pixel[3] = 0xE0;                               // alpha
        }
    }
    return image;
}

bool WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    return soundmaker::WriteFileBytes(path.string(), bytes);
}

bool WriteShaders(const fs::path& root)
{
    bool ok = true;
    for (const EngineShaderFile& file : EngineShaderFiles())
        ok = WriteBytes(root / "Shaders" / file.name, std::vector<uint8_t>(file.text.begin(), file.text.end())) && ok;
    return ok;
}

bool WriteConsoleFiles(const fs::path& root)
{
    // A short, soft click as the console opens and closes.
    const std::vector<int16_t> click = soundmaker::SineTone(1, 22050, 0.06f, 880.0f, 0.25f);
    return WriteBytes(root / "Textures" / "Console.KXT",
                      MakeTextureFile(ConsoleBackground(), TextureWriterOptions{})) &&
           WriteBytes(root / "Audio" / "Console.WAV",
                      soundmaker::WavFileBytes(1, 22050, 16, soundmaker::PcmBytes(click)));
}

// The menus' short sounds, each a soft tone of its own pitch and length, the slider's loop, and
// the game messages' beep.
bool WriteMenuSounds(const fs::path& root)
{
    struct Tone
    {
        const char* name;
        float seconds;
        float frequency;
    };
    static const Tone kTones[] = {
        {"MenuMove.WAV", 0.05f, 660.0f}, {"MenuOver.WAV", 0.06f, 990.0f}, {"MenuBar.WAV", 0.04f, 440.0f},
        {"Menu.WAV", 0.15f, 520.0f},     {"Click.WAV", 0.03f, 1320.0f},   {"False.WAV", 0.2f, 160.0f},
        {"Back.WAV", 0.1f, 330.0f},      {"Slider.WAV", 0.5f, 240.0f},
        // The GUI screens' hover sound (their click and refusal are the menus' "Click" and "False").
        {"MouseOver.WAV", 0.03f, 1760.0f},
        // The beep of a game message that has no voice file.
        {"MessageBeep.WAV", 0.12f, 880.0f},
    };
    bool ok = true;
    for (const Tone& tone : kTones)
    {
        const std::vector<int16_t> samples = soundmaker::SineTone(1, 22050, tone.seconds, tone.frequency, 0.2f);
        ok = WriteBytes(root / "Audio" / tone.name, soundmaker::WavFileBytes(1, 22050, 16, soundmaker::PcmBytes(samples))) &&
             ok;
    }
    return ok;
}

// The driving HUD: a dark dashboard behind the dial at the bottom-left corner, the rev-counter
// needle and the damage gauge.
bool WriteHudTextures(const fs::path& root)
{
    const TextureWriterOptions options{};
    return WriteBytes(root / "Textures" / "HUD_main.KXT", MakeTextureFile(SolidImage(152, 152, 0xC0182030), options)) &&
           WriteBytes(root / "Textures" / "HUD_tachoarrow.KXT",
                      MakeTextureFile(SolidImage(8, 64, 0xFFFF5020), options)) &&
           WriteBytes(root / "Textures" / "HUD_damage.KXT", MakeTextureFile(SolidImage(16, 128, 0xE0E03020), options));
}

// A dark rim 3 pixels wide around a clear 120 x 120 square.
TextureWriterImage MapBorder()
{
    TextureWriterImage image = SolidImage(120, 120, 0x00000000u);
    for (int32_t y = 0; y < image.height; ++y)
    {
        for (int32_t x = 0; x < image.width; ++x)
        {
            if (x >= 3 && y >= 3 && x < image.width - 3 && y < image.height - 3)
                continue;
            uint8_t* pixel = &image.bgra[(static_cast<size_t>(y) * image.width + x) * 4];
            pixel[0] = pixel[1] = pixel[2] = 0x20;
            pixel[3] = 0xFF;
        }
    }
    return image;
}

// The high-score screen's picture over the whole 800 x 600 screen: its title, and a frame
// around each of its tables (race times at the left, lap times lower at the right, each with
// its header row above it).
TextureWriterImage HighScorePicture()
{
    datamaker::Canvas canvas(800, 600, 0xD0203048u);
    canvas.Text("HIGH SCORES", 20, 20, 5, 0xFFF2B630u);
    canvas.Frame(8, 162, 383, 408, 2, 0xFFF2B630u);
    canvas.Frame(402, 307, 798, 493, 2, 0xFFF2B630u);
    return canvas.image;
}

// The HUD's 3-D checkpoint arrow, a bright yellow, and the minimap's window, its rim, the
// player's dot and the marks on it.
bool WriteHudModelsAndMap(const fs::path& root)
{
    const TextureWriterOptions options{};
    // The map picture itself ("Map.KXT") is the program's bake of the town, made after these
    // steps (tools/playdata/PlayVisibility.h). Until then a folder holds a blank picture of the
    // same size, the outside's colour with no streets on it, so that nothing is missing and
    // nothing misleads; a picture already there (the bake's) is kept.
    const fs::path map = root / "Textures" / "Map.KXT";
    if (!fs::exists(map) &&
        !WriteBytes(map, MakeTextureFile(SolidImage(kMinimapSize, kMinimapSize, kMapOutside), options)))
        return false;
    return WriteBytes(root / "Models" / "Arrow.KXM",
                      meshmaker::MakeMeshFile(meshmaker::MakeArrowMesh(1.6f, "Arrow.KXT"))) &&
           WriteBytes(root / "Textures" / "Arrow.KXT", MakeTextureFile(SolidImage(8, 8, 0xFFFFE020u), options)) &&
           WriteBytes(root / "Textures" / "MapMask.KXT", MakeTextureFile(SolidImage(116, 116, 0xFFFFFFFFu), options)) &&
           WriteBytes(root / "Textures" / "MapBorder.KXT", MakeTextureFile(MapBorder(), options)) &&
           WriteBytes(root / "Textures" / "MapDot.KXT", MakeTextureFile(SolidImage(6, 6, 0xFFFF2020u), options)) &&
           // The checkpoints' marks on the minimap.
           WriteBytes(root / "Textures" / "Checkpoint.KXT", MakeTextureFile(SolidImage(6, 6, 0xFF20E020u), options)) &&
           // The other racers' dots, white to take the colour of their slot.
           WriteBytes(root / "Textures" / "Map_Car.KXT", MakeTextureFile(SolidImage(6, 6, 0xFFFFFFFFu), options)) &&
           // The race HUD's panel behind the lap, the checkpoint time and the standings: nearly opaque,
           // so that the town's light walls do not show through the small standings text.
           WriteBytes(root / "Textures" / "HUD_Race.KXT",
                      MakeTextureFile(SolidImage(256, 128, 0xD8182038u), options)) &&
           // The race's result screen: the panel behind the table of racers at the top left (four
           // rows of 10 under the column titles, the best laps ending near x 330) and a band along
           // the bottom edge, both on the 800 x 600 screen the results are laid out on, so that
           // the place, the times and the turning prize stand over the town. Both nearly opaque, so
           // the small text reads over a lit brick wall as well as over the street. Then the
           // high-score panel and its pointer.
           WriteBytes(root / "Textures" / "FinishTop.KXT",
                      MakeTextureFile(SolidImage(344, 68, 0xF0182038u), options)) &&
           WriteBytes(root / "Textures" / "FinishBottom.KXT",
                      MakeTextureFile(SolidImage(800, 32, 0xF0182038u), options)) &&
           WriteBytes(root / "Textures" / "HighScore.KXT", MakeTextureFile(HighScorePicture(), options)) &&
           WriteBytes(root / "Textures" / "Mouse.KXT", MakeTextureFile(SolidImage(16, 16, 0xFFFFFFFFu), options));
}

} // namespace

bool WritePlayData(const std::string& folder)
{
    const fs::path root(folder);
    std::error_code error;
    for (const char* sub : {"", "Audio", "Fonts", "Misc", "Models", "Shaders", "Textures"})
        fs::create_directories(root / sub, error);

    struct Step
    {
        const char* what;
        std::function<bool()> run;
    };
    const Step steps[] = {
        {"the sample data set",
         [&] { return datamaker::WriteSampleData(datamaker::BuildSampleDataSet(), root.string()); }},
        {"the intro movie and music",
         [&] {
             // The music is looked up under "Audio" as well as at the top.
             return moviemaker::WriteIntroMedia(root.string()) &&
                    fs::copy_file(root / "Intro.OGG", root / "Audio" / "Intro.OGG",
                                  fs::copy_options::overwrite_existing, error);
         }},
        {"the HUD font",
         [&] {
             return WriteHudFont(kHudFontSource, (root / "Fonts" / "HUD Font.TTF").string());
         }},
        {"the shader files", [&] { return WriteShaders(root); }},
        {"the force-feedback effects", [&] { return WriteSampleEffects(root.string()); }},
        {"the test sounds", [&] { return soundmaker::WriteTestSounds((root / "Audio").string()); }},
        {"the ambient sounds",
         [&] {
             bool written = true;
             for (const auto& [name, bytes] : soundmaker::AmbientSoundFiles())
                 written = WriteBytes(root / "Audio" / "Ambient" / name, bytes) && written;
             return written;
         }},
        {"the world's hit sounds and the race signals",
         [&] {
             bool written = true;
             for (const auto& files : {soundmaker::HitSoundFiles(), soundmaker::SignalSoundFiles()})
             {
                 for (const auto& [name, bytes] : files)
                     written = WriteBytes(root / "Audio" / name, bytes) && written;
             }
             return written;
         }},
        {"the console's texture and sound", [&] { return WriteConsoleFiles(root); }},
        {"the menu sounds", [&] { return WriteMenuSounds(root); }},
        {"the HUD textures", [&] { return WriteHudTextures(root); }},
        {"the HUD arrow and the minimap", [&] { return WriteHudModelsAndMap(root); }},
        {"the sample missions", [&] { return missionmaker::WriteSampleMissions(root.string()); }},
        {"the showcase mission", [&] { return missionmaker::WriteShowcaseMission(root.string()); }},
        {"the boss mission", [&] { return missionmaker::WriteBossMission(root.string()); }},
        {"the sample vehicles", [&] { return vehiclemaker::WriteVehicleSamples(root.string()); }},
        {"the sample figures", [&] { return figuremaker::WriteFigureSamples(root.string()); }},
        {"the sample pedestrian kinds", [&] { return pedmaker::WritePedestrianSamples(root.string()); }},
        {"the settings file",
         [&] {
             const fs::path settings = root / "Misc" / "Config.RVS";
             return fs::exists(settings) || WriteSettingsFile(settings.string(), FirstStartSettings());
         }},
    };
    bool ok = true;
    for (const Step& step : steps)
    {
        if (!step.run())
        {
            std::fprintf(stderr, "kx_make_play_data: could not write %s into %s\n", step.what, folder.c_str());
            ok = false;
        }
    }
    return ok;
}

} // namespace playdata
