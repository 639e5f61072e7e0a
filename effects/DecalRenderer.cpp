/*
 * Gathers decals into one flat block list, each material holding the indices of its own blocks,
 * and turns both into vertices and draws in render pass 1. Ring decals and decals kept by their
 * owners meet in Queue, so they share one limit and one drawing path. A material must be
 * registered before its decals are queued. The block list and the index lists are only meaningful
 * together, which is why ClearQueues empties both at once.
 */
#include "effects/DecalRenderer.h"

#include "engine/core/Log.h"
#include "engine/scene/FrameMessages.h"
#include "render/Shader.h"
#include "render/Texture.h"
#include "render/Video.h"
#include "world/WorldMessages.h"

#include <algorithm>

kxDecalMaterial::kxDecalMaterial() = default;

kxDecalMaterial::~kxDecalMaterial()
{
    // Keeps m_materials free of pointers to materials that are gone.
    if (renderer)
        renderer->RemoveMaterial(this);
}

bool kxDecal::Queue(kxDecalRenderer& renderer) const
{
    return renderer.Queue(*this);
}

kxDecalRenderer::kxDecalRenderer(kxVideo* video)
    : m_video(video), m_layout(kxColouredVertexLayout::ForVideo(*video)), m_ring(kRingSize)
{
    m_format.reset(video->CreateVertexFormat(m_layout.Elements()));
    m_vertices.reset(video->CreateDynamicVertexBuffer(m_layout.GetStride(), kMaxQueued * 4, true));
    m_indices = CreateQuadIndexBuffer(*video, kMaxQueued);
    m_textureVariable = GetShaderVariable(u"Tex0", 4, false);
    m_worldVariable = GetShaderVariable(u"World", 3, false);
    SetMatrix(m_worldVariable, &kxMatrix4::Identity.m[0][0]);
}

kxDecalRenderer::~kxDecalRenderer()
{
    // A material owned elsewhere may outlive the renderer; with the pointer nulled, its destructor
    // no longer calls back into it.
    for (kxDecalMaterial* material : m_materials)
        material->renderer = nullptr;
}

kxDecalMaterial* kxDecalRenderer::SharedMaterial(const std::string& key, const kxString& shader,
                                                const kxString& texture)
{
    // Only the key is compared: a later ask with the same key but other shader or texture names
    // gets the first material.
    for (const auto& [name, material] : m_shared)
        if (name == key)
            return material.get();
    auto material = std::make_unique<kxDecalMaterial>();
    material->shader = LoadShader(shader);
    if (m_video)
        material->texture.reset(m_video->LoadTexture(texture));
    AddMaterial(material.get());
    m_shared.emplace_back(key, std::move(material));
    // The vector may move its entries as it grows, but each material stays at its own heap
    // address, so pointers given out earlier remain valid.
    return m_shared.back().second.get();
}

void kxDecalRenderer::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnGameReset>(kxGameReset_Type());
    map.On<&ThisClass::OnRender>(kxRender_Type());
}

std::unique_ptr<kxShader> kxDecalRenderer::LoadShader(const kxString& name)
{
    std::unique_ptr<kxShader> shader(m_video->LoadShader(name));
    if (shader)
        shader->SetParent(this);
    return shader;
}

void kxDecalRenderer::AddMaterial(kxDecalMaterial* material)
{
    // A repeat is ignored because a second entry would make OnRender write the material's blocks
    // twice, past the space it locked.
    if (!material || material->renderer == this)
        return;
    material->renderer = this;
    m_materials.push_back(material);
}

void kxDecalRenderer::RemoveMaterial(kxDecalMaterial* material)
{
    const auto found = std::find(m_materials.begin(), m_materials.end(), material);
    if (found == m_materials.end())
        return;
    m_materials.erase(found);
    material->renderer = nullptr;
    // Blocks it already queued stay in m_blocks until the lists are emptied, but no index refers
    // to them, so they are not drawn.
    material->queued.clear();
}

kxDecal* kxDecalRenderer::AddDecal(kxDecalMaterial* material)
{
    // Decal 4100 lands in slot 4 and replaces decal 4. Corners, texture coordinates and colour
    // still hold the old decal's values until the caller sets them.
    kxDecal& entry = m_ring[static_cast<size_t>(m_counter % kRingSize)];
    entry.material = material;
    ++m_counter;
    return &entry;
}

kxDecal* kxDecalRenderer::GetDecal(int64_t index)
{
    // With the counter at 5000, indices 904 to 4999 pass. ClearRing then moves it to 9096 and the
    // lower bound to 5000, so all of those fail. Below 4096 the lower bound is negative, hence the
    // separate test for negative indices.
    if (index < m_counter - kRingSize || index >= m_counter || index < 0)
        return nullptr;
    return &m_ring[static_cast<size_t>(index % kRingSize)];
}

bool kxDecalRenderer::FindRingDecal(int64_t index, kxVector3& firstCorner)
{
    const kxDecal* decal = GetDecal(index);
    if (!decal)
        return false;
    firstCorner = decal->corners[0];
    return true;
}

bool kxDecalRenderer::QueueDecal(int64_t index)
{
    const kxDecal* decal = GetDecal(index);
    if (!decal || !Queue(*decal))
        return false;
    ++m_ringQueued;
    return true;
}

bool kxDecalRenderer::Queue(const kxDecal& decal)
{
    // OnRender and ClearQueues visit registered materials only; indices queued on another would be
    // neither drawn nor emptied here.
    if (!decal.material || decal.material->renderer != this)
        return false;
    // The vertex and index buffers are made for this many quads, 16384 * 4 = 65536 vertices.
    if (static_cast<int32_t>(m_blocks.size()) >= kMaxQueued)
    {
        if (!m_droppedThisFrame)
            kxLog::Warning("kxDecalRenderer: more than %d decals queued in one frame, the rest are dropped",
                           kMaxQueued);
        m_droppedThisFrame = true;
        return false;
    }
    Block block;
    std::copy(std::begin(decal.corners), std::end(decal.corners), block.corners);
    std::copy(std::begin(decal.uvs), std::end(decal.uvs), block.uvs);
    block.colour = decal.colour;
    // The size before the push is the index the new block gets. The block is a copy, so reusing
    // the ring slot later in the frame does not change what is drawn.
    decal.material->queued.push_back(static_cast<int32_t>(m_blocks.size()));
    m_blocks.push_back(block);
    return true;
}

void kxDecalRenderer::OnGameReset()
{
    ClearRing();
}

void kxDecalRenderer::OnRender(const kxRenderPass& pass)
{
    if (pass.pass != kRenderPass)
        return;
    // 1. Nothing queued: nothing to do.
    const int32_t total = static_cast<int32_t>(m_blocks.size());
    int32_t first = 0;
    // A failed lock skips the drawing but still reaches ClearQueues, so these decals are lost, not
    // carried into the next frame.
    uint8_t* out = total > 0 && m_vertices ? static_cast<uint8_t*>(m_vertices->LockNext(total * 4, &first)) : nullptr;
    if (out)
    {
        // 2.-4. The vertices, material by material in registration order.
        const int32_t stride = m_layout.GetStride();
        for (const kxDecalMaterial* material : m_materials)
        {
            for (int32_t blockIndex : material->queued)
            {
                const Block& block = m_blocks[static_cast<size_t>(blockIndex)];
                for (int k = 0; k < 4; ++k)
                {
                    m_layout.Write(out, block.corners[k], block.colour, block.uvs[k].x, block.uvs[k].y);
                    out += stride;
                }
            }
        }
        m_vertices->Unlock();

        // 5. One draw per material with queued blocks.
        m_vertices->vertexBuffer->SetFirstVertex(first);
        // Counts the quads written before the current material. If A queued blocks 0 and 2 and B
        // queued block 1, they were written as 0, 2, 1; B then has q = 2 and n = 1, giving the
        // index range {12, 6} and the vertex range {8, 4}.
        int32_t q = 0;
        for (const kxDecalMaterial* material : m_materials)
        {
            const int32_t n = static_cast<int32_t>(material->queued.size());
            if (n == 0)
                continue;
            if (material->shader)
            {
                m_video->SetVertexBuffer(0, m_vertices->vertexBuffer);
                m_video->SetIndexBuffer(m_indices.get());
                m_video->SetVertexFormat(m_format.get());
                SetTexture(m_textureVariable, material->texture.get());
                SetMatrix(m_worldVariable, &kxMatrix4::Identity.m[0][0]);
                m_video->SetShader(material->shader.get(), pass.pass, kShaderStyle);
                m_video->DrawIndexed({q * 6, n * 6}, {q * 4, n * 4}, kxPrim_TriangleList);
            }
            // Advances even without a shader, since that material's vertices were written too and
            // later ranges must skip them.
            q += n;
        }
    }

    // 6. Empty the frame's lists.
    ClearQueues();
}

void kxDecalRenderer::ClearQueues()
{
    m_blocks.clear();
    for (kxDecalMaterial* material : m_materials)
        material->queued.clear();
    m_droppedThisFrame = false;
}
