// The contact missions as a new player meets them, in the order the mission list opens them,
// each with every car the garage offers or in its forced car. Each is played through the shipped
// program and data from the main menu (a profile that has just won what the mission needs, with the car
// chosen in the garage and the mission selected), Single Player, Enter on the select screen, and
// a player at the keys with a person's limits: five decisions a second, each made on what the
// screen showed a reaction time earlier, a key held for tenths of a second (a tap is one tenth,
// else until the next decision).
//
// The same player, told to steer into the buildings beside the grid and hold the throttle, shows
// a car that goes nowhere put back on the street, and the chase camera outside the buildings with
// the car in front of it throughout.
//
// The program's clock moves a fixed step per frame and its frame sleeps are skipped, so the
// race runs faster than real time and replays the same way; the game's ticks still run at 75 a
// second.
#include "app/Program.h"

#include "engine/Engine.h"
#include "engine/input/KeyCodes.h"
#include "engine/math/Camera.h"
#include "engine/scene/Scene.h"
#include "frontend/CarouselMenu.h"
#include "frontend/FrontEnd.h"
#include "frontend/GameMenu.h"
#include "frontend/select/NewSelectMenu.h"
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
#include "tools/settingsmaker/SettingsWriter.h"
#include "tools/vehiclemaker/SampleVehicles.h"
#include "tools/worldmaker/DemoCity.h"
#include "tools/worldmaker/WorldWriter.h"
#include "vehicles/Car.h"
#include "vehicles/VehicleDesc.h"
#include "vehicles/drivers/Driver.h"
#include "vehicles/drivers/HumanDriver.h"
#include "vehicles/weapons/BoostMeter.h"
#include "world/NodeGraphs.h"
#include "world/WorldScene.h"
#include "world/game/GameScreen.h"
#include "world/game/GameServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <utility>
#include <sstream>
#include <string>

namespace
{

// Short frames in the menus keep their slides smooth; long ones in the race keep its pictures
// few (the game still ticks 75 times a second and the player looks at every tick).
constexpr uint32_t kMenuFrameMilliseconds = 100;
constexpr uint32_t kRaceFrameMilliseconds = 500;
constexpr float kDecisionSeconds = 0.2f;
// A key is held in steps this long: a tap is one step.
constexpr float kHoldStepSeconds = 0.1f;
// What a decision sees is this old: a person's reaction time.
constexpr float kReactionSeconds = 0.25f;
// Far more than the laps of any of these missions need.
constexpr float kContactGiveUpSeconds = 240.0f;
// After the player's race, how long the computer racers still on the course are given to finish.
constexpr float kRacersFinishSeconds = 20.0f;

// How the player steers off the corners: the aim point is this many seconds of the speed ahead
// along the street; a turn already under way counts this many seconds of it against the angle to
// the aim; an angle below this one is left alone (above it, a tap); above this one the key is held.
constexpr float kLookAheadSeconds = 1.1f;
constexpr float kYawAllowance = 0.3f;
constexpr float kSteerAngle = 0.04f;
constexpr float kCornerAngle = 0.8f;
// After a tap, how long the player waits beyond the reaction time to see what it did.
constexpr float kSettleSeconds = 0.1f;
// Corners are taken at this speed, the keys turning the car as fast as they let it (the player has
// learnt how fast that is, and how hard the brakes of the vehicle chosen stop it); the wheels take
// this long to come round when a key goes down or up.
constexpr float kCornerSpeed = 130.0f;
constexpr float kKeyTurnRate = kxHumanDriver::kKeyTurnRate;
constexpr float kWheelSeconds = 0.2f;
// Off the throttle a car slows by this part of its full brake (the engine's drag): where a tap of
// the brake would take off more than the corner needs (a tenth of a full brake takes off 19 units
// a second), the player lifts off instead.
constexpr float kCoastPart = 0.125f;
// A corner is behind the car once it comes this near the middle of its junction.
constexpr float kCornerRadius = 70.0f;
// A slower car ahead on the player's line is passed this far to its side, once it is nearer than
// this many seconds of the speed the player closes on it (and this many units at least).
// Until it is past, the player does not boost; with no room yet to go round it, the foot comes off
// the throttle.
constexpr float kPassingOffset = 40.0f;
constexpr float kPassingSeconds = 3.0f;
constexpr float kPassingReach = 80.0f;
constexpr float kPassingWidth = 18.0f;   // how far to the side a car is in the player's way
constexpr float kPassingClosing = 20.0f; // slower than the player by this much, units a second
constexpr float kPassingGateDistance = 250.0f;
// The run's clock, for the player to lengthen the frames once the race begins.
ScriptedClock* g_clock = nullptr;
// Instead of racing, the player steers into the buildings beside the grid and holds the throttle.
bool g_rammer = false;
// Or the car is put on the strip between the ring road and the town's edge wall, facing the wall,
// and the player holds the throttle.
bool g_wallRammer = false;

// A car that cannot drive on where it ended up: put there (kxCar::PlaceAt, as the game places
// its cars) once the race runs, the player's hands off the keys.
struct Mishap
{
    Mishap(const char* what, std::function<void(kxCar&, kxVector3&, kxQuaternion&)> put)
        : name(what), place(std::move(put))
    {
    }

    const char* name;
    // Where the car is put, from where it stands on the street.
    std::function<void(kxCar& car, kxVector3& position, kxQuaternion& orientation)> place;
    // What happened after it was put there (seconds after the placing; -1 for never).
    float restAt = -1.0f;    // came to rest for the last time before it was put back (or was back)
    float putBackAt = -1.0f; // moved by the game
    float backAt = -1.0f;    // upright on its wheels on a street again
    bool putBack = false;    // moved back by the game, not on its own wheels
    kxVector3 backPosition;
};
// The rammer's and the mishaps' runs use the player; none while racing.
std::vector<Mishap>* g_mishaps = nullptr;
// The shipped town's buildings (their mesh boxes), for the rammer's look at the camera.
std::vector<const worldmaker::ObjectMeshRecord*> g_buildings;

float HorizontalLength(const kxVector3& v)
{
    return std::sqrt(v.x * v.x + v.z * v.z);
}

// What the player saw at one tick.
struct Sight
{
    float time = 0.0f;
    bool upright = true;
    kxVector3 position;
    kxVector3 velocity;
    kxVector3 ahead;           // the car's heading along the ground, unit length
    float yawRate = 0.0f;      // radians a second, positive to the right
    float acceleration = 0.0f; // along the heading, smoothed as a person reads the speedometer
    bool braked = false;       // the player's foot on the brake
    float speed = 0.0f;        // along the ground
    float forwardSpeed = 0.0f; // along the car's heading
    float boost = 0.0f;        // the boost meter's level
    float braking = 0.0f;      // what a full brake takes off the speed, units a second squared
    // The other racers' cars on the screen: where they are and how fast they go.
    std::vector<std::pair<kxVector3, kxVector3>> others;
    // The course as the arrow and the minimap show it: the line the car is on (from the gate
    // last passed, or the grid) to the next gate, and the gate after it.
    bool gate = false;
    kxVector3 from, to, after;
    bool hasAfter = false;
    float gateReach = 0.0f; // how near its middle a car passes the gate: the gate's half width
};

// The angle from the heading to the direction along the ground, positive to the right (the
// world is left-handed: facing +Z, +X is on the right).
float AngleTo(const kxVector3& ahead, const kxVector3& direction)
{
    const float cross = direction.x * ahead.z - direction.z * ahead.x;
    const float dot = ahead.x * direction.x + ahead.z * direction.z;
    return std::atan2(cross, dot);
}

kxVector3 Flat(const kxVector3& v)
{
    return {v.x, 0.0f, v.z};
}

kxVector3 Rotated(const kxVector3& v, float angle)
{
    const float c = std::cos(angle), s = std::sin(angle);
    return {v.x * c + v.z * s, 0.0f, v.z * c - v.x * s};
}

class HumanRacer : public kxMenuToRacePlayer
{
public:
    float raceSeconds = 0.0f;
    int decisions = 0;
    float shortestGap = 1e9f; // between two decisions, game seconds
    kxFinish::RacerRecord result;
    std::vector<kxFinish::RacerRecord> racers; // every row as the player's race ended
    std::string script;                        // the mission's, as the game read it
    // The best computer racer's time behind the player as the player crossed the line.
    float marginSeconds = 1e9f;
    bool finished = false;
    std::ostringstream trace;
    // The rammer's run: when the car first stood still against the building, when and where it
    // was put back, and its speed a while later.
    float stuckAt = -1.0f;
    float putBackAt = -1.0f;
    kxVector3 putBackPosition;
    kxVector3 putBackAhead; // the car's heading along the ground as it was put back
    float speedAfter = 0.0f;
    float streetDistance = 1e9f; // from where it was put back to the nearest traffic node
    // The chase camera over the rammer's run: ticks it stood inside a building, ticks the car was
    // behind it (after the crash too, it looks at its car), and ticks looked at.
    struct FirstCorner
    {
        float lowestSpeed = 1e9f;
        bool fell = false;
    };
    std::map<int32_t, FirstCorner> firstCorner; // by computer racer's car id
    kxVector3 firstGate;
    int cameraInBuilding = 0;
    int carBehindCamera = 0;
    int cameraTicks = 0;

private:
    void Play(float dt) override
    {
        kxEngine& engine = kxEngine::Get();
        kxMLP* current = engine.GetCurrentMLP();
        if (current == nullptr)
            return;
        const bool selecting = phase == 1;
        if (StepToTheRace(current, dt))
            Race(dt);
        else if (selecting && phase == 2) // Enter started the mission, whose frames are longer
            g_clock->SetFrameMilliseconds(kRaceFrameMilliseconds);
    }

    void Stop()
    {
        ReleaseAll();
        phase = 3;
        kxEngine::Get().SetRunning(false);
    }

    void ReleaseAll()
    {
        for (int32_t key : {kxDik::Up, kxDik::Down, kxDik::Left, kxDik::Right, kxDik::LeftControl})
            Hold(key, false);
    }

    static const kxFinish::RacerRecord* HumanRow()
    {
        if (kxFinish::List().empty())
            return nullptr;
        for (const kxFinish::RacerRecord& row : kxFinish::List().front()->GetRacers())
            if (row.human)
                return &row;
        return nullptr;
    }

    void Race(float dt)
    {
        kxGameScreen* screen = PlayingGameScreen();
        kxCar* car = PlayingPlayerCar();
        if (screen == nullptr || car == nullptr)
            return;
        if (EndTheStartHold(*screen))
            return;
        script = screen->GetCurrentGame()->scriptName.ToUtf8();
        raceSeconds += dt;
        const kxFinish::RacerRecord* row = HumanRow();
        if (row && (row->finished || row->outOfTime || row->wrecked) && m_overAt < 0.0f)
        {
            for (const kxFinish::RacerRecord& racer : kxFinish::List().front()->GetRacers())
                trace << (racer.human ? "player" : "racer") << " place " << racer.place << " laps "
                      << racer.lapsCompleted << " finished " << int(racer.finished) << " first lap "
                      << (racer.lapTimes.empty() ? -1.0f : racer.lapTimes.front()) << "\n";
            result = *row;
            finished = row->finished;
            // How far behind the best computer racer was as the player crossed the line: how
            // long ago the player was where it is now.
            for (const kxFinish::RacerRecord& racer : kxFinish::List().front()->GetRacers())
            {
                float behind = 0.0f;
                if (!racer.human && !racer.finished &&
                    !kxFinish::TimeSincePassed(row->history, racer.progress, racer.distance,
                                               kxFinish::List().front()->GetRaceClock(), behind))
                    behind = 0.0f;
                if (!racer.human)
                    marginSeconds = std::min(marginSeconds, behind);
            }
            ReleaseAll();
            m_overAt = raceSeconds;
        }
        if (m_overAt >= 0.0f)
        {
            // The computer racers still on the course get a while to finish, for their lap times.
            racers = kxFinish::List().front()->GetRacers();
            const bool allOver = std::all_of(racers.begin(), racers.end(), [](const kxFinish::RacerRecord& other) {
                return other.finished || other.outOfTime || other.wrecked;
            });
            if (allOver || raceSeconds > m_overAt + kRacersFinishSeconds)
                Stop();
            return;
        }
        if (raceSeconds > kContactGiveUpSeconds)
        {
            Stop();
            return;
        }
        if (g_rammer || g_wallRammer)
        {
            Ram(*car, *screen);
            return;
        }
        if (g_mishaps)
        {
            Mishaps(*car, *screen, dt);
            return;
        }
        Look(*car);
        // No more than five decisions a second; in between, a tap's key comes up when its step is
        // over and the other keys stay as they are.
        if (m_tapUntil >= 0.0f && raceSeconds >= m_tapUntil - 1e-4f)
        {
            Hold(kxDik::Left, false);
            Hold(kxDik::Right, false);
            m_tapUntil = -1.0f;
        }
        // The brake comes up when the time it was put down for is over, the foot back on the
        // throttle.
        if (m_brakeUntil >= 0.0f && raceSeconds >= m_brakeUntil - 1e-4f)
        {
            Hold(kxDik::Down, false);
            Hold(kxDik::Up, true);
            m_brakeUntil = -1.0f;
        }
        if (m_decided && raceSeconds - m_lastDecision < kDecisionSeconds - 1e-4f)
            return;
        if (m_decided)
            shortestGap = std::min(shortestGap, raceSeconds - m_lastDecision);
        m_decided = true;
        m_lastDecision = raceSeconds;
        ++decisions;
        Decide();
    }

    // Full throttle from the off, the steering held right until the car faces the buildings on
    // that side of the grid (+X): into them, and held there until the game puts the car back.
    void Ram(kxCar& car, kxGameScreen& screen)
    {
        const float go = kxRushStart::kCountdownSeconds + 0.2f;
        if (g_wallRammer && raceSeconds >= go && !m_facingWall)
        {
            // Beside the west wall (x = -110 to -120; the ring road's middle line is at x = 0),
            // facing the wall (-X; the car's nose is its local -Z), a metre or two from it: what
            // follows counts from now.
            car.PlaceAt({-80.0f, 0.0f, car.GetPosition().z},
                        QuaternionFromAxisAngle(kxVector3::AxisY, 1.5707964f), kxVector3::Zero);
            m_lastPosition = car.GetPosition();
            m_facingWall = true;
            stuckAt = raceSeconds;
        }
        kxMatrix4 rotation;
        MatrixFromQuaternion(rotation, car.GetOrientation());
        const kxVector3 ahead = Flat(rotation.Row(2) * -1.0f);
        if (raceSeconds >= go && ahead.x > 0.9f * HorizontalLength(ahead))
            m_facingWall = true;
        Hold(kxDik::Up, raceSeconds >= go);
        Hold(kxDik::Right, raceSeconds >= go && !m_facingWall && !g_wallRammer);
        const kxVector3 position = car.GetPosition();
        const float speed = HorizontalLength(Flat(car.GetVelocity()));
        if (m_facingWall && stuckAt < 0.0f && speed < 10.0f)
            stuckAt = raceSeconds;
        if (kxGameCamera* gameCamera = screen.GetGameCamera(); gameCamera && raceSeconds >= go)
        {
            const kxCamera& camera = gameCamera->GetCamera();
            const kxVector3& eye = camera.GetPosition();
            ++cameraTicks;
            cameraInBuilding += std::any_of(g_buildings.begin(), g_buildings.end(), [&](const worldmaker::ObjectMeshRecord* box) {
                const kxVector3 d = eye - box->centre;
                return std::abs(d.x) < box->halfExtents.x && std::abs(d.y) < box->halfExtents.y &&
                       std::abs(d.z) < box->halfExtents.z;
            });
            // The view the next frame is drawn with: the camera's matrices are built once a frame,
            // after the ticks, and this is one of them.
            kxCamera drawn = camera;
            drawn.Update();
            carBehindCamera += position.Transform(drawn.GetView()).z <= 0.0f;
        }
        if (stuckAt >= 0.0f && putBackAt < 0.0f && HorizontalLength(Flat(position - m_lastPosition)) > 40.0f)
        {
            putBackAt = raceSeconds;
            putBackPosition = position;
            putBackAhead = HorizontalLength(ahead) > 0.0f ? ahead * (1.0f / HorizontalLength(ahead)) : ahead;
            for (const RoadNode& node : screen.GetWorld().GetGraphs().traffic)
                streetDistance = std::min(streetDistance, HorizontalLength(Flat(node.position - position)));
        }
        if (putBackAt >= 0.0f && raceSeconds > putBackAt + 2.0f)
        {
            speedAfter = speed;
            Stop();
        }
        else if (raceSeconds > go + 20.0f)
            Stop();
        m_lastPosition = position;
    }

    // Horizontal distance from the middle line of the nearest street (the road graph's links),
    // and that street's height there.
    static float StreetDistance(const std::vector<RoadNode>& graph, const kxVector3& point, float& height)
    {
        float best = 1e9f;
        for (const RoadNode& node : graph)
            for (int32_t link : node.links)
            {
                const kxVector3 a = node.position, b = graph[size_t(link)].position;
                const kxVector3 line = Flat(b - a);
                const float length = std::max(line.Dot(line), 1e-6f);
                const float t = std::clamp(Flat(point - a).Dot(line) / length, 0.0f, 1.0f);
                const float distance = HorizontalLength(Flat(a + (b - a) * t - point));
                if (distance < best)
                {
                    best = distance;
                    height = a.y + (b.y - a.y) * t;
                }
            }
        return best;
    }

    // One mishap after another: the car is put in its place, watched until it is back on a street
    // (or for long enough to know it is not), and the next follows a moment later.
    void Mishaps(kxCar& car, kxGameScreen& screen, float dt)
    {
        constexpr float kGo = kxRushStart::kCountdownSeconds + 0.5f;
        constexpr float kWatchSeconds = 7.0f; // per mishap, far more than the put-back needs
        constexpr float kBetweenSeconds = 0.5f;
        ReleaseAll();
        std::vector<Mishap>& mishaps = *g_mishaps;
        const kxVector3 position = car.GetPosition();
        if (raceSeconds < kGo || m_mishap >= mishaps.size())
        {
            if (m_mishap >= mishaps.size())
                Stop();
            m_lastPosition = position;
            return;
        }
        Mishap& mishap = mishaps[m_mishap];
        if (m_placedAt < 0.0f)
        {
            if (raceSeconds < m_nextMishapAt)
                return;
            kxVector3 where = position;
            kxQuaternion orientation = car.GetOrientation();
            mishap.place(car, where, orientation);
            car.PlaceAt(where, orientation, kxVector3::Zero);
            m_placedAt = raceSeconds;
            m_lastPosition = car.GetPosition();
            m_stillSince = -1.0f;
            m_nextTrace = 0.0f;
            kxMatrix4 placed;
            MatrixFromQuaternion(placed, car.GetOrientation());
            m_lastUp = placed.Row(1).y;
            trace << mishap.name << ": placed at (" << where.x << ", " << where.y << ", " << where.z << ") at "
                  << raceSeconds << " s\n";
            return;
        }
        const float since = raceSeconds - m_placedAt;
        kxMatrix4 rotation;
        MatrixFromQuaternion(rotation, car.GetOrientation());
        const kxVector3 velocity = car.GetVelocity();
        // Moved further in one tick than its speed takes it: the game put it somewhere ...
        const float unexplained = VectorLength(position - m_lastPosition - velocity * dt);
        m_lastPosition = position;
        // Still since when: the start of the last stretch below the put-back's "not moving".
        const float stillSince = m_stillSince;
        m_stillSince = VectorLength(velocity) >= kxDriver::kStuckSpeed ? -1.0f : m_stillSince < 0.0f ? since : m_stillSince;
        // ... or turned over in one tick.
        const float flipped = std::abs(rotation.Row(1).y - m_lastUp);
        m_lastUp = rotation.Row(1).y;
        if ((unexplained > 10.0f || flipped > 0.5f) && !mishap.putBack && mishap.backAt < 0.0f)
        {
            mishap.putBack = true;
            mishap.putBackAt = since;
            mishap.restAt = stillSince < 0.0f ? since : stillSince;
        }
        float height = 0.0f;
        const float street = StreetDistance(screen.GetWorld().GetGraphs().road, position, height);
        const bool back = car.HasUprightControl() && car.IsOnGround() && rotation.Row(1).y > 0.9f && street < 90.0f &&
                          std::abs(position.y - height) < 30.0f;
        if (since >= m_nextTrace)
        {
            m_nextTrace = since + 0.5f;
            trace << "  " << since << " s: at (" << position.x << ", " << position.y << ", " << position.z << ") speed "
                  << VectorLength(velocity) << " up " << rotation.Row(1).y << " control " << car.HasUprightControl()
                  << " ground " << car.IsOnGround() << " street " << street << "\n";
        }
        if (back && mishap.backAt < 0.0f)
        {
            if (!mishap.putBack)
                mishap.restAt = stillSince < 0.0f ? since : stillSince;
            mishap.backAt = since;
            mishap.backPosition = position;
            trace << mishap.name << ": back at (" << position.x << ", " << position.y << ", " << position.z << ") "
                  << since << " s after, " << street << " from the street's middle\n";
        }
        if (mishap.backAt >= 0.0f || since > kWatchSeconds)
        {
            ++m_mishap;
            m_placedAt = -1.0f;
            m_nextMishapAt = raceSeconds + kBetweenSeconds;
        }
    }

    static kxCheckpoint* Gate(kxScene* scene, int32_t id)
    {
        return scene ? dynamic_cast<kxCheckpoint*>(scene->Find(id)) : nullptr;
    }

    // The course from the car's first gate, gate to gate up to the line, each gate's junction
    // (the road node nearest it).
    void ReadCourse(kxCar& car, int32_t first)
    {
        kxGameScreen* screen = PlayingGameScreen();
        if (!screen)
            return;
        const std::vector<RoadNode>& road = screen->GetWorld().GetGraphs().road;
        int32_t id = first;
        while (kxCheckpoint* gate = Gate(car.GetScene(), id))
        {
            const int32_t node = NodeGraph::FindNearest(road, gate->position, false);
            if (node < 0 || m_course.size() > 16)
                break;
            m_course.push_back(road[size_t(node)].position);
            id = 0;
            for (int32_t link : gate->GetLinks())
                if (Gate(car.GetScene(), link))
                    id = link;
        }
    }

    // The computer racers through the first gate's corner: from 200 units before the gate to 300
    // after it, their lowest speed and whether one fell.
    void WatchFirstCorner(kxCar& car)
    {
        if (m_firstGateId == 0 || kxFinish::List().empty())
            return;
        for (const kxFinish::RacerRecord& row : kxFinish::List().front()->GetRacers())
        {
            auto* other = row.human ? nullptr : dynamic_cast<kxCar*>(car.GetScene()->Find(row.entityId));
            if (!other)
                continue;
            const float away = HorizontalLength(Flat(other->GetPosition()) - firstGate);
            if ((row.progress == 0 && away > 200.0f) || row.progress > 1 || (row.progress == 1 && away > 300.0f))
                continue;
            FirstCorner& corner = firstCorner[row.entityId];
            corner.lowestSpeed = std::min(corner.lowestSpeed, HorizontalLength(Flat(other->GetVelocity())));
            corner.fell = corner.fell || !other->HasUprightControl();
        }
    }

    // What the screen shows now goes into the player's memory; decisions read it a reaction
    // time later.
    void Look(kxCar& car)
    {
        Sight sight;
        sight.time = raceSeconds;
        sight.upright = car.HasUprightControl();
        sight.position = car.GetPosition();
        sight.velocity = Flat(car.GetVelocity());
        kxMatrix4 rotation;
        MatrixFromQuaternion(rotation, car.GetOrientation());
        // Ahead is -Z.
        sight.ahead = Flat(rotation.Row(2) * -1.0f);
        if (HorizontalLength(sight.ahead) > 1e-3f)
            sight.ahead = sight.ahead * (1.0f / HorizontalLength(sight.ahead));
        if (!m_memory.empty() && sight.time > m_memory.back().time)
            sight.yawRate = AngleTo(m_memory.back().ahead, sight.ahead) / (sight.time - m_memory.back().time);
        sight.speed = HorizontalLength(sight.velocity);
        sight.forwardSpeed = sight.velocity.Dot(sight.ahead);
        if (!m_memory.empty() && sight.time > m_memory.back().time)
            sight.acceleration = Lerp(m_memory.back().acceleration,
                                      (sight.forwardSpeed - m_memory.back().forwardSpeed) / (sight.time - m_memory.back().time), 0.1f);
        sight.braked = Held(kxDik::Down);
        sight.boost = car.GetBoostMeter() ? car.GetBoostMeter()->GetLevel() : 0.0f;
        if (const kxVehicleDesc* desc = car.GetDesc(); desc && desc->numbers.mass > 0.0f)
            sight.braking = desc->numbers.brakePower * kxCar::kBrakeForce / desc->numbers.mass;
        if (!kxFinish::List().empty())
            for (const kxFinish::RacerRecord& row : kxFinish::List().front()->GetRacers())
                if (auto* other = dynamic_cast<kxCar*>(car.GetScene()->Find(row.entityId)); other && other != &car)
                    sight.others.emplace_back(Flat(other->GetPosition()), Flat(other->GetVelocity()));
        // The course as the player has learnt it from the minimap and the arrow: the junctions it
        // turns at, one for each gate (each gate, the line's too, stands in the street after its
        // corner), in driving order. A corner is done once the car comes this near the
        // junction's middle, or is into the street it turns into having cut the corner: the line
        // runs on from there to the next corner.
        const int32_t gateId = car.GetCheckpoints().empty() ? 0 : car.GetCheckpoints().front();
        if (m_course.empty() && Gate(car.GetScene(), gateId))
            ReadCourse(car, gateId);
        if (gateId != 0 && !m_course.empty())
        {
            const kxVector3 corner = Flat(m_course[m_corner]);
            const kxVector3 next = Flat(m_course[(m_corner + 1) % m_course.size()]);
            const kxVector3 previous = Flat(m_course[(m_corner + m_course.size() - 1) % m_course.size()]);
            const kxVector3 wayIn = (corner - previous) * (1.0f / std::max(HorizontalLength(corner - previous), 1.0f));
            const kxVector3 wayOut = (next - corner) * (1.0f / std::max(HorizontalLength(next - corner), 1.0f));
            const kxVector3 offCorner = Flat(sight.position) - corner;
            const bool cut = m_cornersPassed > 0 && offCorner.Dot(wayOut) > 0.5f * kCornerRadius &&
                             offCorner.Dot(wayIn) > -kCornerRadius;
            if (HorizontalLength(offCorner) < kCornerRadius || cut)
            {
                m_from = corner;
                m_corner = (m_corner + 1) % m_course.size();
                ++m_cornersPassed;
            }
            else if (m_cornersPassed == 0)
                m_from = sight.position;
            sight.gate = true;
            sight.from = Flat(m_from);
            sight.to = Flat(m_course[m_corner]);
            sight.gateReach = 0.5f * kCornerRadius;
            sight.after = Flat(m_course[(m_corner + 1) % m_course.size()]);
            sight.hasAfter = true;
        }
        if (m_firstGateId == 0 && sight.gate)
        {
            m_firstGateId = gateId;
            firstGate = sight.to;
        }
        WatchFirstCorner(car);
        m_memory.push_back(sight);
        while (m_memory.size() > 1 && m_memory[1].time <= raceSeconds - kReactionSeconds)
            m_memory.pop_front();
        if (raceSeconds >= m_nextTrace)
        {
            m_nextTrace += 1.0f;
            trace << "t=" << raceSeconds << " at (" << sight.position.x << ", " << sight.position.z << ") speed "
                  << sight.speed << " to (" << sight.to.x << ", " << sight.to.z << ") boost " << sight.boost << " steered "
                  << m_steered << " boosted " << m_boosted << " braked " << m_braked << "\n";
            m_steered = m_boosted = m_braked = 0;
            if (!kxFinish::List().empty())
                for (const kxFinish::RacerRecord& row : kxFinish::List().front()->GetRacers())
                    if (auto* other = dynamic_cast<kxCar*>(car.GetScene()->Find(row.entityId)); other && !row.human)
                        trace << "   racer " << row.entityId << " at (" << other->GetPosition().x << ", "
                              << other->GetPosition().z << ") speed " << HorizontalLength(Flat(other->GetVelocity()))
                              << " progress " << row.progress << " upright " << other->HasUprightControl() << "\n";
        }
    }

    // The point a look-ahead further along the course than the point of the course nearest to
    // the position, and how far the position is from the gate along the course.
    static kxVector3 AimPoint(const Sight& seen, const kxVector3& position, float lookAhead, float& toGate)
    {
        kxVector3 line = seen.to - seen.from;
        const float length = std::max(HorizontalLength(line), 1.0f);
        line = line * (1.0f / length);
        const float along = std::clamp((position - seen.from).Dot(line), 0.0f, length);
        toGate = length - along;
        if (along + lookAhead <= length || !seen.hasAfter)
            return seen.from + line * std::min(along + lookAhead, length + lookAhead);
        kxVector3 next = seen.after - seen.to;
        next = next * (1.0f / std::max(HorizontalLength(next), 1.0f));
        return seen.to + next * (along + lookAhead - length);
    }

    // How far before the middle of a corner's junction a turn at the keys' rate begins: an arc of
    // the turn's radius r begun this far from it (r for a right angle) comes out along the middle of
    // the street turned into, with the way the car goes while the wheels come round.
    static float TurnIn(float speed, float turn)
    {
        const float radius = speed / kKeyTurnRate;
        return radius * std::tan(0.5f * std::min(std::abs(turn), 1.6f)) + speed * kWheelSeconds;
    }

    // Where a slower car ahead stands on the player's line, the aim moves beside it, on the side
    // of the street it leaves free: the player goes round it, not into it. A car alongside, whether
    // the player passes it or it passes the player, is given the same room. The others are where
    // the player expects them now, having seen them a reaction time ago.
    static kxVector3 PassingShift(const Sight& seen, const kxVector3& position, const kxVector3& course, float late,
                                  bool& passing, bool& blocked)
    {
        passing = blocked = false;
        const kxVector3 side{course.z, 0.0f, -course.x}; // to the right of the way the car goes
        float nearest = 1e9f;
        kxVector3 shift;
        for (const auto& [where, velocity] : seen.others)
        {
            const kxVector3 to = where + velocity * late - position;
            const float ahead = to.Dot(course);
            const float closing = seen.speed - velocity.Dot(course);
            const float across = to.Dot(side);
            const bool alongside = std::abs(ahead) < 2.0f * kPassingWidth;
            if ((!alongside && (ahead < 0.0f || ahead > std::max(kPassingReach, closing * kPassingSeconds) ||
                                closing < kPassingClosing)) ||
                std::abs(across) > kPassingOffset || std::abs(ahead) >= nearest)
                continue;
            nearest = std::abs(ahead);
            passing = true;
            blocked = std::abs(across) < kPassingWidth && ahead > 0.0f && closing > 0.0f &&
                      ahead < kPassingWidth + closing * kDecisionSeconds * 3.0f;
            // Past it on the side it leaves free: its left when it keeps right of the player, else
            // its right.
            shift = side * (across > 0.0f ? across - kPassingOffset : across + kPassingOffset);
        }
        return shift;
    }

    void Decide()
    {
        const Sight& seen = m_memory.front();
        if (!seen.upright || !seen.gate)
        {
            // Lying in the road: nothing to do at the keys but wait to be put back.
            ReleaseAll();
            m_slowFor = 0.0f;
            m_brakeUntil = -1.0f;
            m_cornering = false;
            return;
        }
        // What the car does now, from what was seen a reaction time ago: a person expects the
        // car to go on as it went.
        const float late = raceSeconds - seen.time + kDecisionSeconds * 0.5f;
        const kxVector3 position = Flat(seen.position) + seen.velocity * late;
        const kxVector3 course = seen.speed > 20.0f ? seen.velocity * (1.0f / seen.speed) : seen.ahead;
        const kxVector3 ahead = Rotated(course, seen.yawRate * late);

        float toGate = 0.0f;
        const float lookAhead = std::clamp(kLookAheadSeconds * seen.speed, 80.0f, 300.0f);
        // Until the corner at the gate is turned, the player keeps to the street it is in: the
        // aim does not cut across to the next one.
        Sight street = seen;
        street.hasAfter = seen.hasAfter && (m_cornering || HorizontalLength(m_cornerGate - seen.to) < 1.0f);
        // Round a slower car on the straight; near the gate the corner comes first.
        bool passing = false, blocked = false;
        kxVector3 aim = AimPoint(street, position, lookAhead, toGate);
        if (!m_cornering && toGate > kPassingGateDistance)
            aim = aim + PassingShift(seen, position, course, late, passing, blocked);
        const float angle = AngleTo(ahead, aim - position);
        // The same from the course as seen, with no guess at how it turned since.
        const float settledAngle = AngleTo(course, aim - position);

        // Stuck against something: back off for a second and a half, steering the other way. (Not
        // standing on the grid before the start: the car has not moved yet.)
        m_moved = m_moved || seen.speed > 30.0f;
        m_slowFor = m_moved && seen.speed < 15.0f && m_reverseFor <= 0.0f ? m_slowFor + kDecisionSeconds : 0.0f;
        if (m_slowFor > 2.0f)
        {
            m_reverseFor = 1.5f;
            m_slowFor = 0.0f;
        }
        if (m_reverseFor > 0.0f)
        {
            m_reverseFor -= kDecisionSeconds;
            m_brakeUntil = -1.0f;
            m_cornering = false;
            Hold(kxDik::Up, false);
            Hold(kxDik::LeftControl, false);
            Hold(kxDik::Down, true);
            Hold(kxDik::Left, angle > 0.0f);
            Hold(kxDik::Right, angle < 0.0f);
            return;
        }
        // The speed now is what was seen, less what the brake has taken since (the player knows
        // how long the foot has been down), plus the pull seen on the speedometer.
        float brakedSince = 0.0f;
        for (size_t i = 1; i < m_memory.size(); ++i)
            brakedSince += m_memory[i - 1].braked ? m_memory[i].time - m_memory[i - 1].time : 0.0f;
        const float braking = std::max(seen.braking, 100.0f);
        const float coast = kCoastPart * braking;
        const float v = seen.forwardSpeed - braking * brakedSince +
                        std::max(seen.acceleration, 0.0f) * std::max(late - brakedSince, 0.0f);
        // The corner at the gate, when the course turns there: the way out of it.
        kxVector3 way = seen.to - seen.from;
        way = way * (1.0f / std::max(HorizontalLength(way), 1.0f));
        kxVector3 wayOut = seen.hasAfter ? seen.after - seen.to : way;
        wayOut = wayOut * (1.0f / std::max(HorizontalLength(wayOut), 1.0f));
        const float turn = AngleTo(way, wayOut);
        const bool corner = seen.hasAfter && std::abs(turn) > 0.3f;
        // A corner is one held turn: the key goes down where an arc at the keys' turn rate comes
        // out along the middle of the street turned into, and comes up as the car faces down it,
        // less what it still turns as the wheels straighten. Then taps bring it onto the line.
        const float turnIn = TurnIn(std::clamp(v, 0.0f, kCornerSpeed), turn);
        if (!m_cornering && corner && toGate < turnIn &&
            HorizontalLength(m_cornerGate - seen.to) > 1.0f)
        {
            m_cornering = true;
            m_cornerGate = seen.to;
            m_cornerWay = wayOut;
        }
        // The gate counted before the turn began (its reach is wide): the corner is turned now, the
        // same held turn, into the street the course goes on in.
        else if (!m_cornering && m_cornersPassed != 0 && HorizontalLength(m_cornerGate - seen.from) > 1.0f &&
                 HorizontalLength(position - seen.from) < seen.gateReach && std::abs(AngleTo(ahead, way)) > 0.5f)
        {
            m_cornering = true;
            m_cornerGate = seen.from;
            m_cornerWay = way;
        }
        bool steering = false;
        float direction = 0.0f;
        bool turning = false;
        if (m_cornering)
        {
            // What is left of the turn, and how long the key stays down for it at the rate the car
            // turns now: held to the next decision, or to the end of the turn when that comes
            // first.
            const float left = AngleTo(ahead, m_cornerWay);
            const float rate = left * seen.yawRate > 0.0f ? std::max(std::abs(seen.yawRate), 0.3f) : 0.3f;
            const float hold = std::abs(left) / rate - kWheelSeconds;
            if (std::abs(left) < 0.05f || hold < 0.5f * kHoldStepSeconds)
                m_cornering = false;
            else
            {
                steering = true;
                turning = hold >= kDecisionSeconds;
                direction = left;
            }
        }
        if (!m_cornering)
        {
            // Steer for the aim point. Off the line by a little, a short tap, then wait to see
            // what it did before the next one; far off, hold the key, easing off as the car
            // already turns that way.
            const float error = angle - kYawAllowance * seen.yawRate;
            direction = error;
            turning = std::abs(angle) > kCornerAngle;
            if (turning)
                steering = std::abs(error) > kSteerAngle;
            else if (raceSeconds >= m_settledAt && std::abs(settledAngle) > kSteerAngle)
            {
                steering = true;
                direction = settledAngle;
                m_settledAt = raceSeconds + kDecisionSeconds + kReactionSeconds + kSettleSeconds;
            }
        }
        Hold(kxDik::Left, steering && direction < 0.0f);
        Hold(kxDik::Right, steering && direction > 0.0f);
        // Off the line by a little: a tap, a step of holding for each tenth of a radian off, up to
        // the time to the next decision.
        const float steps =
            m_cornering ? std::clamp(std::round((std::abs(direction) / std::max(std::abs(seen.yawRate), 0.3f) -
                                                 kWheelSeconds) / kHoldStepSeconds), 1.0f, kDecisionSeconds / kHoldStepSeconds)
                        : std::clamp(std::round(std::abs(direction) / 0.1f), 1.0f, kDecisionSeconds / kHoldStepSeconds);
        m_tapUntil = steering && !turning ? raceSeconds + kHoldStepSeconds * steps : -1.0f;

        // Slow for the corner: the car is to be at corner speed where the turn begins, and the
        // brake goes down for as long as that takes once the next decision would be too late.
        const float cornerSpeed = corner ? kCornerSpeed : 1e9f;
        // A little too fast: off the throttle for as long as that takes instead.
        const bool lift = v - cornerSpeed < braking * kHoldStepSeconds;
        const float slowing = lift ? coast : braking;
        // The brakes take a while to slow a car (a little over the town's gravity): the player
        // starts a reaction time early, so that the next decision is not already too late.
        const float brakingDistance =
            v > cornerSpeed
                ? (v * v - cornerSpeed * cornerSpeed) / (2.0f * slowing) + v * (kDecisionSeconds + kReactionSeconds)
                : 0.0f;
        if (v > cornerSpeed && toGate - TurnIn(kCornerSpeed, turn) < brakingDistance)
        {
            if (lift)
                m_liftUntil = std::max(m_liftUntil, raceSeconds + (v - cornerSpeed) / coast);
            else
                m_brakeUntil = std::max(m_brakeUntil, raceSeconds + kHoldStepSeconds * std::max(1.0f, std::round((v - cornerSpeed) / braking / kHoldStepSeconds)));
        }
        // Turned far from the aim and fast: a short brake. In a corner still faster than corner
        // speed by more than lifting off takes away there, the same.
        if (std::abs(angle) > 0.6f && v > kCornerSpeed && !m_cornering)
            m_brakeUntil = std::max(m_brakeUntil, raceSeconds + kHoldStepSeconds);
        if (m_cornering && v > kCornerSpeed + braking * kHoldStepSeconds)
            m_brakeUntil = std::max(m_brakeUntil, raceSeconds + kHoldStepSeconds);
        // Closing fast on a car in the way: the brake, not just the throttle off (off the throttle
        // the car hardly slows).
        if (blocked)
            m_brakeUntil = std::max(m_brakeUntil, raceSeconds + kHoldStepSeconds);
        const bool braked = raceSeconds < m_brakeUntil - 1e-4f;
        // Near a corner at corner speed, and in a corner, the throttle stays off: the car would
        // gather speed into it and run wide.
        const bool approaching = corner && v > kCornerSpeed - 20.0f && toGate - turnIn < v * kDecisionSeconds * 2.0f;
        const bool coasting = (m_cornering && v > kCornerSpeed - 20.0f) || approaching ||
                              raceSeconds < m_liftUntil - 1e-4f || blocked;
        Hold(kxDik::Up, !braked && !coasting);
        Hold(kxDik::Down, braked);
        Hold(kxDik::LeftControl, !braked && !coasting && !passing && !m_cornering && std::abs(angle) < 0.15f && toGate > 300.0f && v > 60.0f);
        m_steered += steering;
        m_boosted += Held(kxDik::LeftControl);
        m_braked += braked;
    }
private:
    // Decisions with the key held since the last line of the trace.
    int m_steered = 0, m_boosted = 0, m_braked = 0;
    std::deque<Sight> m_memory;
    float m_lastDecision = 0.0f;
    bool m_decided = false;
    float m_overAt = -1.0f; // when the player's race ended
    float m_slowFor = 0.0f;
    float m_reverseFor = 0.0f;
    bool m_moved = false; // the car has got under way
    float m_nextTrace = 0.0f;
    std::vector<kxVector3> m_course; // the junctions the race turns at, in driving order
    size_t m_corner = 0;             // the one the car heads for
    int m_cornersPassed = 0;
    float m_settledAt = 0.0f;
    float m_tapUntil = -1.0f; // when the tapped steering key comes up; -1 for none
    float m_brakeUntil = -1.0f; // when the brake comes up; -1 for none
    float m_liftUntil = -1.0f;  // when the foot goes back on the throttle after a lift
    bool m_cornering = false;   // the key held through a corner
    kxVector3 m_cornerGate;     // the gate of the corner last turned
    kxVector3 m_cornerWay;      // the way out of it
    int32_t m_firstGateId = 0;
    kxVector3 m_from;
    kxVector3 m_lastPosition; // the rammer's or the mishaps' car at the last tick
    size_t m_mishap = 0;      // the one under way
    float m_placedAt = -1.0f; // when its car was put there; -1 before
    float m_nextMishapAt = 0.0f;
    float m_stillSince = -1.0f; // seconds after the placing; -1 while it moves
    float m_lastUp = 1.0f;      // the car's up axis' height at the last tick
    bool m_facingWall = false;
};

using RacerProgram = kxScriptedInputProgram<HumanRacer>;

// The program from its menus, on the scripted person's clock; its exit code.
int RunFromTheMenus(RacerProgram& program)
{
    ScriptedClock clock(kMenuFrameMilliseconds);
    g_clock = &clock;
    const char* argv[] = {"kerbside", "-F", "-M"};
    const int result = program.Run(3, argv);
    g_clock = nullptr;
    return result;
}

// A contact mission (its place in the mission list) with the car chosen in the garage.
struct MissionRun
{
    int32_t mission;
    const char* car;
};

// The sample cars by name, as the garage lists them.
constexpr const char* kSampleCars[] = {"Scooter1", "Hatch", "Muscle", "Police"};

const datamaker::ContactMissionSample& ContactMission(int32_t index)
{
    return datamaker::kContactMissions[size_t(index)];
}

std::string RunName(const testing::TestParamInfo<MissionRun>& info)
{
    std::string name;
    bool wordStart = true;
    for (const char* c = ContactMission(info.param.mission).title; *c; ++c)
    {
        const unsigned char letter = static_cast<unsigned char>(*c);
        if (std::isalnum(letter))
            name += wordStart ? char(std::toupper(letter)) : char(letter);
        wordStart = !std::isalnum(letter);
    }
    return name + "_" + info.param.car;
}

void PrintTo(const MissionRun& run, std::ostream* out)
{
    *out << ContactMission(run.mission).title << " with " << run.car;
}

std::string LapTimes(const kxFinish::RacerRecord& row)
{
    std::string text;
    for (float lap : row.lapTimes)
        text += (text.empty() ? "" : " + ") + std::to_string(lap).substr(0, 5);
    return text.empty() ? "no lap" : text;
}

// The margin a win needs over the next racer, in parts of the race time, by contact.
constexpr float kWinningMargin[datamaker::kContactCount] = {0.15f, 0.12f, 0.09f, 0.06f, 0.03f};

class ContactMissionTest : public testing::TestWithParam<MissionRun>
{
};

// The player keeps to the middle of the street with taps of the steering keys, each followed by a
// wait to see what it did, brakes for a corner as long as it needs, turns it in one held turn
// through the gate and boosts on the straights, and wins: first over the line, or alone within
// the gates' clocks.
TEST_P(ContactMissionTest, APersonAtTheKeysWinsIt)
{
    const datamaker::ContactMissionSample& mission = ContactMission(GetParam().mission);
    kxTempFolder folder;
    ASSERT_TRUE(playdata::WritePlayData(folder.Path()));
    ASSERT_TRUE(WriteContactMissionProfile(folder, GetParam().mission, GetParam().car));
    kxDataRootScope scope(folder);

    RacerProgram program;
    EXPECT_EQ(RunFromTheMenus(program), 0);
    ASSERT_NE(program.input, nullptr);
    const HumanRacer& racer = *program.input;
    const std::string trace = racer.trace.str();
    ASSERT_EQ(racer.phase, 3) << "stopped in phase " << racer.phase << "\n" << trace;
    ASSERT_NE(racer.script.find("Contact" + std::to_string(mission.contact) + "_" + mission.name), std::string::npos)
        << "the game played " << racer.script;
    // What the race took each racer, for the log.
    for (const kxFinish::RacerRecord& row : racer.racers)
        std::printf("%s with %s: %s place %d, laps %s\n", mission.title, GetParam().car,
                    row.human ? "player" : "computer racer", row.place + 1, LapTimes(row).c_str());
    // The player's limits held: a fifth of a second at least between decisions.
    EXPECT_GT(racer.decisions, 50);
    EXPECT_GE(racer.shortestGap, kDecisionSeconds - 1e-3f);
    EXPECT_TRUE(racer.finished) << "out of time " << int(racer.result.outOfTime) << ", wrecked "
                                << int(racer.result.wrecked) << " after " << racer.raceSeconds << " s\n"
                                << trace;
    EXPECT_EQ(racer.result.place, 0) << "the race took " << racer.raceSeconds << " s\n" << trace;
    EXPECT_EQ(racer.racers.size(), mission.alone ? 1u : 1u + size_t(mission.computerRacers));
    // With time in hand: the best computer racer this far behind, in parts of the player's race
    // time, a mistake's worth at the first contact and less from contact to contact.
    float raceTime = 0.0f;
    for (float lap : racer.result.lapTimes)
        raceTime += lap;
    if (!mission.alone && racer.finished && racer.result.place == 0 && raceTime > 0.0f)
    {
        const float margin = racer.marginSeconds / raceTime;
        std::printf("%s with %s: won in %.2f s, the next racer %.2f s behind (%.0f %%)\n", mission.title,
                    GetParam().car, raceTime, racer.marginSeconds, 100.0f * margin);
        EXPECT_GE(margin, kWinningMargin[size_t(mission.contact - 1)])
            << "the next racer only " << racer.marginSeconds << " s behind after " << raceTime << " s";
    }
    // The computer racers take the first gate's corner cleanly: none falls or is brought to a
    // crawl there by the others.
    EXPECT_EQ(racer.firstCorner.size(), mission.alone ? 0u : size_t(mission.computerRacers));
    for (const auto& [id, corner] : racer.firstCorner)
    {
        std::printf("%s with %s: computer racer %d through the first corner at %.0f units/s at least%s\n",
                    mission.title, GetParam().car, id, corner.lowestSpeed, corner.fell ? ", fell" : "");
        EXPECT_FALSE(corner.fell) << "racer " << id;
        EXPECT_GT(corner.lowestSpeed, 60.0f) << "racer " << id;
    }
}

// The play data with a player past the prologue who drives the hatch, Warm-up lap selected.
bool WriteHatchPlayerData(const kxTempFolder& folder)
{
    if (!playdata::WritePlayData(folder.Path()))
        return false;
    kxSettingsFile settings = FirstStartSettings();
    settings.prologueDone = 1;
    settings.selectedCar = kxString(u"Hatch");
    return WriteSettingsFile(folder.HostPath("Misc/Config.RVS"), settings);
}

// A car held at full throttle against a building is put back on the street within a few
// seconds and drives on from there.
TEST(StuckCarTest, ACarHeldAgainstABuildingIsPutBackOnTheStreet)
{
    kxTempFolder folder;
    ASSERT_TRUE(WriteHatchPlayerData(folder));
    kxDataRootScope scope(folder);

    const worldmaker::WorldFile town = worldmaker::MakeDemoCity();
    for (const worldmaker::StaticObjectRecord& object : town.staticObjects)
        if (object.name.rfind("Building", 0) == 0)
            g_buildings.push_back(&town.objectMeshes[size_t(object.mesh)]);
    ASSERT_FALSE(g_buildings.empty());

    RacerProgram program;
    g_rammer = true;
    EXPECT_EQ(RunFromTheMenus(program), 0);
    g_rammer = false;
    g_buildings.clear();
    ASSERT_NE(program.input, nullptr);
    const HumanRacer& rammer = *program.input;
    ASSERT_GE(rammer.stuckAt, 0.0f) << "the car never stood against the building";
    ASSERT_GE(rammer.putBackAt, 0.0f) << "the car stood still from " << rammer.stuckAt << " s and was never put back";
    std::printf("stuck at %.2f s, put back at %.2f s, %.0f units from a street node, then %.0f units/s; camera: %d "
                "ticks, %d in a building, %d with the car behind it\n",
                rammer.stuckAt, rammer.putBackAt, rammer.streetDistance, rammer.speedAfter, rammer.cameraTicks,
                rammer.cameraInBuilding, rammer.carBehindCamera);
    // Three seconds going nowhere at full throttle, and the time it took to come to rest.
    EXPECT_LT(rammer.putBackAt - rammer.stuckAt, 4.5f);
    EXPECT_LT(rammer.streetDistance, 40.0f) << "put back at " << rammer.putBackPosition.x << ", "
                                            << rammer.putBackPosition.z;
    EXPECT_GT(rammer.speedAfter, 20.0f) << "the car did not drive on from where it was put back";
    // Put back facing along the street (the town's streets run along X and Z).
    EXPECT_GT(std::max(std::abs(rammer.putBackAhead.x), std::abs(rammer.putBackAhead.z)), 0.95f)
        << "put back facing " << rammer.putBackAhead.x << ", " << rammer.putBackAhead.z;
    // The chase camera stayed out of the buildings and kept its car in front of it throughout.
    EXPECT_GT(rammer.cameraTicks, 300);
    EXPECT_EQ(rammer.cameraInBuilding, 0);
    EXPECT_EQ(rammer.carBehindCamera, 0);
}

// A car that ran off the ring road onto the strip before the town's edge wall and is held at full
// throttle against the wall goes nowhere, however it shakes there: it is put back within the stuck
// time, on a street, facing along it, and drives on.
TEST(StuckCarTest, ACarHeldAgainstTheEdgeWallIsPutBackFacingAlongAStreet)
{
    kxTempFolder folder;
    ASSERT_TRUE(WriteHatchPlayerData(folder));
    kxDataRootScope scope(folder);

    RacerProgram program;
    g_wallRammer = true;
    EXPECT_EQ(RunFromTheMenus(program), 0);
    g_wallRammer = false;
    ASSERT_NE(program.input, nullptr);
    const HumanRacer& rammer = *program.input;
    ASSERT_GE(rammer.stuckAt, 0.0f) << "the car was never put at the wall";
    ASSERT_GE(rammer.putBackAt, 0.0f) << "the car was held against the wall from " << rammer.stuckAt
                                      << " s and never put back";
    std::printf("at the wall at %.2f s, put back at %.2f s, %.0f units from a street node, facing %.2f, %.2f, then "
                "%.0f units/s\n",
                rammer.stuckAt, rammer.putBackAt, rammer.streetDistance, rammer.putBackAhead.x, rammer.putBackAhead.z,
                rammer.speedAfter);
    // The stuck time, and the moment it takes to reach the wall.
    EXPECT_LT(rammer.putBackAt - rammer.stuckAt, kxDriver::kStuckSeconds + 1.0f);
    EXPECT_LT(rammer.streetDistance, 40.0f) << "put back at " << rammer.putBackPosition.x << ", "
                                            << rammer.putBackPosition.z;
    EXPECT_GT(std::max(std::abs(rammer.putBackAhead.x), std::abs(rammer.putBackAhead.z)), 0.95f)
        << "put back facing " << rammer.putBackAhead.x << ", " << rammer.putBackAhead.z;
    // Not at the wall again: facing along the ring road, not into the wall (-X).
    EXPECT_GT(rammer.putBackAhead.x, -0.5f);
    EXPECT_GT(rammer.speedAfter, 20.0f) << "the car did not drive on from where it was put back";
}

// A car that cannot drive on where it ended up is back on a street, upright, within the promised
// three seconds of coming to rest (at once when it fell below the streets): on a roof off the
// streets, under the town's ground, on its side and on its roof in the road. The hatch in
// Warm-up lap, each mishap after the one before.
TEST(StuckCarTest, ACarThatCannotDriveOnIsBackOnAStreetWithinThreeSecondsOfRest)
{
    kxTempFolder folder;
    ASSERT_TRUE(WriteHatchPlayerData(folder));
    kxDataRootScope scope(folder);

    // A building that fills its block: the middle of its roof lies far from every street.
    const worldmaker::WorldFile town = worldmaker::MakeDemoCity();
    const worldmaker::ObjectMeshRecord* block = nullptr;
    for (const worldmaker::StaticObjectRecord& object : town.staticObjects)
        if (object.name.rfind("Building", 0) == 0 && town.objectMeshes[size_t(object.mesh)].halfExtents.x > 150.0f &&
            (!block || town.objectMeshes[size_t(object.mesh)].halfExtents.y < block->halfExtents.y))
            block = &town.objectMeshes[size_t(object.mesh)];
    ASSERT_NE(block, nullptr);
    const kxVector3 roof = block->centre + kxVector3{0.0f, block->halfExtents.y + 15.0f, 0.0f};
    // Turned over about its own length (the car's forward axis is its local Z), the control lost
    // as in the crash that turns a car over (a car that keeps it stands itself up at once).
    const auto rolled = [](float angle, float raise) {
        return [angle, raise](kxCar& car, kxVector3& position, kxQuaternion& orientation) {
            orientation = MultiplyQuaternions(QuaternionFromAxisAngle(kxVector3::AxisZ, angle), orientation);
            position.y += raise;
            car.SetUprightControl(false);
        };
    };
    std::vector<Mishap> mishaps = {
        {"below the streets", [](kxCar&, kxVector3& position, kxQuaternion&) { position.y -= 200.0f; }},
        {"on its side", rolled(1.5707964f, 12.0f)},
        {"on its roof", rolled(3.1415927f, 15.0f)},
        {"off the streets", [roof](kxCar&, kxVector3& position, kxQuaternion&) { position = roof; }},
    };

    RacerProgram program;
    g_mishaps = &mishaps;
    EXPECT_EQ(RunFromTheMenus(program), 0);
    g_mishaps = nullptr;
    ASSERT_NE(program.input, nullptr);
    const std::string trace = program.input->trace.str();
    for (const Mishap& mishap : mishaps)
    {
        SCOPED_TRACE(mishap.name);
        std::printf("%s: at rest %.2f s after it was put there, put back %.2f s after, on its wheels on a street "
                    "%.2f s after\n",
                    mishap.name, mishap.restAt, mishap.putBackAt, mishap.backAt);
        ASSERT_GE(mishap.backAt, 0.0f) << "never back on a street\n" << trace;
        // Three seconds still, with a tick or two to spare; falling, at once. Put back, it lands on
        // its wheels.
        const float recovered = mishap.putBack ? mishap.putBackAt : mishap.backAt;
        EXPECT_LE(recovered - mishap.restAt, kxDriver::kStuckSeconds + 0.3f) << trace;
        EXPECT_LE(mishap.backAt - recovered, 1.0f) << trace;
    }
    // Only the game brings it back from below the streets, from a roof or from lying without its
    // control.
    for (const Mishap& mishap : mishaps)
        EXPECT_TRUE(mishap.putBack) << mishap.name;
    EXPECT_LT(mishaps[0].putBackAt, 0.1f) << "a car below the streets waited to be put back";
}

// A contact's missions, each with every car the garage offers (the whole catalogue once the
// profile has unlocked it) or with the car it forces, whatever the garage holds.
std::vector<MissionRun> ContactRuns(int32_t contact)
{
    std::vector<MissionRun> runs;
    for (size_t i = 0; i < std::size(datamaker::kContactMissions); ++i)
    {
        const datamaker::ContactMissionSample& mission = datamaker::kContactMissions[i];
        if (mission.contact != contact)
            continue;
        if (mission.forcedCar)
            runs.push_back({int32_t(i), mission.forcedCar});
        else
            for (const char* car : kSampleCars)
                runs.push_back({int32_t(i), car});
    }
    return runs;
}

INSTANTIATE_TEST_SUITE_P(FirstContact, ContactMissionTest, testing::ValuesIn(ContactRuns(1)), RunName);
INSTANTIATE_TEST_SUITE_P(SecondContact, ContactMissionTest, testing::ValuesIn(ContactRuns(2)), RunName);
INSTANTIATE_TEST_SUITE_P(ThirdContact, ContactMissionTest, testing::ValuesIn(ContactRuns(3)), RunName);
INSTANTIATE_TEST_SUITE_P(FourthContact, ContactMissionTest, testing::ValuesIn(ContactRuns(4)), RunName);
INSTANTIATE_TEST_SUITE_P(FifthContact, ContactMissionTest, testing::ValuesIn(ContactRuns(5)), RunName);

} // namespace
