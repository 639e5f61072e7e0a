// The game screen's motion blur on the OpenGL device (SDL's offscreen driver), over the shipped
// sample data: the blurred image composited through the overlay matches the sharp frame of a
// still view, and the blur target reads back the right way up.
#include "tests/world/GameTestSupport.h"

#include "engine/files/FileSource.h"
#include "engine/files/PackedArchive.h"
#include "engine/files/ResourceFactory.h"
#include "render/EngineVideoAdapter.h"
#include "render/Overlay2D.h"
#include "render/Texture.h"
#include "render/TextureFile.h"
#include "render/gl/GLVideo.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/NullDevices.h"
#include "tests/support/ScriptedInput.h"
#include "tools/datamaker/SampleData.h"
#include "tools/shadermaker/EngineShaders.h"
#include "world/Environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace
{
constexpr int32_t kWidth = 160, kHeight = 120;

struct Rgb
{
    int r, g, b;
};

Rgb Unpack(uint32_t p)
{
    return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)};
}

int Difference(uint32_t a, uint32_t b)
{
    const Rgb x = Unpack(a), y = Unpack(b);
    return std::abs(x.r - y.r) + std::abs(x.g - y.g) + std::abs(x.b - y.b);
}

// The game screen on the GL device with the engine's overlay, the demo city, the evening sky
// and a game camera standing in a street.
struct ScreenOnGL
{
    ScreenOnGL()
        : textures(GetTextureFactory().searchFolders), shaders(GetShaderFactory().searchFolders),
          models(GetModelFactory().searchFolders)
    {
        GetTextureFactory().searchFolders = {kxString("Textures"), kxString("Menu")};
        GetShaderFactory().searchFolders = {kxString("Shaders")};
        GetModelFactory().searchFolders = {kxString("Models")};
    }
    ~ScreenOnGL()
    {
        if (screen)
            screen->GetEnvironment().Release();
        screen.reset();
        engine.Shutdown();
        ClearFileSources();
        GetTextureFactory().searchFolders = textures;
        GetShaderFactory().searchFolders = shaders;
        GetModelFactory().searchFolders = models;
    }

    void Build()
    {
        ASSERT_TRUE(datamaker::WriteSampleData(datamaker::BuildSampleDataSet(), folder.Path()));
        // The engine's own shaders (the overlay's sprites, the debug lines), as the game ships them.
        std::filesystem::create_directories(folder.HostPath("Shaders"));
        for (const EngineShaderFile& file : EngineShaderFiles())
            std::ofstream(folder.HostPath(std::string("Shaders/") + file.name), std::ios::binary) << file.text;
        AddFileSource(std::make_unique<kxFolderSource>(folder.Path()));
        AddFileSource(std::make_unique<kxArchiveSource>(kxString("Data.KXP"), folder.Path()));
        RegisterTextureLoaders();
        video = CreateGLVideo();
        video->CreateOrReset(nullptr, {kWidth, kHeight}, nullptr);
        ASSERT_TRUE(video->IsCreated()) << "no OpenGL 4.5 context under SDL_VIDEODRIVER=offscreen";
        engine.Start(std::make_unique<kxVideoAdapter>(video, [](kxVideo* v) { return CreateOverlay2D(v); }),
                     std::make_unique<kxNullAudio>(), &input, kxString(u"English"));
        engine.CreateOverlay();
        ASSERT_NE(engine.GetOverlay(), nullptr);

        services.motionBlurOption = 1;
        screen = std::make_unique<kxGameScreen>(engine, video, &services, nullptr, nullptr);
        kxWorldScene& world = screen->GetWorld();
        world.LoadAll();
        ASSERT_FALSE(world.Failed());
        screen->GetEnvironment().LoadArea(video, kxString("Skies\\Evening1"), screen->GetWorldParams());

        camera = new TestCamera;
        screen->GetScene().AddEntity(camera);
        screen->SetGameCamera(camera);
        camera->camera.SetViewport({0, 0, kWidth, kHeight});
        camera->camera.SetPosition({520.0f, 15.0f, -40.0f});
        camera->camera.SetOrientation(QuaternionFromAxisAngle(kxVector3::AxisY, kxPi));
        camera->camera.SetFarPlane(4000.0f);
        camera->camera.Update();
        // No ticks: only the per-frame work after them.
        screen->paused = true;
    }

    // One frame as the engine draws it, read back.
    std::vector<uint32_t> Frame()
    {
        screen->UpdateFrame(0.0f);
        video->BeginScene();
        video->Clear(kxClear_Target | kxClear_Depth | kxClear_Stencil, VideoColour{0, 0, 0, 1}, 1.0f, 0);
        screen->Render();
        video->EndScene();
        video->Present();
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(video->GrabFrontBuffer(pixels));
        return pixels;
    }

    std::vector<kxString> textures, shaders, models;
    kxTempFolder folder;
    kxDataRootScope root{folder};
    kxScriptedInput input;
    kxEngine engine;
    GLVideo* video = nullptr; // the engine's adapter owns it
    RecordingGameServices services;
    std::unique_ptr<kxGameScreen> screen;
    TestCamera* camera = nullptr;
};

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

} // namespace
