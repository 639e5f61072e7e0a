// Fixtures of the game screen and game-rules tests: services that make recording stand-ins
// for the game camera, the player record with its car, the lens flare, racer descriptions and
// weapons; a recording mission-script reader; and a rig with an engine whose current screen is
// the game screen.
#pragma once

#include "engine/Engine.h"
#include "engine/core/CommandLine.h"
#include "engine/math/Camera.h"
#include "engine/net/ServerScene.h"
#include "tests/support/SceneFixtures.h"
#include "world/game/GameScreen.h"
#include "world/game/GameServices.h"
#include "world/game/MissionScripts.h"
#include "world/game/ScriptGame.h"

#include <memory>
#include <string>
#include <vector>

// The scene entity and the game camera are one object here, so GetEntity returns the camera
// itself. Calls are stored or counted and nothing is computed: Update leaves the camera matrices
// as they were.
class TestCamera : public kxEntity, public kxGameCamera
{
    KX_ENTITY_CLASS(TestCamera, kxEntity)
public:
    kxCamera& GetCamera() override { return camera; }
    kxEntity& GetEntity() override { return *this; }
    void SetMainCamera(bool on) override { mainCamera = on; }
    void Update() override { ++updates; }
    // Fills in the pose even when it returns false, so a caller has to go by the return value.
    // SetSetupPose does not touch hasSetup; a test switches that by hand.
    bool GetSetupPose(kxCameraSetupPose& pose) override
    {
        pose = setup;
        return hasSetup;
    }
    void SetSetupPose(const kxCameraSetupPose& pose) override { setup = pose; }
    int32_t GetMode() const override { return mode; }
    void SetMode(int32_t value) override { mode = value; }

    kxCamera camera;
    bool mainCamera = false;
    int updates = 0;
    int32_t mode = 0;
    bool hasSetup = true;
    kxCameraSetupPose setup;
};

class TestDriver : public kxGameDriver
{
public:
    void PlaceCar(const kxVector3& position, const kxQuaternion& orientation) override
    {
        places.push_back({position, orientation});
    }
    std::vector<std::pair<kxVector3, kxQuaternion>> places;
};

class TestCar : public kxGameCar
{
public:
    kxGameDriver* GetDriver() override { return driver; }
    kxVector3 GetPosition() const override { return position; }
    kxScene* GetScene() override { return scene; }
    std::vector<int32_t> GetNextCheckpoints() const override { return checkpoints; }
    // Records the placement but leaves position alone: GetPosition goes on returning what the test
    // set, so a test that needs the car to have moved must set it.
    void PlaceAtRest(const kxVector3& where, const kxQuaternion& orientation) override
    {
        places.push_back({where, orientation});
    }

    std::vector<int32_t> checkpoints;
    std::vector<std::pair<kxVector3, kxQuaternion>> places;
    // Null until a test sets it, which stands for a car with nobody at the wheel. The car does not
    // own the driver or the scene.
    kxGameDriver* driver = nullptr;
    kxVector3 position;
    kxScene* scene = nullptr;
};

// Removes itself on kxGameReset, as the real record does.
class TestPlayer : public kxEntity, public kxPlayerRecord
{
    KX_ENTITY_CLASS(TestPlayer, kxEntity)
public:
    kxGameCar* GetCar() override { return car; }
    kxGameCharacter* GetCharacter() override { return nullptr; }

    // Borrowed from the test and not deleted with the player, so the same car can serve the next
    // player made after a reset.
    kxGameCar* car = nullptr;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
    {
        // After a reset, a pointer kept to this player should no longer be used.
        map.On<&kxEntity::OnDestroy>(kxGameReset_Type());
    }
};

class TestWeapon : public kxMountedWeapon
{
public:
    void SetState(uint8_t value) override { state = value; }
    void Reset() override { ++resets; }
    uint8_t state = 0;
    int resets = 0;
};

class RecordingGameServices : public kxHeadlessGameServices
{
public:
    // The events that matter for their order go into calls as plain text, so a test can compare
    // the whole sequence at once; creations are counted or stored in fields of their own.
    void SetGameResumable(bool resumable) override { calls.push_back(resumable ? "resumable" : "not resumable"); }
    void PushMainMenu() override { calls.push_back("main menu"); }
    void SaveAndApplyVideoMode() override { calls.push_back("save and apply video mode"); }
    void ApplyAudioVideoSettings() override { calls.push_back("apply audio and video"); }
    int32_t GetMotionBlurOption() const override { return motionBlurOption; }
    int32_t GetCarLightsOption() const override { return carLightsOption; }
    // The function pointer is called on each query, so a test can change the matrix between
    // frames. With no function set, the answer is null.
    const kxMatrix4* GetCarLightShadowView() override { return shadowView ? shadowView() : nullptr; }
    const kxMatrix4* GetCarLightShadowProjection() override { return shadowProjection ? shadowProjection() : nullptr; }
    kxScene* GetEditorScene() override { return editorScene ? editorScene() : nullptr; }
    std::unique_ptr<kxEntity> CreateLensFlare() override
    {
        ++lensFlares;
        return std::make_unique<ProbeEntity>(nullptr, "lens flare");
    }
    void ClearDecalRing() override { calls.push_back("clear decal ring"); }
    // The camera joins the scene before it is returned, and no pointer is kept here; a test finds
    // it through the scene or the game screen.
    kxGameCamera* CreateGameCamera(kxScene& scene) override
    {
        auto* camera = new TestCamera;
        scene.AddEntity(camera);
        return camera;
    }
    kxPlayerRecord* CreatePlayer(kxScene& scene) override
    {
        auto* player = new TestPlayer;
        // Set before the player joins the scene, so code that runs on joining already sees the
        // car.
        player->car = playerCar;
        scene.AddEntity(player);
        ++players;
        return player;
    }
    void LoadVehicleCatalogue() override { calls.push_back("load vehicle catalogue"); }
    // An empty firstVehicle plays the empty catalogue: name is overwritten with the empty string
    // and the result is false.
    bool GetFirstVehicleName(kxString& name) const override
    {
        name = firstVehicle;
        return !firstVehicle.IsEmpty();
    }
    kxMountedWeapon* AttachCarWeapon(kxGameCar&, kxWeaponKind kind, bool local, int32_t id) override
    {
        weapons.push_back({kind, local, id, std::make_unique<TestWeapon>()});
        // The returned pointer stays valid when the vector grows, because that moves the
        // unique_ptr and not the weapon. Clearing weapons ends it.
        return weapons.back().weapon.get();
    }
    int32_t CreateRacerDescription(kxScene& scene, const kxString& name, const kxString& secondName,
                                   const kxString& carName, bool computerDriven) override
    {
        // Packs the arguments into the entity's name: "A", "B" and "Car" for a computer driver
        // become "A/B/Car/ai". An empty second name leaves two slashes in a row.
        auto* racer = new ProbeEntity(&racerJournal, name.ToNarrow() + "/" + secondName.ToNarrow() + "/" +
                                                         carName.ToNarrow() + (computerDriven ? "/ai" : ""));
        scene.AddEntity(racer);
        return racer->GetId();
    }
    void ClearRaceNodeLists() override { calls.push_back("clear race node lists"); }
    void StartRaceNodes() override { calls.push_back("start race nodes"); }

    struct Mounted
    {
        kxWeaponKind kind;
        bool local;
        int32_t id;
        std::unique_ptr<TestWeapon> weapon;
    };

    std::vector<std::string> calls;
    int32_t motionBlurOption = 0;
    int32_t carLightsOption = 0;
    // Where the headlights leave their light camera's matrices (none: the identity).
    const kxMatrix4* (*shadowView)() = nullptr;
    const kxMatrix4* (*shadowProjection)() = nullptr;
    kxScene* (*editorScene)() = nullptr; // the mission editor's, where its nodes draw their markers
    int lensFlares = 0;
    int players = 0;
    kxGameCar* playerCar = nullptr;
    kxString firstVehicle;
    std::vector<Mounted> weapons;
    // Racer entities hold a pointer to this journal, so the services must outlive the scene they
    // are in.
    Journal racerJournal;
};

// Reads nothing from the file: "reading" a script adds one node per name in nodes and makes
// them the roots.
class RecordingScripts : public kxMissionScripts
{
public:
    void BuildNodeFactoryTable() override { ++factoryBuilds; }
    void ReadScript(kxScene& scene, const kxString& path, std::vector<int32_t>& rootIds) override
    {
        reads.push_back(path.ToNarrow());
        // The list is replaced, not extended, so with no names in nodes the script comes back
        // without roots.
        rootIds.clear();
        for (const std::string& name : nodes)
        {
            auto* node = new ScriptNode(&journal, name);
            scene.AddEntity(node);
            // The id is read once the node is in the scene, in the same order as nodes.
            rootIds.push_back(node->GetId());
        }
    }

    // Writes "<name> triggered" and "<name> precache"; removes itself on kxTriggerDestroy.
    class ScriptNode : public ProbeEntity
    {
        KX_ENTITY_CLASS(ScriptNode, ProbeEntity)
    public:
        using ProbeEntity::ProbeEntity;

    private:
        static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
        {
            // The text carries the sender's id as well: node "A" triggered by entity 5 writes "A
            // triggered by 5".
            map.On(kxTriggerMessage_Type(), [](ThisClass& node, const int32_t& sender) {
                node.journal->push_back(node.name + " triggered by " + std::to_string(sender));
            });
            map.On(kxTriggerPreCache_Type(), [](ThisClass& node) { node.journal->push_back(node.name + " precache"); });
            map.On<&kxEntity::OnDestroy>(kxTriggerDestroy_Type());
        }
    };

    int factoryBuilds = 0;
    std::vector<std::string> nodes;
    std::vector<std::string> reads;
    Journal journal;
};

// Test mode on while the rig's objects are built (the commands it registers).
struct TestModeScope
{
    // The old value is saved in the initialiser, before the body overwrites it. Passing false
    // switches test mode off even if it was on outside.
    explicit TestModeScope(bool on) : saved(g_kxTestMode) { g_kxTestMode = on ? 1 : 0; }
    ~TestModeScope() { g_kxTestMode = saved; }
    uint8_t saved;
};

// Member order matters. Test mode comes first, so it is set while engine and screen are built; the
// screen comes last because it is given the engine, video, services and scripts, and so it is
// destroyed before them.
struct GameRig
{
    // A world that loads from a file needs a video device.
    explicit GameRig(bool testMode = false, kxVideo* video = nullptr) : testMode(testMode), video(video)
    {
        // Done in the body, when the screen member has been built.
        engine.SwitchMLP(&screen, false);
    }
    ~GameRig()
    {
        // The screen is taken off the engine while it still exists, since members are destroyed
        // after this body.
        engine.SwitchMLP(nullptr, false);
        // The player list is global, so entries left in it would reach the next test.
        GlobalPlayerList().clear();
    }

    // A script game made current and added to the scene, as the loading screen does.
    kxScriptGame& StartGame(const kxString& path = u"Scripts\\Test.kxScript");

    TestModeScope testMode;
    RecordingGameServices services;
    RecordingScripts scripts;
    kxEngine engine;
    kxVideo* video;
    kxGameScreen screen{engine, video, &services, nullptr, &scripts};
};

inline kxScriptGame& GameRig::StartGame(const kxString& path)
{
    // The game joins the screen's scene first and becomes current second. The reference is good
    // only as long as the game exists.
    auto* game = new kxScriptGame(screen, path);
    screen.GetScene().AddEntity(game);
    screen.SetCurrentGame(game);
    return *game;
}
