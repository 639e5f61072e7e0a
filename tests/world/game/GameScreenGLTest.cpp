// The game screen's off-screen renders on the OpenGL device (SDL's offscreen driver), over the
// shipped sample data: the blurred image composited through the overlay matches the sharp frame
// of a still view, the blur target reads back the right way up, and each face of the environment
// cube holds the sky GL's cube-map lookup expects in that direction.
#include "tests/world/game/ScreenOnGL.h"

#include "tools/texturemaker/TextureWriter.h"
#include "tools/worldmaker/AreaWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace
{
constexpr int32_t kWidth = ScreenOnGL::kWidth, kHeight = ScreenOnGL::kHeight;

// "Skies\Compass": the evening area under a sky whose colour turns with the compass direction
// (red and blue round the horizon) and darkens upwards (green), so that every direction has a
// colour of its own.
std::map<std::string, std::vector<uint8_t>> CompassSkyFiles()
{
    std::map<std::string, std::vector<uint8_t>> files;
    worldmaker::AddAreaFiles(files, "Skies/Compass", worldmaker::EveningArea());
    TextureWriterImage sky;
    sky.width = 16;
    sky.height = 64;
    sky.bgra.resize(static_cast<size_t>(sky.width * sky.height * 4));
    for (int32_t y = 0; y < sky.height; ++y)
        for (int32_t x = 0; x < sky.width; ++x)
        {
            const float turn = 2.0f * kxPi * (static_cast<float>(x) + 0.5f) / static_cast<float>(sky.width);
            uint8_t* pixel = &sky.bgra[static_cast<size_t>((y * sky.width + x) * 4)];
            pixel[0] = static_cast<uint8_t>(128.0f + 110.0f * std::sin(turn));
            pixel[1] = static_cast<uint8_t>(20 + 3 * y);
            pixel[2] = static_cast<uint8_t>(128.0f + 110.0f * std::cos(turn));
            pixel[3] = 0xFF;
        }
    files["Skies/Compass/Sky.KXT"] = MakeTextureFile(sky, TextureWriterOptions{});
    return files;
}

TEST(GameScreenGL, TheBlurredImageThroughTheOverlayMatchesTheSharpFrame)
{
    ScreenOnGL gl;
    gl.Build();
    if (HasFatalFailure())
        return;
    const std::vector<uint32_t> sharp = gl.Frame();
    ASSERT_EQ(sharp.size(), static_cast<size_t>(kWidth * kHeight));

    // A still view blends into itself: the blurred image is the sharp one.
    gl.screen->SetMotionBlur(0.5f);
    ASSERT_EQ(gl.screen->motionBlur, 0.5f);
    const std::vector<uint32_t> blurred = gl.Frame();
    ASSERT_EQ(blurred.size(), sharp.size());

    int blurredOff = 0;
    for (size_t i = 0; i < sharp.size(); ++i)
        blurredOff += Difference(blurred[i], sharp[i]) > 12 ? 1 : 0;
    EXPECT_LT(blurredOff, kWidth * kHeight / 50);
    // The sky at the top and the street at the bottom differ, so a picture upside down fails.
    EXPECT_GT(Difference(sharp[static_cast<size_t>(kWidth / 2)], sharp[sharp.size() - kWidth / 2]), 30);

    // Read back, the blurred image (the early passes: the sky) is the right way up: down the
    // middle of the street, above the houses, its rows are the sharp frame's.
    std::vector<uint32_t> target;
    ASSERT_TRUE(gl.video->ReadRenderTarget(gl.screen->GetBlurTargetB(), target));
    ASSERT_EQ(target.size(), sharp.size());
    int skyOff = 0;
    for (int32_t y = 0; y < kHeight / 4; ++y)
        for (int32_t x = kWidth / 2 - 8; x < kWidth / 2 + 8; ++x)
        {
            const size_t at = static_cast<size_t>(y * kWidth + x);
            skyOff += Difference(target[at], sharp[at]) > 12 ? 1 : 0;
        }
    EXPECT_EQ(skyOff, 0);
}

// A camera at the origin looking along a direction, with a right angle of view.
kxCamera LookingAlong(const kxVector3& direction)
{
    const kxVector3 d = direction.Normalized();
    const kxVector3 roughUp = std::fabs(d.y) > 0.9f ? kxVector3(0.0f, 0.0f, 1.0f) : kxVector3(0.0f, 1.0f, 0.0f);
    const kxVector3 side = roughUp.Cross(d).Normalized();
    const kxVector3 up = d.Cross(side);
    // The view turns the orientation half a turn about y: the orientation's columns are
    // (-side, up, -direction).
    kxMatrix4 rotation;
    for (int i = 0; i < 3; ++i)
    {
        const float s[3] = {side.x, side.y, side.z}, u[3] = {up.x, up.y, up.z}, f[3] = {d.x, d.y, d.z};
        rotation.m[i][0] = -s[i], rotation.m[i][1] = u[i], rotation.m[i][2] = -f[i];
    }
    kxQuaternion orientation;
    orientation.FromMatrix(rotation);
    kxCamera camera;
    camera.SetFieldOfView(kxPi / 2.0f);
    camera.SetViewport({0, 0, kWidth, kHeight});
    camera.SetNearPlane(1.0f);
    camera.SetFarPlane(4000.0f);
    camera.SetOrientation(orientation);
    camera.Update();
    return camera;
}

// The direction GL's cube-map lookup maps to a face and a point (sc, tc) in -1..1 on it; the
// point's texel is at s = (sc + 1) / 2 across and t = (tc + 1) / 2 down the face's rows.
kxVector3 CubeDirection(int32_t face, float sc, float tc)
{
    switch (face)
    {
    case 0:
        return {1.0f, -tc, -sc};
    case 1:
        return {-1.0f, -tc, sc};
    case 2:
        return {sc, 1.0f, tc};
    case 3:
        return {sc, -1.0f, -tc};
    case 4:
        return {sc, -tc, 1.0f};
    default:
        return {-sc, -tc, -1.0f};
    }
}

TEST(GameScreenGL, EachCubeFaceHoldsTheSkyOfItsCubeMapDirection)
{
    ScreenOnGL gl;
    gl.Build("Skies\\Compass", CompassSkyFiles());
    if (HasFatalFailure())
        return;
    kxTexture* cube = gl.screen->GetWorld().GetCubeMap();
    ASSERT_NE(cube, nullptr);
    // The camera's orientation is the cube's: unturned, the faces lie along the world's axes.
    gl.camera->camera.SetOrientation(kxQuaternion());
    gl.camera->camera.Update();
    gl.screen->RenderEnvironmentCube(gl.camera->camera);

    // Near the centre of each face and halfway towards its four edges. The up face's centre is
    // the sky dome's pole, where the compass colours meet, so the first point keeps off it.
    const float points[5][2] = {{0.25f, 0.25f}, {0.5f, 0.0f}, {-0.5f, 0.0f}, {0.0f, 0.5f}, {0.0f, -0.5f}};
    std::vector<uint32_t> centres;
    for (int32_t face = 0; face < 6; ++face)
    {
        std::vector<uint32_t> texels;
        ASSERT_TRUE(gl.video->ReadRenderTarget(cube->GetFace(face), texels)) << face;
        ASSERT_EQ(texels.size(), 512u * 512u);
        for (const auto& [sc, tc] : points)
        {
            SCOPED_TRACE(testing::Message() << "face " << face << " at " << sc << ", " << tc);
            const kxCamera view = LookingAlong(CubeDirection(face, sc, tc));
            const std::vector<uint32_t> sky = gl.SkyFrame(view);
            ASSERT_EQ(sky.size(), static_cast<size_t>(kWidth * kHeight));
            const Rgb ahead = Unpack(sky[static_cast<size_t>(kHeight / 2 * kWidth + kWidth / 2)]);
            // The faces hold the sky darkened by half.
            const uint32_t expected = static_cast<uint32_t>((ahead.r / 2) << 16 | (ahead.g / 2) << 8 | (ahead.b / 2));
            const int32_t column = static_cast<int32_t>((sc + 1.0f) * 256.0f);
            const int32_t row = static_cast<int32_t>((tc + 1.0f) * 256.0f);
            const uint32_t texel = texels[static_cast<size_t>(row * 512 + column)];
            EXPECT_LE(Difference(texel, expected), 12)
                << std::hex << "texel " << texel << ", sky ahead halved " << expected;
            if (&sc == &points[0][0])
                centres.push_back(expected);
        }
    }
    // The six directions' skies differ, so a face swapped with another fails.
    for (size_t a = 0; a < centres.size(); ++a)
        for (size_t b = a + 1; b < centres.size(); ++b)
            EXPECT_GT(Difference(centres[a], centres[b]), 20) << a << " and " << b;
}

} // namespace
