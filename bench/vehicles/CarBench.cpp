// 100 cars driving the demo city's streets for 10 s of game time, ticked as the game screen
// ticks them (collision pass, physics step, kxUpdate, kxFinalUpdate at 75 Hz). The time per
// fixed tick is reported against the 13.3 ms that one tick may take at most.
#include "tests/vehicles/VehicleTestSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{

constexpr int32_t kCars = 100;
constexpr float kCarGameSeconds = 10.0f;
constexpr float kCruiseSpeed = 120.0f; // units per second
constexpr float kCarTickBudgetMs = 1000.0f / 75.0f;

// Two lanes each way on every street of the 5 x 5 demo city, the cars spaced along the half of
// the street they drive away from, so that none reaches a street's end in 10 s.
std::vector<kxCar*> PlaceCars(VehicleWorld& world)
{
    const char* names[] = {"Hatch", "Muscle", "Police", "Scooter1"};
    const float pitch = 520.0f;
    std::vector<kxCar*> cars;
    for (int32_t street = 0; street <= 5 && int32_t(cars.size()) < kCars; ++street)
    {
        for (int32_t direction = 0; direction < 4 && int32_t(cars.size()) < kCars; ++direction)
        {
            // 0: along -Z, 1: along +Z, 2: along -X, 3: along +X.
            const float angle = direction == 0   ? 0.0f
                                : direction == 1 ? 3.14159265f
                                : direction == 2 ? -1.5707963f
                                                 : 1.5707963f;
            const kxQuaternion heading = QuaternionFromAxisAngle(kxVector3::AxisY, angle);
            const float lane = (direction % 2 == 0 ? 25.0f : -25.0f);
            for (int32_t k = 0; k < 5 && int32_t(cars.size()) < kCars; ++k)
            {
                const float along = direction % 2 == 0 ? 2500.0f - 220.0f * float(k) : 100.0f + 220.0f * float(k);
                const kxVector3 at = direction < 2 ? kxVector3(street * pitch + lane, 0.0f, along)
                                                   : kxVector3(along, 0.0f, street * pitch - lane);
                cars.push_back(world.SpawnCar(names[cars.size() % 4], at, heading));
            }
        }
    }
    return cars;
}

// The driver's part: hold the cruising speed with automatic gears.
void Drive(const std::vector<kxCar*>& cars)
{
    for (kxCar* car : cars)
    {
        const bool slow = VectorLength(car->GetVelocity()) < kCruiseSpeed;
        car->SetControls(slow ? 1.0f : 0.0f, 0.0f, 0.0f, 0.0f);
        if (car->IsOnGround())
            car->SetGear(car->SelectAutoGear(0.45f));
    }
}

void BM_HundredCarsOnTheDemoCity(benchmark::State& state)
{
    VehicleWorld world(true);
    const std::vector<kxCar*> cars = PlaceCars(world);
    world.Run(1.0f); // settle on the wheels
    const int32_t ticks = int32_t(kCarGameSeconds * 75.0f);
    double worstMs = 0.0, totalMs = 0.0;
    int64_t measured = 0;
    for (auto _ : state)
    {
        for (int32_t tick = 0; tick < ticks; ++tick)
        {
            const auto start = std::chrono::steady_clock::now();
            Drive(cars);
            world.Tick();
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            worstMs = std::max(worstMs, ms);
            totalMs += ms;
            ++measured;
        }
    }
    const double meanMs = totalMs / double(measured);
    state.counters["cars"] = double(cars.size());
    state.counters["ms_per_tick"] = meanMs;
    state.counters["worst_tick_ms"] = worstMs;
    state.counters["tick_budget_ms"] = kCarTickBudgetMs;
    std::printf("%d cars: %.3f ms per fixed tick (worst %.3f ms) of the %.1f ms tick\n", int(cars.size()), meanMs,
                worstMs, double(kCarTickBudgetMs));
}
BENCHMARK(BM_HundredCarsOnTheDemoCity)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
