// Loading the demo city's "Maps\World.KXW" from "Data.KXP" through all nine loading steps
// (headless video device) against reading and inflating the same member with plain minizip.
// The ratio counter of BM_WorldLoadAgainstMinizip is the figure to watch (goal: at most 2).
#include "engine/files/FileSource.h"
#include "engine/files/PackedArchive.h"
#include "tests/support/NullVideo.h"
#include "tests/support/SceneFixtures.h"
#include "tools/datamaker/SampleData.h"
#include "world/WorldScene.h"

#include <benchmark/benchmark.h>
#include <unzip.h>

#include <chrono>
#include <filesystem>
#include <vector>

namespace
{

// Writes the sample archive and makes it the registered file source. The folder is kept because
// the minizip side opens the archive by its path.
struct SampleData
{
    SampleData()
    {
        folder = (std::filesystem::temp_directory_path() / "kx_world_bench").string();
        datamaker::WriteSampleData(datamaker::BuildSampleDataSet(), folder);
        ClearFileSources();
        AddFileSource(std::make_unique<kxArchiveSource>(kxString("Data.KXP"), folder));
    }
    std::string folder;
};

// The static is built on the first call and shared by the benchmarks after that. They call this
// before their loops, so writing the archive is not timed.
const SampleData& Data()
{
    static SampleData data;
    return data;
}

// Device, scene and world are new on every call, so no load starts from an already loaded world.
// The world is declared last and destroyed first, while the scene and device it was given still
// exist; that teardown is part of the time.
int32_t LoadWorld()
{
    kxNullVideo video;
    CountingScene scene(1000);
    kxWorldScene world(&scene, &video, nullptr);
    world.LoadAll();
    return scene.EntityCount();
}

// Returns the member's unpacked size, or 0 when it cannot be located or opened. The 2 makes
// minizip compare names without regard to case.
int64_t InflateWithMinizip(const std::string& archive)
{
    std::vector<uint8_t> bytes;
    unzFile zip = unzOpen64(archive.c_str());
    if (unzLocateFile(zip, "Maps/World.KXW", 2) == UNZ_OK && unzOpenCurrentFile(zip) == UNZ_OK)
    {
        unz_file_info64 info;
        unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0);
        // Sized for the whole member, so a single read call can take it.
        bytes.resize(info.uncompressed_size);
        unzReadCurrentFile(zip, bytes.data(), static_cast<unsigned>(bytes.size()));
        unzCloseCurrentFile(zip);
    }
    unzClose(zip);
    return static_cast<int64_t>(bytes.size());
}

void BM_WorldLoadNineSteps(benchmark::State& state)
{
    // Called for its side effect: the source must be registered before the first load.
    Data();
    for (auto _ : state)
        benchmark::DoNotOptimize(LoadWorld());
}
BENCHMARK(BM_WorldLoadNineSteps)->Unit(benchmark::kMillisecond);

void BM_WorldInflatePlainMinizip(benchmark::State& state)
{
    const std::string archive = Data().folder + "/Data.KXP";
    for (auto _ : state)
        benchmark::DoNotOptimize(InflateWithMinizip(archive));
}
BENCHMARK(BM_WorldInflatePlainMinizip)->Unit(benchmark::kMillisecond);

void BM_WorldLoadAgainstMinizip(benchmark::State& state)
{
    const std::string archive = Data().folder + "/Data.KXP";
    using Clock = std::chrono::steady_clock;
    // The braces matter: without them the durations would start with indeterminate values.
    Clock::duration load{}, inflate{};
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(LoadWorld());
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(InflateWithMinizip(archive));
        // t1 closes the load and opens the inflate, so both are measured in the same iteration.
        load += t1 - t0;
        inflate += Clock::now() - t1;
    }
    // Both sums cover the same iterations, so no count is needed: 0.5 s of loading against 0.25 s
    // of inflating gives 2.
    state.counters["ratio"] =
        std::chrono::duration<double>(load).count() / std::chrono::duration<double>(inflate).count();
}
BENCHMARK(BM_WorldLoadAgainstMinizip)->Unit(benchmark::kMillisecond);

} // namespace
