// The world's features in the shipped program on the shipped data ("-F -M -TEST"): the services
// the program hands the world answer with the real sound device, game-sound group, camera, light
// effects, command owner, fire pool and pickups, and the mission host answers the mission nodes
// with the running game's scene, physics, player car, HUD flag, hold, camera and records (a knocked-over object's hit sound plays in the
// game-sound group); the world's console commands run from the console line; fire damage on the
// city's surfaces lights fires; the visibility compile has its unit box; and a game reset puts a
// knocked-over traffic light back on its placement with its body returned, its collision box at
// the mesh's centre and its lamps lit.
#include "app/Program.h"

#include "actors/HookerPed.h"

#include "effects/Fire.h"
#include "engine/Engine.h"
#include "engine/core/CommandLine.h"
#include "engine/core/Random.h"
#include "engine/physics/RigidBody.h"
#include "engine/math/Camera.h"
#include "engine/net/ServerScene.h"
#include "engine/scene/Scene.h"
#include "engine/sound/SoundChannel.h"
#include "frontend/Config.h"
#include "frontend/FrontEnd.h"
#include "frontend/Options.h"
#include "script/MissionHost.h"
#include "tests/app/ScriptedInputProgram.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/ScriptedInput.h"
#include "tools/playdata/PlayData.h"
#include "vehicles/EntityCamera.h"
#include "vehicles/drivers/DriverControls.h"
#include "world/TrafficLight.h"
#include "world/VisibilitySet.h"
#include "world/WorldMessages.h"
#include "world/WorldRender.h"
#include "world/WorldScene.h"
#include "world/WorldServices.h"
#include "world/game/GameScreen.h"
#include "world/game/GameServices.h"
#include "world/game/ScriptGame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace
{

// The settings file of the test's data folder.
std::string g_configFile;

// What the tester found, phase by phase.
struct Found
{
    // The program's services.
    bool audio = false;
    bool inGameGroup = false;
    bool gameServicesGroup = false;
    bool camera = false;
    bool lightEffects = false;
    bool commandOwner = false;
    bool pickup = false;
    bool fireAtPoint = false;
    bool expiredDecalDropped = false;
    // Starts at -1 so that services which were never asked can be told from services that loaded
    // no kinds.
    int32_t pedestrianKinds = -1;
    // Counted before the tester makes a pedestrian of its own, so it holds just those the game
    // itself placed.
    int32_t standingPedestrians = 0;
    bool standingPedestrianMade = false;
    // The operations of the mission host, the driver controls and the render hooks that did not
    // answer as the running game says.
    std::vector<std::string> unanswered;
    // The console commands.
    std::vector<std::string> missingCommands;
    int32_t splitCountAfterCommand = 0;
    bool showCollisionFlipped = false;
    // Fire damage on the city.
    int32_t firesFromDamage = 0;
    bool unitBox = false;
    // The reset.
    bool knocked = false;
    // Read right after KnockDown(), in the same frame, while the hit sound is still starting.
    bool hitSoundPlayed = false;
    bool signalOffWhileDown = false;
    bool movedWhileDown = false;
    bool bodyReturned = false;
    bool backOnPlacement = false;
    bool boxAtMeshCentre = false;
    bool signalOnAfterReset = false;
    bool leftActiveList = false;
};

// Compares exact type ids, so an entity of a class derived from kxFire with its own id would not
// count. DamageTheCity() takes the difference of two counts, which keeps fires that already burn,
// such as the one AskServices() lights, out of its result.
int32_t CountFires(kxScene& scene)
{
    return int32_t(std::count_if(scene.GetEntities().begin(), scene.GetEntities().end(),
                                 [](const auto& entry) { return entry.second->GetTypeId() == kxFire::TypeId; }));
}

// Walks the object's linked list of attachments and returns the first one whose dynamic type fits,
// or null when there is none. The caller gets a plain pointer to an attachment of the object and
// must not delete it.
template <class Attachment>
Attachment* AttachmentOf(kxDynamicObject& object)
{
    for (kxObjectAttachment* a = object.attachments; a; a = a->next)
        if (auto* found = dynamic_cast<Attachment*>(a))
            return found;
    return nullptr;
}

// Null for an object without a signal. KnockOverTrafficLight() picks the light by this test, and
// so the later phases use the result without checking it again.
kxTrafficSignal* SignalOf(kxDynamicObject& object)
{
    return AttachmentOf<kxTrafficSignal>(object);
}

// One of the set's channels plays in the game-sound group.
bool HitSoundPlays(kxDynamicObject& object)
{
    HitSoundSet* set = AttachmentOf<HitSoundSet>(object);
    // An object without a hit sound set counts as silent, not as an error.
    if (!set)
        return false;
    return std::any_of(set->channels.begin(), set->channels.end(), [](kxSoundChannel* channel) {
        // Both conditions must hold for the same channel: a sound that plays under another parent
        // group gives false here, just as silence does.
        return channel->IsPlaying() && channel->GetParent() == &GetSoundGroups().gameSounds;
    });
}

// An input device that serves as the test's hook into the main loop. The engine's frames call
// Update(), which runs the checks in two phases once a game screen plays: step 30 asks the
// services and knocks a traffic light over, step 120 looks at the fall, resets the game and checks
// the result. Findings are only noted in found; the test judges them after the program has ended.
class WorldTester : public kxScriptedInput
{
public:
    void Update(float frameTime) override
    {
        ++updates;
        // The limit for a run that never reaches step 120, for instance because no game screen
        // ever plays. The test expects updates to stay below the same number, so a run ended here
        // is reported as a failure.
        if (updates > 20000)
            kxEngine::Get().SetRunning(false);
        if (kxGameScreen* screen = PlayingGameScreen())
            Play(*screen);
        // Runs on every frame, also without a game screen, so that the scripted input goes on
        // working while the program is still on its way into the game.
        kxScriptedInput::Update(frameTime);
    }

    int updates = 0;
    Found found;

private:
    void Play(kxGameScreen& screen)
    {
        ++step;
        // The steps count only frames with a playing game screen, so the start of the program does
        // not use them up. The order matters within the phase: the services are asked first, on a
        // scene the tester has not yet changed, and the light is knocked over last, to fall during
        // the frames that follow.
        if (step == 30)
        {
            AskServices(screen);
            AskMissionHost(screen);
            AskDriverControlsAndRenderHooks(screen);
            RunCommands(screen);
            DamageTheCity(screen);
            KnockOverTrafficLight(screen);
        }
        // Ninety frames after the knock. The fall has to be looked at before ResetGame(), which
        // puts the light back, and the race-end checks come last because they change the camera
        // and bring the credits in front of the game.
        if (step == 120)
        {
            WatchTheFall();
            screen.ResetGame();
            CheckTheReset(screen);
            AskMissionHostForTheRaceEnd(screen);
            kxEngine::Get().SetRunning(false);
        }
    }

    void AskServices(kxGameScreen& screen)
    {
        kxWorldServices& world = screen.GetWorld().GetServices();
        kxVolumeGroup* gameSounds = &GetSoundGroups().gameSounds;
        // The null check keeps two missing devices from passing as equal.
        found.audio = world.GetAudio() != nullptr && world.GetAudio() == kxEngine::Get().GetAudio();
        found.inGameGroup = world.GetInGameVolumeGroup() == gameSounds;
        found.gameServicesGroup = screen.GetServices().GetGameSoundGroup() == gameSounds;
        kxGameCamera* camera = screen.GetGameCamera();
        found.camera = camera != nullptr && world.GetGameCamera() == &camera->GetCamera();
        found.lightEffects = world.GetLightEffects() != nullptr;
        found.commandOwner = world.GetCommandOwner() == &screen;
        found.pedestrianKinds = world.LoadPedestrianKinds();
        // This count has to come before CreateStandingPedestrian() below, or the tester's own
        // pedestrian could be counted with the city's.
        for (const auto& [id, entity] : screen.GetScene().GetEntities())
            found.standingPedestrians += entity->GetTypeId() == kxHookerPed::TypeId ? 1 : 0;
        found.standingPedestrianMade =
            world.CreateStandingPedestrian(0, kxVector3(0, 0, 0), kxVector3(0, 0, 10)) != nullptr;

        const auto& objects = screen.GetWorld().GetDynamicObjects();
        if (!objects.empty())
        {
            std::unique_ptr<kxEntity> pickup = world.CreatePickup(*objects.front(), kxPickupKind::Cash);
            found.pickup = pickup != nullptr;
            // The unique_ptr destroys the pickup at the end of this block, so it is first taken
            // out of any scene it joined; the scene's entity list holds plain pointers.
            if (pickup && pickup->GetScene())
                pickup->GetScene()->RemoveEntity(pickup.get());
        }

        // A burn mark whose ring entry expired long ago leaves the city's decal list.
        if (kxWorldGeometry* geometry = screen.GetWorld().GetGeometry())
        {
            geometry->decals.push_back(-1);
            screen.GetServices().ExpireDecals();
            found.expiredDecalDropped =
                std::find(geometry->decals.begin(), geometry->decals.end(), -1) == geometry->decals.end();
        }

        // A point of the tester's own, so that the new fire can be told from others by its place.
        // A fire 0.005 units away from it is accepted, one 0.02 units away is not.
        const kxVector3 point(12.0f, 34.0f, 56.0f);
        world.StartFire(point);
        for (const auto& [id, entity] : screen.GetScene().GetEntities())
            if (entity->GetTypeId() == kxFire::TypeId &&
                VectorLength(static_cast<kxFire*>(entity)->GetWorldPoint() - point) < 0.01f)
                found.fireAtPoint = true;
    }

    // Notes the name of an operation that gave a wrong answer and carries on, so one run reports
    // all the failures together. The list is also empty if the checks never ran; the flags in
    // Found that start as false cover that case.
    void Expect(bool answered, const char* operation)
    {
        if (!answered)
            found.unanswered.emplace_back(operation);
    }

    // The operations the mission nodes use while a mission loads and plays.
    void AskMissionHost(kxGameScreen& screen)
    {
        // Each answer is compared with the state of the running game, not with a fixed value,
        // wherever the game has one to offer. What the checks change in the game is put back,
        // since it plays on for another 90 frames.
        kxMissionHost& host = GetMissionHost();
        kxScriptGame& game = *screen.GetCurrentGame();
        Expect(host.GetNetServerScene() == screen.GetHostScene(), "GetNetServerScene");
        Expect(host.HasNetClient() == (screen.GetClientScene() != nullptr), "HasNetClient");
        Expect(host.GetGameScene() == &screen.GetScene(), "GetGameScene");
        Expect(host.GetPhysicsWorld() == &screen.GetWorld().GetPhysicsWorld(), "GetPhysicsWorld");
        Expect(host.GetExplosionPool() != nullptr, "GetExplosionPool");
        kxCar* car = QuickStartPlayerCar();
        Expect(car != nullptr && host.GetLocalPlayerCarId() == car->GetId(), "GetLocalPlayerCarId");
        Expect(host.GetInput() == kxEngine::Get().GetInput() && host.GetInput() != nullptr, "GetInput");
        Expect(host.GetText(60050) == kxString(u"Checkpoint!"), "GetText");
        Expect(host.GetMissionName() == game.scriptName && !game.scriptName.IsEmpty(), "GetMissionName");
        Expect(screen.GetVideo() == nullptr || host.RaceTextWidth(kxString(u"LAP 1/3"), 45) > 0.0f, "RaceTextWidth");

        // Flipping the lowest bit gives a value that differs from the present one whatever that
        // is: 0 becomes 1 and 1 becomes 0. A call that did nothing would therefore be noticed.
        const uint8_t flag = game.missionFlag;
        host.SetPlayOnce(uint8_t(flag ^ 1));
        Expect(game.missionFlag == uint8_t(flag ^ 1), "SetPlayOnce");
        game.missionFlag = flag;

        // Both states are tried, since a host that always gave the same answer would pass one of
        // them.
        game.hudVisible = false;
        const bool hiddenAnswered = !host.IsHudVisible();
        game.hudVisible = true;
        Expect(hiddenAnswered && host.IsHudVisible(), "IsHudVisible");

        host.SetPauseAtStart(true);
        Expect(screen.holding, "SetPauseAtStart");
        host.SetPauseAtStart(false);
        host.AddPauseImage(4321);
        Expect(!screen.holdList.empty() && screen.holdList.back() == 4321, "AddPauseImage");
        screen.holdList.pop_back();
        const float fade = screen.holdFade;
        // 0.25 has an exact float value, so the comparison below can use == without a tolerance.
        screen.holdFade = 0.25f;
        Expect(host.GetDimValue() == 0.25f, "GetDimValue");
        screen.holdFade = fade;
    }

    // The human driver's controls come from the current binding set; the world renderer's hooks
    // from the game.
    void AskDriverControlsAndRenderHooks(kxGameScreen& screen)
    {
        kxDriverControls& controls = GetDriverControls();
        kxConfig& config = GetConfig();
        // A reference into the live configuration, so the changes below are what the controls
        // read. at() throws for an index outside the list, and a negative index becomes a huge
        // size_t and throws as well.
        kxBindingSet& set = config.bindingSets.at(size_t(config.currentBindingSet));
        const kxBindingSet kept = set;
        set.invert = 1;
        set.sensitivity = 0.5f;
        Expect(controls.DirectSteering(), "DirectSteering");
        Expect(controls.ForceFeedbackStrength() == 0.5f, "ForceFeedbackStrength");
        // Assigns through the reference and so restores the real binding set. DirectSteering()
        // must then turn false again, which shows that it follows the current set and does not
        // keep its first answer.
        set = kept;
        Expect(!controls.DirectSteering(), "DirectSteering (keyboard)");
        Expect(controls.Joystick() == -1 && controls.JoystickX() == 0.0f, "Joystick");
        Expect(controls.CreateForceEffect(kxString(u"Misc\\SteerSpring.FFE")) != nullptr, "CreateForceEffect");

        kxWorldRenderHooks& hooks = screen.GetWorld().GetRenderer()->GetHooks();
        kxGameCamera* camera = screen.GetGameCamera();
        Expect(hooks.HasPlayer() && hooks.PlayerInCar(), "HasPlayer, PlayerInCar");
        Expect(camera != nullptr && hooks.GetGameCamera() == &camera->GetCamera(), "GetGameCamera (render)");
        Expect(!hooks.IsNetworkClient(), "IsNetworkClient");
    }

    // The operations of a race's end: the finish camera, the records and the high-score panel.
    void AskMissionHostForTheRaceEnd(kxGameScreen& screen)
    {
        kxMissionHost& host = GetMissionHost();
        if (kxGameCamera* camera = screen.GetGameCamera())
        {
            host.ShowFinishCamera();
            Expect(camera->GetMode() == kxEntityCamera::kLookAtMode, "ShowFinishCamera");
            const int32_t carId = host.GetLocalPlayerCarId();
            // Comes after ShowFinishCamera(), so the target checked below is the one this call set
            // while the camera was in look-at mode.
            host.FollowWithGameCamera(carId);
            auto* entityCamera = dynamic_cast<kxEntityCamera*>(camera);
            Expect(entityCamera != nullptr && entityCamera->GetTargetId() == carId, "FollowWithGameCamera");
        }
        else
            Expect(false, "the game camera");

        const kxString mission(u"HostCheck");
        // The table has to exist before it is asked for records. Still empty, it must answer no;
        // the first time added then takes index 0 and reports that the list was empty.
        host.EnsureRecordTable(mission);
        Expect(!host.HasRecords(mission), "HasRecords (empty)");
        const kxRecordPlace place = host.AddRecordTime(mission, true, kxString(u"Tester"), kxString(u"0:42"), 42.0f);
        Expect(place.index == 0 && place.listWasEmpty, "AddRecordTime");
        Expect(host.HasRecords(mission), "HasRecords");
        Expect(std::filesystem::exists(g_configFile), "AddRecordTime (saved)");
        // AddRecordTime() has just written the file. Without removing it, the next check would
        // pass even if MarkMissionPlayed() saved nothing.
        std::filesystem::remove(g_configFile);
        host.MarkMissionPlayed(kxString(u"Missions\\HostCheck.KXM"));
        Expect(std::filesystem::exists(g_configFile), "MarkMissionPlayed");

        Expect(host.OpenHighScorePanel(mission) == (screen.GetVideo() != nullptr), "OpenHighScorePanel");
        Expect(!host.HasPanelAskedToContinue(), "HasPanelAskedToContinue");

        // The game's end: the credits come in front of it.
        host.ShowCredits();
        Expect(GetCreditsScreen() != nullptr && kxEngine::Get().GetCurrentMLP() == GetCreditsScreen(), "ShowCredits");
    }

    void RunCommands(kxGameScreen& screen)
    {
        for (const char16_t* name : {u"SHOWCOLLISION", u"VISCOMPILE", u"SPLITCOUNT", u"VIEWDISTANCE", u"OFFSETSCALE", u""})
            if (screen.GetCommands().count(kxString(name)) == 0)
            {
                // Narrows the name character by character for the test's message, which is right
                // for plain ASCII command names only.
                const std::u16string text(name);
                found.missingCommands.emplace_back(text.begin(), text.end());
            }
        kxEngine& engine = kxEngine::Get();
        // The setting is global, so it is kept here and put back once the command's effect has
        // been read. The same goes for the collision display below.
        const int32_t splitCount = GetVisibilitySettings().splitCount;
        engine.DispatchCommandLine(kxString(u"SPLITCOUNT 40"));
        found.splitCountAfterCommand = GetVisibilitySettings().splitCount;
        GetVisibilitySettings().splitCount = splitCount;
        const bool shown = kxWorldGeometry::s_showCollision;
        engine.DispatchCommandLine(kxString(u"SHOWCOLLISION"));
        found.showCollisionFlipped = kxWorldGeometry::s_showCollision != shown;
        kxWorldGeometry::s_showCollision = shown;
    }

    // Fire damage where the flamer would leave it, beside the camera: one hit in 32 lights a
    // fire on the surface.
    void DamageTheCity(kxGameScreen& screen)
    {
        kxWorldGeometry* geometry = screen.GetWorld().GetGeometry();
        kxGameCamera* camera = screen.GetGameCamera();
        // Read before the early return, so it is noted even when there is no geometry or camera.
        found.unitBox = screen.GetWorld().GetVisibility()->GetCompileContext().unitBox != nullptr;
        if (!geometry || !camera)
            return;
        const int32_t before = CountFires(screen.GetScene());
        kxExtDamageMessage burn;
        burn.damage.kind = kxDamage_Fire;
        burn.point = camera->GetCamera().GetPosition() + kxVector3(0.0f, 0.0f, 50.0f);
        burn.normal = kxVector3(0.0f, 1.0f, 0.0f);
        // A fixed seed makes the random choice repeatable. With one hit in 32 lighting a fire, the
        // 160 hits below give 160 / 32 = 5 fires on average, and the test asks for at least one.
        kxSeedRand(1);
        for (int i = 0; i < 160; ++i)
            geometry->HandleMessage(kxExtDamageMessage_Type().id, &burn, int32_t(sizeof burn), 0);
        found.firesFromDamage = CountFires(screen.GetScene()) - before;
    }

    void KnockOverTrafficLight(kxGameScreen& screen)
    {
        // Takes the first object that has both a collision box and a signal, as the reset check
        // needs both. If there is none, light stays null, the later phases do nothing and knocked
        // stays false, which stops the test.
        for (const auto& object : screen.GetWorld().GetDynamicObjects())
            if (object->hasCollisionBox && SignalOf(*object))
            {
                light = object.get();
                break;
            }
        if (!light)
            return;
        // The placement and the box centre must be noted before KnockDown(), because the falling
        // body moves the object away from them.
        placement = light->position;
        boxCentre = light->collisionBox.GetPosition();
        light->KnockDown();
        found.knocked = light->body != nullptr;
        found.hitSoundPlayed = HitSoundPlays(*light);
        // A push of about 209 units a second (the root of 60² + 200²), so that the light is well
        // beyond the 1 unit WatchTheFall() asks for by step 120.
        if (light->body)
            light->body->SetLinearVelocity(kxVector3(0.0f, 60.0f, 200.0f));
    }

    void WatchTheFall()
    {
        if (!light)
            return;
        found.signalOffWhileDown = (SignalOf(*light)->state & kxTrafficSignal::Off) != 0;
        found.movedWhileDown = VectorLength(light->GetPosition() - placement) > 1.0f;
    }

    void CheckTheReset(kxGameScreen& screen)
    {
        if (!light)
            return;
        found.bodyReturned = light->body == nullptr;
        found.backOnPlacement = VectorLength(light->GetPosition() - placement) < 0.001f;
        found.boxAtMeshCentre = VectorLength(light->collisionBox.GetPosition() - boxCentre) < 0.001f;
        found.signalOnAfterReset = (SignalOf(*light)->state & kxTrafficSignal::Off) == 0;
        const auto& active = screen.GetWorld().GetRenderer()->GetActiveObjects();
        found.leftActiveList = std::find(active.begin(), active.end(), light) == active.end();
    }

    int step = 0;
    // Not owned: it points at one of the world's dynamic objects and is used again 90 frames later
    // and after the reset, so the world has to keep that same object throughout.
    kxDynamicObject* light = nullptr;
    kxVector3 placement;
    kxVector3 boxCentre;
};

using WorldProgram = kxScriptedInputProgram<WorldTester>;

TEST(QuickStartWorldTest, TheProgramsServicesCommandsFiresAndResetReachTheWorld)
{
    kxTempFolder folder;
    ASSERT_TRUE(playdata::WritePlayData(folder.Path()));
    kxDataRootScope scope(folder);

    WorldProgram program;
    // Must be set before the run, because the race-end checks look for this file and delete it
    // while the program plays.
    g_configFile = folder.HostPath("Misc/Config.RVS");
    EXPECT_EQ(RunQuickStart(program), 0);
    ASSERT_NE(program.input, nullptr);
    // A reference into the program's input device, valid only as long as program lives.
    const Found& found = program.input->found;

    EXPECT_TRUE(found.audio) << "the world has no sound device";
    EXPECT_TRUE(found.inGameGroup) << "the world's sounds are not in the game-sound group";
    EXPECT_TRUE(found.gameServicesGroup);
    EXPECT_TRUE(found.camera) << "the world does not see the game camera";
    EXPECT_TRUE(found.lightEffects);
    EXPECT_TRUE(found.commandOwner);
    EXPECT_TRUE(found.pickup);
    EXPECT_TRUE(found.fireAtPoint) << "StartFire lit no fire";
    EXPECT_TRUE(found.expiredDecalDropped);
    // The shipped kinds hold one hooker kind, and the demo city's one standing pedestrian stands.
    EXPECT_EQ(found.pedestrianKinds, 1);
    EXPECT_EQ(found.standingPedestrians, 1);
    EXPECT_TRUE(found.standingPedestrianMade);
    EXPECT_TRUE(found.unanswered.empty())
        << "the program's services do not answer: " << ::testing::PrintToString(found.unanswered);

    EXPECT_TRUE(found.missingCommands.empty()) << "not registered: " << ::testing::PrintToString(found.missingCommands);
    EXPECT_EQ(found.splitCountAfterCommand, 40);
    EXPECT_TRUE(found.showCollisionFlipped);

    EXPECT_GT(found.firesFromDamage, 0) << "fire damage on the city lit no fire";
    EXPECT_TRUE(found.unitBox) << "the visibility compile has no unit box";

    // An assertion, not an expectation: without a knocked-over light the checks below would all
    // fail for this one reason.
    ASSERT_TRUE(found.knocked) << "no traffic light could be knocked over";
    EXPECT_TRUE(found.hitSoundPlayed) << "the fall made no sound";
    EXPECT_TRUE(found.signalOffWhileDown);
    EXPECT_TRUE(found.movedWhileDown);
    EXPECT_TRUE(found.bodyReturned);
    EXPECT_TRUE(found.backOnPlacement);
    EXPECT_TRUE(found.boxAtMeshCentre);
    EXPECT_TRUE(found.signalOnAfterReset) << "the traffic light's lamps stay dark";
    EXPECT_TRUE(found.leftActiveList);
    // Shows that the tester ended the run at step 120 and not at its update limit.
    EXPECT_LT(program.input->updates, 20000);
}

} // namespace
