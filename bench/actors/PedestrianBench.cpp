// 100 ambient pedestrians walking the demo city's path graph and 10 script pedestrians running
// at a car and firing on it, ticked as the game screen ticks them (collision pass, physics step,
// kxUpdate, kxFinalUpdate at 75 Hz). The median fixed tick is reported with and without the
// pedestrians, and the pedestrians' own share of the 13.3 ms that one tick may take at most
// (the goal: 0.15 or less).
#include "actors/AmbientPed.h"
#include "actors/ScriptPed.h"
#include "engine/core/Random.h"
#include "tests/actors/PedestrianTestSupport.h"
#include "tests/vehicles/VehicleTestSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace
{

constexpr int32_t kAmbient = 100;
constexpr int32_t kScripted = 10;
// Eight seconds of game time at 75 ticks a second: 600 samples for each median.
constexpr int32_t kTicks = 75 * 8;
constexpr double kPedestrianTickBudgetMs = 1000.0 / 75.0;

// Runs kTicks ticks and returns the median time of one. The caller's frame counter goes up before
// each tick, so what reads it during the tick sees the new number, and it carries on from one call
// to the next. Deleting ended entities is part of the measured time.
double MedianTickMs(VehicleWorld& world, int32_t& frame)
{
    std::vector<double> times;
    times.reserve(kTicks);
    for (int32_t tick = 0; tick < kTicks; ++tick)
    {
        ++frame;
        const auto start = std::chrono::steady_clock::now();
        world.Tick();
        world.gameScene.FlushDeletes();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    // Only the middle element has to be in its sorted place, so a full sort is not needed. With
    // 600 samples this is index 300, the upper of the two middle values.
    std::nth_element(times.begin(), times.begin() + kTicks / 2, times.end());
    return times[kTicks / 2];
}

void BM_PedestriansOnTheDemoCity(benchmark::State& state)
{
    VehicleWorld world(true);
    WritePedestrianKinds(world.folder, {"Walker", "Shopper", "COP_Officer", "TERRORIST_Bomber"});
    LoadPedestrianKinds(&world.video, nullptr);
    // A fixed seed makes the walkers' random offsets come from the same sequence in every run.
    kxSeedRand(5);
    int32_t frame = 0;
    kxPedServices services;
    services.scene = &world.gameScene;
    services.physics = &world.Physics();
    services.video = &world.video;
    services.path = &world.world->GetGraphs().path;
    // Captured by reference, so the pedestrians see the count that MedianTickMs advances; frame
    // must outlive every call of this function.
    services.frameNumber = [&frame] { return frame; };

    kxCar* car = world.SpawnCar("Hatch", kxVector3(520.0f, 2.0f, 1300.0f));
    world.Run(1.0f);
    double baselineMs = 0.0, withMs = 0.0;
    for (auto _ : state)
    {
        // Measured with the car already in the world, so that subtracting it later leaves the
        // pedestrians' cost alone.
        baselineMs = MedianTickMs(world, frame);

        // Nodes without links are left out, as a walker starting there would have no link to
        // follow.
        std::vector<int32_t> nodes;
        for (int32_t i = 0; i < static_cast<int32_t>(services.path->size()); ++i)
            if (!(*services.path)[size_t(i)].links.empty())
                nodes.push_back(i);
        for (int32_t i = 0; i < kAmbient && !nodes.empty(); ++i)
        {
            auto* walker = new kxAmbientPed(services, FindPedestrianKind(kxString(i % 2 ? "Walker" : "Shopper")));
            // The step of 7 spreads the walkers over the list and wraps at its end: with 50 nodes,
            // walker 8 takes index 56 % 50 = 6.
            walker->Spawn({services.path, nodes[size_t(i * 7) % nodes.size()]}, RandomRange(-5.0f, 5.0f));
        }
        for (int32_t i = 0; i < kScripted; ++i)
        {
            auto* attacker = new kxScriptPed(services, FindPedestrianKind(kxString(i % 2 ? "COP" : "TERRORIST")));
            // Two rows of five, 400 units either side of the car along Z and from -600 to 600
            // along X in steps of 300. Attacker 7 gets 7 % 5 - 2 = 0, straight across from the car
            // at +400.
            attacker->Spawn(car->GetPosition() + kxVector3(300.0f * float(i % 5 - 2), 0.0f, i < 5 ? -400.0f : 400.0f),
                            kxQuaternion());
            kxPedScript script;
            script.setMode = 1;
            script.mode = PedMode_RunFire;
            script.targetId = car->GetId();
            attacker->OnPedScript(script);
        }
        withMs = MedianTickMs(world, frame);
    }
    // The added time as a part of one tick: 5 ms with and 3 ms without give 2 / 13.33 = 0.15.
    // Timing noise can make it slightly negative.
    const double share = (withMs - baselineMs) / kPedestrianTickBudgetMs;
    state.counters["median_tick_ms"] = withMs;
    state.counters["median_tick_without_ms"] = baselineMs;
    state.counters["pedestrian_share"] = share;
    std::printf("%d ambient and %d script pedestrians: median fixed tick %.3f ms (%.3f ms without them); their "
                "share of the %.1f ms tick %.3f (goal 0.15 or less)\n",
                kAmbient, kScripted, withMs, baselineMs, kPedestrianTickBudgetMs, share);
    for (kxEntity* entity : CollectOfClass<kxAmbientPed>(world.gameScene))
        entity->Destroy();
    for (kxEntity* entity : CollectOfClass<kxScriptPed>(world.gameScene))
        entity->Destroy();
    // The pedestrians were made from entries of the kinds table, so they are flushed out before it
    // is cleared.
    world.gameScene.FlushDeletes();
    PedestrianKinds().clear();
}
// One iteration only: the pedestrians stay in the world after the loop body, so a second baseline
// would include them.
BENCHMARK(BM_PedestriansOnTheDemoCity)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
