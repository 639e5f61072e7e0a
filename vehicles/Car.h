// kxCar: the one vehicle class of the game. Scooters and cars alike are built from a catalogue
// entry (vehicles/VehicleDesc.h) and live in the game scene as entities with a rigid body, a
// collision box, a hit mesh, four wheel probes, chassis, LOD, wreck and debris models, engine,
// skid, gear and crash sounds, a horn or siren and a boost meter.
//
// The create-car nodes, the traffic pools and the multiplayer cache make cars; drivers set
// their controls; the game screen's ticks drive them (OnUpdate, once per fixed tick after the
// physics step) and its render passes draw them (OnRender). Drivers also call the gearbox and
// steering helpers (SelectAutoGear, SteerTowards, ...).
//
// The one thing to know: the car owns everything it makes, its horn or siren and boost meter
// included; those are made once, when the car first enters a scene, and reused every time it
// enters again (pools take cars out of the scene and put them back). The body is an offset
// body: it is placed and reported by the car's reference point, 10 units above its centre of
// mass. World units: 10 units are one metre; speeds are units per second; forward is local -Z.
#pragma once

#include "engine/math/Math.h"
#include "engine/physics/PhysicsShapes.h"
#include "engine/physics/PhysicsTriMesh.h"
#include "engine/physics/RigidBody.h"
#include "engine/scene/Entity.h"
#include "engine/sound/SoundChannelOwner.h"
#include "world/game/GameServices.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class kxAudio;
class kxBoostMeter;
class kxCarHorn;
class kxCarLight;
class kxCarSpecial;
class kxCarWeapon;
class kxExplosionPool;
class kxServerScene;
class kxShaderParams;
class kxSkidMarks;
class kxSpeedTrail;
class kxPhysicsWorld;
class kxStaticMeshInstance;
class kxVehicleDesc;
class kxVideo;
class kxVolumeGroup;
class kxParticle;
struct kxAddCheckpoint;
struct kxCamMode;
struct kxCamModeOverride;
struct kxCamOrientation;
struct kxCarData;
struct kxCarInit;
struct kxCarInput;
struct kxCarSetWeapon;
struct kxContact;
struct kxDamageMessage;
struct kxDelCheckpoint;
struct kxEntityKilled;
struct kxEntityListener;
struct kxGetCheckpoint;
struct kxGetGeometry;
struct kxOrientation;
struct kxRenderPass;
struct kxTargetMessage;
struct kxWeaponAim;
struct kxVisTestData;

// What a car is built with: the game's physics world, the video device for its models (none
// in tools and headless runs: the models stay empty), the audio service and the sound-effects
// volume group (no audio: the car makes no sounds), and the network server scene when hosting.
struct kxCarServices
{
    kxPhysicsWorld* physics = nullptr;
    // The host's network server scene in a network game; none offline and on clients.
    kxServerScene* networkServer = nullptr;
    kxVideo* video = nullptr;
    // The world's parameter block ("View", "Proj" and the lights) the car's models read through;
    // none headless.
    kxShaderParams* worldParams = nullptr;
    kxAudio* audio = nullptr;
    kxVolumeGroup* effectsGroup = nullptr;
    // The blasts a wrecked car goes up in (none: it is wrecked without a blast).
    kxExplosionPool* explosions = nullptr;
};

class kxCar : public kxEntity, public kxGameCar
{
    KX_ENTITY_CLASS(kxCar, kxEntity)
public:
    static constexpr uint32_t kBoxCategory = 0x204;
    static constexpr uint32_t kBoxCollideEnabled = 7;
    static constexpr uint32_t kBoxCollideDisabled = 4;
    static constexpr uint32_t kHitMeshCategory = 0x800;
    // The centre of mass in body coordinates.
    static constexpr kxVector3 kCentreOfMass{0.0f, -10.0f, 0.0f};
    // The lowest the game camera stays over a car that a world object wrecked.
    static constexpr float kWreckCameraHeight = 100.0f;
    // The push of a full brake along the body, per unit of the vehicle's brake power.
    static constexpr float kBrakeForce = 200000.0f;

    struct Wheel
    {
        Wheel() : probe(1.0f) {}
        kxPhysicsSphere probe;
        kxVector3 position; // body coordinates
        float restOffset = -1.75f;
        float suspensionOffset = 0.0f;
        float suspensionLimit = 0.25f;
        float rotationAngle = 0.0f;
        kxVector3 previousWorldPosition;
        float spinRate = 0.0f;         // radians per second
        float timeSinceContact = 0.0f; // seconds since the probe last touched the ground
        // The strip of tyre marks while the wheel skids (the pool's; none otherwise).
        kxSkidMarks* skidMarks = nullptr;
        kxVector3 lastSkidPoint;
        float skidTimer = 0.0f; // seconds to the next mark point
    };

    // The skin index is clamped to the description's skins.
    kxCar(const kxVehicleDesc* desc, int32_t skinIndex, const kxCarServices& services);
    ~kxCar() override;
    kxCar(const kxCar&) = delete;
    kxCar& operator=(const kxCar&) = delete;

    // Adds the car to the scene under the id (a new id for 0) and places it. A description
    // that cannot drive (no gears, torque curve or mass) is refused with a log line: false.
    bool Spawn(kxScene* scene, const kxVector3& position, const kxQuaternion& orientation, const kxVector3& velocity,
               int32_t id);
    // Body position = position raised by the current chassis model's height; velocity is given
    // in car coordinates.
    void PlaceAt(const kxVector3& position, const kxQuaternion& orientation, const kxVector3& velocity);
    void RemoveFromScene();
    void ResetControls();
    // Mounts the weapon or special (none removes it): the old one is detached, the new one
    // attached with whether it is of the old one's kind. A mounted weapon is told to the peers.
    virtual void SetWeapon(kxCarWeapon* weapon);
    virtual void SetSpecial(kxCarSpecial* special);
    kxCarWeapon* GetWeapon() const { return m_weapon; }
    // The aim of the car's driver, read by the weapons when they fire; false when nobody drives
    // the car (the weapons that aim then do not fire).
    virtual bool GetDriverAim(kxWeaponAim& aim) const;
    // The host's network server scene in a network game; none offline and on clients.
    kxServerScene* GetNetworkServer() const { return m_services.networkServer; }
    // What the car was built with; its rider is built with the same.
    const kxCarServices& GetServices() const { return m_services; }
    // This machine decides deaths and control: offline, or the host of a network game.
    bool IsHostOrOffline() const;
    // Within 2000 units of one of the game's viewpoints, or the game has none.
    bool IsNearViewpoint(const kxVector3& point) const;
    bool IsBoosting() const;
    kxCarSpecial* GetSpecial() const { return m_special; }

    kxVector3 GetPosition() const override;
    kxQuaternion GetOrientation() const;
    kxVector3 GetVelocity() const;
    // At least three wheels touched the ground within the last 0.15 s, and the car is alive.
    bool IsOnGround() const;

    // --- Driver and owner ---

    // The driver bound to the car's owner player; none without one.
    kxGameDriver* GetDriver() override;
    kxScene* GetScene() override { return kxEntity::GetScene(); }
    kxScene* GetScene() const { return kxEntity::GetScene(); }
    int32_t GetOwnerPlayerId() const { return m_ownerPlayerId; }
    void SetOwnerPlayerId(int32_t id) { m_ownerPlayerId = id; }
    // Entities told when the car dies (one id may be listed twice).
    const std::vector<int32_t>& GetListeners() const { return m_listeners; }

    // --- Controls (drivers) ---

    // A driver's control record: pedals, steering and gear, the horn, siren, boost and lights
    // bits, direct steering and the weapon buttons; the aim goes to the owner's driver.
    virtual void OnCarInput(const kxCarInput& input);
    void SetControls(float throttle, float brake, float steering, float handbrake);
    void SetGear(int32_t gear) { m_gear = gear; }
    int32_t GetGear() const { return m_gear; }
    float GetThrottle() const { return m_throttle; }
    float GetBrake() const { return m_brake; }
    float GetSteering() const { return m_steering; }
    void SetDirectSteering(bool on) { m_directSteering = on; }
    void SetAutoGearbox(bool on) { m_autoGearbox = on; }
    bool HasAutoGearbox() const { return m_autoGearbox; }
    bool AreLightsOn() const { return m_lightsOn; }
    void SetLightsOn(bool on) { m_lightsOn = on; }
    // Whether the car makes its headlight projector when it enters a scene.
    void SetSpotLightAllowed(bool on) { m_spotLightAllowed = on; }
    // Clear: cars this car touches lose their steering for the bump time.
    void SetGentleContact(bool on) { m_gentleContact = on; }
    void SetBackgroundCar(bool on) { m_backgroundCar = on; }
    bool IsBackgroundCar() const { return m_backgroundCar; }
    void SetHornButtons(bool horn, bool siren);
    void SetBoost(bool on);

    // --- Driving helpers (drivers call them too) ---
    float SteerSpeedFactor(const kxVector3& localVelocity) const;
    float EngineTorque(float rpm) const;
    float GearRpm(int32_t gear) const;
    int32_t SelectAutoGear(float holdFactor) const;
    float AngleToPoint(const kxVector3& fromTarget) const;
    float SteerTowards(const kxVector3& fromTarget);
    void StandUpright();

    // --- The per-tick update and drawing ---
    void OnUpdate(float dt);
    void OnRender(const kxRenderPass& pass);
    // The model drawn for the current health: wreck at 0, damaged chassis at 0.75 x maximum
    // health or below (when there is one), else the intact chassis.
    kxStaticMeshInstance* ChooseModel() const;
    // Where the model, rider and attached effects are placed.
    kxMatrix4 GetSeatTransform(bool uprightOnGround, bool applyLean, bool halfWheelie) const;
    kxMatrix4 GetWheelTransform(int32_t wheel, bool local, const kxMatrix4& parent = kxMatrix4()) const;

    // --- State read by tests, drivers and the game rules ---
    const kxVehicleDesc* GetDesc() const { return m_desc; }
    int32_t GetSkinIndex() const { return m_skinIndex; }
    float GetHealth() const { return m_health; }
    float GetMaxHealth() const { return m_maxHealth; }
    void SetHealth(float health) { m_health = health; }
    void SetMaxHealth(float health) { m_maxHealth = health; }
    void SetInvulnerable(bool on) { m_invulnerable = on; }
    float GetSmoothedRpm() const { return m_rpm; }
    float GetRpmTarget() const { return m_rpmTarget; }
    void SetRpm(float rpm) { m_rpm = m_rpmTarget = rpm; }
    float GetWheelSteerAngle() const { return m_wheelSteerAngle; }
    float GetSteerSpeedFactor() const { return m_steerSpeedFactor; }
    float GetPedalBalance() const { return m_pedalBalance; }
    float GetUpsideDownTime() const { return m_upsideDownTime; }
    float GetTimeSinceChassisContact() const { return m_timeSinceChassisContact; }
    bool HasUprightControl() const { return m_uprightControl; }
    void SetUprightControl(bool on) { m_uprightControl = on; }
    float GetBumpTimer() const { return m_bumpTimer; }
    void SetBump(float timer, bool steeringLock)
    {
        m_bumpTimer = timer;
        m_bumpSteeringLock = steeringLock;
    }
    bool IsSkidding() const { return m_skidding; }
    // Whether the game camera's last visibility test saw the car (sparks and smoke need it).
    bool IsVisible() const { return m_visible; }
    void SetVisible(bool visible) { m_visible = visible; }
    const std::vector<kxSpeedTrail*>& GetSpeedTrails() const { return m_speedTrails; }
    kxCarHorn* GetHorn() const { return m_horn.get(); }
    kxBoostMeter* GetBoostMeter() const { return m_boostMeter.get(); }
    kxOffsetRigidBody& GetBody() { return m_body; }
    kxPhysicsBox& GetChassisBox() { return m_box; }
    Wheel& GetWheel(int32_t i) { return m_wheels[size_t(i)]; }
    kxSoundChannel* GetEngineSound(int32_t i) const { return i == 0 ? m_engine1.get() : m_engine2.get(); }
    kxSoundChannel* GetSkidSound() const { return m_skid.get(); }
    int32_t GetCrashSoundCount(int32_t level) const { return int32_t(m_crashSounds[size_t(level)].size()); }
    void SetTargetPriority(float priority) { m_targetPriority = priority; }

    // --- Boost and specials (vehicles/CarSpecials.cpp) ---
    // The boost meter full (BOOST, the give-item node), or topped up (pickups, race catch-up).
    void FillBoostMeter() override;
    void AddBoost(float amount) override;
    // The boost level, once the car has a meter (it makes one when it first enters a scene).
    void SetBoostLevel(float level);
    // The horn or siren switched on or off through its network path (the create nodes).
    void SwitchHornSpecial(bool on);
    // The entity that leaves the scene with the car and is deleted then (its rider); 0 for none.
    void SetAttachedEntityId(int32_t id) { m_attachedEntityId = id; }
    int32_t GetAttachedEntityId() const { return m_attachedEntityId; }
    // --- Computer and traffic drivers (vehicles/CarComputerControls.cpp) ---

    // Scooter lean, boost lift and two-wheel smoke; cleared for traffic cars, which race
    // drivers then steer around.
    void SetTwoWheelerEffects(bool on) { m_twoWheelerEffects = on; }
    bool HasTwoWheelerEffects() const { return m_twoWheelerEffects; }
    // A knock: the steering goes to full lock on its side (left when it was straight ahead),
    // the wheels with it.
    void LockSteering();

    // --- Race checkpoints ---
    // The checkpoints the car heads for (node ids), how many it passed, and the time left.
    const std::vector<int32_t>& GetCheckpoints() const { return m_checkpoints; }
    void ClearCheckpoints() { m_checkpoints.clear(); }
    int32_t GetCheckpointCount() const { return m_checkpointCount; }
    float GetCheckpointTime() const { return m_checkpointTime; }
    float GetTopForwardSpeed() const { return m_topForwardSpeed; }

    // --- Replication (vehicles/CarReplication.cpp) ---

    // Packs the car's state into a snapshot for the client with that key (0: every client) on
    // the host's server scene.
    void SendCarData(int32_t clientKey);
    // A snapshot from the host (network clients): position and orientation are eased towards it.
    void OnCarData(const kxCarData& snapshot);
    // The horn or siren is re-filed under the host's id; refused (logged) when that id is taken.
    void OnCarInit(const kxCarInit& init);
    // Mounts the host's weapon under the host's id, or removes the weapon.
    void OnCarSetWeapon(const kxCarSetWeapon& record);
    // The network client that drives this car on the host (0: none).
    int32_t GetOwnerClientKey() const { return m_ownerClientKey; }
    void SetOwnerClientKey(int32_t key) { m_ownerClientKey = key; }
    // Set by respawning: the next snapshot to the owner (or to all, without one) carries it.
    bool IsSnapshotPending() const { return m_snapshotPending; }
    void SetSnapshotPending(bool on) { m_snapshotPending = on; }
    void SetAcceptsInput(bool on) { m_acceptsInput = on; }
    const kxVector3& GetPositionError() const { return m_positionError; }
    const kxQuaternion& GetOrientationCorrection() const { return m_orientationCorrection; }
    // The car of the running game's local player.
    bool IsLocalPlayerCar() const;

    // --- Lights and visibility (vehicles/CarLights.cpp) ---

    // The car's headlight projector; none unless spot light was allowed when it entered a scene
    // and it has headlight markers.
    kxCarLight* GetHeadlightProjector() const { return m_projector.get(); }
    // Set by the projector while it draws, so the car does not light itself.
    void SetInProjectorPass(bool on) { m_inProjectorPass = on; }
    float GetBrakeLightBrightness() const { return m_brakeLightBrightness; }
    // One halo sprite per headlight, brake-light and reversing-light marker, in list order; none
    // while the car is out of the scene or there are no halo groups.
    struct LightSprite
    {
        kxParticle* sprite = nullptr;
        kxVector3 marker; // car coordinates
    };
    const std::vector<LightSprite>& GetLightSprites(int32_t lamp) const { return m_lightSprites[size_t(lamp)]; }
    enum LampKind : int32_t
    {
        kHeadlight,
        kBrakeLight,
        kReversingLight,
    };
    // --- Collisions, damage, death and respawn (vehicles/CarDamage.cpp) ---

    // A hinged door or panel of the drawn chassis model (vehicles/CarDamageObject.h).
    class DamageObject;
    // Health to 0, the wreck's blast and the kill report to every listener; killer 0 names the
    // car itself.
    void Explode(int32_t killerId = 0);
    // Back on the road at the free traffic node nearest the respawn reference, upright and facing
    // down the node's lane nearest the reference's heading, in control, with three seconds of
    // grace from hard hits; health is kept. In a race (the car has checkpoints to pass) the node
    // is the one nearest the reference on the race's way to the next checkpoint, clear of every
    // checkpoint still to pass, and the car faces down that way. Not on a client.
    void OnRespawnMessage();
    // Where the rider sat while the car was last on the ground, and its heading: respawning
    // starts from there (a car without a rider keeps zeros).
    void SetRespawnReference(const kxVector3& position, const kxVector3& heading);
    kxStaticMeshInstance* GetDebrisModel() const { return m_debris.get(); }
    const std::vector<std::unique_ptr<DamageObject>>& GetDamageParts() const { return m_damageParts; }
    bool IsWreckedByWorldObject() const { return m_wreckedByWorldObject; }
    float GetContactGraceTime() const { return m_contactGraceTime; }
    float GetCrashImpactSum() const { return m_crashImpactSum; }
    float GetSparkPause() const { return m_sparkPause; }
    // --- Racing (vehicles/CarRacing.cpp): what the race finish and the race driver ask ---
    int32_t GetCarId() const override { return GetId(); }
    // Driven by a computer: the car has a driver and it is not this machine's human driver.
    bool IsComputerDriven() const override;
    float GetCarHealth() const override { return m_health; }
    int32_t GetGearInput() const override { return m_gear; }
    int32_t GetPassedCheckpoints() const override { return m_checkpointCount; }
    std::vector<int32_t> GetNextCheckpoints() const override { return m_checkpoints; }
    void ClearNextCheckpoints() override { m_checkpoints.clear(); }
    float GetCheckpointTimeLeft() const override { return m_checkpointTime; }
    // Controls reset, full brake, and no driver's record is taken any more.
    void StopRacing() override;
    bool AcceptsInput() const { return m_acceptsInput; }
    void DestroyDriver(bool unassignFirst) override;
    void SetRacePosition(float value) override { m_racePosition = value; }
    float GetRacePosition() const { return m_racePosition; }
    int32_t GetRaceDriverPlace() const override;
    void SetRaceDriverPlace(int32_t place) override;
    void EndRaceDriverCountdown() override;
    void SignalOvertaken() override;
    // The name label when one was given, else the owner player's name.
    kxString GetRacerName() const override;
    int32_t GetDisplayNameKey() const override;
    float GetTopSpeed() const override { return m_topForwardSpeed; }
    // Raises the steering and the wheel angle (by the vehicle's steering angle) on top of what
    // SteerTowards set: a race driver's swerve.
    void NudgeSteering(float amount);
    // A scooter with its two-wheeler effects on: it lifts its front wheel under boost and leans
    // into turns, its rear wheel alone smokes and marks the road, and race drivers do not swerve
    // for it. A car keeps its four wheels down whatever its flag says.
    bool IsTwoWheeler() const;
    // --- Name tag and camera (vehicles/CarRender.cpp) ---
    // The owner's name drawn over the car for the other players of a network game.
    void SetNameLabel(const kxString& label) { m_nameLabel = label; }
    const kxString& GetNameLabel() const { return m_nameLabel; }
    // The entity id of the racer description the racing mode labelled the car with (0: none).
    int32_t GetRacerParameterId() const { return m_racerParameterId; }
    void SetRacerParameterId(int32_t id) { m_racerParameterId = id; }
    // The name tag in pass 13 of a network game, for every car but the local player's.
    void DrawNameTag(const kxRenderPass& pass);
    // A game camera bound to the car widens with the car's speed (world units per second).
    void PushCameraFieldOfView(float dt, float speed);
    // The checkpoint time runs down while the car heads for checkpoints and its driver is enabled.
    void CountCheckpointTime(float dt);
    // PlaceAt with no velocity.
    void PlaceAtRest(const kxVector3& position, const kxQuaternion& orientation) override;

private:
    static void FillReplicationMessages(kxMessageMapBuilder<ThisClass>& map);
    // Step by step towards the last snapshot (no server: clients, and offline where it is a no-op).
    void EaseTowardsSnapshot(float dt);
    // Made when the car enters a scene, once (spot light allowed and headlight markers).
    void MakeHeadlightProjector();
    // The halo sprite's size and fade for one tick.
    void UpdateLightSprite(kxParticle& sprite, float size, bool on, float dt) const;

    int32_t m_ownerClientKey = 0;
    int32_t m_racerParameterId = 0;
    float m_snapshotTimerAll = 0.0f;   // seconds to the next snapshot to every client
    float m_snapshotTimerOwner = 0.0f; // seconds to the next extra snapshot to the owner
    bool m_snapshotPending = false;
    kxVector3 m_positionError;
    kxQuaternion m_orientationCorrection;

    std::array<std::vector<LightSprite>, 3> m_lightSprites;
    float m_brakeLightBrightness = 0.75f;
    std::unique_ptr<kxCarLight> m_projector;
    bool m_inProjectorPass = false;

    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    // Message handlers.
    void OnSceneAdd();
    void OnSceneDel();
    void OnOrientation(kxOrientation& query);
    void OnGetGeometry(kxGetGeometry& query);
    void OnTargetMessage(kxTargetMessage& query);
    void OnCamOrientation(kxCamOrientation& pose);
    void OnCamModeOverride(kxCamModeOverride& forced);
    void OnCamMode(kxCamMode& setup);
    void OnAddListener(const kxEntityListener& request);
    void OnDelListener(const kxEntityListener& request);
    void OnContact(kxContact& contact);
    // A chassis point against the city's static geometry: false (and the point dropped) for the
    // far side of a face the car passed into; otherwise the push it needs beyond the allowed
    // depth is gathered for PushOutOfWalls.
    bool HoldWall(kxContact& contact);
    // At the start of the update: the gathered push moves the body out of the city's walls and
    // takes the velocity into them away.
    void PushOutOfWalls();
    // Then: the chassis middle's move since the last update, cast against the city; a move
    // that crossed a face is undone (not after a placing, and not on a network client).
    void KeepCentreOutOfWalls();
    static constexpr float kTeleportDistance = 100.0f;
    void OnDamageMessage(const kxDamageMessage& damage);
    void OnVisTest(kxVisTestData& test);
    void OnAddCheckpoint(const kxAddCheckpoint& checkpoint);
    void OnDelCheckpoint(const kxDelCheckpoint& checkpoint);
    void OnGetCheckpoint(kxGetCheckpoint& answer);
    // The car-against-car part of a contact: bump time, steering lock, grip.
    void TouchCar(kxContact& contact);

    // The horn or siren and the boost meter, made once (vehicles/CarSpecials.cpp).
    void MakeSpecials();

    // Construction steps.
    void MakeModels();
    void MakeCollision();
    void MakeSounds();

    // The driving update's steps that need the effects, weapons, specials, camera, lights and
    // network: each keeps its place in the order and does nothing until those are wired in.
    void DropEmptyWeapon();
    void MoveDamageParts(float dt);
    void UpdateSpeedTrails(float speed);
    void ReleaseSpeedTrails();
    void EmitSkidSmoke(float dt);
    // The skid marks of a wheel touching the ground at the contact.
    void MarkSkid(Wheel& wheel, size_t index, const kxContact& contact);
    void ReleaseSkidMarks();
    // Sparks of the smoke maker where a hit of that amount and kind lands.
    void EmitDamageSparks(float amount, int32_t kind);
    // The blob shadow under the wheels, handed to the car shadow.
    void CastShadow();
    void CheckHardHits(float dt);
    void UpdateLightSprites(float dt);
    void PlaceDamageParts();
    void PlaceHeadlightProjector();
    void UpdateViewpoint();
    void SendSnapshots(float dt);
    void TakeLightSprites();
    void ReturnLightSprites();

    // Steps of the update done here.
    void PlayCrashSound();
    void UpdateWheels(float dt, bool onGround, float boostFactor);
    void UpdateSounds(float dt, bool onGround);
    bool TestSkidding(float steerAngle, float speed) const;
    // The gear ratio for a gear (0 when the description has none for it).
    float GearRatio(int32_t gear) const;
    kxMatrix4 BodyTransform() const;
    void TagChassisParts(size_t model);

    const kxVehicleDesc* m_desc;
    kxCarServices m_services;
    int32_t m_skinIndex = 0;
    int32_t m_attachedEntityId = 0;
    int32_t m_ownerPlayerId = 0;
    std::vector<int32_t> m_listeners;

    std::vector<std::unique_ptr<kxStaticMeshInstance>> m_chassis;
    std::vector<std::vector<int32_t>> m_chassisTags; // per chassis model, per node; empty until first drawn
    std::vector<std::unique_ptr<kxStaticMeshInstance>> m_lods;
    kxStaticMeshInstance* m_currentChassis = nullptr;
    std::unique_ptr<kxStaticMeshInstance> m_debris;
    std::unique_ptr<kxStaticMeshInstance> m_wreck;

    // Controls.
    float m_throttle = 0.0f, m_brake = 0.0f, m_steering = 0.0f, m_handbrake = 0.0f;
    int32_t m_gear = 0;

    float m_bumpTimer = 0.0f;
    bool m_bumpSteeringLock = false;
    bool m_autoGearbox = true;
    bool m_directSteering = true;
    bool m_gentleContact = true;
    bool m_backgroundCar = true;
    bool m_acceptsInput = true;
    bool m_lightsOn = true;
    bool m_spotLightAllowed = false;

    float m_rpm = 0.0f;       // smoothed
    float m_rpmTarget = 0.0f; // the value replicated
    float m_pedalBalance = 0.0f;
    float m_wheelSteerAngle = 0.0f;
    float m_slideAngle = 0.0f;
    float m_steerSpeedFactor = 1.0f;
    float m_boostLift = 0.0f;
    float m_scooterLean = 0.0f;
    bool m_uprightControl = true;
    bool m_twoWheelerEffects = true;
    float m_contactGraceTime = 0.0f;
    kxVector3 m_previousHitVelocity;
    kxVector3 m_previousLocalVelocity;
    float m_decelerationPitch = 0.0f;
    float m_steeringRoll = 0.0f;

    kxPhysicsBox m_box;
    kxPhysicsTriMesh m_hitMesh;
    std::array<Wheel, 4> m_wheels;
    float m_timeSinceChassisContact = 0.0f;
    kxVector3 m_wallPush; // gathered by HoldWall during the collision pass
    kxVector3 m_lastCentre;
    bool m_lastCentreValid = false; // cleared by every placing
    kxOffsetRigidBody m_body;

    kxVector3 m_smoothedLocalVelocity;
    float m_health = 500.0f;
    float m_maxHealth = 500.0f;
    bool m_invulnerable = false;
    float m_crashImpactSum = 0.0f;
    float m_crashSoundPause = 0.0f;
    float m_sparkPause = 0.0f;
    float m_smokeAccumulator = 0.0f;
    bool m_skidding = false;
    bool m_visible = false;
    float m_tickLength = 0.0f;                // of the last update; skid marks are timed by it
    std::vector<kxSpeedTrail*> m_speedTrails; // one per TRAIL point; the pool's
    float m_targetPriority = 0.0f;
    float m_topForwardSpeed = 0.0f;
    int32_t m_checkpointCount = 0;
    std::vector<int32_t> m_checkpoints;
    float m_checkpointTime = 0.0f;

    std::unique_ptr<kxCarHorn> m_horn;
    kxCarWeapon* m_weapon = nullptr;   // owned by its pool
    kxCarSpecial* m_special = nullptr; // owned by whoever made it
    std::unique_ptr<kxBoostMeter> m_boostMeter;

    kxSoundChannelPtr m_engine1, m_engine2, m_skid, m_gearSound;
    std::array<std::vector<kxSoundChannelPtr>, 6> m_crashSounds;
    float m_upsideDownTime = 0.0f;

    // --- Collisions, damage, death and respawn (vehicles/CarDamage.cpp) ---

    // A debris piece where the chassis scrapes something (at most one try per 0.01 s).
    void ThrowDebris(const kxContact& contact);
    // The records of the old model go (their parts put back); the new model's tagged parts
    // (tags: per node, none for a model that has no tags) get theirs.
    void RebuildDamageParts(kxStaticMeshInstance* model, const std::vector<int32_t>* tags);

    // Destroyed first (declared last): the records put their parts back into the models.
    std::vector<std::unique_ptr<DamageObject>> m_damageParts;
    bool m_wreckedByWorldObject = false;
    kxVector3 m_respawnPosition;
    kxVector3 m_respawnHeading;
    // The local acceleration of the last tick (previous minus current velocity, per second):
    // the damage parts swing by it.
    kxVector3 m_localAcceleration;
    // Racing.
    kxString m_nameLabel;
    float m_racePosition = 0.0f; // 1 - place / racers while racing, 0 when out
};
