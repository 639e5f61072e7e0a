// kxPhysicsWorld: the engine's one simulation world over ODE.
//
// The world scene holds it by value. Each fixed tick it runs Collide (the collision pass: the
// pair filter, the messages of engine/physics/PhysicsMessages.h to the objects' owners, and contact
// joints from the points the owners keep) and then Step (integration, repair of tracked bodies
// whose state went bad, sleep for tracked bodies at rest, kxPhysicsForce to the interested
// owners). Game objects may also query single objects at any time (CollideObject, Touches).
//
// The one thing to know: ODE forbids adding, removing, moving or destroying geoms while a space
// is being collided. While a pass or query runs ("nesting" above 0) the world therefore defers
// every add, remove and destroy of collision objects and bodies to the end of the outermost
// pass; an object or body destroyed there is unhooked at once, so no further message names it
// and its owner gets none. Only the main thread uses the world.
#pragma once

#include "engine/math/Math.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct dxWorld;
struct dxSpace;
struct dxGeom;
struct dxBody;
struct dxJointGroup;
struct dContact;
class kxEntity;
class kxPhysicsObject;
class kxRigidBody;
class kxContactJoint;
class kxHingeJoint;
struct kxContact;

// Counters of the last Collide.
struct kxPhysicsStats
{
    int32_t geoms;
    int32_t pairsOffered;
    int32_t pairsCollided;
    int32_t pairsTouching;
    int32_t pointsSeen;
    int32_t pointsMixed;
    int32_t unused;
};

class kxPhysicsWorld
{
public:
    static constexpr int32_t kContactPoolSize = 4096;
    static constexpr int32_t kContactScratchSize = 4096;
    static constexpr int32_t kMaxPointsPerPair = 50;
    static constexpr int32_t kHistoryLength = 50;
    static constexpr int32_t kQuickStepIterations = 3;

    // Pending flags.
    enum : int32_t
    {
        PendingAdd = 1,
        PendingRemove = 2,
        PendingDestroy = 4,
    };

    // One entry of a tracked body's history.
    struct BodyState
    {
        float position[3];
        kxQuaternion orientation;
    };

    struct BodyRecord
    {
        kxRigidBody* body;
        std::vector<BodyState> history;
        int32_t historyIndex;
        float restTime;
    };

    kxPhysicsWorld();
    kxPhysicsWorld(const kxPhysicsWorld&) = delete;
    kxPhysicsWorld& operator=(const kxPhysicsWorld&) = delete;
    ~kxPhysicsWorld();

    // The level's quad-tree space.
    void CreateSpace(const kxVector3& centre, const kxVector3& extents, int32_t depth);
    void SetGravity(const kxVector3& gravity);
    kxVector3 GetGravity() const;
    // True when a position that a file or a peer gives may be put into this world: finite, and
    // within the level space's box grown by its own size on every side (cars thrown high or
    // fallen off an edge stay in) and kPositionMargin more. Without a space, within
    // kPositionMargin of the origin.
    static constexpr float kPositionMargin = 100000.0f;
    bool HoldsPosition(const kxVector3& position) const;

    // At once outside a pass (with a space); otherwise recorded and applied after it.
    void AddObject(kxPhysicsObject* object);
    void RemoveObject(kxPhysicsObject* object);
    void DestroyObjectGeom(kxPhysicsObject* object);
    // Applies what was deferred, in order; only outside a pass.
    void ApplyPending();
    void CleanSpace();

    void Collide();
    void CollideObject(kxPhysicsObject* object);
    // With a world: the pair through CollidePair, with its messages and joints. Without one: a
    // plain test of the two geoms, no messages. True when they touch.
    static bool Touches(kxPhysicsWorld* world, kxPhysicsObject* a, kxPhysicsObject* b);
    void Step(float seconds);

    // Called by the body's constructor and destructor.
    void AddBody(kxRigidBody* body);
    void RemoveBody(kxRigidBody* body);

    static bool IsBadFloat(double x);

    // Inspection (debug displays, tests).
    const kxPhysicsStats& GetStats() const { return m_stats; }
    float GetLastStepLength() const { return m_lastStepLength; }
    int32_t GetUsedContactJoints() const { return m_usedContactJoints; }
    kxContactJoint& GetContactJoint(int32_t index);
    const BodyRecord* FindBodyRecord(const kxRigidBody* body) const;
    int32_t GetPendingCount() const { return static_cast<int32_t>(m_pending.size()); }
    bool IsColliding() const { return m_nesting > 0; }
    dxWorld* GetOdeWorld() const { return m_world; }
    dxSpace* GetSpace() const { return m_space; }

    // The world whose collision pass is running on this thread, or none. Objects that were
    // never added to a world (members of a sub-space) defer through it.
    static kxPhysicsWorld* GetCollidingWorld();

    // Used by the collision objects, bodies and joints.
    void DeferSpaceChange(dxGeom* geom, dxSpace* space, int32_t flag);
    void DeferBodyDestroy(dxBody* body);
    void DeferRelease(std::function<void()> release);
    // A pending change recorded for a shape that has since been wrapped applies to its wrapper.
    void ReplacePendingGeom(dxGeom* oldGeom, dxGeom* newGeom);
    void RegisterObject(kxPhysicsObject* object);
    void UnregisterObject(kxPhysicsObject* object);
    void RegisterHinge(kxHingeJoint* joint);
    void UnregisterHinge(kxHingeJoint* joint);

private:
    struct PendingEntry
    {
        int32_t flags;
        dxGeom* geom;
        dxSpace* space; // none: the world's own space
    };

    static void NearCallback(void* data, dxGeom* geom1, dxGeom* geom2);
    bool ShouldTestPair(kxPhysicsObject* a, kxPhysicsObject* b) const;
    bool SendCollisionCull(kxPhysicsObject* a, kxPhysicsObject* b);
    bool SendCollision(kxPhysicsObject* a, kxPhysicsObject* b);
    int32_t CollidePair(kxPhysicsObject* a, kxPhysicsObject* b);
    void MakeContactJoint(dContact& contact, kxPhysicsObject* a, kxPhysicsObject* b, kxRigidBody* body1,
                          kxRigidBody* body2);
    void BeginPass();
    void EndPass();
    void RepairBody(BodyRecord& record, const double state[13]);
    void ForgetObjectInJoints(kxPhysicsObject* object);

    std::unique_ptr<kxContactJoint[]> m_contactPool;
    int32_t m_usedContactJoints = 0;
    std::vector<kxEntity*> m_forceReceivers;
    std::vector<BodyRecord> m_bodyRecords;
    dxSpace* m_space = nullptr;
    kxVector3 m_spaceCentre;
    kxVector3 m_spaceExtents;
    dxWorld* m_world = nullptr;
    dxJointGroup* m_contactGroup = nullptr;
    int32_t m_nesting = 0;
    kxPhysicsStats m_stats{};
    float m_lastStepLength = 0.0f;
    std::vector<PendingEntry> m_pending;

    // Contact scratch: nested queries (a handler that queries again) take the next slice.
    dContact* m_scratch = nullptr;
    int32_t m_scratchUsed = 0;
    // Grows whenever an object or body dies during a pass, so a pair in progress re-checks.
    uint32_t m_deaths = 0;
    std::vector<dxBody*> m_pendingBodyDestroys;
    std::vector<std::function<void()>> m_pendingReleases;
    std::vector<kxPhysicsObject*> m_objects;
    std::vector<kxHingeJoint*> m_hinges;
    kxPhysicsWorld* m_outerCollidingWorld = nullptr;
};
