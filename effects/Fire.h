// kxFire: an invisible, pooled entity that burns at a point: it sends fire particles up through
// the fire maker and, while it lasts, hurts the entity it burns on with fire damage.
//
// kxFirePool lights fires (Create) and takes them back (Release); the game screen owns one, with
// the game scene and the fire maker. Pedestrians catch fire with it when plain fire damage hits
// them; the world lights short free-standing fires.
//
// The one thing to know: the burn point follows the entity through the placement query
// (kxOrientation). When the entity stops answering (it left the scene), the fire stays where it
// last was in the world and stops hurting; a fire on entity id 0 stands at its world point and
// hurts nobody. Damage is rate x 10 per second whatever the tick length.
#pragma once

#include "effects/particles/EffectPool.h"
#include "engine/math/Math.h"
#include "engine/scene/Entity.h"

#include <cstdint>

class FireMaker;
class kxFirePool;
class kxScene;
struct kxVisTestData;

class kxFire : public kxEntity
{
    KX_ENTITY_CLASS(kxFire, kxEntity)
public:
    explicit kxFire(kxFirePool* pool) : m_pool(pool) {}

    virtual void OnUpdate(const float& dt);
    virtual void OnGameReset();
    // Always in view and never drawn itself (its particles are the fire maker's).
    virtual void OnVisTest(kxVisTestData& test);

    // The point the fire burns at in the world this tick.
    const kxVector3& GetWorldPoint() const { return m_worldPoint; }
    float GetLife() const { return m_life; }

    int32_t ownerId = 0;  // who lit it (the attacker of its damage); 0 = none
    int32_t entityId = 0; // what burns; 0 = a free-standing fire

private:
    friend class kxFirePool;

    // Where the entity's answer puts the point; false when it does not answer.
    bool PlaceOnEntity(kxVector3& world) const;
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    kxFirePool* m_pool;
    kxVector3 m_point; // in the entity's frame while m_attached, else in the world
    bool m_attached = false;
    kxVector3 m_worldPoint;
    float m_life = 0.0f;
    float m_damageRate = 0.0f;
    float m_emission = 0.0f;
};

class kxFirePool
{
public:
    kxFirePool(kxScene* gameScene, FireMaker* fireMaker) : m_scene(gameScene), m_fireMaker(fireMaker) {}

    // Lights a fire at the world point on the entity (0 = none) for life seconds, hurting the
    // entity by damageRate x 10 per second; the fire joins the game scene.
    kxFire* Create(int32_t ownerId, int32_t entityId, const kxVector3& worldPoint, float life, float damageRate);
    // Takes the fire out of the game scene and back to the pool (once, however often called).
    void Release(kxFire* fire);

    kxScene* GetScene() const { return m_scene; }
    FireMaker* GetFireMaker() const { return m_fireMaker; }
    int32_t FreeCount() const { return m_pool.FreeCount(); }
    int32_t Count() const { return m_pool.Count(); }

private:
    kxScene* m_scene;
    FireMaker* m_fireMaker;
    kxEffectPool<kxFire> m_pool{kxPoolOrder::LastReleasedFirst};
};
