// kxSmartPed: the common base of every pedestrian in the city, the ambient walkers and standing
// pedestrians (actors/AmbientPed.h, actors/HookerPed.h) and the pedestrians missions command
// (actors/ScriptPed.h).
//
// Built from one kind (actors/PedestrianKind.h), it owns an animated skeleton, a collision box,
// melee hit spheres on two limbs, the weapon mounts found on marker bones, a ground shadow, a
// small state machine that picks the looping animation and the speed, walking along path nodes,
// simple ground physics, damage, blood, death and occlusion-culled drawing. The derived classes
// add their behaviour through the virtual operations.
//
// The one thing to know: the pedestrian's position is its feet point. The collision box sits
// (kind bounds-centre y + 10) x PedModelScale above it and the model origin 10 x PedModelScale
// above it; SetPosition and GetPosition convert. Path nodes are referred to by graph and index
// (kxPedNode), so a pedestrian can walk from a node of its own onto the world's path graph.
// Times are seconds, distances world units. Main thread only.
#pragma once

#include "actors/PedestrianKind.h"
#include "effects/Decal.h"
#include "engine/physics/PhysicsShapes.h"
#include "engine/scene/Entity.h"
#include "render/Video.h"
#include "world/NodeGraphs.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class BloodMaker;
class kxAudio;
class kxBulletPool;
class kxCamera;
class kxDecalRenderer;
class kxFire;
class kxFirePool;
class kxMeshInstance;
class kxPhysicsWorld;
class kxProjectilePool;
class kxShaderParams;
class kxShellPool;
class kxSkeleton;
class kxViewRay;
class kxVolumeGroup;
struct SkeletonBone;
struct kxCollision;
struct kxContact;
struct kxDamageMessage;
struct kxExtDamageMessage;
struct kxRenderPass;
struct kxVisTestData;

// What pedestrians are made with. Any of it may be none: without a video device nothing is
// drawn, without audio nothing sounds, without a physics world nothing collides or falls,
// without a path graph nobody flees, without the effects there is no blood, fire or shot.
struct kxPedServices
{
    kxScene* scene = nullptr; // the game scene
    kxPhysicsWorld* physics = nullptr;
    kxVideo* video = nullptr;
    kxShaderParams* worldParams = nullptr;
    kxAudio* audio = nullptr;
    kxVolumeGroup* effectsGroup = nullptr;
    kxDecalRenderer* decals = nullptr;
    BloodMaker* blood = nullptr;
    kxFirePool* fires = nullptr;
    kxBulletPool* bullets = nullptr;
    kxProjectilePool* rockets = nullptr;
    kxShellPool* shells = nullptr;
    kxViewRay* viewRay = nullptr;
    std::vector<PathNode>* path = nullptr; // the world's pedestrian path graph
    kxMeshInstance* unitBox = nullptr;     // the occluded far pedestrian's stand-in
    // The Video page's shader detail (0 the lowest): at 0 the walkers and standers are never
    // seen. None shows them.
    const int32_t* shaderDetail = nullptr;
    // The engine's frame number (the scream cooldown falls once per frame); by default the
    // game screen's, 0 without one.
    std::function<int32_t()> frameNumber;
};

// A path node: its graph and its index there; none with a null graph.
struct kxPedNode
{
    std::vector<PathNode>* graph = nullptr;
    int32_t index = -1;

    const PathNode* Get() const
    {
        return graph && index >= 0 && index < static_cast<int32_t>(graph->size()) ? &(*graph)[size_t(index)] : nullptr;
    }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const kxPedNode& other) const { return graph == other.graph && index == other.index; }
};

enum PedState : int32_t
{
    PedState_Idle = 0,
    PedState_Walk = 1,
    PedState_Run = 2,
    PedState_StandShoot = 3,
    PedState_WalkShoot = 4,
    PedState_RunShoot = 5,
    PedState_StrafeShoot = 6,
    PedState_Dead = 7,
    PedState_None = 8, // right after set-up; the derived classes use 8 as Pray
    PedState_Pray = 8,
    PedState_Show = 9,
};

// The shared scream cooldown of all pedestrians: voices play only while it is below 0.
extern float PedScreamCooldown;

class kxSmartPed : public kxEntity, public kxOcclusionQuery
{
    KX_ENTITY_CLASS(kxSmartPed, kxEntity)
public:
    static constexpr uint32_t kBoxCategory = 0x1004;
    static constexpr uint32_t kBoxCollide = 0x1202;
    static constexpr uint32_t kFrightCategory = 0x2000;
    static constexpr float kFarDistanceSq = 62500.0f;

    enum WeaponKind : int32_t
    {
        Gun = 0,
        Pistol = 1,
        Bazooka = 2,
    };
    struct WeaponMount
    {
        const SkeletonBone* bone = nullptr;
        kxVector3 position;  // the marker's head, skeleton space
        kxVector3 direction; // unit, head to tail
        int32_t kind = Gun;
        bool active = false;
        float timer = 0.0f;
    };
    struct LimbSphere
    {
        const SkeletonBone* bone = nullptr;
        kxVector3 centreOffset;
        std::unique_ptr<kxPhysicsSphere> sphere;
    };
    struct GroundContact
    {
        kxVector3 normal;
        float distance = 0.0f;
        float depth = 0.0f;
    };

    explicit kxSmartPed(const kxPedServices& services);
    ~kxSmartPed() override;
    kxSmartPed(const kxSmartPed&) = delete;
    kxSmartPed& operator=(const kxSmartPed&) = delete;

    // kxOcclusionQuery: the last finished query's answer.
    void OnResult(bool occluded) override;
    // What the last finished occlusion query found.
    bool IsOccluded() const { return m_occluded; }

    // Must run before the pedestrian enters a scene.
    virtual void SetUp(const kxPedestrianKindPtr& kind);
    virtual void OnGameReset();
    virtual void OnSceneAdd();
    virtual void OnSceneDel();
    virtual void SetState(int32_t state);
    virtual void GetTargets(kxVector3& moveTo, kxVector3& lookAt, float tick);
    virtual float GetStateSpeed(float tick) const;
    virtual void OnWallContact(const kxVector3& normal, float distance);
    virtual void OnUpdate(const float& tick);
    virtual void OnVisTest(kxVisTestData& test);
    virtual void OnRender(const kxRenderPass& pass);
    virtual void OnContact(kxContact& contact);
    virtual void OnDamageMessage(const kxDamageMessage& damage);
    virtual void OnExtDamageMessage(const kxExtDamageMessage& damage);

    void StartFalling();
    void StopFalling();
    void Die(bool silent);
    kxVector3 GetModelOrigin() const;

    // The feet point, through the collision box.
    void SetPosition(const kxVector3& feet);
    kxVector3 GetPosition() const;
    void SetRotation(const kxQuaternion& rotation);
    const kxQuaternion& GetRotation() const { return m_rotation; }
    // Rows of the rotation: 0 the right axis, 2 the forward axis.
    kxVector3 GetAxis(int row) const;

    const kxPedestrianKind* GetKind() const { return m_kind.get(); }
    kxSkeleton* GetSkeleton() const { return m_skeleton.get(); }
    kxPhysicsBox& GetBox() { return m_box; }
    int32_t GetState() const { return m_state; }
    float GetHealth() const { return m_health; }
    void SetHealth(float health) { m_health = health; }
    float GetMaxHealth() const { return m_maxHealth; }
    void SetMaxHealth(float health) { m_maxHealth = health; }
    bool IsFalling() const { return m_falling; }
    const kxPedNode& GetPreviousNode() const { return m_previous; }
    const kxPedNode& GetNextNode() const { return m_next; }
    void SetNodes(const kxPedNode& previous, const kxPedNode& next)
    {
        m_previous = previous;
        m_next = next;
    }
    float GetLateralOffset() const { return m_lateralOffset; }
    const std::vector<WeaponMount>& GetWeaponMounts() const { return m_mounts; }
    const std::vector<LimbSphere>& GetLimbSpheres() const { return m_limbs; }
    const std::vector<int32_t>& GetHitList() const { return m_hitList; }
    kxFire* GetFire() const;
    const kxDecal& GetShadow() const { return m_shadow; }
    bool WasSeen() const { return m_seen; }
    const kxPedServices& GetServices() const { return m_services; }

    // Plays a random voice of the set at the position under the shared cooldown rule: only
    // while the cooldown is below 0, which then becomes RandomRange(low, high).
    void PlayVoice(const std::vector<kxString>& sounds, float low, float high);
    // A one-shot 3-D sound at the pedestrian, ranges 100 and 500 unless given.
    void PlaySound(const kxString& sound, float nearRange = 100.0f, float farRange = 500.0f);

protected:
    // A node of the world's graph 100 to 1000 units away that is not the previous node; false
    // when there is none.
    bool PickFleeNode(kxPedNode& found) const;
    // The Pray state of the derived classes: the pray voice and the looping Pray animation.
    void StartPraying();
    // The rotation that faces the direction, upright.
    static kxQuaternion FacingRotation(const kxVector3& direction);
    // Lays the ground quad (shadow or glow) under the model, half units from its centre to
    // each side, and queues it for this frame.
    void QueueGroundQuad(kxDecal& quad, float half);
    // The world transform of the model: scale x rotation x translation(model origin).
    kxMatrix4 GetWorldTransform() const;
    bool IsLimbSphere(const kxPhysicsObject* object) const;
    int32_t FrameNumber() const;
    // The game's main camera (none without a game screen).
    static const kxCamera* MainCamera();
    static bool GamePaused();
    static float EngineFrameTime();

    kxPedServices m_services;
    kxDecal m_shadow;
    kxPedestrianKindPtr m_kind;
    std::unique_ptr<kxSkeleton> m_skeleton;
    kxPhysicsBox m_box;
    // Cast straight down after a hit; its contact is where the blood splashes. Each pedestrian
    // has its own, so no ray outlives the pedestrian it reports to.
    kxPhysicsRay m_bloodRay{100.0f};
    std::vector<WeaponMount> m_mounts;
    std::vector<LimbSphere> m_limbs;
    std::vector<int32_t> m_hitList;
    bool m_meleeActive = false;
    float m_meleeTime = 0.0f;
    int32_t m_hitHeight = 1;
    float m_health = 0.0f;
    float m_maxHealth = 25.0f;
    kxPedNode m_previous;
    kxPedNode m_next;
    float m_lateralOffset = 0.0f;
    int32_t m_targetId = 0;
    float m_lineOfSightTimer = 0.0f;
    bool m_moveAlways = false;
    float m_arrivalScale = 1.0f;
    int32_t m_state = PedState_None;
    bool m_seen = false;
    bool m_animateAlways = false;
    bool m_falling = false;
    float m_fallSpeed = 0.0f;
    std::vector<GroundContact> m_groundContacts;
    float m_bleed = 0.0f;
    // The fire burning on it, by entity id: a pooled fire that went out may burn on someone
    // else by the time the next fire hit comes.
    int32_t m_fireId = 0;
    kxQuaternion m_rotation;
    kxVector3 m_velocity;
    bool m_occluded = false;
    const kxMeshInstance* m_drawnMesh = nullptr;

private:
    void FindWeaponMounts();
    void MakeLimbSpheres();
    void FallStep(float tick);
    void Walk(float tick);
    void TurnTowards(const kxVector3& point, float t);
    void SplatBlood(const kxContact& contact);
    void CastBloodRay();
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
};

// The shadow material of all pedestrians, kept by the decal renderer; none without one.
kxDecalMaterial* PedShadowMaterial(kxDecalRenderer* decals);
