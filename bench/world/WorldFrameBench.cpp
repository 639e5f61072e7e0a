// One frame of the demo city from a street camera, drawn through the engine (visibility,
// dynamic buffers, constants, the sky and the world pass on the GL device) against a plain GL
// replay of the same draws recorded from it, on the same context. Counters: both times per
// frame, their ratio (engine / replay; goal at most 1.2) and the draws per frame. Run it under
// llvmpipe and again with GALLIUM_NOOP=1, where the driver's cost no longer hides the engine's.
#include "engine/files/FileSource.h"
#include "engine/files/PackedArchive.h"
#include "engine/files/ResourceFactory.h"
#include "engine/math/Camera.h"
#include "render/TextureFile.h"
#include "render/gl/GLDirectDraws.h"
#include "render/gl/GLVideo.h"
#include "tests/support/SceneFixtures.h"
#include "tools/datamaker/SampleData.h"
#include "world/Environment.h"
#include "world/VisibilitySet.h"
#include "world/WorldMessages.h"
#include "world/WorldRender.h"
#include "world/WorldScene.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace
{

// The same number serves as pass index and, shifted, as mask bit: DrawPass gets index 1 and mask 1
// << 1 = 2.
constexpr int32_t kFrameWorldPass = 1;

// Holds the city and the two ways of drawing it. Create has to succeed before the other methods
// run, since they use video and world unchecked, and Record has to come before Replay, which
// otherwise clears the target and has no draws to issue.
struct CityFrame
{
    // Builds things in the order they depend on one another: sample archive, file source, search
    // folders, video device, world, environment, camera. A false return leaves world empty, and
    // the destructor copes with that.
    bool Create()
    {
        // The last argument 0 keeps a driver already chosen in the process environment. SDL looks
        // at this variable when its video starts, so it is set before the device is created.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        const std::string folder = (std::filesystem::temp_directory_path() / "kx_world_frame_bench").string();
        if (!datamaker::WriteSampleData(datamaker::BuildSampleDataSet(), folder))
            return false;
        // Sources registered earlier in this process are dropped, so the lookups below go to the
        // archive just written.
        ClearFileSources();
        AddFileSource(std::make_unique<kxArchiveSource>(kxString("Data.KXP"), folder));
        GetTextureFactory().searchFolders = {kxString("Textures"), kxString("Menu")};
        GetShaderFactory().searchFolders = {kxString("Shaders")};
        GetModelFactory().searchFolders = {kxString("Models")};
        RegisterTextureLoaders();
        video = std::make_unique<GLVideo>();
        video->CreateOrReset(nullptr, {800, 600}, nullptr);
        if (!video->IsCreated())
            return false;
        world = std::make_unique<kxWorldScene>(&scene, video.get(), nullptr);
        world->LoadAll();
        environment.LoadArea(video.get(), kxString("Skies\\Day1"), world.get());
        world->GetRenderer()->SetEnvironment(&environment);

        // The viewport repeats the 800 by 600 size given to the device above; change the two
        // together.
        camera.SetViewport({0, 0, 800, 600});
        camera.SetPosition({520.0f, 15.0f, -40.0f});
        camera.SetOrientation(QuaternionFromAxisAngle(kxVector3::AxisY, kxPi));
        camera.SetFarPlane(3000.0f);
        camera.Update();
        // The camera stands still after Create, so its transposed matrices are handed over once
        // here and not per frame.
        view = TransposeMatrix(camera.GetView());
        projection = TransposeMatrix(camera.GetProjection());
        world->SetMatrix(world->GetShaderVariable(kxString("View"), 1, false), &view.m[0][0]);
        world->SetMatrix(world->GetShaderVariable(kxString("Proj"), 1, false), &projection.m[0][0]);
        return true;
    }

    // Draws one frame as the engine does. The draw lists are emptied before visibility is gathered
    // again, so one frame's entries don't add to the next, and buffers and constants are filled
    // before the scene begins.
    void ThroughEngine()
    {
        kxWorldRender& render = *world->GetRenderer();
        render.ClearDrawLists();
        world->GetVisibility()->GatherVisible(&camera, 1, 0x1F);
        render.FillDynamicBuffers();
        render.UpdateConstants(camera);
        video->BeginScene();
        video->Clear(kxClear_Target | kxClear_Depth | kxClear_Stencil, VideoColour{0, 0, 0, 1}, 1.0f, 0);
        environment.DrawSky(camera);
        render.DrawPass(kxRenderPass{&camera, kFrameWorldPass, 1 << kFrameWorldPass, 0});
        video->EndScene();
        // Replay ends with the same call, so its cost falls on both sides of the ratio.
        FinishGL();
    }

    // Draws one frame with the recorder attached, then detaches it, so the timed frames neither
    // add to the recording nor pay for making it.
    void Record()
    {
        video->drawRecording = &recording;
        ThroughEngine();
        video->drawRecording = nullptr;
    }

    // Repeats the clear of ThroughEngine with the same arguments, then issues the recorded draws.
    // A change to the clear or to the scene calls in one method belongs in the other too, or the
    // ratio compares different work.
    void Replay()
    {
        video->BeginScene();
        video->Clear(kxClear_Target | kxClear_Depth | kxClear_Stencil, VideoColour{0, 0, 0, 1}, 1.0f, 0);
        ReplayGLDraws(recording);
        video->EndScene();
        FinishGL();
    }

    // Takes things down against the order of building: environment, world, then the device both
    // were given. It also runs after a failed Create, where reset on an empty pointer does
    // nothing.
    ~CityFrame()
    {
        environment.Release();
        world.reset();
        video.reset();
    }

    // Declared first and so destroyed last, because the world is given its address.
    CountingScene scene{1000};
    std::unique_ptr<GLVideo> video;
    std::unique_ptr<kxWorldScene> world;
    kxEnvironment environment;
    kxCamera camera;
    kxMatrix4 view, projection;
    GLDrawRecording recording;
};

void BM_CityFrameAgainstGLReplay(benchmark::State& state)
{
    CityFrame city;
    if (!city.Create())
    {
        state.SkipWithError("no OpenGL context or no sample data");
        return;
    }
    // These three frames run before the loop and stay out of the sums. The recording is made from
    // the second frame, once the first has done the one-time work.
    city.ThroughEngine(); // warm: shader compiles, first uploads
    city.Record();
    city.Replay();
    double engineSeconds = 0.0, replaySeconds = 0.0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        city.ThroughEngine();
        // One time point ends the engine's share and starts the replay's, so no time falls between
        // the two.
        const auto middle = std::chrono::steady_clock::now();
        city.Replay();
        const auto end = std::chrono::steady_clock::now();
        engineSeconds += std::chrono::duration<double>(middle - start).count();
        replaySeconds += std::chrono::duration<double>(end - middle).count();
    }
    const double frames = static_cast<double>(state.iterations());
    // Seconds summed over the run become milliseconds per frame: 0.3 s over 100 frames gives 1000
    // * 0.3 / 100 = 3 ms.
    state.counters["engine_ms"] = 1000.0 * engineSeconds / frames;
    state.counters["replay_ms"] = 1000.0 * replaySeconds / frames;
    // The frame count cancels out, so the sums are divided directly: 0.36 s against 0.30 s gives
    // 1.2, just on the goal. A zero replay time reports 0 and avoids the division.
    state.counters["ratio"] = replaySeconds > 0.0 ? engineSeconds / replaySeconds : 0.0;
    state.counters["draws"] = static_cast<double>(city.recording.draws.size());
}

} // namespace

// The fixed count makes both sums cover 100 frames. The library's own time column holds engine and
// replay together, so read the counters for the separate times.
BENCHMARK(BM_CityFrameAgainstGLReplay)->Unit(benchmark::kMillisecond)->Iterations(100);
