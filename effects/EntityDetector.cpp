/*
 * Each update first moves the sphere to its anchor, then tests it against the watched entities one
 * by one and sends the receiver a message for each change of state. Other entities are looked up
 * by id every time, so no pointer to them is kept between ticks. The detector also answers queries
 * about its own position and geometry.
 */
#include "effects/EntityDetector.h"

#include "engine/physics/PhysicsShapes.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/FrameMessages.h"
#include "engine/scene/Scene.h"
#include "world/EntityQueries.h"

kxEntityDetector::kxEntityDetector(kxPhysicsWorld* physics, int32_t anchorId, const kxVector3& offset, float radius,
                                   uint8_t destroyWithAnchor, const std::vector<int32_t>& watchedIds)
    : m_physics(physics), m_sphere(std::make_unique<kxPhysicsSphere>(1.0f)), m_offset(offset), m_anchorId(anchorId),
      m_destroyWithAnchor(destroyWithAnchor)
{
    for (int32_t id : watchedIds)
        m_watched.push_back({id, Untested});
    // Without an anchor the offset is the final position. With one it only holds until the first
    // update places the sphere.
    m_sphere->SetPosition(offset);
    m_sphere->SetRayLength(radius);
    m_sphere->AddFlags(kxPhysicsObject::FlagNonSolid | kxPhysicsObject::FlagTestsNonSolid);
    m_sphere->SetCategoryBits(kCategoryBits);
    m_sphere->SetCollideBits(~0u);
    // Tested one pair at a time here, never in the world's own pass.
    m_sphere->Disable();
    if (physics)
        m_sphere->AddToWorld(physics);
}

kxEntityDetector::~kxEntityDetector()
{
    if (m_sphere->HasFlags(kxPhysicsObject::FlagInWorld))
        m_sphere->RemoveFromWorld(m_sphere->GetWorld());
}

void kxEntityDetector::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnGameReset>(kxGameReset_Type());
    map.On<&ThisClass::OnOrientation>(kxOrientation_Type());
    map.On<&ThisClass::OnTargetMessage>(kxTargetMessage_Type());
    map.On<&ThisClass::OnGetGeometry>(kxGetGeometry_Type());
    map.On<&ThisClass::OnUpdate>(kxUpdate_Type());
}

void kxEntityDetector::OnGameReset()
{
    Destroy();
}

void kxEntityDetector::OnOrientation(kxOrientation& query)
{
    // The rotation is left as the sender set it.
    query.position = m_sphere->GetPosition();
}

void kxEntityDetector::OnTargetMessage(kxTargetMessage& query)
{
    // The sphere belongs to the detector, so this pointer must not be kept beyond the detector's
    // life.
    query.object = m_sphere.get();
    query.position = m_sphere->GetPosition();
    query.health = 1.0f;
    query.maxHealth = 0.0f;
}

void kxEntityDetector::OnGetGeometry(kxGetGeometry& query)
{
    query.object = m_sphere.get();
}

void kxEntityDetector::OnUpdate(const float& tick)
{
    (void)tick;
    if (!FollowAnchor())
        return;
    TestWatched();
}

bool kxEntityDetector::FollowAnchor()
{
    if (m_anchorId == 0)
        return true;
    kxOrientation anchor;
    if (!SendOrientation(GetScene(), m_anchorId, anchor))
    {
        // In either case this tick tests nothing. When the detector stays, the zero id makes later
        // ticks skip the lookup and test from the last position, and their reports carry anchor id
        // 0.
        if (m_destroyWithAnchor)
            Destroy();
        else
            m_anchorId = 0;
        return false;
    }
    kxMatrix4 placement;
    MatrixFromQuaternionAndPosition(placement, anchor.rotation, anchor.position);
    // The offset is in the anchor's own space and turns with it: with the identity rotation, an
    // anchor at (10, 0, 0) and an offset of (0, 0, 2) put the sphere at (10, 0, 2).
    m_sphere->SetPosition(m_offset.Transform(placement));
    return true;
}

void kxEntityDetector::TestWatched()
{
    // Kept apart from the detector: a receiver may end it, and then nothing of it may be read.
    kxScene* scene = GetScene();
    const int32_t ownId = GetId();
    for (size_t i = 0; i < m_watched.size();)
    {
        const int32_t entityId = m_watched[i].entityId;
        kxGetGeometry geometry;
        if (!SendGetGeometry(scene, entityId, geometry))
        {
            // The next entry slides into place i, so i must not advance here or that entry would
            // miss its test.
            m_watched.erase(m_watched.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        const int32_t state = kxPhysicsWorld::Touches(m_physics, m_sphere.get(), geometry.object) ? Inside : Outside;
        if (state == m_watched[i].state)
        {
            ++i;
            continue;
        }
        // Stored before the report goes out, so a receiver that reads GetWatched sees the new
        // state, and because the detector may be gone afterwards.
        m_watched[i].state = state;
        if (state == Inside)
        {
            kxVolumeEnter report;
            report.anchorId = m_anchorId;
            report.entityId = entityId;
            SendVolumeEnter(scene, m_receiverId, report);
        }
        else
        {
            kxVolumeLeave report;
            report.anchorId = m_anchorId;
            report.entityId = entityId;
            SendVolumeLeave(scene, m_receiverId, report);
        }
        // Compares only the pointer value and the local copies, touching no member. If the id no
        // longer leads to this detector, the remaining entries are left alone.
        if (!scene || scene->Find(ownId) != this)
            return;
        ++i;
    }
}
