/*
 * Casts one shared ray and keeps the nearest contact. Cast and TestLineOfSight reset the result in
 * BeginCast, then run TestAgainst on one object or space after another, while OnContact narrows
 * m_bestDistance across all of them. Point has to be called first, as a cast sets the length but
 * not the origin or direction.
 */
#include "effects/ViewRay.h"

#include "engine/physics/PhysicsMessages.h"
#include "engine/physics/PhysicsSpace.h"
#include "engine/physics/PhysicsWorld.h"
#include "world/WorldScene.h"

namespace
{
kxViewRay* g_viewRay = nullptr;

// Clears the per-cast objects whichever way a cast returns.
struct CastScope
{
    kxPhysicsObject*& ignored;
    kxPhysicsObject*& target;
    ~CastScope()
    {
        ignored = nullptr;
        target = nullptr;
    }
};
} // namespace

kxViewRay::kxViewRay(kxWorldScene& world) : kxPhysicsRay(kLength), m_world(world)
{
    SetOwner(this);
    AddFlags(FlagNonSolid | FlagTestsNonSolid);
    SetCategoryBits(kCategory);
    SetCollideBits(~0u);
    g_viewRay = this;
}

kxViewRay::~kxViewRay()
{
    SetOwner(nullptr);
    // A newer ray may have taken over the pointer, and it must survive the end of this one.
    if (g_viewRay == this)
        g_viewRay = nullptr;
}

kxViewRay* kxViewRay::Get()
{
    return g_viewRay;
}

void kxViewRay::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnCollisionCull>(kxCollisionCull_Type());
    map.On<&ThisClass::OnContact>(kxContact_Type());
}

void kxViewRay::Point(const kxVector3& origin, const kxVector3& direction)
{
    SetRay(origin, direction);
}

void kxViewRay::BeginCast(float length, kxPhysicsObject* ignored, kxPhysicsObject* target)
{
    m_bestDistance = kNothingHit;
    m_hitObject = nullptr;
    m_ignoredObject = ignored;
    m_targetObject = target;
    SetRayLength(length);
    SetRayParams(0, 0);
}

void kxViewRay::TestAgainst(kxPhysicsObject* object)
{
    // Catches an ignored object that is tested directly; one met inside a space is turned away by
    // OnCollisionCull and OnContact.
    if (object && object != m_ignoredObject)
        kxPhysicsWorld::Touches(&m_world.GetPhysicsWorld(), this, object);
}

bool kxViewRay::Cast(float length, kxVector3& outPoint, kxPhysicsObject* ignored)
{
    CastScope scope{m_ignoredObject, m_targetObject};
    BeginCast(length, ignored, nullptr);
    TestAgainst(m_world.GetGeometry());
    if (m_bestDistance == kNothingHit)
        return false;
    outPoint = m_hitPoint;
    return true;
}

bool kxViewRay::TestLineOfSight(bool movableObjects, float length, kxPhysicsObject* target, kxPhysicsObject* ignored)
{
    CastScope scope{m_ignoredObject, m_targetObject};
    BeginCast(length, ignored, target);
    TestAgainst(m_world.GetGeometry());
    if (movableObjects)
        TestAgainst(m_world.GetDynamicSpace());
    if (!target)
        return m_bestDistance != kNothingHit;
    TestAgainst(target);
    // A wall at 40 hides a target at 60, while a wall at 80 does not. At equal distance the
    // earlier hit stays.
    return m_hitObject == target;
}

void kxViewRay::OnCollisionCull(kxCollisionCull& cull)
{
    cull.keep = cull.otherObject == m_ignoredObject ? 0 : 1;
}

void kxViewRay::OnContact(kxContact& contact)
{
    // The ray only looks: none of its points becomes a joint.
    contact.keep = 0;
    // Depth serves as the distance along the ray: after hits at 30, 50 and 12, the one at 12
    // remains.
    if (contact.otherObject == m_ignoredObject || !(contact.depth < m_bestDistance))
        return;
    m_hitObject = contact.otherObject;
    m_hitPoint = contact.position;
    m_hitNormal = contact.normal;
    m_bestDistance = contact.depth;
}
