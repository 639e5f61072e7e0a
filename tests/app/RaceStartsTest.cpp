// Races and missions begun while a race runs, cars put back in a race and a car driven back over
// the finish line, in the quick start in the shipped program on the shipped data ("-F -M -TEST").
//
// Put back in a race: the player's car, said to have come to grief on a street facing away from
// its next checkpoint, is put back on the race's way there, facing down the street that leads
// there by the roads, whatever the traffic lights and the traffic do to the lanes at hand, and
// never into the checkpoint: one it came to grief beside still waits for it to drive through.
//
// A race begun at the console: "PCPATH Autoload" makes the quick start's racers anew and starts
// them at once, at the end of a frame, as the editor's run starts a mission. The next frame may
// draw them before any tick of the game has run (a frame shorter than a tick runs none): each
// driver is seated when it comes into the game, before its first tick, its head under its car's
// roof. And no object of the new race is refused its id.
//
// Backwards over the line: the player's car, put a little past the finish line facing on and
// driven back over it in reverse, counts no lap while its next checkpoint is the first gate, and
// a lap once it has passed every other gate (the test mode's checkpoint jump, I), when the line
// is its next checkpoint: a car passes a gate by being inside it, whichever way it goes.
//
// A mission begun from the menus over a running race: with the minigun typed in at the console
// firing, Escape brings up the main menu over the race, which goes on under it, and Single
// Player (the prologue not yet played) loads the prologue. The race goes on firing under the
// loading screen as it fades in, and no bullet of it, nor any object of the prologue, is refused
// its id.
#include "app/Program.h"

#include "actors/AnimatedDriver.h"
#include "effects/projectiles/Bullet.h"
#include "engine/Engine.h"
#include "engine/input/KeyCodes.h"
#include "frontend/CarouselMenu.h"
#include "frontend/FrontEnd.h"
#include "render/Skeleton.h"
#include "script/race/Checkpoint.h"
#include "script/race/Finish.h"
#include "script/rush/RushStart.h"
#include "tests/app/ScriptedInputProgram.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/ScriptedInput.h"
#include "tools/missionmaker/SampleMissions.h"
#include "tools/playdata/PlayData.h"
#include "vehicles/Car.h"
#include "vehicles/VehicleDesc.h"
#include "vehicles/weapons/CarMiniGun.h"
#include "world/EntityQueries.h"
#include "world/NodeGraphs.h"
#include "world/WorldMessages.h"
#include "world/WorldScene.h"
#include "world/game/GameScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace
{

constexpr uint32_t kRaceFrameMilliseconds = 40;
constexpr int kMostUpdates = 4000;

kxVector3 FlatUnit(const kxVector3& v)
{
    const kxVector3 flat(v.x, 0.0f, v.z);
    const float length = std::sqrt(flat.LengthSquared());
    return length > 0.0f ? flat * (1.0f / length) : flat;
}

// The race is under way: the player's car and a start whose countdown has run out.
bool RaceUnderWay()
{
    const auto& starts = kxRushStart::List();
    return PlayingPlayerCar() && !starts.empty() && starts.front()->GetCountdown() < -0.5f;
}

// The quick start on freshly written shipped data, at a fixed frame time, with the test's input;
// that input once the program has ended (none when the data could not be written or the program
// made none).
template <class Input>
const Input* RunTheQuickStart(kxScriptedInputProgram<Input>& program)
{
    kxTempFolder folder;
    if (!playdata::WritePlayData(folder.Path()))
    {
        ADD_FAILURE() << "the play data could not be written";
        return nullptr;
    }
    kxDataRootScope scope(folder);
    const ScriptedClock clock(kRaceFrameMilliseconds);
    EXPECT_EQ(RunQuickStart(program), 0);
    return program.input;
}

// --- Put back in a race ---

// What the lanes of the junction nearest the place are doing when the car is put back.
enum class Lanes
{
    Free,
    RedLight, // its traffic light holds them
    Busy,     // traffic on the lanes they lead to
};

struct PutBackCase
{
    const char* name;
    kxVector3 place;    // where the car came to grief
    kxVector3 facing;   // the way it faced there
    kxVector3 expected; // the way down its street to its next checkpoint
    kxVector3 junction; // where it is put back: the junction on its way there
    Lanes lanes = Lanes::Free;
};

// The quick start's racers head for the first gate at its start (in the street after the junction
// at (b, 3b) of the town's blocks of b = 520 units, on the way east); a car is put back on the
// junction on its way there nearest the place where it came to grief, never into the gate. Each
// faced away from the gate: on the street that leads up to the junction, on the one that crosses
// the gate's street beyond it, and on a street a block short of it, whose way to the gate turns at
// the junction the car is put on; on the street leading up while the lanes of the junction there
// are held by a red light (the nearest free lanes then lay a block off the race) or lead to
// traffic (it is put on the next junction on its way, its corner); and right beside the gate: it
// is put back on the junction before it.
std::vector<PutBackCase> PutBackCases()
{
    const kxVector3 corner = missionmaker::DemoRaceCourse().front();
    const kxVector3 gate = missionmaker::RaceGates(missionmaker::DemoRaceCourse()).front();
    const kxVector3 north(0.0f, 0.0f, 1.0f), east(1.0f, 0.0f, 0.0f);
    const kxVector3 blockShort = corner + kxVector3(0.0f, 0.0f, -520.0f);
    return {
        {"short of the gate", corner + kxVector3(0.0f, 0.0f, -460.0f), north * -1.0f, north, blockShort},
        {"in the street across", corner + kxVector3(520.0f, 0.0f, 0.0f), east, east * -1.0f,
         corner + kxVector3(520.0f, 0.0f, 0.0f)},
        {"round the corner", corner + kxVector3(130.0f, 0.0f, -520.0f), east, north, blockShort},
        {"short of the gate at a red light", corner + kxVector3(0.0f, 0.0f, -460.0f), east, north, blockShort,
         Lanes::RedLight},
        {"short of the gate beside traffic", corner + kxVector3(0.0f, 0.0f, -460.0f), east, east, corner, Lanes::Busy},
        {"beside the gate", gate + kxVector3(-65.0f, 0.0f, -40.0f), north, east, corner},
    };
}

class PutBackRacer : public kxScriptedInput
{
public:
    void Update(float frameTime) override
    {
        if (++updates > kMostUpdates)
            kxEngine::Get().SetRunning(false);
        if (kxCar* car = PlayingPlayerCar(); car && RaceUnderWay())
        {
            if (headings.empty())
                PutBack(*car);
            // Then the car stands where the last put it, beside the gate it has not passed.
            else if (++standing == kStandingUpdates)
            {
                stillHeadsForTheGate = std::find(car->GetCheckpoints().begin(), car->GetCheckpoints().end(),
                                                 firstGateId) != car->GetCheckpoints().end();
                kxEngine::Get().SetRunning(false);
            }
        }
        kxScriptedInput::Update(frameTime);
    }

    static constexpr int kStandingUpdates = 50;
    int updates = 0;
    int standing = 0;
    std::vector<kxVector3> gates;    // the car's nearest next checkpoint at each put-back
    std::vector<kxVector3> placed;   // where each put it
    std::vector<kxVector3> headings; // and the way it faced
    float gateRadius = 0.0f;
    int32_t firstGateId = 0;
    bool stillHeadsForTheGate = false;

private:
    // All in one step, before the rider's next tick takes the car's place as its own again.
    void PutBack(kxCar& car)
    {
        std::vector<RoadNode>& traffic = kxGameScreen::Get()->GetWorld().GetGraphs().traffic;
        for (const PutBackCase& c : PutBackCases())
        {
            kxVector3 gate;
            float nearest = 1e18f;
            for (int32_t id : car.GetCheckpoints())
            {
                kxOrientation pose;
                if (SendOrientation(car.GetScene(), id, pose) && VectorLengthSquared(pose.position - c.place) < nearest)
                {
                    nearest = VectorLengthSquared(pose.position - c.place);
                    gate = pose.position;
                    firstGateId = id;
                    if (const auto* checkpoint = dynamic_cast<const kxCheckpoint*>(car.GetScene()->Find(id)))
                        gateRadius = checkpoint->GetGateRadius();
                }
            }
            gates.push_back(gate);
            // The lanes of the junction nearest the place, as a red light or traffic leaves them.
            const int32_t lane = NodeGraph::FindNearest(traffic, c.place, false);
            std::vector<RoadNode> saved;
            std::vector<size_t> touched;
            for (size_t i = 0; lane >= 0 && i < traffic.size(); ++i)
            {
                const bool atJunction = traffic[i].related == traffic[size_t(lane)].related;
                if (!atJunction || c.lanes == Lanes::Free)
                    continue;
                if (c.lanes == Lanes::RedLight)
                {
                    touched.push_back(i);
                    saved.push_back(traffic[i]);
                    traffic[i].blocked = 1;
                }
                else
                    for (int32_t link : traffic[i].links)
                    {
                        touched.push_back(size_t(link));
                        saved.push_back(traffic[size_t(link)]);
                        traffic[size_t(link)].useCount += 1;
                    }
            }
            // The car's back (its Z axis) is its heading.
            car.SetRespawnReference(c.place, c.facing * -1.0f);
            car.HandleMessage(kxRespawnMessage_TypeId, nullptr, 0, 0);
            for (size_t k = touched.size(); k-- > 0;)
                traffic[touched[k]] = saved[k];
            placed.push_back(car.GetPosition());
            kxMatrix4 rotation;
            MatrixFromQuaternion(rotation, car.GetOrientation());
            headings.push_back(FlatUnit(rotation.Row(2) * -1.0f));
        }
    }
};

TEST(PutBackTest, InARaceACarIsPutBackOnItsWayFacingItsNextCheckpointAndNeverIntoIt)
{
    kxScriptedInputProgram<PutBackRacer> program;
    const PutBackRacer* ran = RunTheQuickStart(program);
    ASSERT_NE(ran, nullptr);
    const PutBackRacer& racer = *ran;
    const std::vector<PutBackCase> cases = PutBackCases();
    ASSERT_EQ(racer.headings.size(), cases.size()) << "the race never got under way";
    const kxVector3 firstGate = missionmaker::RaceGates(missionmaker::DemoRaceCourse()).front();
    ASSERT_GT(racer.gateRadius, 0.0f);
    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        ASSERT_LT(VectorLength(racer.gates[i] - firstGate), 1.0f) << "the car heads for another checkpoint";
        const kxVector3 facing = racer.headings[i];
        const kxVector3 at = racer.placed[i];
        std::printf("%s: put back at %.0f, %.0f facing %.2f, %.2f\n", cases[i].name, at.x, at.z, facing.x, facing.z);
        EXPECT_GT(facing.Dot(cases[i].expected), 0.95f)
            << "put back at " << at.x << ", " << at.z << " facing " << facing.x << ", " << facing.z;
        // On the junction of the race's way (its lanes lie 22 units either side of its middle).
        const kxVector3 off = at - cases[i].junction;
        EXPECT_LT(std::sqrt(off.x * off.x + off.z * off.z), 40.0f) << "put back at " << at.x << ", " << at.z;
        const kxVector3 fromGate = at - firstGate;
        EXPECT_GT(std::sqrt(fromGate.x * fromGate.x + fromGate.z * fromGate.z), racer.gateRadius)
            << "put back inside the gate";
    }
    EXPECT_TRUE(racer.stillHeadsForTheGate) << "the gate counted for a car that never drove through it";
}

// --- A race begun at the console ---

class ConsoleRacer : public kxScriptedInput
{
public:
    void Update(float frameTime) override
    {
        if (++updates > kMostUpdates)
            kxEngine::Get().SetRunning(false);
        if (kxGameScreen* screen = PlayingGameScreen())
            Step(*screen);
        kxScriptedInput::Update(frameTime);
    }

    int updates = 0;
    int seatedDrivers = 0;          // closed cars' drivers of the new race seen before their first tick
    std::vector<std::string> risen; // those among them whose head stood above the roof
    int started = 0;                // steps since PCPATH was typed

private:
    void Step(kxGameScreen& screen)
    {
        if (m_typed)
        {
            // The line runs at the end of a frame: the first step that finds the new race's
            // drivers comes before the next frame's ticks.
            if (seatedDrivers == 0)
                LookAtNewDrivers(screen);
            if (++started == 100)
                kxEngine::Get().SetRunning(false);
            return;
        }
        if (!RaceUnderWay())
            return;
        if (m_before.empty())
            for (const auto& [id, entity] : screen.GetScene().GetEntities())
                m_before.insert(id);
        ConsoleCommandStep(m_commandStep++, u"PCPATH Autoload");
        m_typed = m_commandStep > 4;
    }

    void LookAtNewDrivers(kxGameScreen& screen)
    {
        for (const auto& [id, entity] : screen.GetScene().GetEntities())
        {
            auto* driver = dynamic_cast<kxAnimatedDriver*>(entity);
            const kxCar* car = driver ? driver->GetCar() : nullptr;
            if (!car || m_before.count(id) || !car->GetDesc()->SeatsDriverInside())
                continue;
            kxSkeleton& skeleton = *driver->GetSkeleton();
            const SkeletonBone* head = skeleton.FindBone(u"Head");
            if (!head)
                continue;
            ++seatedDrivers;
            // In the seat frame, as the driver is drawn.
            const kxVector3 top =
                head->tail.Transform(skeleton.GetBoneMatrix(head->index)) + car->GetDesc()->driverSeat;
            const kxVehicleDesc& desc = *car->GetDesc();
            if (top.y > desc.boxCentre.y + desc.boxHalfExtents.y)
                risen.push_back(desc.name.ToNarrow() + ": head at " + std::to_string(top.y) + ", roof at " +
                                std::to_string(desc.boxCentre.y + desc.boxHalfExtents.y));
        }
    }

    std::set<int32_t> m_before;
    int m_commandStep = 0;
    bool m_typed = false;
};

TEST(RaceStartTest, ARaceBegunAtTheConsoleHasItsDriversSeatedBeforeItsFirstTickAndRefusesNoId)
{
    kxLogCapture log;
    kxScriptedInputProgram<ConsoleRacer> program;
    const ConsoleRacer* ran = RunTheQuickStart(program);
    ASSERT_NE(ran, nullptr);
    const ConsoleRacer& racer = *ran;
    ASSERT_GT(racer.started, 0) << "PCPATH was never typed";
    EXPECT_GT(racer.seatedDrivers, 0) << "no closed car's driver in the new race";
    for (const std::string& driver : racer.risen)
        ADD_FAILURE() << driver;
    EXPECT_EQ(log.CountContaining(u"already in use"), 0) << "an object was refused its id";
}

// --- Backwards over the line ---

class Reverser : public kxScriptedInput
{
public:
    void Update(float frameTime) override
    {
        if (++updates > kMostUpdates)
            kxEngine::Get().SetRunning(false);
        if (RaceUnderWay())
            Step(*PlayingPlayerCar());
        kxScriptedInput::Update(frameTime);
    }

    int updates = 0;
    // Per run back over the line: how near the line's middle the car came, and its laps after.
    float nearest[2] = {1e9f, 1e9f};
    int laps[2] = {-1, -1};

private:
    static constexpr int kReverseSteps = 300;
    // The line stands in the street the grid is on: the first run waits until the racers have
    // driven off.
    static constexpr int kWaitSteps = 150;

    int Laps(const kxCar& car) const
    {
        for (const kxFinish* finish : kxFinish::List())
            for (const kxFinish::RacerRecord& row : finish->GetRacers())
                if (row.entityId == car.GetId())
                    return row.lapsCompleted;
        return -1;
    }

    // 160 units past the line, facing on (+Z; a car's front is its -Z), and reversing.
    void StartBack(kxCar& car)
    {
        car.PlaceAt(Line() + kxVector3(0.0f, 5.0f, 160.0f), QuaternionFromAxisAngle(kxVector3::AxisY, kxPi),
                    kxVector3::Zero);
        Press(kxDik::Down);
    }
    static kxVector3 Line() { return missionmaker::RaceGates(missionmaker::DemoRaceCourse()).back(); }

    void Step(kxCar& car)
    {
        const int step = m_step++ - kWaitSteps;
        if (step < 0)
            return;
        // The first run from the start; the second after three jumps, one per gate.
        const int run = step < kReverseSteps ? 0 : 1;
        const int second = kReverseSteps + 60;
        if (step == 0 || step == second)
            StartBack(car);
        if (step == kReverseSteps + 10 || step == kReverseSteps + 20 || step == kReverseSteps + 30)
            Tap(kxDik::I);
        const kxVector3 d = car.GetPosition() - Line();
        if (step < kReverseSteps || (step > second && step < second + kReverseSteps))
            nearest[run] = std::min(nearest[run], std::sqrt(d.x * d.x + d.z * d.z));
        if (step == kReverseSteps - 1 || step == second + kReverseSteps)
        {
            Release(kxDik::Down);
            laps[run] = Laps(car);
        }
        if (step == second + kReverseSteps)
            kxEngine::Get().SetRunning(false);
    }

    int m_step = 0;
};

TEST(LapTest, ReversingOverTheLineCountsALapOnlyWhenTheLineIsTheCarsNextCheckpoint)
{
    kxScriptedInputProgram<Reverser> program;
    const Reverser* ran = RunTheQuickStart(program);
    ASSERT_NE(ran, nullptr);
    const Reverser& reverser = *ran;
    for (int run = 0; run < 2; ++run)
        EXPECT_LT(reverser.nearest[run], 30.0f) << "run " << run << " never went back over the line";
    EXPECT_EQ(reverser.laps[0], 0) << "a lap counted before the gates were passed";
    EXPECT_EQ(reverser.laps[1], 1) << "the line, due, let the car back over it uncounted";
}

// --- A mission begun from the menus over a running race ---

class MenuStarter : public kxScriptedInput
{
public:
    void Update(float frameTime) override
    {
        if (++updates > kMostUpdates)
            kxEngine::Get().SetRunning(false);
        Step();
        kxScriptedInput::Update(frameTime);
    }

    int updates = 0;
    int coveredShots = 0;  // bullets fired while the race was covered
    bool prologue = false; // the prologue came up

private:
    void Step()
    {
        kxEngine& engine = kxEngine::Get();
        kxGameScreen* screen = kxGameScreen::Get();
        if (!screen)
            return;
        if (kxScriptGame* game = screen->GetCurrentGame();
            game && PlayingGameScreen() && game->scriptPath.ToNarrow().find("Prologue") != std::string::npos)
        {
            prologue = true;
            if (++m_prologueSteps == 50)
                engine.SetRunning(false);
            return;
        }
        if (!m_armed)
        {
            if (RaceUnderWay())
            {
                ConsoleCommandStep(m_commandStep, u"MINIGUN");
                if (m_commandStep++ == 6)
                    Tap(kxKey::Grave); // the console closed, Escape reaches the game
                kxCar* car = PlayingPlayerCar();
                m_armed = m_commandStep > 8 && car && car->GetWeapon() &&
                          car->GetWeapon()->GetTypeId() == kxCarMiniGun::TypeId;
            }
            return;
        }
        Fire(*screen);
        const bool covered = engine.GetCurrentMLP() != screen;
        const int step = m_step++;
        if (!covered && step == 20)
            Tap(kxKey::Escape);
        auto* menu = dynamic_cast<kxMainMenu*>(GetMainMenu());
        if (covered && menu && engine.GetCurrentMLP() == menu && step % 4 == 0)
            Tap(menu->GetCurrent() == kxMainMenu_SinglePlayer ? kxKey::Enter : kxKey::Down);
    }

    // The race's gun fires whether or not its screen is in front; its bullets are counted once
    // the race is covered.
    void Fire(kxGameScreen& screen)
    {
        kxCar* car = QuickStartPlayerCar();
        kxCarWeapon* weapon = car ? car->GetWeapon() : nullptr;
        if (!weapon || weapon->GetTypeId() != kxCarMiniGun::TypeId)
            return;
        weapon->OnFireButtons(true, m_step == 0, false);
        if (kxEngine::Get().GetCurrentMLP() == &screen)
            return;
        for (const auto& [id, entity] : screen.GetScene().GetEntities())
            if (dynamic_cast<const kxBullet*>(entity) && m_seen.insert(id).second)
                ++coveredShots;
    }

    int m_commandStep = 0;
    bool m_armed = false;
    int m_step = 0;
    int m_prologueSteps = 0;
    std::set<int32_t> m_seen;
};

TEST(RaceStartTest, AMissionBegunFromTheMenusOverARunningRaceRefusesNoObjectItsId)
{
    kxLogCapture log;
    kxScriptedInputProgram<MenuStarter> program;
    const MenuStarter* ran = RunTheQuickStart(program);
    ASSERT_NE(ran, nullptr);
    const MenuStarter& starter = *ran;
    EXPECT_GT(starter.coveredShots, 0) << "the race did not fire under the menus";
    EXPECT_TRUE(starter.prologue) << "the prologue never came up";
    EXPECT_EQ(log.CountContaining(u"already in use"), 0) << "an object was refused its id";
}

} // namespace
