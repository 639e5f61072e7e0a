// Fixtures of the projectile, explosion and weapon tests: a bare physics world with a space, a
// game scene, and a target that answers the placement and target queries, adds up the damage it
// takes and owns a collision object of its own (ExtendedTarget also takes the extended damage
// record).
#pragma once

#include "effects/projectiles/Explosion.h"
#include "effects/projectiles/Projectile.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/FrameMessages.h"
#include "engine/scene/Scene.h"
#include "tests/support/SceneFixtures.h"
#include "world/EntityQueries.h"

#include <memory>

class WeaponTarget : public kxEntity
{
    KX_ENTITY_CLASS(WeaponTarget, kxEntity)
public:
    WeaponTarget() : box({5.0f, 5.0f, 5.0f}) { box.SetOwner(this); }
    // A target that is still in a scene takes itself out, so the scene keeps no pointer to a
    // destroyed entity. Declare the world before its targets, so that the scene is still alive
    // when this runs.
    ~WeaponTarget() override
    {
        if (GetScene())
            GetScene()->RemoveEntity(this);
        box.SetOwner(nullptr);
    }

    // This is what the queries report. Nothing here ties it to the box, so a test that needs both
    // a placement and a contact has to place the box as well.
    kxVector3 position;
    kxVector3 velocity;
    kxPhysicsBox box;
    float damage = 0.0f;
    int32_t hits = 0;
    // Stays -1 until the first damage arrives, which tells an untouched target from one hit by
    // attacker 0.
    int32_t lastAttacker = -1;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
    {
        map.On(kxOrientation_Type(), [](ThisClass& self, kxOrientation& where) { where.position = self.position; });
        map.On(kxTargetMessage_Type(), [](ThisClass& self, kxTargetMessage& target) {
            target.position = self.position;
            target.velocity = self.velocity;
            target.health = 100.0f;
            target.priority = 1.0f;
        });
        map.On(kxDamageMessage_Type(), [](ThisClass& self, const kxDamageMessage& hit) {
            self.damage += hit.amount;
            ++self.hits;
            self.lastAttacker = hit.attackerId;
        });
    }
};

class ExtendedTarget : public WeaponTarget
{
    KX_ENTITY_CLASS(ExtendedTarget, WeaponTarget)
public:
    int32_t extended = 0;
    kxExtDamageMessage last{};

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
    {
        // Damage goes into the same total as plain hits, but the base class's hit count is left
        // alone. A test can therefore tell from the two counters which kind of message arrived.
        map.On(kxExtDamageMessage_Type(), [](ThisClass& self, const kxExtDamageMessage& hit) {
            ++self.extended;
            self.last = hit;
            self.damage += hit.damage.amount;
            self.lastAttacker = hit.damage.attackerId;
        });
    }
};

// The services hold pointers to this object's own scene and physics world, so a copy would still
// point into the original.
class WeaponEffectsWorld
{
public:
    WeaponEffectsWorld()
    {
        physics.CreateSpace({0.0f, 0.0f, 0.0f}, {100000.0f, 10000.0f, 100000.0f}, 4);
        services.scene = &scene;
        services.physics = &physics;
    }
    void Add(kxEntity& entity) { scene.AddEntity(&entity); }
    // Contacts and motion are worked out first, so entities that handle the update see the physics
    // state of the same tick. The time step is passed by address and is valid only during the
    // broadcast.
    void Tick(float dt = 1.0f / 75.0f)
    {
        physics.Collide();
        physics.Step(dt);
        scene.Broadcast(kxUpdate_TypeId, &dt, sizeof dt, 0);
    }

    kxPhysicsWorld physics;
    CountingScene scene{1000};
    kxProjectileServices services;
};
