// The demo race's fixed tick: the shipped demo race on the demo city with its four racers (the
// local player's scooter held at the start, three computer racers with race drivers and rocket
// launchers firing at it), the shared effects and the projectiles, ticked as the game screen
// ticks (collision pass, physics step, kxUpdate, kxFinalUpdate at 75 Hz) for 60 s of game time.
// The median and 95th-percentile milliseconds per tick are reported with their ratio to the
// 13.3 ms one tick may take at most.
#include "effects/SharedEffects.h"
#include "effects/particles/ParticleMaker.h"
#include "tests/app/DemoRaceSupport.h"
#include "vehicles/drivers/RaceDriver.h"
#include "vehicles/weapons/CarRocket.h"
#include "vehicles/weapons/GameWeapons.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{

constexpr float kRaceGameSeconds = 60.0f;
constexpr double kRaceTickBudgetMs = 1000.0 / 75.0;

// The game services' weapon mounting, over the benchmark's own weapon pools.
class RaceWeaponServices : public kxHeadlessGameServices
{
public:
    kxMountedWeapon* AttachCarWeapon(kxGameCar& car, kxWeaponKind kind, bool, int32_t id) override
    {
        auto* vehicle = dynamic_cast<kxCar*>(&car);
        if (!weapons || !vehicle || kind != kxWeaponKind::Rocket)
            return nullptr;
        return weapons->weapons.Mount(*vehicle, kxCarRocket::TypeId, 0, id);
    }
    kxGameWeapons* weapons = nullptr;
};

void BM_DemoRaceTick(benchmark::State& state)
{
    DemoRaceWorld race;
    kxVideo& video = race.world.video;
    kxSharedEffects effects(race.world.gameScene, *race.world.world, video, {0.0f, -98.1f, 0.0f});
    kxProjectileServices projectiles;
    projectiles.scene = &race.world.gameScene;
    projectiles.physics = &race.world.Physics();
    projectiles.video = &video;
    projectiles.worldParams = race.world.world.get();
    projectiles.explosionMaker = &effects.GetExplosionMaker();
    projectiles.smokeMaker = &effects.GetSmokeMaker();
    auto weapons = std::make_unique<kxGameWeapons>(projectiles);
    RaceWeaponServices services;
    services.weapons = weapons.get();
    race.Start(&services);
    // Without a game screen the racers are told whom to attack: the held scooter.
    for (kxRaceDriver* driver : FindAllInScene<kxRaceDriver>(race.world.gameScene))
        driver->attackedCarId = race.host.localCarId;

    const int32_t ticks = int32_t(kRaceGameSeconds * 75.0f);
    std::vector<double> tickMs;
    tickMs.reserve(size_t(ticks));
    for (auto _ : state)
    {
        for (int32_t tick = 0; tick < ticks; ++tick)
        {
            const auto start = std::chrono::steady_clock::now();
            race.world.Tick();
            tickMs.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
    }
    // Rockets the racers fired at the scooter (a full launcher holds its starting ammunition).
    int32_t rocketsLeft = 0, launchers = 0, rocketsLoaded = 0;
    for (kxCar* car : FindAllInScene<kxCar>(race.world.gameScene))
        if (auto* rockets = dynamic_cast<kxCarRocket*>(car->GetWeapon()))
        {
            rocketsLeft += rockets->GetAmmunition();
            rocketsLoaded += kxCarRocket::kRocketsPerTube * int32_t(rockets->GetTubes().size());
            ++launchers;
        }
    std::sort(tickMs.begin(), tickMs.end());
    const double median = tickMs[tickMs.size() / 2];
    const double p95 = tickMs[std::min(tickMs.size() - 1, tickMs.size() * 95 / 100)];
    state.counters["racers"] = double(race.finish ? race.finish->GetRacers().size() : 0);
    state.counters["median_ms"] = median;
    state.counters["p95_ms"] = p95;
    state.counters["p95_of_tick"] = p95 / kRaceTickBudgetMs;
    state.counters["launchers"] = launchers;
    state.counters["rockets_left"] = rocketsLeft;
    std::printf("%d launchers, %d of their %d rockets fired\n", launchers, rocketsLoaded - rocketsLeft, rocketsLoaded);
    std::printf("demo race, %d racers: median %.3f ms, 95th percentile %.3f ms per fixed tick; %.4f and %.4f of the "
                "%.1f ms tick\n",
                race.finish ? int(race.finish->GetRacers().size()) : 0, median, p95, median / kRaceTickBudgetMs,
                p95 / kRaceTickBudgetMs, kRaceTickBudgetMs);
    // The weapons leave their cars before the race's drivers and nodes go.
    weapons.reset();
}
BENCHMARK(BM_DemoRaceTick)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
