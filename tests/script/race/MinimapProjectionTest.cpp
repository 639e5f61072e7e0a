// The minimap projection: the centre, the clamp to the square, the map turning with the
// camera's heading; and the confirm-key test.
#include "script/race/MinimapProjection.h"

#include "tests/support/ScriptedInput.h"
#include "vehicles/drivers/DriverHud.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// A 128 x 128 mask in the corner (centre 736, 536), a 256 x 256 map, 100 world units a map unit.
kxMinimapView View(const kxVector3& camera, const kxQuaternion& rotation = {})
{
    kxMinimapView view;
    view.maskWidth = view.maskHeight = 128.0f;
    view.mapWidth = view.mapHeight = 256.0f;
    view.originX = 1000.0f;
    view.originZ = -500.0f;
    view.scaleX = view.scaleZ = 100.0f;
    view.cameraPosition = camera;
    view.cameraRotation = rotation;
    return view;
}

TEST(MinimapProjectionTest, PointsAroundTheCamera)
{
    const kxVector3 camera{1200.0f, 50.0f, 300.0f};
    const kxQuaternion halfTurn = QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, 3.14159265f);
    struct Case
    {
        const char* name;
        kxQuaternion rotation;
        kxVector3 offset;
        float x, y;
    };
    // A map unit is 100 world units and 128 overlay units, so 10 world units are 12.8.
    const Case cases[] = {
        {"the camera itself", {}, {0.0f, 0.0f, 0.0f}, 736.0f, 536.0f},
        {"height does not count", {}, {0.0f, 500.0f, 0.0f}, 736.0f, 536.0f},
        {"ahead of the camera is up", {}, {0.0f, 0.0f, -10.0f}, 736.0f, 536.0f - 12.8f},
        {"world +x is left of a camera looking down -z", {}, {10.0f, 0.0f, 0.0f}, 736.0f - 12.8f, 536.0f},
        {"turned round, ahead is still up", halfTurn, {0.0f, 0.0f, 10.0f}, 736.0f, 536.0f - 12.8f},
        {"far away: the corner of the square", {}, {1e6f, 0.0f, 1e6f}, 736.0f - 58.0f, 536.0f + 58.0f},
        {"far to one side: the edge", {}, {-1e6f, 0.0f, 0.0f}, 736.0f + 58.0f, 536.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        float x = 0.0f, y = 0.0f;
        ProjectToMinimap(View(camera, c.rotation), camera + c.offset, x, y);
        EXPECT_NEAR(x, c.x, 1e-3f);
        EXPECT_NEAR(y, c.y, 1e-3f);
    }
}

TEST(MinimapProjectionTest, TheHudMapTurnsAsTheMarkersDo)
{
    // The HUD draws the map centred on the camera's map pixel and turned by MinimapTurn: every
    // map feature must land where the projection puts a marker for the same world point.
    const kxVector3 camera{1200.0f, 50.0f, 300.0f};
    const kxMinimapView base = View(camera);
    for (float degrees : {0.0f, 30.0f, 90.0f, 135.0f, 180.0f, -60.0f})
    {
        const kxQuaternion rotation = QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, degrees * 3.14159265f / 180.0f);
        const float turn = MinimapTurn(rotation);
        const kxVector2 centre =
            MinimapPixel(camera, base.originX, base.originZ, base.scaleX, base.scaleZ, base.mapWidth, base.mapHeight);
        for (const kxVector3& offset :
             {kxVector3{10.0f, 0.0f, 0.0f}, kxVector3{0.0f, 0.0f, -20.0f}, kxVector3{-15.0f, 0.0f, 25.0f}})
        {
            SCOPED_TRACE(testing::Message() << degrees << " degrees, offset " << offset.x << ", " << offset.z);
            float x = 0.0f, y = 0.0f;
            ProjectToMinimap(View(camera, rotation), camera + offset, x, y);
            const kxVector2 pixel = MinimapPixel(camera + offset, base.originX, base.originZ, base.scaleX, base.scaleZ,
                                                 base.mapWidth, base.mapHeight);
            const float du = pixel.x - centre.x, dv = pixel.y - centre.y;
            // Turned as the overlay turns an image: clockwise on the screen for a positive turn.
            const float screenX = 736.0f + du * std::cos(turn) - dv * std::sin(turn);
            const float screenY = 536.0f + du * std::sin(turn) + dv * std::cos(turn);
            EXPECT_NEAR(screenX, x, 1e-2f);
            EXPECT_NEAR(screenY, y, 1e-2f);
        }
    }
}

TEST(MinimapProjectionTest, ConfirmKeysAnswerPressesNotHeldKeys)
{
    for (int32_t code : {156, 28, 57})
    {
        SCOPED_TRACE(code);
        kxScriptedInput input;
        input.Press(code);
        input.Update(0.01f);
        EXPECT_TRUE(IsConfirmKeyDown(input));
        input.Update(0.01f); // still held
        EXPECT_FALSE(IsConfirmKeyDown(input));
    }
    kxScriptedInput input;
    input.Tap(30);
    input.Update(0.01f);
    EXPECT_FALSE(IsConfirmKeyDown(input));
}

} // namespace
