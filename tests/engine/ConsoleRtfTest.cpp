/*
 * Checks the console writer that saves log lines as an RTF document, both on disk and through an
 * in-memory stream. A printed or logged line becomes one paragraph, and the expected bytes are
 * built from kHeader with the paragraphs set in before its closing brace. The tests that go
 * through kxLog share its process-wide list of lines and targets, so they allow for lines logged
 * earlier and each console must be gone from the log when its test ends.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/RTFConsole.h"
#include "engine/core/Log.h"
#include "engine/files/Stream.h"
#include "tests/support/FileFixtures.h"

namespace
{
// The last three characters, "}\r\n", close the document, so the tests cut them off with size() -
// 3 and append them again after the paragraphs. Entry 0 of the colour table is the empty one
// before the first semicolon, which makes \cf1 red and \cf7 black.
const std::string kHeader = "{\\rtf1\r\n"
                            "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green255\\blue0;\\red255\\green255\\blue0;"
                            "\\red0\\green0\\blue255;\\red0\\green255\\blue255;\\red255\\green0\\blue255;"
                            "\\red0\\green0\\blue0;}\r\n"
                            "}\r\n";

std::string Text(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

TEST(ConsoleRtfTest, TheFileIsACompleteDocumentAfterEveryLine)
{
    kxTempFolder folder;
    kxDataRootScope scope(folder);
    {
        kxRTFConsole console(kxString(u"Console.RTF"));
        EXPECT_EQ(Text(folder.Read("Console.RTF")), kHeader);
        console.Print(u"^1Error^7 in x");
        // One blank ends the control word \cf7 and the second belongs to the text " in x".
        const std::string first = "\\cf0 \\cf1 Error\\cf7  in x\\par\r\n";
        EXPECT_EQ(Text(folder.Read("Console.RTF")), kHeader.substr(0, kHeader.size() - 3) + first + "}\r\n");
        console.Print(u"a^^b");
        EXPECT_EQ(Text(folder.Read("Console.RTF")),
                  kHeader.substr(0, kHeader.size() - 3) + first + "\\cf0 a^b\\par\r\n}\r\n");
    }
}

TEST(ConsoleRtfTest, ParagraphsEscapeWhatRtfReserves)
{
    const struct
    {
        const char16_t* line;
        const char* paragraph;
    } cases[] = {
        {u"plain", "\\cf0 plain\\par\r\n"},
        {u"a^^b", "\\cf0 a^b\\par\r\n"},
        {u"{x}\\y", "\\cf0 \\{x\\}\\\\y\\par\r\n"},
        {u"end^", "\\cf0 end^\\par\r\n"},
        {u"^0dflt", "\\cf0 \\cf0 dflt\\par\r\n"},
        {u"^adrop", "\\cf0 drop\\par\r\n"}, // not a colour: dropped, as on screen
        {u"^9nine", "\\cf0 nine\\par\r\n"},
        {u"caf\u00e9", "\\cf0 caf\xe9\\par\r\n"}, // 8-bit code page
    };
    for (const auto& c : cases)
        EXPECT_EQ(kxRTFConsole::Paragraph(c.line), c.paragraph) << kxString(c.line).ToNarrow();
}

TEST(ConsoleRtfTest, AFileThatCannotBeCreatedLeavesTheTargetSilent)
{
    kxTempFolder folder;
    kxDataRootScope scope(folder);
    // Has to exist before the console, whose constructor already tries to create the file.
    kxLogCapture capture; // swallows the writer's complaint
    kxRTFConsole console(kxString(u"..\\outside.rtf"));
    console.Print(u"nothing happens");
    EXPECT_FALSE(folder.Exists("outside.rtf"));
}

TEST(ConsoleRtfTest, ItTakesTheLinesLoggedBeforeItWasAdded)
{
    kxLog::Print("before the file: %s", u"{x}");
    auto stream = std::make_unique<kxMemoryWriteStream>();
    // The stream moves into the console next, so this pointer is good only while the console
    // lives.
    kxMemoryWriteStream* bytes = stream.get();
    auto console = std::make_unique<kxRTFConsole>(std::move(stream));
    EXPECT_TRUE(console->TakesEarlierLines());
    kxLog::Get().AddTarget(console.get());
    EXPECT_NE(Text(bytes->Bytes()).find("\\cf0 before the file: \\{x\\}\\par\r\n"), std::string::npos);
}

TEST(ConsoleRtfTest, ItIsALogTarget)
{
    auto stream = std::make_unique<kxMemoryWriteStream>();
    kxMemoryWriteStream* bytes = stream.get();
    auto* console = new kxRTFConsole(std::move(stream));
    kxLog::Get().AddTarget(console);
    kxLog::Print("logged %d", 5);
    // Lines logged earlier in this process come first; the new line closes the document.
    const std::string text = Text(bytes->Bytes());
    const std::string tail = "\\cf0 logged 5\\par\r\n}\r\n";
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(text.rfind(kHeader.substr(0, kHeader.size() - 3), 0), 0u);
    // Without this check a shorter text would wrap the unsigned subtraction below.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    delete console; // withdraws itself
    EXPECT_EQ(kxLog::Get().TargetCount(), 0);
}
}
