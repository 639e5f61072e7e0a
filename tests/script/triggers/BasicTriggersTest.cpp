// The control-flow nodes: enable and disable, pass-through and delay, the counter with its
// operators and texts, the key wait, the random choice, the countdown with its texts, and each
// node's fields through a saved and re-read script.
#include "engine/core/Random.h"
#include "engine/scene/FrameMessages.h"
#include "script/triggers/CountTrigger.h"
#include "script/triggers/DummyTrigger.h"
#include "script/triggers/EnableTrigger.h"
#include "script/triggers/KeyTrigger.h"
#include "script/triggers/RandomTrigger.h"
#include "script/triggers/TimeTrigger.h"
#include "tests/script/ScriptTestSupport.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/ScriptedInput.h"
#include "tools/missionmaker/MissionWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace
{

using missionmaker::MissionGraph;

// Nodes of one kind or another in a counting scene, with recording nodes as their links.
struct NodeScene
{
    CountingScene scene{100};
    Journal journal;
    std::vector<std::unique_ptr<kxEntity>> nodes;

    template <typename Node, typename... Arguments>
    Node& Add(Arguments&&... arguments)
    {
        nodes.push_back(std::make_unique<Node>(std::forward<Arguments>(arguments)...));
        scene.AddEntity(nodes.back().get());
        return static_cast<Node&>(*nodes.back());
    }
    RecordingNode& Recorder(const char* label) { return Add<RecordingNode>(&journal, label); }
};

void Reset(kxEntity& node)
{
    uint8_t payload = 0;
    node.HandleMessage(kxTriggerReset_Type().id, &payload, 1, 0);
}

void Tick(kxEntity& node, float seconds)
{
    node.HandleMessage(kxUpdate_Type().id, &seconds, sizeof(seconds), 0);
}

std::string Text(kxEntity& node, int32_t mode)
{
    kxString text("unchanged");
    kxTriggerTextRequest request{&text, mode};
    node.HandleMessage(kxTriggerText_Type().id, &request, sizeof(request), 0);
    return text.ToNarrow();
}

bool Enabled(kxEntity& node)
{
    uint8_t enabled = 0;
    node.HandleMessage(kxTriggerEnabled_Type().id, &enabled, 1, 0);
    return enabled != 0;
}

TEST(SwitchNodesTest, EnableAndDisableSwitchTheirLinksWithoutTriggeringThem)
{
    NodeScene f;
    RecordingNode& a = f.Recorder("A");
    RecordingNode& b = f.Recorder("B");
    auto& off = f.Add<kxDisableTrigger>();
    auto& on = f.Add<kxEnableTrigger>();
    off.Links() = {a.GetId(), 4711, b.GetId()};
    on.Links() = {b.GetId()};

    Trigger(off);
    EXPECT_FALSE(Enabled(a));
    EXPECT_FALSE(Enabled(b));
    Trigger(on);
    EXPECT_TRUE(Enabled(b));
    EXPECT_TRUE(f.journal.empty());

    // A switched-off switch does nothing.
    off.Disable();
    Trigger(off);
    EXPECT_TRUE(Enabled(b));
}

TEST(PassThroughNodesTest, DelayRunsAfterItsSiblingsAndDummyPassesResetsOn)
{
    NodeScene f;
    RecordingNode& source = f.Recorder("source");
    auto& delay = f.Add<kxDelayTrigger>();
    auto& dummy = f.Add<kxDummyTrigger>();
    RecordingNode& late = f.Recorder("late");
    RecordingNode& early = f.Recorder("early");
    auto& counter = f.Add<kxCountTrigger>();
    counter.startCount = 5;
    delay.Links() = {late.GetId()};
    dummy.Links() = {early.GetId(), counter.GetId()};
    source.Links() = {delay.GetId(), dummy.GetId()};

    source.FireOwnLinks(0);

    EXPECT_EQ(f.journal, (Journal{"early", "late"}));
    EXPECT_EQ(late.senders, std::vector<int32_t>{source.GetId()});

    // Resets go through a dummy node, enabled or not, but not through a delay node.
    dummy.Disable();
    Reset(dummy);
    EXPECT_EQ(counter.currentCount, 5);
    delay.Links() = {counter.GetId()};
    counter.currentCount = 9;
    Reset(delay);
    EXPECT_EQ(counter.currentCount, 9);
}

TEST(PassThroughNodesTest, DummyNodesInARingPassAResetRoundOnce)
{
    NodeScene f;
    auto& first = f.Add<kxDummyTrigger>();
    auto& second = f.Add<kxDummyTrigger>();
    auto& counter = f.Add<kxCountTrigger>();
    counter.startCount = 3;
    first.Links() = {second.GetId()};
    second.Links() = {first.GetId(), counter.GetId()};

    Reset(first);

    EXPECT_EQ(counter.currentCount, 3);
}

// Scripts whose dummy nodes link back to themselves, with no count to end the loop: one firing
// ends within the tick, stopped by how often a node may run or how much one firing may do, with
// one log line naming the ring, and the graph still fires normally afterwards.
TEST(PassThroughNodesTest, TriggersThatComeBackToThemselvesStopWithALogLine)
{
    struct Case
    {
        const char* what;
        int nodes;
        bool everyToEvery; // otherwise each links to the next, the last to the first
    };
    const Case cases[] = {{"a ring of two", 2, false}, {"a ring of five", 5, false}, {"twelve all linked", 12, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MissionGraph graph;
        std::vector<kxDummyTrigger*> dummies;
        for (int i = 0; i < c.nodes; ++i)
            dummies.push_back(&graph.Add<kxDummyTrigger>());
        for (int i = 0; i < c.nodes; ++i)
            for (int j = 0; j < c.nodes; ++j)
                if (c.everyToEvery ? i != j : j == (i + 1) % c.nodes)
                    MissionGraph::Link(*dummies[size_t(i)], *dummies[size_t(j)]);

        Journal journal; // before the scene, whose nodes write to it as they go
        OwningScene scene;
        std::vector<int32_t> roots;
        ASSERT_TRUE(ReadScriptBytes(scene, graph.Save({dummies[0]->GetId()}), roots));
        auto* first = dynamic_cast<kxDummyTrigger*>(scene.Find(roots.at(0)));
        ASSERT_NE(first, nullptr);
        auto* recorder = new RecordingNode(&journal, "reached");
        scene.AddEntity(recorder);
        first->Links().push_back(recorder->GetId());

        for (int firing = 0; firing < 2; ++firing)
        {
            kxLogCapture log;
            journal.clear();
            Trigger(*first);
            EXPECT_EQ(log.CountContaining(kxString("link back to themselves")), 1) << "firing " << firing;
            EXPECT_EQ(log.lines.size(), 1u) << "firing " << firing;
            EXPECT_LE(journal.size(), size_t(kMaxTriggersPerNode)) << "firing " << firing;
            // Where every node links to every other the ring takes all one firing may do before the
            // first node's last link comes round.
            EXPECT_EQ(journal.empty(), c.everyToEvery) << "firing " << firing;
        }
    }
}

// Graphs without a ring: a chain far longer than a plain recursion of its firings would take
// fires whole and says nothing; layers of two, each node linking to both of the next, reach the
// last layer along very many paths, and that is what the log names.
TEST(PassThroughNodesTest, AChainFiresWholeAndAFanOutIsStoppedForItsOwnCause)
{
    struct Case
    {
        const char* what;
        int layers;
        int width;
        const char* logged; // none: the firing runs whole
    };
    const Case cases[] = {
        {"a chain of 30000", 30000, 1, nullptr},
        {"40 layers of two", 40, 2, "reach node"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        NodeScene f;
        kxDummyTrigger& first = f.Add<kxDummyTrigger>();
        std::vector<kxTrigger*> layer = {&first};
        for (int i = 0; i < c.layers; ++i)
        {
            std::vector<kxTrigger*> next;
            for (int k = 0; k < c.width; ++k)
                next.push_back(&f.Add<kxDummyTrigger>());
            for (kxTrigger* from : layer)
                for (kxTrigger* to : next)
                    from->Links().push_back(to->GetId());
            layer = next;
        }
        RecordingNode& end = f.Recorder("end");
        for (kxTrigger* from : layer)
            from->Links().push_back(end.GetId());

        kxLogCapture log;
        Trigger(first);
        if (c.logged == nullptr)
        {
            EXPECT_EQ(f.journal, Journal{"end"});
            EXPECT_TRUE(log.lines.empty()) << log.lines.front().ToNarrow();
        }
        else
        {
            EXPECT_EQ(log.lines.size(), 1u);
            EXPECT_EQ(log.CountContaining(kxString(c.logged)), 1);
            EXPECT_EQ(log.CountContaining(kxString("link back to themselves")), 0);
        }
    }
}

// A node that makes something (here: a recording node that asks, as the makers do) inside a
// ring makes what one firing may make, however often the ring comes round; in a graph where
// every node links to every other, the same. A node beside the ring runs with each round of the
// node it hangs from, and the log names the ring and the refused maker once each.
TEST(PassThroughNodesTest, ARingThroughAMakerMakesWhatOneFiringMay)
{
    struct Case
    {
        const char* what;
        int dummies;       // the dummies d0..dn-1; d0 is the root, triggered from outside
        bool everyToEvery; // otherwise d0 -> d1 -> ... -> maker -> d0
    };
    const Case cases[] = {{"root and maker", 1, false}, {"a ring of five", 4, false}, {"all linked", 8, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        NodeScene f;
        std::vector<kxTrigger*> ring;
        for (int i = 0; i < c.dummies; ++i)
            ring.push_back(&f.Add<kxDummyTrigger>());
        RecordingNode& maker = f.Recorder("reached");
        maker.onTrigger = [&f](RecordingNode& self) {
            if (FiringMayCreate(self.GetId(), "maker"))
                f.journal.push_back("made");
            self.FireOwnLinks(0);
        };
        RecordingNode& beside = f.Recorder("beside");
        ring.push_back(&maker);
        for (size_t i = 0; i < ring.size(); ++i)
            for (size_t j = 0; j < ring.size(); ++j)
                if (c.everyToEvery ? i != j : j == (i + 1) % ring.size())
                    ring[i]->Links().push_back(ring[j]->GetId());
        ring[0]->Links().push_back(beside.GetId());

        for (int firing = 0; firing < 2; ++firing)
        {
            kxLogCapture log;
            f.journal.clear();
            Trigger(*ring[0]);
            EXPECT_EQ(std::count(f.journal.begin(), f.journal.end(), "made"), kMaxCreationsPerFiring)
                << "firing " << firing;
            EXPECT_GT(std::count(f.journal.begin(), f.journal.end(), "reached"), kMaxCreationsPerFiring);
            // Beside the ring, once for every round of the node it hangs from.
            const auto beside = std::count(f.journal.begin(), f.journal.end(), "beside");
            EXPECT_GE(beside, 1) << "firing " << firing;
            EXPECT_LE(beside, kMaxTriggersPerNode) << "firing " << firing;
            EXPECT_EQ(log.CountContaining(kxString("link back to themselves")), 1) << "firing " << firing;
            EXPECT_EQ(log.CountContaining(kxString("maker: node")), 1) << "firing " << firing;
            EXPECT_EQ(log.lines.size(), 2u) << "firing " << firing;
        }
    }
}

// A count node looped back to itself, through a dummy or straight, passes on as often as its
// count allows and then ends the loop itself: nothing is logged. Firing is re-entrant, so each
// round runs inside the one before.
TEST(CountNodeTest, ACountedLoopPassesOnItsCount)
{
    struct Case
    {
        const char* what;
        int32_t count;
        bool throughDummy; // otherwise the count node links to itself
    };
    const Case cases[] = {{"5 through a dummy", 5, true},
                          {"1000 through a dummy", 1000, true},
                          {"1000 straight back", 1000, false},
                          {"as many as a node may run", kMaxTriggersPerNode - 1, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        NodeScene f;
        auto& counter = f.Add<kxCountTrigger>();
        RecordingNode& after = f.Recorder("after");
        after.onTrigger = [](RecordingNode&) {};
        counter.op = kxCountTrigger::ParseOperator(kxString("<"));
        counter.compareValue = c.count;
        if (c.throughDummy)
        {
            auto& dummy = f.Add<kxDummyTrigger>();
            dummy.Links() = {counter.GetId()};
            counter.Links() = {after.GetId(), dummy.GetId()};
        }
        else
            counter.Links() = {after.GetId(), counter.GetId()};

        kxLogCapture log;
        Trigger(counter, 42);

        EXPECT_EQ(after.senders, std::vector<int32_t>(size_t(c.count), 42));
        EXPECT_EQ(counter.currentCount, c.count + 1);
        EXPECT_TRUE(log.lines.empty()) << log.lines.front().ToNarrow();
        // Reset, the loop runs its count again.
        Reset(counter);
        after.senders.clear();
        Trigger(counter, 42);
        EXPECT_EQ(after.senders.size(), size_t(c.count));
    }
}

TEST(CountNodeTest, OperatorsCompareTheCountBeforeItGrows)
{
    struct Case
    {
        const char* text;
        int32_t count;
        int32_t value;
        bool passes;
    };
    const Case cases[] = {
        {"==", 3, 3, true}, {"==", 2, 3, false},       {"!=", 2, 3, true},      {"!=", 3, 3, false},
        {"<", 2, 3, true},  {"<", 3, 3, false},        {">", 4, 3, true},       {">", 3, 3, false},
        {"<=", 3, 3, true}, {"<=", 4, 3, false},       {">=", 3, 3, true},      {">=", 2, 3, false},
        {"%", 6, 3, true},  {"%", 7, 3, false},        {"%", 0, 3, true},       {"%", -6, 3, true},
        {"%", 5, 0, false}, {"%", INT_MIN, -1, false}, {"%", INT_MIN, 2, true}, {"<", INT_MIN, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.count) + " " + c.text + " " + std::to_string(c.value));
        NodeScene f;
        RecordingNode& next = f.Recorder("next");
        auto& counter = f.Add<kxCountTrigger>();
        counter.Links() = {next.GetId()};
        counter.op = kxCountTrigger::ParseOperator(kxString(c.text));
        EXPECT_EQ(kxCountTrigger::OperatorText(counter.op), kxString(c.text));
        counter.currentCount = c.count;
        counter.compareValue = c.value;

        Trigger(counter, 42);

        EXPECT_EQ(next.senders, c.passes ? std::vector<int32_t>{42} : std::vector<int32_t>{});
        EXPECT_EQ(counter.currentCount, c.count + 1);
    }
}

TEST(CountNodeTest, UnknownOperatorsReadAsEqual)
{
    EXPECT_EQ(kxCountTrigger::OperatorText(7), kxString("=="));
    EXPECT_EQ(kxCountTrigger::OperatorText(-1), kxString("=="));
    EXPECT_EQ(kxCountTrigger::ParseOperator(kxString("=>")), 0);
    EXPECT_FALSE(kxCountTrigger::Passes(9, 1, 1));
}

TEST(CountNodeTest, ResetStartsTheCountAgainAndTheCountWraps)
{
    NodeScene f;
    RecordingNode& next = f.Recorder("next");
    auto& counter = f.Add<kxCountTrigger>();
    counter.Links() = {next.GetId()};
    counter.startCount = counter.currentCount = 2;
    counter.compareValue = 2;
    counter.op = kxCountTrigger::Equal;

    Trigger(counter);
    Trigger(counter);
    Reset(counter);
    Trigger(counter);
    EXPECT_EQ(next.senders.size(), 2u);

    // Disabled: the triggering is ignored and the count kept.
    counter.Disable();
    Trigger(counter);
    EXPECT_EQ(counter.currentCount, 3);

    counter.Enable();
    counter.currentCount = INT_MAX;
    Trigger(counter);
    EXPECT_EQ(counter.currentCount, INT_MIN);
}

TEST(CountNodeTest, Texts)
{
    NodeScene f;
    auto& counter = f.Add<kxCountTrigger>();
    counter.currentCount = 2;
    counter.compareValue = 5;

    EXPECT_EQ(Text(counter, 0), "2");
    EXPECT_EQ(Text(counter, 1), "3");
    EXPECT_EQ(Text(counter, 2), "2/5");
    EXPECT_EQ(Text(counter, 3), "unchanged");
}

TEST(KeyNodeTest, FiresOnceOnTheFirstMatchingKeyAfterBeingArmed)
{
    ScopedMissionHost host;
    kxScriptedInput input;
    host.input = &input;
    NodeScene f;
    RecordingNode& next = f.Recorder("next");
    auto& key = f.Add<kxKeyTrigger>();
    key.Links() = {next.GetId()};
    const auto press = [&](int32_t code) {
        input.Tap(code);
        input.Update(0.01f);
        key.HandleMessage(kxUserInput_Type().id, nullptr, 0, 0);
    };

    press(57);
    EXPECT_TRUE(next.senders.empty()) << "not armed";

    Trigger(key);
    press(30); // not one of its keys
    EXPECT_TRUE(next.senders.empty());
    press(28);
    press(28);
    EXPECT_EQ(next.senders, std::vector<int32_t>{key.GetId()});

    // Reset disarms; disabling an armed node does not.
    Trigger(key);
    Reset(key);
    press(57);
    Trigger(key);
    key.Disable();
    press(156);
    EXPECT_EQ(next.senders.size(), 2u);
}

TEST(KeyNodeTest, ModesAskForPressesReleasesOrHeldKeys)
{
    struct Case
    {
        int32_t mode;
        bool firesOnPress;
        bool firesWhileHeld;
        bool firesOnRelease;
        bool firesOnTap; // press and release inside one update: a held key was held for a moment
    };
    for (const Case& c : {Case{0, true, false, false, true}, Case{1, false, false, true, true},
                          Case{2, true, true, false, true}, Case{3, false, false, false, false}})
    {
        SCOPED_TRACE(c.mode);
        ScopedMissionHost host;
        kxScriptedInput input;
        host.input = &input;
        NodeScene f;
        RecordingNode& next = f.Recorder("next");
        auto& key = f.Add<kxKeyTrigger>();
        key.Links() = {next.GetId()};
        key.keyCodes = {30};
        key.mode = c.mode;
        const auto step = [&](auto post) {
            Trigger(key);
            next.senders.clear();
            post();
            input.Update(0.01f);
            key.HandleMessage(kxUserInput_Type().id, nullptr, 0, 0);
            return !next.senders.empty();
        };

        EXPECT_EQ(step([&] { input.Press(30); }), c.firesOnPress);
        EXPECT_EQ(step([] {}), c.firesWhileHeld);
        EXPECT_EQ(step([&] { input.Release(30); }), c.firesOnRelease);
        EXPECT_EQ(step([&] { input.Tap(30); }), c.firesOnTap);
    }
}

TEST(RandomNodeTest, TriggersEachEnabledLinkAtMostOnce)
{
    NodeScene f;
    RecordingNode& a = f.Recorder("A");
    RecordingNode& b = f.Recorder("B");
    RecordingNode& c = f.Recorder("C");
    RecordingNode& d = f.Recorder("D");
    b.Disable();
    d.Disable();
    auto& random = f.Add<kxRandomTrigger>();
    random.count = 3;
    random.Links() = {a.GetId(), b.GetId(), c.GetId(), d.GetId()};

    for (uint32_t seed : {1u, 2u, 3u, 4u})
    {
        kxSeedRand(seed);
        f.journal.clear();
        Trigger(random, 42);
        std::sort(f.journal.begin(), f.journal.end());
        EXPECT_EQ(f.journal, (Journal{"A", "C"}));
    }
    EXPECT_EQ(a.senders.back(), 42);

    random.count = 0;
    f.journal.clear();
    Trigger(random);
    EXPECT_TRUE(f.journal.empty());
}

// A random node that chooses itself, straight or through another random node, is a ring like
// any other: the firing ends, and says why once.
TEST(RandomNodeTest, RandomNodesThatChooseEachOtherEndWithALogLine)
{
    NodeScene f;
    RecordingNode& beside = f.Recorder("beside");
    beside.onTrigger = [](RecordingNode&) {};
    auto& first = f.Add<kxRandomTrigger>();
    auto& second = f.Add<kxRandomTrigger>();
    first.count = 2;
    second.count = 2;
    first.Links() = {first.GetId(), second.GetId(), beside.GetId()};
    second.Links() = {first.GetId()};

    for (uint32_t seed : {1u, 2u, 3u})
    {
        kxSeedRand(seed);
        kxLogCapture log;
        Trigger(first, 42);
        // Outside a firing, each of the two choices is a firing of its own: one line each at most.
        EXPECT_GE(log.CountContaining(kxString("link back to themselves")), 1) << seed;
        EXPECT_LE(log.lines.size(), 2u) << seed;
        EXPECT_EQ(log.CountContaining(kxString("kxTrigger: the triggers set off from one node")),
                  int(log.lines.size()))
            << seed;
    }
    EXPECT_GE(beside.senders.size(), 1u);
}

TEST(RandomNodeTest, DrawsFromTheProgramsGeneratorAndKeepsTheOrderOfTheRest)
{
    NodeScene f;
    RecordingNode& a = f.Recorder("A");
    RecordingNode& b = f.Recorder("B");
    RecordingNode& c = f.Recorder("C");
    RecordingNode& d = f.Recorder("D");
    auto& random = f.Add<kxRandomTrigger>();
    random.count = 4;
    random.Links() = {a.GetId(), b.GetId(), c.GetId(), d.GetId()};
    // Seed 1 draws 41, 18467, 6334, 26500: 41 % 4 = 1 (B of ABCD), 18467 % 3 = 2 (D of ACD),
    // 6334 % 2 = 0 (A of AC), then C.
    kxSeedRand(1);
    Trigger(random);
    EXPECT_EQ(f.journal, (Journal{"B", "D", "A", "C"}));
}

TEST(RandomNodeTest, SubjectsComeFromCountRandomLinksEnabledOrNot)
{
    NodeScene f;
    RecordingNode& a = f.Recorder("A");
    RecordingNode& b = f.Recorder("B");
    a.subjects = {1};
    b.subjects = {2};
    b.Disable();
    auto& random = f.Add<kxRandomTrigger>();
    random.count = 5;
    random.Links() = {a.GetId(), b.GetId()};

    std::vector<int32_t> subjects{99};
    EXPECT_EQ(GetTriggerTargets(&f.scene, random.GetId(), subjects, 0), 1);

    std::sort(subjects.begin(), subjects.end());
    EXPECT_EQ(subjects, (std::vector<int32_t>{1, 2, 99}));
}

TEST(TimeNodeTest, CountsDownAndFiresOnce)
{
    NodeScene f;
    RecordingNode& next = f.Recorder("next");
    auto& timer = f.Add<kxTimeTrigger>();
    timer.Links() = {next.GetId()};
    timer.duration = 1.0f;

    Tick(timer, 0.5f); // not started
    Trigger(timer);
    Tick(timer, 0.5f);
    EXPECT_TRUE(next.senders.empty());
    Trigger(timer); // restarts
    Tick(timer, 0.75f);
    EXPECT_TRUE(next.senders.empty());
    Tick(timer, 0.25f);
    Tick(timer, 0.25f);
    EXPECT_EQ(next.senders, std::vector<int32_t>{timer.GetId()});
    EXPECT_EQ(timer.remaining, 0.0f);
}

TEST(TimeNodeTest, ZeroDurationResetAndDisabling)
{
    NodeScene f;
    RecordingNode& next = f.Recorder("next");
    auto& timer = f.Add<kxTimeTrigger>();
    auto& off = f.Add<kxDisableTrigger>();
    timer.Links() = {next.GetId()};
    off.Links() = {timer.GetId()};

    // Zero duration: the next tick fires.
    Trigger(timer);
    Tick(timer, 1.0f / 75.0f);
    EXPECT_EQ(next.senders.size(), 1u);

    // Reset stops a running countdown without firing.
    timer.duration = 2.0f;
    Trigger(timer);
    Reset(timer);
    Tick(timer, 5.0f);
    EXPECT_EQ(next.senders.size(), 1u);

    // Disabled while running, it still fires; disabled, it does not start.
    Trigger(timer);
    Trigger(off);
    Tick(timer, 2.0f);
    EXPECT_EQ(next.senders.size(), 2u);
    Trigger(timer);
    Tick(timer, 2.0f);
    EXPECT_EQ(next.senders.size(), 2u);
}

TEST(TimeNodeTest, TextsAroundTheMinute)
{
    struct Case
    {
        float duration;
        float remaining;
        const char* elapsed;
        const char* left;
        const char* both;
    };
    const Case cases[] = {
        {45.0f, 10.5f, "34.5", "10.5", "34.5/45.0"}, {60.0f, 60.0f, "0.0", "60.0", "0.0/60.0"},
        {90.0f, 30.0f, "1:00", "0:30", "1:00/1:30"}, {137.5f, 62.0f, "1:15", "1:02", "1:15/2:17"},
        {61.0f, 70.0f, "0:00", "1:10", "0:00/1:01"}, // negative elapsed counts as 0
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.duration);
        NodeScene f;
        auto& timer = f.Add<kxTimeTrigger>();
        timer.duration = c.duration;
        timer.remaining = c.remaining;

        EXPECT_EQ(Text(timer, 0), c.elapsed);
        EXPECT_EQ(Text(timer, 1), c.left);
        EXPECT_EQ(Text(timer, 2), c.both);
        EXPECT_EQ(Text(timer, -1), "unchanged");
    }
}

// Every node's fields survive a save and a read; the runtime state starts afresh.
TEST(BasicNodeFilesTest, FieldsSurviveASavedScript)
{
    MissionGraph graph;
    auto& count = graph.Add<kxCountTrigger>();
    count.startCount = -4;
    count.compareValue = 9;
    count.op = kxCountTrigger::GreaterOrEqual;
    count.currentCount = 77;
    auto& key = graph.Add<kxKeyTrigger>();
    key.mode = kxKeyTrigger::Held;
    key.keyCodes = {30, 31};
    key.armed = 1;
    auto& random = graph.Add<kxRandomTrigger>();
    random.count = 3;
    auto& timer = graph.Add<kxTimeTrigger>();
    timer.duration = 12.5f;
    timer.remaining = 3.0f;
    auto& enable = graph.Add<kxEnableTrigger>();
    auto& disable = graph.Add<kxDisableTrigger>();
    auto& dummy = graph.Add<kxDummyTrigger>();
    auto& delay = graph.Add<kxDelayTrigger>();
    MissionGraph::Link(count, key);
    MissionGraph::Link(key, random);
    MissionGraph::Link(random, timer);
    MissionGraph::Link(timer, enable);
    MissionGraph::Link(enable, disable);
    MissionGraph::Link(disable, dummy);
    MissionGraph::Link(dummy, delay);
    MissionGraph::Link(delay, count);

    OwningScene scene;
    std::vector<int32_t> roots;
    ASSERT_TRUE(ReadScriptBytes(scene, graph.Save({count.GetId()}), roots));
    ASSERT_EQ(roots.size(), 1u);

    // Follow the chain of links back to the start.
    std::vector<kxEntity*> chain;
    int32_t id = roots[0];
    for (int i = 0; i < 8; ++i)
    {
        auto* node = dynamic_cast<kxTrigger*>(scene.Find(id));
        ASSERT_NE(node, nullptr);
        chain.push_back(node);
        ASSERT_EQ(node->GetLinks().size(), 1u);
        id = node->GetLinks()[0];
    }
    EXPECT_EQ(id, roots[0]);
    const int32_t classes[] = {kxCountTrigger::TypeId, kxKeyTrigger::TypeId,    kxRandomTrigger::TypeId,
                               kxTimeTrigger::TypeId,  kxEnableTrigger::TypeId, kxDisableTrigger::TypeId,
                               kxDummyTrigger::TypeId, kxDelayTrigger::TypeId};
    for (size_t i = 0; i < chain.size(); ++i)
        EXPECT_EQ(chain[i]->GetTypeId(), classes[i]) << i;

    const auto& readCount = static_cast<kxCountTrigger&>(*chain[0]);
    EXPECT_EQ(readCount.startCount, -4);
    EXPECT_EQ(readCount.compareValue, 9);
    EXPECT_EQ(readCount.op, kxCountTrigger::GreaterOrEqual);
    EXPECT_EQ(readCount.currentCount, -4);
    const auto& readKey = static_cast<kxKeyTrigger&>(*chain[1]);
    EXPECT_EQ(readKey.mode, kxKeyTrigger::Held);
    EXPECT_EQ(readKey.keyCodes, (std::vector<int32_t>{30, 31}));
    EXPECT_EQ(readKey.armed, 0);
    EXPECT_EQ(static_cast<kxRandomTrigger&>(*chain[2]).count, 3);
    const auto& readTimer = static_cast<kxTimeTrigger&>(*chain[3]);
    EXPECT_EQ(readTimer.duration, 12.5f);
    EXPECT_EQ(readTimer.remaining, 0.0f);
}

TEST(BasicNodeFilesTest, AKeyCountLargerThanTheFileReadsNoKeys)
{
    MissionGraph graph;
    auto& key = graph.Add<kxKeyTrigger>();
    key.keyCodes = {30};
    std::vector<uint8_t> bytes = graph.Save({key.GetId()});
    // The key count follows the mode, after the header, the root reference and the class id.
    const size_t countAt = ScriptHeader(0, 1).size() + 4 + 4 + 4;
    const std::vector<uint8_t> huge = Int32Bytes({0x7fffffff});
    std::copy(huge.begin(), huge.end(), bytes.begin() + static_cast<std::ptrdiff_t>(countAt));
    kxLogCapture log;
    OwningScene scene;
    std::vector<int32_t> roots;

    // Reading stops at the count; the node read up to it stays, without keys.
    ASSERT_TRUE(ReadScriptBytes(scene, bytes, roots));
    ASSERT_EQ(scene.EntityCount(), 1);
    auto* read = dynamic_cast<kxKeyTrigger*>(scene.Find(roots.at(0)));
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->keyCodes.empty());
    EXPECT_EQ(log.CountContaining(kxString("could be read only in part: at byte ") +
                                  kxString(std::to_string(countAt).c_str()) + kxString(" ")),
              1);
}

} // namespace
