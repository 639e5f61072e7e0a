// The rider on the OpenGL device (SDL's offscreen driver) over the shipped sample data: the
// sample rider sits on the sample scooter in a street of the demo city, drawn through the game
// screen's render passes with the shipped skinned-figure shaders, and read back.
#include "tests/world/game/ScreenOnGL.h"

#include "actors/AnimatedDriver.h"
#include "tools/figuremaker/FigureSamples.h"
#include "tools/vehiclemaker/SampleVehicles.h"
#include "vehicles/Car.h"
#include "vehicles/VehicleDesc.h"

#include <gtest/gtest.h>

namespace
{
// The rider's red shirt under the evening light.
bool IsRiderShirt(const Rgb& c)
{
    return c.r > 60 && c.r > 3 * c.g && c.r > 3 * c.b;
}

TEST(RiderGL, TheRiderSitsOnTheScooter)
{
    ScreenOnGL street;
    std::map<std::string, std::vector<uint8_t>> files;
    vehiclemaker::AddVehicleSamples(files);
    figuremaker::AddFigureSamples(files);
    street.Build("Skies\\Evening1", files);
    if (HasFatalFailure())
        return;
    ClearVehicleCatalogue();
    LoadVehicleCatalogue(false, street.video);
    const int32_t index = FindVehicleByName(kxString("Scooter1"), false);
    ASSERT_GE(index, 0);
    const kxVehicleDesc desc = *GetVehicleCatalogue()[static_cast<size_t>(index)];

    kxCarServices services;
    services.physics = &street.screen->GetWorld().GetPhysicsWorld();
    services.video = street.video;
    services.worldParams = street.screen->GetWorldParams();
    auto* scooter = new kxCar(&desc, 0, services);
    ASSERT_TRUE(scooter->Spawn(&street.screen->GetScene(), {520.0f, 2.0f, 40.0f},
                               QuaternionFromAxisAngle(kxVector3::AxisY, kxPi), kxVector3::Zero, 0));
    // From the scooter's side, a little above it.
    street.camera->camera.SetPosition({480.0f, 15.0f, 40.0f});
    street.camera->camera.SetOrientation(MultiplyQuaternions(QuaternionFromAxisAngle(kxVector3::AxisX, -0.15f),
                                                             QuaternionFromAxisAngle(kxVector3::AxisY, kxPi / 2)));
    street.camera->camera.Update();
    const std::vector<uint32_t> alone = street.Frame();

    std::unique_ptr<kxAnimatedDriver> made = MakeRider(*scooter, kxString("Scooter1"));
    ASSERT_FALSE(made->GetBoneEntries().empty()) << "the sample rider's skeleton";
    kxAnimatedDriver* rider = made.release();
    ASSERT_TRUE(street.screen->GetScene().AddEntity(rider));
    scooter->SetAttachedEntityId(rider->GetId());
    rider->OnUpdate(1.0f / 75.0f); // takes the steering pose
    const std::vector<uint32_t> riding = street.Frame();

    // What the rider adds to the picture sits over the scooter's seat, and shows the shirt.
    const kxVector3 chest =
        (desc.driverSeat + kxVector3(0.0f, 5.0f, 0.0f)).Transform(scooter->GetSeatTransform(true, true, false));
    const kxVector2 at = street.camera->camera.Project(chest);
    int changed = 0, changedNear = 0, shirt = 0;
    for (int y = 0; y < ScreenOnGL::kHeight; ++y)
    {
        for (int x = 0; x < ScreenOnGL::kWidth; ++x)
        {
            const size_t i = static_cast<size_t>(y * ScreenOnGL::kWidth + x);
            if (Difference(alone[i], riding[i]) < 60)
                continue;
            ++changed;
            changedNear += std::abs(float(x) - at.x) < 15.0f && std::abs(float(y) - at.y) < 15.0f ? 1 : 0;
            shirt += IsRiderShirt(Unpack(riding[i])) ? 1 : 0;
        }
    }
    EXPECT_GT(changed, 40) << "the rider is drawn";
    EXPECT_GT(changedNear, changed * 3 / 4) << "around " << at.x << ", " << at.y;
    EXPECT_GT(shirt, 10) << "the rider's shirt";

    street.screen->GetScene().DeleteEntity(scooter);
    street.screen->GetScene().FlushDeletes();
    ClearVehicleCatalogue();
}

} // namespace
