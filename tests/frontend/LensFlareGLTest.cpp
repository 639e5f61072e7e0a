// The sun's lens flare as the program makes it (the front end's services give it the area's sun
// and the game's unit box) on the OpenGL device over the shipped demo city in the evening: seen
// where the sun is in the open, and not through a building.
#include "tests/world/game/ScreenOnGL.h"

#include "effects/LensFlare.h"
#include "effects/ViewRay.h"
#include "engine/math/Camera.h"
#include "engine/scene/Scene.h"
#include "frontend/FrontEndServices.h"
#include "frontend/Options.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

struct FlareOverTheCity : ScreenOnGL
{
    void Build()
    {
        ScreenOnGL::Build("Skies\\Evening1");
        if (testing::Test::HasFatalFailure())
            return;
        devices = GetFrontEndDevices();
        GetFrontEndDevices().overlay = engine.GetOverlay();
        entity = programServices.CreateLensFlare();
        flare = dynamic_cast<kxLensFlare*>(entity.get());
        ASSERT_NE(flare, nullptr);
        screen->GetScene().AddEntity(flare);
        sun = screen->GetEnvironment().flareDirection;
        ASSERT_GT(VectorLength(sun), 0.5f) << "the evening has no sun";
    }
    ~FlareOverTheCity()
    {
        if (flare && flare->GetScene())
            flare->GetScene()->RemoveEntity(flare);
        entity.reset();
        GetFrontEndDevices() = devices;
    }

    // The camera at the point, turned about the vertical to face the sun.
    void FaceTheSun(const kxVector3& at)
    {
        kxCamera& view = camera->camera;
        view.SetPosition(at);
        view.SetFarPlane(12000.0f); // the game camera's: the sun stands 10000 units off
        // Zoomed in: the sun's box, 10 units across 10000 units off, covers a few of the small
        // picture's pixels.
        view.SetFieldOfView(2.0f * kxPi / 180.0f);
        // An unturned camera looks along -z; of the turns about the vertical and the tilts about
        // the side, in either sense and order, keep the one that puts the sun in the middle.
        const float turn = std::atan2(sun.x, sun.z);
        const float tilt = std::asin(sun.y);
        for (float yaw : {kxPi + turn, kxPi - turn})
            for (float pitch : {tilt, -tilt})
                for (bool yawFirst : {true, false})
                {
                    const kxQuaternion a = QuaternionFromAxisAngle(kxVector3::AxisY, yaw);
                    const kxQuaternion b = QuaternionFromAxisAngle(kxVector3::AxisX, pitch);
                    view.SetOrientation(yawFirst ? MultiplyQuaternions(a, b) : MultiplyQuaternions(b, a));
                    view.Update();
                    const kxVector3 ahead = at + sun * 1000.0f;
                    const kxVector2 p = view.Project(ahead);
                    if (std::fabs(p.x - kWidth / 2) < 10.0f && std::fabs(p.y - kHeight / 2) < 10.0f &&
                        view.GetFrustum().TestBox({ahead, {1, 1, 1}}))
                        return;
                }
        ADD_FAILURE() << "the sun cannot be faced";
    }

    // Frames with ticks between them, enough for queries to be answered and the flare to fade.
    std::vector<uint32_t> Settle()
    {
        for (int frame = 0; frame < 30; ++frame)
        {
            Frame();
            flare->OnUpdate(0.05f);
        }
        return Frame();
    }

    // Pixels around the screen centre that the flare's sprites brightened.
    int Brightened(const std::vector<uint32_t>& without, const std::vector<uint32_t>& with) const
    {
        int count = 0;
        for (size_t i = 0; i < with.size(); ++i)
            count += Unpack(with[i]).Sum() > Unpack(without[i]).Sum() + 30;
        return count;
    }

    kxFrontEndDevices devices;
    kxFrontEndServices programServices;
    std::unique_ptr<kxEntity> entity;
    kxLensFlare* flare = nullptr;
    kxVector3 sun;
};

} // namespace

TEST(LensFlareGLTest, TheProgramsFlareShinesInTheOpenAndNotThroughABuilding)
{
    FlareOverTheCity city;
    city.Build();
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    kxViewRay ray(city.screen->GetWorld());

    // High above the roofs nothing stands between the camera and the sun.
    city.FaceTheSun({520.0f, 1500.0f, -40.0f});
    const std::vector<uint32_t> dark = city.Frame(); // no answer yet: no flare
    const std::vector<uint32_t> open = city.Settle();
    EXPECT_GT(city.flare->GetIntensity(), 0.9f);
    EXPECT_GT(city.Brightened(dark, open), 50) << "no flare in the open";

    // In a street, with a building a short way off towards the sun.
    bool found = false;
    kxVector3 street;
    for (float x = 0.0f; x < 3000.0f && !found; x += 40.0f)
        for (float z = -3000.0f; z < 3000.0f && !found; z += 40.0f)
        {
            kxVector3 ground, wall;
            ray.Point({x, 600.0f, z}, {0.0f, -1.0f, 0.0f});
            if (!ray.Cast(1000.0f, ground, nullptr) || ground.y > 2.0f)
                continue; // a roof, or outside the city
            street = {x, ground.y + 15.0f, z};
            ray.Point(street, city.sun);
            found = ray.Cast(300.0f, wall, nullptr) && VectorLength(wall - street) > 30.0f;
        }
    ASSERT_TRUE(found) << "no building between a street and the sun";
    city.FaceTheSun(street);
    city.Settle();
    EXPECT_TRUE(city.flare->WasOccluded());
    EXPECT_EQ(city.flare->GetIntensity(), 0.0f);
    for (const kxString& refused : city.video->GetRefusedDraws())
        ADD_FAILURE() << refused.ToNarrow();
}
