/*
 * Carries a gun's shot forward as a series of ray sweeps and turns the nearest contact into smoke,
 * a hole or damage. Create fills a pooled bullet and adds it to the scene; each update lays the
 * ray along the next stretch and runs a collision query, during which OnCollisionCull and
 * OnContact note the closest hit in the bullet's own fields. Hit reads those fields once the query
 * is back. Leaving the scene is what returns a bullet to its pool, so a shot is ended by removing
 * it from the scene, after the last use of its fields.
 */
#include "effects/projectiles/Bullet.h"

#include "effects/Decal.h"
#include "effects/DecalRenderer.h"
#include "effects/particles/ParticleGroup.h"
#include "engine/core/Random.h"
#include "engine/physics/PhysicsMessages.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/FrameMessages.h"
#include "engine/scene/Scene.h"
#include "render/MeshInstance.h"
#include "render/Shader.h"
#include "render/Texture.h"
#include "render/Video.h"
#include "world/EntityQueries.h"
#include "world/WorldGeometry.h"
#include "world/WorldMessages.h"

#include <algorithm>

// --- The bullet ---

kxBullet::kxBullet(kxBulletPool* pool) : m_pool(pool), m_ray(1.0f)
{
    m_ray.SetOwner(this);
    m_ray.AddFlags(kxPhysicsObject::FlagNonSolid | kxPhysicsObject::FlagTestsNonSolid);
    m_ray.SetRayParams(1, 0);
    m_ray.SetCategoryBits(kCategory);
    m_ray.SetCollideBits(kCollide);
}

// The ray is a member and outlives this body by a moment, so its link back to the dying bullet is
// cut first.
kxBullet::~kxBullet()
{
    m_ray.SetOwner(nullptr);
}

void kxBullet::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnGameReset>(kxGameReset_Type());
    map.On<&ThisClass::OnSceneAdd>(kxSceneAdd_Type());
    map.On<&ThisClass::OnSceneDel>(kxSceneDel_Type());
    map.On<&ThisClass::OnUpdate>(kxUpdate_Type());
    map.On<&ThisClass::OnRender>(kxRender_Type());
    map.On<&ThisClass::OnCollisionCull>(kxCollisionCull_Type());
    map.On<&ThisClass::OnContact>(kxContact_Type());
}

void kxBullet::OnGameReset()
{
    if (kxScene* scene = GetScene())
        scene->RemoveEntity(this);
}

void kxBullet::OnSceneAdd()
{
    // The ray stays out of the world's space, so the world's own pass never meets it; the
    // bullet sweeps it against that space itself.
}

// A hit, old age and a game reset all end here through RemoveEntity, so the release to the free
// list is written once. The bullet may be handed out again afterwards.
void kxBullet::OnSceneDel()
{
    m_hitObject = nullptr;
    m_pool->m_pool.Release(this);
}

void kxBullet::OnUpdate(const float& dt)
{
    // 1.-2. The stretch of the line the shot covers in this tick.
    const float speed = GetSpeed();
    // The start follows from the age: at 10000 units a second and an age of 0.1 s the stretch
    // begins 1000 units out, and with a tick of 0.02 s it is 200 units long.
    m_ray.SetRay(m_shotOrigin + m_shotDirection * (m_age * speed), m_shotDirection);
    m_ray.SetRayLength(speed * dt);
    // Both are reset before each sweep, so the first contact wins against 1e9 and a null object
    // afterwards means nothing was met.
    m_hitObject = nullptr;
    m_bestDistance = 1e9f;
    if (kxPhysicsWorld* physics = m_pool->GetServices().physics)
        physics->CollideObject(&m_ray);

    // 3. Nothing met: on through the air, for a second at most.
    if (!m_hitObject)
    {
        // The first tick leaves the age at 0, so the second sweeps the same stretch again. With
        // ticks of 0.02 s and a tracer the stretches are 0 to 200, 0 to 200, then 200 to 400.
        if (m_firstTick)
            m_firstTick = false;
        else
            m_age += dt;
        if (m_age > kMaxAge)
            if (kxScene* scene = GetScene())
                scene->RemoveEntity(this);
        return;
    }
    // 4.-7. The nearest hit, then the end of the shot.
    Hit();
    if (kxScene* scene = GetScene())
        scene->RemoveEntity(this);
}

// Needs m_hitObject set, and must run while the bullet is still in the scene, because the shooter
// is looked up there.
void kxBullet::Hit()
{
    const uint32_t category = m_hitObject->GetCategoryBits();
    // Pedestrians give no puff of smoke; whatever else is hit does, static or not.
    if (!(category & kPedestrianCategory))
        MakeSmoke();
    if (category & kStaticCategory)
    {
        MakeHole();
        return;
    }
    kxEntity* victim = m_hitObject->GetOwner();
    if (!victim)
        return;
    kxExtDamageMessage damage = MakeExtDamageMessage();
    kxScene* scene = GetScene();
    // The shooter may have left the scene while the shot was in flight; the damage then names
    // attacker 0 instead of an id that finds nobody.
    damage.damage.attackerId =
        scene && m_shooter.entityId != 0 && scene->Find(m_shooter.entityId) ? m_shooter.entityId : 0;
    damage.damage.amount = m_damage * 5.0f;
    damage.damage.kind = kxDamage_Bullet;
    damage.point = m_hitPoint;
    // This is the way the shot was travelling, from its origin to the contact, not the normal of
    // the surface.
    damage.normal = m_hitDirection;
    SendExtDamageMessage(victim, damage);
}

// Four puffs start within one unit of the hit point on each axis and drift up to 12.5 units a
// second sideways and 25 upwards. When the group has no particle to give, the remaining puffs are
// dropped.
void kxBullet::MakeSmoke()
{
    kxParticleGroup* smoke = m_pool->GetServices().smokeMaker;
    if (!smoke)
        return;
    for (int32_t i = 0; i < 4; ++i)
    {
        kxParticle* particle = smoke->AddParticle(2);
        if (!particle)
            return;
        const float x = RandomRange(-1.0f, 1.0f);
        const float y = RandomRange(-1.0f, 1.0f);
        const float z = RandomRange(-1.0f, 1.0f);
        particle->position = m_hitPoint + kxVector3{x, y, z};
        const float vx = RandomRange(-0.5f, 0.5f) * 25.0f;
        const float vy = RandomRange(0.0f, 1.0f) * 25.0f;
        const float vz = RandomRange(-0.5f, 0.5f) * 25.0f;
        particle->velocity = {vx, vy, vz};
        particle->colour.a = 0.5f;
    }
}

void kxBullet::MakeHole()
{
    kxDecalRenderer* decals = m_pool->GetServices().decals;
    kxDecalMaterial* material = m_pool->GetHoleMaterial();
    if (!decals || !material)
        return;
    // The geometry remembers which ring entries lie on it.
    if (auto* geometry = dynamic_cast<kxWorldGeometry*>(m_hitObject))
        geometry->decals.push_back(decals->GetCounter());
    kxDecal* decal = decals->AddDecal(material);
    decal->colour = {1.0f, 1.0f, 1.0f, 1.0f};
    kxVector3 across, along;
    // Only the first of the two vectors is used; it settles how the square is turned about the
    // normal.
    BuildPlaneSpace(m_hitNormal, across, along);
    kxMatrix3 basis;
    BasisFromUp(across, m_hitNormal, basis);
    // A square of 4 by 4 units, flat in its own y. For a floor with normal (0, 1, 0) hit at height
    // 0, the hit point lies at height 1, and so do all four corners.
    const kxVector3 corners[4] = {{-2.0f, 0.0f, -2.0f}, {-2.0f, 0.0f, 2.0f}, {2.0f, 0.0f, -2.0f}, {2.0f, 0.0f, 2.0f}};
    const kxVector2 uvs[4] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}};
    for (int32_t i = 0; i < 4; ++i)
    {
        decal->corners[i] = m_hitPoint + corners[i].Rotated(basis);
        decal->uvs[i] = uvs[i];
    }
}

void kxBullet::OnCollisionCull(kxCollisionCull& cull)
{
    cull.keep = cull.otherObject == m_shooter.object ? 0 : 1;
}

// Runs inside the query, so it only records. Equal depths keep the earlier contact, and keep = 0
// means the shot never pushes what it meets.
void kxBullet::OnContact(kxContact& contact)
{
    // The nearest point along the ray wins; the sweep goes on through every point.
    if (contact.depth < m_bestDistance)
    {
        m_hitObject = contact.otherObject;
        m_bestDistance = contact.depth;
        // One unit off the surface along its normal, which lifts the hole and the smoke clear of
        // it.
        m_hitPoint = contact.position + contact.normal;
        m_hitNormal = contact.normal;
        m_hitDirection = (contact.position - m_shotOrigin).Normalized();
    }
    contact.keep = 0;
    contact.goOn = 1;
}

void kxBullet::OnRender(const kxRenderPass& pass)
{
    kxStaticMeshInstance* tracer = m_pool->GetTracerModel();
    if (!m_tracerVisible || !tracer)
        return;
    // The tracer leaves the gun and joins the shot line within 0.05 s.
    const float t = std::clamp(m_age * 20.0f, 0.0f, 1.0f);
    const kxVector3 base = m_tracerOrigin + (m_shotOrigin - m_tracerOrigin) * t;
    const kxVector3 direction = (m_tracerDirection + (m_shotDirection - m_tracerDirection) * t).Normalized();
    kxMatrix4 placement;
    BasisFromDirectionWorldUp(direction, placement);
    // The phase puts each tracer 0 to 100 units ahead at the start, so shots from one gun don't
    // all appear at the same spot. With a phase of 0.05 and an age of 0.1 it is drawn 150 units
    // along.
    const kxVector3 at = base + direction * ((m_tracerPhase + m_age) * 1000.0f);
    placement.m[3][0] = at.x;
    placement.m[3][1] = at.y;
    placement.m[3][2] = at.z;
    placement.m[3][3] = 1.0f;
    tracer->DrawAt(placement, pass.pass, pass.style);
}

// --- The pool ---

kxBulletPool::kxBulletPool(const kxProjectileServices& services) : m_services(services)
{
    // Without a video device there is neither tracer nor hole material, and without a decal
    // renderer no hole material; OnRender and MakeHole test for these.
    if (!services.video)
        return;
    m_tracer = std::make_unique<kxStaticMeshInstance>(services.video, kxString("Bullet_Trail.KXM"), kxString());
    m_tracer->SetParent(services.worldParams);
    if (!services.decals)
        return;
    m_hole = std::make_unique<kxDecalMaterial>();
    m_hole->shader = services.decals->LoadShader(kxString("kxDecal_Mod.KXS"));
    m_hole->texture.reset(services.video->LoadTexture(kxString("BulletHole.KXT")));
    // The renderer is given a plain pointer; the pool remains the owner of the material.
    services.decals->AddMaterial(m_hole.get());
}

// Defined here because the header only forward-declares the tracer and material types, and
// unique_ptr needs them complete to delete them.
kxBulletPool::~kxBulletPool() = default;

kxBullet* kxBulletPool::Create(const kxShooter& shooter, const kxVector3& shotOrigin, const kxVector3& shotDirection,
                               const kxVector3& tracerOrigin, const kxVector3& tracerDirection, bool tracerVisible,
                               float damage)
{
    kxBullet* bullet = m_pool.TakeFree();
    if (!bullet)
        bullet = m_pool.Adopt(std::make_unique<kxBullet>(this));
    // A reused bullet still carries its last shot, so whatever an update reads before writing is
    // set again here, before the bullet joins the scene.
    bullet->m_shooter = shooter;
    bullet->m_shotOrigin = shotOrigin;
    bullet->m_shotDirection = shotDirection;
    bullet->m_tracerOrigin = tracerOrigin;
    bullet->m_tracerDirection = tracerDirection;
    bullet->m_tracerVisible = tracerVisible;
    bullet->m_damage = damage;
    bullet->m_age = 0.0f;
    bullet->m_hitObject = nullptr;
    bullet->m_bestDistance = 1e9f;
    bullet->m_firstTick = true;
    bullet->m_tracerPhase = RandomRange(0.0f, 0.1f);
    if (m_services.scene)
        m_services.scene->AddEntity(bullet);
    return bullet;
}

kxBullet* kxBulletPool::CreateFromLine(const kxShooter& shooter, const kxVector3& origin, const kxVector3& direction,
                                       bool tracerVisible, float damage)
{
    return Create(shooter, origin, direction, origin, direction, tracerVisible, damage);
}
