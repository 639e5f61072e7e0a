/*
 * Finds targets by switching on a sphere for a single collision query and rating what it touches.
 * Seek stores the origin and direction, then collides; contacts come back through OnContact to
 * Consider, which asks the entity for its worth, and Insert places those that pass. The origin and
 * direction must be set before the query, since Consider reads them.
 */
#include "effects/TargetSeeker.h"

#include "engine/physics/PhysicsMessages.h"
#include "engine/physics/PhysicsWorld.h"
#include "world/EntityQueries.h"
#include "world/WorldMessages.h"

#include <algorithm>

namespace
{
kxVector3 Flat(const kxVector3& v)
{
    return kxVector3(v.x, 0.0f, v.z).Normalized();
}
} // namespace

kxTargetSeeker::kxTargetSeeker(kxPhysicsWorld* physics) : kxPhysicsSphere(1.0f)
{
    SetOwner(this);
    AddFlags(FlagNonSolid | FlagTestsNonSolid);
    SetCategoryBits(kCategory);
    if (physics)
        AddToWorld(physics);
    Disable();
}

kxTargetSeeker::~kxTargetSeeker()
{
    if (HasFlags(FlagInWorld))
        RemoveFromWorld(GetWorld());
    SetOwner(nullptr);
}

void kxTargetSeeker::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnContact>(kxContact_Type());
}

void kxTargetSeeker::Seek(const kxVector3& centre, float radius, const kxVector3& seekOrigin,
                          const kxVector3& seekForward)
{
    // Emptied before the world check, so a seeker outside any world leaves no old candidates
    // behind.
    m_candidates.clear();
    origin = seekOrigin;
    forward = seekForward;
    if (!HasFlags(FlagInWorld))
        return;
    SetPosition(centre);
    SetRayLength(radius);
    Enable();
    CollideWithWorld();
    Disable();
}

void kxTargetSeeker::Insert(const Candidate& candidate)
{
    // With an existing candidate of flat alignment 0.95 and priority 2, a new one of 0.97 and
    // priority 2 goes before it, but one of 0.97 and priority 1 does not.
    const auto before = std::find_if(m_candidates.begin(), m_candidates.end(), [&](const Candidate& existing) {
        return existing.flatAlignment < candidate.flatAlignment && !(existing.priority > candidate.priority);
    });
    m_candidates.insert(before, candidate);
}

void kxTargetSeeker::Consider(kxEntity& entity, const kxVector3& position)
{
    kxTargetMessage worth;
    entity.HandleMessage(kxTargetMessage_TypeId, &worth, sizeof worth, 0);
    if (worth.health == 0.0f || worth.priority == 0.0f)
        return;
    const kxVector3 offset = position - origin;
    const kxVector3 direction = offset.Normalized();
    Candidate candidate;
    candidate.entityId = entity.GetId();
    candidate.alignment = direction.Dot(forward);
    candidate.squaredDistance = offset.Dot(offset);
    candidate.flatAlignment = Flat(direction).Dot(Flat(forward));
    candidate.priority = worth.priority;
    // For a unit forward vector the limits are cones of about 32 degrees overall and 26 degrees on
    // the ground plane.
    if (candidate.alignment > kMinAlignment && candidate.flatAlignment > kMinFlatAlignment)
        Insert(candidate);
}

void kxTargetSeeker::OnContact(kxContact& contact)
{
    if (contact.otherOwner && contact.otherObject)
        Consider(*contact.otherOwner, contact.otherObject->GetPosition());
    contact.keep = 0;
    contact.goOn = 0;
}
