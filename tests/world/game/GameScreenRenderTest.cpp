// The game screen's off-screen renders without a GL device: the blur state machine, the
// cube-face orientations, the bake sizes and the TGA the bakes write.
#include "tests/world/GameTestSupport.h"

#include "engine/files/Stream.h"
#include "render/Texture.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/NullVideo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace
{
TEST(GameScreenRender, MotionBlurStartsOnlyWithTheOptionAndBothTargets)
{
    for (int32_t option : {0, 1})
    {
        SCOPED_TRACE(option);
        RecordingGameServices services;
        services.motionBlurOption = option;
        kxNullVideo video;
        video.CreateOrReset(nullptr, {64, 48}, nullptr);
        kxEngine engine;
        kxGameScreen screen(engine, &video, &services, nullptr, nullptr);

        video.calls.clear();
        screen.SetMotionBlur(0.99f);
        EXPECT_EQ(screen.motionBlur, option ? 0.99f : 1.0f);
        // Blur starting refills the blurred image once; a further amount only is stored.
        const auto targetCalls = [&] {
            return std::count_if(video.calls.begin(), video.calls.end(),
                                 [](const std::string& call) { return call.rfind("SetRenderTarget", 0) == 0; });
        };
        EXPECT_EQ(targetCalls(), option ? 2 : 0);
        screen.SetMotionBlur(0.5f);
        EXPECT_EQ(targetCalls(), option ? 2 : 0);

        // The device goes: the targets with it, and neither blur nor the command can start.
        screen.motionBlur = 1.0f;
        screen.OnDeviceLost(&video);
        screen.SetMotionBlur(0.5f);
        EXPECT_FALSE(screen.ForceMotionBlur(0.5f));
        EXPECT_EQ(screen.motionBlur, 1.0f);
        // A blur amount left over from before the loss draws nothing and does not fail.
        screen.motionBlur = 0.5f;
        screen.UpdateFrame(0.01f);
    }
}

TEST(GameScreenRender, CubeFacesLookAlongTheCubeMapAxes)
{
    // Face order +x, -x, +y, -y, +z, -z; the view matrix's third column is where it looks.
    const kxVector3 axes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int32_t face = 0; face < 6; ++face)
    {
        SCOPED_TRACE(face);
        kxCamera camera;
        camera.SetOrientation(kxGameScreen::CubeFaceOrientation(kxQuaternion(), face));
        camera.Update();
        const kxMatrix4& v = camera.GetView();
        const kxVector3 looks(v.m[0][2], v.m[1][2], v.m[2][2]);
        EXPECT_NEAR(looks.x, axes[face].x, 1e-5f);
        EXPECT_NEAR(looks.y, axes[face].y, 1e-5f);
        EXPECT_NEAR(looks.z, axes[face].z, 1e-5f);
    }
}

TEST(GameScreenRender, BakeSizesFollowTheWorldsProportions)
{
    struct Case
    {
        kxGameScreen::Bake bake;
        float hx, hz;
        int32_t width, height;
    };
    const Case cases[] = {
        {kxGameScreen::Bake::Map, 2000.0f, 1000.0f, 1024, 2048},
        {kxGameScreen::Bake::Map, 1000.0f, 1000.0f, 2048, 2048},
        {kxGameScreen::Bake::Shadow, 2000.0f, 1000.0f, 2048, 2048},
        {kxGameScreen::Bake::Map, 0.0f, 0.0f, 0, 0},
        {kxGameScreen::Bake::Shadow, 0.0f, 0.0f, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.hx << " x " << c.hz);
        const VideoSize size = kxGameScreen::BakeSize(c.bake, c.hx, c.hz);
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.height);
    }
}

TEST(GameScreenRender, BakedImagesAreUncompressedTgaBottomRowFirst)
{
    kxMemoryWriteStream stream;
    kxGameScreen::WriteTopDownImage(stream, 2, 2, {0x11223344u, 0x55667788u, 0x99AABBCCu, 0xDDEEFF00u});
    const std::vector<uint8_t> expected = {
        0, 0,    2,    0,    0,    0,    0,    0,    0,    0,    0,    0,    2,    0,    2,    0,    32,
        0, 0xCC, 0xBB, 0xAA, 0x99, 0x00, 0xFF, 0xEE, 0xDD, 0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55,
    };
    EXPECT_EQ(stream.Bytes(), expected);
}

TEST(GameScreenRender, AnEmptyWorldBakesNothing)
{
    kxTempFolder folder;
    kxDataRootScope root(folder);
    kxNullVideo video;
    video.CreateOrReset(nullptr, {64, 48}, nullptr);
    GameRig rig(true, &video);
    kxLogCapture log;
    EXPECT_FALSE(rig.screen.BakeTopDown(kxGameScreen::Bake::Map));
    EXPECT_EQ(log.CountContaining("GeneratedMap.TGA not written"), 1);
    EXPECT_FALSE(std::filesystem::exists(folder.HostPath("GeneratedMap.TGA")));
}
} // namespace
