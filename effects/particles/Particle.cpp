/*
 * Resets a particle for use, sizes its quads and derives its bounding radius from them.
 */
#include "effects/particles/Particle.h"

#include <algorithm>
#include <cmath>

void kxParticle::Reset()
{
    position = kxVector3::Zero;
    velocity = kxVector3::Zero;
    radius = 0.0f;
    rotation = 0.0f;
    shaderIndex = kxParticleShader_Modulate;
    colour = kxColour(1.0f, 1.0f, 1.0f, 1.0f);
    // Flag bits not named here keep their value through a reset.
    flags = static_cast<uint16_t>((flags | kxParticle_Moving | kxParticle_Visible | kxParticle_WasReset) &
                                  ~(kxParticle_StepOnce | kxParticle_ShowOnce));
    quads.clear();
}

void kxParticle::UpdateRadius()
{
    float largest = 0.0f;
    for (const kxParticleQuad& quad : quads)
    {
        // Only this corner is measured; for a quad centred by SetQuadSize with size 2 it is (1,
        // 1), giving radius 1.414.
        const float x = quad.offsetX + quad.sizeX, y = quad.offsetY + quad.sizeY;
        largest = std::max(largest, x * x + y * y);
    }
    radius = std::sqrt(largest);
}

// Centres each quad on the particle. The radius stays as it was until UpdateRadius is called.
void SetQuadSize(kxParticle& particle, float size)
{
    for (kxParticleQuad& quad : particle.quads)
    {
        quad.offsetX = quad.offsetY = -size * 0.5f;
        quad.sizeX = quad.sizeY = size;
    }
}
