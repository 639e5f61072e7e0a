// kxConfig: the settings and player-progress store, and its file "Misc\Config.RVS".
//
// Everything the game remembers between runs: the option values (held by the option objects of
// frontend/Options.h, which the store reads when it writes and Sets when it reads, so every
// change reaction runs), the binding sets per input device, and the player's progress. GetConfig()
// is the one store of the program.
//
// File layout (little-endian; narrow string = int32 count + one byte per character, wide string
// = int32 count + UTF-16 units):
//   "KX2", int32 version (0x10000002 written; 0x10000001 read too), narrow display-mode text,
//   int32 texture detail, shader detail, motion blur, reflections, car lights, gamma black,
//   gamma clip, float effects volume, float music volume,
//   int32 set count, each set {int32 device id, int32 pair count (12 written), pairs of int32
//   primary and secondary, byte invert, float sensitivity}, int32 current set,
//   wide player name, int32 respect, money, homies, missions won,
//   int32 car count + narrow names, narrow selected car, int32 colour, byte option toggle,
//   byte prologue done, int32 selected contact, selected mission,
//   int32 race count + {narrow name, uint32 won},
//   int32 table count + {narrow name, int32 n + n entries, int32 n + n entries}, an entry being
//   {wide text, wide text, float time},
//   wide session name, int32 reserved, int32 multiplayer mode.
// Version 0x10000001 has narrow player name, entry texts and session name. Controller codes of
// every set after the first are stored relative to controller 0.
//
// The one thing to know: a player's progress is never silently replaced. Load reads the whole
// file before it changes anything; bytes after the last field are ignored, and a set with other
// than twelve pairs is taken as twelve (extra pairs dropped, missing ones unbound). A file that
// still cannot be used (too short, foreign, a count beyond what is left of the file or beyond
// the limits below, a truncated field) is renamed "Misc\Config.RVS.damaged" with a log line,
// and the defaults apply and are saved. Values that index something are kept in range. Save
// writes "Misc\Config.RVS.tmp" and renames it over the file, so a crash never leaves half a file.
#pragma once

#include "engine/core/String.h"
#include "frontend/BindingSet.h"

#include <cstdint>
#include <string>
#include <vector>

class kxStream;
class kxWriteStream;

struct kxRaceRecord
{
    kxString name;
    uint32_t won = 0; // 1 = won

    friend bool operator==(const kxRaceRecord&, const kxRaceRecord&) = default;
};

struct HighScoreEntry
{
    kxString name;
    kxString text;
    float time = 0.0f; // seconds

    friend bool operator==(const HighScoreEntry&, const HighScoreEntry&) = default;
};

struct kxHighScoreTable
{
    kxString name;
    std::vector<HighScoreEntry> entries;
    std::vector<HighScoreEntry> secondEntries;

    friend bool operator==(const kxHighScoreTable&, const kxHighScoreTable&) = default;
};

// A mission a contact offers; its position in the contact's list is the number of won missions
// it needs.
struct kxContactMission
{
    kxString scriptPath;
    uint8_t playOnce = 0;
    int32_t moneyNeeded = 0;
    int32_t respectNeeded = 0;
};

// What the file holds besides the option values, in file order: the binding sets and the
// player's progress, with the defaults of a new player (the names come from the language).
struct kxSettingsRecord
{
    std::vector<kxBindingSet> bindingSets;
    int32_t currentBindingSet = 0;
    kxString playerName;
    int32_t respect = 0;
    int32_t money = 0;
    int32_t homies = 0;
    int32_t missionsWon = 0;
    std::vector<kxString> unlockedCars;
    kxString selectedCar;
    int32_t selectedCarColour = 0;
    uint8_t optionToggle = 1;
    uint8_t prologueDone = 0;
    int32_t selectedContact = 0;
    int32_t selectedMission = 0;
    std::vector<kxRaceRecord> raceRecords;
    std::vector<kxHighScoreTable> highScoreTables;
    kxString sessionName;
    int32_t reservedValue = 4;
    int32_t multiplayerMode = 1; // 1 Local, 0 Live
};

class kxConfig : public kxSettingsRecord
{
public:
    static constexpr int32_t kVersion = 0x10000002;
    static constexpr int32_t kVersionNarrow = 0x10000001;
    static constexpr float kSaveDelay = 0.1f;
    // Limits for a damaged file's counts (beyond what any real file holds).
    static constexpr int32_t kMaxBindingSets = 64;
    static constexpr int32_t kMaxPairs = 1024; // per set; only the first twelve are used
    static constexpr int32_t kMaxNames = 4096; // unlocked cars, race records
    static constexpr int32_t kMaxTables = 1024;
    static constexpr int32_t kMaxEntries = 1024; // per high-score list

    static const char16_t* const kFileName;          // "Misc\Config.RVS"
    static const char16_t* const kTemporaryFileName; // "Misc\Config.RVS.tmp"
    static const char16_t* const kDamagedFileName;   // "Misc\Config.RVS.damaged"

    kxConfig();

    // --- The file ---
    // Reads the file through the file sources. A file that cannot be used is moved aside (with
    // a log line), and the defaults apply and are saved.
    void Load();
    // Load when the file exists in the file sources, else SetDefaults.
    void LoadOrDefaults();
    // Writes the file (temporary file, then rename). False, with a log line, when it could not;
    // false without writing after Load met a file it could neither use nor move aside.
    bool Save();
    // The two halves of Save: write the temporary file; rename it over the file.
    bool WriteTemporaryFile();
    bool CommitTemporaryFile();

    // Reads a whole file from a stream. False (after a log line) when it is not accepted;
    // nothing is changed then.
    bool ReadFrom(kxStream& stream);
    // Writes the whole file (current version).
    void WriteTo(kxWriteStream& stream);

    // The defaults: every default option value Set (so its reaction runs), one keyboard set,
    // the progress of a new player.
    void SetDefaults();

    // --- The settings-save timer ---
    // Every option change: the file is written 0.1 s later.
    void ArmSaveDelay() { saveDelay = kSaveDelay; }
    // Counts down by the frame time; saves when the delay passes from above 0 to 0 or below.
    // True when it saved.
    bool StepSaveDelay(float frameTime);

    // --- Applying the settings ---
    // The game screen opens: save, front-end sounds silent, the chosen display mode, timer reset.
    void SaveAndApplyVideoMode();
    // The menus show: game sounds silent, front-end sounds at the effects volume, 800 x 600,
    // timer reset.
    void ApplyAudioVideoSettings();

    // --- Questions of the mission flow ---
    void MarkMissionPlayed(const kxString& path);
    // A race record of that mission with won exactly 1. Records name a mission by its script's
    // base name; a path is taken by its base name, and case does not count.
    bool IsRaceWon(const kxString& name) const;
    // The first mission that the new values reach and the old ones did not; it becomes the
    // selected contact and mission.
    bool FindNewlyUnlockedMission(int32_t oldRespect, int32_t oldMoney, int32_t oldWon, int32_t newRespect,
                                  int32_t newMoney, int32_t newWon);

    // The current binding set, or null when none is current.
    kxBindingSet* CurrentBindingSet();

    // --- Fields: the settings record (above), then what is not saved ---
    float saveDelay = 0.0f;
    // Filled at run time from the mission scripts; not saved.
    std::vector<std::vector<kxContactMission>> contactMissions;

private:
    struct FileContents;
    void Apply(const FileContents& contents);
    std::string HostPath(const char16_t* path) const;
    // False when the file is on disk and could not be renamed.
    bool MoveDamagedFileAside();
    bool m_keepUnusableFile = false;
};

// The store of the program. Built on first use; it installs itself as the options' save
// request (kxOptions::armSave).
kxConfig& GetConfig();

// The keyboard and mouse set of the defaults.
kxBindingSet DefaultKeyboardSet();

// Index of the text in the Video page's display-mode list; 0 when it is not there.
int32_t FindDisplayMode(const kxString& text);
// The current display-mode text ("800*600@32" when the list has no entry at the option's index).
kxString CurrentDisplayModeText();
// Width, height and depth of the current display-mode text, split at '*' and '@'.
void ParseDisplayMode(int32_t& width, int32_t& height, int32_t& depth);
