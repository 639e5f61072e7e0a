// The player's character on foot: the human driver steers it with the control actions, stops it
// when it is dead, feels its hits as the damage flash, and takes it off the street when the
// player gets back into a car.
#include "tests/actors/CharacterTestSupport.h"
#include "vehicles/EntityCamera.h"
#include "vehicles/EntityKilled.h"
#include "vehicles/Player.h"
#include "vehicles/drivers/DriverControls.h"
#include "vehicles/drivers/HumanDriver.h"
#include "world/EntityQueries.h"

#include <gtest/gtest.h>

#include <array>

namespace
{

class HeldControls : public kxKeyboardDriverControls
{
public:
    HeldControls() { SetDriverControls(this); }
    ~HeldControls() override { SetDriverControls(nullptr); }
    bool IsHeld(int32_t action) override { return values[size_t(action)] >= 0.05f; }
    bool WasPressed(int32_t action) override { return pressed[size_t(action)]; }
    float Value(int32_t action) override { return values[size_t(action)]; }
    bool IsKeyDown(int32_t) override { return false; }
    bool WasKeyPressed(int32_t) override { return false; }
    std::unique_ptr<kxForceEffect> CreateForceEffect(const kxString&) override { return nullptr; }

    std::array<float, kxAction_Count> values{};
    std::array<bool, kxAction_Count> pressed{};
};

struct OnFootDriverTest : ::testing::Test
{
    OnFootDriverTest()
    {
        world.gameScene.AddEntity(&player);
        world.gameScene.AddEntity(&camera);
        world.gameScene.AddEntity(&driver);
        driver.AttachPlayerAndCamera(&player, &camera);
        driver.AssignCharacter(character);
    }
    ~OnFootDriverTest() override
    {
        world.gameScene.RemoveEntity(&driver);
        world.gameScene.RemoveEntity(&camera);
        player.SetCar(0);
        player.SetCharacter(0);
        world.gameScene.RemoveEntity(&player);
    }
    // One tick with the controls read first, as the game screen runs them.
    void Tick()
    {
        driver.OnUserInput(kTick);
        world.Tick();
    }
    kxAnimation* Top() { return character->GetSkeleton().GetCurrentAnimation(); }

    HeldControls controls;
    CharacterWorld world;
    kxCharacter* character = world.Spawn({0.0f, 0.0f, 0.0f});
    kxPlayer player;
    kxEntityCamera camera;
    kxHumanDriver driver;
};

TEST_F(OnFootDriverTest, TheActionsRunTurnAndJump)
{
    ASSERT_FALSE(player.IsInCar());
    controls.values[kxAction_Accelerate] = 1.0f;
    Tick();
    EXPECT_EQ(Top(), character->GetAnimation(kxCharacter::RunF));
    controls.values[kxAction_SteerRight] = 1.0f;
    const kxQuaternion before = character->GetRotation();
    Tick();
    EXPECT_NE(character->GetRotation(), before);
    controls.values[kxAction_SteerRight] = 0.0f;
    controls.values[kxAction_Accelerate] = 0.0f;
    controls.values[kxAction_GearDown] = 1.0f;
    Tick();
    EXPECT_EQ(Top(), character->GetAnimation(kxCharacter::RunL));
    controls.values[kxAction_GearDown] = 0.0f;
    controls.pressed[kxAction_Handbrake] = true;
    Tick();
    EXPECT_TRUE(character->IsJumping());
}

TEST_F(OnFootDriverTest, HitsFlashAndADeadCharacterStops)
{
    // The player record listens to its character and passes its death on.
    KillListener node;
    world.gameScene.AddEntity(&node);
    SendAddEntityListener(&world.gameScene, player.GetId(), node.GetId());
    controls.values[kxAction_Accelerate] = 1.0f;
    Tick();
    kxDamageMessage hit = MakeDamageMessage();
    hit.amount = 15.0f;
    hit.kind = kxDamage_Blast;
    SendDamageMessage(&world.gameScene, character->GetId(), hit);
    // A tenth of the maximum health is a full flash.
    EXPECT_NEAR(driver.GetDamageFlash(), 1.0f, 1e-5f);

    hit.amount = 1000.0f;
    SendDamageMessage(&world.gameScene, character->GetId(), hit);
    EXPECT_TRUE(player.IsDead());
    Tick();
    EXPECT_EQ(character->GetPlacement().movement[0], 0.0f);
    EXPECT_EQ(Top(), character->GetAnimation(kxCharacter::DieF));
    ASSERT_EQ(node.reports.size(), 1u);
    EXPECT_EQ(node.reports[0].victimId, character->GetId());
    world.gameScene.RemoveEntity(&node);
}

TEST_F(OnFootDriverTest, BackInTheCarTheCharacterLeavesTheStreetHealed)
{
    kxDamageMessage hit = MakeDamageMessage();
    hit.amount = 50.0f;
    hit.kind = kxDamage_Blast;
    SendDamageMessage(&world.gameScene, character->GetId(), hit);
    kxCar* car = world.SpawnCar("Hatch", {200.0f, 0.0f, 0.0f});
    driver.AssignCar(car);
    driver.PlaceCar({200.0f, 0.0f, 0.0f}, kxQuaternion());
    EXPECT_TRUE(player.IsInCar());
    EXPECT_FALSE(character->IsActive());
    EXPECT_EQ(character->GetHealth(), character->GetMaxHealth());
    // In the car the driver drives the car, not the character.
    controls.values[kxAction_Accelerate] = 1.0f;
    const kxVector3 parked = character->GetPlacement().position;
    Tick();
    EXPECT_EQ(character->GetPlacement().position, parked);
}

} // namespace
