// Test fixtures for the physics layer: an owner entity that journals every physics message it
// receives and lets a test act inside the handlers, and a world with a level space.
#pragma once

#include "engine/physics/PhysicsMessages.h"
#include "engine/physics/PhysicsObject.h"
#include "engine/physics/PhysicsShapes.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/scene/Entity.h"

#include <functional>
#include <string>
#include <vector>

struct PhysicsEvent
{
    std::string owner;
    int32_t type;
    kxPhysicsObject* self;
    kxPhysicsObject* other;
};

using PhysicsJournal = std::vector<PhysicsEvent>;

class PhysicsOwner : public kxEntity
{
    KX_ENTITY_CLASS(PhysicsOwner, kxEntity)
public:
    PhysicsOwner(PhysicsJournal* journal, std::string name) : journal(journal), name(std::move(name)) {}

    PhysicsJournal* journal;
    std::string name;
    std::function<void(kxCollisionCull&)> onCull;
    std::function<void(kxCollision&)> onCollision;
    std::function<void(kxContact&)> onContact;
    std::function<void(kxTriangleContact&)> onTriangle;
    std::vector<kxContact> contacts;
    std::vector<int32_t> triangles;

    void OnCull(kxCollisionCull& m)
    {
        Note(kxCollisionCull_TypeId, m.thisObject, m.otherObject);
        if (onCull)
            onCull(m);
    }
    void OnCollision(kxCollision& m)
    {
        Note(kxCollision_TypeId, m.thisObject, m.otherObject);
        if (onCollision)
            onCollision(m);
    }
    void OnContact(kxContact& m)
    {
        Note(kxContact_TypeId, m.thisObject, m.otherObject);
        contacts.push_back(m);
        if (onContact)
            onContact(m);
    }
    void OnTriangle(kxTriangleContact& m)
    {
        Note(kxTriangleContact_TypeId, m.thisObject, m.otherObject);
        triangles.push_back(m.triangleIndex);
        if (onTriangle)
            onTriangle(m);
    }

private:
    void Note(int32_t type, kxPhysicsObject* self, kxPhysicsObject* other)
    {
        if (journal)
            journal->push_back({name, type, self, other});
    }
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
    {
        map.On<&ThisClass::OnCull>(kxCollisionCull_Type());
        map.On<&ThisClass::OnCollision>(kxCollision_Type());
        map.On<&ThisClass::OnContact>(kxContact_Type());
        map.On<&ThisClass::OnTriangle>(kxTriangleContact_Type());
    }
};

// An owner that also wants the joint forces.
class ForceOwner : public PhysicsOwner
{
    KX_ENTITY_CLASS(ForceOwner, PhysicsOwner)
public:
    using PhysicsOwner::PhysicsOwner;
    std::vector<kxPhysicsForce> forces;

    void OnForce(const kxPhysicsForce& m) { forces.push_back(m); }

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
    {
        map.On<&ThisClass::OnForce>(kxPhysicsForce_Type());
    }
};

// An owner whose HandleMessage reports that nothing handled the message, after its handlers ran.
class UnhandledOwner : public PhysicsOwner
{
public:
    using PhysicsOwner::PhysicsOwner;
    int32_t HandleMessage(int32_t typeId, void* payload, int32_t size, int32_t flag) override
    {
        PhysicsOwner::HandleMessage(typeId, payload, size, flag);
        return 0;
    }
};

// A ball that is its own owner, as game classes that derive from a shape are.
class BallEntity : public kxPhysicsSphere, public PhysicsOwner
{
public:
    BallEntity(PhysicsJournal* journal, std::string name, float radius)
        : kxPhysicsSphere(radius), PhysicsOwner(journal, std::move(name))
    {
        SetOwner(this);
    }
};

// A world with gravity (0, -10, 0) and a level space around the origin.
struct PhysicsScene
{
    kxPhysicsWorld world;

    PhysicsScene()
    {
        world.SetGravity({0.0f, -10.0f, 0.0f});
        world.CreateSpace({0.0f, 0.0f, 0.0f}, {200.0f, 200.0f, 200.0f}, 4);
    }
    void Tick(float seconds = 1.0f / 75.0f)
    {
        world.Collide();
        world.Step(seconds);
    }
};

// A body of mass 1 with a unit sphere's inertia, awake and tracked, listening to the object.
inline void GiveBody(kxRigidBody& body, kxPhysicsObject& object, const kxVector3& position)
{
    body.SetMass(1.0f);
    body.SetSphereInertia(0.5f);
    body.SetListener(&object);
    body.SetPosition(position);
    body.SetTracked(true);
    body.Enable();
}

inline size_t CountEvents(const PhysicsJournal& journal, int32_t type)
{
    size_t count = 0;
    for (const PhysicsEvent& event : journal)
        count += event.type == type;
    return count;
}
