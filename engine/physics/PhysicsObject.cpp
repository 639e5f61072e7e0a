/*
 * Ties one ODE geom to its C++ object, its collision world and, optionally, a rigid body. SetGeom
 * stores the geom and puts this object in its user data, so ODE results lead back here;
 * ReleaseGeom undoes the world link and hands the geom over for destruction. Position, body,
 * filter bits and enabling act on the outer geom, while size, radius and ray calls act on the
 * shape, which differs from it once WrapInTransform has put the shape inside a transform geom.
 * Without a geom, setters do nothing and getters that return a value give a neutral one.
 */
#include "engine/physics/PhysicsObject.h"

#include "engine/core/Log.h"
#include "engine/math/ValueChecks.h"
#include "engine/physics/PhysicsOde.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"

int kxPhysicsObject::s_silentQueries = 0;

kxPhysicsObject::~kxPhysicsObject()
{
    ReleaseGeom();
}

void kxPhysicsObject::SetGeom(dxGeom* geom)
{
    kxOde::EnsureInitialised();
    // The pointer is simply replaced: a geom already held is not destroyed here, so ReleaseGeom
    // has to come first.
    m_geom = geom;
    BindGeom();
}

// Returns the world whose running collision pass holds back the destruction, or null when no pass
// is running or there was no geom. The geom pointer is null afterwards, so a second call, such as
// the destructor's, does nothing.
kxPhysicsWorld* kxPhysicsObject::ReleaseGeom()
{
    if (!m_geom)
        return nullptr;
    // The listener holds a link to this object and must drop it before the object loses its geom.
    if (m_listenedBy)
    {
        m_listenedBy->ForgetListener();
        m_listenedBy = nullptr;
    }
    // Members of a sub-space were never given a world, but a running pass still forbids
    // destroying their geoms: the colliding world takes them.
    kxPhysicsWorld* world = m_world ? m_world : kxPhysicsWorld::GetCollidingWorld();
    kxPhysicsWorld* deferredTo = nullptr;
    if (world)
    {
        if (m_world && HasFlags(FlagInWorld))
            m_world->RemoveObject(this);
        m_flags &= ~FlagInWorld;
        if (world->IsColliding())
            deferredTo = world;
        world->DestroyObjectGeom(this);
    }
    else
    {
        dGeomDestroy(m_geom);
    }
    m_geom = nullptr;
    m_world = nullptr;
    return deferredTo;
}

kxEntity* kxPhysicsObject::GetOwner(int32_t) const
{
    return m_owner;
}

void kxPhysicsObject::SetPosition(const kxVector3& position)
{
    // ODE allows a position only on placeable geoms; planes and spaces have none, so they are
    // skipped here and in the other pose calls.
    if (m_geom && kxOde::IsPlaceable(m_geom))
        dGeomSetPosition(m_geom, position.x, position.y, position.z);
}

void kxPhysicsObject::SetOrientation(const kxQuaternion& orientation)
{
    if (!m_geom || !kxOde::IsPlaceable(m_geom))
        return;
    dMatrix3 rotation;
    kxOde::RotationFromQuaternion(orientation, rotation);
    dGeomSetRotation(m_geom, rotation);
}

kxVector3 kxPhysicsObject::GetPosition() const
{
    if (!m_geom || !kxOde::IsPlaceable(m_geom))
        return kxVector3::Zero;
    return kxOde::ToVector(dGeomGetPosition(m_geom));
}

kxQuaternion kxPhysicsObject::GetOrientation() const
{
    if (!m_geom || !kxOde::IsPlaceable(m_geom))
        return kxQuaternion::Identity;
    return kxOde::QuaternionFromRotation(dGeomGetRotation(m_geom));
}

void kxPhysicsObject::SetBody(kxRigidBody* body)
{
    if (m_geom && kxOde::IsPlaceable(m_geom))
        dGeomSetBody(m_geom, body ? body->GetOdeBody() : nullptr);
}

dxGeom* kxPhysicsObject::GetShapeGeom() const
{
    if (m_geom && HasFlags(FlagWrapped))
    {
        // Falls back to the transform itself while it has no contents.
        if (dGeomID shape = kxOde::TransformContents(m_geom))
            return shape;
    }
    return m_geom;
}

void kxPhysicsObject::AddToWorld(kxPhysicsWorld* world, int32_t)
{
    if (!world)
        return;
    // An object belongs to one world at a time, so the former world lets go of it before m_world
    // changes.
    if (m_world && m_world != world)
        m_world->UnregisterObject(this);
    m_flags |= FlagInWorld;
    m_world = world;
    world->AddObject(this);
}

void kxPhysicsObject::RemoveFromWorld(kxPhysicsWorld* world)
{
    // Only the flag is cleared; m_world stays set, so CollideWithWorld and ReleaseGeom still go to
    // that world.
    m_flags &= ~FlagInWorld;
    if (world)
        world->RemoveObject(this);
}

void kxPhysicsObject::CollideWithWorld()
{
    if (m_world)
        m_world->CollideObject(this);
}

bool kxPhysicsObject::CollideWith(kxPhysicsObject* other)
{
    return kxPhysicsWorld::Touches(m_world, this, other);
}

void kxPhysicsObject::SetRotationMatrix(const kxMatrix4& rotation)
{
    if (!m_geom || !kxOde::IsPlaceable(m_geom))
        return;
    dMatrix3 odeRotation;
    kxOde::FromRotationRows(rotation, odeRotation);
    dGeomSetRotation(m_geom, odeRotation);
}

void kxPhysicsObject::SetTransform(const kxMatrix4& transform)
{
    if (!m_geom || !kxOde::IsPlaceable(m_geom))
        return;
    SetRotationMatrix(transform);
    // Row 3 of the matrix is the translation: a row of (10, 0, 5, 1) puts the geom at (10, 0, 5).
    dGeomSetPosition(m_geom, transform.m[3][0], transform.m[3][1], transform.m[3][2]);
}

void kxPhysicsObject::GetRotationMatrix(kxMatrix4& out) const
{
    if (m_geom && kxOde::IsPlaceable(m_geom))
        kxOde::ToRotationRows(dGeomGetRotation(m_geom), out);
}

void kxPhysicsObject::GetTransform(kxMatrix4& out) const
{
    // Here out keeps what the caller passed, so it should be initialised before the call when the
    // geom may be missing or not placeable.
    if (!m_geom || !kxOde::IsPlaceable(m_geom))
        return;
    GetRotationMatrix(out);
    out.SetRow(3, GetPosition());
    out.m[3][3] = 1.0f;
}

kxRigidBody* kxPhysicsObject::GetRigidBody() const
{
    if (!m_geom)
        return nullptr;
    dBodyID body = dGeomGetBody(m_geom);
    // The cast relies on the user data of every ODE body used with these geoms being its
    // kxRigidBody.
    return body ? static_cast<kxRigidBody*>(dBodyGetData(body)) : nullptr;
}

void kxPhysicsObject::Enable()
{
    if (m_geom)
        dGeomEnable(m_geom);
}

void kxPhysicsObject::Disable()
{
    if (m_geom)
        dGeomDisable(m_geom);
}

bool kxPhysicsObject::IsEnabled() const
{
    return m_geom && dGeomIsEnabled(m_geom);
}

void kxPhysicsObject::SetCategoryBits(uint32_t bits)
{
    if (m_geom)
        dGeomSetCategoryBits(m_geom, bits);
}

uint32_t kxPhysicsObject::GetCategoryBits() const
{
    // ODE keeps the bits in an unsigned long, which may be 64 bits wide; only the low 32 are
    // returned.
    return m_geom ? static_cast<uint32_t>(dGeomGetCategoryBits(m_geom)) : 0;
}

void kxPhysicsObject::SetCollideBits(uint32_t bits)
{
    if (m_geom)
        dGeomSetCollideBits(m_geom, bits);
}

uint32_t kxPhysicsObject::GetCollideBits() const
{
    return m_geom ? static_cast<uint32_t>(dGeomGetCollideBits(m_geom)) : 0;
}

kxPhysicsObject::BoundingBox kxPhysicsObject::GetBoundingBox() const
{
    BoundingBox box{};
    if (!m_geom)
        return box;
    dReal aabb[6];
    dGeomGetAABB(m_geom, aabb);
    // ODE orders the box as min x, max x, min y, max y, min z, max z. With x from 2 to 6 the
    // centre is 4 and the half extent 2.
    box.centre = {static_cast<float>((aabb[0] + aabb[1]) / 2), static_cast<float>((aabb[2] + aabb[3]) / 2),
                  static_cast<float>((aabb[4] + aabb[5]) / 2)};
    box.halfExtents = {static_cast<float>((aabb[1] - aabb[0]) / 2), static_cast<float>((aabb[3] - aabb[2]) / 2),
                       static_cast<float>((aabb[5] - aabb[4]) / 2)};
    return box;
}

void kxPhysicsObject::BindGeom()
{
    if (m_geom)
        dGeomSetData(m_geom, this);
}

// Puts the shape inside a new transform geom, which then stands for the object, so the shape can
// sit at an offset from its body. Body, filter bits, enabled state and space move to the
// transform; position and rotation are not copied. Wrapping happens once, and later calls return
// at once.
void kxPhysicsObject::WrapInTransform()
{
    if (!m_geom || HasFlags(FlagWrapped) || !kxOde::IsPlaceable(m_geom))
        return;
    m_flags |= FlagWrapped;
    dGeomID shape = m_geom;
    kxRigidBody* body = GetRigidBody();
    const unsigned long category = dGeomGetCategoryBits(shape);
    const unsigned long collide = dGeomGetCollideBits(shape);
    const bool enabled = dGeomIsEnabled(shape) != 0;

    // SetBody acts on m_geom, which is still the shape here and the transform at the second call.
    // ODE does not accept a shape that has a body into a transform.
    SetBody(nullptr);
    // Filtering and enabling are now decided on the outer geom, so the inner shape is opened to
    // everything and enabled.
    dGeomSetCategoryBits(shape, ~0ul);
    dGeomSetCollideBits(shape, ~0ul);
    dGeomEnable(shape);
    // A geom inside a transform must belong to no space; the transform takes its place in
    // whichever space held it (the world's, or a sub-space's).
    dSpaceID space = dGeomGetSpace(shape);
    if (space)
        dSpaceRemove(space, shape);

    dGeomID transform = kxOde::CreateTransform();
    kxOde::SetTransformContents(transform, shape);
    m_geom = transform;
    if (m_world)
        m_world->ReplacePendingGeom(shape, transform);

    SetBody(body);
    dGeomSetCategoryBits(transform, category);
    dGeomSetCollideBits(transform, collide);
    if (enabled)
        dGeomEnable(transform);
    else
        dGeomDisable(transform);
    if (space)
        dSpaceAdd(space, transform);
    dGeomSetData(transform, this);
}

void kxPhysicsObject::SetGeomOffset(const kxVector3& offset)
{
    WrapInTransform();
    dGeomID shape = GetShapeGeom();
    // Inside a transform the shape's position is relative to it. If wrapping was not possible the
    // shape is still m_geom, and setting its position would move the whole object instead.
    if (shape && shape != m_geom)
        dGeomSetPosition(shape, offset.x, offset.y, offset.z);
}

float kxPhysicsObject::GetRadius() const
{
    dGeomID shape = GetShapeGeom();
    if (!shape)
        return 0.0f;
    // A ray answers with its length, and SetRayLength likewise sets a sphere's radius, so the two
    // calls pair up for both shapes.
    switch (dGeomGetClass(shape))
    {
    case dSphereClass:
        return static_cast<float>(dGeomSphereGetRadius(shape));
    case dRayClass:
        return static_cast<float>(dGeomRayGetLength(shape));
    default:
        return 0.0f;
    }
}

void kxPhysicsObject::SetRayLength(float length)
{
    dGeomID shape = GetShapeGeom();
    if (!shape)
        return;
    switch (dGeomGetClass(shape))
    {
    case dRayClass:
        dGeomRaySetLength(shape, length);
        break;
    case dSphereClass:
        dGeomSphereSetRadius(shape, length);
        break;
    default:
        break;
    }
}

void kxPhysicsObject::SetBoxSize(const kxVector3& halfExtents)
{
    // The physics library stops the process on a negative length: half extents that are
    // negative or not finite (a model that failed to load, a damaged file) leave the box as it is.
    if (!IsFinite(halfExtents) || halfExtents.x < 0.0f || halfExtents.y < 0.0f || halfExtents.z < 0.0f)
    {
        kxLog::Warning("kxPhysicsObject: box half extents %g, %g, %g are not usable; the box keeps its size",
                       double(halfExtents.x), double(halfExtents.y), double(halfExtents.z));
        return;
    }
    dGeomID shape = GetShapeGeom();
    // ODE wants full side lengths: half extents (1, 0.5, 2) become sides 2, 1, 4, and GetBoxSize
    // halves them again. Zero extents pass the check above.
    if (shape && dGeomGetClass(shape) == dBoxClass)
        dGeomBoxSetLengths(shape, 2.0 * halfExtents.x, 2.0 * halfExtents.y, 2.0 * halfExtents.z);
}

kxVector3 kxPhysicsObject::GetBoxSize() const
{
    dGeomID shape = GetShapeGeom();
    if (!shape || dGeomGetClass(shape) != dBoxClass)
        return kxVector3::Zero;
    dVector3 lengths;
    dGeomBoxGetLengths(shape, lengths);
    return kxOde::ToVector(lengths).Scaled(0.5f);
}

void kxPhysicsObject::SetRayParams(uint8_t backfaceCull, uint8_t firstContactOnly)
{
    dGeomID shape = GetShapeGeom();
    if (shape && dGeomGetClass(shape) == dRayClass)
        kxOde::SetRayParams(shape, firstContactOnly, backfaceCull);
}

void kxPhysicsObject::SetRay(const kxVector3& origin, const kxVector3& direction)
{
    dGeomID shape = GetShapeGeom();
    if (shape && dGeomGetClass(shape) == dRayClass)
        dGeomRaySet(shape, origin.x, origin.y, origin.z, direction.x, direction.y, direction.z);
}
