// kxTargetSeeker: a probe sphere that collects the entities in front of a vehicle as ranked
// target candidates.
//
// The human driver owns one with its car. A user calls Seek with the sphere's place and size,
// the origin and the forward direction; the sphere is collided against the world, every entity
// it touches is asked for its target worth (kxTargetMessage), and those well ahead of the
// origin become candidates, best first.
//
// The one thing to know: the sphere sits in the game's physics world but is disabled, so the
// world's own collision pass never tests it; only Seek does, and the sphere never makes a
// contact joint. Candidates are ordered by priority and flat alignment with the insertion rule
// of Insert, not by a full sort. Main thread only.
#pragma once

#include "engine/physics/PhysicsShapes.h"
#include "engine/scene/Entity.h"

#include <cstdint>
#include <vector>

struct kxContact;

class kxTargetSeeker : public kxPhysicsSphere, public kxEntity
{
    KX_ENTITY_CLASS(kxTargetSeeker, kxEntity)
public:
    static constexpr uint32_t kCategory = 0x10;
    // Below these an entity is not ahead enough to be a candidate.
    static constexpr float kMinAlignment = 0.85f;
    static constexpr float kMinFlatAlignment = 0.9f;

    struct Candidate
    {
        int32_t entityId = 0;
        float flatAlignment = 0.0f; // of the directions projected onto the ground plane
        float alignment = 0.0f;
        float squaredDistance = 0.0f;
        float priority = 0.0f;
    };

    // Added to the physics world (none: outside any world, Seek finds nothing).
    explicit kxTargetSeeker(kxPhysicsWorld* physics);
    ~kxTargetSeeker() override;
    kxTargetSeeker(const kxTargetSeeker&) = delete;
    kxTargetSeeker& operator=(const kxTargetSeeker&) = delete;

    // Places and sizes the sphere, empties the candidates and collects them anew; forward is a
    // unit vector.
    void Seek(const kxVector3& centre, float radius, const kxVector3& origin, const kxVector3& forward);

    // The ranking rule: before the first candidate whose flat alignment is smaller and whose
    // priority is not larger than the new one's, else at the end.
    void Insert(const Candidate& candidate);
    // Rates the entity at the position as a candidate and inserts it when it is one.
    void Consider(kxEntity& entity, const kxVector3& position);

    const std::vector<Candidate>& GetCandidates() const { return m_candidates; }
    void ClearCandidates() { m_candidates.clear(); }
    kxVector3 origin;
    kxVector3 forward{0.0f, 0.0f, -1.0f};

    virtual void OnContact(kxContact& contact);

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    std::vector<Candidate> m_candidates;
};
