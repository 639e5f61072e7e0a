/*
 * Drives the game screen by hand, passing frame times and commands in and comparing what comes out
 * with worked results. The evidence is gathered by recorders: an entity put into the screen's
 * scene writes the tick messages it gets into a journal, and the services object notes what the
 * screen asks of it. Ticks are derived from the frame time, the tick rate and the game's time
 * scale, so the expected journals follow from those three numbers. Loading, starting a game,
 * running frames, ending the game and closing the screen are covered, mostly with a new rig for
 * each case so that no state carries over.
 */
#include "tests/world/GameTestSupport.h"

#include "engine/net/ClientScene.h"
#include "engine/net/NetClient.h"
#include "engine/net/NetServer.h"
#include "render/Texture.h"
#include "tests/support/NullVideo.h"
#include "tests/world/WorldTestSupport.h"
#include "tools/worldmaker/DemoCity.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Writes "<name> <message> <payload>" for kxUserInput, kxUpdate and kxFinalUpdate.
class TickProbe : public kxEntity
{
    KX_ENTITY_CLASS(TickProbe, kxEntity)
public:
    TickProbe(Journal& journal, std::string name) : journal(journal), name(std::move(name)) {}

    // Held by reference, so the journal has to outlive the probe; the tests declare it first.
    Journal& journal;
    std::string name;

private:
    // std::to_string prints six decimals, so 0.02f becomes "0.020000". Expected lines must be
    // built with the same function or the texts won't match.
    void Note(const char* message, float payload)
    {
        journal.push_back(name + " " + message + " " + std::to_string(payload));
    }
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
    {
        map.On(kxUserInput_Type(), [](ThisClass& self, const float& step) { self.Note("input", step); });
        map.On(kxUpdate_Type(), [](ThisClass& self, const float& tick) { self.Note("update", tick); });
        map.On(kxFinalUpdate_Type(), [](ThisClass& self, const float& tick) { self.Note("final", tick); });
    }
};

// Counts the lines that contain part anywhere, each line once. Callers put a space on both sides
// of the message word, so that only the middle word of "probe update 0.020000" matches and not a
// piece of a name.
int32_t CountLines(const Journal& journal, const std::string& part)
{
    int32_t count = 0;
    for (const std::string& line : journal)
        count += line.find(part) != std::string::npos ? 1 : 0;
    return count;
}

// One call of RunLoadStep makes one call of the current step and returns (finished steps + the
// step's own fraction) / 9. A step is finished only when it answers 1. The eleven step calls bring
// the progress to 9/9 with the screen still not loaded; a twelfth call runs no step, returns 1 and
// sets the loaded mark.
TEST(GameScreen, LoadStepsReportOverallProgressAndRunOncePerProgram)
{
    GameRig rig;
    // Step 3 (index 2) takes three calls, one of them just short of done.
    std::vector<std::vector<float>> answers(9, std::vector<float>{1.0f});
    // If 0.9999 were taken for done, this step would get two calls instead of three and the counts
    // below would differ.
    answers[2] = {0.5f, 0.9999f, 1.0f};
    std::vector<size_t> calls(9, 0);
    std::vector<kxGameScreen::LoadStep> steps;
    for (size_t i = 0; i < answers.size(); ++i)
        steps.push_back([&, i](kxWorldScene&, int32_t& cursor) {
            // These steps never write their cursor, so it has to be 0 on each call, also when step
            // 3 is called again and when a new step begins.
            EXPECT_EQ(cursor, 0);
            return answers[i][calls[i]++];
        });
    rig.screen.ReplaceLoadSteps(std::move(steps));

    std::vector<float> progress;
    while (!rig.screen.IsLoaded())
        progress.push_back(rig.screen.RunLoadStep());

    const std::vector<float> expected = {
        1.0f / 9,
        2.0f / 9,
        2.0f / 9 + 0.5f / 9,
        2.0f / 9 + 0.9999f / 9,
        3.0f / 9,
        4.0f / 9,
        5.0f / 9,
        6.0f / 9,
        7.0f / 9,
        8.0f / 9,
        9.0f / 9,
        1.0f,
    };
    // Asserted, because the loop below indexes progress by the length of expected.
    ASSERT_EQ(progress.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_FLOAT_EQ(progress[i], expected[i]) << "call " << i;
    EXPECT_EQ(calls, (std::vector<size_t>{1, 1, 3, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(rig.services.lensFlares, 1);

    // The next game finds the world loaded.
    rig.screen.SetLoaded(false);
    // Taking the loaded mark away does not rewind the steps: a single call is enough, no step runs
    // again and the lens flares are not made a second time.
    EXPECT_EQ(rig.screen.RunLoadStep(), 1.0f);
    EXPECT_TRUE(rig.screen.IsLoaded());
    EXPECT_EQ(calls, (std::vector<size_t>{1, 1, 3, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(rig.services.lensFlares, 1);
}

// At 50 ticks a second a tick lasts 0.02 s. A frame of 0.03 s starts a second tick although only
// 0.01 s of it is left, so the journal holds two full rounds of input, update and final update.
TEST(GameScreen, TicksBroadcastInputUpdateAndFinalUpdateInOrder)
{
    GameRig rig;
    Journal journal;
    TickProbe probe(journal, "probe");
    rig.screen.GetScene().AddEntity(&probe);
    ASSERT_TRUE(rig.screen.GetWorld().SetTickRate(50.0f));

    rig.screen.UpdateFrame(0.03f);

    // The first input carries 0: no physics step has run yet.
    const std::string tick = std::to_string(0.02f);
    const Journal expected = {
        "probe input " + std::to_string(0.0f),
        "probe update " + tick,
        "probe final " + tick,
        "probe input " + tick,
        "probe update " + tick,
        "probe final " + tick,
    };
    EXPECT_EQ(journal, expected);
    // The probe is a local declared after the rig and is destroyed before it, so it has to leave
    // the scene first.
    rig.screen.GetScene().RemoveEntity(&probe);
}

// All cases use a 0.03 s frame at 0.02 s a tick. Playing gives two ticks; at half speed the frame
// counts as 0.015 s and still starts one. Paused or holding, the input message goes out once and
// no update follows.
TEST(GameScreen, PauseAndHoldRunOnlyTheInputStep)
{
    struct Case
    {
        const char* name;
        bool paused, holding;
        float gameTimeScale;
        int32_t inputs, updates;
    };
    const Case cases[] = {
        {"playing", false, false, 1.0f, 2, 2},
        {"slowed", false, false, 0.5f, 1, 1},
        {"paused", true, false, 1.0f, 1, 0},
        {"holding", false, true, 1.0f, 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameRig rig;
        Journal journal;
        TickProbe probe(journal, "probe");
        rig.screen.GetScene().AddEntity(&probe);
        ASSERT_TRUE(rig.screen.GetWorld().SetTickRate(50.0f));
        rig.screen.paused = c.paused;
        rig.screen.holding = c.holding;
        rig.screen.gameTimeScale = c.gameTimeScale;

        rig.screen.UpdateFrame(0.03f);

        EXPECT_EQ(CountLines(journal, " input "), c.inputs);
        EXPECT_EQ(CountLines(journal, " update "), c.updates);
        EXPECT_EQ(CountLines(journal, " final "), c.updates);
        // The fade of the state that is on grows by the frame time even though no tick ran; the
        // other one stays at 0.
        EXPECT_FLOAT_EQ(rig.screen.pauseFade, c.paused ? 0.03f : 0.0f);
        EXPECT_FLOAT_EQ(rig.screen.holdFade, c.holding ? 0.03f : 0.0f);
        rig.screen.GetScene().RemoveEntity(&probe);
    }
}

TEST(GameScreen, UpdateFollowsTheGameCameraAndGrowsTheSmoothing)
{
    GameRig rig;
    kxScriptGame& game = rig.StartGame();
    auto* camera = dynamic_cast<TestCamera*>(rig.screen.GetGameCamera());
    ASSERT_NE(camera, nullptr);
    // Kept as a number, because the camera object is gone once the second game has started and can
    // then only be looked up by id.
    const int32_t cameraId = camera->GetId();
    EXPECT_TRUE(camera->mainCamera);
    EXPECT_EQ(rig.screen.GetWorld().renderCamera, &camera->camera);

    // Starting from 9, two frames of growth would give 11; the 10 expected below shows that the
    // depth stops there.
    rig.engine.SetSmoothingDepth(9);
    rig.screen.UpdateFrame(0.01f);
    rig.screen.UpdateFrame(0.01f);
    EXPECT_EQ(camera->updates, 2);
    EXPECT_EQ(rig.engine.GetSmoothingDepth(), 10);

    // A second game replaces the camera.
    game.Destroy();
    rig.StartGame();
    EXPECT_EQ(rig.screen.GetScene().Find(cameraId), nullptr);
    ASSERT_NE(rig.screen.GetGameCamera(), nullptr);
    EXPECT_NE(rig.screen.GetGameCamera()->GetEntity().GetId(), cameraId);

    rig.screen.Close();
    EXPECT_EQ(rig.engine.GetSmoothingDepth(), 1);
}

// Ending a game has to undo everything a match set up: the racers and their ids in the global
// list, the game itself, both transports and the handlers that point at the game.
TEST(GameScreen, EndGameLeavesTheGameAndClosesTheTransports)
{
    GameRig rig;
    kxScriptGame& game = rig.StartGame();
    kxServerScene& scene = rig.screen.GetScene();
    Journal journal;
    for (const char* name : {"racer 1", "racer 2"})
    {
        auto* racer = new ProbeEntity(&journal, name);
        scene.AddEntity(racer);
        GlobalPlayerList().push_back(racer->GetId());
    }
    kxClientScene clientScene;
    auto client = std::make_unique<kxNetClient>();
    // The scene gets the raw pointer before the move below empties client. The screen then owns
    // the transport and the scene only refers to it, so the scene must have let go of it once
    // EndGame has freed it.
    clientScene.SetTransport(client.get());
    rig.screen.SetNetworkClient(std::move(client), &clientScene);
    kxServerScene hostScene;
    auto server = std::make_unique<kxNetServer>();
    hostScene.SetTransport(server.get());
    rig.screen.SetNetworkServer(std::move(server), &hostScene);
    // As in a match: the network scenes hand unaddressed frames to the running game.
    hostScene.SetDefaultHandler(&game);
    clientScene.SetDefaultHandler(&game);

    rig.screen.EndGame();
    // Carries out the deletions that are still queued, so that the journal and the entity count
    // below show the final state.
    scene.FlushDeletes();

    EXPECT_EQ(rig.services.calls, std::vector<std::string>{"not resumable"});
    EXPECT_EQ(journal, (Journal{"racer 1 deleted", "racer 2 deleted"}));
    EXPECT_TRUE(GlobalPlayerList().empty());
    EXPECT_EQ(rig.screen.GetCurrentGame(), nullptr);
    EXPECT_EQ(rig.screen.GetNetworkClient(), nullptr);
    EXPECT_EQ(rig.screen.GetClientScene(), nullptr);
    EXPECT_EQ(clientScene.GetTransport(), nullptr);
    EXPECT_EQ(rig.screen.GetNetworkServer(), nullptr);
    EXPECT_EQ(rig.screen.GetHostScene(), nullptr);
    EXPECT_EQ(hostScene.GetTransport(), nullptr);
    // The game is gone; a client leaving afterwards must reach nothing.
    EXPECT_EQ(hostScene.GetDefaultHandler(), nullptr);
    EXPECT_EQ(clientScene.GetDefaultHandler(), nullptr);
    // Only the camera is left of the game.
    EXPECT_EQ(scene.EntityCount(), 1);
}

TEST(GameScreen, LoadsTheDemoCityAndRunsTenSecondsOfTicks)
{
    kxTempFolder folder;
    kxDataRootScope root{folder};
    folder.Write("Maps/World.KXW", worldmaker::MakeWorldFile(worldmaker::MakeDemoCity()));
    AddFileSource(std::make_unique<kxFolderSource>(folder.Path()));
    NamedShaderVideo video;
    GameRig rig(false, &video);

    // As the loading screen does it.
    rig.screen.ResetGame();
    rig.screen.SetLoaded(false);
    // The limit turns a load step that never finishes into a failed assertion below instead of a
    // test that hangs.
    for (int32_t call = 0; call < 100000 && !rig.screen.IsLoaded(); ++call)
        rig.screen.RunLoadStep();
    ASSERT_TRUE(rig.screen.IsLoaded());
    ASSERT_FALSE(rig.screen.GetWorld().Failed());
    ASSERT_FALSE(rig.screen.GetWorld().GetStaticObjects().empty());
    // The minimap frames the world's box: its corners are the map picture's corners.
    const kxBox& bounds = rig.screen.GetWorld().GetBounds();
    const kxMinimapFrame& frame = rig.screen.minimapFrame;
    // A world position becomes a map coordinate by subtracting the origin and dividing by the
    // scale: with origin 100 and scale 400, an edge at 500 gives 1. The box's largest x must land
    // on 1 and its smallest z on -1.
    EXPECT_EQ((bounds.centre.x + bounds.halfExtents.x - frame.originX) / frame.scaleX, 1.0f);
    EXPECT_EQ((bounds.centre.z - bounds.halfExtents.z - frame.originZ) / frame.scaleZ, -1.0f);
    rig.screen.ClearDecalRing();
    rig.screen.firstFreeId = rig.screen.GetScene().GetNextIdCounter();
    kxScriptGame& game = rig.StartGame(u"Scripts\\Autoload.kxScript");
    // The order matters: Restart reads the script, and StartScript then triggers the root nodes
    // that were read.
    game.Restart();
    game.StartScript();

    Journal journal;
    TickProbe probe(journal, "probe");
    rig.screen.GetScene().AddEntity(&probe);
    for (int32_t frame = 0; frame < 600; ++frame)
        rig.screen.UpdateFrame(1.0f / 60.0f);
    // 600 frames of 1/60 s are 10 s, which makes 750 ticks at 75 a second. A frame is worth 1.25
    // ticks, so the unspent part has to carry over: rounding up in each frame would give 1200. The
    // tolerance of 1 allows for rounding in the summed frame times.
    EXPECT_NEAR(CountLines(journal, " update "), 750, 1);
    EXPECT_EQ(CountLines(journal, " final "), CountLines(journal, " update "));
    rig.screen.GetScene().RemoveEntity(&probe);
}

TEST(GameScreen, BlurTargetsFollowTheBackBufferWhileTheOptionIsOn)
{
    for (int32_t option : {0, 1})
    {
        SCOPED_TRACE(option);
        RecordingGameServices services;
        // Set before the screen is built, because the constructor already decides whether the blur
        // targets exist.
        services.motionBlurOption = option;
        kxNullVideo video;
        video.CreateOrReset(nullptr, {800, 600}, nullptr);
        kxEngine engine;
        kxGameScreen screen(engine, &video, &services, nullptr, nullptr);
        EXPECT_EQ(screen.GetBlurTargetA() != nullptr, option != 0);
        EXPECT_EQ(screen.GetBlurTargetB() != nullptr, option != 0);

        // Nothing is called on the screen here; it has to learn of the new size from the video
        // object.
        video.CreateOrReset(nullptr, {1024, 768}, nullptr);
        if (option == 0)
        {
            EXPECT_EQ(screen.GetBlurTargetA(), nullptr);
            continue;
        }
        ASSERT_NE(screen.GetBlurTargetA(), nullptr);
        ASSERT_NE(screen.GetBlurTargetB(), nullptr);
        EXPECT_EQ(screen.GetBlurTargetA()->GetWidth(), 1024.0f);
        EXPECT_EQ(screen.GetBlurTargetB()->GetHeight(), 768.0f);
        EXPECT_EQ(screen.GetBlurTargetA()->GetFormat(), kxFormat_R8G8B8);
    }
}

TEST(GameScreen, OpenAndCloseApplyTheSettings)
{
    GameRig rig;
    // A value other than the expected 1, so that the check shows Open writing it.
    rig.screen.motionBlur = 0.5f;
    rig.screen.Open();
    EXPECT_EQ(rig.screen.fade, 1.5f);
    EXPECT_EQ(rig.screen.motionBlur, 1.0f);
    rig.screen.Close();
    EXPECT_EQ(rig.services.calls, (std::vector<std::string>{"save and apply video mode", "apply audio and video"}));
    EXPECT_EQ(rig.screen.name, kxString("Game"));
    EXPECT_EQ(rig.screen.flags & kxMLP_OwnInputStep, kxMLP_OwnInputStep);
    EXPECT_EQ(kxGameScreen::Get(), &rig.screen);
}

TEST(GameScreen, StepSizeCommandChangesTheTickRateWithinLimits)
{
    struct Case
    {
        const char* argument;
        float rate;
    };
    // 64 is taken as it is. Zero, a negative number and a text that is no number all end at 75,
    // and 100000 is cut to 1000. ExecuteCommand returns true in all five cases: its answer tells
    // whether the command is known, not whether the argument was usable.
    const Case cases[] = {{"64", 64.0f}, {"0", 75.0f}, {"-10", 75.0f}, {"x", 75.0f}, {"100000", 1000.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.argument);
        GameRig rig(true);
        EXPECT_TRUE(rig.screen.ExecuteCommand(u"SETSTEPSIZE", c.argument));
        EXPECT_EQ(rig.screen.GetWorld().GetTickRate(), c.rate);
    }
    // Outside test mode the command is unknown, hence false.
    GameRig normal(false);
    EXPECT_FALSE(normal.screen.ExecuteCommand(u"SETSTEPSIZE", u"64"));
}

} // namespace
