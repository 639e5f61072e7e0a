// kxCarShadow: the blob shadows of every vehicle, gathered during the visibility tests and drawn
// in one call per pass with "kxCarShadow.KXS" and "CarShadow.KXT".
//
// The game screen makes one and adds it to the game scene; each visible vehicle hands it one
// quad of four world-space corners (AddQuad), corner 0 opposite corner 3. Vehicles live above
// this layer, so the shadow knows nothing of them but their corners.
//
// The one thing to know: quads are written into 256-vertex (64-quad) windows of a 3072-vertex
// ring; a full window is closed into a batch of its own and the next one is locked, up to
// kMaxBatches windows a frame (704 shadows); quads beyond that are dropped, and nothing is ever
// written outside a locked window. A tick without new quads draws nothing stale.
#pragma once

#include "engine/math/Math.h"
#include "engine/scene/Entity.h"
#include "render/ShaderParams.h"

#include <cstdint>
#include <memory>
#include <vector>

class kxDynamicBuffer;
class kxIndexBuffer;
class kxShader;
class kxTexture;
class kxVertexFormat;
class kxVideo;
struct kxRenderPass;
struct kxPositionUvVertex;

class kxCarShadow : public kxEntity, public kxShaderParams
{
    KX_ENTITY_CLASS(kxCarShadow, kxEntity)
public:
    static constexpr int32_t kRingVertices = 3072;
    static constexpr int32_t kBatchQuads = 64;
    static constexpr int32_t kBatchVertices = kBatchQuads * 4;
    // Windows one frame may fill: all but one of the ring's.
    static constexpr int32_t kMaxBatches = kRingVertices / kBatchVertices - 1;

    // A drawn window of the ring.
    struct Batch
    {
        int32_t firstVertex = 0;
        int32_t quadCount = 0;
    };

    explicit kxCarShadow(kxVideo* video);
    ~kxCarShadow() override;

    // Corners 0 to 3 get texture coordinates (0, 0), (0, 1), (1, 0), (1, 1).
    void AddQuad(const kxVector3 corners[4]);

    virtual void OnUpdate(const float& dt);
    virtual void OnRender(const kxRenderPass& pass);

    // The quads gathered since the last tick, window by window (the open one last).
    std::vector<Batch> PendingBatches() const;
    kxDynamicBuffer* GetVertexRing() const { return m_ring.get(); }

private:
    // Locks the next window: from the start of the ring (discarding) when it would reach the end.
    bool LockWindow();
    void CloseWindow();
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    kxVideo* m_video;
    std::unique_ptr<kxVertexFormat> m_format;
    std::unique_ptr<kxDynamicBuffer> m_ring;
    std::unique_ptr<kxIndexBuffer> m_indices;
    std::unique_ptr<kxTexture> m_texture;
    std::unique_ptr<kxShader> m_shader;
    int32_t m_worldVariable = -1;
    kxPositionUvVertex* m_window = nullptr; // the locked window, null when none is locked
    int32_t m_windowStart = 0;
    int32_t m_quadCount = 0; // in the open window
    std::vector<Batch> m_closed;
    bool m_drawn = false; // drawn since the last quad
};
