// The loading screen: the offline step and progress sequence into the game screen, the host's
// decisions over its peers' reports, and a client taking the host's entity ids.
#include "frontend/LoadScreen.h"
#include "engine/net/ClientScene.h"
#include "engine/net/NetClient.h"
#include "engine/net/NetServer.h"
#include "tests/engine/net/NetTestSupport.h"
#include "tests/frontend/FrontEndTestSupport.h"
#include "tests/world/GameTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
class LoadScreenTest : public FrontEndTest
{
protected:
    LoadScreenTest()
    {
        GetFrontEndDevices().video = nullptr; // no pictures: the steps are what is tested
        // A world of two steps: the first done at once, the second in two calls.
        rig.screen.ReplaceLoadSteps({[](kxWorldScene&, int32_t&) { return 1.0f; },
                                     [](kxWorldScene&, int32_t& cursor) { return ++cursor < 2 ? 0.5f : 1.0f; }});
        rig.scripts.nodes = {"start"};
        folder.MakeFolder("Scripts");
        folder.Write("Scripts/Race_01.kxScript", {'K', 'X', '2'});
        folder.Write("Scripts/Race_02.kxScript", {'K', 'X', '2'});
    }

    // Updates of 0.1 s until the game screen is current (at most limit), recording the bar.
    std::vector<float> RunUntilGameScreen(kxLoadScreen& load, int32_t limit)
    {
        std::vector<float> progress;
        for (int32_t i = 0; i < limit && rig.engine.GetCurrentMLP() != &rig.screen; ++i)
        {
            load.UpdateFrame(0.1f);
            progress.push_back(load.GetProgress());
        }
        return progress;
    }

    GameRig rig;
};

TEST_F(LoadScreenTest, OfflineGameStepsThroughEngineWorldAndMissionThenPushesTheGameScreen)
{
    auto* load = new kxLoadScreen;
    load->scriptPath = u"Scripts\\Race_01.kxScript";
    rig.engine.SwitchMLP(load, false);

    std::vector<float> progress = RunUntilGameScreen(*load, 100);
    std::vector<float> expected;
    for (int32_t step = 1; step <= 10; ++step)
        expected.push_back(0.01f * static_cast<float>(step));
    // Two steps: the first done, half of the second, all of it, then the call that finds them
    // all done and sets the loaded flag.
    for (float world : {0.5f, 0.75f, 1.0f, 1.0f})
        expected.push_back(0.1f + 0.8f * world);
    for (int32_t step = 1; step <= 10; ++step)
        expected.push_back(0.9f + 0.01f * static_cast<float>(step));
    ASSERT_GT(progress.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(progress[i], expected[i], 1e-5f) << "update " << i;

    // The script starts in the update that shows 1.0; two seconds of fading later the game
    // screen covers the loading screen.
    EXPECT_FLOAT_EQ(progress[expected.size()], 1.0f);
    EXPECT_NEAR(static_cast<double>(progress.size() - expected.size()), 20.0, 1.0); // 0.05 a step, in floats
    EXPECT_TRUE(load->ScriptStarted());
    ASSERT_NE(rig.screen.GetCurrentGame(), nullptr);
    EXPECT_EQ(rig.scripts.reads, std::vector<std::string>{"Scripts\\Race_01.kxScript"});
    EXPECT_EQ(rig.scripts.journal, (Journal{"start triggered by 0", "start precache"}));
    EXPECT_EQ(rig.engine.GetCurrentMLP(), &rig.screen);
    EXPECT_FLOAT_EQ(load->GetMusicFade(), 1.0f);

    // A second game finds the world loaded: its world phase takes one update.
    rig.engine.SwitchMLP(nullptr, false);
    delete load;
    auto* again = new kxLoadScreen;
    again->scriptPath = u"Scripts\\Race_02.kxScript";
    std::vector<float> second;
    for (int32_t i = 0; i < 12; ++i)
    {
        again->UpdateFrame(0.1f);
        second.push_back(again->GetProgress());
    }
    EXPECT_NEAR(second[10], 0.9f, 1e-5f);
    EXPECT_NEAR(second[11], 0.91f, 1e-5f);
    delete again;
}

TEST_F(LoadScreenTest, PushedWithAFadeItWaitsUntilFullyShown)
{
    auto* load = new kxLoadScreen;
    load->fade = 0.0f; // as PushMLPFadeIn leaves it
    for (int32_t i = 0; i < 9; ++i)
        load->UpdateFrame(0.1f);
    EXPECT_FLOAT_EQ(load->GetProgress(), 0.0f);
    load->UpdateFrame(0.1f);
    EXPECT_NEAR(load->GetProgress(), 0.01f, 1e-6f);
    delete load;
}

TEST_F(LoadScreenTest, HostStartsTheScriptAndThenTheGameOnceEveryPeerIsReady)
{
    auto* load = new kxLoadScreen;
    // The opener of a network game hands the transports over after construction.
    kxServerScene hostScene;
    rig.screen.SetNetworkServer(std::make_unique<kxNetServer>(), &hostScene);
    rig.StartGame(u"Scripts\\Race_01.kxScript");
    for (uint32_t key : {1u, 2u, 3u, 4u}) // 4 is the host's own client
        load->peers.push_back({key, u"", 0.0f, 0, 0.0f});

    struct Report
    {
        int32_t key;
        float progress;
        uint8_t started;
        bool scriptStarted; // after the report
        bool startGame;
    };
    const Report reports[] = {
        {1, 1.0f, 0, false, false}, {2, 1.0f, 0, false, false},
        {4, 1.0f, 0, false, false}, {99, 1.0f, 0, false, false}, // matches no row: relayed and checked, changes nothing
        {3, 1.0f, 0, true, false},                               // the last peer done: kxLoadScript goes out
        {1, 1.0f, 1, true, false},  {2, 1.0f, 1, true, false},
        {3, 1.0f, 1, true, false},  {4, 1.0f, 1, true, true}, // every peer started: kxStartGame goes out
    };
    for (const Report& r : reports)
    {
        kxLoadingReport report;
        report.peerKey = 77; // a client's own value is never trusted
        report.progress = r.progress;
        report.started = r.started;
        load->OnLoadingMessage(&report, sizeof(report), r.key);
        EXPECT_EQ(load->ScriptStarted(), r.scriptStarted) << "after the report of " << r.key;
        EXPECT_EQ(load->StartGameSet(), r.startGame) << "after the report of " << r.key;
    }
    EXPECT_EQ(rig.scripts.reads.size(), 1u); // the script started once
    EXPECT_EQ(hostScene.GetDefaultHandler(), rig.screen.GetCurrentGame());

    rig.screen.SetNetworkServer(nullptr, nullptr);
    delete load;
}

TEST_F(LoadScreenTest, AClientThatReportsNonstopGetsOneRelayPerIntervalToEveryPeer)
{
    constexpr int32_t kLoadScreenId = 77;
    auto* load = new kxLoadScreen;
    kxServerScene hostScene;
    ASSERT_TRUE(hostScene.AddEntityWithId(load, kLoadScreenId));
    rig.screen.SetNetworkServer(std::make_unique<kxNetServer>(), &hostScene);
    rig.StartGame();
    kxNetServer& server = *rig.screen.GetNetworkServer();
    ASSERT_TRUE(server.Start(kxString("127.0.0.1"), 0, false));
    hostScene.SetTransport(&server);
    kxLoadScreen::RegisterNetMessages();

    // A peer that reads nothing while the host relays; what reached it is read afterwards.
    kxClientScene slowScene;
    kxNetClient slow;
    nettest::Recorder relays;
    slowScene.SetTransport(&slow);
    ASSERT_TRUE(slowScene.AddEntityWithId(&relays, kLoadScreenId));
    ASSERT_TRUE(slow.Connect(kxString("127.0.0.1"), server.Port()));
    kxWaitUntil([&] { return server.ClientCount() != 0; }, [&] { server.Update(0.0f); });
    ASSERT_EQ(server.ClientCount(), 1);

    // A thousand reports from another client within one interval, then a tenth of a second.
    for (int i = 1; i <= 1000; ++i)
    {
        kxLoadingReport report;
        report.progress = float(i) / 1000.0f;
        load->OnLoadingMessage(&report, sizeof(report), 7);
    }
    for (int i = 0; i < 10; ++i)
        load->UpdateFrame(0.01f);

    for (int i = 0; i < 200; ++i)
        slow.Update(0.0f, true);
    ASSERT_EQ(relays.Count(kxLoadingMessage_TypeId), 1) << "one relay of the latest report";
    const std::vector<uint8_t>& relayed = relays.got.back().bytes;
    ASSERT_EQ(relayed.size(), sizeof(kxLoadingReport));
    kxLoadingReport report;
    std::memcpy(&report, relayed.data(), sizeof report);
    EXPECT_EQ(report.peerKey, 7u);
    EXPECT_FLOAT_EQ(report.progress, 1.0f);

    slowScene.RemoveEntity(&relays);
    rig.screen.SetNetworkServer(nullptr, nullptr);
    delete load;
}

TEST_F(LoadScreenTest, AHostDoesNotWaitForAPeerSilentForTenSeconds)
{
    auto* load = new kxLoadScreen;
    kxServerScene hostScene;
    rig.screen.SetNetworkServer(std::make_unique<kxNetServer>(), &hostScene);
    rig.StartGame();
    load->peers.push_back({1, u"", 0.0f, 0, 0.0f});
    load->peers.push_back({2, u"", 0.3f, 0, kxLoadScreen::kSilentPeerSeconds});

    kxLoadingReport report;
    report.progress = 1.0f;
    load->OnLoadingMessage(&report, sizeof(report), 1);
    EXPECT_TRUE(load->ScriptStarted());

    rig.screen.SetNetworkServer(nullptr, nullptr);
    delete load;
}

TEST_F(LoadScreenTest, ClientTakesTheHostsNextIdAndIgnoresStartsFromClients)
{
    auto* load = new kxLoadScreen;
    kxClientScene clientScene;
    rig.screen.SetNetworkClient(std::make_unique<kxNetClient>(), &clientScene);
    // No game yet: starting the script would move a client's ids to the top bit.

    uint32_t nextId = 5000;
    load->OnLoadScript(&nextId, sizeof(nextId), 7); // through a server scene: from a client
    load->OnStartGame(&nextId, 1, 7);
    EXPECT_FALSE(load->ScriptStarted());
    EXPECT_FALSE(load->StartGameSet());

    load->OnLoadScript(&nextId, sizeof(nextId), 0);
    EXPECT_TRUE(load->ScriptStarted());
    EXPECT_EQ(clientScene.GetNextIdCounter(), 5000);
    EXPECT_EQ(rig.screen.GetScene().GetNextIdCounter(), 5000) << "the game's objects are numbered there";
    load->OnStartGame(&nextId, 1, 0);
    EXPECT_TRUE(load->StartGameSet());

    rig.screen.SetNetworkClient(nullptr, nullptr);
    delete load;
}
} // namespace
