// The showcase sample mission played headless on a game screen with the game's own script
// loader: part one slows the game down under its cut-scene bars, its picture leads to the
// script clean and link, and part two runs with none of part one's nodes left.
#include "engine/files/FileSource.h"
#include "script/NodeFactory.h"
#include "script/StartTrigger.h"
#include "script/presentation/CutSceneBars.h"
#include "script/presentation/ScreenImage.h"
#include "script/presentation/ShowModel.h"
#include "script/triggers/ScriptClean.h"
#include "script/triggers/TimeScalar.h"
#include "tests/script/ScriptTestSupport.h"
#include "tests/support/FileFixtures.h"
#include "tests/world/GameTestSupport.h"
#include "tools/missionmaker/ShowcaseMission.h"

#include <gtest/gtest.h>

namespace
{

template <typename Kind>
std::vector<Kind*> FindAll(kxScene& scene)
{
    std::vector<Kind*> found;
    for (const auto& [id, entity] : scene.GetEntities())
        if (auto* kind = dynamic_cast<Kind*>(entity))
            found.push_back(kind);
    return found;
}

TEST(ShowcaseMissionTest, PartOneSlowsDownThenHandsOverToPartTwo)
{
    kxTempFolder folder;
    kxDataRootScope root{folder};
    ASSERT_TRUE(missionmaker::WriteShowcaseMission(folder.Path()));
    AddFileSource(std::make_unique<kxFolderSource>(folder.Path()));

    RecordingGameServices services;
    kxScriptLoader loader;
    kxEngine engine;
    kxGameScreen screen{engine, nullptr, &services, nullptr, &loader};
    engine.SwitchMLP(&screen, false);
    ScopedMissionHost host;
    host.gameScene = &screen.GetScene();
    kxScene& scene = screen.GetScene();

    auto* game = new kxScriptGame(screen, u"Scripts\\Showcase.kxScript");
    scene.AddEntity(game);
    screen.SetCurrentGame(game);
    game->LoadScript(u"Scripts\\Showcase.kxScript");
    game->StartScript();
    ASSERT_EQ(FindAll<kxTimeScalar>(scene).size(), 1u);
    ASSERT_EQ(FindAll<kxCutSceneBars>(scene).size(), 1u);
    EXPECT_EQ(FindAll<kxCutSceneBars>(scene)[0]->active, 1);

    // A frame of 1/30 s at a time, as the game runs them, until part two has started.
    float slowest = 1.0f;
    bool pictureShown = false;
    int frames = 0;
    for (; frames < 900 && FindAll<kxShowModel>(scene).empty(); ++frames)
    {
        screen.UpdateFrame(1.0f / 30.0f);
        slowest = std::min(slowest, screen.gameTimeScale);
        for (kxScreenImage* image : FindAll<kxScreenImage>(scene))
            pictureShown = pictureShown || image->IsRunning();
    }
    const missionmaker::ShowcaseSlowMotion slow;
    EXPECT_EQ(slowest, slow.scale);
    EXPECT_TRUE(pictureShown);
    // The slow moment and the picture take their time in real seconds.
    EXPECT_GT(frames, static_cast<int>(30.0f * (slow.fadeIn + slow.wait + 2.5f)));

    // Part two alone: its mission node, the arrow on the scooter's node, and its flash.
    const std::vector<kxStartTrigger*> missions = FindAll<kxStartTrigger>(scene);
    ASSERT_EQ(missions.size(), 1u);
    EXPECT_EQ(missions[0]->GetSettings().internalName, kxString("Showcase2"));
    EXPECT_TRUE(FindAll<kxTimeScalar>(scene).empty());
    EXPECT_TRUE(FindAll<kxCutSceneBars>(scene).empty());
    EXPECT_TRUE(FindAll<kxScriptClean>(scene).empty());
    ASSERT_EQ(FindAll<kxShowModel>(scene).size(), 1u);
    EXPECT_EQ(FindAll<kxShowModel>(scene)[0]->nodeList.size(), 1u);
    EXPECT_EQ(screen.gameTimeScale, 1.0f);
    for (int i = 0; i < 30; ++i)
        screen.UpdateFrame(1.0f / 30.0f);

    engine.SwitchMLP(nullptr, false);
    ClearFileSources();
}

} // namespace
