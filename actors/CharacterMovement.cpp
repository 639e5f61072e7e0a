// The character over time: movement input, the per-tick update (root motion, turning, jumps,
// gravity and the push-out of the box), contacts, damage, hit reactions and death.
#include "actors/Character.h"

#include "effects/SharedEffects.h"
#include "effects/particles/Particle.h"
#include "effects/particles/ParticleMaker.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/math/ValueChecks.h"
#include "engine/physics/PhysicsMessages.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Scene.h"
#include "engine/sound/Audio.h"
#include "engine/sound/VolumeGroup.h"
#include "vehicles/EntityCamera.h"
#include "vehicles/Player.h"
#include "vehicles/drivers/Driver.h"
#include "world/WorldScene.h"
#include "world/game/GameDebugFlags.h"

#include <cmath>

namespace
{

constexpr float kIdleFidgetSeconds = 3.0f;
// How much of the forward root motion a sideways input adds as drift.
constexpr float kSidewaysDrift = 0.25f;
// The fall speed a floor-like contact leaves, and the slope from which a contact is a floor.
constexpr float kFloorFallSpeed = 10.0f;
constexpr float kFloorNormalY = 0.707f;
// Two contacts are one plane when their normals differ by at most this in each axis and their
// distances by less than the second.
constexpr float kSamePlaneNormal = 0.1f;
constexpr float kSamePlaneDistance = 1.0f;
// The blood maker keeps at most this many particles; more in one hit would only recycle them.
constexpr int32_t kMaxBloodPerHit = 1000;

int32_t SignOf(int32_t value)
{
    return value > 0 ? 1 : (value < 0 ? -1 : 0);
}

// The height of the bone "Base" at the animation's last key minus its height at the key
// before, times 30: the speed at which a jump lands. 0 without two keys or that bone.
float LandingFallSpeed(const kxAnimation* animation)
{
    if (!animation || animation->GetKeyCount() < 2)
        return 0.0f;
    const int32_t bone = animation->FindBone(kxString("Base"));
    if (bone < 0)
        return 0.0f;
    const int32_t last = animation->GetKeyCount() - 1;
    const float drop = animation->GetKey(last).bones[size_t(bone)].position.y -
                       animation->GetKey(last - 1).bones[size_t(bone)].position.y;
    return std::isfinite(drop) ? drop * 30.0f : 0.0f;
}

} // namespace

// --- Input -----------------------------------------------------------------------------

void kxCharacter::SetTurnInputs(float yaw, float pitch)
{
    m_state.movement[kYawInput] = std::isfinite(yaw) ? yaw : 0.0f;
    m_state.movement[kPitchInput] = std::isfinite(pitch) ? pitch : 0.0f;
}

void kxCharacter::StopRunSounds(Sound except)
{
    for (Sound sound : {SoundRunF, SoundRunB, SoundRunLR})
        if (sound != except && GetSound(sound))
            GetSound(sound)->StopAndRewind();
}

void kxCharacter::StandStill()
{
    m_state.movement[kForwardInput] = 0.0f;
    m_state.movement[kSideInput] = 0.0f;
    StopRunSounds();
    if (m_idleTime < kIdleFidgetSeconds)
        PlayAnimationIfNew(GetAnimation(Idle), 0.0f, -1, 0.1f, 1.0f);
}

void kxCharacter::Move(int32_t forward, int32_t side, int32_t, bool jump)
{
    if (m_health == 0.0f || m_jumping || m_staggering)
        return;
    forward = SignOf(forward);
    side = SignOf(side);
    m_state.movement[kForwardInput] = float(forward);
    m_state.movement[kSideInput] = float(side);

    if (jump)
    {
        m_jumping = true;
        m_jumpTime = 0.0f;
        StopRunSounds();
        Anim anim = JumpF;
        if (forward == -1)
            anim = JumpB;
        else if (forward == 0 && side == -1)
            anim = JumpL;
        else if (forward == 0 && side == 1)
            anim = JumpR;
        PlayAnimationIfNew(GetAnimation(anim), 0.0f, 1, 0.25f, 1.0f);
        m_jumpAnimation = m_skeleton->GetCurrentAnimation();
        m_jumpLength = m_jumpAnimation ? m_jumpAnimation->GetLength(false) : 0.0f;
        if (kxSoundChannel* sound = GetSound(SoundJump))
        {
            sound->Rewind();
            sound->Play(false);
        }
        return;
    }

    // Forward or back wins over a side input; the update adds the sideways drift.
    Anim run;
    Sound loop;
    if (forward != 0)
    {
        run = forward == 1 ? RunF : RunB;
        loop = forward == 1 ? SoundRunF : SoundRunB;
    }
    else if (side != 0)
    {
        run = side == -1 ? RunL : RunR;
        loop = SoundRunLR;
    }
    else
    {
        StandStill();
        return;
    }
    if (!PlayAnimationIfNew(GetAnimation(run), 0.0f, -1, 0.1f, 1.0f))
        return;
    StopRunSounds(loop);
    if (kxSoundChannel* sound = GetSound(loop))
    {
        sound->Rewind();
        sound->Play(true);
    }
}

// --- Update ----------------------------------------------------------------------------

void kxCharacter::OnUpdate(float dt)
{
    // A step that is not a finite, non-negative time would carry into every number below.
    if (!m_state.active || !std::isfinite(dt) || dt < 0.0f)
        return;

    for (const kxSoundChannelPtr& sound : m_sounds)
        if (sound)
            sound->SetPosition(m_state.position);
    m_hitSoundPause -= dt;

    // Standing long enough, the character fidgets.
    kxAnimation* top = m_skeleton->GetCurrentAnimation();
    if (top && (top == GetAnimation(Idle) || top == GetAnimation(IdleIdle)))
    {
        m_idleTime += dt;
        if (m_idleTime > kIdleFidgetSeconds)
        {
            kxAnimation* fidget = GetAnimation(IdleIdle);
            PlayAnimationIfNew(fidget, RandomRange(0.0f, 1.0f) * fidget->GetLength(false), -1, 0.25f, 1.0f);
        }
    }
    else
        m_idleTime = 0.0f;

    // The player's camera takes the character's field of view.
    if (!GameDebugFlags().cameraEditMode)
    {
        auto* camera = dynamic_cast<kxEntityCamera*>(FindEntityInScene(GetScene(), m_cameraId));
        if (camera && camera->GetTargetId() == m_playerId && camera->GetMode() == 0)
            camera->SetFieldOfView(m_cameraSetup.fieldOfView);
    }

    Turn();
    kxVector3 position = m_state.position + RootMotionStep(dt);
    const bool gravity = AdvanceJump(dt);
    if (m_staggering)
    {
        m_staggerTime -= dt;
        if (m_staggerTime <= 0.0f)
            m_staggering = false;
    }
    if (gravity)
    {
        m_state.movement[kFallSpeed] += kGravity * dt;
        position.y -= m_state.movement[kFallSpeed] * dt;
    }

    kxPhysicsBox::SetPosition(position);
    m_state.position = position;
    m_state.cameraPosition = LerpVector3(m_state.cameraPosition, position, Clamp(5.0f * dt, 0.0f, 1.0f));
    Collide(position);
}

void kxCharacter::Turn()
{
    const kxQuaternion before = m_state.orientation;
    kxMatrix4 matrix;
    MatrixFromQuaternion(matrix, before);
    const kxVector3 forward = kxVector3(0.0f, 0.0f, 1.0f).Rotated(matrix);

    kxQuaternion rotation = before;
    RotateQuaternionAboutAxis(rotation, kxVector3::AxisY, m_state.movement[kYawInput]);
    float& pitch = m_state.movement[kPitchInput];
    // No turning over the top: the pitch stops at straight up and straight down.
    if ((forward.y > 0.9f && pitch > 0.0f) || (forward.y < -0.9f && pitch < 0.0f))
        pitch = 0.0f;
    QuaternionRotateAxisAngle(rotation, {-1.0f, 0.0f, 0.0f}, pitch);
    rotation.Normalize();
    m_state.orientation = rotation;
    kxPhysicsBox::SetOrientation(HeadingRotation());
}

kxVector3 kxCharacter::RootMotionStep(float dt)
{
    kxMatrix4 rotation;
    MatrixFromQuaternion(rotation, m_state.orientation);
    kxVector3 ahead = kxVector3(0.0f, 0.0f, -1.0f).Rotated(rotation);
    ahead.y = 0.0f;
    ahead.Normalize();
    kxMatrix4 frame;
    BasisFromDirectionWorldUp(ahead, frame);

    m_skeleton->Update(dt);
    kxVector3 step = m_skeleton->TakeRootMotion() * kModelScale;
    if (!IsFinite(step))
        return kxVector3::Zero;
    if (m_state.movement[kForwardInput] != 0.0f)
    {
        const float drift = std::fabs(step.z) * kSidewaysDrift;
        if (m_state.movement[kSideInput] < 0.0f)
            step.x -= drift;
        else if (m_state.movement[kSideInput] > 0.0f)
            step.x += drift;
    }
    return step.Rotated(frame);
}

bool kxCharacter::AdvanceJump(float dt)
{
    if (!m_jumping)
        return true;
    m_jumpTime += dt;
    if (m_jumpTime < m_jumpLength)
        return false;
    m_jumping = false;
    m_state.movement[kFallSpeed] = LandingFallSpeed(m_jumpAnimation);
    return true;
}

void kxCharacter::Collide(kxVector3& position)
{
    SetCategoryBits(kTestCategory);
    SetCollideBits(kTestCollide);
    m_planes.clear();
    const kxQuaternion heading = kxPhysicsBox::GetOrientation();
    // A dead character is tested lying down.
    if (m_health == 0.0f)
    {
        kxQuaternion lying = heading;
        QuaternionRotateAxisAngle(lying, {-1.0f, 0.0f, 0.0f}, -0.5f * kxPi);
        kxPhysicsBox::SetOrientation(lying);
    }
    if (m_services.physics && HasFlags(FlagInWorld))
        m_services.physics->CollideObject(this);
    if (m_health == 0.0f)
        kxPhysicsBox::SetOrientation(heading);
    SetCategoryBits(kRestCategory);
    SetCollideBits(kRestCollide);

    for (const kxContactPlane& plane : m_planes)
        position = position + plane.normal * plane.depth;
    kxPhysicsBox::SetPosition(position);
    m_state.position = position;
}

void kxCharacter::OnContact(kxContact& contact)
{
    contact.keep = 0;
    float depth = contact.depth;
    // A contact without a direction to push along, or with numbers that are not finite, says
    // nothing about where the box may be.
    const float normalLength = VectorLength(contact.normal);
    if (!(depth > 0.0f) || !std::isfinite(depth) || !IsFinite(contact.position) || !std::isfinite(normalLength) ||
        normalLength < 0.5f)
        return;
    if (contact.otherObject && !(contact.otherObject->GetCategoryBits() & 1u))
        depth *= 0.5f;
    const kxVector3 normal = contact.normal;
    const float distance = normal.Dot(contact.position);

    for (kxContactPlane& plane : m_planes)
    {
        const kxVector3 difference = plane.normal - normal;
        if (std::fabs(difference.x) <= kSamePlaneNormal && std::fabs(difference.y) <= kSamePlaneNormal &&
            std::fabs(difference.z) <= kSamePlaneNormal && std::fabs(plane.distance - distance) < kSamePlaneDistance)
        {
            plane.depth = std::max(plane.depth, depth);
            return;
        }
    }
    m_planes.push_back({normal, distance, depth});
    if (normal.y > kFloorNormalY)
        m_state.movement[kFallSpeed] = kFloorFallSpeed;
}

// --- Damage ----------------------------------------------------------------------------

void kxCharacter::OnDamageMessage(const kxDamageMessage& damage)
{
    if (m_health == 0.0f)
        return;
    const float amount = ScaleDamage(damage.amount, damage.kind, 1);
    m_health -= amount;

    auto* player = dynamic_cast<kxPlayer*>(FindEntityInScene(GetScene(), m_playerId));
    auto* driver = dynamic_cast<kxDriver*>(FindEntityInScene(GetScene(), m_driverId));
    if (driver && player && !player->IsInCar() && m_maxHealth > 0.0f)
        driver->AddDamageFlash(amount / m_maxHealth * 10.0f);

    if (m_hitSoundPause < 0.0f)
    {
        if (!m_hitSounds.empty())
        {
            if (m_services.audio)
            {
                const float volume = m_services.effectsGroup ? m_services.effectsGroup->GetVolume() : 1.0f;
                m_services.audio->PlaySound2D(m_hitSounds[size_t(kxRand()) % m_hitSounds.size()], volume, nullptr);
            }
        }
        else
            kxLog::Print("No hitsounds for character");
        m_hitSoundPause = RandomRange(1.0f, 2.0f);
    }

    if (m_health <= 0.0f)
        Die(damage);
}

void kxCharacter::Die(const kxDamageMessage& damage)
{
    // The run loop stops even when a blow killed the character while it staggered.
    StopRunSounds();
    if (!m_jumping && !m_staggering)
        StandStill();
    m_health = 0.0f;
    m_skeleton->PlayAnimation(GetAnimation(damage.hitHeight == 2 ? DieB : DieF), 0.0f, 1, 0.25f, 1.5f);
    SendKillReport(damage.attackerId);
}

void kxCharacter::OnExtDamageMessage(const kxExtDamageMessage& damage)
{
    if (m_health == 0.0f)
        return;

    m_bloodCarry += 2.0f * damage.damage.amount;
    if (m_bloodCarry > 0.0f && std::isfinite(m_bloodCarry))
    {
        kxSharedEffects* effects = kxSharedEffects::Get();
        int32_t drops = 0;
        for (; m_bloodCarry > 0.0f && drops < kMaxBloodPerHit; ++drops, m_bloodCarry -= 1.0f)
        {
            kxParticle* drop = effects ? effects->GetBloodMaker().AddParticle(1) : nullptr;
            if (!drop)
                continue;
            drop->position = damage.point;
            drop->velocity =
                kxVector3(RandomRange(-0.5f, 0.5f), RandomRange(-0.5f, 0.75f), RandomRange(-0.5f, 0.5f)) * 30.0f;
        }
        // What the cap left undrawn is dropped, keeping the fraction a full loop would leave.
        if (m_bloodCarry > 0.0f)
            m_bloodCarry -= std::ceil(m_bloodCarry);
    }
    else if (!std::isfinite(m_bloodCarry))
        m_bloodCarry = 0.0f;

    if (damage.damage.hitHeight == 1 || damage.damage.hitHeight == 2)
    {
        PlayAnimationIfNew(GetAnimation(damage.damage.hitHeight == 1 ? HitH : HitL), 0.0f, 1, 0.1f, 1.0f);
        kxAnimation* top = m_skeleton->GetCurrentAnimation();
        m_staggering = true;
        m_staggerTime = top ? top->GetLength(false) : 0.0f;
    }
    OnDamageMessage(damage.damage);
}
