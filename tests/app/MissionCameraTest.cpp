// A mission camera node given a Subject link, in the shipped program on the shipped data
// ("-F -M -TEST -TEST"): the mission makes the player's scooter and its driver, then a camera
// node in its first mode (13) whose Subject is the scooter's maker, as the editor stores the link.
// The scooter has no camera setup for that mode, so the game camera chases it from outside: behind
// and above it, upright, with the scooter in the middle of the picture and the node's field of
// view. When the race is over the camera turns to look at the scooter from where it stands, as
// the finish node has it do, and stays upright.
#include "app/Program.h"

#include "engine/Engine.h"
#include "frontend/LoadScreen.h"
#include "script/MissionHost.h"
#include "script/StartTrigger.h"
#include "script/create/CreateCamera.h"
#include "script/spawn/CreateCar.h"
#include "script/spawn/CreateHumanDriver.h"
#include "tests/app/ScriptedInputProgram.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/ScriptedInput.h"
#include "tools/missionmaker/MissionWriter.h"
#include "tools/playdata/PlayData.h"
#include "tools/worldmaker/DemoCity.h"
#include "vehicles/EntityCamera.h"
#include "world/EntityQueries.h"
#include "world/game/GameScreen.h"
#include "world/game/ScriptGame.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

const char16_t* const kCameraScript = u"Scripts\\SubjectCamera.kxScript";
// Updates of the mission before the chase view is measured, and of the finish's view after it.
constexpr int kChaseUpdates = 60;
constexpr int kFinishUpdates = 20;
constexpr float kNodeFieldOfView = 1.0f;

// What the game camera shows of its target.
struct CameraView
{
    bool seen = false;
    int32_t mode = -1;
    float distance = 0.0f; // from the target
    float height = 0.0f;   // above the target
    float up = 0.0f;       // the view's up axis, y
    float offAxis = 0.0f;  // the angle between the view's middle and the target, radians
    float fieldOfView = 0.0f;
};

CameraView Measure(const kxEntityCamera& camera, const kxVector3& target)
{
    CameraView view;
    view.seen = true;
    view.mode = camera.GetMode();
    const kxVector3 toTarget = target - camera.GetPosition();
    view.distance = VectorLength(toTarget);
    view.height = -toTarget.y;
    kxMatrix4 look;
    MatrixFromQuaternion(look, camera.GetLookOrientation());
    view.up = look.Row(1).y;
    const kxVector3 forward = look.Row(2) * -1.0f; // the camera looks along its -Z
    view.offAxis = std::acos(std::clamp(forward.Dot(toTarget.Normalized()), -1.0f, 1.0f));
    view.fieldOfView = camera.GetFieldOfView();
    return view;
}

class SubjectCameraRunner : public kxScriptedInput
{
public:
    void Update(float frameTime) override
    {
        if (++m_updates > 3000)
            kxEngine::Get().SetRunning(false);
        Step();
        kxScriptedInput::Update(frameTime);
    }

    CameraView chase;
    CameraView finish;
    int32_t targetId = 0;

private:
    void Step()
    {
        kxGameScreen* screen = PlayingGameScreen();
        kxScriptGame* game = screen ? screen->GetCurrentGame() : nullptr;
        if (!game || game->scriptPath != kxString(kCameraScript))
        {
            // As the front end starts a mission: the demo town and the script behind a loading screen.
            if (++m_frame == 10)
            {
                auto* loading = new kxLoadScreen();
                loading->worldPath = u"Maps\\World.KXW";
                loading->scriptPath = kxString(kCameraScript);
                kxEngine::Get().PushMLPFadeIn(loading, true);
            }
            return;
        }
        auto* camera = dynamic_cast<kxEntityCamera*>(&screen->GetGameCamera()->GetEntity());
        if (!camera)
            return;
        ++m_playing;
        targetId = camera->GetTargetId();
        kxEntity* target = screen->GetScene().Find(targetId);
        if (!target)
            return;
        kxOrientation pose;
        SendOrientation(&screen->GetScene(), targetId, pose);
        if (m_playing == kChaseUpdates)
        {
            chase = Measure(*camera, pose.position);
            GetMissionHost().ShowFinishCamera(); // what the finish node does for a player who finished
        }
        else if (m_playing == kChaseUpdates + kFinishUpdates)
        {
            finish = Measure(*camera, pose.position);
            kxEngine::Get().SetRunning(false);
        }
    }

    int m_updates = 0;
    int m_frame = 0;
    int m_playing = 0;
};

TEST(MissionCameraTest, ACameraNodeWithASubjectFilmsItFromOutsideAndUpright)
{
    kxTempFolder folder;
    ASSERT_TRUE(playdata::WritePlayData(folder.Path()));
    {
        const worldmaker::DemoCityOptions city;
        const float block = city.blockSize + city.roadWidth;
        missionmaker::MissionGraph graph;
        kxStartTrigger& mission = graph.Add<kxStartTrigger>();
        kxCreateCar& scooter = graph.AddAfter<kxCreateCar>(mission);
        scooter.carName = "Scooter1";
        scooter.position = {block, 5.0f, 1.5f * block + 60.0f};
        scooter.rotation = QuaternionFromAxisAngle(kxVector3::AxisY, 3.14159265f);
        kxCreateHumanDriver& driver = graph.AddAfter<kxCreateHumanDriver>(scooter);
        driver.sources = {scooter.GetId()};
        kxCreateCamera& camera = graph.AddAfter<kxCreateCamera>(driver);
        camera.targetNode = scooter.GetId(); // the Subject link
        camera.startFieldOfView = camera.endFieldOfView = kNodeFieldOfView;
        ASSERT_TRUE(graph.SaveFile(folder.HostPath("Scripts/SubjectCamera.kxScript"), {mission.GetId()}));
    }
    kxDataRootScope scope(folder);

    kxScriptedInputProgram<SubjectCameraRunner> program;
    const ScriptedClock clock(50);
    const char* argv[] = {"kerbside", "-F", "-M", "-TEST", "-TEST"};
    EXPECT_EQ(program.Run(5, argv), 0);
    g_kxTestMode = 0;

    ASSERT_NE(program.input, nullptr);
    const CameraView& chase = program.input->chase;
    ASSERT_TRUE(chase.seen) << "the mission never played";
    EXPECT_NE(program.input->targetId, 0);
    EXPECT_EQ(chase.mode, kxCreateCamera::kMissionMode);
    EXPECT_GT(chase.distance, 30.0f) << "outside the scooter";
    EXPECT_GT(chase.height, 10.0f) << "above it";
    EXPECT_GT(chase.up, 0.7f) << "upright";
    EXPECT_LT(chase.offAxis, 0.2f) << "the scooter in the middle of the picture";
    EXPECT_GT(chase.fieldOfView, 0.5f);

    const CameraView& finish = program.input->finish;
    ASSERT_TRUE(finish.seen);
    EXPECT_EQ(finish.mode, kxEntityCamera::kLookAtMode);
    EXPECT_GT(finish.distance, 30.0f);
    EXPECT_GT(finish.up, 0.7f) << "upright";
    EXPECT_LT(finish.offAxis, 0.05f) << "looking at the scooter";
}

} // namespace
