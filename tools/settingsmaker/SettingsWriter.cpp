/*
 * Serialises a settings object into one flat binary layout, either to a file on disk or to a byte
 * vector. Both destinations go through the same stream overload of WriteSettingsFile, so they
 * receive the same sequence of writes. Fields carry no tags, so the order of the write calls is
 * the format: moving, adding or resizing one shifts everything after it.
 */
#include "tools/settingsmaker/SettingsWriter.h"

#include "engine/files/Stream.h"

kxSettingsFile::BindingSet kxSettingsFile::DefaultKeyboardSet()
{
    BindingSet set;
    set.deviceId = -1;
    // The pairs are written without labels, so a pair's position is all that tells them apart. Ten
    // of the twelve have -1 as their second value.
    set.pairs = {{200, -1}, {208, -1}, {203, -1}, {205, -1}, {57, 56}, {29, 157},
                 {30, -1},  {44, -1},  {35, -1},  {38, -1},  {46, -1}, {48, -1}};
    return set;
}

namespace
{
// An override replaces only the number written; the callers still loop over the real elements.
// With two unlocked cars and carCount 5, the stream gets 5 followed by two names. An override of 0
// counts as set.
int32_t CountOf(const std::optional<int32_t>& override, size_t size)
{
    return override ? *override : static_cast<int32_t>(size);
}

void WriteText(kxWriteStream& stream, const kxString& text, bool wide)
{
    if (wide)
        stream.WriteWideString(text);
    else
        stream.WriteString(text);
}

void WriteEntries(kxWriteStream& stream, const std::vector<kxSettingsFile::Entry>& entries, bool wide)
{
    // This count has no override, so it matches the entries that follow; an empty list is just a
    // zero.
    stream.WriteInt32(static_cast<int32_t>(entries.size()));
    for (const kxSettingsFile::Entry& entry : entries)
    {
        WriteText(stream, entry.name, wide);
        WriteText(stream, entry.text, wide);
        stream.WriteFloat(entry.time);
    }
}
}

void WriteSettingsFile(kxWriteStream& stream, const kxSettingsFile& file)
{
    // Version 0x10000001 stores player, session and high-score entry texts narrow. The display
    // mode and the car, race and table names stay narrow in every version.
    const bool wide = file.version != 0x10000001;
    WriteKX2Magic(stream);
    stream.WriteInt32(file.version);
    stream.WriteString(file.displayMode);
    // No count precedes these values, so how many there are is part of the layout.
    for (int32_t value : file.video)
        stream.WriteInt32(value);
    stream.WriteFloat(file.effectsVolume);
    stream.WriteFloat(file.musicVolume);

    stream.WriteInt32(CountOf(file.overrides.setCount, file.bindingSets.size()));
    for (const kxSettingsFile::BindingSet& set : file.bindingSets)
    {
        stream.WriteInt32(set.deviceId);
        stream.WriteInt32(static_cast<int32_t>(set.pairs.size()));
        for (const auto& [primary, secondary] : set.pairs)
        {
            stream.WriteInt32(primary);
            stream.WriteInt32(secondary);
        }
        stream.WriteByte(set.invert);
        stream.WriteFloat(set.sensitivity);
    }
    stream.WriteInt32(file.currentBindingSet);

    WriteText(stream, file.playerName, wide);
    stream.WriteInt32(file.respect);
    stream.WriteInt32(file.money);
    stream.WriteInt32(file.homies);
    stream.WriteInt32(file.missionsWon);
    stream.WriteInt32(CountOf(file.overrides.carCount, file.unlockedCars.size()));
    for (const kxString& car : file.unlockedCars)
        stream.WriteString(car);
    stream.WriteString(file.selectedCar);
    stream.WriteInt32(file.selectedCarColour);
    stream.WriteByte(file.optionToggle);
    stream.WriteByte(file.prologueDone);
    stream.WriteInt32(file.selectedContact);
    stream.WriteInt32(file.selectedMission);

    stream.WriteInt32(CountOf(file.overrides.raceCount, file.raceRecords.size()));
    for (const kxSettingsFile::Race& race : file.raceRecords)
    {
        stream.WriteString(race.name);
        stream.WriteUInt32(race.won);
    }
    stream.WriteInt32(CountOf(file.overrides.tableCount, file.highScoreTables.size()));
    for (const kxSettingsFile::Table& table : file.highScoreTables)
    {
        stream.WriteString(table.name);
        WriteEntries(stream, table.entries, wide);
        WriteEntries(stream, table.secondEntries, wide);
    }
    WriteText(stream, file.sessionName, wide);
    stream.WriteInt32(file.reservedValue);
    stream.WriteInt32(file.multiplayerMode);
}

std::vector<uint8_t> SettingsFileBytes(const kxSettingsFile& file)
{
    kxMemoryWriteStream stream;
    WriteSettingsFile(stream, file);
    return stream.Bytes();
}

bool WriteSettingsFile(const std::string& hostPath, const kxSettingsFile& file)
{
    kxFileWriteStream stream(kxHostPath{hostPath});
    if (!stream.IsOpen())
        return false;
    WriteSettingsFile(stream, file);
    // The result of closing is returned, so a failure there reaches the caller too.
    return stream.Close();
}

kxSettingsFile FirstStartSettings()
{
    // Everything but the two names keeps its default-constructed value.
    kxSettingsFile file;
    file.playerName = "Player";
    file.sessionName = "Kerbside Rally";
    return file;
}
