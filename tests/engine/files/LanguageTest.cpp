/*
 * Checks how scrambled language tables are built, read into a key-to-text map and looked up. The
 * fixture tests write table bytes into a temporary data folder and read them back through the
 * engine's file sources, while the archive tests pack tables into Data.KXP first. One map is
 * shared by successive reads in a fixture test, so what an earlier read or a lookup left there
 * decides what a later read may add. Log captures stand around the reads because refusing a table
 * shows only in the log and in the unchanged map.
 */
#include "engine/files/Language.h"
#include "engine/files/FileSource.h"
#include "engine/files/PackedArchive.h"
#include "tests/support/FileFixtures.h"
#include "tools/datamaker/ArchiveWriter.h"
#include "tools/datamaker/LanguageWriter.h"
#include "tools/datamaker/SampleData.h"

#include <gtest/gtest.h>

#include <memory>

using datamaker::BuildLanguageTable;
using datamaker::LanguageEntry;

namespace
{

// Copies the characters into a standard vector, so a test can compare content and order in one
// expectation.
std::vector<char16_t> Extra(const kxLanguage& language)
{
    return std::vector<char16_t>(language.extraCharacters.begin(), language.extraCharacters.end());
}

class LanguageTest : public ::testing::Test
{
protected:
    // The members below are constructed before SetUp runs, so the data root already points at the
    // temporary folder when the source is added.
    void SetUp() override { AddFileSource(std::make_unique<kxFolderSource>()); }

    // Overwrites the same file on each call and reads it into the shared map. The map is not
    // cleared here, so a test that reads twice sees the entries of both reads.
    kxLanguage Read(const std::vector<uint8_t>& bytes)
    {
        folder.Write("Misc/Test.KXL", bytes);
        return ReadLanguageTable(kxString("Misc\\Test.KXL"), &texts);
    }

    // Must stay declared before the scope, which is initialized from it. Members are destroyed in
    // reverse order, so the scope also ends before the folder goes.
    kxTempFolder folder;
    kxDataRootScope scope{folder};
    kxTextMap texts;
};

} // namespace

TEST(LanguageScrambleTest, TransformsInvertEachOtherAndHideTheText)
{
    const kxString narrow[] = {kxString(), kxString("A"), kxString("Single Player"),
                               kxString(u"Caf\u00E9 \u00FF\u0001")};
    for (const kxString& plain : narrow)
    {
        kxString stored = ScrambleNarrowText(plain);
        EXPECT_EQ(stored.Length(), plain.Length());
        EXPECT_EQ(UnscrambleNarrowText(stored), plain);
        // Empty and one-character texts need only survive the round trip. From two characters on,
        // the stored form must also differ from the plain one.
        if (plain.Length() > 1)
        {
            EXPECT_NE(stored, plain);
        }
    }
    // The last sample takes in the largest 16-bit unit, so the transform has to work over the full
    // range of a character and not just over letters.
    const kxString wide[] = {kxString(), kxString(u"мама"), kxString(u"Одиночная игра"), kxString(u"\uFFFF\u0000x")};
    for (const kxString& plain : wide)
    {
        kxString stored = ScrambleWideText(plain);
        EXPECT_EQ(stored.Length(), plain.Length());
        EXPECT_EQ(UnscrambleWideText(stored), plain);
        if (plain.Length() > 1)
        {
            EXPECT_NE(stored, plain);
        }
    }
    // A character's stored form depends on what came before it.
    EXPECT_NE(ScrambleNarrowText(kxString("ab"))[1], ScrambleNarrowText(kxString("bb"))[1]);
}

TEST_F(LanguageTest, NarrowTablesRoundTripFirstKeyWinsAndBlanksAreTrimmed)
{
    // Puts key 7 into the map before the read, so the table's own entry for key 7 meets an
    // occupied key.
    texts[7] = kxString("already here");
    kxLanguage language = Read(BuildLanguageTable({{700, kxString("Single Player")},
                                                   {701, kxString(u"Caf\u00E9  ")},
                                                   {700, kxString("second text for 700")},
                                                   {702, kxString(u"Trailing NULs\u0000\u0000")},
                                                   {7, kxString("loses to the map")}},
                                                  KX_LANGUAGE_NARROW));
    EXPECT_EQ(texts[700], kxString("Single Player"));
    EXPECT_EQ(texts[701], kxString(u"Caf\u00E9"));
    EXPECT_EQ(texts[702], kxString("Trailing NULs"));
    EXPECT_EQ(texts[7], kxString("already here"));
    // Five entries add only three keys: the second 700 loses to the first, and 7 was there before
    // the read. With 700, 701, 702 and the earlier 7 that makes four.
    EXPECT_EQ(texts.size(), 4u);
    EXPECT_TRUE(language.extraCharacters.IsEmpty());
    // The language refers to the caller's map and holds no copy, so the map has to outlive it.
    EXPECT_EQ(language.texts, &texts);
    // Reading a table leaves the name empty, unlike a language constructed directly over a map,
    // which is called "None".
    EXPECT_EQ(language.name, kxString());
}

TEST_F(LanguageTest, WideTablesCollectExtraCharactersInFirstMetOrder)
{
    kxLanguage language = Read(BuildLanguageTable(
        {{1, kxString(u"мама")}, {2, kxString(u"Straße да")}, {1, kxString(u"дом")}}, KX_LANGUAGE_WIDE));
    // Key 1 comes twice in the table. The later "дом" does not replace this text, although its
    // letters still count towards the extra characters.
    EXPECT_EQ(texts[1], kxString(u"мама"));
    EXPECT_EQ(texts[2], kxString(u"Straße да"));
    // м, а from the first entry; д from the second; о from the skipped duplicate; never ß.
    EXPECT_EQ(Extra(language), (std::vector<char16_t>{u'м', u'а', u'д', u'о'}));

    // The extra characters belong to the last table read.
    kxLanguage narrow = Read(BuildLanguageTable({{3, kxString("x")}}, KX_LANGUAGE_NARROW));
    EXPECT_TRUE(narrow.extraCharacters.IsEmpty());
}

TEST_F(LanguageTest, BadOrDamagedTablesLogAndLeaveTheMapAsItWas)
{
    // The intact table that the damaged ones are copied from. Its two keys, 10 and 11, must not
    // turn up in the map after a refused read.
    const std::vector<uint8_t> good =
        BuildLanguageTable({{10, kxString("ten")}, {11, kxString("eleven")}}, KX_LANGUAGE_NARROW);

    // Returns a copy of the good table with four bytes replaced, lowest byte first: 3 becomes 03
    // 00 00 00 and -8 becomes F8 FF FF FF. The cast to unsigned comes before the shift so that
    // negative values give a well-defined bit pattern. The offset must leave room for four bytes,
    // as nothing checks it.
    auto withInt32At = [&](size_t offset, int32_t value) {
        std::vector<uint8_t> bytes = good;
        for (int i = 0; i < 4; ++i)
            bytes[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
        return bytes;
    };
    // Steps over the 4-byte count and the 4-byte key of the first entry, and so lands on the
    // length of that entry's text.
    const size_t firstLength = datamaker::LANGUAGE_COUNT_OFFSET + 4 + 4;

    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        const char16_t* line; // null: no line
    };
    std::vector<uint8_t> notKx2 = good;
    notKx2[1] = 'Y';
    // Several cases break only after good data. With the count raised to 3, entries 10 and 11 are
    // sound and the third is absent, yet neither key may remain in the map. A reader that left
    // entries in the map as it met them would fail here. A count of 0 is valid and logs nothing.
    const std::vector<Case> cases = {
        {"second magic byte wrong", notKx2, u"Misc\\Test.KXL is NOT a KXL File"},
        {"empty file", {}, u"Misc\\Test.KXL is NOT a KXL File"},
        {"absurd count", withInt32At(datamaker::LANGUAGE_COUNT_OFFSET, 0x7FFFFFFF), u"Misc\\Test.KXL contains errors"},
        {"count beyond the entries", withInt32At(datamaker::LANGUAGE_COUNT_OFFSET, 3),
         u"Misc\\Test.KXL contains errors"},
        {"string length past the end", withInt32At(firstLength, 1000), u"Misc\\Test.KXL contains errors"},
        {"negative string length", withInt32At(firstLength, -8), u"Misc\\Test.KXL contains errors"},
        {"cut inside the last text", std::vector<uint8_t>(good.begin(), good.end() - 2),
         u"Misc\\Test.KXL contains errors"},
        {"variant 2", withInt32At(11, 2), u"Misc\\Test.KXL contains errors"},
        {"negative count", withInt32At(datamaker::LANGUAGE_COUNT_OFFSET, -1), u"Misc\\Test.KXL contains errors"},
        {"no entries", withInt32At(datamaker::LANGUAGE_COUNT_OFFSET, 0), nullptr},
    };
    for (const Case& c : cases)
    {
        // The cases share the fixture's map, so each starts again from a single known entry.
        texts.clear();
        texts[1] = kxString("kept");
        kxLogCapture log;
        kxLanguage language = Read(c.bytes);
        // The size is checked before the text because indexing the map inserts an absent key,
        // which would hide that the entry had been lost.
        EXPECT_EQ(texts.size(), 1u) << c.name;
        EXPECT_EQ(texts[1], kxString("kept")) << c.name;
        EXPECT_TRUE(language.extraCharacters.IsEmpty()) << c.name;
        if (c.line)
        {
            // Both checks are needed: the first rules out further lines, the second fixes the
            // wording.
            EXPECT_EQ(log.lines.size(), 1u) << c.name;
            EXPECT_EQ(log.Count(kxString(c.line)), 1) << c.name;
        }
        else
        {
            EXPECT_TRUE(log.lines.empty()) << c.name;
        }
    }

    // A file that does not exist gets the same message as an empty one or one with the wrong
    // magic.
    kxLogCapture log;
    ReadLanguageTable(kxString("Misc\\Missing.KXL"), &texts);
    EXPECT_EQ(log.Count(kxString("Misc\\Missing.KXL is NOT a KXL File")), 1);
}

TEST_F(LanguageTest, MissingKeysGiveTheStoredPlaceholderAndLogOnce)
{
    texts[5] = kxString("five");
    kxLanguage language(&texts);
    EXPECT_EQ(language.name, kxString("None"));
    kxLogCapture log;
    EXPECT_EQ(language.GetString(5), kxString("five"));
    // The digits of the key stand between the marks ^1 and ^7, so "^112345^7" means key 12345 and
    // not 112345.
    EXPECT_EQ(language.GetString(12345), kxString("Undefined key ^112345^7"));
    EXPECT_EQ(language.GetString(12345), kxString("Undefined key ^112345^7"));
    // Two lookups give one line. The first stores the placeholder under the key, and the second
    // finds it there like an ordinary text.
    EXPECT_EQ(log.lines, std::vector<kxString>{kxString("kxEngine: Requested key 12345 is not in language")});
    EXPECT_EQ(texts[12345], kxString("Undefined key ^112345^7"));

    // A table read later does not replace the placeholder.
    Read(BuildLanguageTable({{12345, kxString("late")}}, KX_LANGUAGE_NARROW));
    // The placeholder occupies the key, so the rule that existing keys win applies to it as well.
    // Tables have to be read before their keys are asked for.
    EXPECT_EQ(language.GetString(12345), kxString("Undefined key ^112345^7"));
}

TEST(LanguageArchiveTest, TablesClaimingMoreThanTheyHoldAreRefusedWithALine)
{
    // One entry, its count claiming 100 million.
    std::vector<uint8_t> table = BuildLanguageTable({{1, kxString("one")}}, KX_LANGUAGE_NARROW);
    const uint32_t claim = 100000000;
    // Writes the count lowest byte first: 100000000 is 0x05F5E100 and is stored as 00 E1 F5 05.
    for (size_t i = 0; i < 4; ++i)
        table[datamaker::LANGUAGE_COUNT_OFFSET + i] = static_cast<uint8_t>(claim >> (8 * i));
    kxTempFolder folder;
    {
        // The writer lives in its own block and is closed before the archive source is made, so
        // the source opens a finished file.
        datamaker::ArchiveWriter archive(folder.HostPath("Data.KXP"));
        // Stored, its directory claiming room for every entry.
        archive.AddRawMember("Misc/Stored.KXL", table, 0, 2000000000);
        // Deflated with honest sizes: the count alone lies.
        archive.AddMember("Misc/Deflated.KXL", table);
        ASSERT_TRUE(archive.Close());
    }
    kxDataRootScope scope(folder);
    AddFileSource(std::make_unique<kxArchiveSource>(kxString("Data.KXP")));

    struct Case
    {
        const char* path;
        std::vector<kxString> lines;
    };
    // The two members are stopped at different stages. The archive refuses the stored one by its
    // sizes, so the reader gets no table and adds its own "NOT a KXL" line. The deflated one
    // unpacks normally and is refused by the table reader because of its count.
    const Case cases[] = {
        {"Misc\\Stored.KXL",
         {kxString("Data.KXP: MISC\\STORED.KXL is not read: its declared size differs from its stored size"),
          kxString("Misc\\Stored.KXL is NOT a KXL File")}},
        {"Misc\\Deflated.KXL", {kxString("Misc\\Deflated.KXL contains errors")}},
    };
    for (const Case& c : cases)
    {
        kxTextMap texts;
        kxLogCapture log;
        ReadLanguageTable(kxString(c.path), &texts);
        EXPECT_TRUE(texts.empty()) << c.path;
        // Compares the complete log, so the order of the two lines matters and an additional line
        // fails the case.
        EXPECT_EQ(log.lines, c.lines) << c.path;
    }
}

TEST(SampleDataTest, BuilderWritesTablesTheEngineReadsFromFolderAndArchive)
{
    kxTempFolder folder;
    // The steps that follow need these files on disk, so a failed write ends the test at once.
    ASSERT_TRUE(datamaker::WriteSampleData(datamaker::BuildSampleDataSet(), folder.Path()));
    ASSERT_TRUE(folder.Exists("Misc/English.KXL"));
    ASSERT_TRUE(folder.Exists("Data.KXP"));

    kxDataRootScope scope(folder);
    AddFileSource(std::make_unique<kxFolderSource>());
    AddFileSource(std::make_unique<kxArchiveSource>(kxString("Data.KXP")));

    // The result holds the bare file name without its folder. Only the English table is listed,
    // although RUSSIAN.KXL can be read by path further down.
    kxArray<kxString> tables = ListFiles(kxString("Misc\\*.KXL"));
    ASSERT_EQ(tables.Count(), 1);
    EXPECT_EQ(tables[0], kxString("English.KXL"));

    kxTextMap english;
    kxLogCapture log;
    ReadLanguageTable(kxString("Misc\\English.KXL"), &english);
    EXPECT_EQ(english[555662], kxString("Kerbside HUD"));
    EXPECT_EQ(english[701], kxString("Single Player"));
    EXPECT_EQ(english[32768], kxString("None"));
    EXPECT_EQ(english[32791], kxString("Button"));

    kxTextMap russian;
    // Reads into a separate map. Key 701 is in both tables, and in a shared map the English text
    // would win.
    kxLanguage language = ReadLanguageTable(kxString("MISC\\RUSSIAN.KXL"), &russian);
    EXPECT_EQ(russian[701], kxString(u"Одиночная игра"));
    EXPECT_FALSE(language.extraCharacters.IsEmpty());
    // The capture began before the English read, so this covers both tables.
    EXPECT_TRUE(log.lines.empty());
}
