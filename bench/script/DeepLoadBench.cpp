// Reading a mission whose 20 000 nodes form one chain of links (each node nests in the one before
// it, 20 000 deep, so most of the reading runs on stacks made for it) against one whose 20 000
// nodes all hang from the mission node (one level deep), in the game's reader. "ratio" is the
// deep load's time over the wide one's, both measured in the same run (the goal: at most 2).
#include "engine/files/Stream.h"
#include "engine/net/ServerScene.h"
#include "script/NodeFactory.h"
#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"
#include "script/StartTrigger.h"
#include "script/triggers/DummyTrigger.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{

constexpr int kNodes = 20000;

// The mission's bytes: the mission node and 19 999 pass-through nodes, chained or side by side.
std::vector<uint8_t> MissionBytes(bool deep)
{
    kxServerScene scene;
    std::vector<std::unique_ptr<kxTrigger>> nodes;
    nodes.push_back(std::make_unique<kxStartTrigger>());
    for (int i = 1; i < kNodes; ++i)
        nodes.push_back(std::make_unique<kxDummyTrigger>());
    for (auto& node : nodes)
        scene.AddEntity(node.get());
    for (int i = 1; i < kNodes; ++i)
        nodes[size_t(deep ? i - 1 : 0)]->Links().push_back(nodes[size_t(i)]->GetId());
    kxMemoryWriteStream stream;
    kxSerializeSave writer;
    writer.SetScene(&scene);
    if (!writer.WriteStream(stream, {nodes.front()->GetId()}))
        std::fprintf(stderr, "the mission was not written\n");
    for (auto& node : nodes)
        scene.RemoveEntity(node.get());
    return stream.Bytes();
}

const std::vector<uint8_t>& DeepMission()
{
    static const std::vector<uint8_t> bytes = MissionBytes(true);
    return bytes;
}

const std::vector<uint8_t>& WideMission()
{
    static const std::vector<uint8_t> bytes = MissionBytes(false);
    return bytes;
}

double LoadSeconds(const std::vector<uint8_t>& bytes)
{
    const auto start = std::chrono::steady_clock::now();
    {
        kxServerScene scene;
        kxSerializeLoad reader;
        SetUpScriptReader(reader, &scene);
        kxMemoryStream stream(kxString(u"bench"), bytes);
        std::vector<int32_t> roots;
        if (!reader.ReadStream(stream, roots, 1) || reader.ReadInPart() || scene.GetEntities().size() != size_t(kNodes))
            std::fprintf(stderr, "the mission was not read whole\n");
        std::vector<kxEntity*> nodes;
        for (const auto& [id, entity] : scene.GetEntities())
            nodes.push_back(entity);
        for (kxEntity* node : nodes)
            delete node;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_DeepLoad(benchmark::State& state)
{
    BuildNodeFactoryTable();
    DeepMission();
    for (auto _ : state)
        state.SetIterationTime(LoadSeconds(DeepMission()));
}
BENCHMARK(BM_DeepLoad)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_WideLoad(benchmark::State& state)
{
    BuildNodeFactoryTable();
    WideMission();
    for (auto _ : state)
        state.SetIterationTime(LoadSeconds(WideMission()));
}
BENCHMARK(BM_WideLoad)->UseManualTime()->Unit(benchmark::kMillisecond);

// Both in turn; the counter is the deep load's time over the wide one's.
void BM_DeepOverWide(benchmark::State& state)
{
    BuildNodeFactoryTable();
    DeepMission();
    WideMission();
    double deep = 0.0;
    double wide = 0.0;
    for (auto _ : state)
    {
        deep += LoadSeconds(DeepMission());
        wide += LoadSeconds(WideMission());
    }
    state.counters["ratio"] = wide > 0.0 ? deep / wide : 0.0;
}
BENCHMARK(BM_DeepOverWide)->Unit(benchmark::kMillisecond);

} // namespace
