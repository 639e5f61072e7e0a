#include "effects/CarShadow.h"

#include "effects/SkidMarks.h"
#include "effects/particles/EffectBuffers.h"
#include "engine/scene/FrameMessages.h"
#include "render/Shader.h"
#include "render/Texture.h"
#include "render/Video.h"
#include "world/WorldMessages.h"

kxCarShadow::kxCarShadow(kxVideo* video) : m_video(video)
{
    m_format.reset(video->CreateVertexFormat(
        {{0, 0, kxDecl_Float3, 0, kxUsage_Position, 0}, {0, 12, kxDecl_Float2, 0, kxUsage_TexCoord, 0}}));
    m_ring.reset(video->CreateDynamicVertexBuffer(sizeof(kxPositionUvVertex), kRingVertices, true));
    m_indices = CreateQuadIndexBuffer(*video, kRingVertices / 4);
    m_worldVariable = GetShaderVariable(u"World", 3, false);
    SetMatrix(m_worldVariable, &kxMatrix4::Identity.m[0][0]);
    m_texture.reset(video->LoadTexture(u"CarShadow.KXT"));
    m_shader.reset(video->LoadShader(u"kxCarShadow.KXS"));
    if (m_shader)
        m_shader->SetParent(this);
    SetTexture(GetShaderVariable(u"Tex0", 4, false), m_texture.get());
}

kxCarShadow::~kxCarShadow()
{
    if (m_window)
        m_ring->Unlock();
}

void kxCarShadow::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnUpdate>(kxUpdate_Type());
    map.On<&ThisClass::OnRender>(kxRender_Type());
}

bool kxCarShadow::LockWindow()
{
    if (!m_ring)
        return false;
    // A window that would end at or beyond the ring's end starts again at 0.
    int32_t flags = kxLock_NoOverwrite;
    if (m_ring->used + kBatchVertices >= kRingVertices)
    {
        m_ring->used = 0;
        flags = kxLock_Discard;
    }
    m_window = static_cast<kxPositionUvVertex*>(m_ring->vertexBuffer->Lock(m_ring->used, kBatchVertices, flags));
    m_windowStart = m_ring->used;
    m_quadCount = 0;
    return m_window != nullptr;
}

void kxCarShadow::CloseWindow()
{
    m_ring->vertexBuffer->Unlock();
    m_window = nullptr;
    if (m_quadCount > 0)
        m_closed.push_back({m_windowStart, m_quadCount});
    m_ring->used = m_windowStart + 4 * m_quadCount;
    m_quadCount = 0;
}

void kxCarShadow::AddQuad(const kxVector3 corners[4])
{
    // The first quad after a draw starts the frame's batches afresh.
    if (m_drawn)
    {
        m_closed.clear();
        m_drawn = false;
    }
    // 1. A full window is closed into a batch of its own before the next is locked; a frame never
    // takes more windows than the ring holds besides the one being locked, so its own batches
    // are never overwritten. Quads past that are dropped.
    if (m_window && m_quadCount == kBatchQuads)
    {
        if (static_cast<int32_t>(m_closed.size()) + 1 >= kMaxBatches)
            return;
        CloseWindow();
    }
    if (!m_window && !LockWindow())
        return;
    // 2.-3. Four vertices at the open window's end.
    kxPositionUvVertex* quad = m_window + 4 * m_quadCount;
    quad[0] = {corners[0], 0.0f, 0.0f};
    quad[1] = {corners[1], 0.0f, 1.0f};
    quad[2] = {corners[2], 1.0f, 0.0f};
    quad[3] = {corners[3], 1.0f, 1.0f};
    ++m_quadCount;
}

void kxCarShadow::OnUpdate(const float&)
{
    // A tick without new quads draws nothing stale. A window still locked keeps its place in the
    // ring and is reused from its start.
    m_quadCount = 0;
    m_closed.clear();
    m_drawn = false;
}

std::vector<kxCarShadow::Batch> kxCarShadow::PendingBatches() const
{
    std::vector<Batch> batches = m_closed;
    if (m_window && m_quadCount > 0)
        batches.push_back({m_windowStart, m_quadCount});
    return batches;
}

void kxCarShadow::OnRender(const kxRenderPass& pass)
{
    // 1. The open window becomes the last batch.
    if (m_window)
        CloseWindow();
    m_drawn = true;
    // 2. One draw per batch when the shader takes part in the pass.
    if (!m_shader || !(m_shader->GetPassMask(0) & pass.passBit))
        return;
    for (const Batch& batch : m_closed)
    {
        m_ring->vertexBuffer->SetFirstVertex(batch.firstVertex);
        m_video->SetVertexBuffer(0, m_ring->vertexBuffer);
        m_video->SetIndexBuffer(m_indices.get());
        m_video->SetVertexFormat(m_format.get());
        SetMatrix(m_worldVariable, &kxMatrix4::Identity.m[0][0]);
        m_video->SetShader(m_shader.get(), pass.pass, 0);
        m_video->DrawIndexed({0, batch.quadCount * 6}, {0, batch.quadCount * 4}, kxPrim_TriangleList);
    }
}
