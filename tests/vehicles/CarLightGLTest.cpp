// The headlight projector on the OpenGL device (SDL's offscreen driver), over the shipped
// sample data: a car stands in a street of the demo city at night with its lights on, the game
// camera behind it, and frames are drawn as the engine draws them.
#include "tests/vehicles/NightStreet.h"

#include <gtest/gtest.h>

namespace
{
constexpr int32_t kWidth = ScreenOnGL::kWidth, kHeight = ScreenOnGL::kHeight;

// The shadow map's distance along the light's view, over its far distance.
float StoredDepth(uint32_t texel)
{
    const Rgb bits = Unpack(texel);
    return static_cast<float>(bits.r) / 255.0f + static_cast<float>(bits.g) / (255.0f * 255.0f) +
           static_cast<float>(bits.b) / (255.0f * 65025.0f);
}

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
    kxCar* parked = street.AddCar("Scooter1", parkedAt, false);
    ASSERT_NE(parked, nullptr);
    const std::vector<uint32_t> withParked = street.Frame();
    street.RemoveCar(parked);
    const Rgb inShadow = street.Around(withParked, shadowed);
    EXPECT_GT(open.Sum(), street.Around(dark, shadowed).Sum() + 40) << "in the beam";
    EXPECT_LT(inShadow.Sum(), open.Sum() / 3) << "in the scooter's shadow";
}

} // namespace
