// The town's visibility file against the empty grid, from fixed camera places along the demo
// race's ring (street level and chase height, looking along the route), on the GL device under
// SDL's offscreen driver.
//
// First the program's compile at the default split count over the demo city (its time is the
// counter compile_s), written as "Maps\World.KXV" into the benchmark's data folder; or, with
// KX_PLAY_DATA naming a play data folder (scripts/play.sh writes build/play/data), the file
// shipped there (shipped = 1; same_as_compiled says whether it lists what this compile lists).
// A shipped file's ids are the program's, whose world also makes the pickups' entities among
// its objects; this world makes none, so objects loaded after the first bonus are looked up a
// few ids off and a shipped file's differing pixels here are not the game's.
// Then every place is drawn twice in one run: with the file's block lists (what the game does
// when the file ships) and with every world object tested (the empty grid). Counters: draws per
// frame and frame milliseconds of both, their ratios, the largest share of pixels that differ
// between the two frames of one place (nothing visible may be culled), and two yardsticks drawn
// in the same rounds: the frame with only the objects that show (exact_*: each object of the
// file's frame whose removal changes the picture; no list can do better) and the frame with no
// world object at all (sky_only_ms: what no culling can save).
// A second benchmark draws the game's world view from the same places twice, with the sky first
// and with the sky filled in behind the town (BM_TownViewSkyBehindAgainstSkyFirst).
#include "engine/files/FileSource.h"
#include "engine/files/PackedArchive.h"
#include "engine/files/PathResolver.h"
#include "engine/files/ResourceFactory.h"
#include "engine/math/Camera.h"
#include "render/MeshInstance.h"
#include "render/TextureFile.h"
#include "render/gl/GLDirectDraws.h"
#include "render/gl/GLVideo.h"
#include "tests/support/SceneFixtures.h"
#include "tests/world/RaceRoutePlaces.h"
#include "tools/datamaker/SampleData.h"
#include "tools/shadermaker/EngineShaders.h"
#include "world/Environment.h"
#include "world/VisibilitySet.h"
#include "world/WorldMessages.h"
#include "world/WorldRender.h"
#include "world/WorldScene.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace
{

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int32_t kVisibilityWorldPass = 1;
constexpr int32_t kWidth = 800, kHeight = 600;

std::vector<uint8_t> FileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Town
{
    bool Create()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        folder = (fs::temp_directory_path() / "kx_visibility_bench").string();
        fs::remove_all(folder);
        if (!datamaker::WriteSampleData(datamaker::BuildSampleDataSet(), folder))
            return false;
        fs::create_directories(fs::path(folder) / "Shaders");
        for (const EngineShaderFile& file : EngineShaderFiles())
            std::ofstream(fs::path(folder) / "Shaders" / file.name, std::ios::binary) << file.text;
        ClearFileSources();
        SetDataRoot(folder);
        AddFileSource(std::make_unique<kxFolderSource>(folder));
        AddFileSource(std::make_unique<kxArchiveSource>(kxString("Data.KXP"), folder));
        GetTextureFactory().searchFolders = {kxString("Textures"), kxString("Menu")};
        GetShaderFactory().searchFolders = {kxString("Shaders")};
        GetModelFactory().searchFolders = {kxString("Models")};
        RegisterTextureLoaders();
        video = std::make_unique<GLVideo>();
        video->CreateOrReset(nullptr, {kWidth, kHeight}, nullptr);
        if (!video->IsCreated())
            return false;
        world = std::make_unique<kxWorldScene>(&scene, video.get(), nullptr);
        unitBox = std::make_unique<kxStaticMeshInstance>(video.get(), u"Models\\UnitBox.KXM", u"");
        unitBox->SetParent(world.get());
        world->SetUnitBox(unitBox.get());
        world->LoadAll();
        if (world->Failed())
            return false;
        environment.LoadArea(video.get(), kxString("Skies\\Day1"), world.get());
        world->SetEnvironment(&environment);
        world->renderCamera = &camera;
        return true;
    }

    // The compile as VISCOMPILE runs it, then the merged file; its seconds.
    double Compile()
    {
        kxVisibilitySet& set = *world->GetVisibility();
        const auto start = Clock::now();
        set.Compile(set.GetCompileContext());
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        set.Write(kxString("Maps\\World.KXV"), true);
        // The compile leaves its lists in the set; the world as loaded without a file has an
        // empty grid (every world object is an occluder, tested each frame), and so must the
        // frames drawn with it here: a block's list on top would queue its objects twice.
        set.SetupGrid(world->GetBounds());
        return seconds;
    }

    // The file's lists in a set of their own, as the game holds them when the file ships.
    bool ReadFile(const fs::path& path)
    {
        fileSet = std::make_unique<kxVisibilitySet>(&scene);
        fileSet->SetIdBase(world->GetVisibility()->GetIdBase());
        const fs::path copy = fs::path(folder) / "Maps" / "Bench.KXV";
        if (path != copy)
            fs::copy_file(path, copy, fs::copy_options::overwrite_existing);
        if (!fileSet->Read(kxString("Maps\\Bench.KXV"), static_cast<int32_t>(world->GetGraphs().traffic.size())))
            return false;
        fileSet->SetBounds(world->GetBounds());
        return true;
    }

    void Aim(const RoutePlace& place)
    {
        camera.SetViewport({0, 0, kWidth, kHeight});
        camera.SetPosition(place.eye);
        camera.SetFarPlane(3000.0f);
        TurnCameraTowards(camera, place.target);
        view = TransposeMatrix(camera.GetView());
        projection = TransposeMatrix(camera.GetProjection());
        world->SetMatrix(world->GetShaderVariable(kxString("View"), 1, false), &view.m[0][0]);
        world->SetMatrix(world->GetShaderVariable(kxString("Proj"), 1, false), &projection.m[0][0]);
    }

    // One frame through the engine with the given set's lists; its draws.
    int32_t Frame(kxVisibilitySet& set)
    {
        kxWorldRender& render = *world->GetRenderer();
        render.ClearDrawLists();
        set.GatherVisible(&camera, 1, 0x1F);
        render.FillDynamicBuffers();
        render.UpdateConstants(camera);
        video->BeginScene();
        video->Clear(kxClear_Target | kxClear_Depth | kxClear_Stencil, VideoColour{0, 0, 0, 1}, 1.0f, 0);
        environment.DrawSky(camera);
        render.DrawPass(kxRenderPass{&camera, kVisibilityWorldPass, 1 << kVisibilityWorldPass, 0});
        const int32_t draws = video->GetStatistics().drawCalls;
        video->EndScene();
        FinishGL();
        return draws;
    }

    std::vector<uint32_t> Picture(kxVisibilitySet& set)
    {
        Frame(set);
        return FrontBuffer();
    }

    // The world view through the world scene with the world's own set, passes 1 to 31: the sky
    // first (RenderWorld with the sky, then the passes), or the game's view (RenderView), which
    // fills the sky in behind the town.
    void ViewFrame(bool gameView)
    {
        kxWorldRender& render = *world->GetRenderer();
        render.ClearDrawLists();
        world->GetVisibility()->GatherVisible(&camera, 1, 31);
        render.FillDynamicBuffers();
        video->BeginScene();
        video->Clear(kxClear_Target | kxClear_Depth | kxClear_Stencil, VideoColour{0, 0, 0, 1}, 1.0f, 0);
        if (gameView)
            world->RenderView(&camera, 1, 31);
        else
        {
            world->RenderWorld(true);
            world->RenderPasses(&camera, 1, 31);
        }
        video->EndScene();
        FinishGL();
    }

    std::vector<uint32_t> ViewPicture(bool gameView)
    {
        ViewFrame(gameView);
        return FrontBuffer();
    }

    std::vector<uint32_t> FrontBuffer()
    {
        video->Present();
        std::vector<uint32_t> pixels;
        video->GrabFrontBuffer(pixels);
        return pixels;
    }

    ~Town()
    {
        environment.Release();
        fileSet.reset();
        unitBox.reset();
        world.reset();
        video.reset();
        ClearFileSources();
        SetDataRoot(".");
    }

    std::string folder;
    CountingScene scene{1000};
    std::unique_ptr<GLVideo> video;
    std::unique_ptr<kxStaticMeshInstance> unitBox;
    std::unique_ptr<kxWorldScene> world;
    std::unique_ptr<kxVisibilitySet> fileSet;
    kxEnvironment environment;
    kxCamera camera;
    kxMatrix4 view, projection;
};

void BM_TownFramesWithVisibilityFile(benchmark::State& state)
{
    Town town;
    if (!town.Create())
    {
        state.SkipWithError("no OpenGL context or no sample data");
        return;
    }
    const double compileSeconds = town.Compile();
    const fs::path compiled = fs::path(town.folder) / "Maps" / "World.KXV";
    fs::path file = compiled;
    const char* shipped = std::getenv("KX_PLAY_DATA");
    if (shipped && fs::exists(fs::path(shipped) / "Maps" / "World.KXV"))
        file = fs::path(shipped) / "Maps" / "World.KXV";
    if (!town.ReadFile(file))
    {
        state.SkipWithError("the visibility file was refused");
        return;
    }
    kxVisibilitySet& empty = *town.world->GetVisibility(); // every world object tested
    kxVisibilitySet& lists = *town.fileSet;
    const std::vector<RoutePlace> places = RaceRoutePlaces();

    // Nothing visible culled: the two pictures of each place.
    double worstShare = 0.0;
    for (const RoutePlace& place : places)
    {
        town.Aim(place);
        const std::vector<uint32_t> all = town.Picture(empty), culled = town.Picture(lists);
        size_t differ = 0;
        for (size_t i = 0; i < std::min(all.size(), culled.size()); ++i)
            differ += all[i] != culled[i] ? 1 : 0;
        worstShare = std::max(worstShare, all.empty() ? 1.0 : static_cast<double>(differ) / static_cast<double>(all.size()));
    }

    // The best any list can do: per place, only the objects of the file's frame whose removal
    // changes its picture, each tested as an occluder.
    std::vector<std::unique_ptr<kxVisibilitySet>> exact;
    for (const RoutePlace& place : places)
    {
        town.Aim(place);
        const std::vector<uint32_t> picture = town.Picture(lists);
        const std::vector<kxEntity*> drawn = lists.GetLists().drawnElsewhere;
        exact.push_back(std::make_unique<kxVisibilitySet>(&town.scene));
        for (kxEntity* entity : drawn)
        {
            kxVisibilitySet without(&town.scene);
            for (kxEntity* other : drawn)
                if (other != entity)
                    without.AddOccluder(other);
            if (town.Picture(without) != picture)
                exact.back()->AddOccluder(entity);
        }
    }
    // The floor under any culling: the same frame with no world object at all (the clear, the
    // sky, the wait for the picture).
    kxVisibilitySet nothing(&town.scene);
    double emptySeconds = 0.0, listSeconds = 0.0, exactSeconds = 0.0, nothingSeconds = 0.0;
    int64_t emptyDraws = 0, listDraws = 0, exactDraws = 0;
    for (size_t k = 0; k < places.size(); ++k) // warm them all
    {
        town.Aim(places[k]);
        town.Frame(empty);
        town.Frame(lists);
        town.Frame(*exact[k]);
        town.Frame(nothing);
    }
    const auto seconds = [](Clock::time_point from, Clock::time_point to) {
        return std::chrono::duration<double>(to - from).count();
    };
    for (auto _ : state)
    {
        for (size_t k = 0; k < places.size(); ++k)
        {
            town.Aim(places[k]);
            const auto t0 = Clock::now();
            emptyDraws += town.Frame(empty);
            const auto t1 = Clock::now();
            listDraws += town.Frame(lists);
            const auto t2 = Clock::now();
            exactDraws += town.Frame(*exact[k]);
            const auto t3 = Clock::now();
            town.Frame(nothing);
            const auto t4 = Clock::now();
            emptySeconds += seconds(t0, t1);
            listSeconds += seconds(t1, t2);
            exactSeconds += seconds(t2, t3);
            nothingSeconds += seconds(t3, t4);
        }
    }
    const double frames = static_cast<double>(state.iterations()) * static_cast<double>(places.size());
    state.counters["places"] = static_cast<double>(places.size());
    state.counters["compile_s"] = compileSeconds;
    state.counters["split"] = GetVisibilitySettings().splitCount;
    state.counters["shipped"] = file != compiled ? 1.0 : 0.0;
    state.counters["same_as_compiled"] = FileBytes(file) == FileBytes(compiled) ? 1.0 : 0.0;
    state.counters["empty_draws"] = static_cast<double>(emptyDraws) / frames;
    state.counters["file_draws"] = static_cast<double>(listDraws) / frames;
    state.counters["draw_ratio"] = emptyDraws > 0 ? static_cast<double>(listDraws) / static_cast<double>(emptyDraws) : 0.0;
    state.counters["empty_ms"] = 1000.0 * emptySeconds / frames;
    state.counters["file_ms"] = 1000.0 * listSeconds / frames;
    state.counters["exact_draws"] = static_cast<double>(exactDraws) / frames;
    state.counters["exact_ms"] = 1000.0 * exactSeconds / frames;
    state.counters["exact_time_ratio"] = emptySeconds > 0.0 ? exactSeconds / emptySeconds : 0.0;
    state.counters["sky_only_ms"] = 1000.0 * nothingSeconds / frames;
    state.counters["time_ratio"] = emptySeconds > 0.0 ? listSeconds / emptySeconds : 0.0;
    state.counters["worst_differing_pct"] = 100.0 * worstShare;
}

// The process's processor time, the driver's drawing threads included: what a frame costs a
// busy machine, not how long it waited.
double ProcessSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// The world view of the game with the sky first (over the whole picture, most of which the town
// then covers) against the sky behind the town (at the far plane right after the world pass's
// batches, so it fills only what the town left empty), from every place in the same run.
// Counters: the processor milliseconds per frame of each, their ratio (behind / first) and the
// pixels that differ between the two pictures of a place, summed over the places (0 when the
// picture is unchanged).
void BM_TownViewSkyBehindAgainstSkyFirst(benchmark::State& state)
{
    Town town;
    if (!town.Create())
    {
        state.SkipWithError("no OpenGL context or no sample data");
        return;
    }
    const std::vector<RoutePlace> places = RaceRoutePlaces();
    int64_t differing = 0;
    for (const RoutePlace& place : places)
    {
        town.Aim(place);
        const std::vector<uint32_t> first = town.ViewPicture(false), behind = town.ViewPicture(true);
        for (size_t i = 0; i < std::min(first.size(), behind.size()); ++i)
            differing += first[i] != behind[i] ? 1 : 0;
        differing += first.size() != behind.size() || first.empty() ? 1 : 0;
    }
    double firstSeconds = 0.0, behindSeconds = 0.0;
    for (auto _ : state)
    {
        for (const RoutePlace& place : places)
        {
            town.Aim(place);
            const double t0 = ProcessSeconds();
            town.ViewFrame(false);
            const double t1 = ProcessSeconds();
            town.ViewFrame(true);
            const double t2 = ProcessSeconds();
            firstSeconds += t1 - t0;
            behindSeconds += t2 - t1;
        }
    }
    const double frames = static_cast<double>(state.iterations()) * static_cast<double>(places.size());
    state.counters["places"] = static_cast<double>(places.size());
    state.counters["sky_first_ms"] = 1000.0 * firstSeconds / frames;
    state.counters["sky_behind_ms"] = 1000.0 * behindSeconds / frames;
    state.counters["ratio"] = firstSeconds > 0.0 ? behindSeconds / firstSeconds : 0.0;
    state.counters["differing_pixels"] = static_cast<double>(differing);
}

} // namespace

BENCHMARK(BM_TownFramesWithVisibilityFile)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TownViewSkyBehindAgainstSkyFirst)->Unit(benchmark::kMillisecond)->Iterations(3);
