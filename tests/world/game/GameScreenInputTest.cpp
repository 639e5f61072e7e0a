// The game screen's input step with a scripted input device: the mission-start hold, Pause and
// Escape, in the order that decides which of them a key press reaches.
#include "tests/world/GameTestSupport.h"

#include "engine/input/KeyCodes.h"
#include "engine/net/NetClient.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/NullDevices.h"
#include "tests/support/ScriptedInput.h"

#include <gtest/gtest.h>

namespace
{
struct InputRig
{
    InputRig()
    {
        rig.engine.Start(std::make_unique<kxNullEngineVideo>(), std::make_unique<kxNullAudio>(), &input,
                         kxString(u"English"));
        rig.services.calls.clear();
    }
    ~InputRig() { rig.engine.Shutdown(); }

    // One input step of the game screen with the key tapped.
    void Step(int32_t key = -1)
    {
        if (key >= 0)
            input.Tap(key);
        rig.engine.StepInput(0.02f);
    }

    // The engine writes its console log where the data root is.
    kxTempFolder folder;
    kxDataRootScope root{folder};
    kxScriptedInput input;
    GameRig rig;
};

// Counts the kxUpdate it receives.
class HeldNode : public kxEntity
{
    KX_ENTITY_CLASS(HeldNode, kxEntity)
public:
    int updates = 0;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
    {
        map.On(kxUpdate_Type(), [](ThisClass& self, const float&) { ++self.updates; });
    }
};

TEST(GameScreenInput, AnyKeyEndsTheHoldWithoutReachingTheMenu)
{
    InputRig rig;
    kxGameScreen& screen = rig.rig.screen;
    HeldNode node;
    screen.GetScene().AddEntity(&node);
    screen.holding = true;
    screen.holdList = {node.GetId(), 99999};

    rig.Step();
    EXPECT_TRUE(screen.holding);
    EXPECT_EQ(node.updates, 1);

    rig.Step(kxDik::Escape);
    EXPECT_FALSE(screen.holding);
    EXPECT_TRUE(screen.holdList.empty());
    EXPECT_EQ(node.updates, 2);
    EXPECT_TRUE(rig.rig.services.calls.empty());

    rig.Step(kxDik::Escape);
    EXPECT_EQ(rig.rig.services.calls, (std::vector<std::string>{"resumable", "main menu"}));
    screen.GetScene().RemoveEntity(&node);
}

TEST(GameScreenInput, PauseTogglesExceptOnANetworkClientAndStopsEscape)
{
    for (bool client : {false, true})
    {
        SCOPED_TRACE(client ? "client" : "local");
        InputRig rig;
        kxGameScreen& screen = rig.rig.screen;
        if (client)
            screen.SetNetworkClient(std::make_unique<kxNetClient>(), nullptr);

        rig.Step(kxDik::Pause);
        EXPECT_EQ(screen.paused, !client);
        rig.Step(kxDik::Escape);
        EXPECT_EQ(rig.rig.services.calls.empty(), !client);
        screen.SetNetworkClient(nullptr, nullptr);
    }
}
} // namespace
