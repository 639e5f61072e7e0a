/*
 * Runs the helicopter boss: a physics body that hunts a target, fires salvos of unguided rockets,
 * takes damage and falls smoking once its health is gone. Messages from the scene drive it, and
 * OnUpdate takes it through the flight states TurningIn, Attacking and Falling. The body holds the
 * one true pose, which the update copies, moves and writes back. Where runsLogic is set it chooses
 * targets and fires, and with a network server it also sends its state and shots. A client runs
 * the same flight code but takes target, pose corrections and rockets from those records. Spawn
 * must succeed before updates can reach it through the scene.
 */
#include "vehicles/bosses/ChopperBoss.h"

#include "effects/particles/Particle.h"
#include "effects/particles/ParticleGroup.h"
#include "effects/projectiles/Projectile.h"
#include "engine/core/Log.h"
#include "engine/math/ValueChecks.h"
#include "engine/net/ServerScene.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/FrameMessages.h"
#include "engine/scene/Scene.h"
#include "engine/sound/VolumeGroup.h"
#include "render/MeshInstance.h"
#include "vehicles/EntityKilled.h"
#include "vehicles/TargetSources.h"
#include "world/EntityQueries.h"
#include "world/WorldMessages.h"
#include "world/WorldScene.h"

#include <algorithm>
#include <cmath>

namespace
{
const kxVector3 kUp{0.0f, 1.0f, 0.0f};
const kxVector3 kSide{0.0f, 0.0f, 1.0f};
const kxVector3 kPitch{-1.0f, 0.0f, 0.0f};

// The rotation whose forward (local -Z) points along -away: the nose towards what "away"
// points away from.
kxQuaternion FacingAwayFrom(const kxVector3& away)
{
    kxMatrix4 basis;
    BasisFromDirectionWorldUp(away, basis);
    kxQuaternion rotation;
    rotation.FromMatrix(basis);
    return rotation;
}

// Turned about the local axis; kept of unit length, as the body and the peers expect.
void Turn(kxQuaternion& rotation, const kxVector3& axis, float angle)
{
    QuaternionRotateAxisAngle(rotation, axis, angle);
    rotation.Normalize();
}

void Wobble(kxQuaternion& rotation, float dt)
{
    for (const kxVector3& axis : {kUp, kSide, kPitch})
        Turn(rotation, axis, RandomRange(-1.0f, 1.0f) * dt * 0.1f);
}

// Id 0 means no target and is turned away before a message is sent. The answer may be relied on
// only when this returns true.
bool AskTarget(kxScene* scene, int32_t id, kxTargetMessage& answer)
{
    return id != 0 && SendTargetMessage(scene, id, answer) != 0;
}

// The three smoke levels, darkest first: below the health fraction, the particle kind and colour.
struct SmokeLevel
{
    float below;
    uint16_t shader;
    kxColour colour;
};
// EmitSmoke takes the first row whose limit lies above the health fraction, so the limits must
// rise. At 0.03 the first row wins, at 0.10 the second, at 0.30 the third, and at 0.50 none.
const SmokeLevel kSmokeLevels[] = {
    {0.05f, kxParticleShader_Modulate, {0.0f, 0.0f, 0.0f, 1.0f}},
    {0.25f, kxParticleShader_Modulate, {1.0f, 1.0f, 1.0f, 1.0f}},
    {0.40f, kxParticleShader_Additive, {1.0f, 1.0f, 1.0f, 1.0f}},
};
} // namespace

// The body starts with the fallback box, so the boss can still collide when there is no video
// device or the mesh gives no usable box.
kxChopperBoss::kxChopperBoss(const kxBossServices& services)
    : m_services(services), m_body(kFallbackHalfExtents)
{
    RegisterTypeName(kxChopperData_Type());
    RegisterTypeName(kxChopperRocket_Type());
    if (m_services.video)
    {
        m_model = std::make_unique<kxStaticMeshInstance>(m_services.video, kxString("Models\\Chopper.KXM"), kxString());
        if (m_services.gameParams)
            m_model->SetParent(m_services.gameParams);
        const kxBox& box = m_model->GetBox();
        // A box that is not finite, or is flat along one axis, is refused and the fallback size
        // stays. Both the size and the offset are then left alone, so they always belong together.
        if (IsFinite(box.halfExtents) && box.halfExtents.x > 0.0f && box.halfExtents.y > 0.0f &&
            box.halfExtents.z > 0.0f)
        {
            m_body.SetBoxSize(box.halfExtents);
            // The body's position is the model's origin, so the collision box is shifted to the
            // mesh's own centre to cover what is drawn.
            m_body.SetGeomOffset(box.centre);
        }
    }
    m_body.SetOwner(this);
    m_body.SetCategoryBits(kCategory);
    m_body.SetCollideBits(kCollide);
    m_rotorSound = CreateOwnedSound(m_services.audio, kxString("Heli.WAV"), 250.0f, 2500.0f, m_services.effectsGroup);
}

// The body is a member and dies with the boss, so it has to leave the physics world first.
// GetWorld is null when it was never added.
kxChopperBoss::~kxChopperBoss()
{
    if (m_rotorSound)
        m_rotorSound->Stop();
    if (m_body.GetWorld())
        m_body.RemoveFromWorld(m_body.GetWorld());
}

void kxChopperBoss::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&kxEntity::OnDestroy>(kxGameReset_Type());
    map.On<&ThisClass::OnOrientation>(kxOrientation_Type());
    map.On<&ThisClass::OnGetGeometry>(kxGetGeometry_Type());
    map.On<&ThisClass::OnTargetMessage>(kxTargetMessage_Type());
    map.On<&ThisClass::OnUpdate>(kxUpdate_Type());
    map.On<&ThisClass::OnVisTest>(kxVisTest_Type());
    map.On<&ThisClass::OnRender>(kxRender_Type());
    map.On<&ThisClass::OnDamage>(kxDamageMessage_Type());
    map.On<&ThisClass::OnAddEntityListener>(kxAddEntityListener_Type());
    map.On<&ThisClass::OnDelEntityListener>(kxDelEntityListener_Type());
    // Host to peers only: the host itself ignores a copy a client sends it.
    map.On(kxChopperData_Type(), [](ThisClass& self, void* payload, int32_t size, int32_t sender) {
        // The size must match exactly before the copy below reads that many bytes from the
        // payload. Copying into a local record also avoids relying on the payload's alignment.
        if (sender != 0 || self.m_services.runsLogic || size != int32_t(sizeof(kxChopperData)))
            return;
        kxChopperData data;
        std::memcpy(&data, payload, sizeof data);
        self.OnChopperData(data);
    });
    map.On(kxChopperRocket_Type(), [](ThisClass& self, void* payload, int32_t size, int32_t sender) {
        if (sender != 0 || self.m_services.runsLogic || size != int32_t(sizeof(kxChopperRocket)))
            return;
        kxChopperRocket shot;
        std::memcpy(&shot, payload, sizeof shot);
        self.OnChopperRocket(shot);
    });
}

// Places the body, resets the flight and then joins the scene under the given id. It returns false
// without a scene or when the scene refuses the id; the body is then already in the physics world
// and stays there until the destructor takes it out. Health is not reset here.
bool kxChopperBoss::Spawn(kxScene* scene, const kxVector3& position, const kxQuaternion& rotation,
                          const std::vector<int32_t>& targetSources, int32_t id)
{
    m_home = position;
    m_body.SetPosition(position);
    m_body.SetOrientation(rotation);
    if (m_services.physics && !m_body.GetWorld())
        m_body.AddToWorld(m_services.physics);
    m_targetSources = targetSources;
    m_flightTime = 0.0f;
    m_spareTimer = 0.0f;
    m_flightState = TurningIn;
    if (!scene || !scene->AddEntityWithId(this, id))
        return false;
    // The rotor starts only after the scene has accepted the boss, so a failed spawn stays silent.
    if (m_rotorSound)
    {
        m_rotorSound->SetPosition(position);
        m_rotorSound->Play(true);
    }
    return true;
}

void kxChopperBoss::OnOrientation(kxOrientation& record)
{
    record.position = m_body.GetPosition();
    record.rotation = m_body.GetOrientation();
}

void kxChopperBoss::OnGetGeometry(kxGetGeometry& record)
{
    // The pointer leads to a member of the boss, so it is valid only as long as the boss lives.
    record.object = &m_body;
}

void kxChopperBoss::OnTargetMessage(kxTargetMessage& record)
{
    record.object = &m_body;
    record.position = m_body.GetPosition();
    record.rotation = m_body.GetOrientation();
    record.health = m_health;
    record.maxHealth = m_maxHealth;
    record.priority = 1.0f;
}

void kxChopperBoss::OnAddEntityListener(const kxEntityListener& request)
{
    // An id is listed once however often it asks, so a kill is reported to it once.
    if (std::find(m_listeners.begin(), m_listeners.end(), request.listenerId) == m_listeners.end())
        m_listeners.push_back(request.listenerId);
}

void kxChopperBoss::OnDelEntityListener(const kxEntityListener& request)
{
    std::erase(m_listeners, request.listenerId);
}

void kxChopperBoss::OnDamage(const kxDamageMessage& damage)
{
    // Health is set to exactly 0 on death, which makes this test reliable: later hits change
    // nothing and the kill is not reported twice.
    if (m_health == 0.0f)
        return;
    // The bullet factor applies on top of the scaling by kind, so a bullet worth 50 after
    // ScaleDamage takes 5 health.
    float amount = ScaleDamage(damage.amount, damage.kind, 2);
    // Bullets barely scratch the armour.
    if (damage.kind == kxDamage_Bullet)
        amount *= 0.1f;
    m_health -= amount;
    if (m_health > 0.0f)
        return;
    m_health = 0.0f;
    m_flightState = Falling;
    kxEntityKilled report;
    // Damage without an attacker, id 0, names the boss as its own killer, so the report still
    // carries an entity id.
    report.killerId = damage.attackerId != 0 ? damage.attackerId : GetId();
    report.victimId = GetId();
    // A listener may change the list while it hears the report.
    const std::vector<int32_t> listeners = m_listeners;
    for (int32_t listener : listeners)
    {
        // Each listener gets a fresh copy, so a change made by one handler cannot reach the next.
        kxEntityKilled copy = report;
        SendEntityKilled(GetScene(), listener, copy);
    }
}

void kxChopperBoss::OnVisTest(kxVisTestData& test)
{
    // Claims to be in view whatever the test holds, so the boss is not left out on the strength of
    // its position.
    test.inView = 1;
}

void kxChopperBoss::OnRender(const kxRenderPass& pass)
{
    if (!m_model)
        return;
    kxMatrix4 transform;
    MatrixFromQuaternionAndPosition(transform, m_body.GetOrientation(), m_body.GetPosition());
    m_model->DrawAt(transform, pass.pass, pass.style);
}

// Walks the candidates of every source and returns the id with the highest priority, or 0 when
// none qualifies. The best starts at 0, so a priority must be positive to win. With priorities 1,
// 3 and 3 the second candidate is chosen. Distance and health play no part.
int32_t kxChopperBoss::ChooseTarget() const
{
    kxScene* scene = GetScene();
    int32_t chosen = 0;
    float bestPriority = 0.0f;
    for (int32_t source : m_targetSources)
    {
        for (int32_t candidate : GetTargetCandidates(scene, source))
        {
            kxTargetMessage answer;
            if (!AskTarget(scene, candidate, answer) || answer.priority == 0.0f)
                continue;
            // Only the priority counts; the first of equal priorities stays.
            if (answer.priority > bestPriority)
            {
                chosen = candidate;
                bestPriority = answer.priority;
            }
        }
    }
    return chosen;
}

// Turns the two named blade nodes of the boss's own model about their local axes; the body's pose
// is untouched. Nodes with other names are skipped, so a mesh without these names simply shows
// still blades.
void kxChopperBoss::SpinRotors()
{
    if (!m_model)
        return;
    static const kxString mainRotor("Heli blades [main]");
    static const kxString tailRotor("Heli blades [back]");
    for (MeshNode& node : m_model->GetNodes())
    {
        if (node.name == mainRotor)
            Turn(node.rotation, {0.0f, 1.0f, 0.0f}, 10.0f);
        else if (node.name == tailRotor)
            Turn(node.rotation, {1.0f, 0.0f, 0.0f}, 10.0f);
    }
}

// One step of the boss. Position and rotation are worked on as local copies and reach the body
// only in step 7, so an early return leaves the pose unchanged. Such a return also skips the state
// record and the smoke for that update.
void kxChopperBoss::OnUpdate(const float& dt)
{
    // 1.-2.
    SpinRotors();
    m_flightTime += dt;

    // 3. Whom to hunt: the host decides, a peer keeps what the host sent.
    kxScene* scene = GetScene();
    // The choice is made afresh on each update, so the hunt moves at once to a candidate of higher
    // priority. When nobody qualifies, m_currentTarget keeps its former value.
    if (m_services.runsLogic)
    {
        const int32_t chosen = ChooseTarget();
        if (chosen == 0)
            return;
        m_currentTarget = chosen;
    }

    // 4. A target that does not answer holds the boss where it is.
    kxVector3 pos = m_body.GetPosition();
    kxQuaternion rot = m_body.GetOrientation();
    kxTargetMessage target;
    if (!AskTarget(scene, m_currentTarget, target))
        return;

    // 5.
    SendState(pos, rot, dt);

    // 6.
    switch (m_flightState)
    {
    // Lasts a single update: it slides sideways, square to the line to the target, begins the turn
    // towards it and hands over to Attacking. It also arms the attack, with the first salvo due
    // after 3.5 seconds.
    case TurningIn:
    {
        const kxVector3 away = (pos - target.position).Normalized();
        pos += away.Cross(kUp) * (dt * 250.0f);
        // The slerp weight is dt, so a step of 0.02 closes about 2 percent of the remaining turn.
        rot = QuaternionSlerp(rot, FacingAwayFrom(away), dt);
        rot.Normalize();
        Wobble(rot, dt);
        m_flightState = Attacking;
        m_attackTimer = 3.5f;
        m_salvoInterval = 0.0f;
        m_rocketsLeft = 0;
        break;
    }
    case Attacking:
    {
        const kxVector3 away = pos - target.position;
        const kxVector3 flat(away.x, 0.0f, away.z);
        // The distance is measured on the ground plane and the approach moves along it, so the
        // height stays as it was. Within kHoverDistance the boss neither moves nor turns. The
        // check also keeps a zero vector from being normalised.
        if (VectorLength(flat) > kHoverDistance)
        {
            pos -= flat.Normalized() * (dt * kApproachSpeed);
            // Unlike the movement, the turn uses the full offset with its height, so the nose tips
            // down towards a lower target.
            rot = QuaternionSlerp(rot, FacingAwayFrom(away.Normalized()), dt * 2.0f);
            rot.Normalize();
        }
        // A peer flies the approach as well but must not fire, since its rockets arrive as records
        // and would otherwise be doubled.
        if (m_services.runsLogic)
            Attack(pos, target, dt);
        break;
    }
    // Entered from OnDamage and not left by this switch. The boss sinks at a steady speed, spins
    // about its up axis and tumbles by random amounts about the other two.
    case Falling:
        pos.y -= kFallSpeed * dt;
        Turn(rot, kUp, 10.0f * dt);
        Turn(rot, kSide, RandomRange(-1.0f, 1.0f) * dt * 5.0f);
        Turn(rot, kPitch, RandomRange(-1.0f, 1.0f) * dt * 5.1f);
        break;
    default:
        break;
    }

    // 7.
    m_body.SetPosition(pos);
    m_body.SetOrientation(rot);
    if (m_rotorSound)
        m_rotorSound->SetPosition(pos);

    // 8.
    EmitSmoke(dt);
}

// Alternates between firing a salvo and waiting for the next. The wait runs only while no rockets
// are left, so the 5 to 10 seconds count from the update after the last shot.
void kxChopperBoss::Attack(const kxVector3& position, const kxTargetMessage& target, float dt)
{
    if (m_rocketsLeft > 0)
    {
        // a. Where the target will be, if it keeps going as it goes.
        const kxVector3 aimPoint = target.position + target.velocity * kLeadSeconds;
        m_salvoInterval -= dt;
        if (m_salvoInterval < 0.0f)
        {
            // Each component is shifted by at most 0.02, together about 0.035 or some two degrees
            // off the aim. The second Normalize restores the unit length that the shift spoils.
            kxVector3 direction = (aimPoint - position).Normalized();
            direction.x += RandomRange(-1.0f, 1.0f) * 0.02f;
            direction.y += RandomRange(-1.0f, 1.0f) * 0.02f;
            direction.z += RandomRange(-1.0f, 1.0f) * 0.02f;
            direction.Normalize();
            LaunchRocket(position, direction);
            --m_rocketsLeft;
            // Also set after the last rocket, so the first shot of the next salvo waits out this
            // remainder.
            m_salvoInterval = RandomRange(0.25f, 1.0f);
            if (kxServerScene* server = m_services.networkServer)
            {
                kxChopperRocket shot;
                shot.launchPoint = position;
                // The scattered direction is sent, not the aim point, so peers repeat this very
                // shot without drawing random numbers.
                shot.direction = direction;
                server->SendFrame(GetId(), kxChopperRocket_TypeId, &shot, int32_t(sizeof shot), 0);
            }
        }
    }
    else
    {
        // b. The next salvo.
        m_attackTimer -= dt;
        if (m_attackTimer < 0.0f)
        {
            // The fraction is dropped, so a draw of 2.4 gives two rockets and 6.9 gives six.
            m_rocketsLeft = TruncateToInt(RandomRange(2.0f, 7.0f));
            m_attackTimer = RandomRange(5.0f, 10.0f);
        }
    }
    // c. Runs, though nothing reads it.
    m_spareTimer -= dt;
    if (m_spareTimer < 0.0f)
        m_spareTimer = RandomRange(1.0f, 2.0f);
}

// Shared by the host's own shots and those received from it. Sound and rocket are independent, so
// either service may be none. The group's volume is read at launch, with full volume when there is
// no group.
void kxChopperBoss::LaunchRocket(const kxVector3& from, const kxVector3& direction)
{
    if (m_services.audio)
    {
        const float volume = m_services.effectsGroup ? m_services.effectsGroup->GetVolume() : 1.0f;
        m_services.audio->PlaySound3D(kxString("Rocket_Start.WAV"), from, 500.0f, 2500.0f, volume, nullptr);
    }
    if (m_services.rockets)
        m_services.rockets->LaunchAtTarget(kxShooter{GetId(), &m_body}, from, direction, 0.0f, 0);
}

void kxChopperBoss::OnChopperRocket(const kxChopperRocket& shot)
{
    kxVector3 direction = shot.direction;
    // The values come from the network, so they are checked before use. NormalizeDirection works
    // on the local copy and fails when no direction can be made of it. The world bounds can be
    // tested only with a physics world.
    if (!IsFinite(shot.launchPoint) || !NormalizeDirection(direction) ||
        (m_services.physics && !m_services.physics->HoldsPosition(shot.launchPoint)))
    {
        kxLog::Warning("kxChopperBoss: boss %d refused a rocket from outside the world or without a direction",
                       GetId());
        return;
    }
    LaunchRocket(shot.launchPoint, direction);
}

void kxChopperBoss::OnChopperData(const kxChopperData& data)
{
    // A refused record changes nothing: pose and target stay as they were until the next one
    // arrives. The target id is not checked here, since OnUpdate holds still when nobody answers
    // to it.
    if (!IsFinite(data.position) || !IsUnitQuaternion(data.rotation) ||
        (m_services.physics && !m_services.physics->HoldsPosition(data.position)))
    {
        kxLog::Warning("kxChopperBoss: boss %d refused a state outside the world or with a bad rotation", GetId());
        return;
    }
    m_body.SetPosition(data.position);
    m_body.SetOrientation(data.rotation);
    m_currentTarget = data.targetId;
}

// Called on every update but sends only when the timer drops below zero. The timer then restarts
// at the full interval, so the overshoot is not carried over and records come slightly further
// apart than kStateInterval.
void kxChopperBoss::SendState(const kxVector3& position, const kxQuaternion& rotation, float dt)
{
    kxServerScene* server = m_services.networkServer;
    if (!server)
        return;
    m_stateTimer -= dt;
    if (m_stateTimer >= 0.0f)
        return;
    kxChopperData data;
    data.position = position;
    data.rotation = rotation;
    data.targetId = m_currentTarget;
    server->SendFrame(GetId(), kxChopperData_TypeId, &data, int32_t(sizeof data), 0);
    m_stateTimer = kStateInterval;
}

// Runs after the body has its new pose, so the smoke starts where the boss is now. Healthier than
// the last level's limit, it leaves no smoke.
void kxChopperBoss::EmitSmoke(float dt)
{
    kxParticleGroup* smoke = m_services.smoke;
    if (!smoke)
        return;
    const float fraction = m_health / m_maxHealth;
    const SmokeLevel* level = nullptr;
    for (const SmokeLevel& candidate : kSmokeLevels)
    {
        if (fraction < candidate.below)
        {
            level = &candidate;
            break;
        }
    }
    if (!level)
        return;
    const kxVector3 origin = m_body.GetPosition();
    // About 64 particles a second: dt 0.05 gives 3.2, so 3. The minimum of one keeps the trail
    // going on short steps, where dt 0.01 gives 0.64 and would truncate to none.
    const int32_t count = std::max(1, TruncateToInt(dt * 64.0f));
    for (int32_t i = 0; i < count; ++i)
    {
        kxParticle* particle = smoke->AddParticle(kxAdd_Grow);
        // No particle means the group has no room to give, so the rest of this update's smoke is
        // dropped.
        if (!particle)
            return;
        particle->position = origin + kxVector3{RandomRange(-0.5f, 0.5f), RandomRange(0.0f, 1.0f),
                                                RandomRange(-0.5f, 0.5f)};
        // The sideways speed runs from 0 to 50 along x only and the rise from 20 to 50, so the
        // trail drifts to one side as it climbs.
        particle->velocity = {RandomRange(0.0f, 1.0f) * 50.0f, RandomRange(0.0f, 1.0f) * 30.0f + 20.0f,
                              RandomRange(-5.0f, 5.0f)};
        particle->shaderIndex = level->shader;
        particle->colour = level->colour;
    }
}
