// A mission whose nodes form one chain of 20 000 links, in the shipped program on the shipped
// data ("-F -M -TEST -TEST"): the file nests every node in the one before it, 20 000 deep, and
// the game still reads it whole when the front end starts it through the loading screen; and
// when the mission starts, the chain fires whole, down to a counter at its end. Beside it a ring
// of two nodes with nothing to end it goes round as often as a node may run in one firing, and
// the log says once that they link back to themselves.
#include "app/Program.h"

#include "engine/Engine.h"
#include "frontend/LoadScreen.h"
#include "script/StartTrigger.h"
#include "script/triggers/CountTrigger.h"
#include "script/triggers/DummyTrigger.h"
#include "tests/app/ScriptedInputProgram.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/ScriptedInput.h"
#include "tools/missionmaker/MissionWriter.h"
#include "tools/playdata/PlayData.h"

#include <gtest/gtest.h>

namespace
{

constexpr int kDeepChainLinks = 20000;
constexpr int kDeepChainMaxUpdates = 2000;
// The counters at the chain's end and behind the ring, told apart by their compare values.
constexpr int32_t kChainEndMark = 1001;
constexpr int32_t kRingMark = 1002;
// Updates after the mission came up before the counters are read: the mission starts in them.
constexpr int kUpdatesToStart = 30;
const char16_t* const kDeepChainScript = u"Scripts\\DeepChain.kxScript";

class DeepChainRunner : public kxScriptedInput
{
public:
    void Update(float frameTime) override
    {
        if (++m_updates > kDeepChainMaxUpdates)
            kxEngine::Get().SetRunning(false);
        Step();
        kxScriptedInput::Update(frameTime);
    }

    bool loaded = false;
    int chainNodes = 0; // the chain's and the ring's nodes in the game scene once the mission plays
    int missionNodes = 0;
    int32_t chainEndCount = -1; // how often the counter at the chain's end was triggered
    int32_t ringCount = -1;

private:
    void Step()
    {
        kxGameScreen* screen = PlayingGameScreen();
        kxScriptGame* game = screen ? screen->GetCurrentGame() : nullptr;
        if (loaded && ++m_sinceLoaded == kUpdatesToStart && screen)
        {
            for (const auto& [id, entity] : screen->GetScene().GetEntities())
                if (entity->GetTypeId() == kxCountTrigger::TypeId)
                {
                    const auto& counter = static_cast<const kxCountTrigger&>(*entity);
                    (counter.compareValue == kChainEndMark ? chainEndCount : ringCount) = counter.currentCount;
                }
            kxEngine::Get().SetRunning(false);
        }
        if (loaded)
            return;
        if (game && game->scriptPath == kxString(kDeepChainScript))
        {
            loaded = true;
            for (const auto& [id, entity] : screen->GetScene().GetEntities())
            {
                chainNodes += entity->GetTypeId() == kxDummyTrigger::TypeId;
                missionNodes += entity->GetTypeId() == kxStartTrigger::TypeId;
            }
            return;
        }
        // As the front end starts a mission: the demo town and the script behind a loading screen.
        if (++m_frame == 10)
        {
            auto* loading = new kxLoadScreen();
            loading->worldPath = u"Maps\\World.KXW";
            loading->scriptPath = kxString(kDeepChainScript);
            kxEngine::Get().PushMLPFadeIn(loading, true);
        }
    }

    int m_updates = 0;
    int m_frame = 0;
    int m_sinceLoaded = 0;
};

TEST(DeepMissionTest, AChainOfTwentyThousandLinksLoadsAndFiresWholeInTheGame)
{
    kxTempFolder folder;
    ASSERT_TRUE(playdata::WritePlayData(folder.Path()));
    {
        missionmaker::MissionGraph graph;
        kxStartTrigger& mission = graph.Add<kxStartTrigger>();
        kxTrigger* previous = &mission;
        for (int i = 0; i < kDeepChainLinks; ++i)
            previous = &graph.AddAfter<kxDummyTrigger>(*previous);
        graph.AddAfter<kxCountTrigger>(*previous).compareValue = kChainEndMark;
        kxDummyTrigger& ringStart = graph.AddAfter<kxDummyTrigger>(mission);
        kxDummyTrigger& ringEnd = graph.AddAfter<kxDummyTrigger>(ringStart);
        missionmaker::MissionGraph::Link(ringEnd, ringStart);
        graph.AddAfter<kxCountTrigger>(ringEnd).compareValue = kRingMark;
        ASSERT_TRUE(graph.SaveFile(folder.HostPath("Scripts/DeepChain.kxScript"), {mission.GetId()}));
    }
    kxDataRootScope scope(folder);

    kxLogCapture log;
    kxScriptedInputProgram<DeepChainRunner> program;
    const ScriptedClock clock(100);
    // -W1: the warnings reach the log's targets.
    const char* argv[] = {"kerbside", "-F", "-M", "-TEST", "-TEST", "-W1"};
    EXPECT_EQ(program.Run(6, argv), 0);
    g_kxTestMode = 0;

    ASSERT_NE(program.input, nullptr);
    EXPECT_TRUE(program.input->loaded) << "the mission never came up";
    EXPECT_EQ(program.input->missionNodes, 1);
    EXPECT_EQ(program.input->chainNodes, kDeepChainLinks + 2);
    EXPECT_EQ(log.CountContaining(u"contains errors"), 0);
    EXPECT_EQ(program.input->chainEndCount, 1) << "the chain fires whole, once";
    EXPECT_EQ(program.input->ringCount, kMaxTriggersPerNode) << "the ring runs as often as a node may";
    EXPECT_EQ(log.CountContaining(u"kxTrigger: the triggers set off from one node"), 1);
    EXPECT_EQ(log.CountContaining(u"link back to themselves: node"), 1);
}

} // namespace
