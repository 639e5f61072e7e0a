// The demo race with the town's life: the shipped demo race on the demo city with both of its
// spawners at their full pools (the walkers of generated kinds, the traffic cars with their
// drivers and the parked cars), seen by a camera behind a computer racer on its way round the
// course, ticked as the game screen ticks for 60 s of game time. The median and 95th-percentile
// milliseconds per tick are reported with their ratio to the 13.3 ms tick.
#include "actors/AmbientPed.h"
#include "actors/PedestrianKind.h"
#include "script/spawn/SpawnPedestrians.h"
#include "script/spawn/SpawnTraffic.h"
#include "tests/actors/PedestrianTestSupport.h"
#include "tests/app/DemoRaceSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <vector>

namespace
{

constexpr float kTownGameSeconds = 60.0f;
constexpr double kTownTickBudgetMs = 1000.0 / 75.0;

// The camera trails the car: 60 units behind and 25 above, looking the car's way.
void FollowCar(kxCamera& camera, const kxCar& car)
{
    const kxMatrix4 turn = car.GetOrientation().ToMatrix4();
    camera.SetPosition(car.GetPosition() + kxVector3(0.0f, 0.0f, 60.0f).Rotated(turn) + kxVector3(0.0f, 25.0f, 0.0f));
    camera.SetOrientation(car.GetOrientation());
    camera.Update();
}

void BM_DemoRaceWithTownLife(benchmark::State& state)
{
    DemoRaceWorld race;
    WritePedestrianKinds(race.world.folder, {"Walker", "Shopper"});
    LoadPedestrianKinds(&race.world.video, nullptr);
    int32_t frame = 0;
    kxCamera camera;
    kxNodeGraphs& graphs = race.world.world->GetGraphs();
    kxSpawnerServices services;
    services.physics = &race.world.Physics();
    services.path = &graphs.path;
    services.traffic = &graphs.traffic;
    services.road = &graphs.road;
    services.helpers = &race.world.world->GetMissionHelpers();
    services.camera = &camera;
    services.pedestrians.scene = &race.world.gameScene;
    services.pedestrians.physics = &race.world.Physics();
    services.pedestrians.video = &race.world.video;
    services.pedestrians.path = &graphs.path;
    services.pedestrians.frameNumber = [&frame] { return frame; };
    SetSpawnerServices(&services);
    race.Start(nullptr);
    // The camera rides with a computer racer round the course, so that the spawners keep taking
    // back what falls behind and placing more ahead (the player's own scooter is held).
    kxCar* car = nullptr;
    for (kxRaceDriver* driver : FindAllInScene<kxRaceDriver>(race.world.gameScene))
        if (driver->GetCar() && driver->GetCar()->GetId() != race.host.localCarId && !car)
            car = driver->GetCar();
    if (!car)
    {
        state.SkipWithError("the demo race has no computer racer");
        return;
    }
    FollowCar(camera, *car);

    // The mission's spawners were loaded headless, without a town to fill; these take their
    // settings and fill it.
    const std::vector<kxSpawnPedestrians*> walkersNodes = FindAllInScene<kxSpawnPedestrians>(race.world.gameScene);
    const std::vector<kxSpawnTraffic*> trafficNodes = FindAllInScene<kxSpawnTraffic>(race.world.gameScene);
    if (walkersNodes.size() != 1 || trafficNodes.size() != 1)
    {
        state.SkipWithError("the demo race has no spawners");
        return;
    }
    auto* walkers = new kxSpawnPedestrians;
    walkers->spawnRadius = walkersNodes[0]->spawnRadius;
    walkers->innerRadius = walkersNodes[0]->innerRadius;
    walkers->keepRadius = walkersNodes[0]->keepRadius;
    walkers->poolSize = walkersNodes[0]->poolSize;
    auto* traffic = new kxSpawnTraffic;
    traffic->spawnRadius = trafficNodes[0]->spawnRadius;
    traffic->innerRadius = trafficNodes[0]->innerRadius;
    traffic->keepRadius = trafficNodes[0]->keepRadius;
    traffic->poolSize = trafficNodes[0]->poolSize;
    race.world.gameScene.AddEntity(walkers);
    race.world.gameScene.AddEntity(traffic);
    walkers->BuildPool();
    traffic->BuildPools();
    int32_t sender = 0;
    walkers->HandleMessage(kxTriggerMessage_TypeId, &sender, int32_t(sizeof sender), 0);
    traffic->HandleMessage(kxTriggerMessage_TypeId, &sender, int32_t(sizeof sender), 0);

    const int32_t ticks = int32_t(kTownGameSeconds * 75.0f);
    std::vector<double> tickMs;
    tickMs.reserve(size_t(ticks));
    size_t mostWalkers = 0, mostTraffic = 0;
    std::set<int32_t> walkerPlacements, trafficPlacements; // a new id for every placement
    for (auto _ : state)
    {
        for (int32_t tick = 0; tick < ticks; ++tick)
        {
            ++frame;
            FollowCar(camera, *car);
            const auto start = std::chrono::steady_clock::now();
            race.world.Tick();
            race.world.gameScene.FlushDeletes();
            tickMs.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            const std::vector<kxAmbientPed*> out = walkers->ActivePedestrians();
            mostWalkers = std::max(mostWalkers, out.size());
            mostTraffic = std::max(mostTraffic, traffic->ActiveCars().size());
            for (kxAmbientPed* walker : out)
                walkerPlacements.insert(walker->GetId());
            for (kxCar* trafficCar : traffic->ActiveCars())
                trafficPlacements.insert(trafficCar->GetId());
        }
    }
    int32_t parked = 0;
    for (int32_t i = 0; i < int32_t(traffic->GetParkingSlots().size()); ++i)
        parked += traffic->IsParked(i) ? 1 : 0;
    std::sort(tickMs.begin(), tickMs.end());
    const double median = tickMs[tickMs.size() / 2];
    const double p95 = tickMs[std::min(tickMs.size() - 1, tickMs.size() * 95 / 100)];
    state.counters["median_ms"] = median;
    state.counters["p95_ms"] = p95;
    state.counters["p95_of_tick"] = p95 / kTownTickBudgetMs;
    state.counters["walkers"] = double(mostWalkers);
    state.counters["traffic"] = double(mostTraffic);
    state.counters["parked"] = parked;
    state.counters["walker_placements"] = double(walkerPlacements.size());
    state.counters["traffic_placements"] = double(trafficPlacements.size());
    std::printf("demo race with the town's life (pools: %d walkers, %d traffic cars; at most %zu walkers and %zu "
                "traffic cars out at once, %zu and %zu placements in all, %d parked cars at the end): median %.3f ms, "
                "95th percentile %.3f ms per fixed tick; %.4f and %.4f of the %.1f ms tick\n",
                walkers->poolSize, traffic->poolSize, mostWalkers, mostTraffic, walkerPlacements.size(),
                trafficPlacements.size(), parked, median, p95, median / kTownTickBudgetMs, p95 / kTownTickBudgetMs,
                kTownTickBudgetMs);
    SetSpawnerServices(nullptr);
}
BENCHMARK(BM_DemoRaceWithTownLife)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
