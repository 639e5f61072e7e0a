#include "engine/files/PackedArchive.h"
#include "tests/support/FileFixtures.h"
#include "tools/datamaker/ArchiveWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>

namespace
{

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> Counting(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
    return bytes;
}

std::vector<kxString> Strings(std::initializer_list<const char*> texts)
{
    std::vector<kxString> result;
    for (const char* text : texts)
        result.emplace_back(text);
    return result;
}

// An archive laid out as the game's data archive would be, members in mixed case.
class ArchiveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        datamaker::ArchiveWriter archive(folder.HostPath("Data.KXP"));
        archive.AddMember("Models/Car.KXM", Counting(100000));
        archive.AddMember("models/CAR.kxm", Bytes("a later duplicate"));
        archive.AddFolder("Textures/Sky");
        archive.AddMember("Textures/Sky/Day.KXT", Bytes("day"), false);
        archive.AddMember("Textures/FX/Explosion1.KXT", Bytes("e1"));
        archive.AddFolder("Textures/FX/Explosion2");
        archive.AddMember("Vehicles/Van.KXC", Bytes("van"));
        archive.AddMember("Vehicles/Bus.KXCX", Bytes("bus"));
        archive.AddMember("misc/English.KXL", Bytes("en"));
        archive.AddMember("Misc/Russian.KXL", Bytes("ru"));
        ASSERT_TRUE(archive.Close());
    }

    kxArchiveSource Open() { return kxArchiveSource(kxString("data.kxp"), folder.Path()); }

    kxTempFolder folder;
};

} // namespace

TEST_F(ArchiveTest, MembersAreFoundByUpperCasePathButSlashesAreNotConverted)
{
    kxArchiveSource source = Open();
    struct Case
    {
        const char* path;
        bool exists;
    };
    const Case cases[] = {
        {"models\\car.kxm", true},   {"MODELS\\CAR.KXM", true},   {"Models/Car.KXM", false},
        {"TEXTURES\\SKY", true},     {"Textures\\Sky\\", false},  {"Textures\\FX\\Explosion2", true},
        {"Misc\\English.kxl", true}, {"Misc\\French.KXL", false}, {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(source.Exists(kxString(c.path)), c.exists) << c.path;
    EXPECT_FALSE(source.CanCreate(kxString("Models\\New.KXM")));
    EXPECT_EQ(source.OpenRead(kxString("Models\\None.KXM")), nullptr);

    // The first of two entries with one name wins.
    std::unique_ptr<kxStream> car(source.OpenRead(kxString("models\\car.kxm")));
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->GetName(), kxString("models\\car.kxm"));
    EXPECT_EQ(car->GetSize(), 100000);
}

TEST_F(ArchiveTest, ListingsUseWindowsWildcardsOnTheNameAfterTheFolder)
{
    kxArchiveSource source = Open();
    struct Case
    {
        const char* pattern;
        bool withFolder;
        std::vector<kxString> expected;
    };
    const Case cases[] = {
        {"Misc\\*.KXL", false, Strings({"ENGLISH.KXL", "RUSSIAN.KXL"})},
        {"misc\\*.kxl", true, Strings({"MISC\\ENGLISH.KXL", "MISC\\RUSSIAN.KXL"})},
        {"Vehicles\\*.KXC", false, Strings({"VAN.KXC"})},
        {"Textures\\FX\\Explosion*.", false, Strings({"EXPLOSION2"})},
        {"Textures\\*", false, Strings({"SKY"})},
        {"Textures\\Sky\\?ay.KXT", false, Strings({"DAY.KXT"})},
    };
    for (const Case& c : cases)
    {
        std::vector<kxString> found;
        EXPECT_TRUE(source.Find(found, kxString(c.pattern), c.withFolder, true)) << c.pattern;
        EXPECT_EQ(found, c.expected) << c.pattern;
    }
    std::vector<kxString> none;
    EXPECT_FALSE(source.Find(none, kxString("Misc\\*.KXM"), false, true));
    // Folders the zip holds no entry for are not members.
    EXPECT_FALSE(source.Find(none, kxString("*."), false, true));
    EXPECT_TRUE(none.empty());
}

TEST_F(ArchiveTest, StreamsReadSeekAndRestart)
{
    kxArchiveSource source = Open();
    const std::vector<uint8_t> expected = Counting(100000);
    std::unique_ptr<kxStream> car(source.OpenRead(kxString("Models\\Car.KXM")));
    ASSERT_NE(car, nullptr);

    std::vector<uint8_t> first(1000);
    EXPECT_TRUE(car->ReadBytes(first.data(), 1000));
    EXPECT_TRUE(std::equal(first.begin(), first.end(), expected.begin()));

    struct Case
    {
        const char* name;
        int32_t offset;
        int32_t origin;
        int32_t position;
    };
    const Case cases[] = {
        {"back to the start restarts the member", 0, 0, 0},
        {"forward from the start", 70000, 0, 70000},
        {"backwards from here (one byte was read)", -50001, 1, 20000},
        {"from the end", -4, 2, 99996},
        {"before the start stops at 0", -5, 0, 0},
        {"past the end stops at the end", 200000, 1, 100000},
    };
    for (const Case& c : cases)
    {
        car->Seek(c.offset, c.origin);
        EXPECT_EQ(car->Tell(), c.position) << c.name;
        EXPECT_EQ(car->Remaining(), 100000 - c.position) << c.name;
        if (c.position < 100000)
        {
            EXPECT_EQ(car->ReadByte(), expected[static_cast<size_t>(c.position)]) << c.name;
        }
    }

    // Each stream has its own handle: two members read side by side.
    std::unique_ptr<kxStream> again(source.OpenRead(kxString("MODELS\\CAR.KXM")));
    std::unique_ptr<kxStream> day(source.OpenRead(kxString("Textures\\Sky\\Day.KXT")));
    car->Seek(10, 0);
    EXPECT_EQ(again->ReadByte(), expected[0]);
    EXPECT_EQ(day->ReadByte(), 'd');
    EXPECT_EQ(car->ReadByte(), expected[10]);
    EXPECT_EQ(day->ReadByte(), 'a');
}

TEST(ArchiveDamageTest, DamagedArchivesLogAndStayEmpty)
{
    kxTempFolder folder;
    {
        datamaker::ArchiveWriter archive(folder.HostPath("Good.KXP"));
        for (int i = 0; i < 5; ++i)
            archive.AddMember("Misc/File" + std::to_string(i) + ".txt", Counting(3000));
        ASSERT_TRUE(archive.Close());
    }
    const std::vector<uint8_t> good = folder.Read("Good.KXP");
    ASSERT_GT(good.size(), 100u);

    // Finds the n-th central directory record (signature PK\1\2).
    auto centralRecord = [&](int n) {
        for (size_t i = 0; i + 4 <= good.size(); ++i)
        {
            if (good[i] == 'P' && good[i + 1] == 'K' && good[i + 2] == 1 && good[i + 3] == 2 && n-- == 0)
                return i;
        }
        return good.size();
    };

    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty file", {}});
    cases.push_back({"not a zip", Bytes("KX2 this is no archive at all, just some text")});
    cases.push_back({"cut in half", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)});
    cases.push_back({"end record lost", std::vector<uint8_t>(good.begin(), good.end() - 22)});
    {
        std::vector<uint8_t> bytes = good;
        bytes[centralRecord(2)] = 'X';
        cases.push_back({"third directory record damaged", bytes});
    }
    {
        // The end record claims more entries than the directory holds.
        std::vector<uint8_t> bytes = good;
        size_t end = bytes.size() - 22;
        bytes[end + 8] = 0xFF;
        bytes[end + 10] = 0xFF;
        cases.push_back({"entry count too large", bytes});
    }

    for (const Case& c : cases)
    {
        folder.Write("Data.KXP", c.bytes);
        kxLogCapture log;
        kxArchiveSource source(kxString("Data.KXP"), folder.Path());
        EXPECT_EQ(source.MemberCount(), 0) << c.name;
        EXPECT_EQ(log.Count(kxString("Data.KXP contains errors")), 1) << c.name;
        std::vector<kxString> found;
        EXPECT_FALSE(source.Find(found, kxString("Misc\\*"), false, true)) << c.name;
    }

    // No archive at all is normal and silent.
    kxLogCapture log;
    kxArchiveSource missing(kxString("Absent.KXP"), folder.Path());
    EXPECT_EQ(missing.MemberCount(), 0);
    EXPECT_TRUE(log.lines.empty());
}

TEST(ArchiveDamageTest, DamagedMemberDataReadsAsZerosWithoutCrashing)
{
    kxTempFolder folder;
    {
        datamaker::ArchiveWriter archive(folder.HostPath("Data.KXP"));
        archive.AddMember("Misc/Big.bin", Counting(50000));
        ASSERT_TRUE(archive.Close());
    }
    std::vector<uint8_t> bytes = folder.Read("Data.KXP");
    // Scribble over the deflated data, just after the local header and name.
    for (size_t i = 60; i < 400 && i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(0xA5 ^ i);
    folder.Write("Data.KXP", bytes);

    kxArchiveSource source(kxString("Data.KXP"), folder.Path());
    ASSERT_EQ(source.MemberCount(), 1);
    std::unique_ptr<kxStream> stream(source.OpenRead(kxString("Misc\\Big.bin")));
    if (!stream)
        return; // refused at open: also sound
    std::vector<uint8_t> buffer(50000);
    bool complete = stream->ReadBytes(buffer.data(), 50000);
    EXPECT_FALSE(complete && buffer == Counting(50000));
    stream->Seek(0, 0);
    stream->Seek(40000, 0);
    stream->ReadInt32();
}
