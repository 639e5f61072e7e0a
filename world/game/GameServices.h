// kxGameServices and the game objects the world meets: what the game screen, the game rules
// (kxGame, kxScriptGame) and the inert tank ask of the layers built on top of the world.
//
// The vehicles, characters, effects, mission scripts and front end sit above the world, so the
// world reaches them through these classes: the game camera, the player record with its car
// and character, the car's driver, a weapon just mounted, and one services object with the
// makers and front-end operations. The program hands the game screen one services object
// whose operations reach the real layers (frontend/FrontEndServices.h) and provides every one of
// them; kxHeadlessGameServices answers "none" to all, so a game runs headless (tools, tests).
//
// The one thing to know: the game camera, the player record and the racer descriptions are
// entities of the game scene that the services create and add to it; they leave through the
// scene (Destroy, DeleteEntityById). The world keeps their entity ids, never their pointers
// across frames.
#pragma once

#include "engine/core/String.h"
#include "engine/math/Math.h"

#include <cstdint>
#include <memory>
#include <vector>

class kxCamera;
class kxEntity;
class kxPhysicsObject;
class kxScene;
class kxShaderParams;
class kxVolumeGroup;

// The part of a camera setup the testers steer and edit: where the camera sits and looks
// relative to its target, in the target's camera frame, and its lens.
struct kxCameraSetupPose
{
    kxVector3 offset;
    kxQuaternion orientation;
    kxVector3 lookAt;
    float fieldOfView = 0.0f; // radians
};

// The game camera: a camera that is also an entity of the game scene.
class kxGameCamera
{
public:
    virtual ~kxGameCamera() = default;
    virtual kxCamera& GetCamera() = 0;
    virtual kxEntity& GetEntity() = 0;
    // The main camera takes the whole video viewport and carries the sound listener.
    virtual void SetMainCamera(bool on) = 0;
    // The view and projection for this frame (once per frame, after the ticks).
    virtual void Update() = 0;

    // The testers' camera-setup commands act on the current setup (the camera's own, the
    // player car's for the mode, or the character's); a camera without setups ignores them.
    virtual void SetSetupViewCar(bool viewCar) { (void)viewCar; }
    virtual void SetSetupAttached(bool attached) { (void)attached; }
    // Writes the setups to their camera files: the car's first four, or the character's one.
    virtual void SaveSetups() {}
    // The current setup (the camera's own in modes 10 and 11, else the player car's for the
    // mode, else the character's); false when there is none.
    virtual bool GetSetupPose(kxCameraSetupPose& pose)
    {
        (void)pose;
        return false;
    }
    virtual void SetSetupPose(const kxCameraSetupPose& pose) { (void)pose; }

    // Modes 0 to 3 the target's setups, 10 and 11 the camera's own, 15 the map view and 16 the
    // free camera, both moved by the game screen.
    virtual int32_t GetMode() const { return 0; }
    virtual void SetMode(int32_t mode) { (void)mode; }
    // Where the free camera (mode 16) stands; other modes follow their target again.
    // By default the camera itself takes the pose.
    virtual void SetFreePose(const kxVector3& position, const kxQuaternion& viewRotation);
};

class kxGameDriver
{
public:
    virtual ~kxGameDriver() = default;
    // Puts the driver's car at the pose.
    virtual void PlaceCar(const kxVector3& position, const kxQuaternion& orientation) = 0;
};

class kxGameCar
{
public:
    virtual ~kxGameCar() = default;
    // None when nobody drives the car.
    virtual kxGameDriver* GetDriver() = 0;
    virtual kxVector3 GetPosition() const = 0;
    // The scene the car lives in; its weapons take their ids from it.
    virtual kxScene* GetScene() = 0;
    // The boost meter full (BOOST).
    virtual void FillBoostMeter() {}

    // --- Racing (the race finish node; a car that is not raced keeps these answers) ---

    // The car's entity id in its scene.
    virtual int32_t GetCarId() const { return 0; }
    // A computer drives it (its creator set control flag B).
    virtual bool IsComputerDriven() const { return false; }
    virtual float GetCarHealth() const { return 1.0f; }
    // The gear input; 0 is neutral.
    virtual int32_t GetGearInput() const { return 0; }
    // The checkpoints passed so far, the ones it heads for, and the checkpoint time left.
    virtual int32_t GetPassedCheckpoints() const { return 0; }
    virtual std::vector<int32_t> GetNextCheckpoints() const { return {}; }
    virtual void ClearNextCheckpoints() {}
    virtual float GetCheckpointTimeLeft() const { return 0.0f; }
    // Out of the race: controls reset, full brake, no more input.
    virtual void StopRacing() {}
    // The driver goes (unassigned from the car first when asked); nothing without one.
    virtual void DestroyDriver(bool unassignFirst) { (void)unassignFirst; }
    // The race position value its effects read: 1 - place / racers, 0 when out.
    virtual void SetRacePosition(float value) { (void)value; }
    // Catch-up: adds to the boost meter.
    virtual void AddBoost(float amount) { (void)amount; }
    // A race driver's place, start countdown and overtaken signal; nothing for other drivers.
    virtual int32_t GetRaceDriverPlace() const { return -1; }
    virtual void SetRaceDriverPlace(int32_t place) { (void)place; }
    virtual void EndRaceDriverCountdown() {}
    virtual void SignalOvertaken() {}
    // What the records and the result table show.
    virtual kxString GetRacerName() const { return kxString(); }
    virtual int32_t GetDisplayNameKey() const { return 0; }
    // Units per second.
    virtual float GetTopSpeed() const { return 0.0f; }
    // Puts the car at the pose, at rest (the testers' checkpoint jump).
    virtual void PlaceAtRest(const kxVector3& position, const kxQuaternion& orientation)
    {
        (void)position;
        (void)orientation;
    }
};

// The state of an on-foot character that placing it writes.
struct kxCharacterPlacement
{
    uint8_t active = 0; // cleared by deactivating: the character is then not updated nor seen
    kxVector3 position;
    kxVector3 cameraPosition; // the smoothed point its camera follows
    kxQuaternion orientation;
    float shotSpread = 0.0f;
    // The forward and sideways move inputs, their smoothed copies, the turns about the vertical
    // and the sideways axis, and the vertical speed.
    float movement[7] = {};
    uint8_t firing = 0;
};

// The on-foot character.
class kxGameCharacter
{
public:
    virtual ~kxGameCharacter() = default;
    virtual kxPhysicsObject& GetCollisionBox() = 0;
    virtual kxCharacterPlacement& GetPlacement() = 0;

    // What the player's driver does with the character: the move inputs (forward and side
    // -1, 0 or 1, and a jump), the turn inputs of the next update (radians), the links to the
    // player record, driver and view camera (ids, 0 for none), taking it off the street while
    // the player sits in a car, and healing it.
    virtual void Move(int32_t forward, int32_t side, int32_t unused, bool jump)
    {
        (void)forward, (void)side, (void)unused, (void)jump;
    }
    virtual void SetTurnInputs(float yaw, float pitch) { (void)yaw, (void)pitch; }
    virtual void SetLinks(int32_t playerId, int32_t driverId, int32_t cameraId)
    {
        (void)playerId, (void)driverId, (void)cameraId;
    }
    virtual void Deactivate() {}
    virtual void RestoreHealth() {}
    virtual float GetHealth() const { return 0.0f; }

    // Activates the character standing at the position (its box raised by half its height),
    // turned to the orientation, at rest. Its scene, id, animations, sounds and health stay.
    // The mission's create-character node calls it (defined with the script game).
    void PlaceAt(const kxVector3& position, const kxQuaternion& orientation, int32_t unused);
};

// The local player's record.
class kxPlayerRecord
{
public:
    virtual ~kxPlayerRecord() = default;
    // Each none when the player has none.
    virtual kxGameCar* GetCar() = 0;
    virtual kxGameCharacter* GetCharacter() = 0;
};

enum class kxWeaponKind : int32_t
{
    AirStrike,
    Missile,
    Rocket,
    Mine,
    Flamer,
    MiniGun,
    Rock, // a special, not a weapon
};

// A weapon or special just mounted on a car.
class kxMountedWeapon
{
public:
    virtual ~kxMountedWeapon() = default;
    // The one-byte state that mounting clears.
    virtual void SetState(uint8_t state) = 0;
    // Specials start over (the rock).
    virtual void Reset() {}
};

class kxGameServices
{
public:
    virtual ~kxGameServices() = default;

    // --- Front end ---

    // Whether the main menu offers to resume the game.
    virtual void SetGameResumable(bool resumable) = 0;
    // Saves the settings and applies the selected display mode (the game screen opens).
    virtual void SaveAndApplyVideoMode() = 0;
    // Applies the stored audio and video settings (the game screen closes).
    virtual void ApplyAudioVideoSettings() = 0;
    virtual int32_t GetMotionBlurOption() const = 0;
    // 1: the environment cube map is redrawn every frame.
    virtual int32_t GetReflectionOption() const = 0;
    virtual float GetSoundVolume() const = 0;
    // The group every sound of the game world plays in: the effects volume while the game
    // screen is open, 0 while the menus show.
    virtual kxVolumeGroup* GetGameSoundGroup() = 0;
    // Puts the main menu over the game without a fade-in (Escape in a game).
    virtual void PushMainMenu() = 0;
    // The connection to the host of the network game this machine takes part in is gone (the
    // host quit or its connection failed): the game is over here and the player goes back to
    // the multiplayer screens. Called once per connection that goes.
    virtual void LeaveLostNetworkGame() = 0;
    // Opens the mission editor inside the running game (MISSIONEDITOR).
    virtual void OpenMissionEditor() = 0;
    // The open mission editor's scene (none while it is closed) and its selected node ids.
    virtual kxScene* GetEditorScene() = 0;
    virtual std::vector<int32_t> GetEditorSelection() = 0;

    // --- Effects ---

    // The game-wide makers (fire, smoke, spark, blood, explosions with their kind table), the
    // five halo groups, the particle renderer, the view ray and the decal renderer, each render
    // object parented to the world and each entity added to the game scene. Built once.
    virtual void BuildSharedEffects(kxScene& gameScene, kxShaderParams& world) = 0;
    // The sun's lens flare (none without effects).
    virtual std::unique_ptr<kxEntity> CreateLensFlare() = 0;
    virtual void ClearDecalQueues() = 0;
    // Expires every decal of the decal ring at once.
    virtual void ClearDecalRing() = 0;
    // Drops the decals the decal renderer reports as expired (the world renderer asks).
    virtual void ExpireDecals() = 0;

    // --- Vehicles ---

    // The car-shadow renderer, parented to the world and added to the game scene. Built once.
    virtual void BuildCarShadow(kxScene& gameScene, kxShaderParams& world) = 0;
    // The view and projection the vehicle light renderer leaves for the world's shadows; none
    // while there is none.
    virtual const kxMatrix4* GetCarLightShadowView() = 0;
    virtual const kxMatrix4* GetCarLightShadowProjection() = 0;
    // The car-lights option (0 off, 1 the player's car, 2 with shadow map, 3 every car); 0 while
    // its menu entry is disabled (the video device cannot draw the headlight projectors).
    virtual int32_t GetCarLightsOption() const = 0;
    // A new game camera added to the scene; none without vehicles.
    virtual kxGameCamera* CreateGameCamera(kxScene& gameScene) = 0;
    // A new player record added to the scene (it removes itself on kxGameReset); none without
    // vehicles.
    virtual kxPlayerRecord* CreatePlayer(kxScene& gameScene) = 0;
    // Loads the vehicle descriptions once; later calls do nothing.
    virtual void LoadVehicleCatalogue() = 0;
    // The name of the catalogue's first vehicle; false when the catalogue is empty.
    virtual bool GetFirstVehicleName(kxString& name) const = 0;
    // Mounts a weapon or special of that kind on the car, added to the game scene under the id.
    virtual kxMountedWeapon* AttachCarWeapon(kxGameCar& car, kxWeaponKind kind, bool local, int32_t id) = 0;

    // --- Bonuses ---

    // The player profile's cash and respect counters.
    virtual void AddProfileCash(int32_t amount) = 0;
    virtual void AddProfileRespect(int32_t amount) = 0;
    // A blast of the explosion kind at the point (kxExplosionPool::Create); nothing without
    // effects.
    virtual void CreateExplosion(int32_t attackerId, const kxVector3& point, const kxVector3& normal, int32_t kind,
                                 int32_t targetId) = 0;

    // --- Mission scripts ---

    // A racer description added to the scene; its id, 0 when none was made.
    virtual int32_t CreateRacerDescription(kxScene& gameScene, const kxString& name, const kxString& secondName,
                                           const kxString& carName, bool computerDriven) = 0;
    // Empties the lists of finish, create-player and start nodes of the racing modes; the
    // nodes of the next script fill them as they load.
    virtual void ClearRaceNodeLists() = 0;
    // Triggers every create-player node, starts every start node at once (no countdown), then
    // restarts every finish node's race.
    virtual void StartRaceNodes() = 0;
};

// The game without the layers above: no front end, effects, vehicles, bonuses or racing modes;
// every question is answered "none" and every request does nothing (tools and headless tests).
class kxHeadlessGameServices : public kxGameServices
{
public:
    void SetGameResumable(bool) override {}
    void SaveAndApplyVideoMode() override {}
    void ApplyAudioVideoSettings() override {}
    int32_t GetMotionBlurOption() const override { return 0; }
    int32_t GetReflectionOption() const override { return 0; }
    float GetSoundVolume() const override { return 1.0f; }
    kxVolumeGroup* GetGameSoundGroup() override { return nullptr; }
    void PushMainMenu() override {}
    void LeaveLostNetworkGame() override {}
    void OpenMissionEditor() override {}
    kxScene* GetEditorScene() override { return nullptr; }
    std::vector<int32_t> GetEditorSelection() override { return {}; }
    void BuildSharedEffects(kxScene&, kxShaderParams&) override {}
    std::unique_ptr<kxEntity> CreateLensFlare() override { return nullptr; }
    void ClearDecalQueues() override {}
    void ClearDecalRing() override {}
    void ExpireDecals() override {}
    void BuildCarShadow(kxScene&, kxShaderParams&) override {}
    const kxMatrix4* GetCarLightShadowView() override { return nullptr; }
    const kxMatrix4* GetCarLightShadowProjection() override { return nullptr; }
    int32_t GetCarLightsOption() const override { return 0; }
    kxGameCamera* CreateGameCamera(kxScene&) override { return nullptr; }
    kxPlayerRecord* CreatePlayer(kxScene&) override { return nullptr; }
    void LoadVehicleCatalogue() override {}
    bool GetFirstVehicleName(kxString&) const override { return false; }
    kxMountedWeapon* AttachCarWeapon(kxGameCar&, kxWeaponKind, bool, int32_t) override { return nullptr; }
    void AddProfileCash(int32_t) override {}
    void AddProfileRespect(int32_t) override {}
    void CreateExplosion(int32_t, const kxVector3&, const kxVector3&, int32_t, int32_t) override {}
    int32_t CreateRacerDescription(kxScene&, const kxString&, const kxString&, const kxString&, bool) override { return 0; }
    void ClearRaceNodeLists() override {}
    void StartRaceNodes() override {}
};
