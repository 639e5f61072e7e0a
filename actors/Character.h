// kxCharacter: a figure on foot in the game scene. A skinned skeleton drawn at a collision box
// that the character moves itself (no rigid body), with the animation set, step, jump and hit
// sounds, ground shadow and camera setup of its folder ("Player\<name>").
//
// The create-character node makes one, sets its health, adds it to the game scene and places
// it (kxGameCharacter::PlaceAt); the player record holds it by id and the human driver steers
// it through kxGameCharacter (Move and the turn inputs). Movement, collision and damage run in
// the per-tick update (actors/CharacterMovement.cpp): root motion of the playing animation,
// gravity, and an immediate collision test of the box whose contact planes push it out.
// At health 0 it plays its death and reports the kill (kxEntityKilled) to every listener.
//
// The one thing to know: the character keeps no pointers to other entities: its player
// record, driver and camera are ids looked up in its scene. Nothing it touches can put a NaN
// into it: contacts without a usable normal and time steps that are not finite and positive
// are ignored. World units (10 per metre), seconds, radians. Main thread only.
#pragma once

#include "effects/Decal.h"
#include "engine/math/Math.h"
#include "engine/physics/PhysicsShapes.h"
#include "engine/scene/Entity.h"
#include "engine/sound/SoundChannelOwner.h"
#include "render/Animation.h"
#include "render/Skeleton.h"
#include "vehicles/CameraFile.h"
#include "world/game/GameServices.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class kxAudio;
class kxMeshInstance;
class kxPhysicsWorld;
class kxShaderParams;
class kxVideo;
class kxVolumeGroup;
struct kxCamModeOverride;
struct kxCamOrientation;
struct kxContact;
struct kxDamageMessage;
struct kxEntityListener;
struct kxExtDamageMessage;
struct kxGetGeometry;
struct kxOrientation;
struct kxRenderPass;
struct kxTargetMessage;
struct kxVisTestData;

// What a character is built with, all optional: the physics world it collides in, the video
// device of its model (none: no model, the box keeps its unit size), the world's parameter
// block its model reads "View" and "Proj" through, the audio service and the effects volume
// group of its sounds.
struct kxCharacterServices
{
    kxPhysicsWorld* physics = nullptr;
    kxVideo* video = nullptr;
    kxShaderParams* worldParams = nullptr;
    kxAudio* audio = nullptr;
    kxVolumeGroup* effectsGroup = nullptr;
};

// The running game's (its physics world, video device, world block, audio and effects group);
// empty outside a game.
kxCharacterServices GetGameCharacterServices();

// One plane the box touched in this tick's collision test: the box is pushed out along the
// normal by the depth.
struct kxContactPlane
{
    kxVector3 normal;
    float distance = 0.0f; // normal . a point of the plane
    float depth = 0.0f;
};

class kxCharacter : public kxPhysicsBox, public kxEntity, public kxGameCharacter
{
    KX_ENTITY_CLASS(kxCharacter, kxEntity)
public:
    // The model is drawn this many times enlarged; the box and the root motion follow it.
    static constexpr float kModelScale = 1.61f;
    static constexpr float kGravity = 275.0f;
    static constexpr float kStartHealth = 150.0f;
    // The box's bits while the character tests it, and between tests.
    static constexpr uint32_t kTestCategory = 0x404;
    static constexpr uint32_t kTestCollide = 0x85;
    static constexpr uint32_t kRestCategory = 0x10400;
    static constexpr uint32_t kRestCollide = 0x80;
    // The character's passes start at this one: pass 20 + n draws the skeleton's pass n.
    static constexpr int32_t kFirstPass = 21;

    // The animations of the folder, in the order they are loaded.
    enum Anim : int32_t
    {
        IdleIdle,
        Idle,
        IdleFire,
        RunF,
        RunFFire,
        RunB,
        RunBFire,
        RunL,
        RunR,
        JumpF,
        JumpB,
        JumpL,
        JumpR,
        HitH,
        HitL,
        DieF,
        DieB,
        AnimCount
    };
    // The four sound channels.
    enum Sound : int32_t
    {
        SoundRunF,
        SoundRunB,
        SoundRunLR,
        SoundJump,
        SoundCount
    };

    // folder: the data folder of the figure ("Player\Hero").
    kxCharacter(const kxString& folder, const kxCharacterServices& services);
    ~kxCharacter() override;
    kxCharacter(const kxCharacter&) = delete;
    kxCharacter& operator=(const kxCharacter&) = delete;

    // --- kxGameCharacter ---
    kxPhysicsObject& GetCollisionBox() override { return *this; }
    kxCharacterPlacement& GetPlacement() override { return m_state; }
    // forward and side: -1, 0 or 1 (others count as their sign). Nothing while dead, jumping or
    // staggering.
    void Move(int32_t forward, int32_t side, int32_t unused, bool jump) override;
    // The turns about the vertical (yaw) and the sideways axis (pitch) the next update applies,
    // radians.
    void SetTurnInputs(float yaw, float pitch) override;
    void SetLinks(int32_t playerId, int32_t driverId, int32_t cameraId) override;
    // Not updated and not seen until placed again.
    void Deactivate() override { m_state.active = 0; }
    void RestoreHealth() override { m_health = m_maxHealth; }
    float GetHealth() const override { return m_health; }

    // Plays the animation unless it is already on top of the playing stack: true when it
    // started.
    bool PlayAnimationIfNew(kxAnimation* animation, float startTime, int32_t loops, float fadeInTime, float speed);

    void SetHealth(float health, float maxHealth);
    float GetMaxHealth() const { return m_maxHealth; }
    bool IsActive() const { return m_state.active != 0; }
    bool IsJumping() const { return m_jumping; }
    bool IsStaggering() const { return m_staggering; }
    float GetFallSpeed() const { return m_state.movement[kFallSpeed]; }
    const kxQuaternion& GetRotation() const { return m_state.orientation; }
    const kxVector3& GetEyePosition() const { return m_state.cameraPosition; }
    kxSkeleton& GetSkeleton() { return *m_skeleton; }
    kxAnimation* GetAnimation(Anim anim) const { return m_animations[size_t(anim)].get(); }
    kxSoundChannel* GetSound(Sound sound) const { return m_sounds[size_t(sound)].get(); }
    const std::vector<kxString>& GetHitSounds() const { return m_hitSounds; }
    const std::vector<int32_t>& GetListeners() const { return m_listeners; }
    const std::vector<kxContactPlane>& GetContactPlanes() const { return m_planes; }
    const kxCamMode& GetCameraSetup() const { return m_cameraSetup; }
    // The model's base height (half its height; none without a model).
    float GetBaseHeight() const { return m_baseHeight; }
    // False when the folder has no body model, or one whose bounds make no collision box (a
    // missing or damaged file): such a character is not put in a game.
    bool HasUsableModel() const { return m_usableModel; }
    // The ground shadow as last placed by the visibility test.
    const kxDecal& GetShadow() const { return m_shadow; }
    float GetBloodCarry() const { return m_bloodCarry; }

    // --- Message handlers ---
    void OnSceneAdd();
    void OnSceneDel();
    void OnUpdate(float dt);
    void OnVisTest(kxVisTestData& test);
    void OnRender(const kxRenderPass& pass);
    void OnContact(kxContact& contact);
    void OnOrientation(kxOrientation& query);
    void OnGetGeometry(kxGetGeometry& query);
    void OnTargetMessage(kxTargetMessage& query);
    void OnDamageMessage(const kxDamageMessage& damage);
    void OnExtDamageMessage(const kxExtDamageMessage& damage);
    void OnCamOrientation(kxCamOrientation& pose);
    void OnCamModeOverride(kxCamModeOverride& forced);
    void OnCamMode(kxCamMode& setup);
    void OnAddListener(const kxEntityListener& request);
    void OnDelListener(const kxEntityListener& request);

private:
    // The placement record's movement slots.
    enum Movement : int32_t
    {
        kForwardInput = 0,
        kSideInput = 1,
        kYawInput = 4,
        kPitchInput = 5,
        kFallSpeed = 6,
    };

    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    void LoadModel(const kxString& folder);
    void LoadAnimations(const kxString& folder);
    void LoadSounds(const kxString& folder);
    // The run sounds stopped and rewound, but the one that keeps playing.
    void StopRunSounds(Sound except = SoundCount);
    // Move with no input: the run sounds stop, and the character idles.
    void StandStill();
    // The update's steps.
    void Turn();
    kxVector3 RootMotionStep(float dt);
    bool AdvanceJump(float dt);
    void Collide(kxVector3& position);
    void Die(const kxDamageMessage& damage);
    void SendKillReport(int32_t killerId);
    // The heading only: the rotation's forward axis flattened, as an upright rotation.
    kxQuaternion HeadingRotation() const;

    kxCharacterServices m_services;
    kxCharacterPlacement m_state;
    std::vector<int32_t> m_listeners;
    kxDecal m_shadow;
    kxString m_folder;
    kxCamMode m_cameraSetup;
    int32_t m_playerId = 0;
    int32_t m_driverId = 0;
    int32_t m_cameraId = 0;
    float m_health = kStartHealth;
    float m_maxHealth = kStartHealth;

    std::unique_ptr<kxMeshInstance> m_mesh;
    std::unique_ptr<kxSkeleton> m_skeleton;
    float m_baseHeight = 0.0f;
    bool m_usableModel = false;
    std::array<std::unique_ptr<kxAnimation>, AnimCount> m_animations;
    struct Attack
    {
        std::unique_ptr<kxAnimation> animation;
        kxString sound;
    };
    std::vector<Attack> m_attacks;

    std::array<kxSoundChannelPtr, SoundCount> m_sounds;
    std::vector<kxString> m_hitSounds;
    float m_hitSoundPause = 0.0f;

    std::vector<kxContactPlane> m_planes;
    float m_idleTime = 0.0f;
    bool m_jumping = false;
    float m_jumpTime = 0.0f;
    float m_jumpLength = 0.0f;
    kxAnimation* m_jumpAnimation = nullptr;
    bool m_staggering = false;
    float m_staggerTime = 0.0f;
    float m_bloodCarry = 0.0f;
};
