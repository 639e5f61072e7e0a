// A mission whose nodes form one chain of 20 000 links, in the shipped program on the shipped
// data ("-F -M -TEST -TEST"): the file nests every node in the one before it, 20 000 deep, and
// the game still reads it whole when the front end starts it through the loading screen.
#include "app/Program.h"

#include "engine/Engine.h"
#include "frontend/LoadScreen.h"
#include "script/StartTrigger.h"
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
    int chainNodes = 0; // the chain's nodes in the game scene once the mission plays
    int missionNodes = 0;

private:
    void Step()
    {
        if (loaded)
            return; // counted; the program ends after this frame
        kxGameScreen* screen = PlayingGameScreen();
        kxScriptGame* game = screen ? screen->GetCurrentGame() : nullptr;
        if (game && game->scriptPath == kxString(kDeepChainScript))
        {
            loaded = true;
            for (const auto& [id, entity] : screen->GetScene().GetEntities())
            {
                chainNodes += entity->GetTypeId() == kxDummyTrigger::TypeId;
                missionNodes += entity->GetTypeId() == kxStartTrigger::TypeId;
            }
            kxEngine::Get().SetRunning(false);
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
};

TEST(DeepMissionTest, AChainOfTwentyThousandLinksLoadsWholeInTheGame)
{
    kxTempFolder folder;
    ASSERT_TRUE(playdata::WritePlayData(folder.Path()));
    {
        missionmaker::MissionGraph graph;
        kxStartTrigger& mission = graph.Add<kxStartTrigger>();
        kxTrigger* previous = &mission;
        for (int i = 0; i < kDeepChainLinks; ++i)
            previous = &graph.AddAfter<kxDummyTrigger>(*previous);
        ASSERT_TRUE(graph.SaveFile(folder.HostPath("Scripts/DeepChain.kxScript"), {mission.GetId()}));
    }
    kxDataRootScope scope(folder);

    kxLogCapture log;
    kxScriptedInputProgram<DeepChainRunner> program;
    const ScriptedClock clock(100);
    const char* argv[] = {"kerbside", "-F", "-M", "-TEST", "-TEST"};
    EXPECT_EQ(program.Run(5, argv), 0);
    g_kxTestMode = 0;

    ASSERT_NE(program.input, nullptr);
    EXPECT_TRUE(program.input->loaded) << "the mission never came up";
    EXPECT_EQ(program.input->missionNodes, 1);
    EXPECT_EQ(program.input->chainNodes, kDeepChainLinks);
    EXPECT_EQ(log.CountContaining(u"contains errors"), 0);
}

} // namespace
