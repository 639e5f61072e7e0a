// The boss mission in the shipped program on the shipped data: typed into the console of the
// test quick start, "LOADSCRIPT Boss" brings in the helicopter, which fires rockets at the
// player's scooter, and the boulder, which rolls off the town's wall down the street.
#include "engine/Engine.h"
#include "engine/GUIConsole.h"
#include "engine/input/Input.h"
#include "engine/net/ServerScene.h"
#include "effects/projectiles/Projectile.h"
#include "tests/app/ScriptedInputProgram.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/ScriptedInput.h"
#include "tools/missionmaker/BossMission.h"
#include "tools/playdata/PlayData.h"
#include "vehicles/bosses/ChopperBoss.h"
#include "vehicles/bosses/RockBoss.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Plays the boss mission through the console and keeps a record of it for the test to check after
// the run. Each update with a player car advances Play, which opens the console, types the script
// command, lets Watch look at the scene and at the end types the exit command. What Watch has once
// seen stays recorded, even if the entity is gone a frame later.
class BossWatcher : public kxScriptedInput
{
public:
    void Update(float frameTime) override
    {
        // Stops a run that never gets as far as the typed exit; exited then stays false and the
        // test fails instead of hanging.
        if (++updates > 40000)
            kxEngine::Get().SetRunning(false);
        if (PlayingPlayerCar())
            Play();
        kxScriptedInput::Update(frameTime);
    }

    int updates = 0;
    bool chopperDrawn = false; // the helicopter came with its model
    bool chopperFired = false; // a rocket of the helicopter's flew
    float rockTopSpeed = 0.0f;
    float rockStartZ = 0.0f;
    float rockFurthestZ = 0.0f;
    bool exited = false;

private:
    void Type(const std::u16string& text)
    {
        for (char16_t c : text)
            TypeChar(c);
    }

    void Play()
    {
        if (++step == 30)
            Tap(kxKey::Grave);
        kxGUIConsole* console = kxEngine::Get().GetConsole();
        // From here on, frame counts only updates with the console fully open. If the console
        // closed, frame would stand still and only the limit in Update would end the run.
        if (step < 30 || !console || !console->IsOpen() || console->GetOpenFraction() < 1.0f)
            return;
        ++frame;
        if (frame == 1)
            Type(u"LOADSCRIPT Boss");
        if (frame == 3)
            Tap(kxKey::Enter);
        Watch();
        // A boulder first seen at z = 100 has to pass 400. After 6000 frames the run leaves by the
        // same exit, and the test's checks tell which event was missed.
        const bool seenAll = chopperFired && rockFurthestZ > rockStartZ + 300.0f;
        if (!exiting && (seenAll || frame > 6000))
        {
            exiting = true;
            Type(u"exit");
            exitFrame = frame;
        }
        // Giving up at frame 6001 taps Enter at 6003. exited records the tap, not that the program
        // obeyed it.
        if (exiting && frame == exitFrame + 2)
        {
            Tap(kxKey::Enter);
            exited = true;
        }
    }

    void Watch()
    {
        kxScene& scene = kxGameScreen::Get()->GetScene();
        std::vector<kxEntity*> all;
        scene.CollectEntities(all, kxUpdate_TypeId);
        int32_t chopperId = 0;
        for (kxEntity* entity : all)
        {
            if (auto* chopper = dynamic_cast<kxChopperBoss*>(entity))
            {
                chopperId = chopper->GetId();
                chopperDrawn = chopperDrawn || chopper->GetModel() != nullptr;
            }
            if (auto* rock = dynamic_cast<kxRockBoss*>(entity))
            {
                const kxVector3 position = rock->GetBody().GetPosition();
                if (rockStartZ == 0.0f)
                    rockStartZ = rockFurthestZ = position.z;
                rockFurthestZ = std::max(rockFurthestZ, position.z);
                rockTopSpeed = std::max(rockTopSpeed, VectorLength(rock->GetBody().GetLinearVelocity()));
            }
        }
        // Needs its own pass: a rocket may stand before its helicopter in the list, and the id
        // must be known first.
        for (kxEntity* entity : all)
            if (auto* rocket = dynamic_cast<kxRocket*>(entity); rocket && chopperId != 0)
                chopperFired = chopperFired || rocket->GetShooter().entityId == chopperId;
    }

    int step = 0;
    int frame = 0;
    bool exiting = false;
    int exitFrame = 0;
};

using BossProgram = kxScriptedInputProgram<BossWatcher>;

TEST(BossMissionTest, TheHelicopterFiresAndTheBoulderRollsDownTheStreet)
{
    kxTempFolder folder;
    ASSERT_TRUE(playdata::WritePlayData(folder.Path()));
    // The folder is declared first, so it outlives the scope and the program that use it.
    kxDataRootScope scope(folder);

    BossProgram program;
    EXPECT_EQ(RunQuickStart(program), 0);
    ASSERT_NE(program.input, nullptr);
    const BossWatcher& watcher = *program.input;
    EXPECT_TRUE(watcher.chopperDrawn);
    EXPECT_TRUE(watcher.chopperFired);
    EXPECT_NE(watcher.rockStartZ, 0.0f) << "no boulder came";
    // Off the wall and along the street, at least until the scooter 50 m ahead stops it.
    EXPECT_GT(watcher.rockFurthestZ, watcher.rockStartZ + 300.0f) << "the boulder did not roll down the street";
    EXPECT_GT(watcher.rockTopSpeed, kxRockBoss::kRollingSpeed);
    EXPECT_TRUE(watcher.exited);
}

} // namespace
