// kxParticleRenderer: turns the visible particles of a group into camera-facing quads in one
// dynamic vertex buffer and draws them in batches of one texture and one blend shader.
//
// One renderer serves every group of the game: kxParticleGroupImpl, the makers and the
// explosion maker call BuildGroup and then Draw from their kxRender handler in pass 4. The
// two shaders ("kxParticle_Mod.KXS", "kxParticle_Add.KXS") take the renderer as their
// parameter parent; the renderer's own parent is the world's parameter block (view and
// projection).
//
// The one thing to know: a build holds at most kMaxQuads quads (the vertex buffer's 65536
// vertices); the particles that would pass that are left out of the frame, keep their visible
// bit and are drawn again in a later frame. Batches break only where texture or shader change.
#pragma once

#include "effects/particles/EffectBuffers.h"
#include "render/ShaderParams.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class kxDynamicBuffer;
class kxIndexBuffer;
class kxParticle;
class kxParticleGroup;
class kxShader;
class kxTexture;
class kxVertexFormat;
class kxVideo;
struct kxRenderPass;

class kxParticleRenderer : public kxShaderParams
{
public:
    static constexpr int32_t kMaxQuads = 16384;
    static constexpr int32_t kVertexCount = kMaxQuads * 4;
    static constexpr int32_t kIndexCount = kMaxQuads * 6;

    struct Batch
    {
        kxTexture* texture = nullptr;
        uint16_t shaderIndex = 0;
        int32_t quadCount = 0;
    };

    explicit kxParticleRenderer(kxVideo* video);
    ~kxParticleRenderer() override;
    kxParticleRenderer(const kxParticleRenderer&) = delete;
    kxParticleRenderer& operator=(const kxParticleRenderer&) = delete;

    // Build with the camera of the render pass and the group's active particles.
    void BuildGroup(const kxRenderPass& pass, kxParticleGroup& group);
    // Writes the vertices and the batch list for the particles with the visible bit.
    void Build(const kxQuaternion& cameraRotation, const std::vector<kxParticle*>& active);
    // Draws the batches of the last build whose shader takes part in the pass.
    void Draw(const kxRenderPass& pass);

    const std::vector<Batch>& GetBatches() const { return m_batches; }
    kxShader* GetShader(int32_t index) const { return m_shaders[static_cast<size_t>(index & 1)].get(); }
    kxDynamicBuffer* GetVertexRing() const { return m_vertices.get(); }
    // Where the last build's vertices start in the ring.
    int32_t GetBuildFirstVertex() const { return m_firstVertex; }
    const kxColouredVertexLayout& GetLayout() const { return m_layout; }

private:
    void CloseBatch(Batch& batch);

    kxVideo* m_video;
    kxColouredVertexLayout m_layout;
    std::unique_ptr<kxVertexFormat> m_format;
    std::unique_ptr<kxDynamicBuffer> m_vertices;
    std::unique_ptr<kxIndexBuffer> m_indices;
    int32_t m_textureVariable = -1;
    int32_t m_worldVariable = -1;
    std::array<std::unique_ptr<kxShader>, 2> m_shaders;
    std::vector<Batch> m_batches;
    int32_t m_firstVertex = 0;
};

// The rotation that turns view-plane offsets into world space for a camera orientation: the
// orientation turned by pi about the world's up axis, conjugated, as a matrix.
kxMatrix3 BillboardBasis(const kxQuaternion& cameraRotation);
