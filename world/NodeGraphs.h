// The node graphs of the world as the world file delivers them: traffic and road graphs of
// RoadNode, the pedestrian path graph and the decoration graph.
//
// The world loading (world/WorldScene.h) fills them; drivers, pedestrians and decorations walk
// them. Links are indices into the same graph, checked against its size when the file is read,
// so every link a user meets names an existing node.
//
// The one thing to know: the node-id table holds the ids of the graph read last (the road
// graph): a traffic signal finds its traffic node by the position of a road id in that table.
#pragma once

#include "engine/core/Array.h"
#include "engine/math/Math.h"

#include <cstdint>
#include <vector>

struct RoadNode
{
    kxVector3 position;
    float value = 1.0f;
    std::vector<int32_t> links;
    int32_t related = 0; // traffic graph: the corresponding road-graph node
    uint8_t blocked = 0; // written by traffic signals
};

struct PathNode
{
    kxVector3 position;
    std::vector<int32_t> links;
};

struct DecorationNode
{
    kxVector3 position;
    float value = 0.0f;
    std::vector<int32_t> links;
};

struct kxNodeGraphs
{
    std::vector<RoadNode> traffic;
    std::vector<RoadNode> road;
    std::vector<PathNode> path;
    std::vector<DecorationNode> decoration;
    kxArray<int32_t> nodeIds;

    void Clear()
    {
        traffic.clear();
        road.clear();
        path.clear();
        decoration.clear();
        nodeIds.Clear();
    }
};
