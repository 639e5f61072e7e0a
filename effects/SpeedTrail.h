// kxSpeedTrail: a glowing tube behind a point of a fast vehicle. The vehicle adds a ring of 15
// vertices around the point every tick (AddPoint); rings are joined into tube segments that age
// on a segment clock, lose their oldest ring pair as it expires and vanish when empty. The
// shader "kxSpeedTrail.KXS" with "Trail.KXT" turns the stored centre, radial direction, axis,
// time stamp and two values into the tube.
//
// kxSpeedTrailPool hands trails out (Create) and takes them back (Release): a released trail
// stays in the game scene so its segments keep fading, and the trail released longest ago is
// handed out first. A game reset takes every trail out of the scene, empty, back into the pool.
//
// The one thing to know: the vertex and index buffers are written front to back and go back to
// the start when the next ring would not fit in either (many one-ring segments fill the vertex
// buffer long before the indices reach their threshold); the ring that did not fit is written
// again as the first ring of a new segment at the start. Older segments lose the ring pairs the
// new rings overwrite, so nothing draws geometry that is no longer its own.
#pragma once

#include "effects/particles/EffectPool.h"
#include "engine/math/Math.h"
#include "engine/scene/Entity.h"
#include "render/ShaderParams.h"

#include <cstdint>
#include <memory>
#include <vector>

class kxIndexBuffer;
class kxShader;
class kxSpeedTrail;
using kxSpeedTrailPool = kxRibbonPool<kxSpeedTrail>;
class kxTexture;
class kxVertexBuffer;
class kxVertexFormat;
class kxVideo;
struct kxRenderPass;

struct TrailSegment
{
    float clock = 0.0f;
    std::vector<float> expiryTimes; // one per ring pair, oldest first
    int32_t vertexStart = 0;
    int32_t vertexCount = 0;
    int32_t indexStart = 0;
    int32_t indexCount = 0;
};

// The 48-byte vertex of a trail ring: centre (POSITION), radial direction (NORMAL), axis
// (TANGENT: the device's sixteen attribute locations have none left for a second normal), time
// stamp, first and second value (TEXCOORD0 to 2).
struct kxTrailVertex
{
    kxVector3 centre;
    kxVector3 radial;
    kxVector3 axis;
    float timeStamp = 0.0f;
    float firstValue = 0.0f;
    float secondValue = 0.0f;
};
static_assert(sizeof(kxTrailVertex) == 48, "the trail vertex is 48 bytes");

class kxSpeedTrail : public kxEntity, public kxShaderParams
{
    KX_ENTITY_CLASS(kxSpeedTrail, kxEntity)
public:
    static constexpr int32_t kRingVertices = 15;
    static constexpr int32_t kPairIndices = 90;
    static constexpr int32_t kVertexCount = 2415;
    static constexpr int32_t kIndexCount = 7200;
    static constexpr int32_t kIndexWrap = 7186;
    static constexpr float kClockRate = 7.0f;
    static constexpr float kPairLife = 3.1f;

    kxSpeedTrail(kxVideo* video, kxSpeedTrailPool* pool);
    ~kxSpeedTrail() override;

    // One ring around the centre, about the axis (only while the shader has passes).
    void AddPoint(const kxVector3& centre, const kxVector3& axis, float firstValue, float secondValue);
    // The next ring starts a new segment.
    void Break() { m_continuing = false; }

    virtual void OnUpdate(const float& dt);
    virtual void OnRender(const kxRenderPass& pass);
    virtual void OnGameReset();

    const std::vector<TrailSegment>& GetSegments() const { return m_segments; }
    int32_t GetVertexCount() const { return m_vertexCount; }
    int32_t GetIndexCount() const { return m_indexCount; }
    kxVertexFormat* GetVertexFormat() const { return m_format.get(); }
    kxVertexBuffer* GetVertexBuffer() const { return m_vertexBuffer.get(); }
    kxIndexBuffer* GetIndexBuffer() const { return m_indexBuffer.get(); }

private:
    friend class kxRibbonPool<kxSpeedTrail>;

    void Clear();
    // Emptied for its next use from the pool.
    void ClearForReuse();
    // The segment's oldest ring pair disappears.
    static void DropOldestPair(TrailSegment& segment);
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    kxVideo* m_video;
    kxSpeedTrailPool* m_pool;
    std::unique_ptr<kxVertexFormat> m_format;
    std::unique_ptr<kxVertexBuffer> m_vertexBuffer;
    std::unique_ptr<kxIndexBuffer> m_indexBuffer;
    std::unique_ptr<kxTexture> m_texture;
    std::unique_ptr<kxShader> m_shader;
    int32_t m_timerVariable = -1;
    int32_t m_vertexCount = 0;
    int32_t m_indexCount = 0;
    bool m_continuing = false;
    std::vector<TrailSegment> m_segments;
};
