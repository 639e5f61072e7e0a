// The node graphs of the world as the world file delivers them, and the queries the moving
// population of the city asks of them: traffic and road graphs of RoadNode, the pedestrian path
// graph and the decoration graph.
//
// The world loading (world/WorldScene.h) fills them; traffic and race drivers, the script game's
// respawn, pedestrians, spawners and decorations call the queries and picks below, and the
// debug drawing shows them. Links are indices into the same graph, checked against its size
// when the file is read, so every link a user meets names an existing node. Every query answers
// a node index of the graph it was asked (-1 for none); picks that draw at random use kxRand,
// except RoadNode::PickNextLink, whose generator seed the caller keeps.
//
// The one thing to know: the searches weigh height ten times (a 10-unit climb is as far as 100
// units on the flat), start from a best of 1e9 and keep the first of equal nodes. The node-id
// table holds the ids of the graph read last (the road graph): a traffic signal finds its
// traffic node by the position of a road id in that table. Main thread only.
#pragma once

#include "engine/core/Array.h"
#include "engine/math/Frustum.h"
#include "engine/math/Math.h"

#include <cstdint>
#include <vector>

class kxVideo;
struct VideoColour;

// The world's own generator, whose state its callers keep (traffic cars, the loading's
// standing pedestrians): state = state x 1664525 + 1013904223 with 32-bit wrap-around. Answers
// the magnitude of the new state read as a signed 32-bit number; the most negative state gives
// 2^31, which has no signed 32-bit magnitude.
uint32_t NextWorldRandom(uint32_t& state);

struct RoadNode
{
    kxVector3 position;
    float value = 1.0f;
    std::vector<int32_t> links;
    int32_t useCount = 0; // traffic cars on the node
    int32_t related = 0;  // traffic graph: the corresponding road-graph node
    uint8_t blocked = 0;  // written by traffic signals

    // The node to drive to after this one (self is this node's index): none (-1) when blocked
    // unless forced; the one link; this node when it has none; else up to 10 draws of the
    // caller's generator (seed = seed x 1664525 + 1013904223, written back) for a link that is
    // not previous, and none when all 10 hit it.
    int32_t PickNextLink(int32_t self, int32_t& seed, int32_t previous, bool force) const;
};

struct PathNode
{
    kxVector3 position;
    std::vector<int32_t> links;

    // As RoadNode::PickNextLink with kxRand and no blocking; after 10 draws of previous it
    // gives previous.
    int32_t PickNextLink(int32_t self, int32_t previous) const;
};

struct DecorationNode
{
    // The occupancy word, kept by the decorations: a count and a flag.
    static constexpr int32_t kOccupancyCount = 0x3FFFFFFF;
    static constexpr int32_t kOccupancyFlag = 0x40000000;

    kxVector3 position;
    float value = 0.0f; // the speed a decoration takes on its way here
    std::vector<int32_t> links;
    int32_t occupancy = 0;

    // The first link, from a random start, whose node has no occupant and whose flag equals
    // flag (any flag when flag is nonzero); -1 when none does.
    int32_t PickFreeLink(const std::vector<DecorationNode>& graph, int32_t flag) const;
};

// What a spawner asks of a spawn point: horizontally strictly between the near and far limits
// (squared distances) from the centre, and, when the low byte of frustumTest is set, strictly
// inside all six planes of the frustum.
struct SpawnPointQuery
{
    kxVector3 centre; // only x and z count
    float farLimit = 0.0f;
    float nearLimit = 0.0f;
    int32_t frustumTest = 0;
    kxFrustum frustum;
    kxFrustum secondFrustum; // the spawners', not read by these queries
};

bool SpawnPointTest(const kxVector3& position, const SpawnPointQuery& query);

namespace NodeGraph
{
// The nearest node with a link; with sampling, every s-th node (s drawn once, 1 to 10), links
// or not.
int32_t FindNearest(const std::vector<RoadNode>& graph, const kxVector3& position, bool sampling);
// The nearest node with links, not blocked, whose linked nodes all have no traffic.
int32_t FindRespawnNode(const std::vector<RoadNode>& graph, const kxVector3& position);
// One entry of the route search's records: parent is an index into the search's records, -1
// for the start.
struct PathSearchRecord
{
    int32_t parent;
    int32_t node;
    float cost;     // so far
    float estimate; // straight distance to the goal
};
static_assert(sizeof(PathSearchRecord) == 16);

// The race drivers' route: a best-first search over the links from start to goal, each link
// costing its length less 10, guided by the straight distance to the goal. The nodes of the
// path, start first; [start] when start is goal; empty when either is not a node or no path
// joins them.
std::vector<int32_t> FindPath(const std::vector<RoadNode>& graph, int32_t start, int32_t goal);
// Random nodes that pass every query: up to count / 3 tries when thin, else 1000.
int32_t PickTrafficSpawnNode(const std::vector<RoadNode>& graph, const std::vector<SpawnPointQuery>& queries,
                             bool thin);
// Up to 1000 random tries; with scan, every node once from a random start.
int32_t PickSpawnNode(const std::vector<PathNode>& graph, const SpawnPointQuery& query, bool scan);
// Random nodes that pass every query: up to count tries when few, else 1000.
int32_t PickAmbientSpawnNode(const std::vector<PathNode>& graph, const std::vector<SpawnPointQuery>& queries, bool few);

// Debug lines: each node a post upwards (10 x (use count + 1) for road nodes, 10 for path
// nodes) and a line to each linked node; path posts white, path links blue.
void DrawRoadGraph(const std::vector<RoadNode>& graph, kxVideo& video, const VideoColour& colour);
void DrawPathGraph(const std::vector<PathNode>& graph, kxVideo& video);
} // namespace NodeGraph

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
