/*
 * Times HashTypeName over std::string names, over kxString copies of the same names, and over a
 * single name of growing length. The first two walk one shared list of ten names, so their items
 * per second can be compared directly. The third hashes a run of one repeated letter and reports
 * bytes per second, which shows how the cost grows with length.
 */
#include "engine/core/TypeRecord.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
const std::vector<std::string>& Names()
{
    static const std::vector<std::string> names = {
        "kxUpdate",        "kxRender",       "kxSceneAdd",        "kxFinalUpdate", "kxUserInput",
        "kxCollisionCull", "kxPhysicsForce", "kxTriangleContact", "kxGameScreen",  "kxScriptGame",
    };
    return names;
}

void BM_HashTypeName(benchmark::State& state)
{
    const std::vector<std::string>& names = Names();
    size_t bytes = 0;
    for (auto _ : state)
    {
        for (const std::string& name : names)
        {
            benchmark::DoNotOptimize(HashTypeName(name));
            // The ten names hold 120 characters together, so each iteration adds 120 bytes and ten
            // items.
            bytes += name.size();
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * names.size()));
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_HashTypeName);

void BM_HashTypeNameWide(benchmark::State& state)
{
    std::vector<kxString> names;
    // Converted before the timed loop, so the rate covers hashing and not the conversion.
    for (const std::string& name : Names())
        names.emplace_back(name.c_str());
    for (auto _ : state)
    {
        for (const kxString& name : names)
            benchmark::DoNotOptimize(HashTypeName(name));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * names.size()));
}
BENCHMARK(BM_HashTypeNameWide);

void BM_HashLongTypeName(benchmark::State& state)
{
    const std::string name(static_cast<size_t>(state.range(0)), 'k');
    for (auto _ : state)
        benchmark::DoNotOptimize(HashTypeName(name));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * state.range(0)));
}
BENCHMARK(BM_HashLongTypeName)->Arg(16)->Arg(256)->Arg(4096);
} // namespace
