/*
 * Builds a figure on foot from the files of its folder and answers the scene's messages for it.
 * The constructor loads the model first, because the animations attach to the skeleton made in
 * that step. FillMessageMap routes the messages to their handlers. The placement record m_state
 * links them: the tick update in CharacterMovement.cpp moves and turns it, and the queries, the
 * visibility test and the drawing here read it. Without a video device or audio service the figure
 * still animates and moves, with no mesh or no sound channels.
 */
#include "actors/Character.h"

#include "effects/DecalRenderer.h"
#include "effects/SharedEffects.h"
#include "effects/ViewRay.h"
#include "engine/Engine.h"
#include "engine/core/Format.h"
#include "engine/core/Log.h"
#include "engine/files/FileSource.h"
#include "engine/math/ValueChecks.h"
#include "engine/physics/PhysicsMessages.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/FrameMessages.h"
#include "engine/scene/Scene.h"
#include "engine/sound/Audio.h"
#include "engine/sound/VolumeGroup.h"
#include "render/MeshInstance.h"
#include "render/SkinnedMesh.h"
#include "render/Video.h"
#include "vehicles/EntityCamera.h"
#include "vehicles/EntityKilled.h"
#include "world/EntityQueries.h"
#include "world/WorldMessages.h"
#include "world/game/GameScreen.h"

#include <algorithm>
#include <cmath>

namespace
{

// The files of the animation set, in the order of kxCharacter::Anim.
constexpr const char* kAnimationFiles[kxCharacter::AnimCount] = {
    "Idle_Idle", "Idle",  "Idle_Fire", "RunF",  "RunF_Fire", "RunB", "RunB_Fire", "RunL", "RunR",
    "JumpF",     "JumpB", "JumpL",     "JumpR", "HitH",      "HitL", "DieF",      "DieB",
};
constexpr const char* kSoundFiles[kxCharacter::SoundCount] = {"RunF.WAV", "RunB.WAV", "RunLR.WAV", "Jump.WAV"};

// In world units of 10 per metre, so 25 m and 100 m.
constexpr float kSoundNear = 250.0f;
constexpr float kSoundFar = 1000.0f;
// The shadow: a square this many units across, this far above the ground under the body.
constexpr float kShadowHalfSize = 10.0f;
constexpr float kShadowLift = 1.0f;
constexpr float kShadowRayLength = 1000.0f;

// %hs takes the narrow names of the tables above, %s the wide folder string: "Player\Hero" and
// "1.CAM" give "Player\Hero\1.CAM".
kxString InFolder(const kxString& folder, const char* file)
{
    return FormatWide("%s\\%hs", folder, file);
}

kxMatrix4 Translation(const kxVector3& offset)
{
    kxMatrix4 m;
    m.Translate(offset);
    return m;
}

kxMatrix4 Rotation(const kxQuaternion& q)
{
    kxMatrix4 m;
    MatrixFromQuaternion(m, q);
    return m;
}

} // namespace

kxCharacterServices GetGameCharacterServices()
{
    kxCharacterServices services;
    if (kxGameScreen* screen = kxGameScreen::Get())
    {
        services.physics = &screen->GetWorld().GetPhysicsWorld();
        services.video = screen->GetVideo();
        services.worldParams = &screen->GetWorld();
        services.audio = screen->GetEngine().GetAudio();
        services.effectsGroup = screen->GetServices().GetGameSoundGroup();
    }
    return services;
}

// --- Construction ----------------------------------------------------------------------

kxCharacter::kxCharacter(const kxString& folder, const kxCharacterServices& services)
    : kxPhysicsBox({1.0f, 1.0f, 1.0f}), m_services(services), m_folder(folder)
{
    // The box and the entity are one object, so the character is its own box's owner until the
    // destructor clears the link.
    SetOwner(this);
    AddFlags(FlagTestsNonSolid);
    // LoadModel must run before LoadAnimations, which uses m_skeleton without a check.
    LoadModel(folder);
    LoadAnimations(folder);
    LoadSounds(folder);
    m_cameraSetup = LoadCameraFile(InFolder(folder, "1.CAM"));
    // The order must match the corners set in OnVisTest: u grows with x and v with z. Reordering
    // one list alone would twist the shadow.
    const kxVector2 corners[4] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}};
    std::copy(std::begin(corners), std::end(corners), std::begin(m_shadow.uvs));
}

kxCharacter::~kxCharacter()
{
    // The box leaves the world without telling an owner that is going.
    SetOwner(nullptr);
}

void kxCharacter::LoadModel(const kxString& folder)
{
    kxVideo* video = m_services.video;
    const kxString meshFile = InFolder(folder, "Body.KXM");
    if (video)
    {
        if (video->GetFlags() & kxVideo_HardwareVertexProcessing)
            m_mesh = std::make_unique<kxStaticMeshInstance>(video, meshFile, kxString());
        else
            m_mesh = std::make_unique<kxSkinnedMeshInstance>(video, meshFile);
        if (m_services.worldParams)
            m_mesh->SetParent(m_services.worldParams);
    }
    // Made even without a mesh, because jump lengths, root motion and the idle state all come from
    // the skeleton's animations.
    m_skeleton = std::make_unique<kxSkeleton>(InFolder(folder, "Body.KXSK"), m_mesh.get());
    // Depends on the file alone, so a character built without a video device can still count as
    // usable. Only the bounds check below takes it back.
    m_usableModel = FileExists(meshFile);
    if (!m_mesh)
        return;
    // The box holds the enlarged model; the model stands on its base, half its height down. A
    // model that did not load has inverted bounds, which make no box.
    const kxBox& bounds = m_mesh->GetBox();
    const kxVector3 halfExtents = bounds.halfExtents * kModelScale;
    // The finite test is needed beside the sign tests, because a NaN compares false with
    // everything and would pass them. The centre's height is checked too, as OnRender puts it into
    // the world matrix.
    if (!IsFinite(halfExtents) || halfExtents.x < 0.0f || halfExtents.y < 0.0f || halfExtents.z < 0.0f ||
        !std::isfinite(bounds.centre.y))
    {
        m_usableModel = false;
        return;
    }
    // With all-zero bounds the box keeps the unit size from the constructor, and the model still
    // counts as usable.
    if (bounds.halfExtents != kxVector3::Zero)
        SetBoxSize(halfExtents);
    // Kept at the model's own scale; OnRender multiplies it by kModelScale, so a base height of 10
    // becomes 16.1 units.
    m_baseHeight = bounds.centre.y;
}

void kxCharacter::LoadAnimations(const kxString& folder)
{
    for (int32_t i = 0; i < AnimCount; ++i)
    {
        m_animations[size_t(i)] =
            std::make_unique<kxAnimation>(FormatWide("%s\\%hs.KXA", folder, kAnimationFiles[i]), true);
        // The skeleton is handed a plain pointer; m_animations keeps the ownership.
        m_skeleton->AttachAnimation(m_animations[size_t(i)].get());
    }
    std::vector<kxString> attacks;
    FindFiles(attacks, InFolder(folder, "Attack*.KXA"), true, true);
    for (const kxString& file : attacks)
    {
        Attack attack;
        attack.animation = std::make_unique<kxAnimation>(file, true);
        // Cuts the four characters of ".KXA", so Attack1.KXA is paired with Attack1.WAV in the
        // same folder. Whether that sound exists is not checked here.
        attack.sound = FormatWide("%s.WAV", file.Mid(0, file.Length() - 4));
        m_skeleton->AttachAnimation(attack.animation.get());
        // Moving the record moves only the owning pointer. The animation stays at its address, so
        // the pointer just attached remains valid when the vector grows.
        m_attacks.push_back(std::move(attack));
    }
}

void kxCharacter::LoadSounds(const kxString& folder)
{
    // Without audio the channels stay null, which is why the movement code tests each one before
    // using it. The hit sounds below are only file names, played later by OnDamageMessage.
    if (m_services.audio)
    {
        for (int32_t i = 0; i < SoundCount; ++i)
            m_sounds[size_t(i)] = CreateOwnedSound(m_services.audio, InFolder(folder, kSoundFiles[i]), kSoundNear,
                                                   kSoundFar, m_services.effectsGroup);
    }
    FindFiles(m_hitSounds, InFolder(folder, "Hit*.WAV"), true, true);
}

void kxCharacter::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnSceneAdd>(kxSceneAdd_Type());
    map.On<&ThisClass::OnSceneDel>(kxSceneDel_Type());
    map.On(kxUpdate_Type(), [](ThisClass& self, float dt) { self.OnUpdate(dt); });
    map.On<&ThisClass::OnVisTest>(kxVisTest_Type());
    map.On<&ThisClass::OnRender>(kxRender_Type());
    map.On<&ThisClass::OnContact>(kxContact_Type());
    map.On<&kxEntity::OnDestroy>(kxGameReset_Type());
    map.On<&ThisClass::OnOrientation>(kxOrientation_Type());
    map.On<&ThisClass::OnGetGeometry>(kxGetGeometry_Type());
    map.On<&ThisClass::OnTargetMessage>(kxTargetMessage_Type());
    map.On<&ThisClass::OnDamageMessage>(kxDamageMessage_Type());
    map.On<&ThisClass::OnExtDamageMessage>(kxExtDamageMessage_Type());
    map.On<&ThisClass::OnCamOrientation>(kxCamOrientation_Type());
    map.On<&ThisClass::OnCamModeOverride>(kxCamModeOverride_Type());
    map.On<&ThisClass::OnCamMode>(kxCamMode_Type());
    map.On<&ThisClass::OnAddListener>(kxAddEntityListener_Type());
    map.On<&ThisClass::OnDelListener>(kxDelEntityListener_Type());
}

// --- Links and state -------------------------------------------------------------------

void kxCharacter::SetLinks(int32_t playerId, int32_t driverId, int32_t cameraId)
{
    m_playerId = playerId;
    m_driverId = driverId;
    m_cameraId = cameraId;
}

// Stores both values as given. Setting health to 0 makes the character count as dead, but plays no
// death animation and sends no kill report; those come from Die.
void kxCharacter::SetHealth(float health, float maxHealth)
{
    m_health = health;
    m_maxHealth = maxHealth;
}

bool kxCharacter::PlayAnimationIfNew(kxAnimation* animation, float startTime, int32_t loops, float fadeInTime,
                                     float speed)
{
    // With nothing playing, the animation starts even if it equals the current one. Move relies on
    // the result: it rewinds and starts a run sound only when the run animation has just begun,
    // not on every call.
    if (!m_skeleton->GetPlaying().empty() && m_skeleton->GetCurrentAnimation() == animation)
        return false;
    m_skeleton->PlayAnimation(animation, startTime, loops, fadeInTime, speed);
    return true;
}

// Takes row 2 of the matrix as the forward axis, drops its height and rebuilds an upright basis. A
// forward of (0, 0.6, 0.8) becomes (0, 0, 1). Turn gives the result to the box, while
// m_state.orientation keeps the pitch.
kxQuaternion kxCharacter::HeadingRotation() const
{
    kxMatrix4 rotation;
    MatrixFromQuaternion(rotation, m_state.orientation);
    kxVector3 forward(rotation.m[2][0], 0.0f, rotation.m[2][2]);
    forward.Normalize();
    kxMatrix4 basis;
    BasisFromDirectionWorldUp(forward, basis);
    kxQuaternion heading;
    heading.FromMatrix(basis);
    return heading;
}

// --- Scene -----------------------------------------------------------------------------

void kxCharacter::OnSceneAdd()
{
    AddToWorld(m_services.physics);
    m_skeleton->PlayAnimation(GetAnimation(Idle), 0.0f, -1, 0.0f, 1.0f);
}

void kxCharacter::OnSceneDel()
{
    RemoveFromWorld(m_services.physics);
    // Once out of the scene, no update or movement input may come to end a looping run sound.
    StopRunSounds();
}

// --- Queries ---------------------------------------------------------------------------

void kxCharacter::OnOrientation(kxOrientation& query)
{
    query.position = m_state.position;
    query.rotation = m_state.orientation;
}

void kxCharacter::OnGetGeometry(kxGetGeometry& query)
{
    query.object = this;
}

void kxCharacter::OnTargetMessage(kxTargetMessage& query)
{
    query.object = this;
    query.position = m_state.position;
    query.rotation = m_state.orientation;
    // The character is moved by setting positions, so it reports no velocity even while it runs.
    query.velocity = kxVector3::Zero;
    query.health = m_health;
    query.maxHealth = m_maxHealth;
    query.radius = 10.0f;
    query.priority = 0.5f;
}

void kxCharacter::OnCamOrientation(kxCamOrientation& pose)
{
    // This position trails the body: each update closes 5 * dt of the gap, a tenth of it at a step
    // of 0.02 seconds.
    pose.position = m_state.cameraPosition;
    pose.orientation = m_state.orientation;
    pose.cameraFrame = m_state.orientation;
}

void kxCharacter::OnCamModeOverride(kxCamModeOverride& forced)
{
    // Mode 0 is also the one in which OnUpdate gives the camera this character's field of view.
    forced.mode = 0;
}

void kxCharacter::OnCamMode(kxCamMode& setup)
{
    setup.orientation = m_cameraSetup.orientation;
    setup.lookAt = m_cameraSetup.lookAt;
}

void kxCharacter::OnAddListener(const kxEntityListener& request)
{
    // An id is kept once, so a listener hears one report per death and a single removal is enough.
    if (std::find(m_listeners.begin(), m_listeners.end(), request.listenerId) == m_listeners.end())
        m_listeners.push_back(request.listenerId);
}

void kxCharacter::OnDelListener(const kxEntityListener& request)
{
    auto found = std::find(m_listeners.begin(), m_listeners.end(), request.listenerId);
    if (found != m_listeners.end())
        m_listeners.erase(found);
}

void kxCharacter::SendKillReport(int32_t killerId)
{
    kxEntityKilled report;
    // A death with no attacker, id 0, is reported as the victim's own kill.
    report.killerId = killerId != 0 ? killerId : GetId();
    report.victimId = GetId();
    // A listener may leave the list while it hears the report.
    const std::vector<int32_t> listeners = m_listeners;
    for (int32_t listener : listeners)
    {
        kxEntityKilled copy = report;
        SendEntityKilled(GetScene(), listener, copy);
    }
}

// --- Visibility and drawing ------------------------------------------------------------

void kxCharacter::OnVisTest(kxVisTestData& test)
{
    if (!m_state.active)
    {
        test.inView = 0;
        return;
    }
    test.inView = 1;

    const kxVector3 body = kxPhysicsBox::GetPosition();
    // Starting from the body's position gives the shadow a defined place even when there is no
    // view ray.
    kxVector3 ground = body;
    if (kxViewRay* ray = kxViewRay::Get())
    {
        ray->Point(body, {0.0f, -1.0f, 0.0f});
        ray->Cast(kShadowRayLength, ground, this);
    }
    const float y = ground.y + kShadowLift;
    // The corners reach 10 units to each side, a square of 20 by 20 that stays aligned to the
    // world axes however the character turns.
    m_shadow.corners[0] = {ground.x - kShadowHalfSize, y, ground.z - kShadowHalfSize};
    m_shadow.corners[1] = {ground.x - kShadowHalfSize, y, ground.z + kShadowHalfSize};
    m_shadow.corners[2] = {ground.x + kShadowHalfSize, y, ground.z - kShadowHalfSize};
    m_shadow.corners[3] = {ground.x + kShadowHalfSize, y, ground.z + kShadowHalfSize};
    if (kxSharedEffects* effects = kxSharedEffects::Get())
    {
        m_shadow.material = &effects->GetFigureShadowMaterial();
        m_shadow.Queue(effects->GetDecalRenderer());
    }
}

void kxCharacter::OnRender(const kxRenderPass& pass)
{
    if (pass.pass < kFirstPass)
        return;
    const float base = kModelScale * m_baseHeight;
    kxMatrix4 world;
    world.Scale(kModelScale, kModelScale, kModelScale);
    world = world.Multiplied(Rotation(kxPhysicsBox::GetOrientation()));
    // A living model is lowered by base, so that its middle sits at the box's position. For a dead
    // one this lift cancels that lowering and the model's own origin lands there instead, matching
    // the box that Collide tests lying down.
    if (m_health == 0.0f)
        world = world.Multiplied(Translation({0.0f, base, 0.0f}));
    world = world.Multiplied(Translation({0.0f, -base, 0.0f}));
    // The half turn points the model along the orientation's negative z, the direction
    // RootMotionStep walks. It must come before the move to the position, or it would swing the
    // figure around the world's origin.
    const kxMatrix4 halfTurn = Rotation(QuaternionFromAxisAngle(kxVector3::AxisY, kxPi));
    world = world.Multiplied(halfTurn).Multiplied(Translation(m_state.position));
    // Pass 21 becomes the skeleton's pass 1.
    m_skeleton->Draw(world, pass.pass - (kFirstPass - 1), 0);
}
