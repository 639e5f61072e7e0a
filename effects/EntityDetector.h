// kxEntityDetector: a sphere that watches a list of entities and reports who enters and leaves.
//
// The mission's volume node makes one per volume it opens: the sphere sits at an offset from
// an anchor entity (or at a fixed point without one), and every tick each watched entity's
// collision object is tested against it; a change is reported to the receiver as
// kxVolumeEnter or kxVolumeLeave {anchor id, entity id}. The first test of an entity always
// reports (enter when inside, leave when outside), since its state starts unknown.
//
// The one thing to know: entities are referred to by id. A watched entity that no longer
// answers kxGetGeometry is dropped without a report; an anchor that no longer answers leaves
// the sphere where it was, or ends the detector when it was made to go with its anchor. The
// sphere is owned here and kept out of the world's own collision pass. Main thread only.
#pragma once

#include "engine/math/Math.h"
#include "engine/scene/Entity.h"

#include <cstdint>
#include <memory>
#include <vector>

class kxPhysicsSphere;
class kxPhysicsWorld;
struct kxGetGeometry;
struct kxOrientation;
struct kxTargetMessage;

class kxEntityDetector : public kxEntity
{
    KX_ENTITY_CLASS(kxEntityDetector, kxEntity)
public:
    static constexpr uint32_t kCategoryBits = 16;

    enum WatchState : int32_t
    {
        Untested = -1,
        Outside = 0,
        Inside = 1,
    };
    struct Watched
    {
        int32_t entityId;
        int32_t state;
    };

    // physics: the world the sphere joins and is tested in (none: the tests use no world).
    kxEntityDetector(kxPhysicsWorld* physics, int32_t anchorId, const kxVector3& offset, float radius,
                     uint8_t destroyWithAnchor, const std::vector<int32_t>& watchedIds);
    ~kxEntityDetector() override;
    kxEntityDetector(const kxEntityDetector&) = delete;
    kxEntityDetector& operator=(const kxEntityDetector&) = delete;

    virtual void OnGameReset();
    virtual void OnOrientation(kxOrientation& query);
    virtual void OnTargetMessage(kxTargetMessage& query);
    virtual void OnGetGeometry(kxGetGeometry& query);
    virtual void OnUpdate(const float& tick);

    // Set by the creator before the detector joins a scene.
    void SetReceiverId(int32_t id) { m_receiverId = id; }
    int32_t GetReceiverId() const { return m_receiverId; }
    int32_t GetAnchorId() const { return m_anchorId; }
    const std::vector<Watched>& GetWatched() const { return m_watched; }
    kxPhysicsSphere& GetSphere() { return *m_sphere; }

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    // Moves the sphere with the anchor; false when the tick ends here.
    bool FollowAnchor();
    void TestWatched();

    kxPhysicsWorld* m_physics;
    std::unique_ptr<kxPhysicsSphere> m_sphere;
    kxVector3 m_offset;
    int32_t m_anchorId;
    uint8_t m_destroyWithAnchor;
    std::vector<Watched> m_watched;
    int32_t m_receiverId = 0;
};
