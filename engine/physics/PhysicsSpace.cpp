/*
 * Wraps an ODE quad-tree space as a collision object, so that the base class can own it like any
 * other geom. Membership changes go straight to ODE while no world is colliding; otherwise they
 * are queued on the colliding world, which applies them after its pass.
 */
#include "engine/physics/PhysicsSpace.h"

#include "engine/physics/PhysicsOde.h"
#include "engine/physics/PhysicsWorld.h"

kxPhysicsSpace::kxPhysicsSpace(const kxVector3& centre, const kxVector3& extents, int32_t depth)
{
    kxOde::EnsureInitialised();
    dVector3 odeCentre;
    dVector3 odeExtents;
    kxOde::FromVector(centre, odeCentre);
    kxOde::FromVector(extents, odeExtents);
    dSpaceID space = dQuadTreeSpaceCreate(nullptr, odeCentre, odeExtents, depth);
    // The members belong to their owners: destroying the space must not destroy them.
    dSpaceSetCleanup(space, 0);
    // An ODE space is itself a geom, so the handle may be cast either way.
    SetGeom(reinterpret_cast<dGeomID>(space));
    AddFlags(FlagAlwaysTested);
}

kxPhysicsSpace::~kxPhysicsSpace() = default;

void kxPhysicsSpace::AddObject(kxPhysicsObject* object)
{
    if (!object || !object->GetGeom() || !GetGeom())
        return;
    dSpaceID space = reinterpret_cast<dSpaceID>(GetGeom());
    if (kxPhysicsWorld* world = kxPhysicsWorld::GetCollidingWorld())
    {
        world->DeferSpaceChange(object->GetGeom(), space, kxPhysicsWorld::PendingAdd);
        return;
    }
    // A geom can be in one space at a time; one that is already placed stays there.
    if (!dGeomGetSpace(object->GetGeom()))
        dSpaceAdd(space, object->GetGeom());
}

void kxPhysicsSpace::RemoveObject(kxPhysicsObject* object)
{
    if (!object || !object->GetGeom() || !GetGeom())
        return;
    dSpaceID space = reinterpret_cast<dSpaceID>(GetGeom());
    if (kxPhysicsWorld* world = kxPhysicsWorld::GetCollidingWorld())
    {
        world->DeferSpaceChange(object->GetGeom(), space, kxPhysicsWorld::PendingRemove);
        return;
    }
    if (dGeomGetSpace(object->GetGeom()) == space)
        dSpaceRemove(space, object->GetGeom());
}

void kxPhysicsSpace::CleanSpace()
{
    // Skipped, not queued, during a pass, when ODE may be walking the tree.
    if (GetGeom() && !kxPhysicsWorld::GetCollidingWorld())
        dSpaceClean(reinterpret_cast<dSpaceID>(GetGeom()));
}

int32_t kxPhysicsSpace::GetObjectCount() const
{
    return GetGeom() ? dSpaceGetNumGeoms(reinterpret_cast<dSpaceID>(GetGeom())) : 0;
}
