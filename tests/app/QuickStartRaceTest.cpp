// The quick start's race driven to its end by a player at the keys: the shipped program and
// data ("-F -M -TEST"), a test driver that looks at where the scooter is and where the next
// checkpoint stands and holds Up, Down, Left, Right and boost as a person would, and the race
// finish's results at the end.
//
// The program's frame timer is given a clock that moves a fixed step per frame and the frame
// sleeps are skipped: the game ticks exactly as it would in real time, only without waiting for
// the wall clock, and the same run replays the same race.
#include "app/Program.h"

#include "engine/Engine.h"
#include "engine/core/CommandLine.h"
#include "engine/core/Timer.h"
#include "engine/input/KeyCodes.h"
#include "engine/scene/Scene.h"
#include "script/race/Checkpoint.h"
#include "script/race/Finish.h"
#include "tests/app/ScriptedInputProgram.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/ScriptedInput.h"
#include "tools/missionmaker/SampleMissions.h"
#include "tools/playdata/PlayData.h"
#include "vehicles/Car.h"
#include "world/NodeGraphs.h"
#include "world/WorldScene.h"
#include "world/game/GameScreen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace
{

// Game time per frame. The game screen reads the keys every tick, so the player looks at the
// road 75 times a second whatever the frame rate.
constexpr uint32_t kRaceFrameMilliseconds = 250;
// Far more than three laps need, even with every flip waited out.
constexpr float kRaceGiveUpSeconds = 480.0f;
// A gate stands in the street after its corner: the player drives for the corner's junction until
// this near its middle (or nearer the gate than the junction), then for the gate.
constexpr float kCornerReach = 60.0f;
// Taken at this speed (units a second), the brake reckoned at this slowing (units/s², less than
// the scooter's full brake).
constexpr float kCornerSpeed = 120.0f;
constexpr float kCornerBraking = 150.0f;

float HorizontalLength(const kxVector3& v)
{
    return std::sqrt(v.x * v.x + v.z * v.z);
}

class RacingPlayer : public kxScriptedInput
{
public:
    void Update(float frameTime) override
    {
        gameSeconds += frameTime;
        if (kxCar* car = QuickStartPlayerCar())
            Play(*car, frameTime);
        if (!done && gameSeconds > kRaceGiveUpSeconds)
            Finish();
        kxScriptedInput::Update(frameTime);
    }

    float gameSeconds = 0.0f;
    bool raced = false;
    bool done = false;
    int flips = 0;      // times the scooter lost its upright control
    int recoveries = 0; // times it was put back
    bool FallenNow() const { return !m_wasUpright; }
    float longestFall = 0.0f;
    float topSpeed = 0.0f;
    kxFinish::RacerRecord result;
    std::ostringstream trace; // a line every ten seconds and one per flip, for a failure message

private:
    static const kxFinish::RacerRecord* HumanRow(const kxFinish& finish)
    {
        for (const kxFinish::RacerRecord& row : finish.GetRacers())
            if (row.human)
                return &row;
        return nullptr;
    }

    void ReleaseAll()
    {
        for (int32_t key : {kxDik::Up, kxDik::Down, kxDik::Left, kxDik::Right, kxDik::LeftControl})
            Hold(key, false);
    }

    void Finish()
    {
        done = true;
        ReleaseAll();
        kxEngine::Get().SetRunning(false);
    }

    void Play(kxCar& car, float dt)
    {
        if (done)
            return;
        kxFinish* finish = kxFinish::List().empty() ? nullptr : kxFinish::List().front();
        const kxFinish::RacerRecord* row = finish ? HumanRow(*finish) : nullptr;
        if (row && row->finished)
        {
            result = *row;
            Finish();
            return;
        }
        raced = raced || (finish && finish->IsRaceRunning());

        const kxVector3 position = car.GetPosition();
        const kxVector3 velocity = car.GetVelocity();
        const float speed = HorizontalLength(velocity);
        topSpeed = std::max(topSpeed, speed);
        WatchFalls(car, position, dt);
        if (gameSeconds >= m_nextTrace)
        {
            m_nextTrace += 10.0f;
            trace << "t=" << gameSeconds << " at (" << position.x << ", " << position.y << ", " << position.z
                  << ") speed " << speed << " laps " << (row ? row->lapsCompleted : -1) << "\n";
        }
        if (!car.HasUprightControl())
        {
            // Lying in the road: nothing to do at the keys but wait to be put back.
            ReleaseAll();
            return;
        }

        // Where the player drives for (the next checkpoint's corner, then the checkpoint), seen
        // from the saddle: ahead is -Z, left is +X (the world is left-handed). A positive angle:
        // it lies to the right.
        kxEntity* gate = nullptr;
        if (!car.GetCheckpoints().empty() && car.GetScene())
            gate = car.GetScene()->Find(car.GetCheckpoints().front());
        auto* checkpoint = dynamic_cast<kxCheckpoint*>(gate);
        if (!checkpoint)
        {
            ReleaseAll();
            return;
        }
        kxMatrix4 rotation;
        MatrixFromQuaternion(rotation, car.GetOrientation());
        const kxVector3 toGate = Aim(*checkpoint, position) - position;
        const float ahead = -toGate.Dot(rotation.Row(2));
        const float right = -toGate.Dot(rotation.Row(0));
        const float angle = std::atan2(right, ahead);
        const float forwardSpeed = -velocity.Dot(rotation.Row(2));

        // Stuck against something: back off for a second, steering the other way.
        m_slowFor = speed < 15.0f && m_reverseFor <= 0.0f ? m_slowFor + dt : 0.0f;
        if (m_slowFor > 2.0f)
        {
            m_reverseFor = 1.2f;
            m_slowFor = 0.0f;
        }
        if (m_reverseFor > 0.0f)
        {
            m_reverseFor -= dt;
            Hold(kxDik::Up, false);
            Hold(kxDik::LeftControl, false);
            Hold(kxDik::Down, true);
            Hold(kxDik::Left, angle > 0.0f);
            Hold(kxDik::Right, angle < 0.0f);
            return;
        }

        // Steer towards the gate; slow down for a sharp turn; boost down a long straight, not
        // while steering (a wheelie with the scooter leaning into a turn throws the rider).
        const float turn = std::abs(angle);
        const bool steering = turn > 0.06f;
        Hold(kxDik::Left, steering && angle < 0.0f);
        Hold(kxDik::Right, steering && angle > 0.0f);
        // The brakes slow the scooter a little over the town's gravity: it brakes for a sharp
        // turn from further off and at a lower speed than a hard brake would need.
        // The arrow shows the turn at the corner ahead: the scooter is slowed for it in time.
        const bool sharp = (turn > 0.4f && forwardSpeed > 100.0f) || SlowForCorner(*checkpoint, position, forwardSpeed);
        Hold(kxDik::Up, !sharp);
        Hold(kxDik::Down, sharp);
        Hold(kxDik::LeftControl, !steering && forwardSpeed > 150.0f && HorizontalLength(toGate) > 500.0f);
    }

    // Whether the corner ahead turns sharply and is nearer than the way a brake needs (at less than
    // its full slowing) to bring the scooter down to a corner's speed.
    bool SlowForCorner(const kxCheckpoint& checkpoint, const kxVector3& position, float forwardSpeed) const
    {
        if (m_cornerReached || forwardSpeed <= kCornerSpeed)
            return false;
        const kxVector3 in = m_corner - position, out = checkpoint.position - m_corner;
        const float lengths = HorizontalLength(in) * HorizontalLength(out);
        if (lengths <= 0.0f || (in.x * out.x + in.z * out.z) / lengths > std::cos(0.4f))
            return false;
        const float brakeWay = (forwardSpeed * forwardSpeed - kCornerSpeed * kCornerSpeed) / (2.0f * kCornerBraking);
        return HorizontalLength(in) < brakeWay + kCornerReach;
    }

    // The gate's junction (the road node nearest it) until the car has come to it, then the gate.
    kxVector3 Aim(const kxCheckpoint& checkpoint, const kxVector3& position)
    {
        if (checkpoint.GetId() != m_aimGateId)
        {
            m_aimGateId = checkpoint.GetId();
            m_cornerReached = true;
            if (kxGameScreen* screen = kxGameScreen::Get())
            {
                const std::vector<RoadNode>& road = screen->GetWorld().GetGraphs().road;
                const int32_t node = NodeGraph::FindNearest(road, checkpoint.position, false);
                if (node >= 0)
                {
                    m_corner = road[size_t(node)].position;
                    m_cornerReached = false;
                }
            }
        }
        m_cornerReached = m_cornerReached || HorizontalLength(m_corner - position) < kCornerReach ||
                          HorizontalLength(checkpoint.position - position) < HorizontalLength(m_corner - position);
        return m_cornerReached ? checkpoint.position : m_corner;
    }

    void WatchFalls(kxCar& car, const kxVector3& position, float dt)
    {
        const bool upright = car.HasUprightControl();
        if (!upright)
        {
            if (m_wasUpright)
            {
                ++flips;
                trace << "t=" << gameSeconds << " fell at (" << position.x << ", " << position.y << ", " << position.z
                      << "), velocity change " << VectorLength(car.GetVelocity() - m_lastVelocity) << "\n";
            }
            m_fallenFor += dt;
            longestFall = std::max(longestFall, m_fallenFor);
        }
        else
        {
            if (!m_wasUpright)
            {
                ++recoveries;
                trace << "t=" << gameSeconds << " back at (" << position.x << ", " << position.y << ", " << position.z
                      << ")\n";
            }
            m_fallenFor = 0.0f;
        }
        m_wasUpright = upright;
        m_lastVelocity = car.GetVelocity();
    }

    bool m_wasUpright = true;
    kxVector3 m_lastVelocity;
    float m_fallenFor = 0.0f;
    float m_slowFor = 0.0f;
    float m_reverseFor = 0.0f;
    float m_nextTrace = 0.0f;
    int32_t m_aimGateId = 0;
    kxVector3 m_corner;
    bool m_cornerReached = true;
};

using RacingProgram = kxScriptedInputProgram<RacingPlayer>;

TEST(QuickStartRaceTest, APlayerAtTheKeysFinishesThreeLaps)
{
    kxTempFolder folder;
    ASSERT_TRUE(playdata::WritePlayData(folder.Path()));
    kxDataRootScope scope(folder);

    RacingProgram program;
    int result = 0;
    {
        const ScriptedClock clock(kRaceFrameMilliseconds);
        result = RunQuickStart(program);
    }

    EXPECT_EQ(result, 0);
    ASSERT_NE(program.input, nullptr);
    const RacingPlayer& player = *program.input;
    const std::string trace = player.trace.str();
    EXPECT_TRUE(player.raced) << "the race never started";
    EXPECT_TRUE(player.result.finished) << "no finish in " << player.gameSeconds << " s\n" << trace;
    EXPECT_EQ(player.result.lapsCompleted, missionmaker::kDemoRaceLaps) << trace;
    // Places count from 0, the winner's.
    EXPECT_GE(player.result.place, 0);
    EXPECT_LT(player.result.place, 4);
    // A few falls at most, every one put right within seconds: the scooter goes back once it has
    // lain still for three, and one that slides or rolls on after the fall takes longer to rest.
    // The keys steer only from checkpoint to checkpoint, past the town's traffic and parked cars,
    // so how often the traffic knocks the scooter over varies from run to run (up to 8 in some
    // two hundred runs); a fall at most corners of the twelve would be a fault.
    EXPECT_LE(player.flips, 10) << trace;
    // A fall on the last stretch may still be going on when the car crosses the line: a finished
    // car has no driver to put it back.
    const int stillDown = player.result.finished && player.FallenNow() ? 1 : 0;
    EXPECT_GE(player.recoveries + stillDown, player.flips) << trace;
    EXPECT_LT(player.longestFall, 20.0f) << trace;
    // Never flung: the scooter's own top speed is 250 units per second.
    EXPECT_LT(player.topSpeed, 400.0f) << trace;
}

} // namespace
