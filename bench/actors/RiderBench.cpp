// Eight scooters with the sample rider on the demo city's streets, each thrown off in a crash at
// speed so that eight ragdolls tumble, come to rest and climb back on, ticked as the game
// screen ticks them (collision pass, physics step, kxUpdate, kxFinalUpdate at 75 Hz). The
// median time per fixed tick is reported against the 13.3 ms that one tick may take at most.
#include "actors/AnimatedDriver.h"
#include "tests/vehicles/VehicleTestSupport.h"
#include "tools/figuremaker/FigureSamples.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace
{

constexpr int32_t kRiders = 8;
constexpr float kRiderGameSeconds = 8.0f;
constexpr float kRiderTickBudgetMs = 1000.0f / 75.0f;

void BM_EightRagdollRidersOnTheDemoCity(benchmark::State& state)
{
    VehicleWorld world(true);
    std::map<std::string, std::vector<uint8_t>> figures;
    figuremaker::AddFigureSamples(figures);
    for (const auto& [path, bytes] : figures)
        world.folder.Write(path, bytes);

    // Along the streets of the city, heading north (+Z), one street apart.
    const kxQuaternion north = QuaternionFromAxisAngle(kxVector3::AxisY, 3.14159265f);
    std::vector<kxCar*> scooters;
    std::vector<kxAnimatedDriver*> riders;
    for (int32_t i = 0; i < kRiders; ++i)
    {
        kxCar* scooter = world.SpawnCar("Scooter1", {float(i % 4) * 520.0f, 5.0f, 260.0f + float(i / 4) * 1040.0f}, north);
        kxAnimatedDriver* rider = MakeRider(*scooter, kxString("Scooter1")).release();
        world.gameScene.AddEntity(rider);
        scooter->SetAttachedEntityId(rider->GetId());
        scooters.push_back(scooter);
        riders.push_back(rider);
    }
    world.Run(1.0f); // settle on the wheels

    const int32_t ticks = int32_t(kRiderGameSeconds * 75.0f);
    std::vector<double> times;
    int32_t fallenTicks = 0;
    for (auto _ : state)
    {
        // At speed, then the crash: every rider flies off.
        for (kxCar* scooter : scooters)
            scooter->PlaceAt(scooter->GetPosition(), north, {0.0f, 0.0f, -300.0f});
        world.Run(0.3f);
        for (kxCar* scooter : scooters)
            scooter->SetUprightControl(false);
        for (int32_t tick = 0; tick < ticks; ++tick)
        {
            const auto start = std::chrono::steady_clock::now();
            world.Tick();
            times.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            for (kxAnimatedDriver* rider : riders)
                fallenTicks += rider->IsFallen() ? 1 : 0;
        }
    }
    std::sort(times.begin(), times.end());
    const double medianMs = times[times.size() / 2];
    const double fallenShare = double(fallenTicks) / double(times.size() * riders.size());
    state.counters["riders"] = double(riders.size());
    state.counters["median_ms_per_tick"] = medianMs;
    state.counters["worst_tick_ms"] = times.back();
    state.counters["share_of_tick"] = medianMs / kRiderTickBudgetMs;
    state.counters["fallen_share"] = fallenShare;
    std::printf("%d ragdoll riders: median %.3f ms per fixed tick (worst %.3f ms), %.1f%% of the %.1f ms tick; "
                "fallen %.0f%% of the time\n",
                int(riders.size()), medianMs, times.back(), 100.0 * medianMs / kRiderTickBudgetMs, double(kRiderTickBudgetMs),
                100.0 * fallenShare);
}
BENCHMARK(BM_EightRagdollRidersOnTheDemoCity)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
