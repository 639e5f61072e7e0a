// The game screen's off-screen renders on the OpenGL device (SDL's offscreen driver), over the
// shipped sample data: the blurred image composited through the overlay matches the sharp frame
// of a still view, the blur target reads back the right way up, and each face of the environment
// cube holds the sky GL's cube-map lookup expects in that direction.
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
#include "tools/texturemaker/TextureWriter.h"
#include "tools/worldmaker/AreaWriter.h"
#include "world/Environment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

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

    void Build(const char* skyArea = "Skies\\Evening1")
    {
        ASSERT_TRUE(datamaker::WriteSampleData(datamaker::BuildSampleDataSet(), folder.Path()));
        WriteCompassSky();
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
        screen->GetEnvironment().LoadArea(video, kxString(skyArea), screen->GetWorldParams());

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

    // "Skies\Compass": the evening area under a sky whose colour turns with the compass
    // direction (red and blue round the horizon) and darkens upwards (green), so that every
    // direction has a colour of its own.
    void WriteCompassSky()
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
        for (const auto& [name, bytes] : files)
        {
            std::filesystem::create_directories(std::filesystem::path(folder.HostPath(name)).parent_path());
            std::ofstream(folder.HostPath(name), std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
    }

    // The sky alone as the screen draws it for a camera, read back.
    std::vector<uint32_t> SkyFrame(const kxCamera& view)
    {
        video->BeginScene();
        video->Clear(kxClear_Target | kxClear_Depth | kxClear_Stencil, VideoColour{0, 0, 0, 1}, 1.0f, 0);
        screen->SetViewProjection(view);
        screen->GetEnvironment().DrawSky(view);
        video->EndScene();
        video->Present();
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(video->GrabFrontBuffer(pixels));
        return pixels;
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
    gl.Build("Skies\\Compass");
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
