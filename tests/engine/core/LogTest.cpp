#include "engine/core/Log.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
class RecordingTarget : public kxLogTarget
{
public:
    ~RecordingTarget() override
    {
        if (GetLog())
            GetLog()->RemoveTarget(this);
    }
    void Print(const kxString& text) override { lines.push_back(text); }

    std::vector<kxString> lines;
};

// The log is one object for the whole process: every test leaves it as it found it.
class LogTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(kxLog::Get().TargetCount(), 0); }
    void TearDown() override
    {
        for (RecordingTarget* target : {&first, &second})
            kxLog::Get().RemoveTarget(target);
        kxLog::Get().SetLevels(0);
        kxLog::Get().RecomputeLevel();
    }

    RecordingTarget first;
    RecordingTarget second;
};
} // namespace

TEST_F(LogTest, EachTargetShowsLinesUpToItsOwnLevel)
{
    kxLog& log = kxLog::Get();
    log.AddTarget(&first);
    log.AddTarget(&second);
    first.SetLevel(3);
    second.SetLevel(0);
    EXPECT_EQ(log.GetLevel(), 3);

    kxLog::Verbose("verbose %d", 3);
    kxLog::Print("print %d", 0);
    kxLog::Warning("warning");
    ASSERT_EQ(first.lines.size(), 3u);
    EXPECT_EQ(first.lines[0], kxString(u"verbose 3"));
    EXPECT_EQ(first.lines[1], kxString(u"print 0"));
    ASSERT_EQ(second.lines.size(), 1u);
    EXPECT_EQ(second.lines[0], kxString(u"print 0"));
}

TEST_F(LogTest, LevelsFollowTheTargets)
{
    kxLog& log = kxLog::Get();
    log.SetLevels(1);
    log.AddTarget(&first);
    EXPECT_EQ(first.GetLevel(), 1); // a target added later gets the current level
    EXPECT_EQ(first.GetLog(), &log);

    log.AddTarget(&second);
    second.SetLevel(3);
    EXPECT_EQ(log.GetLevel(), 3);
    log.SetLevels(2);
    EXPECT_EQ(first.GetLevel(), 2);
    EXPECT_EQ(second.GetLevel(), 2);

    log.RemoveTarget(&second);
    EXPECT_EQ(second.GetLog(), nullptr);
    second.SetLevel(3); // detached: no longer raises the log
    EXPECT_EQ(log.GetLevel(), 2);
    log.RemoveTarget(&second); // not attached: nothing happens
    EXPECT_EQ(log.TargetCount(), 1);

    log.RemoveTarget(&first);
    log.RecomputeLevel();
    EXPECT_EQ(log.GetLevel(), 0);
}

TEST_F(LogTest, LowerEntryPointsSkipFormattingByTheLogLevel)
{
    // No targets and level 0, as before start-up: Verbose and Info are not formatted,
    // Warning and Print are (and reach nobody).
    EXPECT_EQ(kxLog::Get().GetLevel(), 0);
    EXPECT_TRUE(kxLog::WantsLevel(KX_LOG_PRINT));
    EXPECT_TRUE(kxLog::WantsLevel(KX_LOG_WARNING));
    EXPECT_FALSE(kxLog::WantsLevel(KX_LOG_INFO));
    EXPECT_FALSE(kxLog::WantsLevel(KX_LOG_VERBOSE));
    kxLog::Warning("nobody hears %s", u"this");

    // One target at level 1: Info is formatted (and then not shown), Verbose is skipped.
    kxLog::Get().AddTarget(&first);
    first.SetLevel(1);
    EXPECT_TRUE(kxLog::WantsLevel(KX_LOG_INFO));
    EXPECT_FALSE(kxLog::WantsLevel(KX_LOG_VERBOSE));
    kxLog::Info("info");
    kxLog::Verbose("verbose");
    kxLog::Warning("warning");
    ASSERT_EQ(first.lines.size(), 1u);
    EXPECT_EQ(first.lines[0], kxString(u"warning"));
}

TEST_F(LogTest, LinesAreWideFormattedAndLimited)
{
    kxLog::Get().AddTarget(&first);
    const kxString file(u"Maps\\W\x00F6rld.KXW");
    kxLog::Print("Loading %s from %hs", file, "Data.KXP");
    kxLog::Print(u"^1wide format %d", 7);
    kxLog::Print(kxString(u"100%% of %s"), u"it");
    kxLog::Print(std::string(2000, 'x').c_str());
    kxLog::Print("%s", kxString(std::u16string(2000, u'y')));
    ASSERT_EQ(first.lines.size(), 5u);
    EXPECT_EQ(first.lines[0], kxString(u"Loading Maps\\W\x00F6rld.KXW from Data.KXP"));
    EXPECT_EQ(first.lines[1], kxString(u"^1wide format 7")); // colour codes pass through
    EXPECT_EQ(first.lines[2], kxString(u"100% of it"));
    EXPECT_TRUE(first.lines[3].IsEmpty());
    EXPECT_TRUE(first.lines[4].IsEmpty());
}

TEST_F(LogTest, TargetDestroyedWhileAttachedWithdraws)
{
    auto temporary = std::make_unique<RecordingTarget>();
    kxLog::Get().AddTarget(temporary.get());
    kxLog::Get().AddTarget(&first);
    // The base class withdraws the target even when a subclass forgot to.
    struct Forgetful : kxLogTarget
    {
        void Print(const kxString&) override {}
    };
    auto forgetful = std::make_unique<Forgetful>();
    kxLog::Get().AddTarget(forgetful.get());
    forgetful.reset();
    temporary.reset();
    EXPECT_EQ(kxLog::Get().TargetCount(), 1);
    kxLog::Print("still fine");
    ASSERT_EQ(first.lines.size(), 1u);
}

TEST_F(LogTest, TargetMayWithdrawDuringDelivery)
{
    struct OneShot : RecordingTarget
    {
        void Print(const kxString& text) override
        {
            RecordingTarget::Print(text);
            GetLog()->RemoveTarget(this);
        }
    } oneShot;
    kxLog::Get().AddTarget(&oneShot);
    kxLog::Get().AddTarget(&first);
    kxLog::Print("one");
    kxLog::Print("two");
    EXPECT_EQ(oneShot.lines.size(), 1u);
    EXPECT_EQ(first.lines.size(), 2u); // the target after it still got the first line
}

TEST_F(LogTest, LinesFromTwoThreadsArriveWhole)
{
    // A target that writes a line unit by unit: without the log's lock, two deliveries at
    // once would interleave their units.
    struct StreamTarget : kxLogTarget
    {
        ~StreamTarget() override
        {
            if (GetLog())
                GetLog()->RemoveTarget(this);
        }
        void Print(const kxString& text) override
        {
            for (int i = 0; i < text.Length(); ++i)
                stream.push_back(text[i]);
            stream.push_back(u'\n');
        }
        std::u16string stream;
    } target;
    kxLog::Get().AddTarget(&target);

    constexpr int kLines = 300;
    auto writer = [](char16_t letter) {
        const kxString body(std::u16string(40, letter));
        for (int i = 0; i < kLines; ++i)
            kxLog::Print("%c%04d:%s", letter, i, body);
    };
    std::thread a(writer, u'A');
    std::thread b(writer, u'B');
    a.join();
    b.join();
    kxLog::Get().RemoveTarget(&target);

    int counts[2] = {0, 0};
    size_t start = 0;
    while (start < target.stream.size())
    {
        const size_t end = target.stream.find(u'\n', start);
        ASSERT_NE(end, std::u16string::npos);
        const std::u16string line = target.stream.substr(start, end - start);
        ASSERT_EQ(line.size(), 46u);
        const char16_t letter = line[0];
        ASSERT_TRUE(letter == u'A' || letter == u'B');
        EXPECT_EQ(line.substr(6), std::u16string(40, letter));
        const int expectedNumber = counts[letter - u'A']++;
        EXPECT_EQ(kxString(line.substr(1, 4)).ToInt(), expectedNumber); // in order per thread
        start = end + 1;
    }
    EXPECT_EQ(counts[0], kLines);
    EXPECT_EQ(counts[1], kLines);
}

namespace
{
// A log file stand-in: it takes the lines logged before it was added.
struct RecordingFile : RecordingTarget
{
    bool TakesEarlierLines() const override { return true; }
};

// Lines kept from whatever ran before in this process go to a file that is added and withdrawn.
void DropKeptLines()
{
    RecordingFile drain;
    kxLog::Get().AddTarget(&drain);
    kxLog::Get().RemoveTarget(&drain);
}
} // namespace

TEST_F(LogTest, LinesLoggedBeforeTheFileOpensAreWrittenIntoIt)
{
    DropKeptLines();
    kxLog& log = kxLog::Get();
    log.AddTarget(&first); // the graphical console comes first
    first.SetLevel(KX_LOG_VERBOSE);
    kxLog::Print("^1version");
    kxLog::Verbose("verbose");
    kxLog::Info("info");

    // The file gets the log's level, and the kept lines up to it.
    log.SetLevels(KX_LOG_INFO);
    RecordingFile file;
    log.AddTarget(&file);
    kxLog::Print("after");
    EXPECT_EQ(file.lines, (std::vector<kxString>{u"^1version", u"info", u"after"}));
    EXPECT_EQ(first.lines.size(), 4u);

    // While a file is attached nothing is kept: a second file gets only what comes after it.
    RecordingFile second;
    log.AddTarget(&second);
    EXPECT_TRUE(second.lines.empty());
    log.RemoveTarget(&second);
    log.RemoveTarget(&file);
}

TEST_F(LogTest, OnlyTheMostRecentEarlierLinesAreKept)
{
    DropKeptLines();
    const int extra = 5;
    for (int i = 0; i < static_cast<int>(kxLog::kKeptLines) + extra; ++i)
        kxLog::Print("line %d", i);

    RecordingFile file;
    kxLog::Get().AddTarget(&file);
    ASSERT_EQ(file.lines.size(), kxLog::kKeptLines + 1);
    EXPECT_EQ(file.lines.front(), kxString(u"(5 earlier lines were not kept)"));
    EXPECT_EQ(file.lines[1], kxString(u"line 5"));
    kxLog::Get().RemoveTarget(&file);
}

TEST_F(LogTest, ErrorsAndWarningsAlsoGoToStandardErrorAsPlainText)
{
    kxLog::Get().AddTarget(&first);
    first.SetLevel(3);
    const struct
    {
        int standardErrorLevel;
        const char* expected;
    } cases[] = {
        {KX_LOG_WARNING, "Error in x\nwarn ^ing\n"},
        {KX_LOG_VERBOSE, "Error in x\nwarn ^ing\ninfo\nverbose\n"},
        {-1, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.standardErrorLevel);
        kxLog::Get().SetStandardErrorLevel(c.standardErrorLevel);
        testing::internal::CaptureStderr();
        kxLog::Print("^1Error^7 in x");
        kxLog::Warning("warn ^^ing");
        kxLog::Info("info");
        kxLog::Verbose("verbose");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected);
    }
    kxLog::Get().SetStandardErrorLevel(KX_LOG_WARNING);
    EXPECT_EQ(first.lines.size(), 12u); // the targets get every line regardless
}
