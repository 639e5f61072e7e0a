/*
 * Lays skid marks as flat ribbons in one vertex and one index buffer that are filled from front to
 * back and then from the start again. AddPoint writes a pair of vertices per point and joins it to
 * the previous pair with two triangles. A segment records which part of the buffers a ribbon uses
 * and how long it still lives; Update ages the segments and OnRender draws them one by one. Before
 * anything is written, older segments in the way are dropped.
 */
#include "effects/SkidMarks.h"

#include "effects/particles/EffectBuffers.h"
#include "engine/scene/FrameMessages.h"
#include "render/Shader.h"
#include "render/Texture.h"
#include "world/WorldMessages.h"

#include <algorithm>
#include <cstring>

kxSkidMarks::kxSkidMarks(kxVideo* video, kxSkidMarkPool* pool) : m_video(video), m_pool(pool)
{
    // The position takes bytes 0 to 11 and the texture coordinate starts at byte 12, which must
    // match kxPositionUvVertex.
    m_format.reset(video->CreateVertexFormat(
        {{0, 0, kxDecl_Float3, 0, kxUsage_Position, 0}, {0, 12, kxDecl_Float2, 0, kxUsage_TexCoord, 0}}));
    m_vertexBuffer.reset(video->CreateVertexBuffer(sizeof(kxPositionUvVertex), kVertexCount, true, true));
    m_indexBuffer.reset(video->CreateIndexBuffer(kIndexCount, kVertexCount, true, true));
    m_texture.reset(video->LoadTexture(u"Skid.KXT"));
    m_shader.reset(video->LoadShader(u"kxSkidMarks.KXS"));
    // The shader takes its parameters from this object, which is how the texture and the alpha set
    // here reach it.
    if (m_shader)
        m_shader->SetParent(this);
    SetTexture(GetShaderVariable(u"Tex0", 4, false), m_texture.get());
    m_alphaVariable = GetShaderVariable(u"Alpha", 0, false);
    video->AddListener(this);
}

kxSkidMarks::~kxSkidMarks()
{
    m_video->RemoveListener(this);
}

void kxSkidMarks::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::Update>(kxUpdate_Type());
    map.On<&ThisClass::OnRender>(kxRender_Type());
    map.On<&ThisClass::OnGameReset>(kxGameReset_Type());
}

// Ends the ribbon but keeps its segment, which fades as usual; the next point starts a new one
// with the texture at 0.
void kxSkidMarks::Break()
{
    m_started = false;
    m_v = 0.0f;
}

void kxSkidMarks::Clear()
{
    m_segments.clear();
    m_started = false;
    m_v = 0.0f;
}

// Removes closed segments that use the next 2 vertices or, while a ribbon is open, the next 6
// indices. A segment goes as a whole even if only its first pair is reached, since its remaining
// triangles would otherwise be drawn with foreign vertices.
void kxSkidMarks::DropOverwrittenSegments()
{
    // The open ribbon (the newest segment while started) is the one being extended.
    const size_t closed = m_started && !m_segments.empty() ? m_segments.size() - 1 : m_segments.size();
    const int32_t newIndices = m_started ? 6 : 0;
    size_t kept = 0;
    for (size_t i = 0; i < m_segments.size(); ++i)
    {
        const kxSkidSegment& segment = m_segments[i];
        const bool reached =
            i < closed && (RangesOverlap(m_nextVertex, 2, segment.firstVertex, segment.vertexCount) ||
                           RangesOverlap(m_nextIndex, newIndices, segment.firstIndex, segment.indexCount));
        // Kept segments move forward in their old order, so the newest stays last, where AddPoint
        // looks for it.
        if (!reached)
            m_segments[kept++] = segment;
    }
    m_segments.resize(kept);
}

void kxSkidMarks::WritePair(const kxVector3& centre, const kxVector3& right)
{
    // The no-overwrite lock needs vertices that no segment still draws, which is why
    // DropOverwrittenSegments runs first.
    auto* vertices = static_cast<kxPositionUvVertex*>(m_vertexBuffer->Lock(m_nextVertex, 2, kxLock_NoOverwrite));
    if (!vertices)
        return;
    vertices[0] = {centre - right * kHalfWidth, 0.0f, m_v};
    vertices[1] = {centre + right * kHalfWidth, 1.0f, m_v};
    m_vertexBuffer->Unlock();
}

void kxSkidMarks::AddPoint(const kxVector3& position, const kxVector3& normal, const kxVector3& direction, float lift)
{
    // 1. A device on which the shader draws nothing gets no marks.
    if (!m_shader || m_shader->GetPassMask(0) == 0 || !m_vertexBuffer || !m_indexBuffer)
        return;

    // Back to the start of the buffers when the next quad (or the next first pair) would not fit.
    if (m_nextVertex + 2 > kVertexCount || (m_started && m_nextIndex + 6 > kIndexCount))
    {
        m_nextVertex = m_nextIndex = 0;
        // m_v is not reset here, so the texture runs on from where it was.
        m_started = false;
    }
    // 2. Older segments in the way go.
    DropOverwrittenSegments();

    // 3. The ribbon runs across the direction of travel, in the surface plane.
    const kxVector3 right = normal.Cross(direction).Normalized();
    const kxVector3 centre = position + normal * lift;

    // 4. The first pair of a ribbon.
    if (!m_started)
    {
        // Both counts start at 0: a single pair has no area, and OnRender skips it until a second
        // point arrives.
        m_segments.push_back({m_nextVertex, 0, m_nextIndex, 0, kLife});
        WritePair(centre, right);
        m_nextVertex += 2;
        m_lastPoint = centre;
        m_started = true;
        return;
    }

    // 5. One more quad.
    m_v += VectorLength(centre - m_lastPoint) * 0.1f;
    m_lastPoint = centre;
    const int32_t f = m_nextVertex;
    WritePair(centre, right);
    // f - 2 and f - 1 are the previous pair, f and f + 1 the new one. For f = 2 the triangles are
    // 0, 2, 1 and 1, 2, 3, which share the edge 1-2.
    const uint16_t indices[6] = {uint16_t(f - 2), uint16_t(f), uint16_t(f - 1),
                                 uint16_t(f - 1), uint16_t(f), uint16_t(f + 1)};
    WriteIndices16(*m_indexBuffer, m_nextIndex, indices, 6, kxLock_NoOverwrite);
    m_nextVertex += 2;
    m_nextIndex += 6;
    kxSkidSegment& newest = m_segments.back();
    // A new point renews the life of the whole ribbon, so it fades as one piece, counted from its
    // last point.
    newest.life = kLife;
    // A ribbon begun at vertex 10 has 6 vertices and 12 indices after three points.
    newest.vertexCount = m_nextVertex - newest.firstVertex;
    newest.indexCount = m_nextIndex - newest.firstIndex;

    // 6. A full index buffer: the point opens a new ribbon at the start of the buffers.
    if (m_nextIndex >= kIndexCount)
    {
        m_nextVertex = m_nextIndex = 0;
        m_started = false;
        // The call goes one level deep: with m_started false it writes a first pair and returns.
        // The new ribbon begins exactly where the full one ended, so no gap shows.
        AddPoint(position, normal, direction, lift);
    }
}

void kxSkidMarks::Update(const float& dt)
{
    for (kxSkidSegment& segment : m_segments)
        segment.life -= dt;
    std::erase_if(m_segments, [](const kxSkidSegment& segment) { return segment.life <= 0.0f; });
}

void kxSkidMarks::OnRender(const kxRenderPass& pass)
{
    if (!m_shader || !(m_shader->GetPassMask(0) & pass.passBit))
        return;
    for (const kxSkidSegment& segment : m_segments)
    {
        if (segment.indexCount <= 0)
            continue;
        // AddPoint's indices count from the start of the vertex buffer, so the first vertex is 0
        // for each segment.
        m_vertexBuffer->SetFirstVertex(0);
        m_video->SetVertexBuffer(0, m_vertexBuffer.get());
        m_video->SetIndexBuffer(m_indexBuffer.get());
        m_video->SetVertexFormat(m_format.get());
        // Opaque until kFadeTime is left, then falling evenly: half of kFadeTime gives 0.5. The
        // value differs per segment, so each needs its own draw.
        SetFloat(m_alphaVariable, segment.life >= kFadeTime ? 1.0f : segment.life * (1.0f / kFadeTime));
        m_video->SetShader(m_shader.get(), pass.pass, 0);
        m_video->DrawIndexed({segment.firstIndex, segment.indexCount}, {segment.firstVertex, segment.vertexCount},
                             kxPrim_TriangleList);
    }
}

void kxSkidMarks::OnGameReset()
{
    m_pool->Retire(this);
}

void kxSkidMarks::ClearForReuse()
{
    Clear();
    // With no segments left, writing can begin at the front again without overlapping anything.
    m_nextVertex = m_nextIndex = 0;
}
