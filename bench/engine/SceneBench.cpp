// Broadcast costs: a scene broadcast asks every entity whether it accepts the type, a channel
// broadcast calls its members directly. 10 000 entities, half of them accepting kxUpdate.
// And the end of a mission: one broadcast in which every entity destroys itself, as every node
// does on kxTriggerDestroy, with half of them members of the update channel; the time per entity
// must not grow with their number.
#include "engine/scene/Channel.h"
#include "engine/scene/Entity.h"
#include "engine/scene/FrameMessages.h"
#include "engine/scene/Scene.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
class Mover : public kxEntity
{
    KX_ENTITY_CLASS(Mover, kxEntity)
public:
    float position = 0.0f;

private:
    void OnUpdate(const float& step) { position += step; }
    void OnRender() {}
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
    {
        map.On<&ThisClass::OnRender>(kxRender_Type());
        map.On<&ThisClass::OnUpdate>(kxUpdate_Type());
    }
};

class Prop : public kxEntity
{
    KX_ENTITY_CLASS(Prop, kxEntity)
private:
    void OnRender() {}
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map) { map.On<&ThisClass::OnRender>(kxRender_Type()); }
};

class BenchScene : public kxScene
{
public:
    int32_t NextId() override { return m_nextId++; }
};

struct World
{
    explicit World(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            entities.push_back(i % 2 ? std::unique_ptr<kxEntity>(new Prop) : std::unique_ptr<kxEntity>(new Mover));
            scene.AddEntity(entities.back().get());
        }
        updates.AddTypeId(kxUpdate_Type());
        scene.AddListener(&updates);
    }
    ~World()
    {
        for (auto& entity : entities)
            scene.RemoveEntity(entity.get());
    }

    BenchScene scene;
    kxChannel updates;
    std::vector<std::unique_ptr<kxEntity>> entities;
};

void SceneBroadcast(benchmark::State& state)
{
    World world(int(state.range(0)));
    float step = 1.0f / 75.0f;
    for (auto _ : state)
        benchmark::DoNotOptimize(world.scene.Broadcast(kxUpdate_TypeId, &step, sizeof step, 0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(SceneBroadcast)->Arg(10000);

void ChannelBroadcast(benchmark::State& state)
{
    World world(int(state.range(0)));
    float step = 1.0f / 75.0f;
    for (auto _ : state)
        benchmark::DoNotOptimize(world.updates.Broadcast(kxUpdate_TypeId, &step, sizeof step, 0));
    state.SetItemsProcessed(state.iterations() * world.updates.MemberCount());
}
BENCHMARK(ChannelBroadcast)->Arg(10000);

// Destroys itself through the scene on kxRender (standing in for kxTriggerDestroy, a message of
// the mission nodes): deferred to the end of the broadcast.
class SelfDestroyer : public kxEntity
{
    KX_ENTITY_CLASS(SelfDestroyer, kxEntity)
private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
    {
        map.On<&ThisClass::OnDestroy>(kxRender_Type());
    }
};

class UpdatedSelfDestroyer : public kxEntity
{
    KX_ENTITY_CLASS(UpdatedSelfDestroyer, kxEntity)
private:
    void OnUpdate() {}
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
    {
        map.On<&ThisClass::OnDestroy>(kxRender_Type());
        map.On<&ThisClass::OnUpdate>(kxUpdate_Type());
    }
};

void DestroyEveryEntityInOneBroadcast(benchmark::State& state)
{
    const int count = int(state.range(0));
    for (auto _ : state)
    {
        state.PauseTiming();
        BenchScene scene;
        kxChannel updates;
        updates.AddTypeId(kxUpdate_Type());
        scene.AddListener(&updates);
        for (int i = 0; i < count; ++i)
            scene.AddEntity(i % 2 ? static_cast<kxEntity*>(new SelfDestroyer) : new UpdatedSelfDestroyer);
        state.ResumeTiming();
        scene.Broadcast(kxRender_TypeId, nullptr, 0, 0);
        benchmark::DoNotOptimize(scene.EntityCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(DestroyEveryEntityInOneBroadcast)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Alternating types defeat the last-hit entry: the table search itself.
void HandleMessageAlternating(benchmark::State& state)
{
    Mover mover;
    float step = 0.01f;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(mover.HandleMessage(kxUpdate_TypeId, &step, sizeof step, 0));
        benchmark::DoNotOptimize(mover.HandleMessage(kxRender_TypeId, nullptr, 0, 0));
    }
}
BENCHMARK(HandleMessageAlternating);
} // namespace
