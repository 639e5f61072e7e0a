// kxScriptPed: the pedestrian that missions create and command. It follows, attacks or guards
// a target entity under a behaviour mode, fires the weapons found on its skeleton (machine gun,
// pistol, bazooka), fights in melee with its kind's attack moves, and tells its listeners when
// it is killed.
//
// The create-pedestrian node builds one, places it with Spawn and sends it the first kxPedScript;
// the modify-pedestrian node sends further ones; the entity-killed event node listens for its
// death through kxAddEntityListener.
//
// The one thing to know: kxPedScript carries an in-process animation pointer and never travels
// over the network (a network peer would be handing it a pointer). A death by damage is
// reported to the listeners once; the mode that kills (3) reports nothing. Main thread only.
#pragma once

#include "actors/AmbientPed.h"
#include "effects/Detector.h"
#include "engine/core/TypeRecord.h"
#include "engine/sound/SoundChannelOwner.h"

#include <memory>

class kxAnimation;
class kxStaticMeshInstance;
struct kxCamMode;
struct kxCamModeOverride;
struct kxEntityListener;
struct kxGetGeometry;
struct kxOrientation;
struct kxTargetMessage;

KX_TYPE_RECORD(kxPedScript)

// A mission's command to a script pedestrian (36 bytes on a 32-bit build; in-process only).
struct kxPedScript
{
    uint8_t setMode = 0;
    int32_t mode = 0;
    uint8_t customAnimationOn = 0;
    kxAnimation* customAnimation = nullptr;
    uint8_t setHealth = 0;
    float health = 0.0f;
    uint8_t setMaxHealth = 0;
    float maxHealth = 0.0f;
    int32_t targetId = 0; // 0 keeps the current target
};

// The behaviour modes (their codes are what mission files store).
enum PedMode : int32_t
{
    PedMode_Stand = 0,
    PedMode_Walk = 1,
    PedMode_Run = 2,
    PedMode_Dead = 3,
    PedMode_StandFire = 4,
    PedMode_WalkFire = 5,
    PedMode_RunFire = 6,
    PedMode_Guard = 7,
    PedMode_Pray = 8,
    PedMode_ArmedPursuit = 9,
};

class kxScriptPed : public kxSmartPed
{
    KX_ENTITY_CLASS(kxScriptPed, kxSmartPed)
public:
    static constexpr float kFrightRadius = 200.0f;
    static constexpr float kRemoveDistance = 4000.0f;

    kxScriptPed(const kxPedServices& services, const kxPedestrianKindPtr& kind);
    ~kxScriptPed() override;

    void OnSceneAdd() override;
    void OnSceneDel() override;
    void SetState(int32_t state) override;
    void OnWallContact(const kxVector3& normal, float distance) override;
    void OnUpdate(const float& tick) override;
    void OnVisTest(kxVisTestData& test) override;
    void OnRender(const kxRenderPass& pass) override;
    void OnDamageMessage(const kxDamageMessage& damage) override;
    virtual void OnPedScript(const kxPedScript& script);
    virtual void OnOrientation(kxOrientation& orientation);
    virtual void OnGetGeometry(kxGetGeometry& geometry);
    virtual void OnTargetMessage(kxTargetMessage& target);
    virtual void OnAddEntityListener(const kxEntityListener& listener);
    virtual void OnDelEntityListener(const kxEntityListener& listener);
    virtual void OnCollision(kxCollision& collision);

    // At the pose, into the game scene.
    void Spawn(const kxVector3& position, const kxQuaternion& rotation);
    void StartFiring(const kxVector3& aim);

    int32_t GetMode() const { return m_mode; }
    int32_t GetTargetId() const { return m_targetId; }
    bool IsTargetValid() const { return m_moveAlways; }
    bool IsFiring() const { return m_firing; }
    bool IsBurstOn() const { return m_burstOn; }
    bool IsMeleeActive() const { return m_meleeActive; }
    bool IsBrawler() const { return m_brawler; }
    void SetBrawler(bool brawler) { m_brawler = brawler; }
    float GetPriority() const { return m_priority; }
    void SetPriority(float priority) { m_priority = priority; }
    const std::vector<int32_t>& GetListeners() const { return m_listeners; }
    kxDetector& GetFrightDetector() { return m_fright; }
    const kxPedNode& GetTargetNode() const { return m_targetNodeRef; }

private:
    void UpdateMountActivity(float tick);
    void FireShots(float tick);
    void MeleeStep(float tick);
    void Behave(float tick);
    void StartMelee();
    void ArmedPursuit(const kxVector3& target);
    void FiringSounds(float tick);
    kxVector3 GunPoint() const;
    void EjectShell();
    float CycleLength() const;
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    kxDetector m_fright;
    bool m_firstApproach = true;
    bool m_shoutPlayed = false;
    float m_gunTime = 0.0f;
    float m_burstTimer = 0.0f;
    bool m_burstOn = false;
    bool m_firing = false;
    bool m_wasFiring = false;
    std::unique_ptr<kxStaticMeshInstance> m_flame;
    int32_t m_flameFader = -1;
    kxSoundChannelPtr m_gunSound;
    int32_t m_mode = PedMode_Stand;
    bool m_customAnimationOn = false;
    kxAnimation* m_customAnimation = nullptr;
    kxVector3 m_watchPoint;
    bool m_brawler = false;
    // A melee blow has ended and the aim it gave way to waits for the skeleton's next advance:
    // until then the bones still hold the blow's pose, and no shot leaves along it.
    bool m_aimPending = false;
    kxDecal m_glow;
    float m_priority = 0.1f;
    std::vector<int32_t> m_listeners;
    // Home and target node: the two nodes the walk to the target goes between.
    std::vector<PathNode> m_ownNodes;
    kxPedNode m_targetNodeRef;
    kxVector3 m_targetPosition;
};

// The glow material under a firing pedestrian's muzzles, kept by the decal renderer.
kxDecalMaterial* PedFireGlowMaterial(kxDecalRenderer* decals);
