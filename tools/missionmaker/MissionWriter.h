// The mission writer: a node graph built in C++ and saved as a ".kxScript" file.
//
// A MissionGraph owns its nodes and an offline scene that gives them ids; nodes are added and
// linked by reference, their fields set directly, and the graph is saved through kxSerializeSave
// exactly as the game and the mission editor save, into bytes or a file on the host.
//
// Used by the sample missions (tools/missionmaker/SampleMissions.h) and the script tests.
//
// Nodes saved to a file without an editor box get one first, laid out by link depth from the roots, so a
// mission opens in the mission editor as a readable graph.
//
// The one thing to know: links are node ids of this graph's scene; a link may name an id the
// graph does not hold (a test of dangling links), which the writer saves as no node.
#pragma once

#include "engine/net/ServerScene.h"
#include "script/SerializeSave.h"
#include "script/Trigger.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace missionmaker
{

class MissionGraph
{
public:
    MissionGraph() = default;
    MissionGraph(const MissionGraph&) = delete;
    MissionGraph& operator=(const MissionGraph&) = delete;

    // A new node of the class in the graph's scene.
    template <typename Node, typename... Arguments>
    Node& Add(Arguments&&... arguments)
    {
        auto node = std::make_unique<Node>(std::forward<Arguments>(arguments)...);
        Node& added = *node;
        m_scene.AddEntity(node.get());
        m_nodes.push_back(std::move(node));
        return added;
    }

    // A node made elsewhere (by a factory of the node table) in the graph's scene.
    kxEntity& Adopt(std::unique_ptr<kxEntity> node)
    {
        kxEntity& added = *node;
        m_scene.AddEntity(node.get());
        m_nodes.push_back(std::move(node));
        return added;
    }
    // A new node of the class that the given node fires.
    template <typename Node>
    Node& AddAfter(kxTrigger& from)
    {
        Node& added = Add<Node>();
        Link(from, added);
        return added;
    }
    // Appends a link from one node to another.
    static void Link(kxTrigger& from, const kxTrigger& to) { from.Links().push_back(to.GetId()); }

    kxScene& GetScene() { return m_scene; }

    // The file's bytes with these roots; none when the graph nests deeper than readers take.
    std::vector<uint8_t> Save(const std::vector<int32_t>& roots, int32_t dataVersion = kxScriptDataVersion);
    // Writes the file at a host path (its folders created); false when it cannot.
    bool SaveFile(const std::string& hostPath, const std::vector<int32_t>& roots);

private:
    // Gives every node whose editor box is all zero a box: one column per link depth from the
    // roots, one row per node met at that depth; nodes no link reaches go in a last column.
    void LayOutBoxes(const std::vector<int32_t>& roots);

    // Declared before the nodes, so the nodes leave it before it goes.
    kxServerScene m_scene;
    std::vector<std::unique_ptr<kxEntity>> m_nodes;
};

} // namespace missionmaker
