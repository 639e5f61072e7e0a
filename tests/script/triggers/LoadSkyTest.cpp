// The load-sky node: the game's environment replaced by the area's, the cube map redrawn, the
// links fired; a disabled node does nothing and an unsafe sky name keeps the default sky.
#include "script/triggers/LoadSky.h"
#include "engine/Engine.h"
#include "tests/script/ScriptTestSupport.h"
#include "world/Environment.h"
#include "world/game/GameScreen.h"

#include <gtest/gtest.h>

namespace
{
struct SkyRig
{
    SkyRig()
    {
        scene.AddEntity(&sky);
        scene.AddEntity(&next);
        sky.Links() = {next.GetId()};
    }
    ~SkyRig()
    {
        scene.RemoveEntity(&next);
        scene.RemoveEntity(&sky);
    }
    void Trigger()
    {
        int32_t sender = 7;
        sky.HandleMessage(kxTriggerMessage_TypeId, &sender, sizeof(sender), 0);
    }

    kxEngine engine;
    kxGameScreen screen{engine, nullptr, nullptr, nullptr, nullptr};
    CountingScene scene{100};
    Journal journal;
    kxLoadSky sky;
    RecordingNode next{&journal, "next"};
};
} // namespace

TEST(LoadSkyTest, LoadsTheAreaAsksForTheCubeMapAndFires)
{
    struct Case
    {
        const char* skyName;
        bool enabled;
        const char* area; // the environment's area folder afterwards
        bool fires;
    };
    const Case cases[] = {
        {"Evening1", true, "Skies\\Evening1", true},
        {"Evening1", false, "", false},
        {"..\\Maps", true, "", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.skyName);
        SkyRig rig;
        rig.sky.skyName = kxString(c.skyName);
        if (!c.enabled)
            rig.sky.Disable();
        rig.Trigger();
        EXPECT_EQ(rig.screen.GetEnvironment().GetAreaFolder(), kxString(c.area));
        EXPECT_EQ(rig.screen.cubeMapRequest, c.enabled);
        EXPECT_EQ(!rig.journal.empty(), c.fires);
    }
}
