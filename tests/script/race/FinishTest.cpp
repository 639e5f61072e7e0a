// The race finish: the race clock, laps and the final lap, places and their tie-break, the
// wrecked and timed-out racers, catch-up, the record lists, the result and the continue flow,
// and the node's fields across the data versions.
#include "script/race/Finish.h"

#include "engine/scene/FrameMessages.h"
#include "script/race/Checkpoint.h"
#include "script/race/RaceMessages.h"
#include "tests/script/ScriptCarFixtures.h"
#include "tests/script/ScriptTestSupport.h"
#include "tests/support/ScriptedInput.h"
#include "tools/missionmaker/MissionWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace
{

using missionmaker::MissionGraph;

struct RaceScene
{
    ScopedMissionHost host;
    kxScriptedInput input;
    CountingScene scene{100};
    Journal journal;
    std::vector<std::unique_ptr<kxEntity>> owned;
    RecordingNode* sources = nullptr;
    kxFinish* finish = nullptr;
    kxCheckpoint* line = nullptr;

    RaceScene()
    {
        host.input = &input;
        sources = &Add<RecordingNode>(&journal, "sources");
        finish = &Add<kxFinish>();
        finish->racerSources = {sources->GetId()};
        line = &Add<kxCheckpoint>();
    }
    template <typename T, typename... Arguments>
    T& Add(Arguments&&... arguments)
    {
        owned.push_back(std::make_unique<T>(std::forward<Arguments>(arguments)...));
        scene.AddEntity(owned.back().get());
        return static_cast<T&>(*owned.back());
    }
    FakeRacer& Racer(const char* name, bool computer = false)
    {
        FakeRacer& car = Add<FakeRacer>(&journal, name, computer);
        sources->subjects.push_back(car.GetId());
        return car;
    }
    void Reset()
    {
        uint8_t payload = 0;
        finish->HandleMessage(kxTriggerReset_Type().id, &payload, 1, 0);
    }
    void Tick(float seconds) { finish->HandleMessage(kxUpdate_Type().id, &seconds, sizeof(seconds), 0); }
    // The line reports the car crossing.
    void Cross(const FakeRacer& car)
    {
        kxTriggerFinishRecord record{car.GetId(), line->GetId()};
        finish->HandleMessage(kxTriggerFinish_Type().id, &record, sizeof(record), 0);
    }
    void Confirm()
    {
        input.Tap(28);
        input.Update(0.01f);
        finish->HandleMessage(kxUserInput_Type().id, nullptr, 0, 0);
    }
    const kxFinish::RacerRecord& Row(const FakeRacer& car)
    {
        for (const kxFinish::RacerRecord& row : finish->GetRacers())
            if (row.entityId == car.GetId())
                return row;
        throw std::runtime_error("no row");
    }
};

TEST(FinishTest, ResetBuildsTheTableOfCarsAndTheClockStartsBelowZero)
{
    RaceScene f;
    FakeRacer& human = f.Racer("human");
    FakeRacer& computer = f.Racer("computer", true);
    f.sources->subjects.push_back(f.line->GetId()); // not a car: no row
    EXPECT_FALSE(f.finish->IsRaceRunning());

    f.Reset();

    ASSERT_EQ(f.finish->GetRacers().size(), 2u);
    EXPECT_EQ(f.Row(human).human, 1);
    EXPECT_EQ(f.Row(computer).human, 0);
    EXPECT_EQ(f.finish->GetRaceClock(), -3.0f);
    EXPECT_TRUE(f.finish->IsRaceRunning());
    EXPECT_EQ(f.host.tables, std::vector<std::string>{"Race"});
    f.finish->RestartRace();
    EXPECT_EQ(f.finish->GetRaceClock(), 0.0f);
    EXPECT_EQ(std::count(kxFinish::List().begin(), kxFinish::List().end(), f.finish), 1);
}

TEST(FinishTest, LapsFinishTheRaceAndTheFinalLapIsAnnounced)
{
    struct Case
    {
        int32_t laps;
        int32_t finalLapAnnouncedAfter; // crossing number, 0 for never
    };
    for (const Case& c : {Case{1, 0}, Case{2, 1}, Case{3, 2}})
    {
        SCOPED_TRACE(c.laps);
        RaceScene f;
        FakeRacer& player = f.Racer("player");
        f.host.localCarId = player.GetId();
        f.finish->lapCount = c.laps;
        f.host.lapTimes = {{"fast", 1.0f}}; // no lap record to announce over the final lap
        RecordingNode& lapLink = f.Add<RecordingNode>(&f.journal, "lap link");
        std::vector<int32_t> crossed;
        lapLink.onTrigger = [&](RecordingNode& node) { GetTriggerTargets(&f.scene, node.senders.back(), crossed, 0); };
        f.finish->lapLinks = {lapLink.GetId()};
        f.finish->RestartRace();

        for (int32_t lap = 1; lap <= c.laps; ++lap)
        {
            f.host.sounds.clear();
            f.Tick(10.0f * float(lap));
            f.Cross(player);
            const bool finalLap = lap == c.finalLapAnnouncedAfter;
            EXPECT_EQ(std::count(f.host.sounds.begin(), f.host.sounds.end(), "FinalLap.WAV"), finalLap ? 1 : 0) << lap;
            if (finalLap)
            {
                EXPECT_EQ(f.finish->GetMessage(), kxString("text 60051"));
            }
        }

        const kxFinish::RacerRecord& row = f.Row(player);
        EXPECT_EQ(row.finished, 1);
        EXPECT_EQ(row.place, 0);
        EXPECT_EQ(crossed, std::vector<int32_t>(size_t(c.laps - 1), player.GetId()));
        ASSERT_EQ(row.lapTimes.size(), size_t(c.laps));
        EXPECT_EQ(row.lapTimes.back(), 10.0f * float(c.laps));
        EXPECT_TRUE(f.finish->HasPlayerFinished());
        EXPECT_EQ(f.finish->GetResult(), 1);
        EXPECT_EQ(f.host.finishCameras, 1);
        EXPECT_EQ(f.line->soundFlag, 0) << "the finish gave its own sound";
        EXPECT_NE(std::find(f.journal.begin(), f.journal.end(), "player stopped"), f.journal.end());

        // Taken across the line again after the finish: no lap more, no record, no lap link.
        const size_t lapRecords = f.host.lapTimes.size(), raceRecords = f.host.raceTimes.size();
        f.Tick(0.5f);
        f.Cross(player);
        EXPECT_EQ(f.Row(player).lapTimes.size(), size_t(c.laps));
        EXPECT_EQ(f.Row(player).lapsCompleted, c.laps);
        EXPECT_EQ(f.host.lapTimes.size(), lapRecords);
        EXPECT_EQ(f.host.raceTimes.size(), raceRecords);
        EXPECT_EQ(crossed.size(), size_t(c.laps - 1));
    }
}

TEST(FinishTest, PlacesGoByCheckpointsThenDistanceAndTheOnesBehindGetBoost)
{
    RaceScene f;
    FakeRacer& leader = f.Racer("leader", true);
    FakeRacer& near = f.Racer("near");
    FakeRacer& far = f.Racer("far", true);
    kxCheckpoint& gate = f.Add<kxCheckpoint>();
    gate.position = {0.0f, 0.0f, 0.0f};
    for (FakeRacer* car : {&leader, &near, &far})
        car->next = {gate.GetId()};
    leader.passed = 3;
    near.passed = far.passed = 2;
    near.position = {0.0f, 0.0f, 30.0f};
    far.position = {0.0f, 0.0f, 40.0f};
    f.host.localCarId = near.GetId();
    f.finish->RestartRace();

    f.Tick(1.0f);

    EXPECT_EQ(f.Row(leader).place, 0);
    EXPECT_EQ(f.Row(near).place, 1);
    EXPECT_EQ(f.Row(far).place, 2);
    EXPECT_EQ(f.Row(near).distance, 30.0f);
    EXPECT_FLOAT_EQ(near.racePosition, 1.0f - 1.0f / 3.0f);
    EXPECT_EQ(leader.boost, 0.0f);
    EXPECT_FLOAT_EQ(near.boost, 0.0010416667f);
    EXPECT_FLOAT_EQ(far.boost, 2.0f * 0.0010416667f);
    EXPECT_EQ(far.driverPlace, 2);

    // The human gets in gear, which starts the computer racers, and takes the lead: the
    // leader is told a human overtook it.
    near.gear = 1;
    near.passed = 4;
    f.Tick(1.0f);
    EXPECT_TRUE(leader.countdownEnded);
    EXPECT_EQ(f.Row(near).place, 0);
    EXPECT_EQ(f.Row(leader).place, 1);
    EXPECT_NE(std::find(f.journal.begin(), f.journal.end(), "leader overtaken"), f.journal.end());
}

TEST(FinishTest, WreckedAndTimedOutRacersDropOut)
{
    // The local player's wreck offline ends the race as lost.
    {
        RaceScene f;
        FakeRacer& player = f.Racer("player");
        FakeRacer& other = f.Racer("other", true);
        f.host.localCarId = player.GetId();
        f.finish->RestartRace();
        player.health = 0.0f;
        other.passed = 1;

        f.Tick(0.1f);

        EXPECT_EQ(f.Row(player).wrecked, 1);
        EXPECT_EQ(f.Row(player).place, 1) << "still ranked by its progress";
        EXPECT_EQ(player.racePosition, 0.0f);
        EXPECT_TRUE(f.finish->HasPlayerFinished());
        EXPECT_EQ(f.finish->GetResult(), -1);

        // A wreck that left the game keeps its name in the result table.
        f.scene.RemoveEntity(&player);
        f.Tick(0.1f);
        kxRenderPass pass;
        pass.pass = 31;
        f.host.localCarId = other.GetId();
        f.finish->HandleMessage(kxRender_Type().id, &pass, sizeof(pass), 0);
        EXPECT_NE(std::find(f.host.drawn.begin(), f.host.drawn.end(), "2. player"), f.host.drawn.end());
    }
    // A computer racer's time running out counts only once a human's has.
    RaceScene f;
    FakeRacer& human = f.Racer("human");
    FakeRacer& computer = f.Racer("computer", true);
    f.finish->RestartRace();
    computer.timeLeft = 0.0f;
    f.Tick(0.1f);
    EXPECT_EQ(f.Row(computer).outOfTime, 0);

    human.timeLeft = -1.0f;
    f.Tick(0.1f);
    EXPECT_EQ(f.Row(computer).outOfTime, 1);
    EXPECT_EQ(f.Row(human).outOfTime, 1);
    EXPECT_EQ(f.finish->GetResult(), -1);
}

TEST(FinishTest, RecordListsKeepTheFastestTimes)
{
    struct Case
    {
        const char* name;
        std::vector<float> before;
        float time;
        size_t capacity;
        int32_t index;
        std::vector<float> after;
    };
    const Case cases[] = {
        {"empty list", {}, 50.0f, 10, 0, {50.0f}},
        {"fastest", {40.0f, 60.0f}, 30.0f, 10, 0, {30.0f, 40.0f, 60.0f}},
        {"in between", {40.0f, 60.0f}, 50.0f, 10, 1, {40.0f, 50.0f, 60.0f}},
        {"slower than all, room left: kept at the end", {40.0f, 60.0f}, 70.0f, 10, 2, {40.0f, 60.0f, 70.0f}},
        {"slower than all, full", {1, 2, 3, 4, 5}, 6.0f, 5, -1, {1, 2, 3, 4, 5}},
        {"pushes the slowest out", {1, 2, 3, 4, 5}, 2.5f, 5, 2, {1, 2, 2.5f, 3, 4}},
        {"equal to an entry goes after it", {40.0f}, 40.0f, 10, 1, {40.0f, 40.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<RecordingMissionHost::Record> list;
        for (float t : c.before)
            list.push_back({"", t});

        const kxRecordPlace place = InsertRecordTime(list, RecordingMissionHost::Record{"new", c.time}, c.capacity);

        EXPECT_EQ(place.index, c.index);
        EXPECT_EQ(place.listWasEmpty, c.before.empty());
        std::vector<float> after;
        for (const auto& r : list)
            after.push_back(r.time);
        EXPECT_EQ(after, c.after);
    }
}

TEST(FinishTest, ThePlayersRecordsAreSignalled)
{
    RaceScene f;
    FakeRacer& player = f.Racer("player");
    f.host.localCarId = player.GetId();
    f.finish->lapCount = 2;
    f.host.raceTimes = {{"old", 100.0f}};
    f.host.lapTimes = {{"old", 15.0f}};
    f.finish->RestartRace();

    f.Tick(20.0f);
    f.Cross(player); // lap 20: slower than the lap record, kept behind it without a signal
    EXPECT_EQ(f.host.lapTimes.size(), 2u);
    f.Tick(10.0f);
    f.Cross(player); // lap 10 is a lap record, but the race of 30 is a track record

    EXPECT_EQ(f.host.raceTimes.front().time, 30.0f);
    EXPECT_EQ(f.host.raceTimes.front().name, "player");
    EXPECT_EQ(f.host.lapTimes.front().time, 10.0f);
    EXPECT_EQ(std::count(f.host.sounds.begin(), f.host.sounds.end(), "TrackRecord.WAV"), 1);
    EXPECT_EQ(std::count(f.host.sounds.begin(), f.host.sounds.end(), "LapRecord.WAV"), 0);
}

TEST(FinishTest, ALapRecordOnTheLastLapIsALineOfTheResultNotOverThePlace)
{
    RaceScene f;
    FakeRacer& player = f.Racer("player");
    f.host.localCarId = player.GetId();
    f.finish->lapCount = 1;
    f.finish->RestartRace();
    f.Tick(12.0f);
    f.Cross(player); // the mission's first lap time: a lap record, shown whatever the result
    ASSERT_EQ(f.finish->GetMessage(), kxString("text 60052"));
    ASSERT_TRUE(f.finish->HasPlayerFinished());

    kxRenderPass pass;
    pass.pass = 31;
    f.Tick(0.2f);
    f.finish->HandleMessage(kxRender_Type().id, &pass, sizeof(pass), 0);
    EXPECT_TRUE(f.host.centreMessages.empty()) << "the centre message would cover the place";
    const auto drawnText = [&f](const std::string& text) {
        const auto found = std::find_if(f.host.raceTexts.begin(), f.host.raceTexts.end(),
                                        [&text](const auto& placed) { return placed.text == text; });
        return found == f.host.raceTexts.end() ? nullptr : &*found;
    };
    const auto* record = drawnText("text 60052");
    ASSERT_NE(record, nullptr) << "the lap record is not told";
    // No other text of the middle overlaps its line.
    for (const auto& other : f.host.raceTexts)
    {
        if (&other == record || other.anchor != record->anchor)
            continue;
        const bool apart = other.y + float(other.style) <= record->y || record->y + float(record->style) <= other.y;
        EXPECT_TRUE(apart) << other.text << " at " << other.y << " over the record at " << record->y;
    }

    // Once it has faded the result stands alone.
    f.Tick(3.0f);
    f.host.raceTexts.clear();
    f.finish->HandleMessage(kxRender_Type().id, &pass, sizeof(pass), 0);
    EXPECT_EQ(drawnText("text 60052"), nullptr);
    EXPECT_NE(drawnText("text 60010"), nullptr);
}

TEST(FinishTest, ConfirmingShowsTheRecordsAndThenFiresTheResultLinks)
{
    for (bool humanWins : {true, false})
    {
        SCOPED_TRACE(humanWins);
        RaceScene f;
        FakeRacer& player = f.Racer("player");
        FakeRacer& computer = f.Racer("computer", true);
        f.host.localCarId = player.GetId();
        RecordingNode& won = f.Add<RecordingNode>(&f.journal, "won");
        RecordingNode& lost = f.Add<RecordingNode>(&f.journal, "lost");
        f.finish->Links() = {won.GetId()};
        f.finish->lostLinks = {lost.GetId()};
        f.finish->RestartRace();
        f.Tick(12.0f);
        f.Cross(humanWins ? player : computer);
        if (!humanWins)
        {
            // The player still races: the race is open and confirming does nothing.
            EXPECT_EQ(f.finish->GetResult(), 0);
            f.Confirm();
            EXPECT_EQ(f.host.panelsOpened, 0);
            f.Cross(player);
        }
        ASSERT_EQ(f.finish->GetResult(), humanWins ? 1 : -1);

        // The result screen names the place.
        kxRenderPass pass;
        pass.pass = 31;
        f.finish->HandleMessage(kxRender_Type().id, &pass, sizeof(pass), 0);
        const std::string place = humanWins ? "text 60010" : "text 60013"; // first, last
        EXPECT_NE(std::find(f.host.drawn.begin(), f.host.drawn.end(), place), f.host.drawn.end());
        // This finish has no prize caption: key 0 draws nothing.
        EXPECT_EQ(std::find(f.host.drawn.begin(), f.host.drawn.end(), "text 0"), f.host.drawn.end());

        f.Confirm();
        EXPECT_EQ(f.host.panelsOpened, 1);
        EXPECT_TRUE(won.senders.empty() && lost.senders.empty());
        // The panel covers the result screen.
        f.host.drawn.clear();
        f.finish->HandleMessage(kxRender_Type().id, &pass, sizeof(pass), 0);
        EXPECT_TRUE(f.host.drawn.empty());
        f.Confirm();
        EXPECT_EQ(won.senders.size(), humanWins ? 1u : 0u);
        EXPECT_EQ(lost.senders.size(), humanWins ? 0u : 1u);
    }
}

TEST(FinishTest, ThePanelsOkButtonGoesOnWithoutAKey)
{
    RaceScene f;
    FakeRacer& player = f.Racer("player");
    f.host.localCarId = player.GetId();
    RecordingNode& won = f.Add<RecordingNode>(&f.journal, "won");
    f.finish->Links() = {won.GetId()};
    f.finish->RestartRace();
    f.Tick(12.0f);
    f.Cross(player);
    f.Confirm();
    ASSERT_EQ(f.host.panelsOpened, 1);

    f.input.Update(0.01f); // the confirm press is over
    f.finish->HandleMessage(kxUserInput_Type().id, nullptr, 0, 0);
    EXPECT_TRUE(won.senders.empty()) << "no key and no OK yet";
    f.host.panelContinues = true;
    f.input.Update(0.01f);
    f.finish->HandleMessage(kxUserInput_Type().id, nullptr, 0, 0);
    EXPECT_EQ(won.senders.size(), 1u);
}

TEST(FinishTest, AFinishedNetworkPlayerWatchesTheHumansStillRacing)
{
    for (bool network : {true, false})
    {
        SCOPED_TRACE(network);
        RaceScene f;
        f.host.hasClient = network;
        FakeRacer& player = f.Racer("player");
        f.Racer("computer", true);
        FakeRacer& second = f.Racer("second");
        FakeRacer& third = f.Racer("third");
        f.host.localCarId = player.GetId();
        f.finish->RestartRace();
        f.Tick(10.0f);
        f.Cross(player);
        ASSERT_TRUE(f.finish->HasPlayerFinished());
        ASSERT_EQ(f.finish->GetResult(), 0);

        f.Tick(4.9f);
        EXPECT_TRUE(f.host.followed.empty()) << "five seconds first";
        f.Tick(0.2f);
        const auto confirmAndTick = [&f] {
            f.input.Tap(57);
            f.input.Update(0.01f);
            f.Tick(0.1f);
        };
        confirmAndTick();
        confirmAndTick(); // round the table, past the computer and the player
        if (!network)
        {
            EXPECT_TRUE(f.host.followed.empty()) << "offline nobody is watched";
            continue;
        }
        EXPECT_EQ(f.host.followed, (std::vector<int32_t>{second.GetId(), third.GetId(), second.GetId()}));
        // Once the race is decided the camera stays.
        f.Cross(second);
        f.Cross(third);
        ASSERT_NE(f.finish->GetResult(), 0);
        confirmAndTick();
        EXPECT_EQ(f.host.followed.size(), 3u);
    }
}

TEST(FinishTest, GapsAreReadFromWhereTheOtherRacerWas)
{
    const std::vector<kxFinish::HistoryEntry> history = {
        {0.0f, 0, 50.0f}, {2.0f, 0, 20.0f}, {5.0f, 1, 80.0f}, {7.0f, 1, 30.0f}};
    struct Case
    {
        int32_t progress;
        float distance;
        float now;
        bool found;
        float seconds;
    };
    const Case cases[] = {
        {1, 35.0f, 7.0f, true, 0.0f}, // the latest entry itself
        {1, 75.0f, 7.0f, true, 2.0f},
        {0, 25.0f, 7.0f, true, 5.0f},
        {2, 10.0f, 7.0f, false, 0.0f}, // never got that far
        // A racer standing since its last entry (finished, parked past the line): the gap grows
        // with the race time, it does not shrink as the other racer draws on.
        {1, 35.0f, 30.0f, true, 23.0f},
        {0, 25.0f, 30.0f, true, 28.0f},
    };
    for (const Case& c : cases)
    {
        float seconds = -1.0f;
        EXPECT_EQ(kxFinish::TimeSincePassed(history, c.progress, c.distance, c.now, seconds), c.found) << c.progress;
        if (c.found)
        {
            EXPECT_EQ(seconds, c.seconds) << c.progress << " at " << c.distance;
        }
    }

    // On the grid from the countdown's start (the race clock 3 s below 0): the racers behind are
    // 0 behind until the start, then as far as the time since the start.
    const std::vector<kxFinish::HistoryEntry> grid = {{-3.0f, 0, 400.0f}};
    for (const auto& [now, expected] : {std::pair{-2.5f, 0.0f}, std::pair{-0.1f, 0.0f}, std::pair{1.5f, 1.5f}})
    {
        float seconds = -1.0f;
        ASSERT_TRUE(kxFinish::TimeSincePassed(grid, 0, 460.0f, now, seconds));
        EXPECT_EQ(seconds, expected) << "at " << now;
    }
}

TEST(FinishTest, LanguageFormatsTakeOneValueAndMinutesAreWhole)
{
    const struct
    {
        const char* pattern;
        const char* filled;
    } formats[] = {
        {"Top speed %.0f km/h", "Top speed 123 km/h"},
        {"%d%% faster", "123% faster"},
        {"%s behind", "123 behind"},
        {"%s and %s", "123 and %s"}, // a second conversion is text, not an argument
        {"no value", "no value"},
        {"cut off %", "cut off %"},
    };
    for (const auto& f : formats)
        EXPECT_EQ(FillLanguageFormat(kxString(f.pattern), kxString("123")).ToNarrow(), f.filled) << f.pattern;

    const struct
    {
        float seconds;
        const char* text;
    } times[] = {{0.0f, "0:00"},   {59.9f, "0:59"}, {60.0f, "1:00"},
                 {125.5f, "2:05"}, {-3.0f, "0:00"}, {600.0f, "10:00"},
                 // Times no race makes (a damaged record): never a cast out of range.
                 {std::nanf(""), "0:00"}, {-INFINITY, "0:00"}, {INFINITY, "100000:00"}, {3e38f, "100000:00"}};
    for (const auto& t : times)
        EXPECT_EQ(FormatMinutesSeconds(t.seconds).ToNarrow(), t.text) << t.seconds;
}

TEST(FinishTest, RaceTimesAndMessageFade)
{
    EXPECT_EQ(FormatRaceTime(75.5f).ToNarrow(), "1:15.50");
    EXPECT_EQ(FormatRaceTime(62.25f).ToNarrow(), "1:02.25");
    EXPECT_EQ(FormatRaceTime(-4.0f).ToNarrow(), "0:00.00");
    // A time that rounds up to the next second or minute carries over.
    EXPECT_EQ(FormatRaceTime(9.996f).ToNarrow(), "0:10.00");
    EXPECT_EQ(FormatRaceTime(119.998f).ToNarrow(), "2:00.00");
    EXPECT_FLOAT_EQ(RaceMessageAlpha(0.95f), 0.5f);
    EXPECT_EQ(RaceMessageAlpha(0.8f), 1.0f);
    EXPECT_FLOAT_EQ(RaceMessageAlpha(0.375f), 0.5f);
}

TEST(FinishTest, FieldsAcrossTheDataVersions)
{
    for (int32_t version : {kxScriptDataVersion, 34, 33})
    {
        SCOPED_TRACE(version);
        const bool old = version < kxFinish::kBonusGate;
        MissionGraph graph;
        kxFinish& finish = graph.Add<kxFinish>();
        RecordingNode& a = graph.Add<RecordingNode>(nullptr, "a");
        finish.lapCount = 3;
        if (!old)
        {
            finish.lostLinks = {a.GetId()};
            finish.lapLinks = {a.GetId(), a.GetId()};
            finish.racerSources = {a.GetId()};
            finish.bonusModelName = "Models\\Cup.KXM";
            finish.bonusText = 123;
        }
        std::vector<uint8_t> bytes = graph.Save({finish.GetId()}, version);
        if (old)
        {
            // An older editor wrote no bonus fields: they follow the header, the root
            // reference with its class id, the lap count and three empty lists.
            const size_t at = ScriptHeader(0, 1).size() + 4 + 4 + 4 + 3 * 4;
            bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                        bytes.begin() + static_cast<std::ptrdiff_t>(at + 8));
        }
        OwningScene scene;
        std::vector<int32_t> roots;
        ASSERT_TRUE(ReadScriptBytes(scene, bytes, roots));
        auto* read = dynamic_cast<kxFinish*>(scene.Find(roots.at(0)));
        ASSERT_NE(read, nullptr);

        EXPECT_EQ(read->lapCount, 3);
        EXPECT_EQ(read->lostLinks.size(), old ? 0u : 1u);
        EXPECT_EQ(read->lapLinks.size(), old ? 0u : 2u);
        EXPECT_EQ(read->racerSources.size(), old ? 0u : 1u);
        EXPECT_EQ(read->bonusModelName, kxString(old ? "Models\\Bonus.KXM" : "Models\\Cup.KXM"));
        EXPECT_EQ(read->bonusText, old ? 0 : 123);
    }
}

// A finish destroyed while a broadcast runs (a script clean) waits to be deleted, but closes the
// panel it opened and leaves the finish list at once: a race started meanwhile by the next
// mission never reaches it.
TEST(FinishTest, ADestroyedFinishClosesItsPanelAndLeavesTheListBeforeItGoes)
{
    RaceScene f;
    FakeRacer& player = f.Racer("player");
    f.host.localCarId = player.GetId();
    f.finish->RestartRace();
    f.Tick(5.0f);
    f.Cross(player);
    f.Confirm();
    ASSERT_EQ(f.host.panelsOpened, 1);
    // The scene deletes it from here.
    for (std::unique_ptr<kxEntity>& entity : f.owned)
        if (entity.get() == f.finish)
            (void)entity.release();
    const int32_t id = f.finish->GetId();
    f.scene.BeginBroadcast();

    uint8_t destroy = 0;
    f.finish->HandleMessage(kxTriggerDestroy_Type().id, &destroy, sizeof(destroy), 0);

    EXPECT_EQ(std::count(kxFinish::List().begin(), kxFinish::List().end(), f.finish), 0);
    EXPECT_EQ(f.host.panelsClosed, 1);
    f.scene.EndBroadcast();
    EXPECT_EQ(f.scene.Find(id), nullptr);
}

} // namespace
