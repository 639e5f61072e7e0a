/*
 * Gives each particle it hands out the group's texture and shader index, and draws the active list
 * in one render pass.
 */
#include "effects/particles/ParticleGroupImpl.h"

#include "effects/particles/ParticleRenderer.h"
#include "render/Texture.h"
#include "world/WorldMessages.h"

kxParticleGroupImpl::kxParticleGroupImpl(kxParticleRenderer* renderer, std::unique_ptr<kxTexture> texture,
                                         uint16_t shaderIndex)
    : m_renderer(renderer), m_texture(std::move(texture)), m_shaderIndex(shaderIndex)
{
}

kxParticleGroupImpl::~kxParticleGroupImpl() = default;

void kxParticleGroupImpl::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnRender>(kxRender_Type());
}

void kxParticleGroupImpl::OnRender(const kxRenderPass& pass)
{
    if (pass.pass != kRenderPass || !m_renderer)
        return;
    // The renderer keeps only its latest build, so drawing follows at once; another group's build
    // in between would replace these batches.
    m_renderer->BuildGroup(pass, *this);
    m_renderer->Draw(pass);
}

std::unique_ptr<kxParticle> kxParticleGroupImpl::CreateParticle()
{
    auto particle = std::make_unique<kxParticle>();
    particle->Reset();
    return particle;
}

void kxParticleGroupImpl::PrepareParticle(kxParticle& particle)
{
    // Runs after the particle's reset, so the group's shader index replaces the 0 set there.
    particle.texture = m_texture.get();
    particle.shaderIndex = m_shaderIndex;
}
