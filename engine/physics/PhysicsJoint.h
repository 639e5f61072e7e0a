// Joints between rigid bodies: kxPhysicsJoint, kxHingeJoint and kxContactJoint.
//
// Game objects build hinge joints themselves (a door on its frame, a trailer on its hitch).
// Contact joints are made only by kxPhysicsWorld's collision pass, in the world's fixed pool of
// 4096 records; they live until the end of the next kxPhysicsWorld::Step, which reports their
// forces (kxPhysicsForce) to the owners listed as their force receivers.
//
// The one thing to know: a hinge joint must be destroyed before its world (the world destroys
// the ODE joints still in it and leaves the survivors empty, so only the C++ object remains).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/math/Math.h"

struct dxJoint;
class kxEntity;
class kxPhysicsObject;
class kxPhysicsWorld;
class kxRigidBody;

// The layout of ODE's joint feedback block in this build (double precision).
struct kxJointFeedback
{
    double force1[4];
    double torque1[4];
    double force2[4];
    double torque2[4];
};

class kxPhysicsJoint
{
public:
    enum : uint32_t
    {
        FlagAttached = 0x01,
    };

    kxPhysicsJoint() = default;
    kxPhysicsJoint(const kxPhysicsJoint&) = delete;
    kxPhysicsJoint& operator=(const kxPhysicsJoint&) = delete;
    virtual ~kxPhysicsJoint() = default;

    // Stores both bodies; when already attached, attaches the ODE joint to them again.
    virtual void SetBodies(kxRigidBody* body1, kxRigidBody* body2);
    // Once: sets the attached flag and attaches the ODE joint to the two bodies (none allowed).
    void Attach();

    kxRigidBody* GetBody1() const { return m_body1; }
    kxRigidBody* GetBody2() const { return m_body2; }
    kxPhysicsObject* GetObject1() const { return m_object1; }
    kxPhysicsObject* GetObject2() const { return m_object2; }
    uint32_t GetFlags() const { return m_flags; }
    dxJoint* GetOdeJoint() const { return m_joint; }
    const kxJointFeedback& GetFeedback() const { return m_feedback; }
    const std::vector<kxEntity*>& GetForceReceivers() const { return m_forceReceivers; }

protected:
    friend class kxPhysicsWorld;

    dxJoint* m_joint = nullptr;
    std::vector<kxEntity*> m_forceReceivers;
    kxJointFeedback m_feedback{};
    kxRigidBody* m_body1 = nullptr;
    kxRigidBody* m_body2 = nullptr;
    kxPhysicsObject* m_object1 = nullptr;
    kxPhysicsObject* m_object2 = nullptr;
    uint32_t m_flags = 0;
};

// Limits of a hinge: with enabled 0 the hinge turns freely.
struct kxHingeLimits
{
    uint8_t enabled;
    float low;
    float high;
};

class kxHingeJoint : public kxPhysicsJoint
{
public:
    explicit kxHingeJoint(kxPhysicsWorld* world);
    ~kxHingeJoint() override;

    void SetAnchor(const kxVector3& anchor);
    void SetAxis(float x, float y, float z);
    // Kept for the callers that pass a second axis; a hinge has only one.
    void IgnoreVector(float x, float y, float z);
    void SetLimits(const kxHingeLimits& limits);

    kxPhysicsWorld* GetWorld() const { return m_world; }

private:
    friend class kxPhysicsWorld;
    // The world is being destroyed and has destroyed the ODE joint with it.
    void ForgetWorld();

    kxPhysicsWorld* m_world;
};

// One entry of the world's contact pool; only kxPhysicsWorld makes and fills them.
class kxContactJoint : public kxPhysicsJoint
{
public:
    kxContactJoint() = default;
    ~kxContactJoint() override = default;
};
