// The game camera: ".CAM" files, the chase step and the rigid look-back.
#include "vehicles/EntityCamera.h"
#include "engine/files/FileSource.h"
#include "engine/physics/PhysicsShapes.h"
#include "engine/physics/PhysicsWorld.h"
#include "render/MeshInstance.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/SceneFixtures.h"
#include "tests/vehicles/VehicleTestSupport.h"
#include "vehicles/Car.h"
#include "vehicles/VehicleDesc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>

namespace
{
// A target standing at a position with one setup for every mode.
class FakeTarget : public kxEntity
{
    KX_ENTITY_CLASS(FakeTarget, kxEntity)
public:
    kxVector3 position;
    kxVector3 velocity;
    kxCamMode setup;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
    {
        map.On(kxCamOrientation_Type(), [](ThisClass& self, kxCamOrientation& pose) {
            pose.position = self.position;
            pose.velocity = self.velocity;
        });
        map.On(kxCamMode_Type(), [](ThisClass& self, kxCamMode& setup) {
            kxCamera* camera = setup.camera;
            setup = self.setup;
            setup.camera = camera;
        });
    }
};

struct CameraFixture : ::testing::Test
{
    CameraFixture()
    {
        scene.AddEntity(&target);
        scene.AddEntity(&camera);
        camera.BindTarget(target.GetId());
        target.setup.offset = {0.0f, 20.0f, 50.0f};
        target.setup.fieldOfView = 1.0f;
    }
    ~CameraFixture() override
    {
        scene.RemoveEntity(&camera);
        scene.RemoveEntity(&target);
    }

    CountingScene scene{1000};
    FakeTarget target;
    kxEntityCamera camera;
};
} // namespace

TEST(CameraFile, RoundTripAndTheMissingStubForeignOrCutOffFileDefault)
{
    kxTempFolder folder;
    kxDataRootScope root(folder);
    AddFileSource(std::make_unique<kxFolderSource>(folder.Path()));

    kxCamMode setup;
    setup.offset = {1.0f, 2.0f, 3.0f};
    setup.orientation = {0.0f, 0.5f, 0.0f, 0.5f};
    setup.lookAt = {4.0f, 5.0f, 6.0f};
    setup.fieldOfView = 0.9f;
    setup.showTarget = 0;
    setup.rigid = 1;
    folder.MakeFolder("Vehicles/Test");
    ASSERT_TRUE(SaveCameraFile(u"Vehicles\\Test\\1.CAM", setup));
    EXPECT_EQ(folder.Read("Vehicles/Test/1.CAM").size(), size_t(kxCameraFileSize));
    const kxCamMode read = LoadCameraFile(u"Vehicles\\Test\\1.CAM");
    EXPECT_EQ(read.offset, setup.offset);
    EXPECT_EQ(read.orientation, setup.orientation);
    EXPECT_EQ(read.lookAt, setup.lookAt);
    EXPECT_EQ(read.fieldOfView, 0.9f);
    EXPECT_EQ(read.showTarget, 0);
    EXPECT_EQ(read.rigid, 1);
    EXPECT_EQ(read.collide, 1);

    // What stands in for the vehicle's own setup, and the line that says why.
    const std::vector<uint8_t> whole = folder.Read("Vehicles/Test/1.CAM");
    std::vector<uint8_t> foreign = whole;
    foreign[0] = 'X';
    const struct
    {
        const char* what;
        std::optional<std::vector<uint8_t>> bytes; // none: no file
        const char16_t* line;
    } cases[] = {
        {"no file", std::nullopt, u"Vehicles\\Test\\2.CAM is missing!"},
        {"9 bytes", std::vector<uint8_t>(whole.begin(), whole.begin() + 9), u"Vehicles\\Test\\2.CAM is missing!"},
        {"not KX2", foreign, u"Vehicles\\Test\\2.CAM is missing!"},
        {"cut off after 20 bytes", std::vector<uint8_t>(whole.begin(), whole.begin() + 20),
         u"Vehicles\\Test\\2.CAM contains errors"},
    };
    for (const auto& c : cases)
    {
        std::filesystem::remove(folder.HostPath("Vehicles/Test/2.CAM"));
        if (c.bytes)
            folder.Write("Vehicles/Test/2.CAM", *c.bytes);
        kxLogCapture log;
        const kxCamMode fallback = LoadCameraFile(u"Vehicles\\Test\\2.CAM");
        EXPECT_EQ(log.CountContaining(kxString(c.line)), 1) << c.what;
        EXPECT_EQ(fallback.showTarget, 1) << c.what;
        EXPECT_EQ(fallback.rigid, 0) << c.what;
        EXPECT_FLOAT_EQ(fallback.fieldOfView, 1.3089969f) << c.what;
    }
}

TEST(CameraFile, WildNumbersGiveTheDefaultWithALogLine)
{
    kxTempFolder folder;
    kxDataRootScope root(folder);
    AddFileSource(std::make_unique<kxFolderSource>(folder.Path()));
    folder.MakeFolder("Vehicles/Test");
    const struct
    {
        const char* what;
        kxCamMode setup;
    } cases[] = {
        {"huge offset",
         [] {
             kxCamMode s = DefaultCameraSetup();
             s.offset = {0.0f, 1e30f, 0.0f};
             return s;
         }()},
        {"look-at not a number",
         [] {
             kxCamMode s = DefaultCameraSetup();
             s.lookAt.z = std::nanf("");
             return s;
         }()},
        {"orientation infinite",
         [] {
             kxCamMode s = DefaultCameraSetup();
             s.orientation.w = INFINITY;
             return s;
         }()},
        {"no field of view",
         [] {
             kxCamMode s = DefaultCameraSetup();
             s.fieldOfView = 0.0f;
             return s;
         }()},
    };
    for (const auto& c : cases)
    {
        kxCamMode setup = c.setup;
        setup.rigid = 1;
        ASSERT_TRUE(SaveCameraFile(u"Vehicles\\Test\\1.CAM", setup)) << c.what;
        kxLogCapture log;
        const kxCamMode read = LoadCameraFile(u"Vehicles\\Test\\1.CAM");
        EXPECT_EQ(read.rigid, 0) << c.what;
        EXPECT_EQ(read.offset, kxVector3::Zero) << c.what;
        EXPECT_FLOAT_EQ(read.fieldOfView, kxDefaultCameraFieldOfView) << c.what;
        EXPECT_EQ(log.CountContaining(kxString("contains errors")), 1) << c.what;
    }
}

TEST_F(CameraFixture, TheChaseNeverOvershootsItsGoal)
{
    camera.SnapToTarget();
    const kxVector3 start = camera.GetChasePosition();
    EXPECT_EQ(start, target.setup.offset);

    // The target jumps away; long ticks would carry an uncapped lag past the goal.
    target.position = {0.0f, 0.0f, -300.0f};
    const kxVector3 goal = target.position + target.setup.offset;
    float previous = VectorLength(goal - start);
    for (int tick = 0; tick < 40; ++tick)
    {
        camera.OnFinalUpdate(0.09f);
        const float left = VectorLength(goal - camera.GetChasePosition());
        EXPECT_LE(left, previous + 1e-3f) << "tick " << tick;
        EXPECT_LE(camera.GetChasePosition().z, start.z + 1e-3f);
        EXPECT_GE(camera.GetChasePosition().z, goal.z - 1e-3f) << "tick " << tick;
        previous = left;
    }
    EXPECT_LT(previous, 1.0f);
}

TEST_F(CameraFixture, ARigidSetupLookingBackMirrorsTheOffsetAndTurnsAround)
{
    target.setup.rigid = 1;
    camera.SetLookBack(true);
    camera.OnFinalUpdate(0.01f);
    EXPECT_EQ(camera.GetPosition(), (kxVector3{0.0f, 20.0f, -50.0f}));
    // Turned by pi about the up axis: the camera looks along +Z.
    kxMatrix4 look;
    MatrixFromQuaternion(look, camera.GetLookOrientation());
    EXPECT_NEAR(look.m[2][2], -1.0f, 1e-5f);
}

TEST_F(CameraFixture, WithoutAPoseTheCameraStaysAndTheFreeModeKeepsItsPose)
{
    camera.SetPosition({1.0f, 2.0f, 3.0f});
    camera.BindTarget(0);
    camera.OnFinalUpdate(0.1f);
    EXPECT_EQ(camera.GetPosition(), (kxVector3{1.0f, 2.0f, 3.0f}));

    camera.BindTarget(target.GetId());
    camera.SetMode(kxEntityCamera::kFreeMode);
    camera.SetFreePose({7.0f, 8.0f, 9.0f}, kxQuaternion());
    camera.OnFinalUpdate(0.1f);
    EXPECT_EQ(camera.GetPosition(), (kxVector3{7.0f, 8.0f, 9.0f}));
}

// Every camera setup of the sample vehicles, at rest (where the car, seat and camera frames are
// the vehicle's own): the eye stays a near plane clear of every model drawn on the vehicle (the
// rocket pods in each tube, the missile, the minigun stowed and raised), and, in the setups that
// show the vehicle, of its chassis parts too. An eye inside a pod fills the view with it.
TEST(SampleCameraSetups, NoEyeSitsInsideWhatTheViewDraws)
{
    VehicleWorld data;
    constexpr float kNearPlane = 1.0f;
    struct Placed
    {
        std::string what;
        kxBox box;         // in the model's space
        kxMatrix4 placing; // model to vehicle
    };
    // How far outside the box the point is (negative inside): its largest distance along an axis.
    const auto clearance = [](const Placed& part, const kxVector3& eye) {
        const kxVector3 local = eye.Transform(part.placing.InverseRigid()) - part.box.centre;
        const kxVector3& half = part.box.halfExtents;
        return std::max({std::abs(local.x) - half.x, std::abs(local.y) - half.y, std::abs(local.z) - half.z});
    };
    const auto pointedAt = [](const kxVector3& direction, const kxVector3& at) {
        kxMatrix4 m;
        BasisFromDirectionWorldUp(direction.Normalized(), m);
        m.m[3][0] = at.x, m.m[3][1] = at.y, m.m[3][2] = at.z, m.m[3][3] = 1.0f;
        return m;
    };
    const auto translated = [](const kxVector3& at) {
        kxMatrix4 m;
        m.m[3][0] = at.x, m.m[3][1] = at.y, m.m[3][2] = at.z;
        return m;
    };
    const auto partsOf = [&](const kxString& mesh, const char* what, const kxMatrix4& placing,
                             std::vector<Placed>& into) {
        kxStaticMeshInstance model(&data.video, mesh, kxString());
        EXPECT_FALSE(model.GetNodes().empty()) << what;
        for (const MeshNode& node : model.GetNodes())
            into.push_back({std::string(what) + " " + node.name.ToUtf8(), node.box, placing});
    };

    for (const char* name : {"Scooter1", "Hatch", "Muscle", "Police"})
    {
        const kxVehicleDesc& desc = data.Desc(name);
        std::vector<Placed> mounted, chassis;
        for (const kxLaunchPoint& tube : desc.rocketTubes)
            partsOf(kxString("Models\\Rocket.KXM"), "rocket", pointedAt(tube.direction, tube.position), mounted);
        partsOf(kxString("Models\\HMissile.KXM"), "missile", pointedAt(desc.missileDirection, desc.missilePoint),
                mounted);
        partsOf(kxString("Models\\Chaingun.KXM"), "stowed minigun", translated(desc.chaingunPoint), mounted);
        partsOf(kxString("Models\\Chaingun.KXM"), "raised minigun", translated(desc.chaingunTip), mounted);
        ASSERT_FALSE(desc.chassisMeshes.empty()) << name;
        partsOf(desc.chassisMeshes[0], "chassis", kxMatrix4::Identity, chassis);

        for (size_t mode = 0; mode < desc.cameraSetups.size(); ++mode)
        {
            const kxCamMode& setup = desc.cameraSetups[mode];
            const kxVector3 eye = setup.offset;
            for (const Placed& part : mounted)
                EXPECT_GE(clearance(part, eye), kNearPlane) << name << " setup " << mode << ": " << part.what;
            if (setup.showTarget)
            {
                for (const Placed& part : chassis)
                    EXPECT_GE(clearance(part, eye), kNearPlane) << name << " setup " << mode << ": " << part.what;
            }
        }
    }
}

// The chase camera behind a sample car: however the car turns under it, the camera swings at
// most a limited way round from straight behind its heading; and it never stays inside another
// vehicle (a car parked where the chase would put it), but rises over its roof.
TEST(ChaseBehindACar, TheCameraSwingsALimitedWayAndKeepsOutOfOtherCars)
{
    VehicleWorld data;
    kxCar* car = data.SpawnCar("Hatch", {0.0f, 0.0f, 0.0f});
    ASSERT_NE(car, nullptr);
    kxEntityCamera camera;
    data.gameScene.AddEntity(&camera);
    camera.BindTarget(car->GetId());
    camera.SnapToTarget();
    const kxVector3 behind = camera.GetPosition() - car->GetPosition();
    ASSERT_GT(behind.z, 20.0f) << "the chase starts behind the car";

    // A quarter turn at once: the chase lags far behind, the camera does not.
    const kxQuaternion turned = QuaternionFromAxisAngle(kxVector3::AxisY, 1.5707963f);
    car->PlaceAt(car->GetPosition(), turned, kxVector3::Zero);
    kxMatrix4 rotation;
    MatrixFromQuaternion(rotation, turned);
    const kxVector3 back = rotation.Row(2);
    for (int tick = 0; tick < 10; ++tick)
    {
        camera.OnFinalUpdate(1.0f / 75.0f);
        kxVector3 away = camera.GetPosition() - car->GetPosition();
        away.y = 0.0f;
        const float swing = std::acos(std::clamp(Dot(away.Normalized(), back), -1.0f, 1.0f)) * 57.29578f;
        EXPECT_LE(swing, 25.5f) << "tick " << tick;
    }

    // A car standing where the camera is: the camera ends above it.
    camera.SnapToTarget();
    const kxVector3 eye = camera.GetPosition();
    const kxVehicleDesc& desc = data.Desc("Muscle");
    // A car is placed its chassis' height over the point it is put at.
    kxCar* other = data.SpawnCar("Muscle", eye - desc.boxCentre);
    ASSERT_NE(other, nullptr);
    const float raised = other->GetPosition().y - (eye.y - desc.boxCentre.y);
    other->PlaceAt(eye - desc.boxCentre - kxVector3(0.0f, raised, 0.0f), kxQuaternion(), kxVector3::Zero);
    const auto inside = [&](const kxVector3& point) {
        const kxVector3 d = point - (other->GetPosition() + desc.boxCentre);
        const kxVector3& half = desc.boxHalfExtents;
        return std::abs(d.x) < half.x && std::abs(d.y) < half.y && std::abs(d.z) < half.z;
    };
    ASSERT_TRUE(inside(eye)) << "the car stands round the camera";
    camera.SnapToTarget();
    EXPECT_FALSE(inside(camera.GetPosition())) << "inside the other car";
    EXPECT_GT(camera.GetPosition().y, eye.y) << "the camera rises over the other car";
    data.gameScene.RemoveEntity(&camera);
}

namespace
{
// The angle in degrees between two directions, and between them seen from above.
float AngleBetween(const kxVector3& a, const kxVector3& b)
{
    return std::acos(std::clamp(Dot(a.Normalized(), b.Normalized()), -1.0f, 1.0f)) * 57.29578f;
}

float FlatAngleBetween(kxVector3 a, kxVector3 b)
{
    a.y = 0.0f;
    b.y = 0.0f;
    return AngleBetween(a, b);
}

// Where the camera looks (its orientation's -Z in the world).
kxVector3 LookDirection(const kxEntityCamera& camera)
{
    kxMatrix4 look;
    MatrixFromQuaternion(look, camera.GetLookOrientation());
    return look.Row(2) * -1.0f;
}
} // namespace

// A car sliding fast is filmed along its path, the point looked at off to the side of its nose;
// whichever way it slides, the view points at most the swing's limit away from where it heads.
TEST(ChaseBehindACar, ASlidingCarsViewStaysNearItsHeading)
{
    VehicleWorld data;
    kxCar* car = data.SpawnCar("Hatch", {0.0f, 0.0f, 0.0f});
    ASSERT_NE(car, nullptr);
    kxEntityCamera camera;
    data.gameScene.AddEntity(&camera);
    camera.BindTarget(car->GetId());
    const kxVector3 heading(0.0f, 0.0f, -1.0f);
    // Degrees from the heading towards the car's right; 300 units a second.
    for (float slide : {40.0f, 90.0f, -90.0f, 150.0f})
    {
        const float radians = slide / 57.29578f;
        const kxVector3 velocity = kxVector3(std::sin(radians), 0.0f, -std::cos(radians)) * 300.0f;
        car->PlaceAt({0.0f, 0.0f, 0.0f}, kxQuaternion(), velocity);
        camera.SnapToTarget();
        for (int tick = 0; tick < 30; ++tick)
        {
            camera.OnFinalUpdate(1.0f / 75.0f);
            EXPECT_LE(FlatAngleBetween(LookDirection(camera), heading), 25.5f) << "slide " << slide << " tick " << tick;
        }
    }
    data.gameScene.RemoveEntity(&camera);
}

// A car backed up against a wall: there is no room for the camera behind it, so it goes over the
// car, and from there it still has the car in the picture and looks the way the car points.
TEST(ChaseBehindACar, BackedAgainstAWallTheCarStaysInThePicture)
{
    VehicleWorld data;
    kxCar* car = data.SpawnCar("Hatch", {0.0f, 0.0f, 0.0f});
    ASSERT_NE(car, nullptr);
    const kxVehicleDesc& desc = data.Desc("Hatch");
    const float rear = car->GetPosition().z + desc.boxCentre.z + desc.boxHalfExtents.z;
    kxPhysicsBox wall({200.0f, 200.0f, 10.0f});
    wall.SetPosition({0.0f, 0.0f, rear + 1.0f + 10.0f});
    kxCameraServices services;
    services.physics = &data.Physics();
    services.worldGeometry = &wall;
    kxEntityCamera camera(services);
    data.gameScene.AddEntity(&camera);
    camera.BindTarget(car->GetId());
    camera.SnapToTarget();
    for (int tick = 0; tick < 20; ++tick)
        camera.OnFinalUpdate(1.0f / 75.0f);

    EXPECT_LT(camera.GetPosition().z, rear + 1.0f) << "the camera stays on the car's side of the wall";
    const kxVector3 middle = car->GetPosition() + desc.boxCentre;
    const kxVector3 look = LookDirection(camera);
    EXPECT_LT(AngleBetween(look, middle - camera.GetPosition()), camera.GetFieldOfView() * 0.5f * 57.29578f)
        << "the car is out of the picture";
    EXPECT_LE(FlatAngleBetween(look, {0.0f, 0.0f, -1.0f}), 25.5f);
    data.gameScene.RemoveEntity(&camera);
}
