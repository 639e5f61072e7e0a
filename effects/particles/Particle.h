// kxParticle: one camera-facing sprite of a particle group, made of one or more textured quads.
//
// Particles live in the free and active lists of their kxParticleGroup and are recycled there;
// effects take one with kxParticleGroup::AddParticle and fill position, velocity, colour and
// quads. The makers' particles (effects/ParticleMaker.h) add their own lifetime fields.
//
// The one thing to know: the flag bits drive the group and the renderer: a particle moves only
// with kxParticle_Moving, is drawn only with kxParticle_Visible, and the step-once and
// shown-once bits clear those two after one update or one drawn frame.
#pragma once

#include "engine/math/Math.h"

#include <cstdint>
#include <vector>

class kxTexture;

enum kxParticleFlags : uint16_t
{
    kxParticle_Moving = 1 << 0,
    kxParticle_Visible = 1 << 1,
    kxParticle_WasReset = 1 << 2,
    kxParticle_StepOnce = 1 << 3,
    kxParticle_ShowOnce = 1 << 4,
    kxParticle_InBuild = 1 << 5, // taken into the renderer's current build
};

// Shader index of a particle: which of the renderer's two blend shaders draws it.
enum kxParticleShader : uint16_t
{
    kxParticleShader_Modulate = 0, // "kxParticle_Mod.KXS"
    kxParticleShader_Additive = 1, // "kxParticle_Add.KXS"
};

// A quad in the view plane: its corners are 2 x offset, 2 x (offset + (0, size y)),
// 2 x (offset + (size x, 0)) and 2 x (offset + size).
struct kxParticleQuad
{
    float uMin = 0.0f, vMin = 0.0f, uMax = 1.0f, vMax = 1.0f;
    float offsetX = 0.0f, offsetY = 0.0f, sizeX = 0.0f, sizeY = 0.0f;
};

class kxParticle
{
public:
    virtual ~kxParticle() = default;
    // Position, velocity and radius 0, rotation 0, shader 0, white, moving, visible and reset
    // flags set, step-once and shown-once cleared (the other bits kept), no quads.
    virtual void Reset();

    // Radius = the largest |offset + size| over the quads (0 without quads).
    void UpdateRadius();

    kxVector3 position;
    float radius = 0.0f;
    kxVector3 velocity;
    float rotation = 0.0f; // radians, in the view plane
    kxColour colour{1.0f, 1.0f, 1.0f, 1.0f};
    kxTexture* texture = nullptr;
    uint16_t shaderIndex = kxParticleShader_Modulate;
    uint16_t flags = 0;
    std::vector<kxParticleQuad> quads;
};

// Every quad of the particle gets offset (-s/2, -s/2) and size (s, s).
void SetQuadSize(kxParticle& particle, float size);
