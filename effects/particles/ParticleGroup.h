// kxParticleGroup: a pool of particles of one kind that moves them on every kxUpdate.
//
// The group owns every particle it ever made; they move between the free list and the active
// list and are freed only with the group. Effects take particles with AddParticle; the makers
// (effects/ParticleMaker.h) and kxParticleGroupImpl (effects/ParticleGroupImpl.h) build on it.
//
// The one thing to know: the active list keeps its order (oldest first) through every removal,
// because the recycling add mode takes the first particle as the oldest. Main thread only.
#pragma once

#include "effects/particles/Particle.h"
#include "engine/scene/Entity.h"
#include "engine/scene/FrameMessages.h"

#include <cstdint>
#include <memory>
#include <vector>

// How AddParticle behaves when no free particle is left.
enum kxParticleAddMode : int32_t
{
    kxAdd_WhileRoom = 0,     // a new particle below the maximum count, else none
    kxAdd_RecycleOldest = 1, // a new particle below the maximum count, else the oldest again
    kxAdd_Grow = 2,          // always a new particle, past the maximum count if need be
};

class kxParticleGroup : public kxEntity
{
    KX_ENTITY_CLASS(kxParticleGroup, kxEntity)
public:
    kxParticleGroup();
    ~kxParticleGroup() override;

    // A reset particle at the end of the active list, or null (kxAdd_WhileRoom on a full group).
    kxParticle* AddParticle(int32_t mode);
    // The particle goes from the active list to the free list (nothing when it is not active).
    void RemoveParticle(kxParticle* particle);
    void RemoveParticleAt(int32_t index);
    void ReleaseAll();

    // Integrates the moving particles over dt seconds.
    virtual void Update(float dt);

    const std::vector<kxParticle*>& GetActive() const { return m_active; }
    int32_t FreeCount() const { return static_cast<int32_t>(m_free.size()); }

    kxVector3 acceleration;
    int32_t maxCount = 1000;

protected:
    // A new particle of the group's kind, already reset.
    virtual std::unique_ptr<kxParticle> CreateParticle();
    // Runs on every particle AddParticle hands out, after its reset.
    virtual void PrepareParticle(kxParticle&) {}
    // Moves the particles the predicate ends to the free list in one pass, keeping the order of
    // the rest. The predicate sees every active particle once, in list order.
    template <typename Ends>
    void RetireWhere(Ends ends)
    {
        size_t kept = 0;
        for (size_t i = 0; i < m_active.size(); ++i)
        {
            kxParticle* particle = m_active[i];
            if (ends(*particle))
                m_free.push_back(particle);
            else
                m_active[kept++] = particle;
        }
        m_active.resize(kept);
    }

private:
    void OnUpdate(const float& dt) { Update(dt); }

    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map) { map.On<&ThisClass::OnUpdate>(kxUpdate_Type()); }

    std::vector<std::unique_ptr<kxParticle>> m_owned;
    std::vector<kxParticle*> m_free;
    std::vector<kxParticle*> m_active;
};
