/*
 * Runs the collision pass and the time step of one ODE world and keeps the engine's objects,
 * bodies and joints in line with it. A pass goes from NearCallback through the pair filter and the
 * owners' cull messages to CollidePair, which asks the owners about the collision and its points
 * and turns accepted points into pooled contact joints. Step solves those joints, checks the
 * tracked bodies, reports joint forces and empties the pool, so contacts must be gathered before
 * the step they act in. While m_nesting is above 0, additions, removals and destructions are
 * queued for ApplyPending.
 */
#include "engine/physics/PhysicsWorld.h"

#include "engine/core/Log.h"
#include "engine/math/ValueChecks.h"
#include "engine/physics/PhysicsJoint.h"
#include "engine/physics/PhysicsMessages.h"
#include "engine/physics/PhysicsObject.h"
#include "engine/physics/PhysicsOde.h"
#include "engine/physics/RigidBody.h"
#include "engine/scene/Entity.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// MakeContactJoint gives ODE a pointer to a kxJointFeedback cast to dJointFeedback, and the solver
// writes through it, so the two layouts must agree.
static_assert(sizeof(kxJointFeedback) == sizeof(dJointFeedback), "joint feedback layout");
static_assert(offsetof(dJointFeedback, t2) == offsetof(kxJointFeedback, torque2), "joint feedback layout");

namespace
{
// The world whose pass or query is running (main thread only).
kxPhysicsWorld* s_collidingWorld = nullptr;

void RegisterMessageTypes()
{
    static const bool registered = [] {
        RegisterTypeName(kxCollisionCull_Type());
        RegisterTypeName(kxCollision_Type());
        RegisterTypeName(kxContact_Type());
        RegisterTypeName(kxTriangleContact_Type());
        RegisterTypeName(kxPhysicsForce_Type());
        return true;
    }();
    (void)registered;
}

// ODE's normal points into the first geom. normalSign is 1 for a's copy and -1 for b's, so each
// owner gets a normal pointing into its own object: (0, 1, 0) for a is (0, -1, 0) for b.
// ApplyContactCopy must use the same sign to restore ODE's direction.
kxContact MakeContactCopy(kxPhysicsObject* self, kxPhysicsObject* other, kxRigidBody* selfBody, kxRigidBody* otherBody,
                          const dContactGeom& point, float normalSign)
{
    kxContact copy{};
    copy.thisObject = self;
    copy.otherObject = other;
    copy.thisBody = selfBody;
    copy.otherBody = otherBody;
    copy.thisOwner = self->GetOwner();
    copy.otherOwner = other->GetOwner();
    copy.position = kxOde::ToVector(point.pos);
    copy.normal = kxOde::ToVector(point.normal).Scaled(normalSign);
    copy.depth = static_cast<float>(point.depth);
    copy.keep = 1;
    copy.goOn = 1;
    copy.notMoved = 0;
    copy.otherNotMoved = 0;
    copy.frictionDirection = kxVector3::Zero;
    copy.friction = 100.0f;
    copy.secondFriction = 100.0f;
    return copy;
}

void ApplyContactCopy(const kxContact& copy, float normalSign, dContactGeom& point)
{
    kxOde::FromVector(copy.position, point.pos);
    kxOde::FromVector(copy.normal.Scaled(normalSign), point.normal);
    point.depth = copy.depth;
}

// Any component not 0 (a NaN counts as not 0).
bool HasDirection(const kxVector3& v)
{
    return !(v.x == 0.0f && v.y == 0.0f && v.z == 0.0f);
}

// The surface of one contact from the two owners' copies: friction and bounce velocity
// multiply, the softness, slip and bounce amounts add.
void MixSurface(dContact& contact, const kxContact& p, const kxContact& q)
{
    dSurfaceParameters& surface = contact.surface;
    // The contact comes from scratch that earlier pairs have used. ODE reads an optional surface
    // field only when its mode bit is set, so clearing the mode is enough to drop old values.
    surface.mode = 0;
    // Two untouched copies give 100 x 100 = 10000; a friction of 0 on either side makes the
    // contact frictionless.
    surface.mu = static_cast<double>(p.friction * q.friction);
    if (HasDirection(p.frictionDirection))
    {
        surface.mode |= dContactFDir1;
        kxOde::FromVector(p.frictionDirection, contact.fdir1);
    }
    else if (HasDirection(q.frictionDirection))
    {
        surface.mode |= dContactFDir1;
        kxOde::FromVector(q.frictionDirection, contact.fdir1);
    }
    const float slip = p.slip + q.slip;
    if (slip > 0.0f)
    {
        surface.mode |= dContactSlip1;
        surface.slip1 = slip;
    }
    const float slipAcross = p.slipAcross + q.slipAcross;
    if (slipAcross > 0.0f)
    {
        surface.mode |= dContactSlip2;
        surface.slip2 = slipAcross;
    }
    const float softErp = p.softErp + q.softErp;
    if (softErp > 0.0f)
    {
        surface.mode |= dContactSoftERP;
        surface.soft_erp = softErp;
    }
    const float softCfm = p.softCfm + q.softCfm;
    if (softCfm > 0.0f)
    {
        surface.mode |= dContactSoftCFM;
        surface.soft_cfm = softCfm;
    }
    const float bounce = p.bounce + q.bounce;
    if (bounce > 0.0f)
    {
        surface.mode |= dContactBounce;
        surface.bounce = bounce;
        surface.bounce_vel = static_cast<double>(p.bounceVelocity * q.bounceVelocity);
    }
}

void WakeBody(kxRigidBody* body)
{
    if (body)
        body->Enable();
}
} // namespace

// A pair being processed: handlers may destroy either object, which unhooks its geom (data
// cleared) and counts a death; the geoms themselves stay valid until the pass ends.
struct kxPairWatch
{
    dGeomID geomA;
    dGeomID geomB;
    kxPhysicsObject* a;
    kxPhysicsObject* b;

    // Compares the stored pointers with the geoms' data and does not follow a or b, whose memory
    // may already be freed.
    bool Alive() const { return dGeomGetData(geomA) == a && dGeomGetData(geomB) == b; }
};

kxPhysicsWorld::kxPhysicsWorld()
{
    kxOde::EnsureInitialised();
    RegisterMessageTypes();
    m_world = dWorldCreate();
    // The solver orders its constraints with ODE's own random sequence, which lives for the whole
    // process: every world starts it afresh, so a race plays the same whatever ran before it.
    dRandSetSeed(0);
    dWorldSetCFM(m_world, 1e-8);
    dWorldSetERP(m_world, 0.1);
    m_contactGroup = dJointGroupCreate(0);
    m_scratch = new dContact[kContactScratchSize]();
    m_contactPool = std::make_unique<kxContactJoint[]>(kContactPoolSize);
}

kxPhysicsWorld::~kxPhysicsWorld()
{
    // ApplyPending returns early while m_nesting is above 0, so the count is reset first. The
    // queued geoms, bodies and releases then go while the ODE world still exists.
    m_nesting = 0;
    if (s_collidingWorld == this)
        s_collidingWorld = m_outerCollidingWorld;
    ApplyPending();
    // Whatever outlived the world is left without it, so that its own destructor later
    // touches nothing of the world's.
    for (kxHingeJoint* hinge : m_hinges)
    {
        if (hinge->GetOdeJoint())
            dJointDestroy(hinge->GetOdeJoint());
        hinge->ForgetWorld();
    }
    m_hinges.clear();
    for (BodyRecord& record : m_bodyRecords)
        record.body->ForgetWorld();
    m_bodyRecords.clear();
    for (kxPhysicsObject* object : m_objects)
    {
        object->m_worldIndex = -1;
        object->ForgetWorld();
    }
    m_objects.clear();

    for (int32_t i = 0; i < m_usedContactJoints; ++i)
        m_contactPool[i].m_joint = nullptr;
    dJointGroupDestroy(m_contactGroup);
    if (m_space)
    {
        // The objects own their geoms: the space lets them go instead of destroying them.
        dSpaceSetCleanup(m_space, 0);
        dSpaceDestroy(m_space);
    }
    dWorldDestroy(m_world);
    delete[] m_scratch;
}

// Replacing a space applies the queued changes to the old one, then lets its members go without
// destroying them. They are not moved to the new space and have to be added again, but they stay
// in m_objects.
void kxPhysicsWorld::CreateSpace(const kxVector3& centre, const kxVector3& extents, int32_t depth)
{
    if (m_space)
    {
        kxLog::Warning("kxPhysicsWorld: the level space is replaced; its objects leave it");
        ApplyPending();
        dSpaceSetCleanup(m_space, 0);
        dSpaceDestroy(m_space);
    }
    dVector3 odeCentre;
    dVector3 odeExtents;
    kxOde::FromVector(centre, odeCentre);
    kxOde::FromVector(extents, odeExtents);
    m_space = dQuadTreeSpaceCreate(nullptr, odeCentre, odeExtents, depth);
    m_spaceCentre = centre;
    m_spaceExtents = extents;
    dSpaceSetCleanup(m_space, 0);
    // The space's data is the world, where other geoms carry a kxPhysicsObject. NearCallback
    // compares with the world's address so as not to use it as an object.
    dGeomSetData(reinterpret_cast<dGeomID>(m_space), this);
}

// Accepts a position up to twice the space's extents from its centre, plus kPositionMargin, on
// each axis. With the centre at 0 and an extent of 100, x may lie up to 200 + kPositionMargin
// either way.
bool kxPhysicsWorld::HoldsPosition(const kxVector3& position) const
{
    if (!IsFinite(position))
        return false;
    const kxVector3 offset = position - m_spaceCentre;
    const auto within = [](float offset, float extent) {
        return std::abs(offset) <= 2.0f * std::abs(extent) + kPositionMargin;
    };
    return within(offset.x, m_spaceExtents.x) && within(offset.y, m_spaceExtents.y) &&
           within(offset.z, m_spaceExtents.z);
}

void kxPhysicsWorld::SetGravity(const kxVector3& gravity)
{
    dWorldSetGravity(m_world, gravity.x, gravity.y, gravity.z);
}

kxVector3 kxPhysicsWorld::GetGravity() const
{
    dVector3 gravity;
    dWorldGetGravity(m_world, gravity);
    return kxOde::ToVector(gravity);
}

// ---- Adding, removing and destroying ----------------------------------------------------

void kxPhysicsWorld::AddObject(kxPhysicsObject* object)
{
    dGeomID geom = object->GetGeom();
    if (!geom)
        return;
    RegisterObject(object);
    if (m_space && m_nesting == 0)
    {
        if (!dGeomGetSpace(geom))
            dSpaceAdd(m_space, geom);
        return;
    }
    // During a pass, or before there is a space, the addition waits. The null space stands for the
    // world's own, looked up when ApplyPending runs.
    DeferSpaceChange(geom, nullptr, PendingAdd);
}

// Takes the geom out of the space but leaves the object in m_objects, because it still remembers
// this world and must be told when the world goes. A geom that sits in a sub-space stays there.
void kxPhysicsWorld::RemoveObject(kxPhysicsObject* object)
{
    dGeomID geom = object->GetGeom();
    if (!geom)
        return;
    if (m_space && m_nesting == 0)
    {
        if (dGeomGetSpace(geom) == m_space)
            dSpaceRemove(m_space, geom);
        return;
    }
    DeferSpaceChange(geom, nullptr, PendingRemove);
}

void kxPhysicsWorld::DestroyObjectGeom(kxPhysicsObject* object)
{
    dGeomID geom = object->GetGeom();
    if (!geom)
        return;
    // Contact entries and the object list hold bare pointers to the object, so both are cleared
    // whether the geom goes now or later.
    ForgetObjectInJoints(object);
    UnregisterObject(object);
    if (m_nesting == 0)
    {
        // Nothing may apply to this geom later.
        std::erase_if(m_pending, [geom](const PendingEntry& entry) { return entry.geom == geom; });
        dGeomDestroy(geom);
        return;
    }
    // ODE is iterating the space: the geom stays until the pass ends, unhooked from the
    // object (whose memory is about to go) and out of every further test.
    dGeomSetData(geom, nullptr);
    if (dGeomID shape = kxOde::TransformContents(geom))
        dGeomSetData(shape, nullptr);
    dGeomDisable(geom);
    ++m_deaths;
    DeferSpaceChange(geom, nullptr, PendingDestroy);
}

// Looks for an entry of the same geom and merges the request into it. Add, remove and add again
// end as one PendingAdd with the last space given, while PendingDestroy is set beside whatever is
// there and later requests do not clear it.
void kxPhysicsWorld::DeferSpaceChange(dxGeom* geom, dxSpace* space, int32_t flag)
{
    auto found = std::find_if(m_pending.begin(), m_pending.end(),
                              [geom](const PendingEntry& entry) { return entry.geom == geom; });
    if (found == m_pending.end())
    {
        m_pending.push_back({0, geom, space});
        found = m_pending.end() - 1;
    }
    // An add and a remove cancel: the later intent is the one that holds.
    if (flag == PendingAdd)
    {
        found->flags = (found->flags & ~PendingRemove) | PendingAdd;
        found->space = space;
    }
    else if (flag == PendingRemove)
    {
        found->flags = (found->flags & ~PendingAdd) | PendingRemove;
        found->space = space;
    }
    else
    {
        found->flags |= flag;
    }
}

// The handle stays valid until the pass ends, but its data no longer leads to the rigid body. The
// counted death makes CollidePair fetch its pair's bodies again.
void kxPhysicsWorld::DeferBodyDestroy(dxBody* body)
{
    dBodySetData(body, nullptr);
    ++m_deaths;
    m_pendingBodyDestroys.push_back(body);
}

void kxPhysicsWorld::DeferRelease(std::function<void()> release)
{
    m_pendingReleases.push_back(std::move(release));
}

// Queue entries name geoms, not objects. When an object changes its geom, its waiting changes must
// follow, or ApplyPending would act on the old handle.
void kxPhysicsWorld::ReplacePendingGeom(dxGeom* oldGeom, dxGeom* newGeom)
{
    for (PendingEntry& entry : m_pending)
        if (entry.geom == oldGeom)
            entry.geom = newGeom;
}

// Works in a fixed order: geoms, then bodies, then releases. Releases come last because they may
// free data that a geom reads, such as the lists of a triangle mesh.
void kxPhysicsWorld::ApplyPending()
{
    if (m_nesting > 0)
        return;
    std::vector<PendingEntry> pending;
    // With the queue swapped out first, an addition that finds no space can go back into m_pending
    // and wait for the next call.
    pending.swap(m_pending);
    for (size_t i = 0; i < pending.size(); ++i)
    {
        PendingEntry& entry = pending[i];
        dSpaceID space = entry.space ? entry.space : m_space;
        if (entry.flags & PendingAdd)
        {
            if (!space)
            {
                // No space yet: the addition waits for one.
                if (!(entry.flags & PendingDestroy))
                    m_pending.push_back({PendingAdd, entry.geom, entry.space});
            }
            else if (!dGeomGetSpace(entry.geom))
            {
                dSpaceAdd(space, entry.geom);
            }
        }
        if ((entry.flags & PendingRemove) && space && dGeomGetSpace(entry.geom) == space)
            dSpaceRemove(space, entry.geom);
        if (entry.flags & PendingDestroy)
        {
            if (dGeomIsSpace(entry.geom))
            {
                // Later additions into this sub-space have nowhere to go.
                for (size_t j = i + 1; j < pending.size(); ++j)
                    if (pending[j].space == reinterpret_cast<dSpaceID>(entry.geom))
                        pending[j].flags &= ~PendingAdd;
            }
            dGeomDestroy(entry.geom);
        }
    }
    std::vector<dxBody*> bodies;
    bodies.swap(m_pendingBodyDestroys);
    for (dxBody* body : bodies)
        dBodyDestroy(body);
    std::vector<std::function<void()>> releases;
    releases.swap(m_pendingReleases);
    for (auto& release : releases)
        release();
}

void kxPhysicsWorld::CleanSpace()
{
    ApplyPending();
    if (m_space)
        dSpaceClean(m_space);
}

void kxPhysicsWorld::RegisterObject(kxPhysicsObject* object)
{
    if (object->m_worldIndex >= 0)
        return;
    object->m_worldIndex = static_cast<int32_t>(m_objects.size());
    m_objects.push_back(object);
}

// Fills the gap with the last object, so the order is not kept. Removing A from A, B, C gives C,
// B, with C's index now 0. The removed object's index is set to -1 last, because it may itself be
// the last one.
void kxPhysicsWorld::UnregisterObject(kxPhysicsObject* object)
{
    const int32_t index = object->m_worldIndex;
    if (index < 0 || index >= static_cast<int32_t>(m_objects.size()) || m_objects[index] != object)
        return;
    m_objects[index] = m_objects.back();
    m_objects[index]->m_worldIndex = index;
    m_objects.pop_back();
    object->m_worldIndex = -1;
}

void kxPhysicsWorld::RegisterHinge(kxHingeJoint* joint)
{
    m_hinges.push_back(joint);
}

void kxPhysicsWorld::UnregisterHinge(kxHingeJoint* joint)
{
    std::erase(m_hinges, joint);
}

kxPhysicsWorld* kxPhysicsWorld::GetCollidingWorld()
{
    return s_collidingWorld;
}

// Only the outermost call records the world, and it saves the one that was colliding before. If a
// handler in one world starts a pass in another, the matching EndPass puts the first back.
void kxPhysicsWorld::BeginPass()
{
    if (m_nesting++ == 0)
    {
        m_outerCollidingWorld = s_collidingWorld;
        s_collidingWorld = this;
    }
}

void kxPhysicsWorld::EndPass()
{
    if (--m_nesting == 0)
        s_collidingWorld = m_outerCollidingWorld;
}

// ---- The collision pass -----------------------------------------------------------------

void kxPhysicsWorld::Collide()
{
    m_stats = {};
    if (!m_space)
        return;
    m_stats.geoms = dSpaceGetNumGeoms(m_space);
    BeginPass();
    dSpaceCollide(m_space, this, &kxPhysicsWorld::NearCallback);
    // The pass must end before ApplyPending, which does nothing while m_nesting is above 0; a
    // nested pass leaves the queue to the outer one.
    EndPass();
    ApplyPending();
}

void kxPhysicsWorld::CollideObject(kxPhysicsObject* object)
{
    if (!m_space || !object || !object->GetGeom())
        return;
    BeginPass();
    dSpaceCollide2(reinterpret_cast<dGeomID>(m_space), object->GetGeom(), this, &kxPhysicsWorld::NearCallback);
    EndPass();
    ApplyPending();
}

// With a world the pair goes through CollidePair, messages and contact joints included, but
// without the flag filter or the cull messages. Without one, dCollide only answers the question.
// Null objects, objects without a geom and an object against itself give false.
bool kxPhysicsWorld::Touches(kxPhysicsWorld* world, kxPhysicsObject* a, kxPhysicsObject* b)
{
    if (!a || !b || !a->GetGeom() || !b->GetGeom() || a == b)
        return false;
    if (world)
    {
        world->ApplyPending();
        // Handlers run inside dCollide (triangles) and after it: changes wait as in a pass.
        world->BeginPass();
        const int32_t count = world->CollidePair(a, b);
        world->EndPass();
        world->ApplyPending();
        return count != 0;
    }
    if (dGeomIsSpace(a->GetGeom()) || dGeomIsSpace(b->GetGeom()) || kxOde::IsEmptyMesh(a->GetShapeGeom()) ||
        kxOde::IsEmptyMesh(b->GetShapeGeom()))
        return false;
    // One point answers the question; a local record keeps this safe without any world.
    dContactGeom point;
    // Keeps TriangleCallback from sending messages: no pass protects this query, so a handler that
    // destroyed an object could take its geom while dCollide still uses it.
    kxPhysicsObject::s_silentQueries++;
    const int count = dCollide(a->GetGeom(), b->GetGeom(), 1, &point, sizeof point);
    kxPhysicsObject::s_silentQueries--;
    return count > 0;
}

void kxPhysicsWorld::NearCallback(void* data, dxGeom* geom1, dxGeom* geom2)
{
    auto* world = static_cast<kxPhysicsWorld*>(data);
    ++world->m_stats.pairsOffered;
    auto* a = static_cast<kxPhysicsObject*>(dGeomGetData(geom1));
    auto* b = static_cast<kxPhysicsObject*>(dGeomGetData(geom2));
    // Geoms without data belong to objects destroyed during this pass.
    if (!a || !b || a == b || static_cast<void*>(a) == world || static_cast<void*>(b) == world)
        return;
    if (!world->ShouldTestPair(a, b))
        return;
    const kxPairWatch watch{geom1, geom2, a, b};
    const uint32_t deaths = world->m_deaths;
    // The owner of a is asked before that of b, and either may refuse the pair before the shapes
    // are tested. The pair is checked after each message, since a handler may have destroyed one
    // of the two.
    if (world->SendCollisionCull(a, b))
        return;
    if (world->m_deaths != deaths && !watch.Alive())
        return;
    if (world->SendCollisionCull(b, a))
        return;
    if (world->m_deaths != deaths && !watch.Alive())
        return;
    world->CollidePair(a, b);
}

// Two solid objects without FlagTestsNonSolid are tested only if at least one has an enabled body,
// so resting bodies and fixed geometry cost no shape tests. An object with that flag is tested
// against a solid one even when both are at rest, but against a plain non-solid one it still needs
// an enabled body on either side.
bool kxPhysicsWorld::ShouldTestPair(kxPhysicsObject* a, kxPhysicsObject* b) const
{
    const uint32_t flagsA = a->GetFlags();
    const uint32_t flagsB = b->GetFlags();
    using O = kxPhysicsObject;
    if ((flagsA | flagsB) & O::FlagAlwaysTested)
        return true;
    const bool testsA = flagsA & O::FlagTestsNonSolid;
    const bool testsB = flagsB & O::FlagTestsNonSolid;
    const bool nonSolidA = flagsA & O::FlagNonSolid;
    const bool nonSolidB = flagsB & O::FlagNonSolid;
    if (testsA && testsB)
        return true;
    if ((testsA && !nonSolidB) || (testsB && !nonSolidA))
        return true;
    if (nonSolidA && nonSolidB && !testsA && !testsB)
        return false;
    kxRigidBody* bodyA = a->GetRigidBody();
    kxRigidBody* bodyB = b->GetRigidBody();
    return (bodyA && bodyA->IsEnabled()) || (bodyB && bodyB->IsEnabled());
}

bool kxPhysicsWorld::SendCollisionCull(kxPhysicsObject* a, kxPhysicsObject* b)
{
    kxEntity* owner = a->GetOwner();
    if (!owner)
        return false;
    kxCollisionCull message{a, b, 1};
    owner->HandleMessage(kxCollisionCull_TypeId, &message, sizeof message, 0);
    return message.keep == 0;
}

bool kxPhysicsWorld::SendCollision(kxPhysicsObject* a, kxPhysicsObject* b)
{
    kxEntity* owner = a->GetOwner();
    if (!owner)
        return false;
    // Taken before the message, as a may be freed by the time the handler returns; the geom can
    // still be read then.
    const dGeomID geom = a->GetGeom();
    const uint32_t deaths = m_deaths;
    kxCollision message{a, b, 1};
    owner->HandleMessage(kxCollision_TypeId, &message, sizeof message, 0);
    // An owner that went with its object is not asked anything more.
    if (m_deaths != deaths && dGeomGetData(geom) != a)
        return true;
    if (owner->Accepts(kxPhysicsForce_TypeId))
        m_forceReceivers.push_back(owner);
    return message.keep == 0;
}

// Returns the number of contact points, or 0 when the shapes do not touch or an owner refuses the
// collision. Refusing single points does not lower the number, so Touches still reports a touch
// when each point was turned down.
int32_t kxPhysicsWorld::CollidePair(kxPhysicsObject* a, kxPhysicsObject* b)
{
    ++m_stats.pairsCollided;
    const kxPairWatch watch{a->GetGeom(), b->GetGeom(), a, b};
    if (dGeomIsSpace(watch.geomA) || dGeomIsSpace(watch.geomB))
    {
        // ODE offers the members to NearCallback against the partner, so they are filtered and
        // messaged as pairs of their own. The 0 says nothing about whether any of them touched.
        dSpaceCollide2(watch.geomA, watch.geomB, this, &kxPhysicsWorld::NearCallback);
        return 0;
    }
    // Each query takes its own slice of the scratch, so a handler may query again.
    if (m_scratchUsed + kMaxPointsPerPair > kContactScratchSize)
    {
        kxLog::Warning("kxPhysicsWorld: collision queries nested too deep");
        return 0;
    }
    if (kxOde::IsEmptyMesh(a->GetShapeGeom()) || kxOde::IsEmptyMesh(b->GetShapeGeom()))
        return 0;
    // An outer query holds the first kMaxPointsPerPair entries, and one started from its handler
    // takes the next. ScratchRelease gives the slice back on each way out, which keeps the nesting
    // in order.
    dContact* contacts = m_scratch + m_scratchUsed;
    m_scratchUsed += kMaxPointsPerPair;
    struct ScratchRelease
    {
        int32_t& used;
        ~ScratchRelease() { used -= kMaxPointsPerPair; }
    } scratchRelease{m_scratchUsed};

    const uint32_t deaths = m_deaths;
    // The stride of a whole dContact makes ODE write each point into the geom part of its own
    // entry, leaving the surface beside it for MixSurface.
    const int count = dCollide(watch.geomA, watch.geomB, kMaxPointsPerPair, &contacts[0].geom, sizeof(dContact));
    if (count <= 0 || (m_deaths != deaths && !watch.Alive()))
        return 0;

    ++m_stats.pairsTouching;
    m_forceReceivers.clear();
    using O = kxPhysicsObject;
    // The owner of a hears of the collision only if b is solid or a tests non-solid objects; the
    // next block mirrors this for b. When a plain solid object touches a plain non-solid one, only
    // the non-solid one's owner is told.
    if (!b->HasFlags(O::FlagNonSolid) || a->HasFlags(O::FlagTestsNonSolid))
    {
        if (SendCollision(a, b) || (m_deaths != deaths && !watch.Alive()))
            return 0;
    }
    if (!a->HasFlags(O::FlagNonSolid) || b->HasFlags(O::FlagTestsNonSolid))
    {
        if (SendCollision(b, a) || (m_deaths != deaths && !watch.Alive()))
            return 0;
    }

    for (int i = 0; i < count; ++i)
    {
        ++m_stats.pointsSeen;
        dContactGeom& point = contacts[i].geom;
        kxRigidBody* bodyA = a->GetRigidBody();
        kxRigidBody* bodyB = b->GetRigidBody();

        kxContact copyA = MakeContactCopy(a, b, bodyA, bodyB, point, 1.0f);
        if (kxEntity* ownerA = copyA.thisOwner)
        {
            // A return of 0 discards the owner's changes to position, normal, depth and keep.
            // Other fields of the copy, such as friction and notMoved, are read later whatever the
            // return value.
            const int32_t handled = ownerA->HandleMessage(kxContact_TypeId, &copyA, sizeof copyA, 0);
            if (m_deaths != deaths && !watch.Alive())
                return count;
            if (handled != 0)
            {
                ApplyContactCopy(copyA, 1.0f, point);
                if (copyA.keep == 0)
                {
                    // Refusing a point normally moves on to the next one; with goOn at 0 as well,
                    // the rest of the pair is skipped, but joints made for earlier points stay.
                    if (copyA.goOn == 0)
                        return count;
                    continue;
                }
            }
        }

        // Made after a's changes are in the point, so b's owner sees the geometry as a's owner
        // left it.
        kxContact copyB = MakeContactCopy(b, a, bodyB, bodyA, point, -1.0f);
        if (kxEntity* ownerB = copyB.thisOwner)
        {
            const int32_t handled = ownerB->HandleMessage(kxContact_TypeId, &copyB, sizeof copyB, 0);
            if (m_deaths != deaths && !watch.Alive())
                return count;
            if (handled != 0)
            {
                ApplyContactCopy(copyB, -1.0f, point);
                if (copyB.keep == 0)
                {
                    if (copyB.goOn == 0)
                        return count;
                    continue;
                }
            }
        }

        // A body destroyed by a handler is gone from its geoms by now.
        if (m_deaths != deaths)
        {
            bodyA = a->GetRigidBody();
            bodyB = b->GetRigidBody();
        }

        // Which bodies the joint holds.
        kxRigidBody* body1 = bodyA;
        kxRigidBody* body2 = bodyB;
        bool notMovedA = copyA.notMoved != 0;
        bool notMovedB = copyB.notMoved != 0;
        // If neither body may be moved, nothing would be left to push, so the two requests cancel.
        if (notMovedA && notMovedB)
            notMovedA = notMovedB = false;
        // A non-solid object pushes no body but its own, so b's body leaves the joint;
        // otherNotMoved asks the same for this one point. If both sides do so, no body is left and
        // the point makes no joint.
        if (a->HasFlags(O::FlagNonSolid) || copyA.otherNotMoved)
        {
            WakeBody(body1);
            body2 = nullptr;
        }
        if (b->HasFlags(O::FlagNonSolid) || copyB.otherNotMoved)
        {
            WakeBody(body2);
            body1 = nullptr;
        }
        // Left out of the joint, a's body acts like fixed geometry for this contact, and b's body
        // takes the whole push.
        if (notMovedA && body1)
        {
            body1 = nullptr;
            WakeBody(body2);
        }
        if (notMovedB && body2)
        {
            body2 = nullptr;
            WakeBody(body1);
        }
        // The second test drops contacts between two shapes of one body, which cannot push itself.
        if ((!body1 && !body2) || body1 == body2)
            continue;

        MixSurface(contacts[i], copyA, copyB);
        ++m_stats.pointsMixed;
        // When the pool is full, messages still go out, but further points make no joint until
        // Step empties it.
        if (m_usedContactJoints < kContactPoolSize)
            MakeContactJoint(contacts[i], a, b, body1, body2);
    }
    return count;
}

void kxPhysicsWorld::MakeContactJoint(dContact& contact, kxPhysicsObject* a, kxPhysicsObject* b, kxRigidBody* body1,
                                      kxRigidBody* body2)
{
    kxContactJoint& entry = m_contactPool[m_usedContactJoints];
    dJointID joint = dJointCreateContact(m_world, m_contactGroup, &contact);
    dJointSetData(joint, &entry);
    dJointAttach(joint, body1 ? body1->GetOdeBody() : nullptr, body2 ? body2->GetOdeBody() : nullptr);
    entry.m_joint = joint;
    // The entry names a held body first. If only body2 is held, it becomes m_body1 with b as
    // m_object1, as ODE too moves a lone second body into first place.
    if (body1)
    {
        entry.m_body1 = body1;
        entry.m_body2 = body2;
        entry.m_object1 = a;
        entry.m_object2 = b;
    }
    else
    {
        entry.m_body1 = body2;
        entry.m_body2 = nullptr;
        entry.m_object1 = b;
        entry.m_object2 = a;
    }
    entry.m_flags |= kxPhysicsJoint::FlagAttached;
    if (!m_forceReceivers.empty())
    {
        // The entry keeps its own copy of the list, since the next touching pair clears
        // m_forceReceivers. Feedback is asked for only where an owner will receive it.
        entry.m_forceReceivers = m_forceReceivers;
        entry.m_feedback = {};
        dJointSetFeedback(joint, reinterpret_cast<dJointFeedback*>(&entry.m_feedback));
    }
    else
    {
        entry.m_forceReceivers.clear();
        dJointSetFeedback(joint, nullptr);
    }
    ++m_usedContactJoints;
}

// ---- The step ---------------------------------------------------------------------------

bool kxPhysicsWorld::IsBadFloat(double x)
{
    // The limit also catches finite values that have run away: 1000000 still passes, 1000001 does
    // not.
    return std::isnan(x) || std::isinf(x) || x > 1e6 || x < -1e6;
}

void kxPhysicsWorld::Step(float seconds)
{
    m_lastStepLength = seconds;
    dWorldSetQuickStepNumIterations(m_world, kQuickStepIterations);
    // ODE aborts the process on a step that is not positive; such a step integrates nothing.
    if (seconds > 0.0f)
        dWorldQuickStep(m_world, seconds);

    for (BodyRecord& record : m_bodyRecords)
    {
        kxRigidBody* body = record.body;
        dBodyID odeBody = body->GetOdeBody();
        if (!body->IsTracked() || !odeBody)
            continue;
        if (!dBodyIsEnabled(odeBody))
        {
            record.restTime = 0.0f;
            continue;
        }
        // position 0-2, orientation (ODE order w, x, y, z) 3-6, velocities 7-9 and 10-12
        double state[13];
        const dReal* position = dBodyGetPosition(odeBody);
        const dReal* orientation = dBodyGetQuaternion(odeBody);
        const dReal* linear = dBodyGetLinearVel(odeBody);
        const dReal* angular = dBodyGetAngularVel(odeBody);
        for (int i = 0; i < 3; ++i)
        {
            state[i] = position[i];
            state[7 + i] = linear[i];
            state[10 + i] = angular[i];
        }
        for (int i = 0; i < 4; ++i)
            state[3 + i] = orientation[i];
        const bool bad = std::any_of(state, state + 13, [](double x) { return IsBadFloat(x); });

        if (bad)
        {
            RepairBody(record, state);
        }
        else
        {
            BodyState recorded{};
            for (int i = 0; i < 3; ++i)
                recorded.position[i] = static_cast<float>(state[i]);
            recorded.orientation = kxOde::ToQuaternion(orientation);
            // The history fills up first, then works as a ring. With a length of 3, the first
            // three states take slots 0 to 2; the fourth overwrites slot 0 and moves historyIndex
            // to 1, the oldest slot.
            if (static_cast<int32_t>(record.history.size()) >= kHistoryLength)
            {
                record.history[record.historyIndex] = recorded;
                record.historyIndex = (record.historyIndex + 1) % kHistoryLength;
            }
            else
            {
                record.history.push_back(recorded);
            }
        }

        const double linearSquared = state[7] * state[7] + state[8] * state[8] + state[9] * state[9];
        const double angularSquared = state[10] * state[10] + state[11] * state[11] + state[12] * state[12];
        // Both speeds must stay below 1 for more than a second without a break. With steps of
        // 0.25, the fourth brings restTime to 1.0, which is not enough, and the fifth to 1.25,
        // which disables the body. A NaN speed fails the test and resets the time.
        if (linearSquared < 1.0 && angularSquared < 1.0)
        {
            record.restTime += seconds;
            if (record.restTime > 1.0f)
            {
                body->Disable();
                record.restTime = 0.0f;
            }
        }
        else
        {
            record.restTime = 0.0f;
        }
    }

    // Forces of this step's contact joints to the owners that asked for them. A receiver may
    // destroy objects and bodies, which empties the lists that name them.
    for (int32_t i = 0; i < m_usedContactJoints; ++i)
    {
        kxContactJoint& entry = m_contactPool[i];
        // The size is read again each turn: a handler that destroys an object or body named by
        // this entry clears the list, and the loop then ends.
        for (size_t r = 0; r < entry.m_forceReceivers.size(); ++r)
        {
            const kxJointFeedback& feedback = entry.m_feedback;
            kxPhysicsForce message{&entry,
                                   seconds,
                                   kxOde::ToVector(feedback.force1),
                                   kxOde::ToVector(feedback.torque1),
                                   kxOde::ToVector(feedback.force2),
                                   kxOde::ToVector(feedback.torque2)};
            entry.m_forceReceivers[r]->HandleMessage(kxPhysicsForce_TypeId, &message, sizeof message, 0);
        }
    }
    // Emptying the group destroys the joints, so the entries give up their handles first; the next
    // contacts reuse them from index 0.
    for (int32_t i = 0; i < m_usedContactJoints; ++i)
        m_contactPool[i].m_joint = nullptr;
    m_usedContactJoints = 0;
    dJointGroupEmpty(m_contactGroup);
}

void kxPhysicsWorld::RepairBody(BodyRecord& record, const double state[13])
{
    dBodyID odeBody = record.body->GetOdeBody();
    kxVector3 position;
    kxQuaternion orientation;
    if (!record.history.empty())
    {
        // The newest state lies one before historyIndex. While the list is filling, historyIndex
        // is 0 and -1 wraps to the last entry: with 2 states, -1 + 2 = 1.
        int32_t t = record.historyIndex - 1;
        while (t < 0)
            t += static_cast<int32_t>(record.history.size());
        const BodyState& last = record.history[t];
        position = {last.position[0], last.position[1], last.position[2]};
        orientation = last.orientation;
    }
    else
    {
        // Nothing good was ever recorded: the finite part of the state is kept and the rest
        // goes to the origin and the identity, so the body is sound again from now on.
        position = {IsBadFloat(state[0]) ? 0.0f : static_cast<float>(state[0]),
                    IsBadFloat(state[1]) ? 0.0f : static_cast<float>(state[1]),
                    IsBadFloat(state[2]) ? 0.0f : static_cast<float>(state[2])};
        // One bad component spoils the whole rotation, so it is replaced as a unit. A position
        // keeps its good coordinates: (2000000, 5, 1) becomes (0, 5, 1).
        const bool badOrientation = std::any_of(state + 3, state + 7, [](double x) { return IsBadFloat(x); });
        orientation = badOrientation ? kxQuaternion::Identity
                                     : kxQuaternion(static_cast<float>(state[4]), static_cast<float>(state[5]),
                                                    static_cast<float>(state[6]), static_cast<float>(state[3]));
    }
    // The history holds ODE's own body position (the centre of mass), so it goes back as is.
    dQuaternion odeOrientation;
    kxOde::FromQuaternion(orientation, odeOrientation);
    dBodySetQuaternion(odeBody, odeOrientation);
    dBodySetPosition(odeBody, position.x, position.y, position.z);
    // A bad velocity, force or torque left in place would spoil the restored state again in the
    // next step.
    record.body->SetLinearVelocity(kxVector3::Zero);
    record.body->SetAngularVelocity(kxVector3::Zero);
    dBodySetForce(odeBody, 0.0, 0.0, 0.0);
    dBodySetTorque(odeBody, 0.0, 0.0, 0.0);
    kxLog::Print("Fixing body. Resetting to:");
    kxLog::Print("Pos = %.2f, %.2f, %.2f", position.x, position.y, position.z);
    kxLog::Print("Rot = %.2f, %.2f, %.2f", orientation.x, orientation.y, orientation.z);
}

// ---- Bodies -----------------------------------------------------------------------------

void kxPhysicsWorld::AddBody(kxRigidBody* body)
{
    // The history starts empty, so RepairBody has no state to return to until a step has recorded
    // a sound one.
    BodyRecord record{body, {}, 0, 0.0f};
    m_bodyRecords.push_back(std::move(record));
}

// Besides its record, the body may stand in contact entries that wait for Step. Those lose the
// pointer and their receivers, so no force message goes out for a contact whose body is gone.
void kxPhysicsWorld::RemoveBody(kxRigidBody* body)
{
    auto found = std::find_if(m_bodyRecords.begin(), m_bodyRecords.end(),
                              [body](const BodyRecord& record) { return record.body == body; });
    if (found != m_bodyRecords.end())
        m_bodyRecords.erase(found);
    for (int32_t i = 0; i < m_usedContactJoints; ++i)
    {
        kxContactJoint& entry = m_contactPool[i];
        if (entry.m_body1 == body || entry.m_body2 == body)
        {
            entry.m_forceReceivers.clear();
            if (entry.m_body1 == body)
                entry.m_body1 = nullptr;
            if (entry.m_body2 == body)
                entry.m_body2 = nullptr;
        }
    }
}

// Drops an entry's receivers even when only one of its two objects goes, since the list does not
// say which receiver belongs to which object.
void kxPhysicsWorld::ForgetObjectInJoints(kxPhysicsObject* object)
{
    for (int32_t i = 0; i < m_usedContactJoints; ++i)
    {
        kxContactJoint& entry = m_contactPool[i];
        if (entry.m_object1 == object || entry.m_object2 == object)
        {
            entry.m_forceReceivers.clear();
            if (entry.m_object1 == object)
                entry.m_object1 = nullptr;
            if (entry.m_object2 == object)
                entry.m_object2 = nullptr;
        }
    }
}

// The index must lie within the pool, 0 to kContactPoolSize - 1; entries from m_usedContactJoints
// on have no joint at present.
kxContactJoint& kxPhysicsWorld::GetContactJoint(int32_t index)
{
    return m_contactPool[index];
}

// Null when the body has no record. The pointer leads into m_bodyRecords, so it should not be kept
// across AddBody or RemoveBody.
const kxPhysicsWorld::BodyRecord* kxPhysicsWorld::FindBodyRecord(const kxRigidBody* body) const
{
    for (const BodyRecord& record : m_bodyRecords)
        if (record.body == body)
            return &record;
    return nullptr;
}
