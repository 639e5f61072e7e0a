/*
 * Checks how nodes are found, picked and drawn in the road, path and decoration graphs, using
 * small graphs built by hand. Most picks are random, so tests seed the shared generator, work out
 * the expected draws themselves and then let the code under test repeat them.
 * RoadNode::PickNextLink is different: it advances a seed owned by the caller, and that seed is
 * checked along with the result. Searches and picks answer -1 when nothing fits, but the two
 * PickNextLink methods have their own answers for nodes with few links.
 */
#include "world/NodeGraphs.h"
#include "engine/core/Random.h"
#include "tests/support/NullVideo.h"

#include <gtest/gtest.h>

#include <climits>

namespace
{

// The default link only makes the node count as linked. In a graph of one node it leads nowhere,
// so it suits just those calls that do not follow links.
RoadNode RoadAt(kxVector3 position, std::vector<int32_t> links = {1})
{
    RoadNode node;
    node.position = position;
    node.links = std::move(links);
    return node;
}

// The generator's next value after reseeding, without disturbing the test's own draws.
int32_t FirstDraw(uint32_t seed)
{
    kxSeedRand(seed);
    const int32_t value = kxRand();
    // Seeding again puts the generator back before the value just read, so the code under test
    // draws that same value first.
    kxSeedRand(seed);
    return value;
}

TEST(NodeGraphs, FindNearestWeighsHeightAndKeepsTheFirstOfEquals)
{
    // Costs are squared distances with height counted tenfold: a climb of 10 costs as much as 100
    // on the flat, so it beats 101 and loses to 99. The search starts from a best cost of 1e9,
    // which 31,622 squared (999,950,884) stays below and 40,000 squared does not.
    struct Case
    {
        const char* name;
        std::vector<RoadNode> graph;
        kxVector3 position;
        int32_t expected;
    } cases[] = {
        {"empty graph", {}, {}, -1},
        {"nodes without links are no candidates", {RoadAt({1, 0, 0}, {}), RoadAt({5, 0, 0}, {})}, {}, -1},
        {"the nearer linked node", {RoadAt({5, 0, 0}), RoadAt({1, 0, 0}, {}), RoadAt({3, 0, 0})}, {}, 2},
        {"equal distances: the lower index", {RoadAt({0, 0, 0}), RoadAt({3, 0, 4}), RoadAt({-3, 0, -4})}, {0, 0, 5}, 1},
        {"a 10-unit climb beats 101 on the flat", {RoadAt({101, 0, 0}), RoadAt({0, 10, 0})}, {}, 1},
        {"but not 99 on the flat", {RoadAt({99, 0, 0}), RoadAt({0, 10, 0})}, {}, 0},
        {"40,000 away is beyond the start value 1e9", {RoadAt({40000, 0, 0})}, {}, -1},
        {"31,622 away is within it", {RoadAt({31622, 0, 0})}, {}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NodeGraph::FindNearest(c.graph, c.position, false), c.expected) << c.name;
}

TEST(NodeGraphs, FindNearestSamplingVisitsEveryStrideNodeLinkedOrNot)
{
    // Twenty unlinked nodes, the nearest at the far end: sampling finds the nearest node on the
    // stride it drew.
    std::vector<RoadNode> graph;
    // Each node is one unit nearer to the origin than the one before, so the best of a sample is
    // the last node visited.
    for (int32_t i = 0; i < 20; ++i)
        graph.push_back(RoadAt({100.0f - static_cast<float>(i), 0, 0}, {}));
    for (uint32_t seed : {1u, 2u, 3u, 99u})
    {
        const int32_t stride = FirstDraw(seed) % 10 + 1;
        // Sampling starts at node 0, and integer division gives the last multiple of the stride
        // within 19: a stride of 7 visits 0, 7 and 14 and so finds 14, while a stride of 1 reaches
        // 19.
        const int32_t expected = (19 / stride) * stride;
        EXPECT_EQ(NodeGraph::FindNearest(graph, {}, true), expected) << "seed " << seed;
    }
}

TEST(NodeGraphs, FindRespawnNodeSkipsBlockedLonelyAndBusyNodes)
{
    // Node 0 is nearest but blocked, node 1 has no links, node 2 links to a node with traffic;
    // node 3 is the answer, node 4 (its free neighbour) lies further away.
    std::vector<RoadNode> graph = {RoadAt({1, 0, 0}, {3}), RoadAt({2, 0, 0}, {}),  RoadAt({3, 0, 0}, {5}),
                                   RoadAt({4, 0, 0}, {4}), RoadAt({9, 0, 0}, {3}), RoadAt({50, 0, 0}, {0})};
    graph[0].blocked = 1;
    graph[5].useCount = 1;
    EXPECT_EQ(NodeGraph::FindRespawnNode(graph, {}), 3);
    // Node 4 becomes busy itself but is still chosen, because traffic counts on the nodes a
    // candidate links to and not on the candidate. Its own link leads to node 3, which is free.
    graph[4].useCount = 2; // node 3's only link
    EXPECT_EQ(NodeGraph::FindRespawnNode(graph, {}), 4);
    // The plain search ignores blocked marks and traffic, so it still returns node 0.
    EXPECT_EQ(NodeGraph::FindNearest(graph, {}, false), 0);
}

TEST(NodeGraphs, SpawnPointTestBandsAndFrustum)
{
    SpawnPointQuery band;
    // The limits are squared distances, so this band runs from 100 to 1000 units, with both ends
    // excluded.
    band.nearLimit = 10000.0f;
    band.farLimit = 1000000.0f;
    SpawnPointQuery inFront = band;
    inFront.frustumTest = 1;
    for (kxFrustumPlane& plane : inFront.frustum.planes)
        plane.normal = {1, 0, 0}; // inside: x > 0
    // Bit 8 is set but the low byte is 0, so the planes are not tested although the whole value is
    // not zero.
    SpawnPointQuery lowByteClear = inFront;
    lowByteClear.frustumTest = 0x100;

    struct Case
    {
        const char* name;
        const SpawnPointQuery& query;
        kxVector3 position;
        bool passes;
    } cases[] = {
        {"exactly at the near limit", band, {100, 0, 0}, false},
        {"inside the band", band, {0, 0, -500}, true},
        {"height does not count", band, {300, 5000, 0}, true},
        {"exactly at the far limit", band, {0, 0, 1000}, false},
        {"inside the band and the planes", inFront, {500, 0, 0}, true},
        {"behind a plane", inFront, {-500, 0, 0}, false},
        {"on a plane counts as outside", inFront, {0, 0, 500}, false},
        {"only the low byte switches the planes on", lowByteClear, {-500, 0, 0}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpawnPointTest(c.position, c.query), c.passes) << c.name;
}

TEST(NodeGraphs, SpawnPicksDrawWithinTheirTryLimits)
{
    std::vector<RoadNode> two = {RoadAt({0, 0, 0}), RoadAt({1, 0, 0})};
    std::vector<RoadNode> three = {RoadAt({0, 0, 0}), RoadAt({1, 0, 0}), RoadAt({2, 0, 0})};
    SpawnPointQuery farAway; // only points beyond 1000 units pass
    farAway.nearLimit = 1000000.0f;
    farAway.farLimit = 1e12f;

    // Thin on two nodes: no try at all, the generator stays untouched.
    const int32_t first = FirstDraw(5);
    // Comparing the next kxRand with the first value of the seed proves that the call drew
    // nothing.
    EXPECT_EQ(NodeGraph::PickTrafficSpawnNode(two, {}, true), -1);
    EXPECT_EQ(kxRand(), first);
    // Thin on three nodes: one try, which any node passes without queries.
    EXPECT_EQ(NodeGraph::PickTrafficSpawnNode(three, {}, true), FirstDraw(5) % 3);
    EXPECT_EQ(NodeGraph::PickTrafficSpawnNode({}, {}, false), -1);
    EXPECT_EQ(NodeGraph::PickTrafficSpawnNode(three, {farAway}, false), -1);
    // 2000 units squared is 4,000,000, above the near limit of 1,000,000, so node 1 becomes the
    // only one that farAway accepts.
    three[1].position = {0, 0, 2000};
    EXPECT_EQ(NodeGraph::PickTrafficSpawnNode(three, {SpawnPointQuery(), farAway}, false), -1)
        << "every query must pass (the empty one passes nothing)";
    EXPECT_EQ(NodeGraph::PickTrafficSpawnNode(three, {farAway}, false), 1);

    // Nodes 1 and 3 lie 2000 units out and pass farAway; 0, 2 and 4 keep their default position
    // and fail.
    std::vector<PathNode> path(5);
    path[1].position = {0, 0, 2000};
    path[3].position = {2000, 0, 0};
    EXPECT_EQ(NodeGraph::PickSpawnNode({}, farAway, false), -1);
    const int32_t pick = NodeGraph::PickSpawnNode(path, farAway, false);
    EXPECT_TRUE(pick == 1 || pick == 3);
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u})
    {
        // The scan starts at a random node and takes the first passing one from there.
        const int32_t start = FirstDraw(seed) % 5;
        // The scan wraps at the end of the graph: from 2 or 3 it meets node 3 first, from 0 or 1
        // it meets node 1, and from 4 it goes on through 0 to 1.
        EXPECT_EQ(NodeGraph::PickSpawnNode(path, farAway, true), start >= 2 && start <= 3 ? 3 : 1) << seed;
    }
    EXPECT_EQ(NodeGraph::PickAmbientSpawnNode(path, {SpawnPointQuery()}, true), -1);
    EXPECT_EQ(NodeGraph::PickAmbientSpawnNode({}, {}, false), -1);
    // Five tries when few are wanted: the sequence decides whether node 1 or 3 comes up.
    kxSeedRand(9);
    // Repeats the draws the pick will make. The first 1 or 3 among them is the answer, as in 0, 4,
    // 3, 1, 2, which gives 3; if neither comes up in five draws, -1 is expected. The generator
    // must be seeded again before the real call.
    std::vector<int32_t> draws;
    for (int i = 0; i < 5; ++i)
        draws.push_back(kxRand() % 5);
    int32_t expected = -1;
    for (int32_t i : draws)
        if (expected < 0 && (i == 1 || i == 3))
            expected = i;
    kxSeedRand(9);
    EXPECT_EQ(NodeGraph::PickAmbientSpawnNode(path, {farAway}, true), expected);
}

TEST(NodeGraphs, RoadNodePickNextLinkRunsTheCallersGenerator)
{
    // The link index is the magnitude of the new seed modulo the link count. For INT_MIN that is
    // 2147483648, which does not fit an int32_t, so it has to be taken without overflow; modulo 3
    // it gives 2, the link 30.
    const int32_t minSeedAhead = -1512697883; // its next value is INT_MIN
    // From seed 0 the first value is 1013904223, and modulo 3 that is 1, the link 20. If 20 is the
    // previous node, another draw follows: 1196435762 modulo 3 is 2, so 30. Cases settled without
    // a draw must leave the seed as it was, since seedAfter is compared too.
    struct Case
    {
        const char* name;
        std::vector<int32_t> links;
        bool blocked, force;
        int32_t seed, previous;
        int32_t next, seedAfter;
    } cases[] = {
        {"first draw", {10, 20, 30}, false, false, 0, -1, 20, 1013904223},
        {"previous drawn first", {10, 20, 30}, false, false, 0, 20, 30, 1196435762},
        {"seed 12345", {10, 20, 30}, false, false, 12345, -1, 30, 87628868},
        {"the magnitude of INT_MIN", {10, 20, 30}, false, false, minSeedAhead, -1, 30, INT_MIN},
        {"ten draws of previous give none", {5, 5}, false, false, 0, 5, -1, -1796165862},
        {"one link, no draw", {7}, false, false, 3, 7, 7, 3},
        {"no links: the node itself", {}, false, false, 3, -1, 42, 3},
        {"blocked", {10, 20, 30}, true, false, 0, -1, -1, 0},
        {"blocked but forced", {10, 20, 30}, true, true, 0, -1, 20, 1013904223},
    };
    for (const Case& c : cases)
    {
        RoadNode node = RoadAt({}, c.links);
        node.blocked = c.blocked ? 1 : 0;
        int32_t seed = c.seed;
        EXPECT_EQ(node.PickNextLink(42, seed, c.previous, c.force), c.next) << c.name;
        EXPECT_EQ(seed, c.seedAfter) << c.name;
    }
}

TEST(NodeGraphs, PathNodePickNextLinkFallsBackToPrevious)
{
    PathNode node;
    // Without links the node's own index, 6, comes back. A single link is taken even when it leads
    // to the previous node.
    EXPECT_EQ(node.PickNextLink(6, 1), 6);
    node.links = {4};
    EXPECT_EQ(node.PickNextLink(6, 4), 4);
    // Both links lead back to the previous node, so every draw is rejected. After ten draws the
    // path node returns the previous node, where a road node answers -1.
    node.links = {4, 4};
    kxSeedRand(3);
    EXPECT_EQ(node.PickNextLink(6, 4), 4);
    kxSeedRand(3);
    for (int i = 0; i < 10; ++i)
        kxRand();
    const int32_t eleventh = kxRand();
    kxSeedRand(3);
    node.PickNextLink(6, 4);
    EXPECT_EQ(kxRand(), eleventh) << "exactly ten draws";
    node.links = {1, 2};
    // One call could find 2 on its first draw by luck; repeating it makes it likely that a draw of
    // 1 has to be rejected as well.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(node.PickNextLink(6, 1), 2);
}

TEST(NodeGraphs, DecorationPickFreeLinkNeedsAnEmptyNodeOfTheFlag)
{
    std::vector<DecorationNode> graph(4);
    // Node 2 is the only linked node without an occupant: the flag alone still counts as empty,
    // but any other bit means taken. Asking for 0 rejects it because of its flag, and asking for 1
    // finds it whatever the seed.
    graph[0].links = {1, 2, 3};
    graph[1].occupancy = 1;                                     // taken
    graph[2].occupancy = DecorationNode::kOccupancyFlag;        // empty, flagged
    graph[3].occupancy = DecorationNode::kOccupancyFlag | 0x20; // taken, flagged
    for (uint32_t seed : {1u, 2u, 3u})
    {
        kxSeedRand(seed);
        EXPECT_EQ(graph[0].PickFreeLink(graph, 0), -1) << "no empty unflagged node";
        EXPECT_EQ(graph[0].PickFreeLink(graph, 1), 2) << "any flag when the flag is set";
    }
    graph[1].occupancy = 0;
    EXPECT_EQ(graph[0].PickFreeLink(graph, 0), 1);
    EXPECT_EQ(graph[1].PickFreeLink(graph, 1), -1) << "no links";
}

// Keeps lines in the order they were drawn, so tests can check posts and links by index.
class LineVideo : public kxNullVideo
{
public:
    struct Line
    {
        kxVector3 from, to;
        float r, g, b;
    };
    void DrawLine(const kxVector3& from, const kxVector3& to, const VideoColour& colour) override
    {
        lines.push_back({from, to, colour.r, colour.g, colour.b});
    }
    std::vector<Line> lines;
};

TEST(NodeGraphs, DebugDrawingPostsAndLinks)
{
    // Each node draws its post and then its links, so the lines are post 0, link 0 to 1, post 1. A
    // post is 10 high plus 10 for each use: with a useCount of 2 it reaches 30.
    std::vector<RoadNode> road = {RoadAt({0, 0, 0}, {1}), RoadAt({10, 0, 0}, {})};
    road[1].useCount = 2;
    LineVideo video;
    NodeGraph::DrawRoadGraph(road, video, {1, 0, 0, 1});
    ASSERT_EQ(video.lines.size(), 3u);
    EXPECT_EQ(video.lines[0].to, kxVector3(0, 10, 0));
    EXPECT_EQ(video.lines[1].to, kxVector3(10, 0, 0));
    EXPECT_EQ(video.lines[2].to, kxVector3(10, 30, 0)) << "the post grows with the traffic";
    EXPECT_EQ(video.lines[2].r, 1.0f);
    EXPECT_EQ(video.lines[2].g, 0.0f);

    std::vector<PathNode> path(2);
    path[0].links = {1};
    path[1].position = {0, 0, 5};
    video.lines.clear();
    // Takes no colour from the caller, unlike the road graph: posts and links have fixed colours
    // of their own. The line order is the same.
    NodeGraph::DrawPathGraph(path, video);
    ASSERT_EQ(video.lines.size(), 3u);
    EXPECT_EQ(video.lines[0].g, 1.0f) << "white post";
    EXPECT_EQ(video.lines[1].to, kxVector3(0, 0, 5));
    EXPECT_EQ(video.lines[1].g, 0.0f) << "blue link";
    EXPECT_EQ(video.lines[1].b, 1.0f);
}

} // namespace
