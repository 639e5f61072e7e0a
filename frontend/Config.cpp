#include "frontend/Config.h"

#include "engine/core/Log.h"
#include "engine/core/Timer.h"
#include "engine/files/FileSource.h"
#include "engine/files/PathResolver.h"
#include "engine/files/Stream.h"
#include "frontend/Options.h"
#include "render/Video.h"
#include "vehicles/drivers/DriverControls.h"
#include "world/game/ScriptGame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <unistd.h>

const char16_t* const kxConfig::kFileName = u"Misc\\Config.RVS";
const char16_t* const kxConfig::kTemporaryFileName = u"Misc\\Config.RVS.tmp";
const char16_t* const kxConfig::kDamagedFileName = u"Misc\\Config.RVS.damaged";

namespace
{
const char16_t* const kDefaultDisplayMode = u"800*600@32";
constexpr int32_t kMenuWidth = 800;
constexpr int32_t kMenuHeight = 600;
// The smallest a set can take in the file: id, pair count, no pairs, invert, sensitivity.
constexpr int64_t kStoredSetBytes = 4 + 4 + 1 + 4;

int32_t ClampChoice(int32_t value, int32_t count)
{
    return std::clamp(value, 0, count - 1);
}

float ClampVolume(float volume)
{
    return std::isnan(volume) ? kxOptions::kDefaultVolume : std::clamp(volume, 0.0f, 1.0f);
}

// Codes outside the code space (any negative, or a controller beyond the last we handle) mean
// no code.
int32_t CheckedCode(int32_t code)
{
    return code < -1 || code >= kxInputCode::End ? -1 : code;
}

// A controller code of any controller, relative to controller 0 (how the file stores them).
int32_t ToFirstController(int32_t code)
{
    if (code < kxInputCode::ControllerFirst)
        return code;
    const int32_t controller = (code - kxInputCode::ControllerFirst) / kxInputCode::ControllerStride;
    return controller > 0 ? code - kxInputCode::ControllerStride * controller : code;
}

// A count read from the file: within the limit and with room for that many items.
bool ReadCount(kxStream& stream, int32_t limit, int64_t bytesPerItem, int32_t& count)
{
    count = stream.ReadInt32();
    if (count < 0 || count > limit)
    {
        stream.Fail();
        return false;
    }
    return stream.CheckCount(count, bytesPerItem);
}
}

// Everything the file holds, read in full before any of it is applied.
struct kxConfig::FileContents
{
    kxString displayMode;
    int32_t video[kxStoredChoices.size()] = {}; // in the order of kxStoredChoices
    float effectsVolume = 0.0f;
    float musicVolume = 0.0f;
    kxSettingsRecord record;
};

kxConfig::kxConfig() = default;

kxConfig& GetConfig()
{
    // Lives until the program ends; option changes arm its save from the start.
    static kxConfig* config = [] {
        kxConfig* store = new kxConfig();
        GetOptions().armSave = [store] { store->ArmSaveDelay(); };
        return store;
    }();
    return *config;
}

kxBindingSet DefaultKeyboardSet()
{
    kxBindingSet set;
    set.deviceId = -1;
    static_assert(kxBindingPairCount == kxAction_Count, "a binding pair for each driver action");
    for (size_t i = 0; i < set.pairs.size(); ++i)
        set.pairs[i] = {DefaultKeyCodes()[i][0], DefaultKeyCodes()[i][1]};
    set.invert = 0;
    set.sensitivity = 0.0f;
    set.analog = 1;
    set.deviceSlot = -1;
    return set;
}

// --- Reading ---

namespace
{
// No race or lap is run for a day; a time beyond that, below zero or not a number is damage.
constexpr float kLongestStoredTime = 24.0f * 60.0f * 60.0f;

bool ReadEntries(kxStream& stream, bool wide, std::vector<HighScoreEntry>& entries)
{
    int32_t count = 0;
    if (!ReadCount(stream, kxConfig::kMaxEntries, 12, count))
        return false;
    entries.clear();
    entries.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i)
    {
        HighScoreEntry entry;
        entry.name = wide ? stream.ReadWideString() : stream.ReadString();
        entry.text = wide ? stream.ReadWideString() : stream.ReadString();
        entry.time = stream.ReadFloat();
        if (stream.Failed())
            return false;
        // The entry goes; the rest of the table keeps its order.
        if (!(entry.time >= 0.0f && entry.time <= kLongestStoredTime))
        {
            kxLog::Warning("kxConfig: a stored record time of %g s is not usable; its entry is dropped",
                           double(entry.time));
            continue;
        }
        entries.push_back(std::move(entry));
    }
    return true;
}
}

bool kxConfig::ReadFrom(kxStream& stream)
{
    // Step 1: only a file of known size above 9 bytes with our magic and version is read.
    if (stream.GetSize() <= 9 || !ReadKX2Magic(stream))
    {
        stream.Fail();
        return false;
    }
    const int32_t version = stream.ReadInt32();
    if (version != kVersion && version != kVersionNarrow)
    {
        stream.Fail();
        return false;
    }
    const bool wide = version == kVersion;

    FileContents file;
    kxSettingsRecord& record = file.record;
    // Items 3 to 5: the option values.
    file.displayMode = stream.ReadString();
    for (int32_t& value : file.video)
        value = stream.ReadInt32();
    file.effectsVolume = stream.ReadFloat();
    file.musicVolume = stream.ReadFloat();

    // Items 6 and 7: the binding sets. Every set is used as twelve pairs, one per action.
    int32_t setCount = 0;
    if (!ReadCount(stream, kMaxBindingSets, kStoredSetBytes, setCount))
        return false;
    record.bindingSets.resize(setCount);
    for (kxBindingSet& set : record.bindingSets)
    {
        set.deviceId = stream.ReadInt32();
        int32_t pairCount = 0;
        if (!ReadCount(stream, kMaxPairs, 8, pairCount))
            return false;
        for (int32_t k = 0; k < pairCount; ++k)
        {
            const kxBindingPair pair{CheckedCode(stream.ReadInt32()), CheckedCode(stream.ReadInt32())};
            if (k < kxBindingPairCount)
                set.pairs[k] = pair;
        }
        set.invert = stream.ReadByte() != 0 ? 1 : 0;
        set.sensitivity = stream.ReadFloat();
        if (std::isnan(set.sensitivity))
            set.sensitivity = 1.0f;
        set.analog = 1;
        set.deviceSlot = -1;
    }

    // Items 8 to 21: the progress.
    record.currentBindingSet = stream.ReadInt32();
    record.playerName = wide ? stream.ReadWideString() : stream.ReadString();
    record.respect = stream.ReadInt32();
    record.money = stream.ReadInt32();
    record.homies = stream.ReadInt32();
    record.missionsWon = stream.ReadInt32();

    int32_t carCount = 0;
    if (!ReadCount(stream, kMaxNames, 4, carCount))
        return false;
    record.unlockedCars.resize(carCount);
    for (kxString& car : record.unlockedCars)
        car = stream.ReadString();
    record.selectedCar = stream.ReadString();
    record.selectedCarColour = stream.ReadInt32();
    record.optionToggle = stream.ReadByte();
    record.prologueDone = stream.ReadByte();
    record.selectedContact = stream.ReadInt32();
    record.selectedMission = stream.ReadInt32();

    int32_t raceCount = 0;
    if (!ReadCount(stream, kMaxNames, 8, raceCount))
        return false;
    record.raceRecords.resize(raceCount);
    for (kxRaceRecord& race : record.raceRecords)
    {
        race.name = stream.ReadString();
        race.won = stream.ReadUInt32();
    }

    int32_t tableCount = 0;
    if (!ReadCount(stream, kMaxTables, 12, tableCount))
        return false;
    record.highScoreTables.resize(tableCount);
    for (kxHighScoreTable& table : record.highScoreTables)
    {
        table.name = stream.ReadString();
        if (!ReadEntries(stream, wide, table.entries) || !ReadEntries(stream, wide, table.secondEntries))
            return false;
    }

    record.sessionName = wide ? stream.ReadWideString() : stream.ReadString();
    record.reservedValue = stream.ReadInt32();
    record.multiplayerMode = stream.ReadInt32();

    // A file that ends before its last field is damaged; whatever follows the last field is
    // not ours and is left alone.
    if (stream.Failed())
        return false;
    Apply(file);
    return true;
}

void kxConfig::Apply(const FileContents& file)
{
    // Steps 2 and 3: every option Set in file order, so each change reaction runs.
    kxOptions& options = GetOptions();
    options.displayMode.Set(FindDisplayMode(file.displayMode));
    options.chosenDisplayMode = file.displayMode;
    for (size_t i = 0; i < kxStoredChoices.size(); ++i)
        (options.*kxStoredChoices[i].option).Set(ClampChoice(file.video[i], kxStoredChoices[i].count));
    options.effectsVolume.Set(ClampVolume(file.effectsVolume));
    options.musicVolume.Set(ClampVolume(file.musicVolume));

    // Steps 4 and 5. Values that index something elsewhere are kept in range here as far as the
    // store can tell; the owners of the lists they index check the upper ends.
    kxSettingsRecord& record = *this;
    record = file.record;
    // The start-up needs the keyboard set.
    if (bindingSets.empty())
        bindingSets.push_back(DefaultKeyboardSet());
    const int32_t setCount = static_cast<int32_t>(bindingSets.size());
    if (currentBindingSet < 0 || currentBindingSet >= setCount)
        currentBindingSet = 0;
    homies = std::max(homies, 0);
    selectedCarColour = std::max(selectedCarColour, 0);
    selectedContact = std::max(selectedContact, 0);
    selectedMission = std::max(selectedMission, 0);
    multiplayerMode = multiplayerMode == 0 ? 0 : 1;
}

void kxConfig::Load()
{
    std::unique_ptr<kxStream> stream = OpenStream(kFileName);
    const bool read = ReadFrom(*stream);
    stream.reset();
    if (read)
        return;
    // A rejected file has logged "<name> contains errors". It is kept for the player before
    // anything can be saved over it; the store goes on with the defaults (the binding
    // start-up needs the keyboard set).
    const bool movedAside = MoveDamagedFileAside();
    SetDefaults();
    if (movedAside)
        Save();
    else
        m_keepUnusableFile = true;
}

bool kxConfig::MoveDamagedFileAside()
{
    const std::string from = HostPath(kFileName);
    // A file from the archive is not ours to move; the saved one will stand before it.
    if (from.empty() || access(from.c_str(), F_OK) != 0)
        return true;
    const std::string to = HostPath(kDamagedFileName);
    if (to.empty() || std::rename(from.c_str(), to.c_str()) != 0)
    {
        kxLog::Print("kxConfig: ^1%s^7 cannot be used and cannot be moved aside; the defaults apply and nothing "
                     "is saved over it this run",
                     kFileName);
        return false;
    }
    kxLog::Print("kxConfig: ^1%s^7 cannot be used; it is kept as %s and the defaults apply", kFileName,
                 kDamagedFileName);
    return true;
}

void kxConfig::LoadOrDefaults()
{
    if (FileExists(kFileName))
        Load();
    else
        SetDefaults();
}

void kxConfig::SetDefaults()
{
    kxOptions& options = GetOptions();
    options.displayMode.Set(FindDisplayMode(kDefaultDisplayMode));
    options.chosenDisplayMode = kDefaultDisplayMode;
    for (const kxStoredChoice& choice : kxStoredChoices)
        (options.*choice.option).Set(choice.defaultValue);
    options.effectsVolume.Set(kxOptions::kDefaultVolume);
    options.musicVolume.Set(kxOptions::kDefaultVolume);

    kxSettingsRecord& record = *this;
    record = kxSettingsRecord();
    bindingSets.assign(1, DefaultKeyboardSet());
    playerName = FrontEndText(50310);
    sessionName = FrontEndText(50311);
}

// --- Writing ---

void kxConfig::WriteTo(kxWriteStream& stream)
{
    kxOptions& options = GetOptions();
    WriteKX2Magic(stream);
    stream.WriteInt32(kVersion);
    stream.WriteString(options.chosenDisplayMode.IsEmpty() ? CurrentDisplayModeText() : options.chosenDisplayMode);
    for (const kxStoredChoice& choice : kxStoredChoices)
        stream.WriteInt32((options.*choice.option).value);
    stream.WriteFloat(options.effectsVolume.value);
    stream.WriteFloat(options.musicVolume.value);

    stream.WriteInt32(static_cast<int32_t>(bindingSets.size()));
    for (size_t i = 0; i < bindingSets.size(); ++i)
    {
        const kxBindingSet& set = bindingSets[i];
        stream.WriteInt32(set.deviceId);
        stream.WriteInt32(kxBindingPairCount);
        for (const kxBindingPair& pair : set.pairs)
        {
            // The first set (keyboard and mouse) is written as it is.
            stream.WriteInt32(i == 0 ? pair.primary : ToFirstController(pair.primary));
            stream.WriteInt32(i == 0 ? pair.secondary : ToFirstController(pair.secondary));
        }
        stream.WriteByte(set.invert);
        stream.WriteFloat(set.sensitivity);
    }
    stream.WriteInt32(currentBindingSet);

    stream.WriteWideString(playerName);
    stream.WriteInt32(respect);
    stream.WriteInt32(money);
    stream.WriteInt32(homies);
    stream.WriteInt32(missionsWon);
    stream.WriteInt32(static_cast<int32_t>(unlockedCars.size()));
    for (const kxString& car : unlockedCars)
        stream.WriteString(car);
    stream.WriteString(selectedCar);
    stream.WriteInt32(selectedCarColour);
    stream.WriteByte(optionToggle);
    stream.WriteByte(prologueDone);
    stream.WriteInt32(selectedContact);
    stream.WriteInt32(selectedMission);

    stream.WriteInt32(static_cast<int32_t>(raceRecords.size()));
    for (const kxRaceRecord& record : raceRecords)
    {
        stream.WriteString(record.name);
        stream.WriteUInt32(record.won);
    }
    stream.WriteInt32(static_cast<int32_t>(highScoreTables.size()));
    for (const kxHighScoreTable& table : highScoreTables)
    {
        stream.WriteString(table.name);
        for (const std::vector<HighScoreEntry>* list : {&table.entries, &table.secondEntries})
        {
            stream.WriteInt32(static_cast<int32_t>(list->size()));
            for (const HighScoreEntry& entry : *list)
            {
                stream.WriteWideString(entry.name);
                stream.WriteWideString(entry.text);
                stream.WriteFloat(entry.time);
            }
        }
    }
    stream.WriteWideString(sessionName);
    stream.WriteInt32(reservedValue);
    stream.WriteInt32(multiplayerMode);
}

std::string kxConfig::HostPath(const char16_t* path) const
{
    return kxPathResolver(GetDataRoot()).ResolveForWrite(kxString(path).ToUtf8());
}

bool kxConfig::WriteTemporaryFile()
{
    kxMemoryWriteStream bytes(kTemporaryFileName);
    WriteTo(bytes);

    const std::string path = HostPath(kTemporaryFileName);
    FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "wb");
    if (file == nullptr)
    {
        kxLog::Print("kxConfig: cannot create %s", kTemporaryFileName);
        return false;
    }
    const std::vector<uint8_t>& data = bytes.Bytes();
    // Everything must be on the disk before the rename may replace the old file.
    bool written = std::fwrite(data.data(), 1, data.size(), file) == data.size();
    written = std::fflush(file) == 0 && written;
    written = fsync(fileno(file)) == 0 && written;
    written = std::fclose(file) == 0 && written;
    if (!written)
    {
        kxLog::Print("kxConfig: cannot write %s", kTemporaryFileName);
        std::remove(path.c_str());
    }
    return written;
}

bool kxConfig::CommitTemporaryFile()
{
    const std::string from = HostPath(kTemporaryFileName);
    const std::string to = HostPath(kFileName);
    if (from.empty() || to.empty() || std::rename(from.c_str(), to.c_str()) != 0)
    {
        kxLog::Print("kxConfig: cannot replace %s", kFileName);
        return false;
    }
    return true;
}

bool kxConfig::Save()
{
    // The player's only copy of an unusable file is never replaced by the defaults.
    if (m_keepUnusableFile)
        return false;
    return WriteTemporaryFile() && CommitTemporaryFile();
}

bool kxConfig::StepSaveDelay(float frameTime)
{
    if (saveDelay <= 0.0f)
        return false;
    saveDelay -= frameTime;
    if (saveDelay > 0.0f)
        return false;
    Save();
    return true;
}

// --- Applying ---

void kxConfig::SaveAndApplyVideoMode()
{
    Save();
    kxFrontEndDevices& devices = GetFrontEndDevices();
    if (devices.frontEndSounds != nullptr)
        devices.frontEndSounds->SetVolume(0.0f);
    // The game's own sounds come up as the menus' go quiet; ApplyAudioVideoSettings silences
    // them again when the game screen closes.
    GetSoundGroups().gameSounds.SetVolume(GetOptions().effectsVolume.value);
    int32_t width = 0, height = 0, depth = 0;
    ParseDisplayMode(width, height, depth);
    // The device picks its own colour depth; the depth only names the mode in the list.
    if (devices.video != nullptr)
    {
        devices.video->SetWindowSize(VideoSize{width, height});
        devices.video->CreateOrReset(devices.window, VideoSize{width, height}, nullptr);
    }
    if (devices.timer != nullptr)
        devices.timer->Reset();
}

void kxConfig::ApplyAudioVideoSettings()
{
    kxFrontEndDevices& devices = GetFrontEndDevices();
    GetSoundGroups().gameSounds.SetVolume(0.0f);
    if (devices.frontEndSounds != nullptr)
        devices.frontEndSounds->SetVolume(GetOptions().effectsVolume.value);
    // The menus draw 800 x 600, shown in the window the player chose as the game's, scaled
    // with their shape kept: a window of any size the display offers shows them whole.
    if (devices.video != nullptr)
    {
        int32_t width = 0, height = 0, depth = 0;
        ParseDisplayMode(width, height, depth);
        devices.video->SetWindowSize(VideoSize{width, height});
        devices.video->CreateOrReset(devices.window, VideoSize{kMenuWidth, kMenuHeight}, nullptr);
    }
    if (devices.timer != nullptr)
        devices.timer->Reset();
}

// --- Questions of the mission flow ---

void kxConfig::MarkMissionPlayed(const kxString&)
{
    Save();
}

bool kxConfig::IsRaceWon(const kxString& name) const
{
    // The mission end files a race under its script's base name, while the mission lists ask
    // with the script's path: both are compared by their base names.
    const kxString wanted = kxScriptGame::ScriptNameOf(name).Upper();
    for (const kxRaceRecord& record : raceRecords)
    {
        if (record.won == 1 && kxScriptGame::ScriptNameOf(record.name).Upper() == wanted)
            return true;
    }
    return false;
}

bool kxConfig::FindNewlyUnlockedMission(int32_t oldRespect, int32_t oldMoney, int32_t oldWon, int32_t newRespect,
                                        int32_t newMoney, int32_t newWon)
{
    if (contactMissions.empty())
        return false;
    const int64_t contacts = std::min<int64_t>(static_cast<int64_t>(contactMissions.size()), int64_t{homies} + 1);
    for (int64_t i = 0; i < contacts; ++i)
    {
        const std::vector<kxContactMission>& missions = contactMissions[static_cast<size_t>(i)];
        for (size_t k = 0; k < missions.size(); ++k)
        {
            const kxContactMission& mission = missions[k];
            if (mission.playOnce != 0 && IsRaceWon(mission.scriptPath))
                continue;
            const int64_t needed = static_cast<int64_t>(k);
            const bool before =
                oldRespect >= mission.respectNeeded && oldMoney >= mission.moneyNeeded && oldWon >= needed;
            const bool now = newRespect >= mission.respectNeeded && newMoney >= mission.moneyNeeded && newWon >= needed;
            if (!before && now)
            {
                selectedContact = static_cast<int32_t>(i);
                selectedMission = static_cast<int32_t>(k);
                return true;
            }
        }
    }
    return false;
}

kxBindingSet* kxConfig::CurrentBindingSet()
{
    if (currentBindingSet < 0 || currentBindingSet >= static_cast<int32_t>(bindingSets.size()))
        return nullptr;
    return &bindingSets[static_cast<size_t>(currentBindingSet)];
}

// --- Display modes ---

int32_t FindDisplayMode(const kxString& text)
{
    const std::vector<kxString>& modes = GetOptions().displayModeTexts;
    for (size_t i = 0; i < modes.size(); ++i)
    {
        if (modes[i] == text)
            return static_cast<int32_t>(i);
    }
    return 0;
}

kxString CurrentDisplayModeText()
{
    const kxOptions& options = GetOptions();
    const int32_t index = options.displayMode.value;
    if (index >= 0 && index < static_cast<int32_t>(options.displayModeTexts.size()))
        return options.displayModeTexts[static_cast<size_t>(index)];
    return kDefaultDisplayMode;
}

void ParseDisplayMode(int32_t& width, int32_t& height, int32_t& depth)
{
    const kxString text = CurrentDisplayModeText();
    // FindChar answers the length when the character is missing: no number follows then.
    auto numberAfter = [&text](char16_t separator) {
        const int position = text.FindChar(separator);
        return position < text.Length() ? text.ToInt(position + 1) : 0;
    };
    width = text.ToInt(0);
    height = numberAfter(u'*');
    depth = numberAfter(u'@');
}
