// The human driver's control step: the gearboxes, the neutral record of a dead player, sending
// only changes, and the copy for the host in a game joined over the network.
#include "vehicles/drivers/HumanDriver.h"
#include "engine/input/Input.h"
#include "tests/vehicles/VehicleTestSupport.h"
#include "vehicles/EntityCamera.h"
#include "vehicles/Player.h"
#include "vehicles/drivers/DriverControls.h"

#include <gtest/gtest.h>

#include <array>

namespace
{
// Keeps what the driver asks of one force-feedback effect.
class RecordingEffect : public kxForceEffect
{
public:
    void Start() override { running = true; }
    void Stop() override { running = false; }
    void SetMagnitude(float value, bool) override { magnitudes.push_back(value); }
    void SetGain(float value, bool) override { gains.push_back(value); }
    bool running = false;
    std::vector<float> magnitudes, gains;
};

class FakeControls : public kxKeyboardDriverControls
{
public:
    FakeControls() { SetDriverControls(this); }
    ~FakeControls() override { SetDriverControls(nullptr); }
    float JoystickX() override { return stick; }
    std::unique_ptr<kxForceEffect> CreateForceEffect(const kxString& fileName) override
    {
        auto effect = std::make_unique<RecordingEffect>();
        effects[fileName.ToNarrow()] = effect.get();
        return effect;
    }
    float stick = 0.0f;
    std::map<std::string, RecordingEffect*> effects; // the driver's, by file
    bool IsHeld(int32_t action) override { return values[size_t(action)] >= 0.05f; }
    bool WasPressed(int32_t action) override { return pressed[size_t(action)]; }
    float Value(int32_t action) override { return values[size_t(action)]; }
    bool IsKeyDown(int32_t code) override { return code == keyDown; }
    bool WasKeyPressed(int32_t code) override { return code == keyPressed; }

    std::array<float, kxAction_Count> values{};
    std::array<bool, kxAction_Count> pressed{};
    int32_t keyDown = -1;
    int32_t keyPressed = -1; // pressed in the step, and maybe released again in it
};

// A driver whose network side is a list: whether it plays a client, and what the host took.
class NetworkDriver : public kxHumanDriver
{
public:
    bool client = false;
    int refusals = 0; // the next sends the connection refuses
    std::vector<kxCarInput> toHost;

protected:
    bool IsNetworkClient() const override { return client; }
    bool SendToHost(int32_t, const kxCarInput& input) override
    {
        if (refusals > 0)
        {
            --refusals;
            return false;
        }
        toHost.push_back(input);
        return true;
    }
};

struct DriverFixture : ::testing::Test
{
    DriverFixture()
    {
        // In the air (no ground in the bare world): the automatic box keeps the current gear.
        car = world.SpawnCar("Hatch", {0.0f, 500.0f, 0.0f});
        world.gameScene.AddEntity(&player);
        world.gameScene.AddEntity(&camera);
        world.gameScene.AddEntity(&driver);
        driver.AttachPlayerAndCamera(&player, &camera);
        driver.AssignCar(car);
        player.SetInCar(true);
        world.Run(0.2f); // the wheels' last contact is long enough ago: airborne
    }
    ~DriverFixture() override
    {
        world.gameScene.RemoveEntity(&driver);
        world.gameScene.RemoveEntity(&camera);
        player.SetCar(0);
        world.gameScene.RemoveEntity(&player);
    }
    void Step() { driver.OnUserInput(kTick); }

    FakeControls controls;
    VehicleWorld world;
    kxCar* car = nullptr;
    kxPlayer player;
    kxEntityCamera camera;
    NetworkDriver driver;
};
} // namespace

TEST_F(DriverFixture, AutomaticBoxInTheAirAndAtRest)
{
    struct Case
    {
        const char* name;
        int32_t gear;
        float accelerate, brake;
        float throttle, braking;
        int32_t gearOut;
    };
    const Case cases[] = {
        {"accelerate drives on in its gear", 2, 1.0f, 0.0f, 1.0f, 0.0f, 2},
        {"accelerate in reverse brakes", -1, 0.8f, 0.0f, 0.0f, 0.8f, -1},
        {"brake at rest selects reverse", 1, 0.0f, 0.6f, 0.6f, 0.0f, -1},
        {"the greater pedal wins: brake", 1, 0.3f, 0.9f, 0.9f, 0.0f, -1},
    };
    for (const Case& c : cases)
    {
        car->SetGear(c.gear);
        controls.values[kxAction_Accelerate] = c.accelerate;
        controls.values[kxAction_Brake] = c.brake;
        Step();
        const kxCarInput& sent = driver.GetLastSent();
        EXPECT_EQ(sent.throttle, c.throttle) << c.name;
        EXPECT_EQ(sent.brake, c.braking) << c.name;
        EXPECT_EQ(sent.gear, c.gearOut) << c.name;
        EXPECT_EQ(car->GetGear(), c.gearOut) << c.name;
    }
}

TEST_F(DriverFixture, ManualGearsStopAtReverseAndTheTopGear)
{
    car->SetAutoGearbox(false);
    const int32_t top = car->GetDesc()->numbers.forwardGearCount;
    struct Case
    {
        int32_t from;
        kxControlAction press;
        int32_t to;
    };
    // In this order each record differs from the one before, so each reaches the car.
    for (const Case& c : {Case{top - 1, kxAction_GearUp, top}, Case{top, kxAction_GearUp, top},
                          Case{0, kxAction_GearDown, -1}, Case{-1, kxAction_GearDown, -1}})
    {
        car->SetGear(c.from);
        controls.pressed = {};
        controls.pressed[size_t(c.press)] = true;
        Step();
        EXPECT_EQ(car->GetGear(), c.to) << "from " << c.from;
    }
    // A disabled driver does not change gear.
    driver.Disable();
    car->SetGear(1);
    Step();
    EXPECT_EQ(car->GetGear(), 1);
}

TEST_F(DriverFixture, ADeadPlayersCarGetsOneNeutralRecord)
{
    controls.values[kxAction_Accelerate] = 1.0f;
    car->SetHealth(0.0f);
    Step();
    EXPECT_EQ(car->GetBrake(), 1.0f);
    EXPECT_EQ(car->GetThrottle(), 0.0f);
    EXPECT_EQ(car->GetGear(), 0);

    // Nothing more while the state stays: controls set by someone else are left alone.
    car->SetControls(0.5f, 0.0f, 0.0f, 0.0f);
    Step();
    Step();
    EXPECT_EQ(car->GetThrottle(), 0.5f);
}

TEST_F(DriverFixture, RecordsGoOutOnChangeAndToTheHostOnlyOnAClient)
{
    controls.values[kxAction_SteerRight] = 1.0f;
    Step();
    EXPECT_EQ(car->GetSteering(), 1.0f);
    EXPECT_TRUE(driver.toHost.empty()) << "offline nothing goes to the network";

    driver.client = true;
    controls.values[kxAction_SteerLeft] = 0.25f;
    Step();
    Step(); // unchanged: nothing new
    ASSERT_EQ(driver.toHost.size(), 1u);
    EXPECT_EQ(driver.toHost[0].steering, 0.75f);
    EXPECT_EQ(car->GetSteering(), 0.75f);
}

TEST_F(DriverFixture, ARecordTheConnectionRefusedIsSentAgain)
{
    driver.client = true;
    driver.refusals = 2;
    controls.values[kxAction_Handbrake] = 1.0f;
    Step();
    Step();
    EXPECT_TRUE(driver.toHost.empty());
    Step(); // the controls did not change, but the host still owes the record
    ASSERT_EQ(driver.toHost.size(), 1u);
    EXPECT_EQ(driver.toHost[0].handbrake, 1.0f);
    Step();
    EXPECT_EQ(driver.toHost.size(), 1u);
}

TEST_F(DriverFixture, CameraKeysSetAndCycleTheMode)
{
    struct Case
    {
        int32_t mode;
        int32_t key;
        bool next;
        int32_t expected;
        bool tapped = false; // pressed and released inside the step: not down at its end
    };
    const Case cases[] = {
        {3, -1, true, 0},
        {0, kxHumanDriver::kFirstCameraKey + 2, false, 2},
        {0, kxHumanDriver::kFirstCameraKey + 1, true, 2}, // F2, then next
        {0, kxHumanDriver::kFirstCameraKey + 3, false, 3, true},
    };
    for (const Case& c : cases)
    {
        camera.SetMode(c.mode);
        controls.keyDown = c.tapped ? -1 : c.key;
        controls.keyPressed = c.tapped ? c.key : -1;
        controls.pressed[kxAction_NextCamera] = c.next;
        Step();
        EXPECT_EQ(camera.GetMode(), c.expected) << "from " << c.mode << " key " << c.key;
    }
    controls.values[kxAction_LookBack] = 1.0f;
    Step();
    EXPECT_TRUE(camera.IsLookingBack());
}

TEST_F(DriverFixture, TheSteeringSpringFollowsTheStickAndTheBoostEffectTheMeter)
{
    RecordingEffect* spring = controls.effects.at("Misc\\SteerSpring.FFE");
    RecordingEffect* boost = controls.effects.at("Misc\\Boost.FFE");
    ASSERT_TRUE(spring->running) << "started at construction";
    EXPECT_EQ(spring->gains, (std::vector<float>{0.0f}));

    struct Case
    {
        float stick, offset;
    };
    // Airborne with straight wheels: the gain is its floor of 0.1.
    for (const Case& c : {Case{0.3f, 1.0f}, Case{-0.1f, -0.2f}, Case{0.04f, 0.0f}})
    {
        controls.stick = c.stick;
        driver.OnUpdate(0.11f); // the spring is refreshed every 0.1 s
        Step();
        ASSERT_FALSE(spring->magnitudes.empty());
        EXPECT_NEAR(spring->magnitudes.back(), c.offset, 1e-5f) << c.stick;
        EXPECT_FLOAT_EQ(spring->gains.back(), 0.1f) << c.stick;
    }
    const size_t refreshes = spring->magnitudes.size();
    Step(); // within the 0.1 s
    EXPECT_EQ(spring->magnitudes.size(), refreshes);

    controls.values[kxAction_Boost] = 1.0f;
    Step();
    Step();
    EXPECT_TRUE(boost->running);
    controls.values[kxAction_Boost] = 0.0f;
    Step();
    Step();
    EXPECT_FALSE(boost->running);
}

TEST_F(DriverFixture, AFallenCarIsPutBackOnceItHasLainStill)
{
    car->SetUprightControl(false);
    float waited = 0.0f;
    while (!car->HasUprightControl() && waited < 10.0f)
    {
        car->GetBody().SetLinearVelocity(kxVector3::Zero); // lying in the road
        world.Tick();
        waited += kTick;
    }
    EXPECT_TRUE(car->HasUprightControl());
    EXPECT_NEAR(waited, kxDriver::kFallenRestSeconds, 2.0f * kTick);
}

TEST(HumanDriverCollision, TheKnockDecidesTheEffect)
{
    struct Case
    {
        kxVector3 change; // of the car's own velocity within a tick
        kxHumanDriver::ForceEffect effect;
    };
    const Case cases[] = {
        {{80.0f, 0.0f, 0.0f}, kxHumanDriver::kCollisionLeft}, // pushed to the right
        {{-80.0f, 0.0f, 10.0f}, kxHumanDriver::kCollisionRight},
        {{0.0f, 0.0f, 120.0f}, kxHumanDriver::kCollisionFront}, // stopped while driving forward (-z)
        {{20.0f, 0.0f, -90.0f}, kxHumanDriver::kCollisionBack},
        {{0.0f, 500.0f, 0.0f}, kxHumanDriver::kForceEffectCount}, // a landing is no knock
        {{30.0f, 0.0f, -30.0f}, kxHumanDriver::kForceEffectCount},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kxHumanDriver::ChooseCollisionEffect(c.change), c.effect) << c.change.x << ", " << c.change.z;
}

TEST_F(DriverFixture, AKnockOnTheCarPlaysItsCollisionEffect)
{
    const kxQuaternion upright;
    car->PlaceAt({0.0f, 500.0f, 0.0f}, upright, {0.0f, 0.0f, -200.0f});
    Step();
    Step();
    for (const char* name :
         {"Misc\\CollisionL.FFE", "Misc\\CollisionR.FFE", "Misc\\CollisionF.FFE", "Misc\\CollisionB.FFE"})
        EXPECT_FALSE(controls.effects.at(name)->running) << name << " with no knock";
    // Stopped dead: a knock at the front.
    car->PlaceAt({0.0f, 500.0f, 0.0f}, upright, {0.0f, 0.0f, 0.0f});
    Step();
    EXPECT_TRUE(controls.effects.at("Misc\\CollisionF.FFE")->running);
    EXPECT_FALSE(controls.effects.at("Misc\\CollisionB.FFE")->running);
}

TEST(CarInput, ResetKeepsTheLightsBitAndTheUnusedBits)
{
    kxCarInput input;
    input.throttle = 1.0f;
    input.gear = 3;
    input.buttons = 0xFFFFFF7Fu; // everything but direct steering
    input.targetId = 9;
    input.Reset();
    EXPECT_EQ(input.buttons, 0xFFFFFFC0u | kxCarInput::kDirectSteering);
    EXPECT_EQ(input.throttle, 0.0f);
    EXPECT_EQ(input.gear, 0);
    EXPECT_EQ(input.targetId, 0);
}
