// The sample data set: a small data folder in the game's own formats, made from nothing.
//
// No original game data is used anywhere. The set is built in memory as two groups of files,
// the loose ones written into the data folder and the packed ones stored in its "Data.KXP";
// each format's writer adds its files through one Add...Samples step (SampleData.cpp lists
// them). Run by `kx_make_sample_data <outdir>`, by scripts/play.sh and by tests.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace datamaker
{

struct SampleDataSet
{
    // Data path with '/' between folders (as created on disk and stored in the zip) -> bytes.
    std::map<std::string, std::vector<uint8_t>> looseFiles;
    std::map<std::string, std::vector<uint8_t>> packedFiles;
};

// Name of the packed archive inside the data folder.
inline constexpr const char* SAMPLE_ARCHIVE_NAME = "Data.KXP";

// The language tables: "Misc/English.KXL" (8-bit texts, loose) and "Misc/Russian.KXL" (wide
// texts, packed).
void AddLanguageSamples(SampleDataSet& set);
// The loading screen's pictures and bar, and the menus' mouse cursor (in "Menu").
void AddMenuSamples(SampleDataSet& set);
// The carousel menus' background, entry pictures and effect strip, the option pages' and the
// credits' backgrounds, and the slider bar (under "Menu").
void AddCarouselSamples(SampleDataSet& set);

// The connect screen's picture and its create, refresh and Local/Live buttons, each with its word.
void AddConnectScreenSamples(SampleDataSet& set);

// The mission select screen's background and the single-player section's frames (under
// "Menu"), and the texts of its back button and section.
struct LanguageEntry;
void AddSelectScreenSamples(SampleDataSet& set);
void AddSelectScreenTexts(std::vector<LanguageEntry>& entries);

// Every Add...Samples step in turn.
SampleDataSet BuildSampleDataSet();

// Writes the set into outDir (created when missing): the loose files, then "Data.KXP" with the
// packed ones. False, with a line on stderr, when a file cannot be written.
bool WriteSampleData(const SampleDataSet& set, const std::string& outDir);

} // namespace datamaker
