/*
 * Hands out, moves and takes back pooled particles. A particle made by CreateParticle stays in
 * m_owned, while plain pointers to it travel between m_free and m_active. AddParticle looks for a
 * free particle first, then makes a new one or reuses the oldest as the mode allows, and calls
 * PrepareParticle last so that a subclass's settings survive the reset.
 */
#include "effects/particles/ParticleGroup.h"

#include <algorithm>

kxParticleGroup::kxParticleGroup() = default;
kxParticleGroup::~kxParticleGroup() = default;

kxParticle* kxParticleGroup::AddParticle(int32_t mode)
{
    kxParticle* particle = nullptr;
    if (!m_free.empty())
    {
        particle = m_free.back();
        m_free.pop_back();
        m_active.push_back(particle);
        particle->Reset();
    }
    else if (mode == kxAdd_Grow || static_cast<int32_t>(m_active.size()) < maxCount)
    {
        // No reset here: CreateParticle has to return a particle that is already reset.
        m_owned.push_back(CreateParticle());
        particle = m_owned.back().get();
        m_active.push_back(particle);
    }
    else if (mode == kxAdd_RecycleOldest && !m_active.empty())
    {
        particle = m_active.front();
        // Moving the oldest to the end makes it the newest, so repeated recycling goes round the
        // whole list.
        m_active.erase(m_active.begin());
        m_active.push_back(particle);
        particle->Reset();
    }
    if (particle)
        PrepareParticle(*particle);
    return particle;
}

void kxParticleGroup::RemoveParticle(kxParticle* particle)
{
    const auto found = std::find(m_active.begin(), m_active.end(), particle);
    if (found != m_active.end())
        RemoveParticleAt(static_cast<int32_t>(found - m_active.begin()));
}

void kxParticleGroup::RemoveParticleAt(int32_t index)
{
    if (index < 0 || index >= static_cast<int32_t>(m_active.size()))
        return;
    m_free.push_back(m_active[static_cast<size_t>(index)]);
    m_active.erase(m_active.begin() + index);
}

void kxParticleGroup::ReleaseAll()
{
    m_free.insert(m_free.end(), m_active.begin(), m_active.end());
    m_active.clear();
}

void kxParticleGroup::Update(float dt)
{
    const bool accelerated = acceleration != kxVector3::Zero;
    const kxVector3 dv = acceleration * dt;
    for (kxParticle* particle : m_active)
    {
        if (!(particle->flags & kxParticle_Moving))
            continue;
        // Velocity changes before position, so this step already moves with the new speed.
        if (accelerated)
            particle->velocity += dv;
        particle->position += particle->velocity * dt;
        // Tested after the move, so the particle gets exactly one step.
        if (particle->flags & kxParticle_StepOnce)
            particle->flags = static_cast<uint16_t>(particle->flags & ~kxParticle_Moving);
    }
}

std::unique_ptr<kxParticle> kxParticleGroup::CreateParticle()
{
    auto particle = std::make_unique<kxParticle>();
    particle->Reset();
    return particle;
}
