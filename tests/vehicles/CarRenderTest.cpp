// What the car feeds the game camera and the race each tick, and the camera setups the testers
// edit and save through the game camera: the checkpoint clock that waits on the driver, the
// field of view of a camera bound to the car, SAVECAM's files.
#include "engine/Engine.h"
#include "engine/net/ServerScene.h"
#include "tests/vehicles/VehicleTestSupport.h"
#include "vehicles/CarCheckpoints.h"
#include "vehicles/EntityCamera.h"
#include "vehicles/Player.h"
#include "vehicles/drivers/Driver.h"
#include "world/game/GameScreen.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace
{
// Each test builds its own VehicleWorld, spawns a Hatch at the origin and calls the car or the
// camera directly, without ticking the world. Cars, players, drivers and cameras are tied together
// by entity id, so each is in a scene before its id is used. State carries over from step to step
// inside a test, so the expected numbers depend on the order of the calls.
constexpr float kDegrees = 3.14159265f / 180.0f;

// A car with an owner player whose driver can be switched off.
struct DrivenCar
{
    explicit DrivenCar(VehicleWorld& data)
    {
        car = data.SpawnCar("Hatch", {0.0f, 0.0f, 0.0f});
        data.gameScene.AddEntity(&player);
        data.gameScene.AddEntity(&driver);
        player.SetDriverId(driver.GetId());
        car->SetOwnerPlayerId(player.GetId());
    }
    ~DrivenCar()
    {
        // The player and driver are members of this struct, so the scene has to let go of them
        // before their storage ends. Declare a DrivenCar after its VehicleWorld, so that it is
        // destroyed while the scene still exists.
        driver.GetScene()->RemoveEntity(&driver);
        player.GetScene()->RemoveEntity(&player);
    }

    kxCar* car = nullptr;
    kxPlayer player;
    kxDriver driver;
};
} // namespace

TEST(CarRender, CheckpointClockRunsOnlyWhileTheDriverIsEnabled)
{
    VehicleWorld data;
    DrivenCar driven(data);
    kxCar& car = *driven.car;
    car.CountCheckpointTime(1.0f);
    EXPECT_EQ(car.GetCheckpointTime(), 0.0f) << "no checkpoints, no clock";

    kxAddCheckpoint gate;
    gate.checkpointId = 700;
    gate.time = 30.0f;
    car.HandleMessage(kxAddCheckpoint_Type().id, &gate, sizeof(gate), 0);
    // The message gave the clock 30 seconds; counting 2 with the driver enabled leaves 28, the
    // value the later steps must not change.
    car.CountCheckpointTime(2.0f);
    EXPECT_EQ(car.GetCheckpointTime(), 28.0f);
    driven.driver.Disable();
    car.CountCheckpointTime(2.0f);
    EXPECT_EQ(car.GetCheckpointTime(), 28.0f);
    car.SetOwnerPlayerId(0);
    car.CountCheckpointTime(2.0f);
    EXPECT_EQ(car.GetCheckpointTime(), 28.0f) << "a car nobody drives keeps its time";
}

TEST(CarRender, ACameraBoundToTheCarWidensWithSpeed)
{
    VehicleWorld data;
    kxCar* car = data.SpawnCar("Hatch", {0.0f, 0.0f, 0.0f});
    kxEngine engine;
    kxGameScreen screen(engine, nullptr, nullptr, nullptr, nullptr);
    auto* camera = new kxEntityCamera;
    screen.GetScene().AddEntity(camera);
    screen.SetGameCamera(camera);
    camera->SetFieldOfView(60.0f * kDegrees);

    car->PushCameraFieldOfView(0.1f, 0.0f);
    EXPECT_FLOAT_EQ(camera->GetFieldOfView(), 60.0f * kDegrees) << "bound to the player, not the car";

    camera->SetTargetId(car->GetId());
    // 694.4 units per second is 250 km/h: the widest view.
    car->PushCameraFieldOfView(0.1f, 1000.0f / 1.44f);
    // One step of 0.1 seconds closes a fifth of the gap to 100 degrees: 60 + 40 * 0.2 = 68.
    EXPECT_NEAR(camera->GetFieldOfView(), (60.0f + (100.0f - 60.0f) * 0.2f) * kDegrees, 1e-4f);
    camera->SetMode(kxEntityCamera::kOwnSetupModeA);
    car->PushCameraFieldOfView(0.1f, 0.0f);
    EXPECT_FLOAT_EQ(camera->GetFieldOfView(), 75.0f * kDegrees);
}

TEST(CarRender, SaveCamWritesTheEditedSetupsOfTheCarsDescription)
{
    VehicleWorld data;
    kxCar* car = data.SpawnCar("Hatch", {0.0f, 0.0f, 0.0f});
    kxEntityCamera camera;
    data.gameScene.AddEntity(&camera);
    camera.BindTarget(car->GetId());
    // Modes count from 0 and files from 1, so the edits below land in cameraSetups[1] and 2.CAM.
    camera.SetMode(1);

    kxCameraSetupPose pose;
    // Starting from the current pose keeps whatever the test does not overwrite.
    ASSERT_TRUE(camera.GetSetupPose(pose));
    pose.offset = {1.0f, 22.0f, 55.0f};
    pose.fieldOfView = 1.0f;
    camera.SetSetupPose(pose);
    camera.SetSetupViewCar(false);
    camera.SetSetupAttached(true);
    // One call writes all four files, including the three setups left unedited.
    camera.SaveSetups();

    for (int k = 1; k <= 4; ++k)
    {
        SCOPED_TRACE(k);
        const std::string path = "Vehicles/Hatch/" + std::to_string(k) + ".CAM";
        std::ifstream file(data.folder.HostPath(path), std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
        ASSERT_EQ(bytes.size(), 53u);
        // The explicit length 7 keeps the zero bytes; without it the expected string would end
        // after four characters. The size check above makes reading seven bytes valid.
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 7), std::string("KX2\x02\0\0\0", 7));
        const kxCamMode read = LoadCameraFile(kxString(("Vehicles\\Hatch\\" + std::to_string(k) + ".CAM").c_str()));
        const kxCamMode& held = car->GetDesc()->cameraSetups[size_t(k - 1)];
        EXPECT_EQ(read.offset.z, held.offset.z);
        EXPECT_EQ(read.showTarget, held.showTarget);
    }
    const kxCamMode second = LoadCameraFile(u"Vehicles\\Hatch\\2.CAM");
    EXPECT_EQ(second.offset.y, 22.0f);
    EXPECT_EQ(second.fieldOfView, 1.0f);
    // SetSetupViewCar(false) is stored as showTarget 0, and SetSetupAttached(true) as rigid 1.
    EXPECT_EQ(second.showTarget, 0);
    EXPECT_EQ(second.rigid, 1);
    // The camera is a local, so it must leave the scene before it is destroyed.
    data.gameScene.RemoveEntity(&camera);
}
