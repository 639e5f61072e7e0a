// kxDecal and kxDecalMaterial: a textured quad laid on a surface, and what it is drawn with.
//
// Lasting decals (bullet holes, blood splats, burn marks) live in the decal ring of the
// kxDecalRenderer (effects/DecalRenderer.h) and are addressed by a running index; decals that
// an owner keeps itself (the shadows under characters and pedestrians) are plain kxDecal
// values queued every frame. Materials are made once by their users, registered with the
// renderer and drawn one draw call each.
//
// The one thing to know: the corners form the triangles (0, 1, 2) and (1, 3, 2), so corners
// 0 and 3 are opposite.
#pragma once

#include "engine/math/Math.h"

#include <cstdint>
#include <memory>
#include <vector>

class kxDecalRenderer;
class kxShader;
class kxTexture;

struct kxDecalMaterial
{
    kxDecalMaterial();
    ~kxDecalMaterial();
    kxDecalMaterial(const kxDecalMaterial&) = delete;
    kxDecalMaterial& operator=(const kxDecalMaterial&) = delete;

    std::unique_ptr<kxTexture> texture;
    std::unique_ptr<kxShader> shader; // from kxDecalRenderer::LoadShader
    // This frame's blocks of the renderer's block list, in queue order.
    std::vector<int32_t> queued;
    // The renderer the material is registered with (kxDecalRenderer::AddMaterial).
    kxDecalRenderer* renderer = nullptr;
};

struct kxDecal
{
    kxDecalMaterial* material = nullptr; // not owned
    kxVector3 corners[4];
    kxVector2 uvs[4];
    kxColour colour{1.0f, 1.0f, 1.0f, 1.0f};

    // Queues the decal for this frame's decal pass; false when it cannot be drawn (no material
    // registered with the renderer, or the frame already holds as many decals as it can draw).
    bool Queue(kxDecalRenderer& renderer) const;
};
