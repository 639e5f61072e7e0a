// The demo city on the OpenGL device (SDL's offscreen driver), drawn from the shipped sample data
// the way the game screen draws a frame: visibility, dynamic buffers, constants, the sky in pass
// 0 and the world pass. The frame is read back and checked at known pixels.
#include "engine/files/FileSource.h"
#include "engine/files/PackedArchive.h"
#include "engine/files/ResourceFactory.h"
#include "engine/math/Camera.h"
#include "render/TextureFile.h"
#include "render/gl/GLDirectDraws.h"
#include "render/gl/GLVideo.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/SceneFixtures.h"
#include "tools/datamaker/SampleData.h"
#include "world/Environment.h"
#include "world/VisibilitySet.h"
#include "world/WorldMessages.h"
#include "world/WorldRender.h"
#include "world/WorldScene.h"

#include <gtest/gtest.h>

namespace
{
// The search folders start-up gives the factories, for the life of a test.
struct SearchFolderScope
{
    SearchFolderScope()
        : textures(GetTextureFactory().searchFolders), shaders(GetShaderFactory().searchFolders),
          models(GetModelFactory().searchFolders)
    {
        GetTextureFactory().searchFolders = {kxString("Textures"), kxString("Menu")};
        GetShaderFactory().searchFolders = {kxString("Shaders")};
        GetModelFactory().searchFolders = {kxString("Models")};
    }
    ~SearchFolderScope()
    {
        GetTextureFactory().searchFolders = textures;
        GetShaderFactory().searchFolders = shaders;
        GetModelFactory().searchFolders = models;
    }
    std::vector<kxString> textures, shaders, models;
};

constexpr int32_t kWidth = 160, kHeight = 120;
constexpr int32_t kWorldPass = 1; // the pass the city's shader draws in

struct Rgb
{
    int r, g, b;
};

Rgb At(const std::vector<uint32_t>& pixels, int x, int y)
{
    const uint32_t p = pixels[static_cast<size_t>(y * kWidth + x)];
    return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)};
}

// Everything one frame needs, over the sample data folder with its "Data.KXP".
struct CityFrame
{
    void Load()
    {
        ASSERT_TRUE(datamaker::WriteSampleData(datamaker::BuildSampleDataSet(), folder.Path()));
        AddFileSource(std::make_unique<kxFolderSource>(folder.Path()));
        AddFileSource(std::make_unique<kxArchiveSource>(kxString("Data.KXP"), folder.Path()));
        RegisterTextureLoaders();
        video.CreateOrReset(nullptr, {kWidth, kHeight}, nullptr);
        ASSERT_TRUE(video.IsCreated()) << "no OpenGL 4.5 context under SDL_VIDEODRIVER=offscreen";
        world = std::make_unique<kxWorldScene>(&scene, &video, nullptr);
        world->LoadAll();
        ASSERT_FALSE(world->Failed());
        environment.LoadArea(&video, kxString("Skies\\Evening1"), world.get());
        world->GetRenderer()->SetEnvironment(&environment);
    }
    ~CityFrame()
    {
        environment.Release();
        world.reset();
    }

    // Standing in the street between the first two block columns, looking down it (+Z).
    std::vector<uint32_t> Draw(float far)
    {
        kxCamera camera;
        camera.SetViewport({0, 0, kWidth, kHeight});
        camera.SetPosition({520.0f, 15.0f, -40.0f});
        camera.SetOrientation(QuaternionFromAxisAngle(kxVector3::AxisY, kxPi));
        camera.SetFarPlane(far);
        camera.Update();
        view = TransposeMatrix(camera.GetView());
        projection = TransposeMatrix(camera.GetProjection());
        world->SetMatrix(world->GetShaderVariable(kxString("View"), 1, false), &view.m[0][0]);
        world->SetMatrix(world->GetShaderVariable(kxString("Proj"), 1, false), &projection.m[0][0]);

        kxWorldRender& render = *world->GetRenderer();
        render.ClearDrawLists();
        world->GetVisibility()->GatherVisible(&camera, 1, 0x1F);
        render.FillDynamicBuffers();
        render.UpdateConstants(camera);
        video.BeginScene();
        video.Clear(kxClear_Target | kxClear_Depth | kxClear_Stencil, VideoColour{0, 0, 0, 1}, 1.0f, 0);
        environment.DrawSky(camera);
        render.DrawPass(kxRenderPass{&camera, kWorldPass, 1 << kWorldPass, 0});
        video.EndScene();
        video.Present();
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(video.GrabFrontBuffer(pixels));
        return pixels;
    }

    // The engine's draws of the last frame, replayed with plain GL (the benchmark's yardstick).
    std::vector<uint32_t> Replay(const GLDrawRecording& recording)
    {
        video.BeginScene();
        video.Clear(kxClear_Target | kxClear_Depth | kxClear_Stencil, VideoColour{0, 0, 0, 1}, 1.0f, 0);
        ReplayGLDraws(recording);
        video.EndScene();
        video.Present();
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(video.GrabFrontBuffer(pixels));
        return pixels;
    }

    kxTempFolder folder;
    kxDataRootScope root{folder};
    SearchFolderScope searchFolders;
    CountingScene scene{1000};
    GLVideo video;
    std::unique_ptr<kxWorldScene> world;
    kxEnvironment environment;
    kxMatrix4 view, projection;
};
} // namespace

// The evening area from the street: sky between the buildings, the dark asphalt under the camera
// in the evening's warm light, a blue facade on the left. Drawn again with the far distance cut to 1200 (fog from 900), the
// buildings at the far end take the evening's dark fog colour; what is near keeps its colour.
TEST(WorldRenderGL, DemoCityStreetView)
{
    CityFrame city;
    ASSERT_NO_FATAL_FAILURE(city.Load());
    const std::vector<uint32_t> clear = city.Draw(20000.0f);
    ASSERT_EQ(clear.size(), static_cast<size_t>(kWidth * kHeight));

    const Rgb sky = At(clear, 75, 5);
    EXPECT_GT(sky.r, 120);
    EXPECT_GT(sky.r, sky.g);
    EXPECT_GT(sky.g, sky.b - 20);
    const Rgb road = At(clear, 80, 110);
    EXPECT_NEAR(road.r, road.g, 12);
    EXPECT_GE(road.r, road.g);
    EXPECT_GT(road.r, 25);
    EXPECT_LT(road.r, 80);
    const Rgb facade = At(clear, 20, 30);
    EXPECT_GT(facade.b, facade.g);
    EXPECT_GT(facade.g, facade.r);

    const std::vector<uint32_t> fogged = city.Draw(1200.0f);
    // Evening fog: (0.3, 0.22, 0.28) x intensity 0.9.
    const Rgb fogColour{69, 50, 64};
    // The far end of the street between the buildings (the buildings on the right are near).
    for (auto [x, y] : {std::pair{87, 40}, std::pair{87, 44}})
    {
        SCOPED_TRACE(testing::Message() << x << ", " << y);
        const Rgb near = At(clear, x, y), far = At(fogged, x, y);
        EXPECT_NEAR(far.r, fogColour.r, 4);
        EXPECT_NEAR(far.g, fogColour.g, 4);
        EXPECT_NEAR(far.b, fogColour.b, 4);
        EXPECT_LT(far.r + far.g + far.b, near.r + near.g + near.b + 1);
    }
    for (auto [x, y] : {std::pair{80, 110}, std::pair{20, 30}, std::pair{75, 5}})
    {
        const Rgb a = At(clear, x, y), b = At(fogged, x, y);
        EXPECT_EQ(a.r + a.g * 256 + a.b * 65536, b.r + b.g * 256 + b.b * 65536) << x << ", " << y;
    }
}

// VISCOMPILE's work on a 2 x 2 grid over the city with the device's real occlusion queries: every
// query answers, every block sees world objects, and the city draws as before afterwards (the
// materials are back on their own style, the back buffer is the target again).
TEST(WorldRenderGL, OcclusionCompileOnASmallGrid)
{
    CityFrame city;
    ASSERT_NO_FATAL_FAILURE(city.Load());
    const std::vector<uint32_t> before = city.Draw(20000.0f);

    GetVisibilitySettings().splitCount = 2;
    kxLogCapture log;
    kxVisibilitySet& visibility = *city.world->GetVisibility();
    visibility.Compile(
        {&city.video, city.world.get(), city.world->GetGeometry(), &city.world->GetGraphs().traffic, nullptr});
    GetVisibilitySettings() = VisibilitySettings{};

    ASSERT_EQ(visibility.GetBlocks().size(), 4u);
    EXPECT_EQ(log.CountContaining("Occlusion completed after"), 4);
    EXPECT_EQ(log.Count("Occlusion test missed!!"), 0);
    for (const VisBlock& block : visibility.GetBlocks())
        EXPECT_GT(block.entities.size(), 10u);
    EXPECT_EQ(city.video.GetRenderTarget(), nullptr);

    EXPECT_EQ(city.Draw(20000.0f), before);
}

// The benchmark compares a frame with a plain GL replay of the draws recorded from it; the
// replay must draw the same picture for the comparison to mean anything.
TEST(WorldRenderGL, RecordedDrawsReplayToTheSameFrame)
{
    CityFrame city;
    ASSERT_NO_FATAL_FAILURE(city.Load());
    GLDrawRecording recording;
    city.video.drawRecording = &recording;
    const std::vector<uint32_t> drawn = city.Draw(3000.0f);
    city.video.drawRecording = nullptr;
    EXPECT_GT(recording.draws.size(), 50u);
    const std::vector<uint32_t> replayed = city.Replay(recording);
    int differ = 0, firstX = -1, firstY = -1;
    for (size_t i = 0; i < drawn.size(); ++i)
        if (drawn[i] != replayed[i])
        {
            if (differ++ == 0)
            {
                firstX = static_cast<int>(i) % kWidth;
                firstY = static_cast<int>(i) / kWidth;
            }
        }
    EXPECT_EQ(differ, 0) << firstX << ", " << firstY << ": " << std::hex
                         << drawn[static_cast<size_t>(firstY * kWidth + firstX)] << " "
                         << replayed[static_cast<size_t>(firstY * kWidth + firstX)];
    EXPECT_EQ(city.Draw(3000.0f), drawn); // and the device's own state survived the replay
}
