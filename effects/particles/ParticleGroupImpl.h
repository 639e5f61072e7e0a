// kxParticleGroupImpl: a particle group with one texture and one blend shader that draws
// itself in render pass 4 through the game's particle renderer.
//
// The world set-up makes the light-halo groups of this class (car lights, sirens, street
// lights); the particle makers (effects/ParticleMaker.h) draw the same way.
//
// The one thing to know: every particle the group hands out carries the group's texture and
// shader index; the group owns its texture, the renderer is shared and outlives it.
#pragma once

#include "effects/particles/ParticleGroup.h"

#include <memory>

class kxParticleRenderer;
class kxTexture;
struct kxRenderPass;

class kxParticleGroupImpl : public kxParticleGroup
{
    KX_ENTITY_CLASS(kxParticleGroupImpl, kxParticleGroup)
public:
    static constexpr int32_t kRenderPass = 4;

    kxParticleGroupImpl(kxParticleRenderer* renderer, std::unique_ptr<kxTexture> texture, uint16_t shaderIndex);
    ~kxParticleGroupImpl() override;

    virtual void OnRender(const kxRenderPass& pass);

    kxTexture* GetTexture() const { return m_texture.get(); }
    uint16_t GetShaderIndex() const { return m_shaderIndex; }

protected:
    std::unique_ptr<kxParticle> CreateParticle() override;
    void PrepareParticle(kxParticle& particle) override;

    kxParticleRenderer* m_renderer;
    std::unique_ptr<kxTexture> m_texture;
    uint16_t m_shaderIndex;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
};
