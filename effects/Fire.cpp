/*
 * Lights, moves and puts out burning points. Create stores the point in the entity's own frame;
 * after that OnUpdate ages the fire, finds where the point is now, emits particles there and sends
 * damage. A fire ends by going back to the pool, when its life runs out or on a game reset, and
 * Create then hands it out again.
 */
#include "effects/Fire.h"

#include "effects/particles/ParticleMaker.h"
#include "engine/scene/FrameMessages.h"
#include "world/EntityQueries.h"
#include "world/WorldMessages.h"

namespace
{

// The matrix takes a point from the entity's frame to the world; Create uses its inverse for the
// way back.
kxMatrix4 Placement(const kxOrientation& orientation)
{
    kxMatrix4 matrix;
    MatrixFromQuaternionAndPosition(matrix, orientation.rotation, orientation.position);
    return matrix;
}

} // namespace

void kxFire::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnGameReset>(kxGameReset_Type());
    map.On<&ThisClass::OnUpdate>(kxUpdate_Type());
    map.On<&ThisClass::OnVisTest>(kxVisTest_Type());
}

void kxFire::OnVisTest(kxVisTestData& test)
{
    test.inView = 1;
    test.wantsRender = 0;
}

bool kxFire::PlaceOnEntity(kxVector3& world) const
{
    // A fire that is in no scene asks through the pool's scene. On false, world stays unwritten
    // and OnUpdate keeps the old point.
    kxScene* scene = GetScene() ? GetScene() : m_pool->GetScene();
    kxOrientation orientation;
    if (!scene || !SendOrientation(scene, entityId, orientation))
        return false;
    world = m_point.Transform(Placement(orientation));
    return true;
}

void kxFire::OnUpdate(const float& dt)
{
    // 1. Burnt out.
    m_life -= dt;
    if (m_life <= 0.0f)
    {
        // The fire belongs to the pool again after this call, so the tick must stop here, without
        // particles or damage.
        m_pool->Release(this);
        return;
    }
    // 2.-3. Time toward the next particle, and where the fire is now. An entity that stopped
    // answering leaves the fire at its last place in the world.
    m_emission += dt;
    kxVector3 world;
    if (m_attached && PlaceOnEntity(world))
        m_worldPoint = world;
    else if (!m_attached)
        m_worldPoint = m_point;

    // 4. One particle at once, then one every 0.1 s.
    FireMaker* maker = m_pool->GetFireMaker();
    // With m_emission at 0.25 the loop runs at 0.25, 0.15 and 0.05 and leaves -0.05: three
    // particles, and the next one 0.05 s later. The time is taken off even when no particle was
    // had, or the loop would not end without a maker.
    while (m_emission > 0.0f)
    {
        if (kxParticle* particle = maker ? maker->AddParticle(kxAdd_RecycleOldest) : nullptr)
        {
            particle->position = m_worldPoint;
            particle->velocity = {RandomRange(-2.5f, 2.5f), 20.0f + RandomRange(-15.0f, 15.0f),
                                  RandomRange(-2.5f, 2.5f)};
            particle->colour = kxColour(1.0f, 1.0f, 1.0f, 0.5f);
        }
        m_emission -= 0.1f;
    }

    // 5. Damage to what burns.
    kxScene* scene = GetScene();
    if (entityId == 0 || !scene)
        return;
    kxDamageMessage damage = MakeDamageMessage();
    // An attacker that has left the scene is reported as 0, not as a stale id.
    damage.attackerId = ownerId != 0 && scene->Find(ownerId) ? ownerId : 0;
    damage.amount = m_damageRate * dt * 10.0f;
    damage.kind = kxDamage_Fire;
    SendDamageMessage(scene, entityId, damage);
}

void kxFire::OnGameReset()
{
    m_pool->Release(this);
}

kxFire* kxFirePool::Create(int32_t ownerId, int32_t entityId, const kxVector3& worldPoint, float life, float damageRate)
{
    kxFire* fire = m_pool.TakeFree();
    if (!fire)
        fire = m_pool.Adopt(std::make_unique<kxFire>(this));
    // A reused fire still holds the values of its last use, so all of them are set again here.
    fire->ownerId = ownerId;
    fire->entityId = entityId;
    fire->m_life = life;
    fire->m_damageRate = damageRate;
    fire->m_emission = 0.0f;
    fire->m_worldPoint = worldPoint;

    // The point in the entity's frame when the entity answers, else in the world.
    kxOrientation orientation;
    fire->m_attached = m_scene && entityId != 0 && SendOrientation(m_scene, entityId, orientation);
    // With an unrotated entity at (10, 0, 0), the world point (11, 2, 0) is kept as (1, 2, 0);
    // once the entity is at (20, 0, 0), PlaceOnEntity gives (21, 2, 0).
    fire->m_point = fire->m_attached ? worldPoint.Transform(Placement(orientation).InverseRigid()) : worldPoint;
    if (m_scene)
        m_scene->AddEntity(fire);
    return fire;
}

void kxFirePool::Release(kxFire* fire)
{
    if (!fire || m_pool.IsFree(fire))
        return;
    if (kxScene* scene = fire->GetScene())
        scene->RemoveEntity(fire);
    m_pool.Release(fire);
}
