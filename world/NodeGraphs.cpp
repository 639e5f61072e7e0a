/*
 * Picks nodes in the road, path and decoration graphs: the next link for a traveller, the nearest
 * or a respawn node for a position, a route between two nodes, and spawn nodes that pass distance
 * and frustum queries. Links are indices into the same graph vector. A node search that finds
 * nothing answers -1, and a route search answers an empty path. Random choices come from kxRand,
 * except the road pick, which advances a seed owned by its caller.
 */
#include "world/NodeGraphs.h"

#include "engine/core/Random.h"
#include "render/Video.h"

#include <algorithm>
#include <cstdlib>

namespace
{
// Compared with squared distances, so it also limits the search: a node more than about 31,600
// units away on the level is never chosen.
constexpr float kNoneYet = 1e9f;
constexpr int32_t kRandomTries = 1000;
constexpr int32_t kLinkDraws = 10;

// Height counts ten times.
float SearchDistance(const kxVector3& node, const kxVector3& position)
{
    const float dx = node.x - position.x;
    const float dz = node.z - position.z;
    // The result stays squared, which is enough for comparing. A node 3 units higher adds 900, as
    // much as one 30 units away on the level.
    const float dy = 10.0f * (node.y - position.y);
    return dx * dx + dz * dz + dy * dy;
}

int32_t Count(size_t size)
{
    return static_cast<int32_t>(size);
}

template <class Node>
bool PassesAll(const Node& node, const std::vector<SpawnPointQuery>& queries)
{
    // An empty query list lets every node pass.
    for (const SpawnPointQuery& query : queries)
        if (!SpawnPointTest(node.position, query))
            return false;
    return true;
}

// Random tries, each drawing a node that must pass every query.
template <class Node>
int32_t PickPassingNode(const std::vector<Node>& graph, const std::vector<SpawnPointQuery>& queries, int32_t tries)
{
    const int32_t count = Count(graph.size());
    for (int32_t attempt = 0; attempt < tries; ++attempt)
    {
        // The graph must not be empty, or this divides by zero; the public pick functions return
        // early for that. Nodes can be drawn more than once, so a -1 does not prove that no node
        // passes.
        const int32_t i = kxRand() % count;
        if (PassesAll(graph[static_cast<size_t>(i)], queries))
            return i;
    }
    return -1;
}

const VideoColour kWhite{1.0f, 1.0f, 1.0f, 1.0f};
const VideoColour kBlue{0.0f, 0.0f, 1.0f, 1.0f};
} // namespace

uint32_t NextWorldRandom(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    // Widening to 64 bits before taking the absolute value keeps the lowest 32-bit integer in
    // range: its magnitude, 2147483648, fits the unsigned result.
    return static_cast<uint32_t>(std::llabs(static_cast<int64_t>(static_cast<int32_t>(state))));
}

// --- Picks of the next node ---

int32_t RoadNode::PickNextLink(int32_t self, int32_t& seed, int32_t previous, bool force) const
{
    if (blocked && !force)
        return -1;
    // A dead end returns its single link even when that is the previous node, so the traveller can
    // turn back. The seed is not advanced.
    if (links.size() == 1)
        return links[0];
    if (links.empty())
        return self;
    auto state = static_cast<uint32_t>(seed);
    int32_t next = -1;
    for (int32_t draw = 0; draw < kLinkDraws && next < 0; ++draw)
    {
        // With two different links the lowest bit of the state decides. Both generator constants
        // are odd, so that bit flips at each step and the second draw at the latest finds the link
        // that is not the previous one.
        const int32_t link = links[NextWorldRandom(state) % links.size()];
        if (link != previous)
            next = link;
    }
    // Stored even when the draws found nothing, so the next call goes on with new numbers. The
    // caller must be ready for -1 in that case.
    seed = static_cast<int32_t>(state);
    return next;
}

int32_t PathNode::PickNextLink(int32_t self, int32_t previous) const
{
    if (links.size() == 1)
        return links[0];
    if (links.empty())
        return self;
    for (int32_t draw = 0; draw < kLinkDraws; ++draw)
    {
        const int32_t link = links[static_cast<size_t>(kxRand()) % links.size()];
        if (link != previous)
            return link;
    }
    // When all draws hit the previous node the traveller goes back, where the road pick would
    // answer -1.
    return previous;
}

int32_t DecorationNode::PickFreeLink(const std::vector<DecorationNode>& graph, int32_t flag) const
{
    if (links.empty())
        return -1;
    const size_t count = links.size();
    // A random start followed by one full round looks at each link once, so -1 means that none is
    // free. With three links and start 2 the order is 2, 0, 1.
    const size_t start = static_cast<size_t>(kxRand()) % count;
    for (size_t k = 0; k < count; ++k)
    {
        const int32_t link = links[(start + k) % count];
        const int32_t word = graph[static_cast<size_t>(link)].occupancy;
        const int32_t nodeFlag = (word & kOccupancyFlag) ? 1 : 0;
        // The count bits must be zero in either case. A non-zero flag accepts nodes with or
        // without the flag bit; a zero flag accepts only those without it.
        if ((word & kOccupancyCount) == 0 && (flag != 0 || nodeFlag == flag))
            return link;
    }
    return -1;
}

// --- Searches ---

bool SpawnPointTest(const kxVector3& p, const SpawnPointQuery& query)
{
    const float dx = p.x - query.centre.x;
    const float dz = p.z - query.centre.z;
    const float h = dx * dx + dz * dz;
    // The limits are squared distances on the level, and both ends are excluded. With limits 100
    // and 400, a point 15 units away (225) passes and one 10 units away (100) fails.
    if (!(h < query.farLimit && h > query.nearLimit))
        return false;
    // Only the low byte switches the frustum test on.
    if ((query.frustumTest & 0xFF) == 0)
        return true;
    for (const kxFrustumPlane& plane : query.frustum.planes)
        if (!(plane.normal.x * p.x + plane.normal.y * p.y + plane.normal.z * p.z - plane.d > 0.0f))
            return false;
    return true;
}

namespace NodeGraph
{

int32_t FindNearest(const std::vector<RoadNode>& graph, const kxVector3& position, bool sampling)
{
    float best = kNoneYet;
    int32_t result = -1;
    const int32_t count = Count(graph.size());
    if (!sampling)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            const RoadNode& node = graph[static_cast<size_t>(i)];
            if (node.links.empty())
                continue;
            const float d = SearchDistance(node.position, position);
            // The strict comparison keeps the lowest index among equally near nodes.
            if (d < best)
            {
                best = d;
                result = i;
            }
        }
        return result;
    }
    // A stride of 1 to 10 trades accuracy for speed. Stride 4 over ten nodes looks at 0, 4 and 8,
    // so the result is the nearest of the sample, and nodes without links can be returned too.
    const int32_t stride = kxRand() % 10 + 1;
    for (int32_t i = 0; i < count; i += stride)
    {
        const float d = SearchDistance(graph[static_cast<size_t>(i)].position, position);
        if (d < best)
        {
            best = d;
            result = i;
        }
    }
    return result;
}

int32_t FindRespawnNode(const std::vector<RoadNode>& graph, const kxVector3& position)
{
    float best = kNoneYet;
    int32_t result = -1;
    for (int32_t i = 0; i < Count(graph.size()); ++i)
    {
        const RoadNode& node = graph[static_cast<size_t>(i)];
        if (node.links.empty() || node.blocked)
            continue;
        // One linked node in use is enough to rule this node out.
        bool clear = true;
        for (int32_t link : node.links)
            clear = clear && graph[static_cast<size_t>(link)].useCount == 0;
        if (!clear)
            continue;
        const float d = SearchDistance(node.position, position);
        if (d < best)
        {
            best = d;
            result = i;
        }
    }
    return result;
}

std::vector<int32_t> FindPath(const std::vector<RoadNode>& graph, int32_t start, int32_t goal)
{
    std::vector<int32_t> path;
    const int32_t size = Count(graph.size());
    if (start < 0 || goal < 0 || start >= size || goal >= size)
        return path;
    // One record per node reached, kept so that parents stay valid.
    std::vector<PathSearchRecord> records;
    std::vector<size_t> open; // indices into records, ordered by cost + estimate
    // A node taken from the open list is final and is not opened again, which also ends the search
    // on graphs with loops.
    std::vector<bool> closed(graph.size(), false);
    const auto distance = [&graph](int32_t a, int32_t b) {
        return VectorLength(graph[size_t(a)].position - graph[size_t(b)].position);
    };
    const auto total = [&records](size_t r) { return records[r].cost + records[r].estimate; };
    records.push_back({-1, start, 0.0f, distance(start, goal)});
    open.push_back(0);
    int32_t found = start == goal ? 0 : -1; // start equal to goal is a path of one node
    while (found < 0 && !open.empty())
    {
        const size_t current = open.front();
        open.erase(open.begin());
        const int32_t node = records[current].node;
        closed[size_t(node)] = true;
        for (int32_t link : graph[size_t(node)].links)
        {
            if (link < 0 || link >= size || closed[size_t(link)])
                continue;
            // Each step costs its length less 10, so routes with more nodes are favoured: one step
            // of 30 costs 20, two steps of 15 cost 10 together. Links shorter than 10 units have a
            // negative cost.
            PathSearchRecord next{int32_t(current), link, records[current].cost + (distance(node, link) - 10.0f),
                                  distance(link, goal)};
            // The search stops as soon as the goal is seen as a neighbour, without comparing other
            // ways to it, so the route need not be the cheapest.
            if (link == goal)
            {
                records.push_back(next);
                found = int32_t(records.size() - 1);
                break;
            }
            const auto same = std::find_if(open.begin(), open.end(), [&](size_t r) { return records[r].node == link; });
            if (same != open.end())
            {
                if (total(*same) <= next.cost + next.estimate)
                    continue;
                // Only the index leaves the open list. The record stays, because other records
                // refer to their parents by position.
                open.erase(same);
            }
            records.push_back(next);
            const size_t added = records.size() - 1;
            // Inserting before the first larger total keeps the list sorted, with equal totals in
            // order of arrival.
            const auto before =
                std::find_if(open.begin(), open.end(), [&](size_t r) { return total(r) > total(added); });
            open.insert(before, added);
        }
    }
    if (found < 0)
        return path;
    // The parent chain, start first.
    for (int32_t r = found; r >= 0; r = records[size_t(r)].parent)
        path.push_back(records[size_t(r)].node);
    std::reverse(path.begin(), path.end());
    return path;
}

int32_t PickTrafficSpawnNode(const std::vector<RoadNode>& graph, const std::vector<SpawnPointQuery>& queries, bool thin)
{
    if (graph.empty())
        return -1;
    // A thin pick tries a third as many times as there are nodes: 300 nodes give 100 tries, and
    // fewer than three give none, so the answer is -1.
    return PickPassingNode(graph, queries, thin ? Count(graph.size()) / 3 : kRandomTries);
}

int32_t PickSpawnNode(const std::vector<PathNode>& graph, const SpawnPointQuery& query, bool scan)
{
    if (graph.empty())
        return -1;
    const int32_t count = Count(graph.size());
    if (!scan)
    {
        for (int32_t attempt = 0; attempt < kRandomTries; ++attempt)
        {
            const int32_t i = kxRand() % count;
            if (SpawnPointTest(graph[static_cast<size_t>(i)].position, query))
                return i;
        }
        return -1;
    }
    // Unlike the random tries, the scan visits each node once from a random start, so -1 means
    // that no node passes.
    const int32_t start = kxRand() % count;
    for (int32_t k = 0; k < count; ++k)
    {
        const int32_t i = (start + k) % count;
        if (SpawnPointTest(graph[static_cast<size_t>(i)].position, query))
            return i;
    }
    return -1;
}

int32_t PickAmbientSpawnNode(const std::vector<PathNode>& graph, const std::vector<SpawnPointQuery>& queries, bool few)
{
    if (graph.empty())
        return -1;
    return PickPassingNode(graph, queries, few ? Count(graph.size()) : kRandomTries);
}

// --- Debug drawing ---

void DrawRoadGraph(const std::vector<RoadNode>& graph, kxVideo& video, const VideoColour& colour)
{
    for (const RoadNode& node : graph)
    {
        // The post shows the use count: 10 units for an unused node, 30 for a count of 2.
        const float post = 10.0f * static_cast<float>(node.useCount + 1);
        video.DrawLine(node.position, node.position + kxVector3::AxisY * post, colour);
        for (int32_t link : node.links)
            video.DrawLine(node.position, graph[static_cast<size_t>(link)].position, colour);
    }
}

void DrawPathGraph(const std::vector<PathNode>& graph, kxVideo& video)
{
    for (const PathNode& node : graph)
    {
        video.DrawLine(node.position, node.position + kxVector3::AxisY * 10.0f, kWhite);
        for (int32_t link : node.links)
            video.DrawLine(node.position, graph[static_cast<size_t>(link)].position, kBlue);
    }
}

} // namespace NodeGraph
