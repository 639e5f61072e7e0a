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
class kxCarSpecial;
class kxCarWeapon;
class kxServerScene;
class kxSkidMarks;
class kxSpeedTrail;
class kxPhysicsWorld;
class kxStaticMeshInstance;
class kxVehicleDesc;
class kxVideo;
class kxVolumeGroup;
struct kxAddCheckpoint;
struct kxCamMode;
struct kxCamModeOverride;
struct kxCamOrientation;
struct kxCarInput;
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
    kxAudio* audio = nullptr;
    kxVolumeGroup* effectsGroup = nullptr;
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
    // --- Aim (vehicles/CarAim.cpp) ---
    // The aim of the car's driver (origin, direction, target and second target), read by the
    // weapons when they fire; false when nobody drives the car (the weapons that aim then do
    // not fire).
    virtual bool GetDriverAim(kxWeaponAim& aim) const;
    // The host's network server scene in a network game; none offline and on clients.
    kxServerScene* GetNetworkServer() const { return m_services.networkServer; }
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

    // --- Race checkpoints ---
    // The checkpoints the car heads for (node ids), how many it passed, and the time left.
    const std::vector<int32_t>& GetCheckpoints() const { return m_checkpoints; }
    void ClearCheckpoints() { m_checkpoints.clear(); }
    int32_t GetCheckpointCount() const { return m_checkpointCount; }
    float GetCheckpointTime() const { return m_checkpointTime; }
    float GetTopForwardSpeed() const { return m_topForwardSpeed; }

private:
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
    void OnDamageMessage(const kxDamageMessage& damage);
    void OnVisTest(kxVisTestData& test);
    void OnAddCheckpoint(const kxAddCheckpoint& checkpoint);
    void OnDelCheckpoint(const kxDelCheckpoint& checkpoint);
    void OnGetCheckpoint(kxGetCheckpoint& answer);
    // The car-against-car part of a contact: bump time, steering lock, grip.
    void TouchCar(kxContact& contact);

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
    void PushCameraFieldOfView();
    void UpdateLightSprites(float dt);
    void CountCheckpointTime(float dt);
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
    bool IsBoosting() const;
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
};
