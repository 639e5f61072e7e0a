// A frame of particles: 10 000 live particles in 20 groups (500 each, the makers' and halos'
// way of drawing) are moved, built into camera-facing quads and drawn through the particle
// renderer, on the headless video device. One iteration is one frame: the time per iteration
// is the time per frame of the particle work (the figure to watch).
#include "effects/particles/ParticleGroupImpl.h"
#include "effects/particles/ParticleRenderer.h"
#include "engine/core/Random.h"
#include "engine/math/Camera.h"
#include "engine/scene/FrameMessages.h"
#include "tests/support/NullVideo.h"
#include "world/WorldMessages.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{

void BM_ParticleFrame(benchmark::State& state)
{
    const int32_t groups = static_cast<int32_t>(state.range(0));
    const int32_t perGroup = static_cast<int32_t>(state.range(1));
    kxSeedRand(1);
    kxNullVideo video;
    video.CreateOrReset(nullptr, {800, 600}, nullptr);
    video.SetFlags(static_cast<int32_t>(state.range(2)));
    kxParticleRenderer renderer(&video);

    std::vector<std::unique_ptr<kxParticleGroupImpl>> all;
    for (int32_t g = 0; g < groups; ++g)
    {
        all.push_back(std::make_unique<kxParticleGroupImpl>(&renderer, nullptr, static_cast<uint16_t>(g & 1)));
        all.back()->acceleration = {0.0f, -9.81f, 0.0f};
        for (int32_t i = 0; i < perGroup; ++i)
        {
            kxParticle* particle = all.back()->AddParticle(kxAdd_Grow);
            particle->position = {RandomRange(-500, 500), RandomRange(0, 100), RandomRange(-500, 500)};
            particle->velocity = {RandomRange(-5, 5), RandomRange(0, 20), RandomRange(-5, 5)};
            particle->rotation = RandomRange(0, 6.28f);
            particle->quads.assign(1, kxParticleQuad{});
            SetQuadSize(*particle, 5.0f);
        }
    }
    kxCamera camera;
    camera.SetPosition({0, 50, 600});
    camera.Update();
    kxRenderPass pass{&camera, 4, 1 << 4, 0};
    float dt = 1.0f / 75.0f;

    for (auto _ : state)
    {
        for (const auto& group : all)
            group->HandleMessage(kxUpdate_TypeId, &dt, sizeof(dt), 0);
        for (const auto& group : all)
            group->HandleMessage(kxRender_TypeId, &pass, sizeof(pass), 0);
        video.calls.clear();
        benchmark::ClobberMemory();
    }
    state.counters["particles"] = static_cast<double>(groups * perGroup);
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// Byte colours (24-byte vertices) and float colours (36-byte vertices).
BENCHMARK(BM_ParticleFrame)
    ->Args({20, 500, 0})
    ->Args({20, 500, kxVideo_HardwareVertexProcessing})
    ->Unit(benchmark::kMicrosecond);

} // namespace
