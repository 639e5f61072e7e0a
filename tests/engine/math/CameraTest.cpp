/*
 * Exercises kxCamera from its setters through Update to what it derives: view and projection
 * matrices, frustum planes, corner points, pixel positions and screen rectangles. Most tests start
 * from a fixture with an 800 x 600 viewport and the default lens, and compare against numbers
 * worked out from the two projection scales. Lens and placement changes are followed by Update
 * before the matrices are read again. World +X appears on the left of the screen, because the
 * default view is a half turn about Y, and that sign runs through the expected values. The
 * frustum's box test is also tried on a hand-made cube, without a camera.
 */
#include "engine/math/Camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

constexpr float kCameraTolerance = 1e-4f;

// Worked by hand for the default lens (75 degrees, 800 x 600, near 1, far 8192).
constexpr float YScale = 1.30322537f;     // cot(37.5 degrees)
// The 4 / 3 is the aspect of the 800 x 600 viewport, so this value holds only together with the
// fixture's viewport.
constexpr float XScale = 0.97741903f;     // YScale / (4 / 3)
constexpr float DepthScale = 1.00012208f; // 8192 / 8191

void ExpectCameraNear(const kxVector3& actual, const kxVector3& expected, float tolerance = kCameraTolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

void ExpectCameraNear(const kxMatrix4& actual, const kxMatrix4& expected, float tolerance = kCameraTolerance)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(actual.m[i][j], expected.m[i][j], tolerance) << "element " << i << j;
}

// Gives each test a fresh camera that has been updated once, so a test that changes nothing can
// read matrices, planes and corners straight away.
class CameraTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The viewport has to be set before Update, since the x scale of the projection depends on
        // its aspect.
        camera.SetViewport({0, 0, 800, 600});
        camera.Update();
    }

    kxCamera camera;
};

} // namespace

TEST(CameraDefaults, ConstructionAndLensSetters)
{
    kxCamera camera;
    // 1.3089970 is 75 degrees in radians.
    EXPECT_FLOAT_EQ(camera.GetFieldOfView(), 1.3089970f);
    EXPECT_EQ(camera.GetNearPlane(), 1.0f);
    EXPECT_EQ(camera.GetFarPlane(), 8192.0f);
    EXPECT_EQ(camera.GetPosition(), kxVector3::Zero);
    EXPECT_EQ(camera.GetOrientation(), kxQuaternion::Identity);
    EXPECT_EQ(camera.GetViewScale(), kxVector3::One);
    EXPECT_FALSE(camera.IsOrthographic());
    // Before the first Update the matrices are still identity and the corners zero. After one, the
    // same default placement gives the half turn checked in DefaultMatricesLookDownNegativeZ.
    EXPECT_EQ(camera.GetView(), kxMatrix4::Identity);
    EXPECT_EQ(camera.GetProjection(), kxMatrix4::Identity);
    EXPECT_EQ(camera.GetCorner(7), kxVector3::Zero);

    // The distances are fixed shares of the far plane: 3/8, 1/3, 1/4, 1/6 and 1/8. For 8192 the
    // first is 3072; for 100 it is 37.5. They follow SetFarPlane without an Update.
    const float lods[5] = {3072, 2730.6667f, 2048, 1365.3334f, 1024};
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(camera.GetLodDistance(i), lods[i]) << i;
    camera.SetFarPlane(100);
    EXPECT_FLOAT_EQ(camera.GetLodDistance(0), 37.5f);
    EXPECT_FLOAT_EQ(camera.GetLodDistance(4), 12.5f);

    struct Case
    {
        float in, stored;
    } cases[] = {
        {0, 0.017453294f},
        {3.0f, 2.6179941f},
        {1.0f, 1.0f},
        {-1.0f, 0.017453294f},
        {std::numeric_limits<float>::quiet_NaN(), 0.017453294f},
        {std::numeric_limits<float>::infinity(), 2.6179941f},
    };
    // The angle is held between about 1 and 150 degrees, in radians. NaN ends on the lower limit,
    // so it is never stored.
    for (const Case& c : cases)
    {
        camera.SetFieldOfView(c.in);
        EXPECT_EQ(camera.GetFieldOfView(), c.stored) << c.in;
    }

    // The four numbers are edges, not a position and size: 810 - 10 by 620 - 20 is 800 x 600,
    // hence 4 / 3. Reading them as sizes would give 810 / 620, about 1.306.
    camera.SetViewport({10, 20, 810, 620});
    EXPECT_EQ(camera.GetAspect(), 1.3333334f);
}

TEST_F(CameraTest, DefaultMatricesLookDownNegativeZ)
{
    // A half turn about Y: x and z change sign.
    ExpectCameraNear(camera.GetView(), kxMatrix4(-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1));
    // Depth is (z * DepthScale - DepthScale) / z, which is 0 at the near plane z = 1 and 1 at the
    // far plane z = 8192.
    ExpectCameraNear(camera.GetProjection(),
               kxMatrix4(XScale, 0, 0, 0, 0, YScale, 0, 0, 0, 0, DepthScale, 1, 0, 0, -DepthScale, 0), 1e-6f);
}

TEST_F(CameraTest, ProjectsWorldPointsToPixels)
{
    struct Case
    {
        const char* name;
        kxVector3 world;
        float x, y;
    } cases[] = {
        {"straight ahead lands in the middle", {0, 0, -10}, 400, 300},
        {"world +X is to the left", {1, 0, -10}, 400 * (1 - XScale / 10), 300},
        {"world +Y is up", {0, 1, -10}, 400, 300 * (1 - YScale / 10)},
        {"the far distance changes nothing", {0, 0, -5000}, 400, 300},
    };
    // For world (1, 0, -10) the half turn gives view (-1, 0, 10). Dividing by the depth of 10
    // leaves -XScale / 10, about -0.0977, so the pixel is 400 * (1 - 0.0977), about 360.9.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const kxVector2 p = camera.Project(c.world);
        EXPECT_NEAR(p.x, c.x, 1e-3f);
        EXPECT_NEAR(p.y, c.y, 1e-3f);
    }
}

TEST_F(CameraTest, PositionOrientationAndScaleMoveTheView)
{
    struct Case
    {
        const char* name;
        kxVector3 position;
        kxQuaternion orientation;
        kxVector3 scale;
        kxVector3 world;
        float x, y;
    } cases[] = {
        {"moved eye", {5, 0, 0}, kxQuaternion::Identity, {1, 1, 1}, {5, 0, -10}, 400, 300},
        {"turned 90 about Y looks along +X",
         {0, 0, 0},
         QuaternionFromAxisAngle({0, 1, 0}, kxPi / 2),
         {1, 1, 1},
         {10, 0, 0},
         400,
         300},
        {"turned, point above",
         {0, 0, 0},
         QuaternionFromAxisAngle({0, 1, 0}, kxPi / 2),
         {1, 1, 1},
         {10, 1, 0},
         400,
         300 * (1 - YScale / 10)},
        {"view scale applies first",
         {0, 0, 0},
         kxQuaternion::Identity,
         {2, 1, 1},
         {1, 0, -10},
         400 * (1 - 2 * XScale / 10),
         300},
    };
    // Each row sets position, orientation and scale, so nothing carries over from the row before.
    // In the turned rows the quaternion takes world +X to -Z, where the default view looks, so
    // (10, 0, 0) ends up straight ahead. The last check holds for each row: the eye itself maps to
    // the view's origin.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        camera.SetPosition(c.position);
        camera.SetOrientation(c.orientation);
        camera.SetViewScale(c.scale);
        camera.Update();
        const kxVector2 p = camera.Project(c.world);
        EXPECT_NEAR(p.x, c.x, 1e-3f);
        EXPECT_NEAR(p.y, c.y, 1e-3f);
        ExpectCameraNear(c.position.Transform(camera.GetView()), {0, 0, 0});
    }
}

TEST_F(CameraTest, FrustumPlanes)
{
    // These factors bring the side normals to unit length: (XScale, 0, 1) has length sqrt(XScale *
    // XScale + 1).
    const float side = 1 / std::sqrt(XScale * XScale + 1), top = 1 / std::sqrt(YScale * YScale + 1);
    struct Case
    {
        kxFrustum::PlaneIndex index;
        kxVector3 normal;
        float d, dTolerance;
    } cases[] = {
        {kxFrustum::Near, {0, 0, -1}, 1, kCameraTolerance},
        // The far plane comes from a difference of two nearly equal numbers: d is only close.
        {kxFrustum::Far, {0, 0, 1}, -8192, 8},
        {kxFrustum::Left, {-XScale * side, 0, -side}, 0, kCameraTolerance},
        {kxFrustum::Right, {XScale * side, 0, -side}, 0, kCameraTolerance},
        {kxFrustum::Top, {0, -YScale * top, -top}, 0, kCameraTolerance},
        {kxFrustum::Bottom, {0, YScale * top, -top}, 0, kCameraTolerance},
    };
    // Normals point into the view and a plane holds the points with normal . p = d. At the near
    // plane z = -1, so -1 * -1 = 1 = d, and a point further ahead gives more than d.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.index);
        const kxFrustumPlane& plane = camera.GetFrustum().planes[c.index];
        ExpectCameraNear(plane.normal, c.normal);
        EXPECT_NEAR(plane.d, c.d, c.dTolerance);
        EXPECT_EQ(plane.absNormal,
                  kxVector3(std::fabs(plane.normal.x), std::fabs(plane.normal.y), std::fabs(plane.normal.z)));
    }
}

TEST_F(CameraTest, TestBoxAgainstTheView)
{
    // With world +X on the left, the left plane lies at positive x, about 10.23 at this depth. The
    // box centred there has one half on either side.
    const float leftEdge = 10 / XScale; // world x of the left plane at 10 units ahead
    struct Case
    {
        const char* name;
        kxBox box;
        bool visible;
    } cases[] = {
        {"ahead", {{0, 0, -10}, {0.5f, 0.5f, 0.5f}}, true},
        {"behind the eye", {{0, 0, 10}, {0.5f, 0.5f, 0.5f}}, false},
        {"around the eye, nearer than near", {{0, 0, 0}, {0.5f, 0.5f, 0.5f}}, false},
        {"beyond far", {{0, 0, -9000}, {1, 1, 1}}, false},
        {"across far", {{0, 0, -8192}, {1, 1, 1}}, true},
        {"off to the side", {{100, 0, -10}, {0.5f, 0.5f, 0.5f}}, false},
        {"across the left plane", {{leftEdge, 0, -10}, {0.5f, 0.5f, 0.5f}}, true},
        {"large box around the eye", {{0, 0, 0}, {50, 50, 50}}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(camera.GetFrustum().TestBox(c.box), c.visible) << c.name;
}

TEST(FrustumTest, TouchingFromOutsideAndNaNAreOutside)
{
    // The cube -1..1 on every axis, written by hand.
    kxFrustum cube;
    const kxVector3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int i = 0; i < 6; ++i)
    {
        cube.planes[i].normal = normals[i];
        cube.planes[i].d = -1;
        // A plane filled in by hand needs absNormal set as well, to match the relation
        // FrustumPlanes checks on the camera's own planes.
        cube.planes[i].absNormal = {std::fabs(normals[i].x), std::fabs(normals[i].y), std::fabs(normals[i].z)};
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        kxBox box;
        bool inside;
    } cases[] = {
        {"inside", {{0, 0, 0}, {0.5f, 0.5f, 0.5f}}, true},
        {"touching from outside", {{-1.5f, 0, 0}, {0.5f, 0.5f, 0.5f}}, false},
        {"overlapping a little", {{-1.4f, 0, 0}, {0.5f, 0.5f, 0.5f}}, true},
        {"outside in z", {{0, 0, 3}, {1, 1, 1}}, false},
        {"NaN centre", {{nan, 0, 0}, {0.5f, 0.5f, 0.5f}}, false},
        {"NaN extents", {{0, 0, 0}, {0.5f, nan, 0.5f}}, false},
    };
    // A box is inside a plane only if its furthest reach exceeds d. Touching gives -1.5 + 0.5 =
    // -1, which equals d and fails; -1.4 + 0.5 = -0.9 passes. A NaN makes that comparison false,
    // so such a box counts as outside.
    for (const Case& c : cases)
        EXPECT_EQ(cube.TestBox(c.box), c.inside) << c.name;
}

TEST_F(CameraTest, CornersUseTheAngleAndFollowThePosition)
{
    // The half sizes at distance 1 use half the angle in radians, not its tangent: 0.654 rather
    // than 0.767 for the height. The corners therefore do not lie on the frustum planes, and
    // swapping in the tangent would fail here.
    const float halfWidth = 1.3333334f * 1.3089970f / 2, halfHeight = 1.3089970f / 2;
    const kxVector3 nearCorners[4] = {
        {halfWidth, -halfHeight, -1},
        {halfWidth, halfHeight, -1},
        {-halfWidth, halfHeight, -1},
        {-halfWidth, -halfHeight, -1},
    };
    const kxVector3 position(10, 20, 30);
    camera.SetPosition(position);
    camera.Update();
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        ExpectCameraNear(camera.GetCorner(i), nearCorners[i] + position);
        // Corners 4 to 7 are the near ones pushed out to 8192. Coordinates there run into the
        // thousands, where float steps are coarser, hence the wider tolerance.
        ExpectCameraNear(camera.GetCorner(i + 4), nearCorners[i] * 8192 + position, 0.02f);
    }
}

TEST_F(CameraTest, OrthographicProjection)
{
    // Kept from before the lens changes, to prove further down that the corners really moved.
    kxVector3 perspectiveCorners[8];
    for (int i = 0; i < 8; ++i)
        perspectiveCorners[i] = camera.GetCorner(i);

    camera.SetOrthographic(true);
    camera.SetOrthographicSize(200, 100);
    camera.SetFarPlane(1000);
    camera.SetNearPlane(50); // takes no part
    camera.SetFieldOfView(0.3f);
    camera.Update();
    const kxMatrix4& p = camera.GetProjection();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
        {
            // The scales are 2 / 200, 2 / 100 and 1 / 1000. A near plane of 50 would show up as 1
            // / 950 in the depth scale and a nonzero entry in row 3.
            const float expected = i == 0 && j == 0   ? 0.01f
                                   : i == 1 && j == 1 ? 0.02f
                                   : i == 2 && j == 2 ? 0.001f
                                   : i == 3 && j == 3 ? 1.0f
                                                      : 0.0f;
            EXPECT_EQ(p.m[i][j], expected) << "element " << i << j;
        }

    // The corners ignore the flag: the same as a perspective camera with the same lens.
    kxCamera perspective = camera;
    // The copy takes over the lens settings, so the flag is the one difference, and it needs its
    // own Update before its corners are compared.
    perspective.SetOrthographic(false);
    perspective.Update();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(camera.GetCorner(i), perspective.GetCorner(i)) << i;
    EXPECT_NE(camera.GetCorner(4), perspectiveCorners[4]); // far and near did change

    // Orthographic: a point 100 units right of the axis lands on the viewport's edge at any depth.
    EXPECT_NEAR(camera.Project({-100, 0, -10}).x, 800, 1e-3f);
    // World x of -100 is +100 in view space, times 0.01 is 1, and 400 * (1 + 1) is 800. With w
    // staying 1 there is no divide by depth.
    EXPECT_NEAR(camera.Project({-100, 0, -900}).x, 800, 1e-3f);
}

TEST_F(CameraTest, ScreenRectOfBoxes)
{
    const kxFloatRect rect = camera.GetScreenRect({{0, 0, -10}, {1, 1, 1}});
    // The face nearest the eye, at depth 9, spreads widest and sets the rectangle; the back face
    // at depth 11 falls within it.
    EXPECT_NEAR(rect.x0, 400 * (1 - XScale / 9), 1e-3f);
    EXPECT_NEAR(rect.x1, 400 * (1 + XScale / 9), 1e-3f);
    EXPECT_NEAR(rect.y0, 300 * (1 - YScale / 9), 1e-3f);
    EXPECT_NEAR(rect.y1, 300 * (1 + YScale / 9), 1e-3f);

    // A box partly behind the eye: no clipping, but every projected corner lies inside the rect.
    const kxBox box = {{0.5f, 0.2f, -1}, {2, 1, 3}};
    const kxFloatRect partly = camera.GetScreenRect(box);
    for (int i = 0; i < 8; ++i)
    {
        // The bits of i choose the signs of x, y and z. For i = 5 the corner is (2.5, -0.8, 2),
        // which is behind the eye.
        const kxVector3 corner =
            box.centre + kxVector3((i & 1) ? 2.0f : -2.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 3.0f : -3.0f);
        const kxVector2 p = camera.Project(corner);
        EXPECT_LE(partly.x0, p.x);
        EXPECT_GE(partly.x1, p.x);
        EXPECT_LE(partly.y0, p.y);
        EXPECT_GE(partly.y1, p.y);
    }
}
