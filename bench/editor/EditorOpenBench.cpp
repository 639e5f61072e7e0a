// Opening a large mission in the editor against loading the same script into the game: 2 000
// nodes and 4 000 links, reachable from the mission node. The editor makes every node as an edit
// node with its box, so it costs more than the game's load; "ratio" is the editor's time over the
// game's (the goal: at most 3).
#include "editor/Document.h"
#include "engine/net/ServerScene.h"
#include "engine/files/Stream.h"
#include "script/NodeFactory.h"
#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"
#include "script/StartTrigger.h"
#include "script/triggers/DummyTrigger.h"
#include "script/triggers/TimeTrigger.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

namespace
{

constexpr int kNodes = 2000;

// The generated mission as a file, 2 000 nodes and 4 000 links.
const std::string& MissionPath()
{
    static const std::string path = [] {
        kxServerScene scene;
        std::vector<std::unique_ptr<kxTrigger>> nodes;
        nodes.push_back(std::make_unique<kxStartTrigger>());
        for (int i = 1; i < kNodes; ++i)
        {
            if (i % 2 == 0)
                nodes.push_back(std::make_unique<kxDummyTrigger>());
            else
                nodes.push_back(std::make_unique<kxTimeTrigger>());
        }
        for (auto& node : nodes)
            scene.AddEntity(node.get());
        uint32_t state = 12345;
        for (int i = 0; i < kNodes; ++i)
        {
            state = state * 214013u + 2531011u;
            const int32_t box[4] = {i % 50 * 170, i / 50 * 80, i % 50 * 170 + 150, i / 50 * 80 + 37};
            uint8_t bytes[16];
            std::memcpy(bytes, box, sizeof(bytes));
            nodes[size_t(i)]->SetNodeBox(bytes);
            // A binary tree from the mission node keeps the references' nesting shallow (the
            // reader caps it); each node also links to one node drawn at random.
            for (int child : {2 * i + 1, 2 * i + 2})
                if (child < kNodes)
                    nodes[size_t(i)]->Links().push_back(nodes[size_t(child)]->GetId());
            nodes[size_t(i)]->Links().push_back(nodes[size_t((state >> 16) % kNodes)]->GetId());
        }
        nodes.front()->Links().push_back(nodes.back()->GetId()); // 4 000 links in all
        const std::string file = (std::filesystem::temp_directory_path() / "kx_editor_bench.kxScript").string();
        kxFileWriteStream stream{kxHostPath{file}};
        kxSerializeSave writer;
        writer.SetScene(&scene);
        writer.WriteStream(stream, {nodes.front()->GetId()});
        return file;
    }();
    return path;
}

double EditorOpenSeconds()
{
    const auto start = std::chrono::steady_clock::now();
    {
        CRelationalEditorDoc document;
        if (!document.OnOpenDocument(MissionPath()) || document.Boxes().size() != size_t(kNodes))
            std::fprintf(stderr, "the editor did not read the mission\n");
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double GameLoadSeconds()
{
    const auto start = std::chrono::steady_clock::now();
    {
        kxServerScene scene;
        kxSerializeLoad reader;
        SetUpScriptReader(reader, &scene);
        kxFileStream stream(kxString(u"bench"), MissionPath());
        std::vector<int32_t> roots;
        if (!reader.ReadStream(stream, roots, 1))
            std::fprintf(stderr, "the game did not read the mission\n");
        std::vector<kxEntity*> nodes;
        for (const auto& [id, entity] : scene.GetEntities())
            nodes.push_back(entity);
        for (kxEntity* node : nodes)
            delete node;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_EditorOpen(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(EditorOpenSeconds());
}
BENCHMARK(BM_EditorOpen)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_GameLoad(benchmark::State& state)
{
    BuildNodeFactoryTable();
    for (auto _ : state)
        state.SetIterationTime(GameLoadSeconds());
}
BENCHMARK(BM_GameLoad)->UseManualTime()->Unit(benchmark::kMillisecond);

// Both in turn; the counter is the editor's time over the game's.
void BM_EditorOverGame(benchmark::State& state)
{
    BuildNodeFactoryTable();
    double editor = 0.0;
    double game = 0.0;
    for (auto _ : state)
    {
        editor += EditorOpenSeconds();
        game += GameLoadSeconds();
    }
    state.counters["ratio"] = game > 0.0 ? editor / game : 0.0;
}
BENCHMARK(BM_EditorOverGame)->Unit(benchmark::kMillisecond);

} // namespace
