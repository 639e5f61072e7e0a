// The headlight projector on the OpenGL device (SDL's offscreen driver), over the shipped
// sample data: a car stands in a street of the demo city at night with its lights on, the game
// camera behind it, and frames are drawn as the engine draws them.
#include "tests/world/game/ScreenOnGL.h"

#include "tools/vehiclemaker/SampleVehicles.h"
#include "tools/worldmaker/AreaWriter.h"
#include "vehicles/Car.h"
#include "vehicles/CarLights.h"
#include "vehicles/VehicleDesc.h"

#include <gtest/gtest.h>

namespace
{
constexpr int32_t kWidth = ScreenOnGL::kWidth, kHeight = ScreenOnGL::kHeight;

// The sample vehicles and "Skies\Night": hardly any light but a faint blue, black fog.
std::map<std::string, std::vector<uint8_t>> NightFiles()
{
    worldmaker::AreaSettings night = worldmaker::EveningArea();
    for (worldmaker::AreaLight& light : night.staticLights)
    {
        light.ambient = kxColour(0.02f, 0.02f, 0.04f, 1.0f);
        light.diffuse = kxColour(0.03f, 0.03f, 0.06f, 1.0f);
    }
    night.dynamicLights = night.staticLights;
    night.fogColour = kxColour(0.0f, 0.0f, 0.0f, 1.0f);
    night.skyTop = 0xFF000008u;
    night.skyHorizon = 0xFF101020u;
    night.carLights = true;
    std::map<std::string, std::vector<uint8_t>> files;
    vehiclemaker::AddVehicleSamples(files);
    worldmaker::AddAreaFiles(files, "Skies/Night", night);
    return files;
}

// The shadow map's distance along the light's view, over its far distance.
float StoredDepth(uint32_t texel)
{
    const Rgb bits = Unpack(texel);
    return static_cast<float>(bits.r) / 255.0f + static_cast<float>(bits.g) / (255.0f * 255.0f) +
           static_cast<float>(bits.b) / (255.0f * 65025.0f);
}

struct NightStreet : ScreenOnGL
{
    void Build()
    {
        services.shadowView = &kxCarLight::GetLightView;
        services.shadowProjection = &kxCarLight::GetLightProjection;
        ScreenOnGL::Build("Skies\\Night", NightFiles());
        if (testing::Test::HasFatalFailure())
            return;
        ClearVehicleCatalogue();
        LoadVehicleCatalogue(false, video);
        const int32_t hatch = FindVehicleByName(kxString("Hatch"), false);
        ASSERT_GE(hatch, 0);

        // The game camera above and behind the car, both looking down the street (+Z).
        camera->camera.SetPosition({520.0f, 150.0f, -100.0f});
        camera->camera.SetOrientation(MultiplyQuaternions(QuaternionFromAxisAngle(kxVector3::AxisX, -0.45f),
                                                          QuaternionFromAxisAngle(kxVector3::AxisY, kxPi)));
        camera->camera.Update();
        kxCarServices carServices;
        carServices.physics = &screen->GetWorld().GetPhysicsWorld();
        carServices.video = video;
        car = new kxCar(GetVehicleCatalogue()[static_cast<size_t>(hatch)].get(), 0, carServices);
        car->SetSpotLightAllowed(true);
        ASSERT_TRUE(car->Spawn(&screen->GetScene(), {520.0f, 5.0f, 20.0f},
                               QuaternionFromAxisAngle(kxVector3::AxisY, kxPi), kxVector3::Zero, 0));
        ASSERT_NE(car->GetHeadlightProjector(), nullptr);
        car->SetLightsOn(true);
        // One update places the projector at the headlights.
        float dt = 1.0f / 75.0f;
        car->HandleMessage(kxUpdate_TypeId, &dt, sizeof dt, 0);
        ASSERT_TRUE(car->GetHeadlightProjector()->IsActive());
    }

    // A scooter (no lights of its own) standing at the point.
    kxCar* Park(const kxVector3& at)
    {
        kxCarServices carServices;
        carServices.physics = &screen->GetWorld().GetPhysicsWorld();
        carServices.video = video;
        const int32_t scooter = FindVehicleByName(kxString("Scooter1"), false);
        EXPECT_GE(scooter, 0);
        if (scooter < 0)
            return nullptr;
        auto* parked = new kxCar(GetVehicleCatalogue()[static_cast<size_t>(scooter)].get(), 0, carServices);
        EXPECT_TRUE(parked->Spawn(&screen->GetScene(), at, QuaternionFromAxisAngle(kxVector3::AxisY, kxPi),
                                  kxVector3::Zero, 0));
        return parked;
    }
    ~NightStreet()
    {
        if (car)
            screen->GetScene().DeleteEntity(car);
        ClearVehicleCatalogue();
    }

    // The mean colour of a 3 x 3 block around the world point's pixel.
    Rgb Around(const std::vector<uint32_t>& pixels, const kxVector3& point) const
    {
        const kxVector2 at = camera->camera.Project(point);
        const int cx = static_cast<int>(at.x), cy = static_cast<int>(at.y);
        EXPECT_TRUE(cx > 1 && cy > 1 && cx < kWidth - 2 && cy < kHeight - 2) << cx << ", " << cy;
        Rgb sum{0, 0, 0};
        for (int y = cy - 1; y <= cy + 1; ++y)
            for (int x = cx - 1; x <= cx + 1; ++x)
            {
                const Rgb p = Unpack(
                    pixels[static_cast<size_t>(std::clamp(y, 0, kHeight - 1) * kWidth + std::clamp(x, 0, kWidth - 1))]);
                sum = {sum.r + p.r, sum.g + p.g, sum.b + p.b};
            }
        return {sum.r / 9, sum.g / 9, sum.b / 9};
    }

    kxCar* car = nullptr;
};

// Lights off in the options, the street is dark; with every car's projector on, the road in
// front of the car is lit (most near the car, less far down the street), the road behind it
// and the sky stay as they were. The shadow map holds the road seen from the lamps: nearer in
// its bottom rows, nothing (white) above the horizon. A scooter parked in the beam casts a
// shadow down the road behind it.
TEST(CarLightGL, TheProjectorLightsTheRoadInFrontOfACarAtNight)
{
    NightStreet street;
    street.Build();
    if (HasFatalFailure())
        return;
    const std::vector<uint32_t> dark = street.Frame();
    street.services.carLightsOption = 3;
    const std::vector<uint32_t> lit = street.Frame();
    ASSERT_EQ(lit.size(), dark.size());

    const kxVector3 near(520.0f, 0.0f, 200.0f), far(520.0f, 0.0f, 350.0f), behind(520.0f, 0.0f, -20.0f);
    const Rgb nearDark = street.Around(dark, near), nearLit = street.Around(lit, near);
    EXPECT_LT(nearDark.Sum(), 30) << "the street at night";
    EXPECT_GT(nearLit.Sum(), nearDark.Sum() + 60) << "the road in the headlights";
    const Rgb farLit = street.Around(lit, far);
    EXPECT_GT(farLit.Sum(), street.Around(dark, far).Sum() + 10) << "further down the street";
    EXPECT_LT(farLit.Sum(), nearLit.Sum()) << "the light fades with the distance";
    EXPECT_EQ(street.Around(lit, behind).Sum(), street.Around(dark, behind).Sum()) << "behind the car";
    EXPECT_EQ(Difference(lit[kWidth / 2], dark[kWidth / 2]), 0) << "the sky";

    std::vector<uint32_t> shadowMap;
    ASSERT_NE(kxCarLight::GetShadowMap(), nullptr);
    ASSERT_TRUE(street.video->ReadRenderTarget(kxCarLight::GetShadowMap(), shadowMap));
    constexpr int32_t kMap = kxCarLight::kShadowMapSize;
    ASSERT_EQ(shadowMap.size(), static_cast<size_t>(kMap * kMap));
    const auto texel = [&](int32_t x, int32_t y) { return shadowMap[static_cast<size_t>(y * kMap + x)]; };
    EXPECT_EQ(texel(kMap / 2, 4) & 0xFFFFFFu, 0xFFFFFFu) << "above the horizon";
    const float nearRoad = StoredDepth(texel(kMap / 2, kMap - 4));
    const float farRoad = StoredDepth(texel(kMap / 2, kMap * 3 / 5));
    EXPECT_GT(nearRoad, 0.0f);
    EXPECT_LT(nearRoad, farRoad);
    EXPECT_LT(farRoad, 1.0f);

    // The lamps sit at the middle of the car's body; a scooter's body is lower and mostly below
    // them (so a shadow map read upside down would miss it): the line from the lamps through
    // the scooter a little below them meets the road in its shadow.
    const kxVector3 lamp = street.car->GetHeadlightProjector()->GetPosition();
    const kxVector3 parkedAt(520.0f, 5.0f, 60.0f);
    const kxVector3 throughBody(parkedAt.x, lamp.y - 4.5f, parkedAt.z);
    kxVector3 shadowed = lamp + (throughBody - lamp) * (lamp.y / 4.5f);
    shadowed.y = 0.0f;
    const Rgb open = street.Around(lit, shadowed);
    kxCar* parked = street.Park(parkedAt);
    ASSERT_NE(parked, nullptr);
    const std::vector<uint32_t> withParked = street.Frame();
    street.screen->GetScene().DeleteEntity(parked);
    const Rgb inShadow = street.Around(withParked, shadowed);
    EXPECT_GT(open.Sum(), street.Around(dark, shadowed).Sum() + 40) << "in the beam";
    EXPECT_LT(inShadow.Sum(), open.Sum() / 3) << "in the scooter's shadow";
}

} // namespace
