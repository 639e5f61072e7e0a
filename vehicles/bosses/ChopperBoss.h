// kxChopperBoss: the helicopter boss of the missions, made by the boss spawner node.
//
// From its spawn point it turns towards the target it chose (the highest priority among the
// subjects of its target sources), closes in horizontally until it is within 1000 units, hovers
// there and fires salvos of unguided rockets at the point where the target will be three
// seconds later. It smokes more and more as it loses health (below 40 %, 25 % and 5 %), tells its
// listeners when it is destroyed and then falls out of the sky, spinning, until the mission
// removes it. Computer drivers may target it (priority 1).
//
// In a network game the host runs its logic and sends kxChopperData to the peers once a second
// and a kxChopperRocket per shot; a peer moves it between those records as the host would and
// fires only the host's rockets.
//
// The one thing to know: its collision box is placed, not simulated (there is no rigid body);
// it leaves the game on kxGameReset, and it takes its target's position and velocity from a
// kxTargetMessage every update, so a target that stops answering is no target. Main thread only.
#pragma once

#include "engine/physics/PhysicsShapes.h"
#include "engine/scene/Entity.h"
#include "engine/sound/SoundChannelOwner.h"
#include "vehicles/bosses/BossServices.h"

#include <cstdint>
#include <memory>
#include <vector>

class kxStaticMeshInstance;
struct kxDamageMessage;
struct kxEntityListener;
struct kxGetGeometry;
struct kxOrientation;
struct kxRenderPass;
struct kxTargetMessage;
struct kxVisTestData;

class kxChopperBoss : public kxEntity
{
    KX_ENTITY_CLASS(kxChopperBoss, kxEntity)
public:
    static constexpr float kMaxHealth = 4000.0f;
    static constexpr uint32_t kCategory = 0x8004;
    static constexpr uint32_t kCollide = 4;
    static constexpr float kLeadSeconds = 3.0f;      // the aim runs this far ahead of the target
    static constexpr float kHoverDistance = 1000.0f; // horizontal distance it closes in to
    static constexpr float kApproachSpeed = 500.0f;
    static constexpr float kFallSpeed = 100.0f;
    static constexpr float kStateInterval = 1.0f; // seconds between kxChopperData
    // The collision box without a model (half extents).
    static constexpr kxVector3 kFallbackHalfExtents{30.0f, 20.0f, 60.0f};

    enum FlightState : int32_t
    {
        TurningIn = 1,
        Attacking = 2,
        Falling = 3,
    };

    explicit kxChopperBoss(const kxBossServices& services);
    ~kxChopperBoss() override;

    // Places it (home = position), copies the target sources, starts turning in, joins the
    // scene under the id and starts the rotor sound. False when the scene refuses the id.
    bool Spawn(kxScene* scene, const kxVector3& position, const kxQuaternion& rotation,
               const std::vector<int32_t>& targetSources, int32_t id);

    virtual void OnOrientation(kxOrientation& record);
    virtual void OnGetGeometry(kxGetGeometry& record);
    virtual void OnTargetMessage(kxTargetMessage& record);
    virtual void OnUpdate(const float& dt);
    virtual void OnVisTest(kxVisTestData& test);
    virtual void OnRender(const kxRenderPass& pass);
    virtual void OnDamage(const kxDamageMessage& damage);
    virtual void OnAddEntityListener(const kxEntityListener& request);
    virtual void OnDelEntityListener(const kxEntityListener& request);
    // Peers: the host's state and shots (the records are checked here).
    virtual void OnChopperData(const kxChopperData& data);
    virtual void OnChopperRocket(const kxChopperRocket& shot);

    float GetHealth() const { return m_health; }
    float GetMaxHealth() const { return m_maxHealth; }
    int32_t GetFlightState() const { return m_flightState; }
    int32_t GetCurrentTarget() const { return m_currentTarget; }
    int32_t GetRocketsLeft() const { return m_rocketsLeft; }
    float GetFlightTime() const { return m_flightTime; }
    const kxVector3& GetHome() const { return m_home; }
    const std::vector<int32_t>& GetListeners() const { return m_listeners; }
    kxVector3 GetPosition() const { return m_body.GetPosition(); }
    kxQuaternion GetOrientation() const { return m_body.GetOrientation(); }
    kxPhysicsBox& GetBody() { return m_body; }
    kxStaticMeshInstance* GetModel() const { return m_model.get(); }
    kxSoundChannel* GetRotorSound() const { return m_rotorSound.get(); }

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    int32_t ChooseTarget() const;
    void SpinRotors();
    void Attack(const kxVector3& position, const kxTargetMessage& target, float dt);
    // A rocket from the point along the unit direction, with its launch sound.
    void LaunchRocket(const kxVector3& from, const kxVector3& direction);
    void SendState(const kxVector3& position, const kxQuaternion& rotation, float dt);
    void EmitSmoke(float dt);

    kxBossServices m_services;
    std::unique_ptr<kxStaticMeshInstance> m_model;
    kxPhysicsBox m_body;
    float m_health = kMaxHealth;
    float m_maxHealth = kMaxHealth;
    std::vector<int32_t> m_listeners;
    kxVector3 m_home;
    std::vector<int32_t> m_targetSources;
    int32_t m_currentTarget = 0;
    int32_t m_flightState = TurningIn;
    float m_spareTimer = 0.0f;
    float m_flightTime = 0.0f;
    float m_attackTimer = 0.0f;
    float m_salvoInterval = 0.0f;
    int32_t m_rocketsLeft = 0;
    kxSoundChannelPtr m_rotorSound;
    float m_stateTimer = 0.0f;
};
