// What the headlights cost: a night frame of the demo city drawn through the game screen on the
// GL device (160 x 120, the tests' night street) with 0, 1 and 4 cars' projectors drawing (the
// car-lights option "every car", so each lit car runs its shadow-map and light passes). Counters:
// the time per frame and the draw calls per frame. Run it under llvmpipe and again with
// GALLIUM_NOOP=1, where the driver's cost no longer hides the engine's.
#include "tests/vehicles/NightStreet.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

namespace
{

void BM_NightFrameWithHeadlights(benchmark::State& state)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    NightStreet street;
    street.Build();
    if (!street.video || !street.video->IsCreated() || !street.car)
    {
        state.SkipWithError("no OpenGL context or no sample data");
        return;
    }
    // Three more lit cars side by side in the street, all in the camera's view.
    for (float x : {480.0f, 560.0f, 600.0f})
        street.AddCar("Hatch", {x, 5.0f, 60.0f}, true);
    const int64_t lit = state.range(0);
    for (size_t k = 0; k < street.cars.size(); ++k)
        street.cars[k]->SetLightsOn(static_cast<int64_t>(k) < lit);
    float dt = 1.0f / 75.0f;
    for (kxCar* car : street.cars)
        car->HandleMessage(kxUpdate_TypeId, &dt, sizeof dt, 0);
    street.services.carLightsOption = 3;

    street.Frame(); // warm: shader compiles, the shadow map, first uploads
    double seconds = 0.0;
    int64_t drawCalls = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(street.Frame());
        // The device counts from the frame's BeginScene.
        drawCalls += street.video->GetStatistics().drawCalls;
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["frame_ms"] = 1000.0 * seconds / frames;
    state.counters["draws"] = static_cast<double>(drawCalls) / frames;
}

} // namespace

BENCHMARK(BM_NightFrameWithHeadlights)->Arg(0)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
