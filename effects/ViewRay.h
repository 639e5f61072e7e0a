// kxViewRay: the one shared line-of-sight and ground ray of the game.
//
// The world set-up makes one per world scene (the front end's services build it with the
// shared effects) and kxViewRay::Get finds it; vehicles, characters, drivers, pedestrians and
// the airstrike point it and cast it against the world's static collision geometry, and for a
// line of sight also against the movable world objects and one target object. The ray is no
// entity of any scene: its own kxEntity part only receives the physics layer's messages, and
// it keeps the nearest hit over all tests of one cast.
//
// The one thing to know: the ignored object and the target object are named per cast (the
// parameters of Cast and TestLineOfSight) and cleared again when the cast returns, so no
// caller ever inherits another caller's choice. Main thread only.
#pragma once

#include "engine/physics/PhysicsShapes.h"
#include "engine/scene/Entity.h"

class kxWorldScene;
struct kxCollisionCull;
struct kxContact;

class kxViewRay : public kxPhysicsRay, public kxEntity
{
    KX_ENTITY_CLASS(kxViewRay, kxEntity)
public:
    static constexpr float kLength = 50000.0f;
    static constexpr float kNothingHit = 1e9f;
    static constexpr uint32_t kCategory = 0x10;

    // The ray of the world's physics; the newest ray made is the one Get answers.
    explicit kxViewRay(kxWorldScene& world);
    ~kxViewRay() override;
    kxViewRay(const kxViewRay&) = delete;
    kxViewRay& operator=(const kxViewRay&) = delete;

    // The shared ray; none before the world set-up made it and after it went.
    static kxViewRay* Get();

    // Points the ray: origin and unit direction.
    void Point(const kxVector3& origin, const kxVector3& direction);
    // Against the static world geometry: true with the nearest hit point in outPoint; false
    // (outPoint untouched) when nothing lies within the length. The ignored object (the
    // caster's own, say) is passed through.
    bool Cast(float length, kxVector3& outPoint, kxPhysicsObject* ignored = nullptr);
    // Against the static world geometry, the movable world objects when asked, then the target
    // when one is given. Without a target: whether anything was hit; with one: whether the
    // nearest hit of all these tests is the target.
    bool TestLineOfSight(bool movableObjects, float length, kxPhysicsObject* target = nullptr,
                         kxPhysicsObject* ignored = nullptr);

    // The nearest hit of the last cast (none and kNothingHit when nothing was hit).
    kxPhysicsObject* GetHitObject() const { return m_hitObject; }
    const kxVector3& GetHitPoint() const { return m_hitPoint; }
    const kxVector3& GetHitNormal() const { return m_hitNormal; }
    float GetBestDistance() const { return m_bestDistance; }

    virtual void OnCollisionCull(kxCollisionCull& cull);
    virtual void OnContact(kxContact& contact);

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    // Starts a cast: nothing hit yet, the length, the ray parameters and the objects named.
    void BeginCast(float length, kxPhysicsObject* ignored, kxPhysicsObject* target);
    void TestAgainst(kxPhysicsObject* object);

    kxWorldScene& m_world;
    kxPhysicsObject* m_hitObject = nullptr;
    kxVector3 m_hitPoint;
    kxVector3 m_hitNormal;
    float m_bestDistance = kNothingHit;
    kxPhysicsObject* m_ignoredObject = nullptr;
    kxPhysicsObject* m_targetObject = nullptr;
};
