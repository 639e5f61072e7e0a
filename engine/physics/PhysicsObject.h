// kxPhysicsObject: one collision shape (an ODE geom) tied to the entity that owns it.
//
// Vehicles, characters, projectiles, effects, world objects and the world's own collision
// geometry embed or derive from the shapes (engine/physics/PhysicsShapes.h, PhysicsTriMesh.h,
// PhysicsSpace.h), set the owner, the flags and ODE's category and collide bits, place the
// shape and add it to the world. The owner receives the collision messages of
// engine/physics/PhysicsMessages.h for this object. An object attached to a kxRigidBody moves with it.
//
// The one thing to know: the geom's user data is the object itself, which is how the world's
// callbacks find it. An object destroyed during a collision pass (from a message handler)
// frees its memory at once, but its geom is only disabled and unhooked then and destroyed when
// the pass ends. Objects must be destroyed before their world; owners must outlive the objects
// they own (or clear the owner first).
#pragma once

#include "engine/math/Math.h"

#include <cstdint>

struct dxGeom;
class kxEntity;
class kxPhysicsWorld;
class kxRigidBody;

class kxPhysicsObject
{
public:
    enum : uint32_t
    {
        FlagInWorld = 0x01,       // added to a world by AddToWorld
        FlagNonSolid = 0x02,      // pushes no body but its own
        Flag04 = 0x04,            // free for game code
        FlagAlwaysTested = 0x08,  // the pair filter tests every pair with it (sub-spaces)
        FlagWrapped = 0x10,       // the geom is a geometry transform around the shape
        FlagTestsNonSolid = 0x20, // tested against non-solid objects and sleeping bodies
        Flag40 = 0x40,            // free for game code
    };

    struct BoundingBox
    {
        kxVector3 centre;
        kxVector3 halfExtents;
    };

    kxPhysicsObject(const kxPhysicsObject&) = delete;
    kxPhysicsObject& operator=(const kxPhysicsObject&) = delete;
    virtual ~kxPhysicsObject();

    virtual kxEntity* GetOwner(int32_t unused = 0) const;
    virtual void SetPosition(const kxVector3& position);
    virtual void SetOrientation(const kxQuaternion& orientation);
    virtual kxVector3 GetPosition() const;
    virtual kxQuaternion GetOrientation() const;
    // Attaches the geom to the body's ODE body, or detaches it (none).
    virtual void SetBody(kxRigidBody* body);

    void SetOwner(kxEntity* owner) { m_owner = owner; }
    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }
    void AddFlags(uint32_t flags) { m_flags |= flags; }
    void ClearFlags(uint32_t flags) { m_flags &= ~flags; }
    bool HasFlags(uint32_t flags) const { return (m_flags & flags) != 0; }
    kxPhysicsWorld* GetWorld() const { return m_world; }
    // The object's geom: the transform for a wrapped object.
    dxGeom* GetGeom() const { return m_geom; }
    // The shape geom: the transform's inner geom for a wrapped object, else the geom.
    dxGeom* GetShapeGeom() const;

    // Sets the in-world flag, remembers the world and adds the geom to its space.
    void AddToWorld(kxPhysicsWorld* world, int32_t unused = 0);
    // Clears the in-world flag and removes the geom from the world's space; the world stays
    // remembered.
    void RemoveFromWorld(kxPhysicsWorld* world);
    // This object against the remembered world's space, with all messages and joints.
    void CollideWithWorld();
    // kxPhysicsWorld::Touches with the remembered world (or none).
    bool CollideWith(kxPhysicsObject* other);

    void SetRotationMatrix(const kxMatrix4& rotation);
    void SetTransform(const kxMatrix4& transform);
    void GetRotationMatrix(kxMatrix4& out) const;
    void GetTransform(kxMatrix4& out) const;
    kxRigidBody* GetRigidBody() const;
    void Enable();
    void Disable();
    bool IsEnabled() const;
    void SetCategoryBits(uint32_t bits);
    uint32_t GetCategoryBits() const;
    void SetCollideBits(uint32_t bits);
    uint32_t GetCollideBits() const;
    BoundingBox GetBoundingBox() const;
    // Sets this object as the geom's data.
    void BindGeom();
    // Once: puts the shape inside an ODE geometry transform so that it can sit off the body's
    // centre; keeps the body, bits, enabled state and space membership.
    void WrapInTransform();
    // Wraps, then places the shape at this offset inside the transform.
    void SetGeomOffset(const kxVector3& offset);

    // Shape parameters (on the inner shape of a wrapped object).
    float GetRadius() const;         // sphere radius, or ray length
    void SetRayLength(float length); // ray length, or sphere radius
    void SetBoxSize(const kxVector3& halfExtents);
    kxVector3 GetBoxSize() const;
    void SetRayParams(uint8_t backfaceCull, uint8_t firstContactOnly);
    void SetRay(const kxVector3& origin, const kxVector3& direction);

protected:
    kxPhysicsObject() = default;
    // Takes ownership of a new geom (created without a space) and binds it.
    void SetGeom(dxGeom* geom);
    // Leaves the world and destroys the geom (or has the world destroy it after a running
    // collision pass). Returns the world that deferred it, or none. Safe to call twice.
    kxPhysicsWorld* ReleaseGeom();

public:
    // Above 0 while a query without a world runs: triangle meshes send no messages then.
    static int s_silentQueries;

private:
    friend class kxPhysicsWorld;
    friend class kxRigidBody;
    // The world is being destroyed; its space no longer holds this geom.
    void ForgetWorld()
    {
        m_world = nullptr;
        m_flags &= ~FlagInWorld;
    }

    kxPhysicsWorld* m_world = nullptr;
    kxEntity* m_owner = nullptr;
    uint32_t m_flags = 0;
    dxGeom* m_geom = nullptr;
    // The body whose listener this object is, told when the object goes.
    kxRigidBody* m_listenedBy = nullptr;
    // Place in the world's list of its objects, -1 when not listed.
    int32_t m_worldIndex = -1;
};
