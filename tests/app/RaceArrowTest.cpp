// The HUD's arrow shows each turn of a sample race a second and a half before its junction at
// 100 km/h: the quick start's demo race and a contact mission round each way, in the shipped
// program. Once the race is under way the player's car is driven through the course corner by
// corner: put on the street that leads to the corner, 1.5 s of 100 km/h short of it plus a run-up,
// and driven there at that speed (so that a gate on the way counts as it would). At the last frame
// still 1.5 s or more short of the junction, the checkpoint the arrow points at (the game's own
// choice) must stand in the street the race turns into, and the arrow must lie well off the
// straight on toward the turn. Then the car is driven through the corner's gate, for the next
// corner.
#include "app/Program.h"

#include "engine/Engine.h"
#include "engine/input/KeyCodes.h"
#include "frontend/FrontEnd.h"
#include "script/race/Checkpoint.h"
#include "script/race/Finish.h"
#include "script/rush/RushStart.h"
#include "tests/app/ContactProfile.h"
#include "tests/app/MenuToRacePlayer.h"
#include "tests/app/ScriptedInputProgram.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/ScriptedInput.h"
#include "tools/datamaker/ContactSamples.h"
#include "tools/playdata/PlayData.h"
#include "vehicles/Car.h"
#include "vehicles/drivers/HumanDriver.h"
#include "world/NodeGraphs.h"
#include "world/WorldScene.h"
#include "world/game/GameScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace
{

constexpr float kArrowRaceSpeed = 100.0f / 0.36f; // 100 km/h in units a second
constexpr float kArrowWarningSeconds = 1.5f;
constexpr float kArrowRunUp = 150.0f;
// How far off the straight on the arrow must point, toward the turn.
constexpr float kArrowTurnShown = 20.0f * 3.14159265f / 180.0f;

kxVector3 GroundUnit(const kxVector3& v)
{
    const kxVector3 flat{v.x, 0.0f, v.z};
    const float length = std::sqrt(flat.x * flat.x + flat.z * flat.z);
    return length > 0.0f ? flat * (1.0f / length) : flat;
}

// The angle from one direction along the ground to another, positive from +Z toward +X.
float TurnFromTo(const kxVector3& from, const kxVector3& to)
{
    return std::atan2(to.x * from.z - to.z * from.x, from.x * to.x + from.z * to.z);
}

// What was seen at one corner.
struct ArrowCorner
{
    kxVector3 junction;
    float turn = 0.0f;   // of the course there, radians
    float arrow = 0.0f;  // of the arrow from the car's heading, 1.5 s before the junction
    float past = 0.0f;   // how far the arrow's checkpoint stands past the junction along the turn
    float across = 0.0f; // and how far off the middle of that street
    bool seen = false;
};

// Whether the run starts at the main menu (a contact mission) or in the quick start's race.
bool g_fromMenus = false;

class ArrowWatcher : public kxMenuToRacePlayer
{
public:
    bool done = false;
    std::vector<ArrowCorner> corners;
    std::ostringstream trace;

private:
    void Play(float dt) override
    {
        kxMLP* current = kxEngine::Get().GetCurrentMLP();
        if (current == nullptr || done)
            return;
        if (++m_updates > 60000)
            Stop();
        if (!g_fromMenus && phase < 2)
            phase = 2;
        if (StepToTheRace(current, dt))
            Race(dt);
    }

    void Stop()
    {
        Hold(kxDik::Up, false);
        done = true;
        kxEngine::Get().SetRunning(false);
    }

    static kxCheckpoint* Gate(kxScene* scene, int32_t id)
    {
        return scene ? dynamic_cast<kxCheckpoint*>(scene->Find(id)) : nullptr;
    }

    // The course from the car's first gate, gate to gate, up to the line.
    bool ReadCourse(kxCar& car, kxGameScreen& screen)
    {
        kxScene* scene = car.GetScene();
        if (car.GetCheckpoints().empty())
            return false;
        const std::vector<RoadNode>& road = screen.GetWorld().GetGraphs().road;
        int32_t id = car.GetCheckpoints().front();
        while (kxCheckpoint* gate = Gate(scene, id))
        {
            if (m_gates.size() > 16)
                return false;
            m_gates.push_back(gate->position);
            const int32_t node = NodeGraph::FindNearest(road, gate->position, false);
            if (node < 0)
                return false;
            ArrowCorner corner;
            corner.junction = road[size_t(node)].position;
            corners.push_back(corner);
            id = 0;
            for (int32_t link : gate->GetLinks())
                if (Gate(scene, link))
                    id = link;
        }
        const size_t n = corners.size();
        for (size_t k = 0; k < n; ++k)
        {
            const kxVector3 in = GroundUnit(corners[k].junction - corners[(k + n - 1) % n].junction);
            const kxVector3 out = GroundUnit(corners[(k + 1) % n].junction - corners[k].junction);
            corners[k].turn = TurnFromTo(in, out);
        }
        return n >= 2;
    }

    // Put down on the corner's street, heading for its junction at race speed.
    void RunUpTo(kxCar& car, size_t k)
    {
        const size_t n = corners.size();
        const kxVector3 in = GroundUnit(corners[k].junction - corners[(k + n - 1) % n].junction);
        const kxVector3 at = corners[k].junction - in * (kArrowRaceSpeed * kArrowWarningSeconds + kArrowRunUp);
        car.PlaceAt({at.x, 0.0f, at.z}, QuaternionFromAxisAngle(kxVector3::AxisY, std::atan2(-in.x, -in.z)),
                    {0.0f, 0.0f, -kArrowRaceSpeed});
        Hold(kxDik::Up, true);
        m_step = 1;
    }

    void Race(float dt)
    {
        kxGameScreen* screen = PlayingGameScreen();
        kxCar* car = PlayingPlayerCar();
        if (screen == nullptr || car == nullptr)
            return;
        if (EndTheStartHold(*screen) || !CountdownsOver())
            return;
        m_t += dt;
        if (corners.empty())
        {
            if (m_t < 0.5f)
                return;
            if (!ReadCourse(*car, *screen))
            {
                trace << "no course\n";
                Stop();
                return;
            }
            RunUpTo(*car, 0);
            m_t = 0.0f;
            return;
        }
        const size_t n = corners.size();
        ArrowCorner& corner = corners[m_corner];
        const size_t previous = (m_corner + n - 1) % n;
        const kxVector3 in = GroundUnit(corner.junction - corners[previous].junction);
        const kxVector3 out = GroundUnit(corners[(m_corner + 1) % n].junction - corner.junction);
        const kxVector3 position = car->GetPosition();
        if (m_t > 10.0f)
        {
            trace << "corner " << m_corner << " step " << m_step << " ran out of time at (" << position.x << ", "
                  << position.z << ")\n";
            Stop();
            return;
        }
        if (m_step == 1)
        {
            // Driven on until 1.5 s of race speed before the junction; what the arrow shows is
            // read at every frame until then.
            const float before = (corner.junction - position).Dot(in);
            kxVector3 target;
            if (before >= kArrowRaceSpeed * kArrowWarningSeconds)
            {
                if (kxHumanDriver::FindArrowTarget(*car, target))
                {
                    corner.arrow = TurnFromTo(in, GroundUnit(target - position));
                    corner.past = (target - corner.junction).Dot(out);
                    const kxVector3 off = (target - corner.junction) - out * corner.past;
                    corner.across = std::sqrt(off.x * off.x + off.z * off.z);
                    corner.seen = true;
                    m_target = target;
                    m_seenAt = position;
                }
                return;
            }
            trace << "corner " << m_corner << " at (" << corner.junction.x << ", " << corner.junction.z << "), turn "
                  << corner.turn << ": car at (" << m_seenAt.x << ", " << m_seenAt.z << "), arrow at (" << m_target.x
                  << ", " << m_target.z << "), " << corner.arrow << "\n";
            if (m_corner + 1 == n)
            {
                Stop();
                return;
            }
            // Through the corner's gate, from a little before it in the street after the corner.
            const kxVector3 gate = m_gates[m_corner];
            const kxVector3 at = gate - out * 80.0f;
            car->PlaceAt({at.x, 0.0f, at.z}, QuaternionFromAxisAngle(kxVector3::AxisY, std::atan2(-out.x, -out.z)),
                         {0.0f, 0.0f, -100.0f});
            m_gateId = car->GetCheckpoints().empty() ? 0 : car->GetCheckpoints().front();
            m_step = 2;
            m_t = 0.0f;
            return;
        }
        // Driven through the gate: once it counted, on to the next corner.
        if (!car->GetCheckpoints().empty() && car->GetCheckpoints().front() != m_gateId)
        {
            ++m_corner;
            RunUpTo(*car, m_corner);
            m_t = 0.0f;
        }
    }

    int m_updates = 0;
    float m_t = 0.0f;
    int m_step = 0;
    size_t m_corner = 0;
    int32_t m_gateId = 0;
    std::vector<kxVector3> m_gates;
    kxVector3 m_target; // the arrow's checkpoint at the last reading, and where the car was then
    kxVector3 m_seenAt;
};

using ArrowProgram = kxScriptedInputProgram<ArrowWatcher>;

void ExpectArrowShowsTurns(const ArrowWatcher& watcher)
{
    ASSERT_TRUE(watcher.done);
    std::printf("%s", watcher.trace.str().c_str());
    ASSERT_GE(watcher.corners.size(), 4u);
    for (size_t k = 0; k < watcher.corners.size(); ++k)
    {
        const ArrowCorner& corner = watcher.corners[k];
        SCOPED_TRACE("corner " + std::to_string(k));
        ASSERT_TRUE(corner.seen);
        ASSERT_GT(std::abs(corner.turn), 1.0f) << "the course turns at every gate";
        // At a checkpoint in the street after the junction, toward the turn and well off the
        // straight on.
        EXPECT_GT(corner.past, 100.0f);
        EXPECT_LT(corner.across, 40.0f);
        EXPECT_GT(corner.arrow * (corner.turn > 0.0f ? 1.0f : -1.0f), kArrowTurnShown);
    }
}

TEST(RaceArrowTest, TheQuickStartsArrowShowsEachTurnBeforeItsJunction)
{
    kxTempFolder folder;
    ASSERT_TRUE(playdata::WritePlayData(folder.Path()));
    kxDataRootScope scope(folder);
    ArrowProgram program;
    {
        ScriptedClock clock(100);
        EXPECT_EQ(RunQuickStart(program), 0);
    }
    ASSERT_NE(program.input, nullptr);
    ExpectArrowShowsTurns(*program.input);
}

// A contact mission round each way: "Round the other way" (anticlockwise) and "Twin trouble".
class ContactArrowTest : public testing::TestWithParam<int32_t>
{
};

TEST_P(ContactArrowTest, TheArrowShowsEachTurnBeforeItsJunction)
{
    kxTempFolder folder;
    ASSERT_TRUE(playdata::WritePlayData(folder.Path()));
    ASSERT_TRUE(WriteContactMissionProfile(folder, GetParam(), "Hatch"));
    kxDataRootScope scope(folder);
    ArrowProgram program;
    {
        ScriptedClock clock(100);
        g_fromMenus = true;
        const char* argv[] = {"kerbside", "-F", "-M"};
        EXPECT_EQ(program.Run(3, argv), 0);
        g_fromMenus = false;
    }
    ASSERT_NE(program.input, nullptr);
    ExpectArrowShowsTurns(*program.input);
}

INSTANTIATE_TEST_SUITE_P(Contacts, ContactArrowTest, testing::Values(1, 5),
                         [](const testing::TestParamInfo<int32_t>& info) {
                             return std::string(info.param == 1 ? "RoundTheOtherWay" : "TwinTrouble");
                         });

} // namespace
