// What the quick start's race leaves behind in the shipped program on the shipped data ("-F -M
// -TEST"), watched as its racers skid through the corners and the player's scooter, its throttle
// held, runs into whatever the street leads to: every skid mark lies on the road, none stands up
// off it nor hangs in the air above it; and every piece of debris a crash throws falls.
#include "app/Program.h"

#include "effects/SkidMarks.h"
#include "engine/Engine.h"
#include "engine/input/KeyCodes.h"
#include "render/VertexBuffer.h"
#include "script/rush/RushStart.h"
#include "tests/app/ScriptedInputProgram.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/ScriptedInput.h"
#include "tools/playdata/PlayData.h"
#include "vehicles/DamageSpark.h"
#include "world/NodeGraphs.h"
#include "world/WorldScene.h"
#include "world/game/GameScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace
{

constexpr uint32_t kFrameMilliseconds = 40;
// Game seconds of racing watched.
constexpr float kWatchedSeconds = 30.0f;

// The road under a point: the height of the nearest street node.
float StreetHeight(const std::vector<RoadNode>& road, const kxVector3& point)
{
    const int32_t node = NodeGraph::FindNearest(road, point, false);
    return node >= 0 ? road[size_t(node)].position.y : point.y;
}

class SkidWatcher : public kxScriptedInput
{
public:
    void Update(float frameTime) override
    {
        if (++updates > 20000)
            kxEngine::Get().SetRunning(false);
        Watch(frameTime);
        kxScriptedInput::Update(frameTime);
    }

    int updates = 0;
    bool throttle = false;
    float raced = 0.0f;
    // Debris: the pieces seen, and the longest any stood still in the air (game seconds).
    int pieces = 0;
    float longestStill = 0.0f;
    kxVector3 stillAt;
    int points = 0;        // skid-mark vertices looked at
    float highest = -1e9f; // the most any lay above the road
    float lowest = 1e9f;   // and below it
    kxVector3 highestAt;

private:
    void Watch(float frameTime)
    {
        kxGameScreen* screen = PlayingGameScreen();
        if (screen == nullptr)
            return;
        if (screen->holding)
        {
            Tap(kxKey::Space);
            return;
        }
        const auto& starts = kxRushStart::List();
        if (starts.empty() || starts.front()->GetCountdown() > 0.0f)
            return;
        if (!throttle)
            Press(kxKey::Up), throttle = true;
        raced += frameTime;
        WatchDebris(*screen, frameTime);
        if (updates % 10 == 0 || raced > kWatchedSeconds)
            Measure(*screen);
        if (raced > kWatchedSeconds)
            kxEngine::Get().SetRunning(false);
    }

    struct Seen
    {
        kxVector3 position;
        float still = 0.0f;
    };
    std::map<const kxDamageSpark*, Seen> m_debris;

    void WatchDebris(kxGameScreen& screen, float frameTime)
    {
        std::map<const kxDamageSpark*, Seen> now;
        for (const auto& [id, entity] : screen.GetScene().GetEntities())
        {
            if (entity->GetTypeId() != kxDamageSpark::TypeId)
                continue;
            const auto* piece = static_cast<const kxDamageSpark*>(entity);
            Seen seen{piece->GetPosition()};
            const auto before = m_debris.find(piece);
            if (before == m_debris.end())
                ++pieces;
            else if (VectorLength(before->second.position - seen.position) < 0.01f)
                seen.still = before->second.still + frameTime;
            if (seen.still > longestStill)
            {
                longestStill = seen.still;
                stillAt = seen.position;
            }
            now[piece] = seen;
        }
        m_debris = std::move(now);
    }

    void Measure(kxGameScreen& screen)
    {
        const std::vector<RoadNode>& road = screen.GetWorld().GetGraphs().road;
        for (const auto& [id, entity] : screen.GetScene().GetEntities())
        {
            if (entity->GetTypeId() != kxSkidMarks::TypeId)
                continue;
            const auto* strip = static_cast<const kxSkidMarks*>(entity);
            kxVertexBuffer* vertices = strip->GetVertexBuffer();
            if (vertices == nullptr)
                continue;
            for (const kxSkidSegment& segment : strip->GetSegments())
            {
                // The buffer keeps its contents: a lock reads them (the unlock uploads them again).
                const auto* first = static_cast<const kxPositionUvVertex*>(
                    vertices->Lock(segment.firstVertex, segment.vertexCount, kxLock_NoOverwrite));
                if (first == nullptr)
                    continue;
                for (const kxPositionUvVertex* vertex = first; vertex < first + segment.vertexCount; ++vertex)
                {
                    const float above = vertex->position.y - StreetHeight(road, vertex->position);
                    ++points;
                    if (above > highest)
                    {
                        highest = above;
                        highestAt = vertex->position;
                    }
                    lowest = std::min(lowest, above);
                }
                vertices->Unlock();
            }
        }
    }
};

TEST(RaceLeftoversTest, SkidMarksLieOnTheRoadAndDebrisFalls)
{
    kxTempFolder folder;
    ASSERT_TRUE(playdata::WritePlayData(folder.Path()));
    kxDataRootScope scope(folder);
    kxScriptedInputProgram<SkidWatcher> program;
    {
        const ScriptedClock clock(kFrameMilliseconds);
        EXPECT_EQ(RunQuickStart(program), 0);
    }
    ASSERT_NE(program.input, nullptr);
    const SkidWatcher& watcher = *program.input;
    ASSERT_GT(watcher.raced, kWatchedSeconds) << "the race was not watched to its end";
    std::printf("%d skid-mark points, from %.1f below the road to %.1f above it (at %.0f, %.0f, %.0f)\n",
                watcher.points, -watcher.lowest, watcher.highest, watcher.highestAt.x, watcher.highestAt.y,
                watcher.highestAt.z);
    ASSERT_GT(watcher.points, 0) << "nobody skidded";
    // A mark lies a unit above the road, its half width of 2.75 across a slope at most.
    EXPECT_LT(watcher.highest, 5.0f) << "a skid mark stands off the road at " << watcher.highestAt.x << ", "
                                     << watcher.highestAt.y << ", " << watcher.highestAt.z;
    EXPECT_GT(watcher.lowest, -3.0f) << "a skid mark lies under the road";
    std::printf("%d pieces of debris, the longest still for %.2f s at %.0f, %.0f, %.0f\n", watcher.pieces,
                watcher.longestStill, watcher.stillAt.x, watcher.stillAt.y, watcher.stillAt.z);
    EXPECT_LT(watcher.longestStill, 0.2f) << "a piece of debris hangs in the air at " << watcher.stillAt.x << ", "
                                          << watcher.stillAt.y << ", " << watcher.stillAt.z;
}

} // namespace
