// 32 characters running on the demo city's streets for 10 s of game time, ticked as the game
// screen ticks them (collision pass, physics step, kxUpdate, kxFinalUpdate at 75 Hz): each
// samples and blends its animations, moves by their root motion, falls and tests its box against
// the city. The median time per fixed tick is reported against the 13.3 ms one tick may take.
#include "tests/actors/CharacterTestSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace
{

constexpr int32_t kCharacters = 32;
constexpr float kCharacterGameSeconds = 10.0f;
constexpr float kCharacterTickBudgetMs = 1000.0f / 75.0f;

void BM_CharactersOnTheDemoCity(benchmark::State& state)
{
    CharacterWorld world(true);
    // Four to a street, on the six streets along Z and two along X, each turning gently so that
    // it runs a circle of about 90 units across.
    std::vector<kxCharacter*> characters;
    for (int32_t i = 0; i < kCharacters; ++i)
    {
        const float street = float(i % 6) * 520.0f;
        const float along = 300.0f + 500.0f * float(i / 6);
        const kxVector3 at = i < 30 ? kxVector3(street, 0.0f, along) : kxVector3(along, 0.0f, 520.0f);
        characters.push_back(world.Spawn(at, QuaternionFromAxisAngle(kxVector3::AxisY, 0.3f * float(i))));
    }
    world.Run(1.0f); // land on the street
    for (kxCharacter* character : characters)
        character->Move(1, 0, 0, false);

    const int32_t ticks = int32_t(kCharacterGameSeconds * 75.0f);
    std::vector<double> times;
    for (auto _ : state)
    {
        for (int32_t tick = 0; tick < ticks; ++tick)
        {
            const auto start = std::chrono::steady_clock::now();
            for (kxCharacter* character : characters)
                character->SetTurnInputs(1.0f / 75.0f, 0.0f);
            world.Tick();
            times.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
    }
    std::sort(times.begin(), times.end());
    const double medianMs = times[times.size() / 2];
    state.counters["characters"] = double(characters.size());
    state.counters["median_ms_per_tick"] = medianMs;
    state.counters["worst_tick_ms"] = times.back();
    state.counters["tick_ratio"] = medianMs / kCharacterTickBudgetMs;
    std::printf("%d characters: median %.3f ms per fixed tick (worst %.3f ms), %.3f of the %.1f ms tick\n",
                int(characters.size()), medianMs, times.back(), medianMs / kCharacterTickBudgetMs, double(kCharacterTickBudgetMs));
}
BENCHMARK(BM_CharactersOnTheDemoCity)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
