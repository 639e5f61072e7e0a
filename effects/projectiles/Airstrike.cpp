/*
 * Sets off a series of explosions at random points around a target until the strike's life runs
 * out. The pool hands out a strike and adds it to the scene, and each update counts down its life
 * and the time to the next blast. A downward ray places each blast: Ground runs the test, and
 * OnContact gathers the nearest hit for it. When its life ends or the game resets, the strike goes
 * back through the pool's Release.
 */
#include "effects/projectiles/Airstrike.h"

#include "effects/projectiles/Explosion.h"
#include "engine/core/Random.h"
#include "engine/physics/PhysicsMessages.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/FrameMessages.h"
#include "engine/scene/Scene.h"
#include "world/WorldMessages.h"

// --- The strike ---

kxAirstrike::kxAirstrike(kxAirstrikePool* pool) : m_pool(pool), m_groundRay(kRayLength)
{
    m_groundRay.SetOwner(this);
    m_groundRay.AddFlags(kxPhysicsObject::FlagNonSolid | kxPhysicsObject::FlagTestsNonSolid);
    m_groundRay.SetRayParams(0, 0);
    m_groundRay.SetCategoryBits(0x10);
    m_groundRay.SetCollideBits(1);
}

kxAirstrike::~kxAirstrike()
{
    m_groundRay.SetOwner(nullptr);
}

void kxAirstrike::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnGameReset>(kxGameReset_Type());
    map.On(kxSceneAdd_Type(), [](ThisClass&) {});
    map.On(kxSceneDel_Type(), [](ThisClass&) {});
    map.On<&ThisClass::OnUpdate>(kxUpdate_Type());
    map.On(kxRender_Type(), [](ThisClass&) {});
    map.On<&ThisClass::OnContact>(kxContact_Type());
}

void kxAirstrike::OnGameReset()
{
    m_pool->Release(this);
}

void kxAirstrike::OnUpdate(const float& dt)
{
    // 1. Over after its life.
    m_life -= dt;
    if (m_life < 0.0f)
    {
        // The strike is on the free list after this call, so the update must stop here; a blast
        // due in the same step is dropped.
        m_pool->Release(this);
        return;
    }
    // 2. Waiting for the next strike.
    m_strikeTimer -= dt;
    if (m_strikeTimer >= 0.0f)
        return;
    // The timer is then set afresh, not added to, so one update sets off at most one blast however
    // long dt is.
    Strike();
    // 7. The next one within a second.
    m_strikeTimer = RandomRange(0.0f, 1.0f);
}

void kxAirstrike::Strike()
{
    // 3. Where the target is now (or was last seen).
    kxOrientation where;
    if (SendOrientation(GetScene(), m_targetId, where))
        m_target = where;
    // 4. A random point around it (the z offset is drawn first).
    const float z = RandomRange(-1.0f, 1.0f);
    const float x = RandomRange(-1.0f, 1.0f);
    const kxVector3 direction = kxVector3{x, 0.0f, z}.Normalized();
    // Uniform along the radius, not over the area: about half the points fall within half of
    // kSpread, a quarter of the circle, so blasts crowd towards the target.
    const float reach = RandomRange(0.0f, 1.0f);
    // 5. Down onto the ground.
    const kxVector3 strike = Ground(m_target.position + direction * (reach * kSpread));
    // 6. The blast; close ones cling to the target.
    kxExplosionPool* explosions = m_pool->GetExplosions();
    if (!explosions)
        return;
    kxScene* scene = GetScene();
    // The shooter may have left the scene since the strike was called; its id is passed on only
    // while the scene still finds it, otherwise 0.
    const int32_t attacker =
        scene && m_shooter.entityId != 0 && scene->Find(m_shooter.entityId) ? m_shooter.entityId : 0;
    // The distance includes height, so a blast that lands far below the target does not cling to
    // it.
    const int32_t clingTo = VectorLength(strike - m_target.position) < kClingDistance ? m_targetId : 0;
    explosions->Create(attacker, strike, {0.0f, 1.0f, 0.0f}, kExplosionKind, 0, clingTo);
}

kxVector3 kxAirstrike::Ground(const kxVector3& point)
{
    const kxProjectileServices& services = m_pool->GetServices();
    // Without physics or static geometry the blast stays at the target's height, as it does when
    // the ray hits nothing.
    if (!services.physics || !services.staticGeometry)
        return point;
    m_groundRay.SetRay(point, {0.0f, -1.0f, 0.0f});
    m_groundRay.SetRayLength(kRayLength);
    // Must be cleared before the test, or a hit from an earlier blast would pass for this one.
    m_groundHit = false;
    kxPhysicsWorld::Touches(services.physics, &m_groundRay, services.staticGeometry);
    // Read straight after Touches, so the contacts must have come through OnContact by then.
    return m_groundHit ? m_groundPoint : point;
}

void kxAirstrike::OnContact(kxContact& contact)
{
    // The first contact is taken unconditionally because m_groundDistance still holds an old
    // value. After that the smaller depth wins: 12, 7, 9 leaves 7.
    if (!m_groundHit || contact.depth < m_groundDistance)
    {
        m_groundHit = true;
        m_groundDistance = contact.depth;
        m_groundPoint = contact.position;
    }
    contact.keep = 0;
    contact.goOn = 1;
}

// --- The pool ---

kxAirstrikePool::kxAirstrikePool(const kxProjectileServices& services, kxExplosionPool* explosions)
    : m_services(services), m_explosions(explosions)
{
}

kxAirstrikePool::~kxAirstrikePool() = default;

kxAirstrike* kxAirstrikePool::Create(const kxShooter& shooter, int32_t targetId)
{
    kxAirstrike* strike = m_pool.TakeFree();
    if (!strike)
        strike = m_pool.Adopt(std::make_unique<kxAirstrike>(this));
    strike->m_shooter = shooter;
    strike->m_targetId = targetId;
    strike->m_life = kxAirstrike::kLife;
    // The first blast comes one to two seconds after the call, the later ones at shorter gaps.
    strike->m_strikeTimer = RandomRange(1.0f, 2.0f);
    if (m_services.scene)
        m_services.scene->AddEntity(strike);
    return strike;
}

void kxAirstrikePool::Release(kxAirstrike* strike)
{
    // A second release of the same strike does nothing, so it cannot enter the free list twice.
    if (!strike || m_pool.IsFree(strike))
        return;
    if (kxScene* scene = strike->GetScene())
        scene->RemoveEntity(strike);
    m_pool.Release(strike);
}
