// The settings and player-progress store: the file round trip, the files it refuses, the
// save timer and the save that never leaves half a file.
#include "tests/frontend/FrontEndTestSupport.h"

#include "engine/files/Stream.h"
#include "frontend/FrontEnd.h"
#include "render/Video.h"
#include "tests/frontend/TestKeys.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// A store with every field away from its default; set 1 belongs to controller 1 and holds
// codes relative to it, as sets do while the program runs.
void FillEverything(kxConfig& config)
{
    // The options are global and not part of the config passed in, so filling a second kxConfig
    // also overwrites the options in use.
    kxOptions& options = GetOptions();
    options.displayMode.Set(2);
    options.textureDetail.Set(1);
    options.shaderDetail.Set(0);
    options.motionBlur.Set(0);
    options.reflections.Set(1);
    options.carLights.Set(3);
    options.gammaBlack.Set(42);
    options.gammaClip.Set(77);
    options.effectsVolume.Set(0.25f);
    options.musicVolume.Set(0.75f);

    kxBindingSet keyboard = DefaultKeyboardSet();
    keyboard.pairs[3] = {kPad1 + 7, 255}; // the first set keeps even a controller-1 code as it is
    kxBindingSet pad;
    pad.deviceId = 0x334d7d82;
    // The pairs are made from the same device id that the set carries, here for controller 1. The
    // file holds the same set counted from controller 0.
    pad.pairs = DefaultControllerPairs(pad.deviceId, 1);
    // This pair reads {44, 264} in the store and in the file alike, so the shift between
    // controllers must leave such codes alone.
    pad.pairs[11] = {44, 264};
    pad.invert = 1;
    pad.sensitivity = 0.5f;
    config.bindingSets = {keyboard, pad};
    config.currentBindingSet = 1;

    // The last letter has no one-byte Latin form, so the name survives a save just if the text is
    // written wide.
    config.playerName = u"Zo\u00eb \u0416";
    config.respect = 120;
    // Money below zero is a legal value and is kept, unlike a negative homies count, which is
    // raised to 0 on loading.
    config.money = -30;
    config.homies = 2;
    config.missionsWon = 5;
    config.unlockedCars = {"Scooter1", "Van"};
    config.selectedCar = "Van";
    config.selectedCarColour = 3;
    config.optionToggle = 0;
    config.prologueDone = 1;
    config.selectedContact = 1;
    config.selectedMission = 2;
    config.raceRecords = {{"Race A", 1}, {"Race B", 2}};
    // Lists of different lengths, an empty text and a table without entries make the round trip
    // cover zero counts too.
    config.highScoreTables = {
        {"Track", {{u"Ann", u"\u00e9t\u00e9", 61.5f}}, {{u"Bob", u"x", 70.25f}, {u"Cy", u"", 80.0f}}},
        {"Empty", {}, {}}};
    config.sessionName = u"Session \u20ac";
    config.reservedValue = 9;
    config.multiplayerMode = 0;
}

// The same contents as the file the game writes for FillEverything.
kxSettingsFile FileOfEverything()
{
    // The expected contents are spelled out here instead of being copied from the store, so a
    // field that Save() drops or misplaces shows as a difference in the bytes.
    kxSettingsFile file;
    // The file holds the mode as text where the option holds an index, here 2. The index depends
    // on the device's list of modes, the text does not.
    file.displayMode = "1024*768@32";
    // In order: texture detail, shader detail, motion blur, reflections, car lights, gamma black
    // and gamma clip.
    const int32_t video[7] = {1, 0, 0, 1, 3, 42, 77};
    std::memcpy(file.video, video, sizeof video);
    file.effectsVolume = 0.25f;
    file.musicVolume = 0.75f;
    kxSettingsFile::BindingSet keyboard = kxSettingsFile::DefaultKeyboardSet();
    keyboard.pairs[3] = {kPad1 + 7, 255};
    kxSettingsFile::BindingSet pad;
    pad.deviceId = 0x334d7d82;
    // Controller 1's defaults, stored relative to controller 0.
    for (const kxBindingPair& pair : DefaultControllerPairs(pad.deviceId, 0))
        pad.pairs.emplace_back(pair.primary, pair.secondary);
    pad.pairs[11] = {44, 264};
    pad.invert = 1;
    pad.sensitivity = 0.5f;
    file.bindingSets = {keyboard, pad};
    file.currentBindingSet = 1;
    file.playerName = u"Zo\u00eb \u0416";
    file.respect = 120;
    file.money = -30;
    file.homies = 2;
    file.missionsWon = 5;
    file.unlockedCars = {"Scooter1", "Van"};
    file.selectedCar = "Van";
    file.selectedCarColour = 3;
    file.optionToggle = 0;
    file.prologueDone = 1;
    file.selectedContact = 1;
    file.selectedMission = 2;
    file.raceRecords = {{"Race A", 1}, {"Race B", 2}};
    file.highScoreTables = {
        {"Track", {{u"Ann", u"\u00e9t\u00e9", 61.5f}}, {{u"Bob", u"x", 70.25f}, {u"Cy", u"", 80.0f}}},
        {"Empty", {}, {}}};
    file.sessionName = u"Session \u20ac";
    file.reservedValue = 9;
    file.multiplayerMode = 0;
    return file;
}

// The defaults checked here differ from the values in FileOfEverything(), so a value that slipped
// in from a refused file would be noticed.
void ExpectDefaultStore(const kxConfig& config)
{
    const kxOptions& options = GetOptions();
    EXPECT_EQ(options.displayMode.value, 1); // "800*600@32"
    EXPECT_EQ(options.textureDetail.value, 2);
    EXPECT_EQ(options.shaderDetail.value, 2);
    EXPECT_EQ(options.motionBlur.value, 1);
    EXPECT_EQ(options.reflections.value, 0);
    EXPECT_EQ(options.carLights.value, 2);
    EXPECT_EQ(options.gammaBlack.value, 10);
    EXPECT_EQ(options.gammaClip.value, 25);
    EXPECT_FLOAT_EQ(options.effectsVolume.value, 0.6f);
    EXPECT_FLOAT_EQ(options.musicVolume.value, 0.6f);
    // An assertion, because the next line reads the first set and must not run on an empty list.
    ASSERT_EQ(config.bindingSets.size(), 1u);
    EXPECT_EQ(config.bindingSets[0], DefaultKeyboardSet());
    EXPECT_EQ(config.currentBindingSet, 0);
    EXPECT_EQ(config.playerName, kxString("Player"));
    EXPECT_EQ(config.money, 0);
    EXPECT_EQ(config.respect, 0);
    EXPECT_TRUE(config.unlockedCars.empty());
    EXPECT_TRUE(config.raceRecords.empty());
    EXPECT_TRUE(config.highScoreTables.empty());
    EXPECT_EQ(config.sessionName, kxString("My Session"));
    EXPECT_EQ(config.reservedValue, 4);
    EXPECT_EQ(config.multiplayerMode, 1);
}
}

TEST_F(FrontEndTest, SavedFileHasTheExactLayoutAndReadsBackEveryField)
{
    kxConfig& config = GetConfig();
    FillEverything(config);
    ASSERT_TRUE(config.Save());
    // Compared byte for byte, so the order and width of the fields are tested as well as their
    // values.
    EXPECT_EQ(SavedSettings(), SettingsFileBytes(FileOfEverything()));
    // Save() writes a temporary file first and renames it over the real one, so a finished save
    // leaves no temporary file behind.
    EXPECT_FALSE(folder.Exists("Misc/Config.RVS.tmp"));

    // The store is reset so that the values checked below can come from nowhere but the file.
    ResetFrontEnd();
    GetFrontEndDevices().video = &video;
    // The call log is emptied before loading; the counts below then cover what the load itself
    // triggers.
    video.calls.clear();
    GetConfig().LoadOrDefaults();
    const kxConfig& loaded = GetConfig();
    const kxOptions& options = GetOptions();
    EXPECT_EQ(options.displayMode.value, 2);
    EXPECT_EQ(options.textureDetail.value, 1);
    EXPECT_EQ(options.shaderDetail.value, 0);
    EXPECT_EQ(options.motionBlur.value, 0);
    EXPECT_EQ(options.reflections.value, 1);
    EXPECT_EQ(options.carLights.value, 3);
    EXPECT_EQ(options.gammaBlack.value, 42);
    EXPECT_EQ(options.gammaClip.value, 77);
    EXPECT_FLOAT_EQ(options.effectsVolume.value, 0.25f);
    EXPECT_FLOAT_EQ(options.musicVolume.value, 0.75f);
    // Loading applied the values through their reactions.
    EXPECT_EQ(video.CountCalls("SetMaxMipLevel 1"), 1);
    // The option value is not passed on as it stands: shader detail 0 reaches the device as 4,
    // while texture detail 1 above arrives as 1.
    EXPECT_EQ(video.CountCalls("SetShaderDetail 4"), 1);
    // Two gamma options are loaded, black and clip, and the device gets two calls.
    EXPECT_EQ(video.CountCalls("SetGamma"), 2);
    EXPECT_EQ(GetSoundGroups().music.GetVolume(), 0.75f);

    // The controller set comes back relative to controller 0; the start-up shifts it again.
    kxConfig expected;
    // This call also sets the global options to the very values the file holds. The option checks
    // have to stand above it, or they would pass without a working load.
    FillEverything(expected);
    expected.bindingSets[1].pairs = DefaultControllerPairs(0x334d7d82, 0);
    expected.bindingSets[1].pairs[11] = {44, 264};
    // The size is asserted first because the next checks index both sets.
    ASSERT_EQ(loaded.bindingSets.size(), 2u);
    EXPECT_EQ(loaded.bindingSets[0], expected.bindingSets[0]);
    EXPECT_EQ(loaded.bindingSets[1], expected.bindingSets[1]);
    EXPECT_EQ(loaded.currentBindingSet, 1);
    EXPECT_EQ(loaded.playerName, expected.playerName);
    EXPECT_EQ(loaded.respect, 120);
    EXPECT_EQ(loaded.money, -30);
    EXPECT_EQ(loaded.homies, 2);
    EXPECT_EQ(loaded.missionsWon, 5);
    EXPECT_EQ(loaded.unlockedCars, expected.unlockedCars);
    EXPECT_EQ(loaded.selectedCar, kxString("Van"));
    EXPECT_EQ(loaded.selectedCarColour, 3);
    EXPECT_EQ(loaded.optionToggle, 0);
    EXPECT_EQ(loaded.prologueDone, 1);
    EXPECT_EQ(loaded.selectedContact, 1);
    EXPECT_EQ(loaded.selectedMission, 2);
    EXPECT_EQ(loaded.raceRecords, expected.raceRecords);
    EXPECT_EQ(loaded.highScoreTables, expected.highScoreTables);
    EXPECT_EQ(loaded.sessionName, expected.sessionName);
    EXPECT_EQ(loaded.reservedValue, 9);
    EXPECT_EQ(loaded.multiplayerMode, 0);
}

TEST_F(FrontEndTest, NarrowVersionReadsAndIsWrittenBackWide)
{
    kxSettingsFile file = FileOfEverything();
    // This version stores text with one byte a character. The reader picks the text width from the
    // version, and saving moves the file to 0x10000002.
    file.version = 0x10000001;
    // The single byte 0xeb has to come out as the character U+00EB; the table text below does the
    // same with 0xe9.
    file.playerName = "Zo\xeb";
    file.sessionName = "Old session";
    file.highScoreTables = {{"Track", {{"Ann", "caf\xe9", 61.5f}}, {}}};
    WriteSettings(SettingsFileBytes(file));

    kxConfig& config = GetConfig();
    config.LoadOrDefaults();
    EXPECT_EQ(config.playerName, kxString(u"Zo\u00eb"));
    EXPECT_EQ(config.sessionName, kxString("Old session"));
    ASSERT_EQ(config.highScoreTables.size(), 1u);
    EXPECT_EQ(config.highScoreTables[0].entries, (std::vector<HighScoreEntry>{{u"Ann", u"caf\u00e9", 61.5f}}));
    EXPECT_EQ(config.money, -30);

    ASSERT_TRUE(config.Save());
    // The expected file differs from the old one in its version alone, so the rewrite may change
    // the text width but no value.
    kxSettingsFile wide = file;
    wide.version = 0x10000002;
    EXPECT_EQ(SavedSettings(), SettingsFileBytes(wide));
}

// Files that cannot be used: the log names the file, the file is kept beside the store as
// "Config.RVS.damaged", and the defaults apply and are saved in its place.
TEST_F(FrontEndTest, UnusableFilesAreMovedAsideAndTheDefaultsSaved)
{
    // Changes the described file before it is turned into bytes. An override writes a count that
    // does not match the data that follows it.
    auto lying = [](auto change) {
        kxSettingsFile file = FileOfEverything();
        change(file);
        return SettingsFileBytes(file);
    };
    // Overwrites raw bytes at an offset and then drops cut bytes from the end, for damage that the
    // file description cannot express.
    auto patched = [](size_t offset, std::vector<uint8_t> bytes, size_t cut = 0) {
        std::vector<uint8_t> file = SettingsFileBytes(FileOfEverything());
        std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(offset));
        file.resize(file.size() - cut);
        return file;
    };
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // The magic takes bytes 0 to 2, the version 3 to 6 in little-endian order, and the length of
    // the display-mode text starts at 7. The nine-byte file thus ends halfway through that length,
    // and {0xff, 0xff, 0, 0} at 7 claims 65535. The 1025 pairs really are in the file, so that
    // case is refused for its count and not for missing data.
    const std::vector<Case> cases = {
        {"nine bytes", {'K', 'X', '2', 2, 0, 0, 0x10, 0, 0}},
        {"foreign magic", patched(0, {'K', 'X', '3'})},
        {"unknown version", patched(3, {3, 0, 0, 0x10})},
        {"set count beyond the file", lying([](kxSettingsFile& f) { f.overrides.setCount = 64; })},
        {"set count over the limit", lying([](kxSettingsFile& f) { f.overrides.setCount = 0x7fffffff; })},
        {"negative set count", lying([](kxSettingsFile& f) { f.overrides.setCount = -1; })},
        {"pair count over the limit", lying([](kxSettingsFile& f) { f.bindingSets[1].pairs.resize(1025); })},
        {"car count beyond the file", lying([](kxSettingsFile& f) { f.overrides.carCount = 100000; })},
        {"race count beyond the file", lying([](kxSettingsFile& f) { f.overrides.raceCount = 1000; })},
        {"table count negative", lying([](kxSettingsFile& f) { f.overrides.tableCount = -5; })},
        {"table count beyond the file", lying([](kxSettingsFile& f) { f.overrides.tableCount = 400; })},
        {"display-mode text longer than the file", patched(7, {0xff, 0xff, 0, 0})},
        {"cut inside the session name", patched(0, {}, 11)},
    };
    // What is saved after a refusal: the file description's own defaults plus the two default
    // names.
    kxSettingsFile defaults;
    defaults.playerName = "Player";
    defaults.sessionName = "My Session";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ResetFrontEnd();
        GetFrontEndDevices().language = &language;
        // Two values away from their defaults, to show that the defaults are put in and that the
        // store is not simply left as it was.
        GetConfig().money = 77;
        GetOptions().textureDetail.Set(0);
        // The file kept by the previous case is deleted, so the comparison below sees what this
        // case moved aside.
        std::remove(folder.HostPath("Misc/Config.RVS.damaged").c_str());
        WriteSettings(c.bytes);
        kxLogCapture log;
        GetConfig().LoadOrDefaults();
        EXPECT_EQ(log.CountContaining(u"Misc\\Config.RVS contains errors"), 1);
        EXPECT_EQ(log.CountContaining(u"kept as Misc\\Config.RVS.damaged"), 1);
        ExpectDefaultStore(GetConfig());
        // The damaged bytes are kept unchanged, even those of a file that was cut short.
        EXPECT_EQ(folder.Read("Misc/Config.RVS.damaged"), c.bytes);
        EXPECT_EQ(SavedSettings(), SettingsFileBytes(defaults));
    }
}

// When the unusable file cannot be moved aside (here a folder stands in the way), the defaults
// apply but nothing is saved over the player's file for the rest of the run.
TEST_F(FrontEndTest, AnUnusableFileThatCannotBeMovedIsNeverSavedOver)
{
    const std::vector<uint8_t> damaged = {'K', 'X', '2', 2, 0, 0, 0x10, 0, 0};
    const std::string blocker = folder.HostPath("Misc/Config.RVS.damaged");
    std::remove(blocker.c_str());
    // A file cannot be renamed onto a folder. The file inside it matters too: std::remove would
    // delete an empty folder, and the way would be free again.
    ASSERT_EQ(mkdir(blocker.c_str(), 0755), 0);
    ASSERT_TRUE(std::ofstream(blocker + "/keep").good());
    WriteSettings(damaged);
    kxLogCapture log;
    GetConfig().LoadOrDefaults();
    EXPECT_EQ(log.CountContaining(u"cannot be moved aside"), 1);
    ExpectDefaultStore(GetConfig());
    // A change made after the failed move, so that there is something new to save when Save() is
    // refused.
    GetOptions().textureDetail.Set(0);
    // The refusal is reported as false, and the file on disk still holds its nine bytes.
    EXPECT_FALSE(GetConfig().Save());
    EXPECT_EQ(folder.Read("Misc/Config.RVS"), damaged);
    // The file goes first because rmdir works on an empty folder only.
    std::remove((blocker + "/keep").c_str());
    rmdir(blocker.c_str());
}

// What the file says is taken even where it does not hold exactly what we write: the bytes
// after the last field are ignored, and every set is used as twelve pairs.
TEST_F(FrontEndTest, FilesWithMoreOrLessThanWeWriteKeepTheirValues)
{
    auto written = [](void (*change)(kxSettingsFile&)) {
        kxSettingsFile file = FileOfEverything();
        change(file);
        return SettingsFileBytes(file);
    };
    std::vector<uint8_t> trailing = SettingsFileBytes(FileOfEverything());
    trailing.insert(trailing.end(), {1, 2, 3, 4, 5});
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        void (*check)(const kxConfig&);
    };
    const Case cases[] = {
        {"bytes after the last field", trailing,
         [](const kxConfig& config) { EXPECT_EQ(config.bindingSets.size(), 2u); }},
        {"set with 11 pairs", written([](kxSettingsFile& f) { f.bindingSets[1].pairs.pop_back(); }),
         [](const kxConfig& config) {
             // Pair 10 is the last one the file supplies and is taken as stored; the missing pair
             // 11 is filled in as unbound, -1 for both codes.
             EXPECT_EQ(config.bindingSets[1].pairs[10], DefaultControllerPairs(0x334d7d82, 0)[10]);
             EXPECT_EQ(config.bindingSets[1].pairs[11], (kxBindingPair{-1, -1}));
         }},
        {"set with 13 pairs", written([](kxSettingsFile& f) { f.bindingSets[0].pairs.emplace_back(1, 2); }),
         [](const kxConfig& config) {
             // The thirteenth pair {1, 2} is read past and dropped, and pair 11 keeps its own
             // value.
             EXPECT_EQ(config.bindingSets[0].pairs[11], (kxBindingPair{48, -1}));
         }},
        {"no binding set", written([](kxSettingsFile& f) { f.bindingSets.clear(); }),
         [](const kxConfig& config) {
             // A file without sets still leaves one to play with: the default keyboard set is put
             // in, and the stored current index 1 falls back to 0.
             ASSERT_EQ(config.bindingSets.size(), 1u);
             EXPECT_EQ(config.bindingSets[0], DefaultKeyboardSet());
             EXPECT_EQ(config.currentBindingSet, 0);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ResetFrontEnd();
        WriteSettings(c.bytes);
        kxLogCapture log;
        GetConfig().LoadOrDefaults();
        // Such files count as usable, so nothing is logged and, as checked at the end, nothing is
        // moved aside.
        EXPECT_TRUE(log.lines.empty());
        // These values show that a set of unusual size does not throw the reader off its place in
        // the file.
        EXPECT_EQ(GetConfig().money, -30);
        EXPECT_EQ(GetConfig().multiplayerMode, 0);
        EXPECT_EQ(GetOptions().gammaClip.value, 77);
        c.check(GetConfig());
        EXPECT_FALSE(folder.Exists("Misc/Config.RVS.damaged"));
    }
}

TEST_F(FrontEndTest, EveryTruncationOfAFileIsRefused)
{
    const std::vector<uint8_t> full = SettingsFileBytes(FileOfEverything());
    GetConfig().money = 77;
    // Runs from the empty file to one byte short of the whole; the complete file is left out
    // because it is accepted.
    for (size_t length = 0; length < full.size(); ++length)
    {
        SCOPED_TRACE(length);
        kxMemoryStream stream(kxConfig::kFileName,
                              std::vector<uint8_t>(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length)));
        // ReadFrom() is called directly, since LoadOrDefaults() would replace the marker value 77
        // with the default and hide a partly taken file.
        EXPECT_FALSE(GetConfig().ReadFrom(stream));
        EXPECT_EQ(GetConfig().money, 77); // nothing is taken from a refused file
    }
}

TEST_F(FrontEndTest, MissingFileGivesTheDefaults)
{
    GetConfig().money = 77;
    kxLogCapture log;
    GetConfig().LoadOrDefaults();
    ExpectDefaultStore(GetConfig());
    // A missing file is an ordinary start and not an error, so no line is logged.
    EXPECT_TRUE(log.lines.empty());
}

// Values that index lists elsewhere are brought into range instead of refusing the file.
TEST_F(FrontEndTest, OutOfRangeValuesAreKeptInRange)
{
    kxSettingsFile file = FileOfEverything();
    // A mode text that is not in the list selects index 0, the first mode, and not the default
    // index 1.
    file.displayMode = "123*45@6";
    // Traced in order: -4 becomes 0, 9 becomes 2, 2 becomes 1, -1 becomes 0, 4 becomes 3, 101
    // becomes 100 and -100 becomes 0.
    const int32_t video[7] = {-4, 9, 2, -1, 4, 101, -100};
    std::memcpy(file.video, video, sizeof video);
    // Not-a-number has no nearest valid value, so the volume takes its default 0.6; the 7.0 below
    // is cut to 1.0.
    file.effectsVolume = std::numeric_limits<float>::quiet_NaN();
    file.musicVolume = 7.0f;
    // Both codes, -7 and 269 + 5520 = 5789, lie outside the known range and become -1, unbound,
    // instead of being moved to a neighbouring key.
    file.bindingSets[1].pairs[0] = {-7, 269 + 138 * 40};
    // With two sets the valid indices are 0 and 1, so 2 is one past the end and falls back to 0.
    file.currentBindingSet = 2;
    file.homies = -3;
    file.selectedCarColour = -1;
    file.selectedContact = -2;
    file.selectedMission = -9;
    file.multiplayerMode = 5;
    WriteSettings(SettingsFileBytes(file));

    kxConfig& config = GetConfig();
    config.LoadOrDefaults();
    const kxOptions& options = GetOptions();
    EXPECT_EQ(options.displayMode.value, 0);
    EXPECT_EQ(options.textureDetail.value, 0);
    EXPECT_EQ(options.shaderDetail.value, 2);
    EXPECT_EQ(options.motionBlur.value, 1);
    EXPECT_EQ(options.reflections.value, 0);
    EXPECT_EQ(options.carLights.value, 3);
    EXPECT_EQ(options.gammaBlack.value, 100);
    EXPECT_EQ(options.gammaClip.value, 0);
    EXPECT_FLOAT_EQ(options.effectsVolume.value, 0.6f);
    EXPECT_FLOAT_EQ(options.musicVolume.value, 1.0f);
    EXPECT_EQ(config.bindingSets[1].pairs[0], (kxBindingPair{-1, -1}));
    EXPECT_EQ(config.currentBindingSet, 0);
    EXPECT_EQ(config.homies, 0);
    EXPECT_EQ(config.selectedCarColour, 0);
    EXPECT_EQ(config.selectedContact, 0);
    EXPECT_EQ(config.selectedMission, 0);
    EXPECT_EQ(config.multiplayerMode, 1);
    EXPECT_EQ(config.money, -30); // the rest of the file is taken
}

// Race and lap times no race makes (not a number, below zero, beyond a day) are dropped where
// the file is read, each with a log line; the other entries keep their order.
TEST_F(FrontEndTest, StoredRecordTimesNoRaceMakesAreDropped)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    kxSettingsFile file = FileOfEverything();
    // Both ends of the range are kept: 0.0 and 86400.0, exactly one day in seconds. One second
    // more, 86401.0, is dropped.
    file.highScoreTables = {{"Track",
                             {{"Ann", "a", 61.5f}, {"Bob", "b", nan}, {"Cy", "c", -1.0f}, {"Di", "d", 86400.0f}},
                             {{"Ed", "e", inf}, {"Fa", "f", 0.0f}, {"Gus", "g", 86401.0f}, {"Hal", "h", -inf}}}};
    WriteSettings(SettingsFileBytes(file));

    kxLogCapture log;
    kxConfig& config = GetConfig();
    config.LoadOrDefaults();
    ASSERT_EQ(config.highScoreTables.size(), 1u);
    EXPECT_EQ(config.highScoreTables[0].entries,
              (std::vector<HighScoreEntry>{{u"Ann", u"a", 61.5f}, {u"Di", u"d", 86400.0f}}));
    EXPECT_EQ(config.highScoreTables[0].secondEntries, (std::vector<HighScoreEntry>{{u"Fa", u"f", 0.0f}}));
    // Bob and Cy from the first list, Ed, Gus and Hal from the second: five dropped entries, five
    // lines.
    EXPECT_EQ(log.CountContaining(kxString("stored record time")), 5);
    EXPECT_EQ(config.money, -30) << "the rest of the file is taken";
}

TEST_F(FrontEndTest, ChangesAreSavedOnceWhenTheTimerRunsOut)
{
    kxConfig& config = GetConfig();
    GetOptions().gammaBlack.Set(50);
    EXPECT_FLOAT_EQ(config.saveDelay, 0.1f);
    // 0.06 s of the 0.1 s delay are used up here. Without the restart by the next change, the
    // following step would reach 0.12 s and save.
    EXPECT_FALSE(config.StepSaveDelay(0.06f));
    GetOptions().musicVolume.Set(0.3f); // a second change within the delay starts it again
    EXPECT_FALSE(config.StepSaveDelay(0.06f));
    EXPECT_FALSE(SettingsExist());
    // After the restart this is the second step of 0.06 s, so 0.12 s have passed and the file is
    // written; true reports the save.
    EXPECT_TRUE(config.StepSaveDelay(0.06f));
    ASSERT_TRUE(SettingsExist());
    // The timer stops after the save, and stepping on does not write again until something else
    // changes.
    EXPECT_FALSE(config.StepSaveDelay(0.06f));

    // Loading into a fresh store shows that the single save carried both changes.
    ResetFrontEnd();
    GetConfig().LoadOrDefaults();
    EXPECT_EQ(GetOptions().gammaBlack.value, 50);
    EXPECT_FLOAT_EQ(GetOptions().musicVolume.value, 0.3f);
}

TEST_F(FrontEndTest, SaveInterruptedBeforeTheRenameKeepsTheOldFile)
{
    kxConfig& config = GetConfig();
    config.money = 10;
    ASSERT_TRUE(config.Save());
    const std::vector<uint8_t> before = SavedSettings();

    config.money = 20;
    // This is the first part of Save() alone. Without the rename the real file has not been
    // touched, which is why the old money is loaded below.
    ASSERT_TRUE(config.WriteTemporaryFile()); // the program dies here
    EXPECT_EQ(SavedSettings(), before);
    ResetFrontEnd();
    GetConfig().LoadOrDefaults();
    EXPECT_EQ(GetConfig().money, 10);

    // The leftover temporary file does not stand in the way of the next save.
    GetConfig().money = 30;
    ASSERT_TRUE(GetConfig().Save());
    ResetFrontEnd();
    GetConfig().LoadOrDefaults();
    EXPECT_EQ(GetConfig().money, 30);
}

TEST_F(FrontEndTest, SaveOnADiskThatFillsUpIsLoggedAndKeepsTheOldFile)
{
    GetConfig().money = 10;
    ASSERT_TRUE(GetConfig().Save());
    const std::vector<uint8_t> before = SavedSettings();
    GetConfig().money = 20;
    kxLogCapture log;
    {
        // Sixteen bytes are less than the settings need, so the write fails partway. The limit
        // ends with the block, before the files are checked.
        kxFileSizeLimitScope fullDisk(16);
        EXPECT_FALSE(GetConfig().Save());
    }
    EXPECT_EQ(log.Count(kxString("kxConfig: cannot write Misc\\Config.RVS.tmp")), 1);
    EXPECT_EQ(SavedSettings(), before);
    // A failed save clears away its partial temporary file, and the old settings stay as they
    // were.
    EXPECT_FALSE(folder.Exists("Misc/Config.RVS.tmp"));
}

TEST_F(FrontEndTest, SaveWithoutItsFolderIsLoggedAndChangesNothing)
{
    kxTempFolder empty;
    // Declared after the folder it points to, so the data root is switched back before that folder
    // is destroyed.
    kxDataRootScope scope(empty);
    kxLogCapture log;
    EXPECT_FALSE(GetConfig().Save());
    EXPECT_EQ(log.CountContaining(u"Misc\\Config.RVS.tmp"), 1);
    // Save() does not create the missing folder; it logs the file it could not write and returns
    // false.
    EXPECT_FALSE(empty.Exists("Misc"));
}

TEST_F(FrontEndTest, ApplyingTheVideoModeAndTheMenuSettings)
{
    kxVolumeGroup frontEnd;
    GetFrontEndDevices().frontEndSounds = &frontEnd;
    GetOptions().displayMode.Set(2);
    GetOptions().effectsVolume.Set(0.4f);

    // Saves the settings, silences the front end's sounds and resets the device to the chosen
    // mode, index 2, which is 1024 by 768.
    GetConfig().SaveAndApplyVideoMode();
    EXPECT_TRUE(SettingsExist());
    EXPECT_EQ(frontEnd.GetVolume(), 0.0f);
    EXPECT_EQ(video.CountCalls("CreateOrReset 1024 768"), 1);

    // The way back to the menus: the device returns to 800 by 600 whatever mode is chosen, the
    // front end's sounds get the effects volume 0.4 again and the game's sounds are silenced.
    GetConfig().ApplyAudioVideoSettings();
    EXPECT_FLOAT_EQ(frontEnd.GetVolume(), 0.4f);
    EXPECT_EQ(GetSoundGroups().gameSounds.GetVolume(), 0.0f);
    EXPECT_EQ(video.CountCalls("CreateOrReset 800 600"), 1);
    // The sound groups outlive this test, so the volume is put back for the tests that follow.
    GetSoundGroups().gameSounds.SetVolume(1.0f);
}

TEST_F(FrontEndTest, RaceRecordsAndNewlyUnlockedMissions)
{
    kxConfig& config = GetConfig();
    // A record of 1 means won. Race2 has a record, but its value 2 does not count as a win, and
    // Race3 has none at all.
    config.raceRecords = {{"Scripts\\Race1.kxScript", 1}, {"Scripts\\Race2.kxScript", 2}};
    // Names are compared without regard to upper and lower case.
    EXPECT_TRUE(config.IsRaceWon("SCRIPTS\\race1.KXSCRIPT"));
    EXPECT_FALSE(config.IsRaceWon("Scripts\\Race2.kxScript"));
    EXPECT_FALSE(config.IsRaceWon("Scripts\\Race3.kxScript"));
    // The mission end files the base name; the mission lists ask with the path.
    config.raceRecords.push_back({"Chase", 1});
    EXPECT_TRUE(config.IsRaceWon("Scripts\\chase.kxScript"));
    EXPECT_TRUE(config.IsRaceWon("CHASE"));
    // Folder and extension are ignored, but the rest must match as a whole: "Chase" does not
    // answer for "Chase2".
    EXPECT_FALSE(config.IsRaceWon("Scripts\\Chase2.kxScript"));

    // The first entry of the first contact is the play-once race recorded as won above. The second
    // entry needs 100 money, and as the entry at index 1 it also needs one won mission.
    config.contactMissions = {
        {{"Scripts\\Race1.kxScript", 1, 0, 0}, {"Scripts\\A.kxScript", 0, 100, 0}},
        {{"Scripts\\B.kxScript", 0, 0, 0}},
    };
    struct Case
    {
        const char* name;
        int32_t homies;
        int32_t oldValues[3];
        int32_t newValues[3];
        bool unlocked;
        int32_t contact, mission;
    };
    // A mission counts as new if the old three values did not reach it and the new ones do. In the
    // first row money goes from 50 to 100 with one mission won, so entry 1 opens; in the third row
    // 100 was there before. The homies count decides how many contacts beyond the first are
    // examined, and the last row shows that a huge count stops at the end of the lists.
    const Case cases[] = {
        {"money reaches the second mission", 0, {0, 50, 1}, {0, 100, 1}, true, 0, 1},
        {"one won mission too few", 0, {0, 50, 0}, {0, 100, 0}, false, 0, 0},
        {"already reachable", 0, {0, 100, 1}, {0, 200, 2}, false, 0, 0},
        {"won play-once race is skipped, second contact not examined", 0, {-1, 0, 0}, {0, 0, 0}, false, 0, 0},
        {"second contact with a homie", 1, {-1, 0, 0}, {0, 0, 0}, true, 1, 0},
        {"homies beyond the lists", 0x7fffffff, {-1, 0, 0}, {0, 0, 0}, true, 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        config.homies = c.homies;
        // A hit writes its place into these two fields, so they are cleared before each case.
        config.selectedContact = 0;
        config.selectedMission = 0;
        EXPECT_EQ(config.FindNewlyUnlockedMission(c.oldValues[0], c.oldValues[1], c.oldValues[2], c.newValues[0],
                                                  c.newValues[1], c.newValues[2]),
                  c.unlocked);
        // Checked for the misses too: without a new mission the selection stays at 0, 0.
        EXPECT_EQ(config.selectedContact, c.contact);
        EXPECT_EQ(config.selectedMission, c.mission);
    }
}

TEST_F(FrontEndTest, OptionSetStoresTheValueTheReactionRewrote)
{
    // The reaction gets the proposed value by reference and runs before it is stored, so Set(5)
    // ends up as 10. Range limits can be applied this way.
    kxIntOption option(3, [](int32_t& proposed) { proposed *= 2; });
    option.Set(5);
    EXPECT_EQ(option.value, 10);

    // A fresh record is unbound: -1 for both codes, shown as "None".
    const kxBindingRecord record;
    EXPECT_EQ(record.primary, -1);
    EXPECT_EQ(record.secondary, -1);
    EXPECT_EQ(record.primaryName, kxString("None"));
    EXPECT_EQ(record.secondaryName, kxString("None"));
}

TEST_F(FrontEndTest, DisplayModeTextsListEachModeOnceInTheDevicesOrder)
{
    const std::vector<VideoMode> modes = {{1024, 768, 32}, {800, 600, 32}, {1024, 768, 32}, {800, 600, 16}};
    // The repeated 1024*768@32 is dropped and its first place kept. 800*600 appears twice because
    // the colour depth is part of the mode.
    EXPECT_EQ(DisplayModeTexts(modes), (std::vector<kxString>{"1024*768@32", "800*600@32", "800*600@16"}));
    EXPECT_TRUE(DisplayModeTexts({}).empty());
}

// The one build of the front end in this process: the saved display mode survives the save
// that start-up makes, and the binding slots show the current device's set.
TEST_F(FrontEndTest, StartUpKeepsTheSavedDisplayModeAndShowsTheCurrentBindings)
{
    // A device with two modes, where the saved 1024 by 768 sits at index 1 and not at 2 as in the
    // list used by the other tests.
    struct TwoModeVideo : kxNullVideo
    {
        TwoModeVideo() { m_displayModes = {{640, 480, 32}, {1024, 768, 32}}; }
    } device;
    GetFrontEndDevices().video = &device;
    // The list is emptied so that start-up fills it from this device.
    GetOptions().displayModeTexts.clear();
    // The file has to be in place before BuildFrontEnd(), which loads it.
    WriteSettings(SettingsFileBytes(FileOfEverything())); // "1024*768@32", the pad's set current
    BuildFrontEnd();

    EXPECT_EQ(GetOptions().displayModeTexts, (std::vector<kxString>{"640*480@32", "1024*768@32"}));
    // The saved text was looked up in the new list. An index kept from the old list would be 2,
    // past the end of this one.
    EXPECT_EQ(GetOptions().displayMode.value, 1);
    // No controller is attached: the keyboard set became current, and that was saved.
    EXPECT_EQ(GetOptions().bindings[0].value.primary, 200);
    // The changed pair 3 shows that the slots hold the keyboard set from the file, not the default
    // one.
    EXPECT_EQ(GetOptions().bindings[3].value.primary, kPad1 + 7);
    // Loading again reads what start-up saved: the same display mode, the keyboard set as current,
    // and the money from the original file.
    ResetFrontEnd();
    GetConfig().LoadOrDefaults();
    EXPECT_EQ(CurrentDisplayModeText(), kxString("1024*768@32"));
    EXPECT_EQ(GetConfig().currentBindingSet, 0);
    EXPECT_EQ(GetConfig().money, -30);
}
