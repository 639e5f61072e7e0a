// Firing a mission whose 100 000 pass-through nodes form one chain of links (each node triggers
// the next from inside its own triggering, 100 000 deep, so most of the firing runs on stacks
// made for it) against one whose 100 000 nodes all hang from the first (one level deep), in the
// game's firing. "ratio" is the deep firing's time over the wide one's, both measured in the same
// run (the goal: at most 2; each level of a firing costs the same whatever its depth).
#include "engine/net/ServerScene.h"
#include "script/Trigger.h"
#include "script/triggers/DummyTrigger.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{

constexpr int kFiringNodes = 100000;

// The nodes in a scene of their own, chained or side by side, and a last node that counts what
// reaches it.
class FiringGraph
{
public:
    explicit FiringGraph(bool deep)
    {
        for (int i = 0; i < kFiringNodes; ++i)
            m_nodes.push_back(std::make_unique<kxDummyTrigger>());
        for (auto& node : m_nodes)
            m_scene.AddEntity(node.get());
        for (int i = 1; i < kFiringNodes; ++i)
            m_nodes[size_t(deep ? i - 1 : 0)]->Links().push_back(m_nodes[size_t(i)]->GetId());
    }
    ~FiringGraph()
    {
        for (auto& node : m_nodes)
            m_scene.RemoveEntity(node.get());
    }
    FiringGraph(const FiringGraph&) = delete;
    FiringGraph& operator=(const FiringGraph&) = delete;

    double FireSeconds()
    {
        const auto start = std::chrono::steady_clock::now();
        int32_t sender = 0;
        m_nodes.front()->HandleMessage(kxTriggerMessage_TypeId, &sender, sizeof(sender), 0);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

private:
    kxServerScene m_scene;
    std::vector<std::unique_ptr<kxTrigger>> m_nodes;
};

FiringGraph& DeepGraph()
{
    static FiringGraph graph(true);
    return graph;
}

FiringGraph& WideGraph()
{
    static FiringGraph graph(false);
    return graph;
}

void BM_DeepFiring(benchmark::State& state)
{
    FiringGraph& graph = DeepGraph();
    for (auto _ : state)
        state.SetIterationTime(graph.FireSeconds());
}
BENCHMARK(BM_DeepFiring)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_WideFiring(benchmark::State& state)
{
    FiringGraph& graph = WideGraph();
    for (auto _ : state)
        state.SetIterationTime(graph.FireSeconds());
}
BENCHMARK(BM_WideFiring)->UseManualTime()->Unit(benchmark::kMillisecond);

// Both in turn; the counter is the deep firing's time over the wide one's.
void BM_DeepOverWideFiring(benchmark::State& state)
{
    FiringGraph& deepGraph = DeepGraph();
    FiringGraph& wideGraph = WideGraph();
    double deep = 0.0;
    double wide = 0.0;
    for (auto _ : state)
    {
        deep += deepGraph.FireSeconds();
        wide += wideGraph.FireSeconds();
    }
    state.counters["ratio"] = wide > 0.0 ? deep / wide : 0.0;
}
BENCHMARK(BM_DeepOverWideFiring)->Unit(benchmark::kMillisecond);

} // namespace
