// kxRockBoss: the boulder boss, a huge heavy ball that the boss spawner drops into the world.
//
// It is a physics sphere on a rigid body of mass 100 under a strong extra pull downwards, so it
// rolls down streets and slopes fast and hard. It rumbles while it rolls on the ground (the
// rumble fades in above 100 units per second and out again when it slows down or leaves the
// ground) and crashes with one of the "Audio\RockContact*.WAV" sounds when it hits something,
// at most once every 0.25 s. It deals no damage of its own: what it hits is hurt by that thing's
// own collision handling. On the host of a network game its motion goes to the peers once a
// second in kxRockData.
//
// The one thing to know: it needs the physics world of its services (the spawner makes none
// without one). The sphere's radius comes from the model's bounds (kFallbackRadius without a
// model), and the body must go before the physics world: destroy the boss (it leaves on
// kxGameReset) while the world stands. Main thread only.
#pragma once

#include "engine/physics/PhysicsShapes.h"
#include "engine/physics/RigidBody.h"
#include "engine/scene/Entity.h"
#include "engine/sound/SoundChannelOwner.h"
#include "vehicles/bosses/BossServices.h"

#include <memory>
#include <vector>

class kxStaticMeshInstance;
struct kxContact;
struct kxRenderPass;
struct kxVisTestData;

class kxRockBoss : public kxEntity
{
    KX_ENTITY_CLASS(kxRockBoss, kxEntity)
public:
    static constexpr float kMass = 100.0f;
    static constexpr kxVector3 kExtraGravity{0.0f, -100000.0f, 0.0f};
    static constexpr uint32_t kCategory = 2;
    static constexpr uint32_t kCollide = 0x201;
    static constexpr uint32_t kVehicleCategory = 0x200;
    // The radius of the shipped boulder, and of the sphere when no model is loaded.
    static constexpr float kFallbackRadius = 40.0f;
    static constexpr float kRollingSpeed = 100.0f;     // the rumble needs more than this
    static constexpr float kContactSoundGap = 0.25f;   // seconds between two crash sounds
    static constexpr float kStateInterval = 1.0f;      // seconds between kxRockData

    // services.physics must be set.
    explicit kxRockBoss(const kxBossServices& services);
    ~kxRockBoss() override;

    // The body takes the pose; the boss joins the scene under the id. False when refused.
    bool Spawn(kxScene* scene, const kxVector3& position, const kxQuaternion& rotation, int32_t id);

    virtual void OnUpdate(const float& dt);
    virtual void OnVisTest(kxVisTestData& test);
    virtual void OnRender(const kxRenderPass& pass);
    virtual void OnContact(kxContact& contact);
    // Peers: the host's motion (checked here).
    virtual void OnRockData(const kxRockData& data);

    kxRigidBody& GetBody() { return m_body; }
    kxPhysicsSphere& GetSphere() { return m_sphere; }
    float GetRollVolume() const { return m_rollVolume; }
    float GetTimeSinceContact() const { return m_sinceContact; }
    // The crash sounds it picks from.
    const std::vector<kxString>& GetContactSounds() const { return m_contactSounds; }
    kxSoundChannel* GetRollSound() const { return m_rollSound.get(); }

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    void SendState(float dt);

    kxBossServices m_services;
    float m_sinceContact = 1.0f;
    kxSoundChannelPtr m_rollSound;
    float m_rollVolume = 0.0f;
    std::vector<kxString> m_contactSounds;
    float m_stateTimer = 0.0f;
    std::unique_ptr<kxStaticMeshInstance> m_model;
    kxPhysicsSphere m_sphere;
    kxRigidBody m_body;
};
