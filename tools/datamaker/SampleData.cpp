#include "tools/datamaker/SampleData.h"

#include "tools/datamaker/ArchiveWriter.h"
#include "tools/datamaker/ContactSamples.h"
#include "tools/datamaker/Kx2FileBuilder.h"
#include "tools/datamaker/LanguageWriter.h"
#include "tools/effectsmaker/EffectSamples.h"
#include "tools/texturemaker/TextureWriter.h"
#include "tools/worldmaker/AreaWriter.h"
#include "tools/worldmaker/DemoCity.h"
#include "tools/worldmaker/GameScreenData.h"

#include <cstdio>
#include <filesystem>

namespace datamaker
{

namespace
{

// Texts shared by both sample languages where they need no translation.
void AddCommonTexts(std::vector<LanguageEntry>& entries)
{
    // Face names: the game's large display texts in a free book face, the interface and HUD
    // texts in the compact face of "Fonts\HUD Font.TTF" (tools/playdata/HudFont.h), which fits
    // the menus' tight rows.
    entries.push_back({555661, kxString("DejaVu Sans")});
    entries.push_back({555662, kxString("Kerbside HUD")});
}

// The carousel menus' captions and the option pages' captions and choices.
void AddMenuTexts(std::vector<LanguageEntry>& entries)
{
    static const std::pair<int32_t, const char*> kMenuTexts[] = {
        // Main menu (700 to 705) and options menu (710 to 713).
        {700, "Resume"}, {701, "Single Player"}, {702, "Multiplayer"}, {703, "Options"}, {704, "Credits"},
        {705, "Quit"}, {710, "Video"}, {711, "Audio"}, {712, "Controls"}, {713, "Back"},
        // Video page.
        {66405, "Adapter"}, {66406, "Resolution"}, {66407, "Texture detail"}, {66408, "Shader detail"},
        {66414, "Motion blur"}, {66409, "Reflections"}, {66413, "Car lights"}, {66410, "Black level"},
        {66411, "Brightness"}, {66412, "Back"}, {66400, "Low"}, {66401, "Medium"}, {66402, "High"},
        {520, "Off"}, {521, "On"}, {640, "Static"}, {641, "Live"},
        {650, "Off"}, {651, "Own car"}, {652, "Own car with shadows"}, {653, "All cars"},
        // Audio page.
        {130, "Effects volume"}, {131, "Music volume"}, {132, "Back"},
        // Controls page: the device, the twelve actions, invert and sensitivity.
        {140, "Device"}, {170, "Keyboard & Mouse"}, {141, "Accelerate"}, {142, "Brake / Reverse"},
        {143, "Steer left"}, {144, "Steer right"}, {145, "Handbrake"}, {146, "Boost"}, {147, "Gear up"},
        {148, "Gear down"}, {150, "Horn"}, {149, "Lights"}, {151, "Camera"}, {152, "Look back"},
        {153, "Invert axes"}, {154, "Sensitivity"}, {160, "Back"},
    };
    for (const auto& [key, text] : kMenuTexts)
        entries.push_back({key, kxString(text)});
}

// The multiplayer screens: the connect screen's host list and the lobby's roster, buttons and
// announcements.
void AddLobbyTexts(std::vector<LanguageEntry>& entries)
{
    static const std::pair<int32_t, const char*> kLobbyTexts[] = {
        {1100300, "Session"}, {1100301, "Game"}, {1100302, "Players"}, {1100317, "Rush race"},
        {1100400, "%s joined the session"}, {1100401, "%s is now called %s"},
        {1100402, "Cannot open a session: the game port %d is in use by another program"},
        {1100403, "Waiting for the host: not a word for %d s; the game ends at %d s (Esc leaves now)"},
        {50043, "Kick"}, {50150, "Player"}, {50151, "Car"}, {50152, "Status"}, {50301, "Session name:"},
        {50302, "Unknown car"}, {50303, "Ready"}, {50304, "Not ready"},
        // The names a new profile starts with: the player's and the session's.
        {50310, "Player"}, {50311, "Kerbside session"},
    };
    for (const auto& [key, text] : kLobbyTexts)
        entries.push_back({key, kxString(text)});
}

std::vector<LanguageEntry> EnglishTexts()
{
    std::vector<LanguageEntry> entries;
    AddCommonTexts(entries);
    AddSelectScreenTexts(entries);

    // Input names: none, unknown key, mouse buttons and directions, joystick parts.
    static const char* const kInputNames[] = {
        "None",
        "Key",
        "Mouse Left",
        "Mouse Right",
        "Mouse Middle",
        "Mouse 4",
        "Mouse 5",
        "Mouse 6",
        "Mouse 7",
        "Mouse 8",
        "Mouse Move Left",
        "Mouse Move Right",
        "Mouse Move Up",
        "Mouse Move Down",
        "Mouse Wheel Up",
        "Mouse Wheel Down",
        "Joystick ",
        "X Axis Left",
        "X Axis Right",
        "Y Axis Up",
        "Y Axis Down",
        "Slider Up",
        "Slider Down",
        "Button",
    };
    int32_t key = 32768;
    for (const char* name : kInputNames)
        entries.push_back({key++, kxString(name)});

    AddMenuTexts(entries);
    AddLobbyTexts(entries);
    // The blood switch of this language (the game shows blood unless the text reads "No blood").
    entries.push_back({666, kxString("Blood")});
    // The sample vehicles' display names (their descriptions' text keys; the race records name
    // the vehicle with them).
    // Short enough to stand between the garage's < and > buttons.
    static const char* const kVehicleNames[] = {"Scooter", "Hatchback", "Muscle car", "Police car",
                                                  "Van",     "Taxi",      "Pickup"};
    int32_t vehicleKey = 200;
    for (const char* vehicle : kVehicleNames)
        entries.push_back({vehicleKey++, kxString(vehicle)});

    // The HUD's gear display: reverse, neutral, then the suffixes of gears 1, 2, 3 and 4 or more.
    static const char* const kGearTexts[] = {"R", "N", "st", "nd", "rd", "th"};
    key = 60040;
    for (const char* text : kGearTexts)
        entries.push_back({key++, kxString(text)});

    // The race HUD, its messages and the result screen (the place suffixes are the gear
    // texts' from 60042 on). 60022 and 60032 take their value at their one conversion.
    static const std::pair<int32_t, const char*> kRaceTexts[] = {
        // The Rush start's countdown: the seconds left, then the start.
        {60000, "1"},
        {60001, "2"},
        {60002, "3"},
        {60003, "GO!"},
        {60005, "LAP"},
        {60010, "1st place!"},
        {60011, "2nd place"},
        {60012, "3rd place"},
        {60013, "Last place"},
        {60014, "Out of time"},
        {60015, "Wrecked"},
        {60020, "Press Enter to continue"},
        {60021, "Waiting for the other racers"},
        {60022, "Top speed %s km/h"},
        {60023, "Best lap"},
        {60024, "Race time"},
        {60030, "Out of time"},
        {60031, "Wrecked"},
        {60032, "%s"},
        {60050, "Checkpoint!"},
        {60051, "Final lap!"},
        {60052, "Lap record!"},
        {60060, "The golden cup is yours"},
        // The chase mission's messages.
        {60100, "Stop the muscle car before it reaches its hideout"},
        {60101, "It got away"},
        {60102, "You found the hideout: wait for it here"},
        {60103, "Got him!"},
        // The computer racers' labels on their cars.
        {60070, "Racer 1"},
        {60071, "Racer 2"},
        {60072, "Racer 3"},
        // The guard mission's messages.
        {60110, "Get past the guard at the crossing"},
        {60111, "The guard has seen you"},
        {60112, "The guard is down"},
        // The boss and showcase missions' messages.
        {60120, "The helicopter hunts you: keep moving, and mind the boulder"},
        {60130, "The mission tools on show: music, slow motion and a picture"},
        {60131, "Part two: the arrow marks your scooter; ride where you like"},
        // The button that leaves the connect screen, mission select and the high-score panel,
        // and the high-score panel's column titles.
        {50000, "Back"},
        {60200, "Name"},
        {60201, "Vehicle"},
        {60202, "Race time"},
        {60203, "Lap time"},
        {9900606, "PAUSED"},
    };
    for (const auto& [textKey, text] : kRaceTexts)
        entries.push_back({textKey, kxString(text)});
    AddContactTexts(entries);
    return entries;
}

std::vector<LanguageEntry> RussianTexts()
{
    std::vector<LanguageEntry> entries;
    AddCommonTexts(entries);
    entries.push_back({32768, kxString(u"Нет")});
    entries.push_back({700, kxString(u"Продолжить")});
    entries.push_back({701, kxString(u"Одиночная игра")});
    entries.push_back({702, kxString(u"Сетевая игра")});
    entries.push_back({703, kxString(u"Настройки")});
    entries.push_back({705, kxString(u"Выход")});
    return entries;
}

} // namespace

void AddLanguageSamples(SampleDataSet& set)
{
    set.looseFiles["Misc/English.KXL"] = BuildLanguageTable(EnglishTexts(), KX_LANGUAGE_NARROW);
    set.packedFiles["Misc/Russian.KXL"] = BuildLanguageTable(RussianTexts(), KX_LANGUAGE_WIDE);
}

// The loading screen's pictures, its bar and the menus' mouse cursor.
void AddMenuSamples(SampleDataSet& set)
{
    const TextureWriterOptions plain;
    set.packedFiles["Menu/Loading1.KXT"] = MakeTextureFile(CheckerImage(256, 256, 32, 0xFF1E2A3Cu, 0xFF243246u), plain);
    set.packedFiles["Menu/Loading2.KXT"] = MakeTextureFile(CheckerImage(256, 256, 64, 0xFF3C2A1Eu, 0xFF463224u), plain);
    set.packedFiles["Menu/LoadingBar.KXT"] = MakeTextureFile(SolidImage(512, 16, 0xFFE89A2Cu), plain);
    // An arrow: white where x <= y in the top-left triangle, clear elsewhere.
    TextureWriterImage cursor = SolidImage(16, 16, 0x00000000u);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x <= y; ++x)
            for (int32_t b = 0; b < 4; ++b)
                cursor.bgra[static_cast<size_t>((y * 16 + x) * 4 + b)] = 0xFF;
    set.packedFiles["Menu/Mouse.KXT"] = MakeTextureFile(cursor, plain);
}

SampleDataSet BuildSampleDataSet()
{
    SampleDataSet set;
    AddLanguageSamples(set);
    AddMenuSamples(set);
    AddCarouselSamples(set);
    AddConnectScreenSamples(set);
    AddSelectScreenSamples(set);
    AddContactSamples(set);
    // The demo city and what it draws with, packed as the game's own data would be.
    worldmaker::AddDemoCitySamples(set.packedFiles);
    // Its two sky areas (day and evening) with the shared sky model.
    worldmaker::AddAreaSamples(set.packedFiles);
    // What the game screen loads when it is made.
    worldmaker::AddGameScreenSamples(set.packedFiles);
    // The effects' shaders and textures.
    effectsmaker::AddEffectSamples(set.packedFiles);
    return set;
}

bool WriteSampleData(const SampleDataSet& set, const std::string& outDir)
{
    std::error_code error;
    std::filesystem::create_directories(outDir, error);
    const std::filesystem::path root(outDir);

    for (const auto& [name, bytes] : set.looseFiles)
    {
        std::string path = (root / name).string();
        if (!SaveFileBytes(path, bytes))
        {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return false;
        }
    }

    std::string archivePath = (root / SAMPLE_ARCHIVE_NAME).string();
    ArchiveWriter archive(archivePath);
    for (const auto& [name, bytes] : set.packedFiles)
        archive.AddMember(name, bytes);
    if (!archive.Close())
    {
        std::fprintf(stderr, "cannot write %s\n", archivePath.c_str());
        return false;
    }
    return true;
}

} // namespace datamaker
