// The shipped sample missions in the shipped program on the shipped data, in test mode without
// the quick start ("-F -M -TEST -TEST"): from the main menu each is started as the front end
// starts a mission, comes up through the loading screen and runs for a while of game time (the
// chase and the guard a minute). In each the player ends up driving the scooter with a rider on
// it, a message says what the mission wants, and no file the mission asks for is missing. For
// the chase: the camera flies in (the mission mode). For the guard: the guard and the hero stand
// in the game the whole minute, and once the player has driven the scooter up the street to his
// post he opens fire on it, and keeps firing past the time of his rounds, his shots level and at
// the scooter. For the guard, the boss and the showcase a census of the render passes finds every
// class that was in view drawn; in every mission the device refuses no draw.
#include "actors/Character.h"
#include "actors/ScriptPed.h"
#include "app/Program.h"

#include "effects/projectiles/Bullet.h"
#include "engine/Engine.h"
#include "engine/math/Camera.h"
#include "engine/net/ServerScene.h"
#include "frontend/LoadScreen.h"
#include "script/create/CreateCamera.h"
#include "script/presentation/CutSceneBars.h"
#include "tests/app/ScriptedInputProgram.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/ScriptedInput.h"
#include "tools/missionmaker/BossMission.h"
#include "tools/missionmaker/ChaseMission.h"
#include "tools/missionmaker/GuardMission.h"
#include "tools/playdata/PlayData.h"
#include "tools/worldmaker/DemoCity.h"
#include "world/DrawCensus.h"
#include "vehicles/VehicleDesc.h"
#include "vehicles/drivers/HumanDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace
{

constexpr uint32_t kMissionFrameMilliseconds = 500;
constexpr float kMissionSeconds = 60.0f;
// The boss and the showcase only need to come up with the player on the scooter.
constexpr float kShortMissionSeconds = 15.0f;
constexpr int kMaxUpdates = 20000;

// The mission the next runner asks for (the program makes the runner during its start-up).
std::string g_nextMission;

class MissionRunner : public kxScriptedInput
{
public:
    MissionRunner()
        : mission(g_nextMission),
          seconds(mission == "Boss" || mission == "Showcase" ? kShortMissionSeconds : kMissionSeconds)
    {
    }

    void Update(float frameTime) override
    {
        if (++updates > kMaxUpdates)
            kxEngine::Get().SetRunning(false);
        Step(frameTime);
        kxScriptedInput::Update(frameTime);
    }

    std::string mission;
    float seconds;
    int updates = 0;
    bool loaded = false;
    float missionSeconds = 0.0f;
    bool sawMissionCamera = false;
    float firstViewTowardsTown = 0.0f; // cosine between the first mission view and the town's middle
    float cameraLean = 0.0f;           // the most the mission camera's right axis rose or fell
    std::vector<std::string> texts; // every message the game showed, once each
    bool subtitled = false;         // a message stood under cut-scene bars
    std::string playerVehicle;      // at the end
    bool ridden = false;            // the player's car had its rider at the end
    bool driven = false;            // and the player's driver
    int pedestrians = 0;            // script pedestrians at the end
    int characters = 0;             // on-foot characters at the end
    bool guardFired = false;        // a script pedestrian fired while the player was in his reach
    float guardFirstFire = -1.0f;   // mission seconds of his first and last shot at the scooter
    float guardLastFire = -1.0f;
    bool stayedInReach = true;      // he and the scooter stayed in reach of each other once there
    int guardShots = 0;             // his bullets seen in their first tick
    int levelShots = 0;             // of them, those flying level
    int aimedShots = 0;             // and those flying at the scooter
    kxVector3 strayShot;            // the direction of one that did not fly level
    std::unique_ptr<kxDrawCensus> census; // the guard's, the boss's and the showcase's

private:
    // As the front end starts a mission: the demo town and the script behind a loading screen,
    // which deletes itself once the game screen covers it.
    void Ask()
    {
        if (++m_frame != 10)
            return;
        auto* loading = new kxLoadScreen();
        loading->worldPath = u"Maps\\World.KXW";
        loading->scriptPath = kxString(("Scripts\\" + mission + ".kxScript").c_str());
        kxEngine::Get().PushMLPFadeIn(loading, true);
    }

    void Step(float frameTime)
    {
        kxGameScreen* screen = PlayingGameScreen();
        kxScriptGame* game = screen ? screen->GetCurrentGame() : nullptr;
        const bool ours = game && game->scriptPath == kxString(("Scripts\\" + mission + ".kxScript").c_str());
        if (!loaded)
        {
            if (ours)
                loaded = true;
            else
                Ask();
            return;
        }
        if (!ours)
            return; // the loading screen or the credits are in front
        missionSeconds += frameTime;
        if (!census && (mission == "Guard" || mission == "Boss" || mission == "Showcase"))
            census = std::make_unique<kxDrawCensus>(*screen->GetVideo());
        if (mission == "Guard")
            DriveToTheGuard(*screen);
        if (kxGameCamera* camera = screen->GetGameCamera();
            camera && camera->GetMode() == kxCreateCamera::kMissionMode)
            WatchMissionCamera(camera->GetCamera());
        // A message is on screen only as the subtitle of cut-scene bars.
        if (!game->messages.empty())
            for (const auto& [id, entity] : screen->GetScene().GetEntities())
                if (auto* bars = dynamic_cast<kxCutSceneBars*>(entity); bars && bars->active)
                    subtitled = true;
        for (const GameMessage& message : game->messages)
        {
            const std::string text = message.text.ToNarrow();
            if (std::find(texts.begin(), texts.end(), text) == texts.end())
                texts.push_back(text);
        }
        if (missionSeconds >= seconds)
        {
            kxCar* car = QuickStartPlayerCar();
            playerVehicle = car ? car->GetDesc()->name.ToNarrow() : std::string();
            ridden = car && car->GetAttachedEntityId() != 0 && screen->GetScene().Find(car->GetAttachedEntityId());
            driven = car && dynamic_cast<kxHumanDriver*>(car->GetDriver()) != nullptr;
            pedestrians = characters = 0;
            for (const auto& [id, entity] : screen->GetScene().GetEntities())
            {
                pedestrians += dynamic_cast<kxScriptPed*>(entity) != nullptr;
                characters += dynamic_cast<kxCharacter*>(entity) != nullptr;
            }
            kxEngine::Get().SetRunning(false);
        }
    }

    // The mission camera's first view looks into the town (its middle lies ahead), and no view
    // of it leans: the camera's right axis stays level.
    void WatchMissionCamera(const kxCamera& camera)
    {
        // The columns of the view matrix are the camera's axes in world space (built here from the
        // pose: the camera's own matrix follows at its next update).
        kxMatrix4 view;
        BuildViewMatrix(view, camera.GetPosition(), camera.GetOrientation(), camera.GetViewScale());
        const kxMatrix4 axes = TransposeMatrix(view);
        const kxVector3 right = axes.Row(0), forward = axes.Row(2);
        if (!sawMissionCamera)
        {
            const worldmaker::DemoCityOptions city;
            const float middle = 0.5f * float(city.blocksX) * (city.blockSize + city.roadWidth);
            kxVector3 toMiddle = kxVector3(middle, 0.0f, middle) - camera.GetPosition();
            toMiddle.y = 0.0f;
            kxVector3 ahead(forward.x, 0.0f, forward.z);
            firstViewTowardsTown = Dot(toMiddle.Normalized(), ahead.Normalized());
        }
        sawMissionCamera = true;
        cameraLean = std::max(cameraLean, std::abs(right.y));
    }

    // Up the street towards the guard's post until he is near, then off the throttle and on the
    // brake until the scooter all but stands: it rolls on up to him, so that he stands to fire at
    // point blank and swings at it between bursts. From then on he is watched for firing.
    void DriveToTheGuard(kxGameScreen& screen)
    {
        kxCar* car = QuickStartPlayerCar();
        kxScriptPed* guard = nullptr;
        for (const auto& [id, entity] : screen.GetScene().GetEntities())
            if (auto* ped = dynamic_cast<kxScriptPed*>(entity))
                guard = ped;
        if (!car || !guard || missionSeconds < 2.0f)
            return;
        const kxVector3 apart = guard->GetPosition() - car->GetPosition();
        const bool near = apart.x * apart.x + apart.z * apart.z < 90.0f * 90.0f;
        if (!near && !m_throttle && !m_arrived)
        {
            Press(kxKey::Up);
            m_throttle = true;
        }
        if (near && m_throttle)
        {
            Release(kxKey::Up);
            Press(kxKey::Down);
            m_throttle = false;
            m_braking = m_arrived = true;
        }
        const kxVector3 velocity = car->GetVelocity();
        if (m_braking && velocity.x * velocity.x + velocity.z * velocity.z < 10.0f * 10.0f)
        {
            Release(kxKey::Down);
            m_braking = false;
        }
        guardFired = guardFired || (m_arrived && guard->IsFiring());
        if (m_arrived && guard->IsFiring())
        {
            guardLastFire = missionSeconds;
            if (guardFirstFire < 0.0f)
                guardFirstFire = missionSeconds;
        }
        stayedInReach = stayedInReach && (!m_arrived || apart.x * apart.x + apart.z * apart.z <
                                                            missionmaker::kGuardReach * missionmaker::kGuardReach);
        if (m_arrived)
            WatchShots(screen, *guard, *car);
    }

    // Each of the guard's bullets, once: whether it leaves his gun level (within about 12
    // degrees) and towards the scooter (within about 25 degrees across; he turns to it as he
    // fires).
    void WatchShots(kxGameScreen& screen, const kxScriptPed& guard, const kxCar& car)
    {
        for (const auto& [id, entity] : screen.GetScene().GetEntities())
        {
            const auto* bullet = dynamic_cast<const kxBullet*>(entity);
            if (!bullet || bullet->GetShooter().entityId != guard.GetId() ||
                std::find(m_shots.begin(), m_shots.end(), bullet->GetShotOrigin()) != m_shots.end())
                continue;
            m_shots.push_back(bullet->GetShotOrigin());
            const kxVector3 direction = bullet->GetShotDirection();
            kxVector3 across = car.GetPosition() - bullet->GetShotOrigin();
            across.y = 0.0f;
            const kxVector3 flat(direction.x, 0.0f, direction.z);
            const float flatLength = std::sqrt(flat.LengthSquared());
            const bool level = std::abs(direction.y) < 0.2f;
            ++guardShots;
            levelShots += level ? 1 : 0;
            aimedShots += flatLength > 0.0f && flat.Dot(across.Normalized()) > 0.9f * flatLength ? 1 : 0;
            if (!level)
                strayShot = direction;
        }
    }

    std::vector<kxVector3> m_shots; // the origins of the guard's bullets seen
    int m_frame = 0;
    bool m_throttle = false;
    bool m_braking = false;
    bool m_arrived = false;
};

using MissionProgram = kxScriptedInputProgram<MissionRunner>;

TEST(SampleMissionTest, EachMissionLoadsThroughTheLoadingScreenAndRunsAMinute)
{
    kxTempFolder folder;
    ASSERT_TRUE(playdata::WritePlayData(folder.Path()));
    kxDataRootScope scope(folder);

    std::vector<std::string> missions = missionmaker::ChaseMissionNames();
    for (const std::string& name : missionmaker::GuardMissionNames())
        missions.push_back(name);
    missions.push_back("Boss");
    missions.push_back("Showcase");
    for (const std::string& name : missions)
    {
        SCOPED_TRACE(name);
        kxLogCapture log;
        MissionProgram program;
        int result = 0;
        {
            const ScriptedClock clock(kMissionFrameMilliseconds);
            g_nextMission = name;
            const char* argv[] = {"kerbside", "-F", "-M", "-TEST", "-TEST"};
            result = program.Run(5, argv);
            g_kxTestMode = 0;
        }
        EXPECT_EQ(result, 0);
        ASSERT_NE(program.input, nullptr);
        const MissionRunner& runner = *program.input;
        ASSERT_TRUE(runner.loaded) << "the mission never came up";
        EXPECT_GE(runner.missionSeconds, runner.seconds);
        EXPECT_EQ(runner.playerVehicle, "Scooter1");
        EXPECT_TRUE(runner.ridden) << "no rider on the scooter";
        EXPECT_TRUE(runner.driven) << "the player does not drive the scooter";
        EXPECT_FALSE(runner.texts.empty()) << "nothing says what the mission wants";
        EXPECT_TRUE(runner.subtitled) << "the mission's words never reach the screen";
        EXPECT_EQ(log.CountContaining(u"not found"), 0);
        EXPECT_EQ(log.CountContaining(u"Draw refused"), 0);
        EXPECT_EQ(log.CountContaining(u"counted nothing"), 0);
        EXPECT_EQ(log.CountContaining(u"already in use"), 0) << "an object was refused its id";
        if (runner.census)
            for (const std::string& className : runner.census->NeverDrawn())
                ADD_FAILURE() << className << " was in view and never drawn";
        if (name == "Chase")
        {
            EXPECT_TRUE(runner.sawMissionCamera) << "no fly-in";
            EXPECT_GT(runner.firstViewTowardsTown, 0.7f) << "the fly-in starts looking away from the town";
            EXPECT_LT(runner.cameraLean, 0.1f) << "the fly-in's view leans";
            EXPECT_NE(std::find(runner.texts.begin(), runner.texts.end(),
                                "Stop the muscle car before it reaches its hideout"),
                      runner.texts.end());
            EXPECT_EQ(runner.playerVehicle, "Scooter1");
        }
        if (name == "Guard")
        {
            EXPECT_EQ(runner.pedestrians, 1) << "the guard";
            EXPECT_EQ(runner.characters, 1) << "the hero";
            EXPECT_TRUE(runner.guardFired) << "the guard never fired at the scooter";
            // His rounds do not call him off while the scooter stays in reach: he still fires
            // after the time of a round has passed.
            EXPECT_TRUE(runner.stayedInReach) << "his rounds took the guard away from the scooter";
            EXPECT_GT(runner.guardLastFire - runner.guardFirstFire, missionmaker::kGuardRoundTime + 5.0f)
                << "first shot at " << runner.guardFirstFire << " s, last at " << runner.guardLastFire << " s";
            // His shots fly at the scooter, not into the sky.
            EXPECT_GT(runner.guardShots, 0) << "none of his bullets was seen";
            EXPECT_EQ(runner.levelShots, runner.guardShots)
                << "a shot went off towards " << runner.strayShot.x << ", " << runner.strayShot.y << ", "
                << runner.strayShot.z;
            EXPECT_GT(runner.aimedShots, runner.guardShots * 3 / 4)
                << runner.aimedShots << " of " << runner.guardShots << " shots at the scooter";
            EXPECT_NE(std::find(runner.texts.begin(), runner.texts.end(), "Get past the guard at the crossing"),
                      runner.texts.end());
        }
    }
}

} // namespace
