/*
 * Drives a pedestrian that follows, shoots at or punches a target by order. A kxPedScript sets the
 * mode and the target; Behave then asks the target for its position and health, chooses the
 * animation state and decides whether to fire. That decision is shared through m_firing and
 * m_burstOn and takes effect on the next update, when the mounts are timed first and FireShots
 * then sends bullets or rockets from the bones. The base update runs last and does the moving.
 * Bones advance in OnVisTest, so shots and blows use the pose left by the latest visibility test
 * that advanced them.
 */
#include "actors/ScriptPed.h"

#include "effects/DecalRenderer.h"
#include "effects/ViewRay.h"
#include "effects/debris/Shell.h"
#include "effects/projectiles/Bullet.h"
#include "effects/projectiles/Projectile.h"
#include "engine/core/Random.h"
#include "engine/math/Camera.h"
#include "engine/physics/PhysicsMessages.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/FrameMessages.h"
#include "engine/scene/Scene.h"
#include "engine/sound/Audio.h"
#include "engine/sound/SoundChannel.h"
#include "render/Animation.h"
#include "render/MeshInstance.h"
#include "render/Shader.h"
#include "render/Skeleton.h"
#include "render/Texture.h"
#include "vehicles/CameraFile.h"
#include "vehicles/EntityCamera.h"
#include "vehicles/EntityKilled.h"
#include "world/EntityQueries.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr uint32_t kFrightDetectorCategory = 0x6010;
constexpr uint32_t kFrightDetectorCollide = 0x1000;
constexpr float kPistolDelay = 0.1725f;
constexpr float kGunInterval = 0.05f;
constexpr float kSightInterval = 0.25f;
constexpr float kSightRange = 10000.0f;
constexpr float kPursuitRangeSq = 1e6f; // 1000 units
constexpr float kPointBlankSq = 1e4f;   // 100 units
constexpr float kVisibleMargin = 4000.0f;
const kxVector3 kGunOffset(0.0f, 13.0f, 4.5f);

kxVector3 Horizontal(kxVector3 v)
{
    v.y = 0.0f;
    return v.Normalized();
}

// Expects a unit direction. Each axis moves by at most 0.04, so the sum is off by at most about
// 0.069, which is a spread of some 4 degrees; the result is brought back to unit length.
kxVector3 Jittered(const kxVector3& direction)
{
    kxVector3 jittered = direction + kxVector3(RandomRange(-0.04f, 0.04f), RandomRange(-0.04f, 0.04f),
                                                RandomRange(-0.04f, 0.04f));
    return jittered.Normalized();
}

} // namespace

// Gives null without a decal renderer; QueueGroundQuad skips a quad that has no material, so the
// glow is then simply not drawn.
kxDecalMaterial* PedFireGlowMaterial(kxDecalRenderer* decals)
{
    return decals ? decals->SharedMaterial("PedFireGlow", kxString("kxDecal_Add.KXS"), kxString("PedFire.KXT"))
                  : nullptr;
}

void kxScriptPed::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnSceneAdd>(kxSceneAdd_Type());
    map.On<&ThisClass::OnSceneDel>(kxSceneDel_Type());
    map.On<&ThisClass::OnPedScript>(kxPedScript_Type());
    map.On<&ThisClass::OnUpdate>(kxUpdate_Type());
    map.On<&ThisClass::OnVisTest>(kxVisTest_Type());
    map.On<&ThisClass::OnRender>(kxRender_Type());
    map.On<&ThisClass::OnOrientation>(kxOrientation_Type());
    map.On<&ThisClass::OnGetGeometry>(kxGetGeometry_Type());
    map.On<&ThisClass::OnTargetMessage>(kxTargetMessage_Type());
    map.On<&ThisClass::OnDamageMessage>(kxDamageMessage_Type());
    // Both camera messages are accepted and have no effect here.
    map.On<&EmptyHandler>(kxCamModeOverride_Type());
    map.On<&EmptyHandler>(kxCamMode_Type());
    map.On<&ThisClass::OnAddEntityListener>(kxAddEntityListener_Type());
    map.On<&ThisClass::OnDelEntityListener>(kxDelEntityListener_Type());
    map.On<&ThisClass::OnCollision>(kxCollision_Type());
}

// m_ownNodes gets its two nodes here and keeps that size: m_previous, m_next and m_targetNodeRef
// refer to it by graph pointer and index, and index 1 has to exist before the first command
// arrives.
kxScriptPed::kxScriptPed(const kxPedServices& services, const kxPedestrianKindPtr& kind)
    : kxSmartPed(services), m_fright(services.physics), m_ownNodes(2)
{
    // Must come first: it builds the skeleton that the animations below attach to, and sets
    // defaults such as the maximum health of 25 that this constructor then replaces.
    SetUp(kind);
    for (kxAnimation* animation : {kind->standShoot.get(), kind->walkShoot.get(), kind->runShoot.get(),
                                   kind->walkLeftShoot.get(), kind->walkRightShoot.get(), kind->launch.get()})
        m_skeleton->AttachAnimation(animation);
    m_maxHealth = 50.0f;
    m_animateAlways = true;
    // SetUp left the state at PedState_None, so this call really starts the idle animation instead
    // of returning early for an unchanged state.
    kxSmartPed::SetState(PedState_Idle);
    if (services.video)
    {
        m_flame = std::make_unique<kxStaticMeshInstance>(services.video, kxString("Models\\PlayerFlame.KXM"), kxString());
        if (services.worldParams)
            m_flame->SetParent(services.worldParams);
        m_flameFader = m_flame->GetShaderVariable(kxString("AlphaFader"), 0, true);
    }
    // Half of these pedestrians, by chance, close in to punch; SetBrawler can change it later.
    m_brawler = kxRand() % 2 == 1;
    kxPhysicsSphere& sphere = m_fright.GetSphere();
    sphere.SetRayLength(kFrightRadius);
    sphere.SetCategoryBits(kFrightDetectorCategory);
    sphere.SetCollideBits(kFrightDetectorCollide);
    // Stays off until FiringSounds begins a burst.
    sphere.Disable();
    m_skeleton->AttachAnimation(kind->pray.get());
    // Walk multiplies the squared arrival radius by this, so 5 makes the radius itself about 2.24
    // times as large.
    m_arrivalScale = 5.0f;
    m_glow.material = PedFireGlowMaterial(services.decals);
}

kxScriptPed::~kxScriptPed() = default;

void kxScriptPed::Spawn(const kxVector3& position, const kxQuaternion& rotation)
{
    SetPosition(position);
    SetRotation(rotation);
    if (m_services.scene)
        m_services.scene->AddEntity(this);
}

// --- Life cycle ---

void kxScriptPed::OnSceneAdd()
{
    // The base version is not called: it would move the pedestrian to its path node when both
    // nodes are set, and Spawn has already placed it.
    if (m_services.physics)
        m_box.AddToWorld(m_services.physics);
    m_box.Enable();
    // Health starts from the maximum here, so a health value set before the entity enters the
    // scene is overwritten.
    m_health = m_maxHealth;
    m_falling = false;
    if (!m_kind->gunSounds.empty() && m_services.audio)
    {
        const kxString& sound = m_kind->gunSounds[size_t(kxRand()) % m_kind->gunSounds.size()];
        m_gunSound = CreateOwnedSound(m_services.audio, sound, 100.0f, 2000.0f, m_services.effectsGroup);
    }
}

void kxScriptPed::OnSceneDel()
{
    kxSmartPed::OnSceneDel();
    m_gunSound.reset();
}

// Praying has its own entry because the base switch has no case for it; StartPraying plays the
// voice and the animation.
void kxScriptPed::SetState(int32_t state)
{
    if (state == PedState_Pray)
        StartPraying();
    else
        kxSmartPed::SetState(state);
}

// Reacts only to near-vertical surfaces: a normal with |y| below 0.1 is within about 6 degrees of
// horizontal. The new node replaces m_next, which GetTargets uses as the goal while strafing, or
// in other states when no target answers.
void kxScriptPed::OnWallContact(const kxVector3& normal, float)
{
    kxPedNode found;
    if (std::fabs(normal.y) < 0.1f && PickFleeNode(found))
        m_next = found;
}

// --- Commands ---

void kxScriptPed::OnPedScript(const kxPedScript& script)
{
    // 1.
    if (script.setMode)
    {
        m_mode = script.mode;
        if (m_mode == PedMode_Dead)
        {
            Die(false);
            // Die has just started a fall; this cancels it, so a pedestrian killed by command
            // stays at its present height.
            StopFalling();
        }
        else
            SetState(PedState_Idle);
    }
    // 2.
    m_customAnimationOn = script.customAnimationOn != 0;
    // Kept as a bare pointer, so the animation must live as long as this pedestrian may play it.
    // Standing mode starts it right below; the walking, firing and praying modes start it from
    // Behave.
    m_customAnimation = script.customAnimation;
    if (m_mode == PedMode_Stand && m_customAnimationOn && m_customAnimation)
        m_skeleton->PlayAnimation(m_customAnimation, 0.0f, -1, 1.0f, 1.0f);
    // 3.
    if (script.setHealth)
        m_health = script.health;
    // Health and maximum are independent and not clamped to each other: raising only the maximum
    // from 50 to 200 leaves the health at 50.
    if (script.setMaxHealth)
        m_maxHealth = script.maxHealth;
    // 4.
    if (script.targetId != 0)
        m_targetId = script.targetId;
    // 5. The walk to the target runs from here to the target node, which the target's position
    // moves every update. A repeated command does not link the nodes twice.
    m_ownNodes[0].position = GetPosition();
    m_previous = {&m_ownNodes, 0};
    if (m_targetId != 0)
    {
        std::vector<int32_t>& links = m_ownNodes[0].links;
        if (std::find(links.begin(), links.end(), 1) == links.end())
            links.push_back(1);
        // Node 1 never gets a link of its own, so when Walk arrives there it finds nowhere further
        // to go and switches to idle.
        m_next = {&m_ownNodes, 1};
    }
    m_targetNodeRef = {&m_ownNodes, 1};
}

// --- Update ---

void kxScriptPed::OnUpdate(const float& tick)
{
    // 1.
    const kxCamera* camera = MainCamera();
    if (m_state == PedState_Dead && camera &&
        VectorLengthSquared(GetPosition() - camera->GetPosition()) > kRemoveDistance * kRemoveDistance)
    {
        // A body is removed only when a main camera exists and is more than 4000 units away;
        // without a camera it stays. Nothing below may run after Destroy.
        Destroy();
        return;
    }
    // 2.
    UpdateMountActivity(tick);
    // 3.
    if (m_state == PedState_Dead)
    {
        if (m_gunSound)
            m_gunSound->Stop();
        m_fright.GetSphere().Disable();
        // Cleared here so that the mount pass of the next update, which runs before this branch,
        // switches the mounts off and the muzzle flames with them.
        m_firing = false;
        // The base update still has to run for a dead pedestrian, since it is what lets the body
        // fall.
        kxSmartPed::OnUpdate(tick);
        return;
    }
    // 4.
    if (m_firing && !m_meleeActive && !m_aimPending)
        FireShots(tick);
    // 5.
    if (m_meleeActive)
        MeleeStep(tick);
    // 6.
    Behave(tick);
    // 7. A praying pedestrian faces its target; without one it keeps its heading.
    if (m_state == PedState_Pray)
    {
        kxOrientation target;
        if (m_targetId && GetScene() && SendOrientation(GetScene(), m_targetId, target))
            m_watchPoint = target.position;
        else
            m_watchPoint = GetPosition() + GetAxis(2);
        kxVector3 direction = m_watchPoint - GetPosition();
        direction.y = 0.0f;
        // A target straight above or at the same spot leaves no horizontal direction to face, so
        // the heading is kept. Otherwise the turn covers a share of 3 * tick of what remains: 6
        // percent for a tick of 0.02.
        if (direction.LengthSquared() > 0.0f)
            SetRotation(InterpolateQuaternion(m_rotation, FacingRotation(direction), 3.0f * tick));
    }
    // 8.
    if (GetScene())
        FiringSounds(tick);
    // The detector does not follow by itself; it is moved here even while disabled, so that a
    // burst starts with it in the right place.
    m_fright.GetSphere().SetPosition(GetPosition());
    // 9.
    kxSmartPed::OnUpdate(tick);
}

// Zero when no animation is current. Both the shot timing and the melee timing rest on it, so
// callers have to start the animation they mean to measure first.
float kxScriptPed::CycleLength() const
{
    const kxAnimation* current = m_skeleton->GetCurrentAnimation();
    return current ? current->GetLength(true) : 0.0f;
}

// Called again on each update that keeps firing, but only the first one after a pause sets the
// timers. Behave and ArmedPursuit choose the state before calling, so the cycle measured is that
// of the shooting animation. With a cycle of 1.0 the pistol waits 0.1725 and the bazooka 0.5; Gun
// mounts are governed by the bursts instead.
void kxScriptPed::StartFiring(const kxVector3&)
{
    m_firing = true;
    if (m_wasFiring)
        return;
    const float cycle = CycleLength();
    for (WeaponMount& mount : m_mounts)
    {
        if (mount.kind == Pistol)
        {
            mount.active = false;
            mount.timer = cycle * kPistolDelay;
        }
        else if (mount.kind == Bazooka)
        {
            mount.active = false;
            mount.timer = cycle * 0.5f;
        }
    }
}

// Decides which mounts are active. For a pistol or bazooka that means a shot is due, and FireShots
// clears the flag once it has fired. For a Gun it only lights the flame and the glow: its bullets
// depend on m_burstOn, not on this flag.
void kxScriptPed::UpdateMountActivity(float tick)
{
    for (WeaponMount& mount : m_mounts)
    {
        if (!m_firing || m_meleeActive)
        {
            // Leaving off fire, or throwing a punch, must put the flame out at once, whatever the
            // timers say.
            mount.active = false;
            continue;
        }
        if (mount.kind == Gun)
        {
            if (!m_burstOn)
            {
                mount.active = false;
                continue;
            }
            mount.timer -= tick;
            if (mount.timer <= 0.0f)
            {
                mount.active = !mount.active; // the muzzle flickers
                // Each flicker lasts between 25 and 75 thousandths of a second.
                mount.timer = RandomRange(0.025f, 0.075f);
            }
            continue;
        }
        mount.timer -= tick;
        if (mount.timer <= 0.0f)
            mount.active = true;
    }
}

void kxScriptPed::EjectShell()
{
    if (!m_services.shells)
        return;
    const kxVector3 throwDirection(RandomRange(-0.25f, 0.25f) - 0.5f, RandomRange(-0.25f, 0.25f) + 1.0f,
                                   RandomRange(-0.25f, 0.25f));
    const kxVector3 velocity = throwDirection.Normalized().Rotated(m_rotation.ToMatrix4()) * 100.0f;
    const kxVector3 spin(RandomRange(-10.0f, 10.0f), RandomRange(-10.0f, 10.0f), RandomRange(-10.0f, 10.0f));
    m_services.shells->Create(GetPosition(), kxQuaternion(), velocity, spin, nullptr);
}

// OnUpdate calls this only while firing with no blow under way and no aim pending, because the
// muzzle is read from the bones as they stand now. The mount is carried to model space by its bone
// first and to the world second; the order cannot be swapped.
void kxScriptPed::FireShots(float tick)
{
    const kxMatrix4 world = GetWorldTransform();
    const kxShooter shooter{GetId(), &m_box};
    const float cycle = CycleLength();
    for (WeaponMount& mount : m_mounts)
    {
        kxVector3 muzzle = mount.position;
        kxVector3 direction = mount.direction;
        m_skeleton->TransformByBone(mount.bone, muzzle, direction);
        muzzle = muzzle.Transform(world);
        direction = direction.Rotated(world).Normalized();
        if (mount.kind == Pistol && mount.active)
        {
            if (m_services.bullets)
                m_services.bullets->CreateFromLine(shooter, muzzle, Jittered(direction), true, 1.0f);
            EjectShell();
            mount.active = false;
            // Adding the cycle instead of assigning it keeps the overshoot: a timer at -0.01 with
            // a cycle of 1.0 becomes 0.99, so the shots stay in step with the animation.
            mount.timer += cycle; // one shot per cycle of the animation
        }
        else if (mount.kind == Bazooka && mount.active)
        {
            if (m_services.rockets)
                m_services.rockets->LaunchAtTarget(shooter, muzzle, direction, 0.0f, m_targetId);
            mount.active = false;
            mount.timer += cycle;
        }
        else if (mount.kind == Gun && m_burstOn)
        {
            m_gunTime += tick;
            // Time is paid off in steps of 0.05, which gives twenty shots a second at any frame
            // rate. From 0.08, a tick of 0.05 makes 0.13: one shot, back to 0.08. A tick of 0.2
            // makes 0.28: four shots, again down to 0.08.
            while (m_gunTime > 0.1f)
            {
                if (m_services.bullets)
                    m_services.bullets->CreateFromLine(shooter, muzzle, Jittered(direction), true, 0.25f);
                EjectShell();
                m_gunTime -= kGunInterval;
            }
        }
    }
}

// Carries the limb spheres along with the bones and tests them by hand. Hits come back through
// OnContact, which deals the damage and uses m_hitList to strike each entity once per blow.
void kxScriptPed::MeleeStep(float tick)
{
    m_meleeTime -= tick;
    // Worked out before the loop but acted on after it, so the last step of a blow still tests for
    // hits.
    const bool ends = m_meleeTime <= 0.0f;
    const kxMatrix4 world = GetWorldTransform();
    for (LimbSphere& limb : m_limbs)
    {
        kxVector3 point = limb.centreOffset;
        m_skeleton->TransformPointByBone(limb.bone, point);
        limb.sphere->SetPosition(point.Transform(world));
        if (!m_services.physics)
            continue;
        // Enabled just for this one query; between blows the spheres have to stay out of other
        // collision work.
        limb.sphere->Enable();
        m_services.physics->CollideObject(limb.sphere.get());
        limb.sphere->Disable();
    }
    if (!ends)
        return;
    m_meleeActive = false;
    // The blow played once and holds its last key, the arm hanging: a pedestrian standing to
    // fire takes up its aim again at once, or its gun would fire where the blow left the arm, up
    // at the sky through the punch and then at its own feet.
    if (m_state == PedState_StandShoot && m_kind->standShoot)
    {
        m_skeleton->PlayAnimation(m_kind->standShoot.get(), 0.0f, -1, 0.0f, 1.0f);
        // Holds FireShots back until OnVisTest has moved the skeleton out of the blow's last pose.
        m_aimPending = true;
    }
}

// A fixed point 13 units above the feet and 4.5 ahead, turned with the body. It serves aiming and
// sight only; bullets leave from the mounts on the bones.
kxVector3 kxScriptPed::GunPoint() const
{
    return GetPosition() + kGunOffset.Rotated(m_rotation.ToMatrix4());
}

// Does nothing while a blow is under way, so Behave may call it on each update within reach.
void kxScriptPed::StartMelee()
{
    const kxPedestrianKind& kind = *m_kind;
    if (m_meleeActive || kind.attacks.empty())
        return;
    m_meleeActive = true;
    // A new blow may hit entities that the last one already struck.
    m_hitList.clear();
    const size_t index = size_t(kxRand()) % kind.attacks.size();
    // The high attacks are taken to stand first in the list: with 2 high ones among 5, indices 0
    // and 1 give height 1 and indices 2 to 4 give height 2. OnContact passes the value on with the
    // damage.
    m_hitHeight = index < kind.highAttacks.size() ? 1 : 2;
    m_skeleton->PlayAnimation(kind.attacks[index], 0.0f, 1, 0.25f, 1.0f);
    if (m_services.audio)
    {
        const float volume = m_services.effectsGroup ? m_services.effectsGroup->GetVolume() : 1.0f;
        // attackSounds runs parallel to attacks and needs an entry for each of them.
        m_services.audio->PlaySound3D(kind.attackSounds[index], GetPosition(), 100.0f, 500.0f, volume, nullptr);
    }
    // Relies on the blow having become the current animation above. A zero length ends the melee
    // at the next MeleeStep.
    m_meleeTime = CycleLength() > 0.0f ? m_skeleton->GetCurrentAnimation()->GetLength(false) : 0.0f;
}

// Works in order: is the target worth following, has firing to stop, how near is it, which state
// fits, and should it fire. m_moveAlways carries the first answer to the base update as well,
// which calls Walk while it is set, so even a standing pedestrian turns towards its target.
void kxScriptPed::Behave(float tick)
{
    if (!GetScene() || !m_targetId)
        return;
    kxTargetMessage target;
    if (!SendTargetMessage(GetScene(), m_targetId, target))
        return;
    // 1. Whether the target is still worth following: alive and in sight.
    if (target.maxHealth == 0.0f || !target.object)
        m_moveAlways = true;
    else if (target.health == 0.0f)
        m_moveAlways = false;
    else
    {
        m_lineOfSightTimer -= tick;
        if (m_lineOfSightTimer < 0.0f)
        {
            kxViewRay* ray = m_services.viewRay;
            if (ray)
            {
                // The ray goes for the middle of the target's own shape: a car answers its centre
                // of mass, which lies under the road, where the ray would meet the street first.
                const kxVector3 eye = GetPosition() + kxVector3(0.0f, 10.0f, 0.0f);
                const kxVector3 seen = target.object->GetBoundingBox().centre;
                ray->Point(eye, (seen - eye).Normalized());
                m_moveAlways = ray->TestLineOfSight(false, kSightRange, target.object, &m_box);
            }
            else
                m_moveAlways = true;
            // The ray is cast about four times a second; between tests the last answer stands.
            m_lineOfSightTimer = kSightInterval;
        }
    }
    // 2.
    m_wasFiring = m_firing;
    // Only StartFiring sets this again, so the ways out below that skip it also stop the fire. The
    // old value is saved first because StartFiring needs it to tell a new start from a continued
    // one.
    m_firing = false;
    // 3.
    if (!m_moveAlways)
    {
        SetState(PedState_Idle);
        return;
    }
    // 4.
    m_ownNodes[1].position = target.position;
    m_targetPosition = target.position;
    const kxVector3 position = GetPosition();
    const float dx = target.position.x - position.x;
    const float dz = target.position.z - position.z;
    // Heights are left out, so a target reported at its middle or on a slope does not seem further
    // away than it is on the ground.
    const float distanceSq = dx * dx + dz * dz;
    const float radius = target.radius;
    const bool firingMode = m_mode == PedMode_StandFire || m_mode == PedMode_WalkFire || m_mode == PedMode_RunFire;
    // With a target radius of 0.5, a walking or running brawler that fires comes as near as 1.5
    // units, while the others stop at 5.5.
    float margin = m_brawler && (m_mode == PedMode_WalkFire || m_mode == PedMode_RunFire) ? 1.0f : 5.0f;
    bool close = m_brawler;
    if (firingMode && distanceSq < (radius + 1.0f) * (radius + 1.0f))
    {
        // Anyone in a firing mode who is practically touching the target punches, brawler or not.
        close = true;
        margin = 1.0f;
    }
    // 5.
    const bool outOfReach = !m_meleeActive && distanceSq > (margin + radius) * (margin + radius);
    // Never true during a blow, so the pedestrian stands still until the blow is over.
    if (outOfReach)
    {
        switch (m_mode)
        {
        case PedMode_Walk:
            SetState(PedState_Walk);
            break;
        case PedMode_Run:
            SetState(PedState_Run);
            break;
        case PedMode_StandFire:
            SetState(PedState_StandShoot);
            break;
        case PedMode_WalkFire:
            SetState(PedState_WalkShoot);
            break;
        case PedMode_RunFire:
            SetState(PedState_RunShoot);
            break;
        case PedMode_Pray:
            SetState(PedState_Pray);
            break;
        default:
            break;
        }
        const bool customModes = m_mode == PedMode_Walk || m_mode == PedMode_Run || firingMode || m_mode == PedMode_Pray;
        // The comparison keeps the animation from starting over on each update. It comes after the
        // switch because a change of state has just started that state's own animation, which this
        // replaces.
        if (customModes && m_customAnimationOn && m_customAnimation &&
            m_skeleton->GetCurrentAnimation() != m_customAnimation)
            m_skeleton->PlayAnimation(m_customAnimation, 0.0f, -1, 1.0f, 1.0f);
    }
    else if (m_mode == PedMode_Walk || m_mode == PedMode_Run)
        SetState(PedState_Idle);
    else
    {
        // Set before StartMelee, whose attack animation would otherwise be replaced. While the
        // state stays the same, later calls return early and leave the blow playing.
        SetState(PedState_StandShoot);
        if (close)
            StartMelee();
    }
    // 6.
    if (firingMode)
        StartFiring(Horizontal(target.position - GunPoint()));
    else if (m_mode == PedMode_ArmedPursuit)
        ArmedPursuit(target.position);
}

// Beyond 1000 units it idles. Nearer, it may first strafe until its path lines up with the target,
// then runs and shoots, and inside 100 units it stands and shoots.
void kxScriptPed::ArmedPursuit(const kxVector3& target)
{
    if (VectorLengthSquared(target - GetPosition()) >= kPursuitRangeSq)
    {
        SetState(PedState_Idle);
        return;
    }
    const kxVector3 gun = GunPoint();
    // The aim is flat while the length below is the full distance, height included.
    const kxVector3 aim = Horizontal(target - gun);
    const float length = VectorLength(target - gun);
    const bool shooting = m_state == PedState_RunShoot || m_state == PedState_StandShoot;
    // Needs a shooting state already, so a pedestrian that is still idle or strafing goes through
    // the approach below first.
    if (shooting && VectorLengthSquared(target - GetPosition()) < kPointBlankSq)
    {
        SetState(PedState_StandShoot);
        StartFiring(aim);
        return;
    }
    if (m_services.viewRay)
    {
        m_services.viewRay->Point(gun, aim);
        if (m_services.viewRay->TestLineOfSight(shooting, length, nullptr, &m_box))
        {
            SetState(PedState_Idle);
            return;
        }
    }
    if (m_firstApproach)
    {
        const PathNode* next = m_next.Get();
        const kxVector3 along = next ? (GetPosition() - next->position).Normalized() : aim;
        // 0.95 is the cosine of about 18 degrees. The sign is dropped because the line to the node
        // may run with or against the aim. Without a next node the aim is compared with itself,
        // which gives 1 and starts the run at once.
        if (std::fabs(along.Dot(aim)) > 0.95f)
        {
            SetState(PedState_RunShoot);
            // Nothing sets this back, so the strafing approach happens only before the first run.
            m_firstApproach = false;
        }
        else
            SetState(PedState_StrafeShoot);
    }
    else
        SetState(PedState_RunShoot);
    StartFiring(aim);
}

// Keeps the rhythm of the bursts as well as the sound: m_burstOn, which this method switches,
// decides whether Gun mounts shoot and flicker, and whether the fright detector is on.
void kxScriptPed::FiringSounds(float tick)
{
    if (!m_firing)
    {
        if (m_gunSound)
            m_gunSound->Stop();
        return;
    }
    if (!m_shoutPlayed && PedScreamCooldown < 0.0f && !m_kind->shoutSounds.empty())
    {
        // One shout in a lifetime. It waits for the shared cooldown but does not restart it.
        m_shoutPlayed = true;
        PlaySound(m_kind->shoutSounds[size_t(kxRand()) % m_kind->shoutSounds.size()], 250.0f, 1000.0f);
    }
    m_burstTimer -= tick;
    if (m_burstTimer <= 0.0f)
    {
        // Bursts and pauses each last between 0.5 and 1.5 seconds. The timer starts at zero, so
        // the first firing update opens with a burst.
        m_burstTimer = RandomRange(0.5f, 1.5f);
        m_burstOn = !m_burstOn;
        if (m_burstOn)
            m_fright.GetSphere().Enable();
        else
            m_fright.GetSphere().Disable();
    }
    if (!m_gunSound)
        return;
    if (m_burstOn)
    {
        m_gunSound->SetPosition(GetPosition());
        // The looped sound is started only when silent; starting it on each update would cut it
        // back to its beginning.
        if (!m_gunSound->IsPlaying())
            m_gunSound->Play(true);
    }
    else
        m_gunSound->Stop();
}

// --- Drawing ---

void kxScriptPed::OnVisTest(kxVisTestData& test)
{
    if (!test.camera)
    {
        test.inView = 0;
        return;
    }
    const bool dead = m_state == PedState_Dead;
    const kxCamera* main = MainCamera();
    // Several cameras may test in one frame, and only the main one may advance the bones, or the
    // animation would run too fast. It happens before the visibility tests because bullets leave
    // from the bones even when the pedestrian is off screen.
    if ((!main || test.camera == main) && !GamePaused())
    {
        m_skeleton->Update(EngineFrameTime());
        m_aimPending = false;
    }
    kxBox bounds;
    // A lying body no longer fits the upright collision box, so a fixed box of 50 units each way
    // around the model is used.
    if (dead)
        bounds = {GetModelOrigin(), kxVector3(50.0f, 50.0f, 50.0f)};
    else
    {
        const kxPhysicsObject::BoundingBox box = m_box.GetBoundingBox();
        bounds = {box.centre, box.halfExtents};
    }
    // For a body the half diagonal is about 86.6, so it drops out beyond roughly 4086.6 units.
    if (VectorLength(bounds.centre - test.camera->GetPosition()) > VectorLength(bounds.halfExtents) + kVisibleMargin ||
        !test.camera->GetFrustum().TestBox(bounds))
    {
        test.inView = 0;
        return;
    }
    if (!m_occluded)
    {
        m_seen = true;
        const bool muzzleLit = std::any_of(m_mounts.begin(), m_mounts.end(),
                                           [](const WeaponMount& mount) { return mount.active; });
        // One quad serves both purposes: an active mount turns the shadow into a glow of twice the
        // size.
        if (!dead)
            QueueGroundQuad(muzzleLit ? m_glow : m_shadow, muzzleLit ? 20.0f : 10.0f);
    }
    test.inView = 1;
}

void kxScriptPed::OnRender(const kxRenderPass& pass)
{
    kxSmartPed::OnRender(pass);
    if (pass.pass == 0 || !m_flame)
        return;
    const kxMatrix4 world = GetWorldTransform();
    for (const WeaponMount& mount : m_mounts)
    {
        kxVector3 point = mount.position;
        kxVector3 direction = mount.direction;
        m_skeleton->TransformByBone(mount.bone, point, direction);
        point = point.Transform(world);
        direction = direction.Rotated(world).Normalized();
        // The mounts share one flame mesh, so the fader has to be set before each draw. An
        // inactive mount is drawn too, with the fader at 0.
        m_flame->SetFloat(m_flameFader, mount.active ? 1.0f : 0.0f);
        kxMatrix4 placed;
        BasisFromDirectionWorldUp(direction, placed);
        // Row 3 holds the translation, and is set after the basis has been built.
        placed.SetRow(3, point);
        m_flame->DrawAt(placed, pass.pass, pass.style);
    }
}

// --- Queries and damage ---

void kxScriptPed::OnOrientation(kxOrientation& orientation)
{
    orientation.position = GetPosition();
    orientation.rotation = m_rotation;
}

void kxScriptPed::OnGetGeometry(kxGetGeometry& geometry)
{
    geometry.object = &m_box;
}

void kxScriptPed::OnTargetMessage(kxTargetMessage& target)
{
    target.object = &m_box;
    // Ten units above the feet, so that those who aim at this point do not aim at the ground;
    // OnOrientation answers with the feet.
    target.position = GetPosition() + kxVector3(0.0f, 10.0f, 0.0f);
    target.rotation = m_rotation;
    target.health = m_health;
    target.maxHealth = m_maxHealth;
    target.radius = 0.5f;
    target.priority = m_priority;
}

// A listener is entered once however often it asks, so it gets one report of the death.
void kxScriptPed::OnAddEntityListener(const kxEntityListener& listener)
{
    if (std::find(m_listeners.begin(), m_listeners.end(), listener.listenerId) == m_listeners.end())
        m_listeners.push_back(listener.listenerId);
}

void kxScriptPed::OnDelEntityListener(const kxEntityListener& listener)
{
    auto found = std::find(m_listeners.begin(), m_listeners.end(), listener.listenerId);
    if (found != m_listeners.end())
        m_listeners.erase(found);
}

void kxScriptPed::OnCollision(kxCollision&)
{
}

void kxScriptPed::OnDamageMessage(const kxDamageMessage& damage)
{
    // Needed although the base tests it too: the code after the base call would find the health at
    // zero again and report the same death once more.
    if (m_health == 0.0f)
        return;
    kxSmartPed::OnDamageMessage(damage);
    // Tested after the base has applied the damage, so a fatal hit, which changes the state,
    // brings no cry of pain here.
    if (m_state == PedState_Idle || m_state == PedState_Walk || m_state == PedState_Run ||
        m_state == PedState_Pray || m_state == PedState_Show)
        PlayVoice(m_kind->hitSounds, 0.1f, 0.2f);
    if (m_health != 0.0f || !GetScene())
        return;
    kxEntityKilled report;
    // Damage without an attacker is credited to the victim itself.
    report.killerId = damage.attackerId ? damage.attackerId : GetId();
    report.victimId = GetId();
    // A copy, because a listener may take itself off the list while it handles the report.
    const std::vector<int32_t> listeners = m_listeners;
    for (int32_t listener : listeners)
        SendEntityKilled(GetScene(), listener, report);
}
