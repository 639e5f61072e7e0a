// ScreenOnGL: the game screen on the OpenGL device (SDL's offscreen driver) with the engine's
// overlay, the shipped sample data (the demo city), an area's sky, lights and fog, and a game
// camera standing in a street; frames drawn as the engine draws them and read back.
//
// The one thing to know: files a test adds (an area of its own) are written with the sample data
// before anything loads; the engine and its file sources go with the fixture.
#pragma once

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
#include <map>
#include <string>
#include <vector>

struct Rgb
{
    int r, g, b;

    int Sum() const { return r + g + b; }
};

inline Rgb Unpack(uint32_t p)
{
    return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)};
}

inline int Difference(uint32_t a, uint32_t b)
{
    const Rgb x = Unpack(a), y = Unpack(b);
    return std::abs(x.r - y.r) + std::abs(x.g - y.g) + std::abs(x.b - y.b);
}

struct ScreenOnGL
{
    static constexpr int32_t kWidth = 160, kHeight = 120;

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

    // extraFiles: more files for the data folder ('/' separators), written with the sample data.
    void Build(const char* skyArea = "Skies\\Evening1",
               const std::map<std::string, std::vector<uint8_t>>& extraFiles = {})
    {
        ASSERT_TRUE(datamaker::WriteSampleData(datamaker::BuildSampleDataSet(), folder.Path()));
        for (const auto& [name, bytes] : extraFiles)
        {
            std::filesystem::create_directories(std::filesystem::path(folder.HostPath(name)).parent_path());
            std::ofstream(folder.HostPath(name), std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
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
