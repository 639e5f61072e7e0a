// Rigid bodies of the physics world: kxRigidBody and kxOffsetRigidBody.
//
// A kxRigidBody wraps one ODE body of a kxPhysicsWorld: placement, velocities, mass and inertia,
// forces, sleep state and gravity. Its listener is the collision object that moves with it.
// Vehicles, dynamic world objects and projectiles own their bodies; the world keeps one record
// per body so that Step can repair and put to sleep the bodies whose track flag is set.
//
// The one thing to know: a new body starts asleep (disabled) and untracked. A body destroyed
// during a collision pass (from a message handler) leaves the world's records at once, but its
// ODE body is destroyed when the pass ends, because ODE forbids touching a space's geoms while
// the space is collided. Bodies must be destroyed before their world.
#pragma once

#include "engine/math/Math.h"

#include <cstdint>

struct dxBody;
class kxPhysicsObject;
class kxPhysicsWorld;

// The layout of ODE's mass record in this build (double precision): total mass, centre of
// mass (fourth element unused) and the inertia tensor as 3 rows of 4.
struct kxMassRecord
{
    double mass;
    double centre[4];
    double inertia[12];
};

class kxRigidBody
{
public:
    enum : uint32_t
    {
        FlagTrack = 0x01, // Step records, repairs and puts this body to sleep
    };

    explicit kxRigidBody(kxPhysicsWorld* world);
    kxRigidBody(const kxRigidBody&) = delete;
    kxRigidBody& operator=(const kxRigidBody&) = delete;
    virtual ~kxRigidBody();

    // The old listener is detached (SetBody(none)) and the new one attached (SetBody(this)).
    virtual void SetListener(kxPhysicsObject* object);
    virtual kxPhysicsObject* GetListener() const;
    virtual void SetLinearVelocity(const kxVector3& velocity);
    // The world velocity of a point given in body coordinates.
    virtual kxVector3 GetRelativePointVelocity(const kxVector3& point) const;
    virtual kxVector3 GetLinearVelocity() const;
    virtual void SetAngularVelocity(const kxVector3& velocity);
    virtual kxVector3 GetAngularVelocity() const;
    virtual void SetPosition(const kxVector3& position);
    virtual kxVector3 GetPosition() const;
    virtual void SetOrientation(const kxQuaternion& orientation);
    virtual kxQuaternion GetOrientation() const;
    // Rotation rows and row 3 = (position, 1).
    virtual void GetTransform(kxMatrix4& out) const;
    // Rows 0 to 2 only (fourth elements 0); row 3 is left untouched.
    virtual void GetRotation(kxMatrix4& out) const;
    virtual void SetTransform(const kxMatrix4& transform);
    virtual void SetRotation(const kxMatrix4& rotation);
    // Mass operations change only the named values of the mass record.
    virtual void SetMass(float mass);
    virtual float GetMass() const;
    virtual void SetCenterOfMass(const kxVector3& centre);
    virtual kxVector3 GetCenterOfMass() const;
    // Inertia of a solid box of these half extents at the current mass; returns the squared
    // full lengths (lx^2, ly^2, lz^2).
    virtual kxVector3 SetBoxInertia(const kxVector3& halfExtents);
    // 0.4 m r^2 on the diagonal; returns that value.
    virtual float SetSphereInertia(float radius);
    // Diagonal m v / 12 per axis.
    virtual void SetInertiaDiagonal(const kxVector3& v);
    virtual void AddTorque(const kxVector3& torque);
    virtual void AddRelativeTorque(const kxVector3& torque);
    virtual void AddForceAtPosition(const kxVector3& force, const kxVector3& position);
    virtual void AddForce(const kxVector3& force);
    virtual void AddRelativeForceAtPosition(const kxVector3& force, const kxVector3& position);
    virtual void AddRelativeForce(const kxVector3& force);
    virtual void Enable();
    virtual void Disable();
    virtual bool IsEnabled() const;
    virtual bool IsValid() const { return true; }
    virtual void EnableGravity();
    virtual void DisableGravity();
    // True when a joint other than a contact joint links the two bodies.
    virtual bool IsConnectedTo(const kxRigidBody* other) const;

    uint32_t GetFlags() const { return m_flags; }
    void SetFlags(uint32_t flags) { m_flags = flags; }
    void SetTracked(bool tracked) { m_flags = tracked ? (m_flags | FlagTrack) : (m_flags & ~FlagTrack); }
    bool IsTracked() const { return (m_flags & FlagTrack) != 0; }
    kxPhysicsWorld* GetWorld() const { return m_world; }
    dxBody* GetOdeBody() const { return m_body; }
    const kxMassRecord& GetMassRecord() const { return m_mass; }

private:
    friend class kxPhysicsWorld;
    friend class kxPhysicsObject;

    // Hands the mass record to ODE when ODE can take it (see RigidBody.cpp).
    void WriteMass();
    // The listener object is being destroyed.
    void ForgetListener() { m_listener = nullptr; }
    // The world is being destroyed: it has destroyed the ODE body.
    void ForgetWorld();

    kxPhysicsObject* m_listener = nullptr;
    kxPhysicsWorld* m_world;
    dxBody* m_body = nullptr;
    uint32_t m_flags = 0;
    // ODE keeps a body's centre of mass at the body's origin and refuses a record that is not
    // a physical mass; this copy holds the values exactly as the owner set them.
    kxMassRecord m_mass{};
};

// A body that is placed and reported by a reference point at a fixed offset (in body
// coordinates) from its centre of mass, such as a car's origin above its low centre of mass.
class kxOffsetRigidBody : public kxRigidBody
{
public:
    explicit kxOffsetRigidBody(kxPhysicsWorld* world);

    // Centre of mass = position + offset rotated by the body's orientation.
    void SetPosition(const kxVector3& position) override;
    // Reference point = centre of mass - rotated offset (also remembered).
    kxVector3 GetPosition() const override;
    void GetTransform(kxMatrix4& out) const override;
    // Rotation, then the centre of mass (not the reference point) from row 3.
    void SetTransform(const kxMatrix4& transform) override;

    void SetOffset(const kxVector3& offset) { m_offset = offset; }
    const kxVector3& GetOffset() const { return m_offset; }
    const kxVector3& GetReferencePoint() const { return m_referencePoint; }

private:
    kxVector3 RotatedOffset() const;

    mutable kxVector3 m_referencePoint;
    kxVector3 m_offset;
};
