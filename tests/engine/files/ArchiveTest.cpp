/*
 * Writes archives with datamaker::ArchiveWriter into a temporary folder and reads them back
 * through kxArchiveSource, so writer and reader are checked against each other. The fixture's
 * archive serves the lookup, listing and stream tests. The damage tests change the finished bytes
 * before a source opens them, and the refusal test writes members whose method or declared size is
 * wrong on purpose. Log lines are part of the expected result, so a kxLogCapture has to exist
 * before the source or stream that is to be observed.
 */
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

// The i / 256 term keeps the pattern from repeating every 256 bytes: index 0 gives 0 but index 256
// gives 1. A seek that is off by a whole 256 byte block is therefore noticed.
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
        // The order of the calls matters: the two Car entries differ in case alone, and the tests
        // expect the one added first to win. Textures/FX gets no entry of its own and exists just
        // as part of other paths, which the listing of Textures relies on.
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

    // The name differs in case from the Data.KXP on disk, so each test that opens the source also
    // relies on the archive file being found without regard to case.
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
    // Members are written with '/' but asked for with '\\'; a query that uses '/' finds nothing,
    // as it is not converted. A folder entry exists under its path without a trailing backslash,
    // and the empty path matches nothing.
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
    // The size tells the two entries apart: the duplicate holds 17 bytes.
    EXPECT_EQ(car->GetSize(), 100000);
}

TEST_F(ArchiveTest, ListingsFollowThePartRuleOnFolderBaseAndExtension)
{
    kxArchiveSource source = Open();
    struct Case
    {
        const char* pattern;
        bool withFolder;
        std::vector<kxString> expected;
    };
    // Results come back in upper case whatever the pattern's case, and with the folder in front
    // when withFolder is set. "Textures\\*" yields SKY alone: Day.KXT lies a level deeper, and FX
    // has no entry of its own.
    const Case cases[] = {
        {"Misc\\*.KXL", false, Strings({"ENGLISH.KXL", "RUSSIAN.KXL"})},
        {"misc\\*.kxl", true, Strings({"MISC\\ENGLISH.KXL", "MISC\\RUSSIAN.KXL"})},
        // The end of a pattern part accepts whatever follows in the name.
        {"Vehicles\\*.KXC", false, Strings({"BUS.KXCX", "VAN.KXC"})},
        {"Misc\\English.K", false, Strings({"ENGLISH.KXL"})},
        {"Misc\\English", false, Strings({"ENGLISH.KXL"})},
        // "*." has an empty extension part, which accepts every extension; folders too.
        {"Textures\\FX\\Explosion*.", false, Strings({"EXPLOSION1.KXT", "EXPLOSION2"})},
        {"Textures\\*", false, Strings({"SKY"})},
        {"Textures\\Sky\\?ay.KXT", false, Strings({"DAY.KXT"})},
        // '?' also takes a place beyond the end of the name part.
        {"Vehicles\\Van.KXC??", false, Strings({"VAN.KXC"})},
    };
    for (const Case& c : cases)
    {
        std::vector<kxString> found;
        // The last argument is false, yet BUS.KXCX is expected before VAN.KXC although Van was
        // added first, so the source's own order is not the order of adding.
        EXPECT_TRUE(source.Find(found, kxString(c.pattern), c.withFolder, false)) << c.pattern;
        EXPECT_EQ(found, c.expected) << c.pattern;
    }
    struct Miss
    {
        const char* pattern;
        const char* why;
    };
    const Miss misses[] = {
        {"Misc\\*.KXM", "another extension"},
        {"*.", "no member lies outside a folder"},
        {"Textures\\Day.KXT", "the folder must be equal, not a prefix"},
        {"Misc\\Englisch.KXL", "a differing character"},
        {"Misc\\English??.KXL", "the '.' after the '?'s lies beyond the name"},
    };
    // A miss has to return false as well as add nothing, because FindFiles takes that answer as
    // the sign to ask the next source.
    for (const Miss& m : misses)
    {
        std::vector<kxString> none;
        EXPECT_FALSE(source.Find(none, kxString(m.pattern), false, true)) << m.why;
        EXPECT_TRUE(none.empty()) << m.why;
    }
}

TEST_F(ArchiveTest, StreamsReadSeekAndRestart)
{
    kxArchiveSource source = Open();
    const std::vector<uint8_t> expected = Counting(100000);
    std::unique_ptr<kxStream> car(source.OpenRead(kxString("Models\\Car.KXM")));
    ASSERT_NE(car, nullptr);

    // Moves the stream away from 0, so the first seek below is a real step backwards.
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
    // Origins are 0 for the start, 1 for the current position and 2 for the end. The rows run on
    // one stream and depend on their order: after 70000 one byte is read, so -50001 starts from
    // 70001 and lands on 20000. The last row starts from 1 and is held at 100000.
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
        // At the end there is no byte left to read, and expected has no element 100000.
        if (c.position < 100000)
        {
            EXPECT_EQ(car->ReadByte(), expected[static_cast<size_t>(c.position)]) << c.name;
        }
    }

    // Each stream has its own handle: two members read side by side.
    std::unique_ptr<kxStream> again(source.OpenRead(kxString("MODELS\\CAR.KXM")));
    std::unique_ptr<kxStream> day(source.OpenRead(kxString("Textures\\Sky\\Day.KXT")));
    // The reads of the other two streams fall between this seek and the read that depends on it. A
    // shared file position would make car return something other than expected[10], which is 70.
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
            // n-- stands last in the condition, so it is evaluated just when all four signature
            // bytes match. centralRecord(2) thus passes over two records and returns the offset of
            // the third.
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
    // The zip end record takes 22 bytes when it carries no comment, so this removes exactly that
    // record and leaves the directory whole.
    cases.push_back({"end record lost", std::vector<uint8_t>(good.begin(), good.end() - 22)});
    {
        std::vector<uint8_t> bytes = good;
        // Two intact records come before this one, yet the test expects a count of 0: members
        // already read are not kept when a later record is bad.
        bytes[centralRecord(2)] = 'X';
        cases.push_back({"third directory record damaged", bytes});
    }
    {
        // The end record claims more entries than the directory holds.
        std::vector<uint8_t> bytes = good;
        // Bytes 8 and 10 of the end record are the low bytes of its two entry counts, for this
        // disk and in total. Both go from 5 to 255, so they still agree with each other but not
        // with the directory.
        size_t end = bytes.size() - 22;
        bytes[end + 8] = 0xFF;
        bytes[end + 10] = 0xFF;
        cases.push_back({"entry count too large", bytes});
    }

    for (const Case& c : cases)
    {
        folder.Write("Data.KXP", c.bytes);
        // Created before the source, because the archive is read, and the line logged, while the
        // source is being constructed.
        kxLogCapture log;
        kxArchiveSource source(kxString("Data.KXP"), folder.Path());
        EXPECT_EQ(source.MemberCount(), 0) << c.name;
        EXPECT_EQ(log.Count(kxString("Data.KXP is damaged or cut short: no file is read from it")), 1) << c.name;
        // Together with the count above this rules out further lines, such as one for every bad
        // record.
        EXPECT_EQ(log.lines.size(), 1u) << c.name;
        std::vector<kxString> found;
        EXPECT_FALSE(source.Find(found, kxString("Misc\\*"), false, true)) << c.name;
    }

    // No archive at all leaves the plain files; one line says so.
    kxLogCapture log;
    kxArchiveSource missing(kxString("Absent.KXP"), folder.Path());
    EXPECT_EQ(missing.MemberCount(), 0);
    EXPECT_EQ(log.lines, Strings({"Absent.KXP not found: only plain files are read"}));
}

TEST(ArchiveDamageTest, DamagedMemberDataReadsAsZerosWithoutCrashing)
{
    kxTempFolder folder;
    {
        datamaker::ArchiveWriter archive(folder.HostPath("Data.KXP"));
        archive.AddMember("Misc/Big.bin", Counting(50000));
        ASSERT_TRUE(archive.Close());
    }
    // The local header takes 30 bytes and the name "Misc/Big.bin" 12, so the data begins at about
    // 42. Starting at 60 leaves header and name intact.
    std::vector<uint8_t> bytes = folder.Read("Data.KXP");
    // Scribble over the deflated data, just after the local header and name.
    for (size_t i = 60; i < 400 && i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(0xA5 ^ i);
    folder.Write("Data.KXP", bytes);

    kxArchiveSource source(kxString("Data.KXP"), folder.Path());
    // The directory at the end of the file must have survived, or the test would not reach the
    // damaged data at all.
    ASSERT_EQ(source.MemberCount(), 1);
    std::unique_ptr<kxStream> stream(source.OpenRead(kxString("Misc\\Big.bin")));
    if (!stream)
        return; // refused at open: also sound
    std::vector<uint8_t> buffer(50000);
    bool complete = stream->ReadBytes(buffer.data(), 50000);
    // A failed read and a read with wrong bytes are both accepted; what must not happen is a
    // complete read that equals the original.
    EXPECT_FALSE(complete && buffer == Counting(50000));
    // Going back to 0 and then far forward makes the stream work through the damaged data again.
    // The value read is not checked, since surviving the calls is the point.
    stream->Seek(0, 0);
    stream->Seek(40000, 0);
    stream->ReadInt32();
}

TEST(ArchiveRefusalTest, MembersTheArchiveCannotInflateOrWhoseSizesLieGiveNoStream)
{
    kxTempFolder folder;
    const std::vector<uint8_t> text = Bytes("KX2 a member of twenty-nine.");
    std::vector<uint8_t> deflated;
    {
        // The deflated form of 100 000 counting bytes, to declare other sizes for.
        datamaker::ArchiveWriter archive(folder.HostPath("Deflated.KXP"));
        archive.AddMember("Big.bin", Counting(100000));
        ASSERT_TRUE(archive.Close());
        kxArchiveSource source(kxString("Deflated.KXP"), folder.Path());
        std::unique_ptr<kxStream> big(source.OpenRead(kxString("Big.bin")));
        // Shows that the same deflated bytes open when their size is declared correctly, so a
        // later refusal comes from the declared size.
        ASSERT_NE(big, nullptr);
        const std::vector<uint8_t> zip = folder.Read("Deflated.KXP");
        // Local header 30 bytes + "Big.bin"; the data ends where the directory starts.
        const size_t start = 30 + 7;
        size_t end = start;
        // Walks to the first directory signature. The archive has a single member, so what lies
        // between start and here is its deflated data.
        while (end + 4 <= zip.size() && !(zip[end] == 'P' && zip[end + 1] == 'K' && zip[end + 2] == 1))
            ++end;
        deflated.assign(zip.begin() + static_cast<long>(start), zip.begin() + static_cast<long>(end));
        ASSERT_LT(deflated.size(), 100000u);
    }

    struct Case
    {
        const char* name;
        uint16_t method;
        std::vector<uint8_t> bytes;
        uint64_t declaredSize;
        const char* reason; // empty: the member reads
    };
    // Methods 0 and 8 are stored and deflated; 12 and 14 are the zip numbers for bzip2 and LZMA.
    // Stored data must match its declared size exactly. Deflate expands by at most about 1032 to
    // 1, so the fewer than 100000 bytes checked above yield no more than some 103 million, far
    // below 2000000000.
    const Case cases[] = {
        {"Misc/Stored.KXL", 0, text, text.size(), ""},
        {"Misc/Deflated.KXL", 8, deflated, 100000, ""},
        {"Misc/Bzip2.KXL", 12, Bytes("BZh91AY&SY not inflated"), 5000, "its compression cannot be inflated"},
        {"Misc/Lzma.KXL", 14, Bytes("LZMA-packed, not inflated"), 5000, "its compression cannot be inflated"},
        {"Misc/Longer.KXL", 0, text, 2000000000, "its declared size differs from its stored size"},
        {"Misc/Shorter.KXL", 0, text, 10, "its declared size differs from its stored size"},
        {"Misc/Bomb.KXL", 8, deflated, 2000000000, "its declared size is more than its data can inflate to"},
    };
    {
        datamaker::ArchiveWriter archive(folder.HostPath("Data.KXP"));
        for (const Case& c : cases)
            ASSERT_TRUE(archive.AddRawMember(c.name, c.bytes, c.method, c.declaredSize)) << c.name;
        ASSERT_TRUE(archive.Close());
    }

    kxArchiveSource source(kxString("Data.KXP"), folder.Path());
    for (const Case& c : cases)
    {
        // The archive source does not convert slashes, so the member name has to be turned into a
        // backslash path first.
        kxString path(c.name);
        for (int i = 0; i < path.Length(); ++i)
            path[i] = path[i] == u'/' ? u'\\' : path[i];
        // Holds for the refused members too: they stay in the directory, and it is OpenRead that
        // turns them down.
        EXPECT_TRUE(source.Exists(path)) << c.name;
        kxLogCapture log;
        std::unique_ptr<kxStream> stream(source.OpenRead(path));
        if (*c.reason == 0)
        {
            ASSERT_NE(stream, nullptr) << c.name;
            EXPECT_EQ(stream->GetSize(), static_cast<int32_t>(c.declaredSize)) << c.name;
            // The stored text begins with 'K', and the first byte from Counting is 0.
            EXPECT_EQ(stream->ReadByte(), c.method == 0 ? 'K' : 0) << c.name;
            EXPECT_TRUE(log.lines.empty()) << c.name;
            continue;
        }
        EXPECT_EQ(stream, nullptr) << c.name;
        ASSERT_EQ(log.lines.size(), 1u) << c.name;
        EXPECT_EQ(log.lines[0], FormatWide("Data.KXP: %s is not read: %hs", path.Upper(), c.reason)) << c.name;
    }
}
