/*
 * Keeps the pose of the city's placed objects, links and notifies their attachments, and evaluates
 * the contacts of two probes. A dynamic object's pose comes from its rigid body while it has one
 * and from its own fields otherwise, and the transform is built from whichever applies. Attach
 * settles the chain order that the Notify methods walk from front to back. The probes store what
 * they find in public fields.
 */
#include "world/WorldObject.h"

#include "engine/core/Log.h"
#include "engine/physics/PhysicsMessages.h"
#include "engine/physics/PhysicsTriMesh.h"
#include "engine/physics/RigidBody.h"
#include "world/WorldMessages.h"

// --- kxWorldObject ---

void kxWorldObject::UpdateTransformAndBox()
{
    // The virtual getters make a dynamic object's transform follow its body. Without a mesh the
    // world box keeps its previous value.
    MatrixFromQuaternionAndPosition(transform, GetOrientation(), GetPosition());
    if (mesh)
        worldBox = TransformAabb({mesh->centre, mesh->halfExtents}, transform);
}

void kxWorldObject::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnOcclusionData>(kxOcclusionData_Type());
    map.On<&ThisClass::OnVisTest>(kxVisTest_Type());
    map.On<&ThisClass::OnOcclusionRender>(kxOcclusionRender_Type());
}

// --- kxDynamicObject ---

kxDynamicObject::kxDynamicObject() = default;
kxDynamicObject::~kxDynamicObject() = default;

kxVector3 kxDynamicObject::GetPosition() const
{
    return body ? body->GetPosition() : position;
}

kxQuaternion kxDynamicObject::GetOrientation() const
{
    return body ? body->GetOrientation() : orientation;
}

void kxDynamicObject::SetPosition(const kxVector3& p)
{
    // While a body exists the object's own position is left alone, so it still holds the earlier
    // value once the body is gone.
    if (body)
        body->SetPosition(p);
    else
        position = p;
}

void kxDynamicObject::SetOrientation(const kxQuaternion& q)
{
    if (body)
        body->SetOrientation(q);
    else
        orientation = q;
}

void kxDynamicObject::OnCollisionCull(kxCollisionCull& cull)
{
    cull.keep = hidden ? 0 : 1;
}

void kxDynamicObject::OnContact(kxContact& contact)
{
    contact.friction = 0.0f;
    contact.secondFriction = 0.0f;
    // Vehicles drive through soft objects: the joint leaves the vehicle's body out.
    if (softForVehicles && contact.otherObject && (contact.otherObject->GetCategoryBits() & 0x200u))
        contact.otherNotMoved = 1;
}

// An attachment that is not chainable has to stay last. If S is such a one, attaching B to the
// chain A, S gives A, B, S; attaching a second one like S is logged and changes nothing. Only e
// itself is checked, so whatever already hangs on e must be chainable.
void kxDynamicObject::Attach(kxObjectAttachment* e)
{
    if (!attachments)
    {
        attachments = e;
        return;
    }
    if (!attachments->chainable)
    {
        if (!e->chainable)
        {
            kxLog::Verbose("Extension loop not possible!!");
            return;
        }
        kxObjectAttachment* last = e;
        while (last->next)
            last = last->next;
        last->next = attachments;
        attachments = e;
        return;
    }
    kxObjectAttachment* previous = nullptr;
    kxObjectAttachment* last = attachments;
    while (last->next)
    {
        previous = last;
        last = last->next;
    }
    if (last->chainable)
    {
        last->next = e;
        return;
    }
    if (!e->chainable)
    {
        kxLog::Print("Extension loop not possible!!");
        return;
    }
    // e (with its own chain) takes the place of the chain's end, which moves behind it.
    kxObjectAttachment* eLast = e;
    while (eLast->next)
        eLast = eLast->next;
    eLast->next = last;
    if (previous)
        previous->next = e;
    else
        attachments = e;
}

void kxDynamicObject::NotifyShown()
{
    for (kxObjectAttachment* a = attachments; a; a = a->next)
        a->OnShown();
}

void kxDynamicObject::NotifyKnockedDown(const kxVector3& at)
{
    for (kxObjectAttachment* a = attachments; a; a = a->next)
    {
        // Each attachment is switched off before it hears of the fall. Its next link is read after
        // both calls, so a handler must not delete its own attachment.
        a->SwitchOff();
        a->OnKnockedDown(at);
    }
}

void kxDynamicObject::NotifySwitchOn()
{
    for (kxObjectAttachment* a = attachments; a; a = a->next)
        a->SwitchOn();
}

void kxDynamicObject::PlaceCollisionBox()
{
    // The transform must be current, so after a move UpdateTransformAndBox has to run first. For
    // an unrotated object at (10, 0, 5), a mesh centre of (0, 2, 0) puts the box at (10, 2, 5).
    const kxVector3 centre = mesh ? mesh->centre.Transform(transform) : position;
    collisionBox.SetPosition(centre);
    collisionBox.SetOrientation(orientation);
}

void kxDynamicObject::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnGameReset>(kxGameReset_Type());
    map.On<&ThisClass::OnOcclusionData>(kxOcclusionData_Type());
    map.On<&ThisClass::OnVisTest>(kxVisTest_Type());
    map.On<&ThisClass::OnOcclusionRender>(kxOcclusionRender_Type());
    map.On<&ThisClass::OnCollisionCull>(kxCollisionCull_Type());
    map.On<&ThisClass::OnCollision>(kxCollision_Type());
    map.On<&ThisClass::OnContact>(kxContact_Type());
}

// --- kxLightCallback ---

void kxLightCallback::OnContact(kxContact& contact)
{
    // With no hit stored, a contact is taken whatever its normal, because ClearHit leaves the old
    // normal in place. Normals with y of 0.2, 0.9 and 0.5 leave the second; on a tie the earlier
    // one stays.
    if (hit && !(contact.normal.y > normal.y))
        return;
    hit = contact.otherObject;
    depth = contact.depth;
    hitPoint = contact.position + contact.normal * 1.6f;
    normal = contact.normal;
}

kxMatrix4 kxLightCallback::GetSurfaceMatrix() const
{
    kxVector3 p, q;
    BuildPlaneSpace(normal, p, q);
    kxMatrix4 m;
    m.SetRow(0, Vec3Negate(q));
    m.SetRow(1, normal);
    m.SetRow(2, p);
    m.SetRow(3, kxVector3());
    // SetRow receives three components, so the fourth column is written separately. The
    // translation is zero: hitPoint is not part of the matrix.
    m.m[0][3] = m.m[1][3] = m.m[2][3] = 0.0f;
    m.m[3][3] = 1.0f;
    return m;
}

void kxLightCallback::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnContact>(kxContact_Type());
}

// --- kxDropPointRay ---

kxDropPointRay::kxDropPointRay(const std::vector<kxWorldObject>* staticObjects) : m_staticObjects(staticObjects)
{
    sphere.SetOwner(this);
    sphere.SetRayLength(100.0f);
    sphere.SetFlags(0x22);
}

void kxDropPointRay::OnTriangleContact(kxTriangleContact& contact)
{
    auto* mesh = dynamic_cast<kxPhysicsTriMesh*>(contact.otherObject);
    if (!mesh || !m_staticObjects)
        return;
    const auto& triangles = mesh->Triangles();
    if (contact.triangleIndex < 0 || contact.triangleIndex >= static_cast<int32_t>(triangles.size()))
        return;
    // Despite its name, this field is used as the index of the triangle's static object. With
    // seven objects, 0 to 6 are valid and other values are ignored.
    const int32_t owner = triangles[static_cast<size_t>(contact.triangleIndex)].unused;
    if (owner < 0 || owner >= static_cast<int32_t>(m_staticObjects->size()))
        return;
    const kxString& name = (*m_staticObjects)[static_cast<size_t>(owner)].name;
    // An unnamed object does not erase an earlier name; among named ones the last contact wins.
    if (!name.IsEmpty())
        foundName = name;
}

void kxDropPointRay::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnTriangleContact>(kxTriangleContact_Type());
}
