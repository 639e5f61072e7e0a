/*
 * Checks the byte layout of the streams, their behaviour on damaged or absent input, and how file
 * writers report failure. Memory streams cover the typed fields: bytes are written, compared with
 * a literal layout and read back. The later tests write real files through a temporary data root,
 * and use a full device or a size limit to make the disk refuse bytes. Failure is kept as a state
 * of the stream, so callers may go on reading or writing and ask at the end. For writers the order
 * matters, since buffered bytes may be refused only at Close or Commit.
 */
#include "engine/files/Stream.h"
#include "engine/files/FileSource.h"
#include "engine/files/ReplacingFileWriteStream.h"
#include "tests/support/FileFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

namespace
{

// The name given here is the one that appears in the "Test.bin contains errors" log line.
std::unique_ptr<kxMemoryStream> ReaderOver(const std::vector<uint8_t>& bytes)
{
    return std::make_unique<kxMemoryStream>(kxString("Test.bin"), bytes);
}

std::vector<uint8_t> Int32Bytes(int32_t value)
{
    kxMemoryWriteStream out;
    out.WriteInt32(value);
    return out.Bytes();
}

} // namespace

TEST(StreamTest, TypedFieldsAreLittleEndianAndRoundTrip)
{
    kxMemoryWriteStream out;
    out.WriteByte(0xAB);
    out.WriteInt16(-2);
    out.WriteInt32(0x12345678);
    out.WriteUInt32(0xF00DBEEF);
    out.WriteFloat(0.5f);
    out.WriteString(kxString("Hi"));
    out.WriteWideString(kxString(u"Ж!"));

    // Multi-byte values go lowest byte first: -2 is FE FF, and 0.5f, which is 0x3F000000, is 00 00
    // 00 3F. Both kinds of string begin with a 4-byte length that counts characters, not bytes.
    // The wide text therefore stores 2 and then four bytes, with Ж (U+0416) as 16 04.
    const std::vector<uint8_t> expected = {0xAB, 0xFE, 0xFF, 0x78, 0x56, 0x34, 0x12, 0xEF, 0xBE, 0x0D,
                                           0xF0, 0x00, 0x00, 0x00, 0x3F, 2,    0,    0,    0,    'H',
                                           'i',  2,    0,    0,    0,    0x16, 0x04, '!',  0};
    ASSERT_EQ(out.Bytes(), expected);

    auto in = ReaderOver(out.Bytes());
    EXPECT_EQ(in->ReadByte(), 0xAB);
    EXPECT_EQ(in->ReadInt16(), -2);
    EXPECT_EQ(in->ReadInt32(), 0x12345678);
    EXPECT_EQ(in->ReadUInt32(), 0xF00DBEEFu);
    EXPECT_EQ(in->ReadFloat(), 0.5f);
    EXPECT_EQ(in->ReadString(), kxString("Hi"));
    EXPECT_EQ(in->ReadWideString(), kxString(u"Ж!"));
    EXPECT_FALSE(in->Failed());
    // Nothing is left over, so the reads together consumed exactly what the writes produced.
    EXPECT_EQ(in->Remaining(), 0);
}

TEST(StreamTest, EightBitStringsAreOneBytePerCharacterWithoutCodePage)
{
    struct Case
    {
        const char* name;
        kxString text;
        // With -1 the text's own length is used. Another value fixes how many bytes are written,
        // and is itself stored as the length.
        int32_t count;
        std::vector<uint8_t> bytes;
    };
    // For U+0416 only the low byte 0x16 survives, so characters above 255 cannot be read back from
    // an 8-bit string. Padding counts as part of the text: "ab" with a count of 4 stores the
    // length 4 and two zero bytes.
    const Case cases[] = {
        {"empty text writes the length alone", kxString(), -1, {0, 0, 0, 0}},
        {"0xE9 is written as that byte", kxString(u"\u00E9"), -1, {1, 0, 0, 0, 0xE9}},
        {"above 255 keeps the low byte", kxString(u"\u0416"), -1, {1, 0, 0, 0, 0x16}},
        {"a short count writes the first bytes", kxString("abc"), 2, {2, 0, 0, 0, 'a', 'b'}},
        {"a long count pads with zeros", kxString("ab"), 4, {4, 0, 0, 0, 'a', 'b', 0, 0}},
        {"an empty text with a count pads too", kxString(), 2, {2, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        kxMemoryWriteStream out;
        out.WriteString(c.text, c.count);
        EXPECT_EQ(out.Bytes(), c.bytes) << c.name;
    }

    // Byte 0xE9 reads back as U+00E9, and a zero length is followed directly by the next field.
    auto in = ReaderOver({1, 0, 0, 0, 0xE9, 0, 0, 0, 0, 7, 0, 0, 0});
    EXPECT_EQ(in->ReadString(), kxString(u"\u00E9"));
    EXPECT_EQ(in->ReadString(), kxString());
    EXPECT_EQ(in->ReadInt32(), 7);
}

TEST(StreamTest, ImpossibleStringLengthsGiveEmptyTextsAndOneLogLine)
{
    struct Case
    {
        const char* name;
        int32_t length;
        bool wide;
    };
    // Four bytes follow each length. Three wide characters would need six. 0x40000001 wide
    // characters need 0x80000002 bytes, which does not fit a signed 32-bit number, so a check on a
    // wrapped product could accept it.
    const Case cases[] = {
        {"negative", -1, false},
        {"beyond the rest", 5, false},
        {"huge", 0x7FFFFFFF, false},
        {"wide beyond the rest", 3, true},
        {"wide length whose byte count overflows", 0x40000001, true},
    };
    for (const Case& c : cases)
    {
        kxLogCapture log;
        std::vector<uint8_t> bytes = Int32Bytes(c.length);
        bytes.insert(bytes.end(), {'a', 'b', 'c', 'd'});
        auto in = ReaderOver(bytes);
        EXPECT_EQ(c.wide ? in->ReadWideString() : in->ReadString(), kxString()) << c.name;
        EXPECT_TRUE(in->Failed()) << c.name;
        // What follows a bad length is not trusted.
        EXPECT_EQ(in->ReadInt32(), 0) << c.name;
        // A further string read on the failed stream must not log again. The count below stays at
        // one.
        in->ReadString();
        EXPECT_EQ(log.Count(kxString("Test.bin contains errors")), 1) << c.name;
    }
}

TEST(StreamTest, ShortReadsYieldZerosForWhatDidNotArrive)
{
    auto in = ReaderOver({0x01, 0x02});
    // Two of the four bytes arrive and the upper two count as zero: 01 02 00 00 is 0x0201. The
    // partial value is returned, so only Failed tells it from a complete one.
    EXPECT_EQ(in->ReadInt32(), 0x0201);
    EXPECT_TRUE(in->Failed());
    EXPECT_EQ(in->ReadFloat(), 0.0f);
}

TEST(StreamTest, Int32ArraysReadInOneCallAsLittleEndianWithZerosPastTheEnd)
{
    auto in = ReaderOver({0x78, 0x56, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0x05, 0x00});
    // Filled with 7 beforehand, so that bytes the read left untouched would show. Ten bytes hold
    // two and a half values, and the last one becomes 05 00 00 00.
    int32_t values[3] = {7, 7, 7};
    EXPECT_FALSE(in->ReadInt32s(values, 3));
    EXPECT_EQ(values[0], 0x12345678);
    EXPECT_EQ(values[1], -2);
    EXPECT_EQ(values[2], 0x0005);
    EXPECT_TRUE(in->Failed());
}

TEST(StreamTest, KX2MagicStopsAtTheFirstDifferentByte)
{
    auto good = ReaderOver({'K', 'X', '2', 1, 0, 0, 0});
    EXPECT_TRUE(ReadKX2Magic(*good));
    EXPECT_EQ(good->ReadInt32(), 1);

    auto bad = ReaderOver({'K', 'Y', '2', 1});
    EXPECT_FALSE(ReadKX2Magic(*bad));
    // The mismatch at the second byte ends the check with that byte consumed and the '2' unread. A
    // caller that wants to try another format has to go back itself.
    EXPECT_EQ(bad->Tell(), 2);

    kxMemoryWriteStream out;
    WriteKX2Magic(out);
    EXPECT_EQ(out.Bytes(), (std::vector<uint8_t>{'K', 'X', '2'}));
}

TEST(StreamTest, MissingFileGivesANullStreamThatReadsZeros)
{
    kxTempFolder folder;
    kxDataRootScope scope(folder);
    AddFileSource(std::make_unique<kxFolderSource>());

    // A missing file still gives a stream object, which the caller owns and must delete. Callers
    // can read from it without a null check and recognize it by the size -1.
    std::unique_ptr<kxStream> stream(OpenStream(kxString("Maps\\Nowhere.KXW")));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->GetName(), kxString("Maps\\Nowhere.KXW"));
    EXPECT_EQ(stream->GetSize(), -1);
    EXPECT_EQ(stream->ReadInt32(), 0);
    EXPECT_EQ(stream->ReadString(), kxString());
    EXPECT_EQ(stream->Tell(), 0);
    EXPECT_FALSE(ReadKX2Magic(*stream));
}

TEST(StreamTest, FileWriteStreamRoundTripsThroughTheFolderSource)
{
    kxTempFolder folder;
    // The folder has to exist beforehand, because the write stream does not create it. The
    // "NoSuchFolder" case below shows the refusal.
    folder.MakeFolder("Misc");
    kxDataRootScope scope(folder);
    AddFileSource(std::make_unique<kxFolderSource>());

    {
        // Lives in an inner block so that the file is closed, and its buffer written out, before
        // it is read back.
        kxFileWriteStream out(kxString("MISC\\Config.RVS"));
        ASSERT_TRUE(out.IsOpen());
        WriteKX2Magic(out);
        out.WriteInt32(3);
        out.WriteString(kxString("Player"));
        // Skip back over three bytes: the next write replaces them.
        out.WriteByte(1);
        out.WriteByte(2);
        out.WriteByte(3);
        out.Skip(-3);
        out.WriteByte(9);
        // The position is 18, just after the replaced byte, while the file is 20 bytes long. Going
        // back does not cut off the two bytes that follow.
        EXPECT_EQ(out.Tell(), 3 + 4 + 4 + 6 + 1);
    }
    // The existing folder was found without regard to case; the new name is kept as written.
    ASSERT_TRUE(folder.Exists("Misc/Config.RVS"));
    EXPECT_EQ(folder.Read("Misc/Config.RVS").size(), 3u + 4 + 4 + 6 + 3);

    std::unique_ptr<kxStream> in(OpenStream(kxString("misc\\config.rvs")));
    EXPECT_EQ(in->GetSize(), 20);
    EXPECT_TRUE(ReadKX2Magic(*in));
    EXPECT_EQ(in->ReadInt32(), 3);
    EXPECT_EQ(in->ReadString(), kxString("Player"));
    EXPECT_EQ(in->ReadByte(), 9);
    EXPECT_EQ(in->ReadByte(), 2);
    EXPECT_EQ(in->ReadByte(), 3);
}

TEST(StreamTest, WriteStreamThatCannotBeCreatedLogsItsPathAndWritesNothing)
{
    kxTempFolder folder;
    kxDataRootScope scope(folder);
    struct Case
    {
        const char* path;
        const char16_t* line;
    };
    // The first path fails because its folder is absent. The other two are refused for leaving the
    // data folders, one by going up and one by being absolute.
    const Case cases[] = {
        {"NoSuchFolder\\Shot1.TGA", u"kxFileWriteStream: cannot create ^1NoSuchFolder\\Shot1.TGA^7"},
        {"..\\Escape.bin", u"kxFileWriteStream: ^1..\\Escape.bin^7 is outside the data folders"},
        {"/tmp/Escape.bin", u"kxFileWriteStream: ^1/tmp/Escape.bin^7 is outside the data folders"},
    };
    for (const Case& c : cases)
    {
        kxLogCapture log;
        kxFileWriteStream out{kxString(c.path)};
        EXPECT_FALSE(out.IsOpen()) << c.path;
        // A stream without a file accepts these calls and ignores them. The position stays 0 and
        // no further copy of the line is logged.
        out.WriteInt32(5);
        out.WriteString(kxString("text"));
        out.Skip(-2);
        out.Flush();
        EXPECT_EQ(out.Tell(), 0) << c.path;
        EXPECT_EQ(log.Count(kxString(c.line)), 1) << c.path;
    }
    // The parent of the data root is where "..\\Escape.bin" would have landed.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(folder.Path()).parent_path() / "Escape.bin"));
}

// A write the disk refuses is reported to the writer: at once when the bytes go out, at Close when
// they were only buffered, and logged once whether or not the writer closes the file.
TEST(StreamTest, AFileWriteStreamReportsWhatTheDiskRefused)
{
    kxTempFolder folder;
    kxDataRootScope scope(folder);
    struct Case
    {
        const char* what;
        const char* path;       // a host path when it starts with '/', a data path otherwise
        int32_t bytes;          // written in one call
        uint64_t sizeLimit;     // 0: none
        bool failsAtOnce;       // Failed before Close
        bool closes;            // the writer calls Close (else only the destructor closes)
        const char16_t* logged; // the one line that names the failure
    };
    // /dev/full can be opened but refuses written bytes for lack of space. Four bytes wait in the
    // buffer, so the failure appears only at Close, whereas 64 KiB exceed the buffer and fail
    // during Write. The 64 bytes under a limit of 16 are buffered too and fail at Close.
    const Case cases[] = {
        {"a full device, bytes still buffered", "/dev/full", 4, 0, false, true,
         u"kxFileWriteStream: ^1/dev/full^7 could not be written whole (No space left on device)"},
        {"a full device, more than the buffer", "/dev/full", 64 * 1024, 0, true, true,
         u"kxFileWriteStream: ^1/dev/full^7 could not be written whole (No space left on device)"},
        {"a full device, never closed", "/dev/full", 4, 0, false, false,
         u"kxFileWriteStream: ^1/dev/full^7 could not be written whole (No space left on device)"},
        {"a disk that fills up", "Shot0001.TGA", 64, 16, false, true,
         u"kxFileWriteStream: ^1Shot0001.TGA^7 could not be written whole (File too large)"},
        {"a folder that is not there", "Gone\\Shot0001.TGA", 4, 0, true, true,
         u"kxFileWriteStream: cannot create ^1Gone\\Shot0001.TGA^7"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Leaves out the device cases on systems that have no such device.
        if (c.path[0] == '/' && !std::filesystem::exists(c.path))
            continue;
        kxLogCapture log;
        {
            // Declared before the stream and therefore destroyed after it, so the limit still
            // holds if the destructor is what writes the buffer out.
            std::optional<kxFileSizeLimitScope> limit;
            if (c.sizeLimit != 0)
                limit.emplace(c.sizeLimit);
            std::unique_ptr<kxFileWriteStream> out = c.path[0] == '/'
                                                         ? std::make_unique<kxFileWriteStream>(kxHostPath{c.path})
                                                         : std::make_unique<kxFileWriteStream>(kxString(c.path));
            const std::vector<uint8_t> block(static_cast<size_t>(c.bytes), 7);
            out->Write(block.data(), c.bytes);
            EXPECT_EQ(out->Failed(), c.failsAtOnce);
            if (c.closes)
            {
                EXPECT_FALSE(out->Close());
                EXPECT_TRUE(out->Failed());
                EXPECT_FALSE(out->Close()) << "a second Close answers the same";
            }
        }
        // Checked after the block, because in the "never closed" case the line is written only
        // when the stream is destroyed.
        EXPECT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.Count(kxString(c.logged)), 1);
    }

    // A file written whole says so, and nothing is logged.
    kxLogCapture log;
    kxFileWriteStream out(kxString("Shot0001.TGA"));
    out.WriteInt32(5);
    EXPECT_TRUE(out.Close());
    EXPECT_TRUE(out.Close());
    EXPECT_FALSE(out.Failed());
    // The size-limited case used this name too and may have left bytes behind. The exact
    // comparison requires that opening the file anew drops them.
    EXPECT_EQ(folder.Read("Shot0001.TGA"), (std::vector<uint8_t>{5, 0, 0, 0}));
    EXPECT_TRUE(log.lines.empty());
}

// A write the disk refuses is reported to the writer: the full device takes the file but none of
// its bytes, and is written in place, never replaced.
TEST(StreamTest, AFullDiskMarksTheReplacingStreamFailed)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    kxLogCapture log;
    {
        // More bytes than the buffer holds reach the device during Write, so the stream has failed
        // before Commit is asked.
        kxReplacingFileWriteStream out{kxHostPath{"/dev/full"}};
        EXPECT_FALSE(out.Failed());
        std::vector<uint8_t> block(64 * 1024, 7); // more than the buffer holds
        out.Write(block.data(), int32_t(block.size()));
        EXPECT_TRUE(out.Failed());
        EXPECT_FALSE(out.Commit());
    }
    {
        kxReplacingFileWriteStream out{kxHostPath{"/dev/full"}};
        out.WriteInt32(5); // buffered: the disk refuses it only on the way out
        EXPECT_FALSE(out.Commit());
    }
    // One line from each of the two streams: a failed write followed by a failed Commit is still
    // reported once.
    EXPECT_EQ(log.CountContaining(kxString("kxFileWriteStream: ^1/dev/full^7 could not be written whole")), 2);
    // Replacing by rename would have left a regular file in place of the device. The check below
    // looks for the temporary neighbour with the ending ".saving".
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
    EXPECT_FALSE(std::filesystem::exists("/dev/full.saving"));
}

// A file is replaced whole or not at all: without a Commit, or when a write failed, the old file
// stays as it was and nothing is left beside it.
TEST(StreamTest, AReplacingStreamReplacesTheFileOnlyWhenCommittedWhole)
{
    kxTempFolder folder;
    const std::string target = folder.HostPath("Mission.kxScript");
    folder.Write("Mission.kxScript", {1, 2, 3});
    // Counts the entries in the folder other than the target, so a temporary file left behind is
    // noticed whatever its name.
    auto leftovers = [&] {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
            count += entry.path().filename() != "Mission.kxScript";
        return count;
    };
    {
        kxReplacingFileWriteStream out{kxHostPath{target}};
        out.WriteInt32(9);
        // Read while the stream is still open: the new bytes must not touch the target before
        // Commit.
        EXPECT_EQ(folder.Read("Mission.kxScript"), (std::vector<uint8_t>{1, 2, 3})) << "written beside it";
    }
    EXPECT_EQ(folder.Read("Mission.kxScript"), (std::vector<uint8_t>{1, 2, 3})) << "never committed";
    EXPECT_EQ(leftovers(), 0);
    {
        kxReplacingFileWriteStream out{kxHostPath{target}};
        out.WriteInt32(9);
        out.Seek(-1); // refused by the file: the stream has failed
        // The four bytes were accepted, but the failed Seek marks the whole stream, and Commit
        // then refuses to replace the file.
        EXPECT_FALSE(out.Commit());
    }
    EXPECT_EQ(folder.Read("Mission.kxScript"), (std::vector<uint8_t>{1, 2, 3})) << "a failed stream";
    EXPECT_EQ(leftovers(), 0);
    {
        kxReplacingFileWriteStream out{kxHostPath{target}};
        out.WriteInt32(9);
        EXPECT_TRUE(out.Commit());
        EXPECT_FALSE(out.Failed());
    }
    EXPECT_EQ(folder.Read("Mission.kxScript"), (std::vector<uint8_t>{9, 0, 0, 0}));
    // After a successful Commit the temporary file has become the target, so none remains beside
    // it.
    EXPECT_EQ(leftovers(), 0);
    // A folder that is not there refuses at once.
    kxLogCapture log;
    // The failure is known right after construction, before any byte is written, and Commit
    // repeats it.
    kxReplacingFileWriteStream missing{kxHostPath{folder.HostPath("No/Such/Mission.kxScript")}};
    EXPECT_TRUE(missing.Failed());
    EXPECT_FALSE(missing.Commit());
}
