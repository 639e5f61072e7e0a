// kxSettingsFile and WriteSettingsFile: writes the settings and player-progress file
// "Misc\Config.RVS" from a plain record, independently of the game's own store.
//
// The record holds exactly what the file holds, in file order, with the defaults of a first
// start; every list is written with its own length unless a count is overridden, which is how
// tests build files that lie. Binding sets carry their pairs as a list, so a set of other than
// twelve pairs can be written too. Codes are written as given (the caller decides whether
// controller codes are relative to controller 0, as the game writes them).
//
// Used by the front-end tests and the sample data builder. Version 0x10000001 writes the player
// name, the high-score texts and the session name narrow, as that version did.
#pragma once

#include "engine/core/String.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class kxWriteStream;

struct kxSettingsFile
{
    struct BindingSet
    {
        int32_t deviceId = -1;
        std::vector<std::pair<int32_t, int32_t>> pairs;
        uint8_t invert = 0;
        float sensitivity = 0.0f;
    };
    struct Race
    {
        kxString name;
        uint32_t won = 0;
    };
    struct Entry
    {
        kxString name;
        kxString text;
        float time = 0.0f;
    };
    struct Table
    {
        kxString name;
        std::vector<Entry> entries;
        std::vector<Entry> secondEntries;
    };
    // Counts written in place of the real ones (the items follow as listed).
    struct Overrides
    {
        std::optional<int32_t> setCount;
        std::optional<int32_t> carCount;
        std::optional<int32_t> raceCount;
        std::optional<int32_t> tableCount;
    };

    int32_t version = 0x10000002;
    kxString displayMode = "800*600@32";
    // Texture detail, shader detail, motion blur, reflections, car lights, gamma black, gamma clip.
    int32_t video[7] = {2, 2, 1, 0, 2, 10, 25};
    float effectsVolume = 0.6f;
    float musicVolume = 0.6f;
    std::vector<BindingSet> bindingSets = {DefaultKeyboardSet()};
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
    std::vector<Race> raceRecords;
    std::vector<Table> highScoreTables;
    kxString sessionName;
    int32_t reservedValue = 4;
    int32_t multiplayerMode = 1;
    Overrides overrides;

    // The keyboard and mouse set of a first start.
    static BindingSet DefaultKeyboardSet();
};

void WriteSettingsFile(kxWriteStream& stream, const kxSettingsFile& file);
std::vector<uint8_t> SettingsFileBytes(const kxSettingsFile& file);
// Writes the file at a host path; false when it cannot be written.
bool WriteSettingsFile(const std::string& hostPath, const kxSettingsFile& file);

// The settings of a first start, as the sample data ships them.
kxSettingsFile FirstStartSettings();
