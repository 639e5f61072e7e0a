// The game screen's input step with a scripted input device: the mission-start hold, Pause and
// Escape, in the order that decides which of them a key press reaches.
#include "tests/world/GameTestSupport.h"

#include "engine/input/KeyCodes.h"
#include "engine/net/NetClient.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/NullDevices.h"
#include "tests/support/ScriptedInput.h"
#include "world/EntityQueries.h"
#include "world/game/GameDebugFlags.h"

#include <gtest/gtest.h>

namespace
{
struct InputRig
{
    explicit InputRig(bool testMode = false) : rig(testMode)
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

// A game in test mode with its camera and the player's car; the debug flags start off.
struct CameraRig : InputRig
{
    CameraRig() : InputRig(true)
    {
        GameDebugFlags() = kxGameDebugFlags{};
        rig.services.playerCar = &car;
        rig.StartGame();
        camera = dynamic_cast<TestCamera*>(rig.screen.GetGameCamera());
    }
    ~CameraRig() { GameDebugFlags() = kxGameDebugFlags{}; }

    // One step with the keys held and the mouse moved.
    void Hold(std::initializer_list<int32_t> keys, int32_t dx = 0, int32_t dy = 0, int32_t wheel = 0)
    {
        for (int32_t key : keys)
            input.Press(key);
        if (dx != 0 || dy != 0)
            input.MoveMouse(dx, dy);
        if (wheel != 0)
            input.TurnWheel(wheel);
        Step();
        for (int32_t key : keys)
            input.Release(key);
    }

    TestCar car;
    TestCamera* camera = nullptr;
};

// Answers kxOrientation with a fixed pose.
class PoseNode : public kxEntity
{
    KX_ENTITY_CLASS(PoseNode, kxEntity)
public:
    kxVector3 position{100.0f, 5.0f, -20.0f};
    kxQuaternion rotation{0.0f, 1.0f, 0.0f, 0.0f};

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
    {
        map.On(kxOrientation_Type(), [](ThisClass& self, kxOrientation& pose) {
            pose.position = self.position;
            pose.rotation = self.rotation;
        });
    }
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

TEST(GameScreenInput, SetupSteeringFollowsModeAndEditFlag)
{
    struct Case
    {
        const char* name;
        int32_t mode;
        bool cameraEdit;
        float expectedTurn; // radians about y for 100 mouse units
    };
    const Case cases[] = {
        {"own setup", 10, false, 1.75f},
        {"car setup while editing", 2, true, 0.175f},
        {"car setup, not editing", 2, false, 0.0f},
        {"map view while editing", 15, true, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CameraRig r;
        r.camera->mode = c.mode;
        GameDebugFlags().cameraEditMode = c.cameraEdit;
        r.Hold({}, 100, 0);
        const kxQuaternion expected = QuaternionFromAxisAngle(kxVector3::AxisY, c.expectedTurn);
        EXPECT_NEAR(r.camera->setup.orientation.y, expected.y, 1e-4f);
        EXPECT_NEAR(r.camera->setup.orientation.w, expected.w, 1e-4f);
    }
}

TEST(GameScreenInput, OwnSetupKeepsItsLastOrientationPastTheVertical)
{
    CameraRig r;
    r.camera->mode = 11;
    r.Hold({}, 0, 40); // 0.7 radians: still looking forward enough
    const kxQuaternion allowed = r.camera->setup.orientation;
    EXPECT_GT(std::abs(allowed.x), 0.1f);
    r.Hold({}, 0, 100); // another 1.75 radians would look past the vertical
    EXPECT_FLOAT_EQ(r.camera->setup.orientation.x, allowed.x);
    EXPECT_FLOAT_EQ(r.camera->setup.orientation.w, allowed.w);
}

TEST(GameScreenInput, SetupEditorNeedsTheSteeringAndMovesTheChosenVector)
{
    CameraRig r;
    r.camera->mode = 2; // a car setup, camera editing off: no steering, so no editor
    r.Hold({kxDik::Numpad6});
    EXPECT_FLOAT_EQ(r.camera->setup.offset.x, 0.0f);

    r.camera->mode = 10;
    r.Hold({kxDik::Numpad6});
    EXPECT_NEAR(r.camera->setup.offset.x, 10.0f * 0.02f, 1e-5f);
    r.Hold({kxDik::LeftShift, kxDik::PageUp});
    EXPECT_NEAR(r.camera->setup.lookAt.y, 10.0f * 0.02f, 1e-5f);
    EXPECT_FLOAT_EQ(r.camera->setup.offset.y, 0.0f);

    const float before = r.camera->camera.GetFieldOfView();
    r.Hold({kxDik::Add});
    EXPECT_NEAR(r.camera->camera.GetFieldOfView(), before - 0.5f * 0.02f, 1e-5f);
    EXPECT_FLOAT_EQ(r.camera->setup.fieldOfView, r.camera->camera.GetFieldOfView());
}

TEST(GameScreenInput, FreeCameraFliesAlongItsViewAndF1EndsIt)
{
    CameraRig r;
    r.camera->mode = kxGameScreen::kFreeCameraMode;
    r.camera->camera.SetPosition({0.0f, 0.0f, 0.0f});
    r.Hold({kxDik::W}); // an identity camera looks along -z
    EXPECT_NEAR(r.camera->camera.GetPosition().z, -75.0f * 0.02f, 1e-4f);
    r.Hold({kxDik::LeftShift, kxDik::Numpad1});
    EXPECT_NEAR(r.camera->camera.GetPosition().y, 1875.0f * 0.02f, 1e-3f);
    const float far = r.camera->camera.GetFarPlane();
    r.Hold({kxDik::Equals});
    EXPECT_NEAR(r.camera->camera.GetFarPlane(), far * 1.02f, 1e-2f);

    r.Step(kxDik::F1);
    EXPECT_EQ(r.camera->mode, 0);
}

TEST(GameScreenInput, MapViewStartsOverTheWorldCentreAndFliesFromThere)
{
    CameraRig r;
    r.camera->mode = kxGameScreen::kMapCameraMode;
    r.Hold({});
    // An empty world: the view stands at the world's centre, looking down.
    EXPECT_FLOAT_EQ(r.camera->camera.GetPosition().x, r.rig.screen.GetWorld().GetBounds().centre.x);
    // W moves along the view's column 2, which starts as the world's up: the map view sinks.
    r.Hold({kxDik::W});
    EXPECT_NEAR(r.camera->camera.GetPosition().y, r.rig.screen.GetWorld().GetBounds().centre.y - 75.0f * 0.02f, 1e-3f);
}

TEST(GameScreenInput, ICarriesThePlayersCarToItsFirstCheckpoint)
{
    CameraRig r;
    r.Step(kxDik::I);
    EXPECT_TRUE(r.car.places.empty()) << "no checkpoints, no jump";

    PoseNode gate;
    r.rig.screen.GetScene().AddEntity(&gate);
    r.car.checkpoints = {gate.GetId(), 12345};
    r.Step(kxDik::I);
    ASSERT_EQ(r.car.places.size(), 1u);
    EXPECT_FLOAT_EQ(r.car.places[0].first.x, 100.0f);
    EXPECT_FLOAT_EQ(r.car.places[0].second.y, 1.0f);
    r.rig.screen.GetScene().RemoveEntity(&gate);
}
} // namespace
