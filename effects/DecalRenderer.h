// kxDecalRenderer: the decal ring and the per-frame decal pass.
//
// The game screen makes one with the world and adds it to the game scene. Bullets, blood and
// burns take ring entries with AddDecal (recording GetCounter() first when they want to find the
// decal again); owners queue what is to be drawn each frame (QueueDecal for ring indices,
// kxDecal::Queue for their own decals); render pass 1 draws every queued decal, one draw call
// per material in registration order, and empties the queues.
//
// The one thing to know: a ring index stays valid until kRingSize newer decals have been made
// or the ring is cleared (kxGameReset, ClearRing); expiry is a comparison with the running
// counter, which is 64 bits wide so that it never wraps however long the program runs. A frame
// holds at most kMaxQueued decals; the rest are dropped with one log line per frame.
#pragma once

#include "effects/Decal.h"
#include "effects/particles/EffectBuffers.h"
#include "engine/scene/Entity.h"
#include "render/ShaderParams.h"
#include "world/DecalRing.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class kxDynamicBuffer;
class kxIndexBuffer;
class kxVertexFormat;
class kxVideo;
struct kxRenderPass;

class kxDecalRenderer : public kxEntity, public kxShaderParams, public kxDecalRing
{
    KX_ENTITY_CLASS(kxDecalRenderer, kxEntity)
public:
    static constexpr int32_t kRingSize = 4096;
    static constexpr int32_t kMaxQueued = 16384;
    static constexpr int32_t kRenderPass = 1;
    // The style id every decal shader is drawn with; the decal shader descriptions define it.
    static constexpr int32_t kShaderStyle = 3;

    explicit kxDecalRenderer(kxVideo* video);
    ~kxDecalRenderer() override;

    // A shader description loaded through the video device, parented to the renderer.
    std::unique_ptr<kxShader> LoadShader(const kxString& name);
    void AddMaterial(kxDecalMaterial* material);
    // Takes a material out of the list (its owner goes before the renderer).
    void RemoveMaterial(kxDecalMaterial* material);
    // A material the renderer itself keeps until it goes, shared by every user that asks with
    // the same key: made and registered on the first ask from the shader and texture names.
    kxDecalMaterial* SharedMaterial(const std::string& key, const kxString& shader, const kxString& texture);

    // The ring entry GetCounter() names, given the material; the caller fills the rest.
    kxDecal* AddDecal(kxDecalMaterial* material);
    // The index the next AddDecal gives.
    int64_t GetCounter() const { return m_counter; }
    // The entry of a live index, or null for an expired index or one not handed out yet.
    kxDecal* GetDecal(int64_t index);
    // Queues a live ring decal; false when the index has expired.
    bool QueueDecal(int64_t index);
    // Appends the decal's block to this frame's list and the block's index to its material's
    // queue. See kxDecal::Queue.
    bool Queue(const kxDecal& decal);
    // Every index handed out so far expires; the entries themselves are left as they are.
    void ClearRing() { m_counter += kRingSize; }
    // The ring as the world's decal list sees it.
    bool FindRingDecal(int64_t index, kxVector3& firstCorner) override;
    void QueueRingDecal(int64_t index) override { QueueDecal(index); }
    bool DrawsInPass(int32_t pass) const override { return pass == kRenderPass; }
    // Empties this frame's queues without drawing them (the game screen, once per frame, so that
    // frames that draw nothing do not pile decals up).
    void ClearQueues();

    virtual void OnGameReset();
    virtual void OnRender(const kxRenderPass& pass);

    int32_t QueuedCount() const { return static_cast<int32_t>(m_blocks.size()); }
    // Ring decals queued since the renderer was made (each queue of each frame counts).
    int64_t RingQueuedCount() const { return m_ringQueued; }
    const std::vector<kxDecalMaterial*>& GetMaterials() const { return m_materials; }
    kxDynamicBuffer* GetVertexRing() const { return m_vertices.get(); }
    const kxColouredVertexLayout& GetLayout() const { return m_layout; }

private:
    struct Block
    {
        kxVector3 corners[4];
        kxVector2 uvs[4];
        kxColour colour;
    };

    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    kxVideo* m_video;
    kxColouredVertexLayout m_layout;
    std::unique_ptr<kxVertexFormat> m_format;
    std::unique_ptr<kxDynamicBuffer> m_vertices;
    std::unique_ptr<kxIndexBuffer> m_indices;
    int32_t m_textureVariable = -1;
    int32_t m_worldVariable = -1;
    std::vector<kxDecalMaterial*> m_materials;
    std::vector<std::pair<std::string, std::unique_ptr<kxDecalMaterial>>> m_shared;
    std::vector<kxDecal> m_ring;
    int64_t m_counter = 0;
    int64_t m_ringQueued = 0;
    std::vector<Block> m_blocks;
    bool m_droppedThisFrame = false;
};

// Every decal of the ring expires (the world's ClearDecalRing).
inline void ClearDecalRing(kxDecalRenderer& renderer)
{
    renderer.ClearRing();
}
