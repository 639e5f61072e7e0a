// The sample vehicles and what is mounted on them, on the OpenGL device (SDL's offscreen driver)
// over the shipped sample data: a vehicle stands in a street of the demo city in the evening
// light, and frames are drawn as the engine draws them and read back. A car shows its paint,
// glass, lamps and tyres; the scooter's rocket pods sit on its body as the body is drawn (also
// when the boost lifts its front), and a view that does not show the scooter shows none of its
// pods either.
#include "tests/world/game/ScreenOnGL.h"

#include "engine/scene/FrameMessages.h"
#include "tools/vehiclemaker/SampleVehicles.h"
#include "vehicles/Car.h"
#include "vehicles/EntityCamera.h"
#include "vehicles/VehicleDesc.h"
#include "vehicles/weapons/BoostMeter.h"
#include "vehicles/weapons/CarRocket.h"
#include "vehicles/weapons/GameWeapons.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
constexpr int32_t kShotWidth = ScreenOnGL::kWidth, kShotHeight = ScreenOnGL::kHeight;

// The rocket pods' blue checker, and the scooter's yellow paint.
bool IsPod(const Rgb& c)
{
    return c.b > c.r + 30 && c.b > c.g + 10;
}
bool IsBody(const Rgb& c)
{
    return c.r > c.b + 50 && c.g > c.b + 30;
}

struct VehicleInTheStreet : ScreenOnGL
{
    // The sample vehicle, with the rocket launcher mounted when rockets is set.
    void Build(const char* vehicle = "Scooter1", bool rockets = true)
    {
        std::map<std::string, std::vector<uint8_t>> files;
        vehiclemaker::AddVehicleSamples(files);
        ScreenOnGL::Build("Skies\\Evening1", files);
        if (testing::Test::HasFatalFailure())
            return;
        ClearVehicleCatalogue();
        LoadVehicleCatalogue(false, video);
        const int32_t index = FindVehicleByName(kxString(vehicle), false);
        ASSERT_GE(index, 0);
        desc = *GetVehicleCatalogue()[static_cast<size_t>(index)];

        kxProjectileServices projectiles;
        projectiles.scene = &screen->GetScene();
        projectiles.physics = &screen->GetWorld().GetPhysicsWorld();
        projectiles.video = video;
        projectiles.worldParams = screen->GetWorldParams();
        weapons = std::make_unique<kxGameWeapons>(projectiles);

        kxCarServices carServices;
        carServices.physics = &screen->GetWorld().GetPhysicsWorld();
        carServices.video = video;
        // Heading down the street (+Z), the camera behind and above it looking at it.
        scooter = new kxCar(&desc, 0, carServices);
        ASSERT_TRUE(scooter->Spawn(&screen->GetScene(), {520.0f, 2.0f, 40.0f},
                                   QuaternionFromAxisAngle(kxVector3::AxisY, kxPi), kxVector3::Zero, 0));
        if (rockets)
        {
            ASSERT_NE(weapons->weapons.Mount(*scooter, kxCarRocket::TypeId, 0, 0), nullptr);
        }
        camera->camera.SetPosition({520.0f, 30.0f, 5.0f});
        camera->camera.SetOrientation(MultiplyQuaternions(QuaternionFromAxisAngle(kxVector3::AxisX, -0.4f),
                                                          QuaternionFromAxisAngle(kxVector3::AxisY, kxPi)));
        camera->camera.Update();
    }
    ~VehicleInTheStreet()
    {
        if (scooter)
            screen->GetScene().DeleteEntity(scooter);
        screen->GetScene().FlushDeletes();
        weapons.reset();
        ClearVehicleCatalogue();
    }

    // Where a point of the scooter's frame (its seat transform, or its bare body) is in the frame.
    kxVector2 OnScreen(const kxCamera& view, const kxVector3& local, bool seat) const
    {
        kxMatrix4 frame;
        if (seat)
            frame = scooter->GetSeatTransform(true, true, false);
        else
            MatrixFromQuaternionAndPosition(frame, scooter->GetOrientation(), scooter->GetPosition());
        return view.Project(local.Transform(frame));
    }
    // Whether any pixel of the 5 x 5 block around the point passes the test.
    template <typename Test>
    bool AnyAround(const std::vector<uint32_t>& pixels, const kxVector2& at, Test test) const
    {
        const int cx = static_cast<int>(at.x), cy = static_cast<int>(at.y);
        EXPECT_TRUE(cx > 2 && cy > 2 && cx < kShotWidth - 3 && cy < kShotHeight - 3) << cx << ", " << cy;
        for (int y = cy - 2; y <= cy + 2; ++y)
            for (int x = cx - 2; x <= cx + 2; ++x)
                if (x >= 0 && y >= 0 && x < kShotWidth && y < kShotHeight &&
                    test(Unpack(pixels[static_cast<size_t>(y * kShotWidth + x)])))
                    return true;
        return false;
    }
    // How many pixels of the whole frame pass the test.
    template <typename Test>
    int Count(const std::vector<uint32_t>& pixels, Test test) const
    {
        int count = 0;
        for (uint32_t p : pixels)
            count += test(Unpack(p)) ? 1 : 0;
        return count;
    }

    kxVehicleDesc desc; // the vehicle's description, the car's for its life
    std::unique_ptr<kxGameWeapons> weapons;
    kxCar* scooter = nullptr; // the vehicle, whichever it is
};

// The hatchback from behind and above, as the chase camera sees it: its tail lamps red, its rear
// window dark glass in the blue paint of its cabin, its rear tyres dark under it.
TEST(MountedWeaponGL, ACarShowsItsPaintGlassLampsAndTyres)
{
    VehicleInTheStreet street;
    street.Build("Hatch", false);
    if (HasFatalFailure())
        return;
    const kxCamera& view = street.camera->camera;
    const kxVehicleDesc& car = street.desc;
    street.camera->camera.SetPosition({520.0f, 25.0f, -25.0f});
    street.camera->camera.SetOrientation(MultiplyQuaternions(QuaternionFromAxisAngle(kxVector3::AxisX, -0.25f),
                                                             QuaternionFromAxisAngle(kxVector3::AxisY, kxPi)));
    street.camera->camera.Update();
    const std::vector<uint32_t> behind = street.Frame();

    const auto paint = [](const Rgb& c) { return c.b > c.r + 40 && c.b > c.g + 30; };
    const auto lamp = [](const Rgb& c) { return c.r > c.g + 60 && c.r > c.b + 60; };
    const auto glass = [](const Rgb& c) { return c.Sum() < 200 && c.b >= c.r && c.b < c.r + 40; };
    const auto tyre = [](const Rgb& c) { return c.Sum() < 120 && std::abs(c.r - c.b) < 24; };
    const float roof = car.boxCentre.y + car.boxHalfExtents.y;
    for (const kxLightPoint& brakeLight : car.brakeLights)
        EXPECT_TRUE(street.AnyAround(behind, street.OnScreen(view, brakeLight.position, true), lamp)) << "a tail lamp";
    const kxVector3 rearWindow(0.0f, roof - 2.0f, car.boxCentre.z + car.boxHalfExtents.z * 0.85f);
    EXPECT_TRUE(street.AnyAround(behind, street.OnScreen(view, rearWindow, true), glass)) << "the rear window";
    EXPECT_TRUE(street.AnyAround(behind, street.OnScreen(view, {0.0f, roof, 0.0f}, true), paint)) << "the roof";
    for (const size_t wheel : {2u, 3u})
    {
        const float radius = car.wheelRadii[wheel];
        const kxVector3 tread = car.wheelPositions[wheel] + kxVector3(0.0f, -0.8f * radius, radius);
        EXPECT_TRUE(street.AnyAround(behind, street.OnScreen(view, tread, true), tyre)) << "wheel " << wheel;
    }
}

// Standing, then on its back wheel with the boost on: each pod is drawn where the scooter's
// drawn body carries it (its seat transform), not where the bare physics body would put it.
TEST(MountedWeaponGL, ThePodsStayOnTheScooterWhenItsFrontLifts)
{
    VehicleInTheStreet street;
    street.Build();
    if (HasFatalFailure())
        return;
    const kxCamera& view = street.camera->camera;
    // The middle of the scooter's flank that faces the camera.
    const kxVector3 flank(street.desc.boxCentre.x + street.desc.boxHalfExtents.x, street.desc.boxCentre.y, 3.0f);

    // From the scooter's side, where its front lifting shows most.
    street.camera->camera.SetPosition({470.0f, 15.0f, 40.0f});
    street.camera->camera.SetOrientation(MultiplyQuaternions(QuaternionFromAxisAngle(kxVector3::AxisX, -0.15f),
                                                             QuaternionFromAxisAngle(kxVector3::AxisY, kxPi / 2)));
    street.camera->camera.Update();
    const std::vector<uint32_t> standing = street.Frame();
    EXPECT_TRUE(street.AnyAround(standing, street.OnScreen(view, flank, true), IsBody)) << "the scooter's flank";
    for (const kxLaunchPoint& tube : street.desc.rocketTubes)
        EXPECT_TRUE(street.AnyAround(standing, street.OnScreen(view, tube.position, true), IsPod)) << "a pod";

    // Two seconds of boost lift the front; the body stays where it stood.
    street.scooter->GetBoostMeter()->SetActive(true);
    float dt = 1.0f / 75.0f;
    for (int tick = 0; tick < 150; ++tick)
        street.scooter->HandleMessage(kxUpdate_TypeId, &dt, sizeof dt, 0);
    const std::vector<uint32_t> lifted = street.Frame();
    for (const kxLaunchPoint& tube : street.desc.rocketTubes)
    {
        const kxVector2 drawn = street.OnScreen(view, tube.position, true);
        const kxVector2 bare = street.OnScreen(view, tube.position, false);
        ASSERT_GT(VectorLength(kxVector3(drawn.x - bare.x, drawn.y - bare.y, 0.0f)), 8.0f) << "the front lifted";
        EXPECT_TRUE(street.AnyAround(lifted, drawn, IsPod)) << "a pod on the lifted scooter";
        EXPECT_FALSE(street.AnyAround(lifted, bare, IsPod)) << "a pod apart from the scooter";
    }
}

// The game camera chasing the scooter with its chase setup: pods and body show; with a setup
// that does not show its target (as the in-car views), the frame is the street's without the
// scooter: neither its body nor a pod is drawn.
TEST(MountedWeaponGL, AViewThatHidesTheScooterHidesItsPods)
{
    VehicleInTheStreet street;
    street.Build();
    if (HasFatalFailure())
        return;
    auto* chase = new kxEntityCamera(kxCameraServices{});
    street.screen->GetScene().AddEntity(chase);
    street.screen->SetGameCamera(chase);
    chase->SetViewport(kxRect{0, 0, kShotWidth, kShotHeight});
    chase->BindTarget(street.scooter->GetId());
    const auto frameWith = [&](uint8_t showTarget) {
        street.desc.cameraSetups[0].showTarget = showTarget;
        chase->SnapToTarget();
        chase->Update();
        return street.Frame();
    };
    const std::vector<uint32_t> shown = frameWith(1), hidden = frameWith(0);
    // The camera keeps its place without a target.
    street.screen->GetScene().DeleteEntity(street.scooter);
    street.scooter = nullptr;
    street.screen->GetScene().FlushDeletes();
    const std::vector<uint32_t> empty = street.Frame();

    int pods = 0, body = 0, changed = 0;
    ASSERT_EQ(shown.size(), empty.size());
    ASSERT_EQ(hidden.size(), empty.size());
    for (size_t i = 0; i < shown.size(); ++i)
    {
        changed += Difference(hidden[i], empty[i]) != 0 ? 1 : 0;
        if (Difference(shown[i], empty[i]) == 0)
            continue;
        pods += IsPod(Unpack(shown[i])) ? 1 : 0;
        body += IsBody(Unpack(shown[i])) ? 1 : 0;
    }
    EXPECT_GT(pods, 4) << "the chase shows the pods";
    EXPECT_GT(body, 4) << "and the scooter";
    EXPECT_EQ(changed, 0) << "the hiding view draws nothing of either";
    street.screen->SetGameCamera(street.camera);
    street.screen->GetScene().DeleteEntity(chase);
}

} // namespace
