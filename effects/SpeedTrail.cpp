/*
 * Builds, ages and draws a tube from rings of fifteen vertices, held in two buffers that are
 * filled front to back and then started over. AddPoint appends a ring and, while the trail
 * continues, the faces that join it to the ring before; OnUpdate advances each segment's clock and
 * trims expired pairs; OnRender draws what is left. They share m_segments, whose last entry is the
 * one AddPoint extends while m_continuing is set. Older segments are trimmed before the new ring
 * is written, and that order must stay.
 */
#include "effects/SpeedTrail.h"

#include "effects/particles/EffectBuffers.h"
#include "engine/scene/FrameMessages.h"
#include "render/Shader.h"
#include "render/Texture.h"
#include "render/Video.h"
#include "world/WorldMessages.h"

#include <algorithm>

kxSpeedTrail::kxSpeedTrail(kxVideo* video, kxSpeedTrailPool* pool) : m_video(video), m_pool(pool)
{
    // The offsets follow kxTrailVertex field by field, vectors at 0, 12 and 24 and floats at 36,
    // 40 and 44, so a change to that struct must be repeated here.
    m_format.reset(video->CreateVertexFormat({{0, 0, kxDecl_Float3, 0, kxUsage_Position, 0},
                                              {0, 12, kxDecl_Float3, 0, kxUsage_Normal, 0},
                                              {0, 24, kxDecl_Float3, 0, kxUsage_Normal, 1},
                                              {0, 36, kxDecl_Float1, 0, kxUsage_TexCoord, 0},
                                              {0, 40, kxDecl_Float1, 0, kxUsage_TexCoord, 1},
                                              {0, 44, kxDecl_Float1, 0, kxUsage_TexCoord, 2}}));
    m_vertexBuffer.reset(video->CreateVertexBuffer(sizeof(kxTrailVertex), kVertexCount, true, true));
    m_indexBuffer.reset(video->CreateIndexBuffer(kIndexCount, kVertexCount, true, true));
    m_texture.reset(video->LoadTexture(u"Trail.KXT"));
    m_shader.reset(video->LoadShader(u"kxSpeedTrail.KXS"));
    if (m_shader)
        m_shader->SetParent(this);
    SetTexture(GetShaderVariable(u"Tex0", 4, false), m_texture.get());
    m_timerVariable = GetShaderVariable(u"Timer", 0, false);
}

kxSpeedTrail::~kxSpeedTrail() = default;

void kxSpeedTrail::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnUpdate>(kxUpdate_Type());
    map.On<&ThisClass::OnRender>(kxRender_Type());
    map.On<&ThisClass::OnGameReset>(kxGameReset_Type());
}

// The flag has to go with the counters: a continuing ring at vertex 0 would build its faces from a
// = 15, and a - 30 points before the buffer.
void kxSpeedTrail::Clear()
{
    m_segments.clear();
    m_vertexCount = m_indexCount = 0;
    m_continuing = false;
}

void kxSpeedTrail::AddPoint(const kxVector3& centre, const kxVector3& axis, float firstValue, float secondValue)
{
    if (!m_shader || m_shader->GetPassMask(0) == 0 || !m_vertexBuffer || !m_indexBuffer)
        return;
    // Runs a second time only after the index threshold, to write the same ring again at the start
    // of the buffers. That pass has m_continuing cleared, so it returns once the ring's vertices
    // are in.
    for (;;)
    {
        // Back to the start of the buffers when this ring (and its faces) would not fit.
        if (m_vertexCount + kRingVertices > kVertexCount || (m_continuing && m_indexCount + kPairIndices > kIndexCount))
        {
            m_vertexCount = m_indexCount = 0;
            m_continuing = false;
        }

        // Older segments lose the ring pairs this ring overwrites (all of them when nothing of
        // theirs is left to draw).
        const size_t open = m_continuing && !m_segments.empty() ? m_segments.size() - 1 : m_segments.size();
        const int32_t newIndices = m_continuing ? kPairIndices : 0;
        // Walks backwards so that erasing entry i does not shift the entries still to be visited.
        // While the trail continues, the open last segment is left out.
        for (size_t i = open; i-- > 0;)
        {
            TrailSegment& old = m_segments[i];
            auto reached = [&] {
                return RangesOverlap(m_vertexCount, kRingVertices, old.vertexStart, old.vertexCount) ||
                       RangesOverlap(m_indexCount, newIndices, old.indexStart, old.indexCount);
            };
            while (reached() && !old.expiryTimes.empty())
                DropOldestPair(old);
            if (reached())
                m_segments.erase(m_segments.begin() + static_cast<std::ptrdiff_t>(i));
        }

        // 1.-2. The ring's vertices, in a new segment unless it continues the last one.
        auto* ring =
            static_cast<kxTrailVertex*>(m_vertexBuffer->Lock(m_vertexCount, kRingVertices, kxLock_NoOverwrite));
        if (!ring)
            return;
        if (!m_continuing || m_segments.empty())
        {
            TrailSegment segment;
            segment.vertexStart = m_vertexCount;
            segment.indexStart = m_indexCount;
            m_segments.push_back(std::move(segment));
        }

        // 3. Fifteen vertices around the axis.
        const float stamp = m_segments.back().clock + 0.1f;
        // Steps of 24 degrees, from 0 to 336; the ring is closed by the faces, not by a repeated
        // vertex.
        for (int32_t i = 0; i < kRingVertices; ++i)
        {
            kxMatrix3 turn;
            turn.RotateAxisAngle(axis, 2.0f * kxPi * 0.06666667f * static_cast<float>(i));
            ring[i] = {centre, turn.Row(1), axis, stamp, firstValue, secondValue};
        }
        m_vertexCount += kRingVertices;
        m_vertexBuffer->Unlock();

        // 4. A first ring has no faces yet.
        if (!m_continuing)
        {
            m_continuing = true;
            return;
        }

        // 5. Faces from the previous ring to this one.
        const int32_t a = m_vertexCount;
        uint16_t indices[kPairIndices];
        for (int32_t n = 0; n < kRingVertices; ++n)
        {
            const int32_t c = (n + 1) % kRingVertices;
            const int32_t face[6] = {c + a - 30, n + a - 30, n + a - 15, n + a - 15, c + a - 15, c + a - 30};
            for (int32_t k = 0; k < 6; ++k)
                indices[n * 6 + k] = static_cast<uint16_t>(face[k]);
        }
        WriteIndices16(*m_indexBuffer, m_indexCount, indices, kPairIndices, kxLock_NoOverwrite);
        m_indexCount += kPairIndices;

        // 6. The segment grows by one ring pair.
        TrailSegment& segment = m_segments.back();
        // Measured from the segment's current start, so pairs already dropped from its front stay
        // dropped.
        segment.vertexCount = m_vertexCount - segment.vertexStart;
        segment.indexCount = m_indexCount - segment.indexStart;
        segment.expiryTimes.push_back(segment.clock + kPairLife);

        // 7. At the index threshold the ring is written again at the start as a new segment.
        if (m_indexCount < kIndexWrap)
            return;
        m_vertexCount = m_indexCount = 0;
        m_continuing = false;
    }
}

void kxSpeedTrail::DropOldestPair(TrailSegment& segment)
{
    segment.expiryTimes.erase(segment.expiryTimes.begin());
    segment.vertexStart += kRingVertices;
    segment.vertexCount -= kRingVertices;
    segment.indexStart += kPairIndices;
    segment.indexCount -= kPairIndices;
}

void kxSpeedTrail::OnUpdate(const float& dt)
{
    for (TrailSegment& segment : m_segments)
    {
        // The clock gains 7 per second, so a pair's life of 3.1 lasts about 0.44 seconds. Expiry
        // times are appended in clock order, so checking the front is enough.
        segment.clock += kClockRate * dt;
        while (!segment.expiryTimes.empty() && segment.expiryTimes.front() < segment.clock)
            DropOldestPair(segment);
    }
    // A segment with a single ring has no pair and so no expiry time; the clock test keeps it for
    // about 0.14 seconds, giving the second ring time to arrive.
    std::erase_if(m_segments,
                  [](const TrailSegment& segment) { return segment.expiryTimes.empty() && segment.clock > 1.0f; });
}

void kxSpeedTrail::OnRender(const kxRenderPass& pass)
{
    if (!m_shader || !(m_shader->GetPassMask(0) & pass.passBit))
        return;
    for (const TrailSegment& segment : m_segments)
    {
        if (segment.indexCount <= 0)
            continue;
        m_vertexBuffer->SetFirstVertex(0);
        m_video->SetVertexBuffer(0, m_vertexBuffer.get());
        m_video->SetIndexBuffer(m_indexBuffer.get());
        m_video->SetVertexFormat(m_format.get());
        // Set per segment because each has its own clock, the one its vertices were stamped from.
        SetFloat(m_timerVariable, segment.clock);
        m_video->SetShader(m_shader.get(), pass.pass, 0);
        m_video->DrawIndexed({segment.indexStart, segment.indexCount}, {segment.vertexStart, segment.vertexCount},
                             kxPrim_TriangleList);
    }
}

void kxSpeedTrail::OnGameReset()
{
    m_pool->Retire(this);
}

void kxSpeedTrail::ClearForReuse()
{
    Clear();
}
