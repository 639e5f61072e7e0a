// kxSkidMarks: the tyre marks one wheel leaves on the ground, a ribbon 5.5 units wide that grows
// by one quad per contact point, fades over the last 20 of its 40 seconds and is drawn from two
// fixed buffers of its own; kxSkidMarkPool hands strips out and takes them back.
//
// A car's contact handling takes a strip for a skidding wheel (kxSkidMarkPool::Create), feeds it
// points (AddPoint), ends the ribbon when the wheel stops skidding (Break) and gives the strip
// back (kxSkidMarkPool::Release); the marks of a released strip stay visible until they fade or
// the strip is taken again. The pool hands out the strip released longest ago.
//
// The one thing to know: the buffers are rings. Writing goes back to the start when the next
// quad's indices or the next two vertices would not fit, and every older segment the new writes
// reach is dropped before it is overwritten, so no segment ever draws geometry that is not its
// own. A game reset takes every strip out of the game scene, empty, back into the pool.
#pragma once

#include "effects/particles/EffectPool.h"
#include "engine/scene/Entity.h"
#include "render/ShaderParams.h"
#include "render/Video.h"

#include <cstdint>
#include <memory>
#include <vector>

class kxShader;
class kxSkidMarks;
using kxSkidMarkPool = kxRibbonPool<kxSkidMarks>;
struct kxRenderPass;

struct kxSkidSegment
{
    int32_t firstVertex = 0;
    int32_t vertexCount = 0;
    int32_t firstIndex = 0;
    int32_t indexCount = 0;
    float life = 0.0f; // seconds
};

// The 20-byte vertex of skid marks and car shadows.
struct kxPositionUvVertex
{
    kxVector3 position;
    float u = 0.0f, v = 0.0f;
};
static_assert(sizeof(kxPositionUvVertex) == 20, "the position and texture coordinate vertex is 20 bytes");

class kxSkidMarks : public kxEntity, public kxShaderParams, public kxVideoListener
{
    KX_ENTITY_CLASS(kxSkidMarks, kxEntity)
public:
    static constexpr int32_t kVertexCount = 1024;
    static constexpr int32_t kIndexCount = 1536;
    static constexpr float kLife = 40.0f;
    static constexpr float kFadeTime = 20.0f;
    static constexpr float kHalfWidth = 2.75f;

    kxSkidMarks(kxVideo* video, kxSkidMarkPool* pool);
    ~kxSkidMarks() override;

    // One point of the ribbon: position, surface normal, direction of travel and lift along the
    // normal. Nothing happens while the shader has no pass on this device.
    void AddPoint(const kxVector3& position, const kxVector3& normal, const kxVector3& direction, float lift);
    // The next point opens a new ribbon.
    void Break();

    virtual void Update(const float& dt);
    virtual void OnRender(const kxRenderPass& pass);
    virtual void OnGameReset();

    // A lost or reset device leaves the strip empty.
    void OnDeviceLost(kxVideo*) override { Clear(); }
    void OnDeviceReset(kxVideo*) override { Clear(); }

    const std::vector<kxSkidSegment>& GetSegments() const { return m_segments; }
    int32_t GetNextVertex() const { return m_nextVertex; }
    int32_t GetNextIndex() const { return m_nextIndex; }
    bool IsStarted() const { return m_started; }
    float GetV() const { return m_v; }
    kxVertexBuffer* GetVertexBuffer() const { return m_vertexBuffer.get(); }
    kxIndexBuffer* GetIndexBuffer() const { return m_indexBuffer.get(); }

private:
    friend class kxRibbonPool<kxSkidMarks>;

    void Clear();
    // Emptied for its next use from the pool.
    void ClearForReuse();
    // Drops the segments (other than the open ribbon) whose geometry the next point overwrites.
    void DropOverwrittenSegments();
    void WritePair(const kxVector3& centre, const kxVector3& right);
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    kxVideo* m_video;
    kxSkidMarkPool* m_pool;
    std::unique_ptr<kxVertexFormat> m_format;
    std::unique_ptr<kxVertexBuffer> m_vertexBuffer;
    std::unique_ptr<kxIndexBuffer> m_indexBuffer;
    std::unique_ptr<kxTexture> m_texture;
    std::unique_ptr<kxShader> m_shader;
    int32_t m_alphaVariable = -1;
    int32_t m_nextVertex = 0;
    int32_t m_nextIndex = 0;
    bool m_started = false;
    kxVector3 m_lastPoint;
    float m_v = 0.0f;
    std::vector<kxSkidSegment> m_segments;
};
