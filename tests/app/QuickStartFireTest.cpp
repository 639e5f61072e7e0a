// The quick start with a weapon, as a player would try it: the shipped data, "-F -M -TEST", the
// ROCKET command typed into the console mounts a launcher on the scooter, then the car's fire
// button (a control record with the fire bits, as any driver hands it) sends rockets that fly
// off and explode against the town before their life runs out; EXIT ends the run.
#include "app/Program.h"

#include "effects/projectiles/Explosion.h"
#include "effects/projectiles/Projectile.h"
#include "engine/Engine.h"
#include "engine/core/CommandLine.h"
#include "engine/input/Input.h"
#include "engine/scene/Scene.h"
#include "tests/app/ScriptedInputProgram.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/ScriptedInput.h"
#include "tools/playdata/PlayData.h"
#include "vehicles/Car.h"
#include "vehicles/drivers/Driver.h"
#include "vehicles/weapons/CarRocket.h"
#include "world/game/GameScreen.h"
#include "world/game/ScriptGame.h"

#include <gtest/gtest.h>

namespace
{

// Which way the scooter turns before it fires (radians about the vertical).
float kTurn = 1.5707963f;

class RocketTester : public kxScriptedInput
{
public:
    void Update(float frameTime) override
    {
        ++updates;
        if (updates > 20000)
            kxEngine::Get().SetRunning(false);
        if (kxCar* car = PlayingPlayerCar())
            Play(*car, frameTime);
        kxScriptedInput::Update(frameTime);
    }

    int updates = 0;
    bool mounted = false;
    int rocketsSeen = 0;
    int explosionsSeen = 0;
    float lifeLeft = 0.0f; // of the rocket when last seen in flight
    float clock = 0.0f;

private:
    void Type(const char16_t* line)
    {
        for (const char16_t* c = line; *c; ++c)
            TypeChar(*c);
    }

    // One step of the script per input step (the game runs one per tick; console lines run at
    // the end of a frame, so the script waits for what it asked for): console, ROCKET, a
    // quarter turn, fire, watch, EXIT.
    void Play(kxCar& car, float frameTime)
    {
        ++step;
        clock += frameTime;
        if (step < 30)
            return; // the car settles on its wheels
        if (step == 30)
            Tap(kxKey::Grave);
        else if (step == 32)
            Type(u"ROCKET");
        else if (step == 34)
            Tap(kxKey::Enter);
        else if (step == 36)
            Tap(kxKey::Grave);
        else if (step > 36 && firedAt < 0.0f && !exiting)
            FireWhenMounted(car);
        else if (firedAt >= 0.0f && !exiting)
            Watch(car);
        if (exiting)
            TypeExit();
    }

    void FireWhenMounted(kxCar& car)
    {
        mounted = dynamic_cast<kxCarRocket*>(car.GetWeapon()) != nullptr;
        if (!mounted)
        {
            if (step > 2000)
                Leave();
            return;
        }
        // Turned across the street, to face the houses of a block.
        const kxQuaternion quarterTurn = QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, kTurn);
        car.PlaceAt(car.GetPosition(), MultiplyQuaternions(car.GetOrientation(), quarterTurn), {});
        PressFire(car, true);
        PressFire(car, false);
        firedAt = clock;
    }

    void Leave()
    {
        exiting = true;
        exitStep = step + 2;
    }

    void PressFire(kxCar& car, bool down)
    {
        kxCarInput input;
        input.Reset();
        if (down)
            input.buttons |= 1u | 4u; // held, and pressed this step
        else
            input.buttons |= 2u; // released
        car.HandleMessage(kxCarInput_TypeId, &input, int32_t(sizeof input), 0);
    }

    void Watch(kxCar& car)
    {
        for (const auto& [id, entity] : car.GetScene()->GetEntities())
        {
            if (entity->GetTypeId() == kxRocket::TypeId)
            {
                rocketsSeen = 1;
                lifeLeft = static_cast<kxProjectile*>(entity)->GetLife();
            }
            if (entity->GetTypeId() == kxExplosion::TypeId)
                explosionsSeen = 1;
        }
        if (explosionsSeen > 0 || clock - firedAt > 8.0f)
            Leave();
    }

    void TypeExit()
    {
        if (step == exitStep)
            Tap(kxKey::Grave);
        if (step == exitStep + 2)
            Type(u"exit");
        if (step == exitStep + 4)
            Tap(kxKey::Enter);
    }

    int step = 0;
    float firedAt = -1.0f;
    bool exiting = false;
    int exitStep = 0;
};

using RocketProgram = kxScriptedInputProgram<RocketTester>;

TEST(QuickStartFireTest, TheRocketCommandArmsTheScooterAndItsRocketsExplode)
{
    kxTempFolder folder;
    ASSERT_TRUE(playdata::WritePlayData(folder.Path()));
    kxDataRootScope scope(folder);

    RocketProgram program;
    const int result = RunQuickStart(program);

    EXPECT_EQ(result, 0);
    ASSERT_NE(program.input, nullptr);
    EXPECT_TRUE(program.input->mounted) << "ROCKET mounted no launcher";
    EXPECT_EQ(program.input->rocketsSeen, 1) << "the fire button sent no rocket";
    EXPECT_EQ(program.input->explosionsSeen, 1) << "the rocket never exploded";
    // A rocket that ends of old age has no life left: one with life left hit something.
    EXPECT_GT(program.input->lifeLeft, 0.1f) << "the rocket hit nothing";
    EXPECT_LT(program.input->updates, 20000) << "EXIT never ended the main loop";
}

} // namespace
