/*
 * Builds world-space quads for a list of particles and draws them in runs that share texture and
 * shader. Build first marks the particles that fit, then writes their vertices into a locked
 * stretch of the ring and records the batches; Draw replays those batches from the same stretch.
 * Each build discards the batches of the one before, so a group must be drawn before the next is
 * built. Batches keep the order of the active list, not one sorted by depth or texture.
 */
#include "effects/particles/ParticleRenderer.h"

#include "effects/particles/ParticleGroup.h"
#include "engine/math/Camera.h"
#include "render/Shader.h"
#include "render/Video.h"
#include "world/WorldMessages.h"

#include <cmath>

kxMatrix3 BillboardBasis(const kxQuaternion& cameraRotation)
{
    kxQuaternion turned = cameraRotation;
    RotateQuaternionAboutY(turned, kxPi);
    kxMatrix3 basis;
    // For a unit quaternion the conjugate is the opposite rotation; taken after the half turn, it
    // undoes both the turn and the camera's orientation.
    MatrixFromQuaternion(basis, turned.Conjugate());
    return basis;
}

kxParticleRenderer::kxParticleRenderer(kxVideo* video)
    : m_video(video), m_layout(kxColouredVertexLayout::ForVideo(*video))
{
    m_format.reset(video->CreateVertexFormat(m_layout.Elements()));
    m_vertices.reset(video->CreateDynamicVertexBuffer(m_layout.GetStride(), kVertexCount, true));
    m_indices = CreateQuadIndexBuffer(*video, kMaxQuads);
    m_textureVariable = GetShaderVariable(u"Tex0", 4, false);
    m_worldVariable = GetShaderVariable(u"World", 3, false);
    // The vertices are written in world space already, so the world matrix is the identity.
    SetMatrix(m_worldVariable, &kxMatrix4::Identity.m[0][0]);
    const char16_t* const names[2] = {u"kxParticle_Mod.KXS", u"kxParticle_Add.KXS"};
    for (size_t i = 0; i < 2; ++i)
    {
        m_shaders[i].reset(video->LoadShader(names[i]));
        // A shader that did not load leaves its slot null, and Draw passes over its batches.
        if (m_shaders[i])
            m_shaders[i]->SetParent(this);
    }
}

kxParticleRenderer::~kxParticleRenderer() = default;

void kxParticleRenderer::BuildGroup(const kxRenderPass& pass, kxParticleGroup& group)
{
    const kxQuaternion rotation = pass.camera ? pass.camera->GetOrientation() : kxQuaternion::Identity;
    Build(rotation, group.GetActive());
}

void kxParticleRenderer::CloseBatch(Batch& batch)
{
    // A particle without quads can open a batch that stays empty; dropping it here keeps empty
    // ranges out of Draw.
    if (batch.quadCount > 0)
        m_batches.push_back(batch);
}

void kxParticleRenderer::Build(const kxQuaternion& cameraRotation, const std::vector<kxParticle*>& active)
{
    // 1. Take the visible particles into the build, as many as the buffer holds.
    m_batches.clear();
    int32_t total = 0;
    for (kxParticle* particle : active)
    {
        const int32_t quads = static_cast<int32_t>(particle->quads.size());
        // A particle is taken whole or not at all, and a smaller one further on may still fit: at
        // 16383 quads a particle with two is passed over, but a later one with a single quad is
        // taken.
        const bool fits = total + quads <= kMaxQuads;
        if (!(particle->flags & kxParticle_Visible) || !fits)
        {
            // Clears the mark left by an earlier build, since the vertex loop goes by this bit
            // alone.
            particle->flags = static_cast<uint16_t>(particle->flags & ~kxParticle_InBuild);
            continue;
        }
        particle->flags |= kxParticle_InBuild;
        total += quads;
        // The visible bit can go before the vertices are written because the second loop tests the
        // build bit instead.
        if (particle->flags & kxParticle_ShowOnce)
            particle->flags = static_cast<uint16_t>(particle->flags & ~kxParticle_Visible);
    }
    if (total == 0 || !m_vertices)
        return;

    // 2. The billboard basis; 3. the vertices.
    const kxMatrix3 basis = BillboardBasis(cameraRotation);
    // Four vertices for each counted quad, exactly what the loop below writes. If the lock fails,
    // the batch list is still empty and Draw does nothing.
    uint8_t* out = static_cast<uint8_t*>(m_vertices->LockNext(total * 4, &m_firstVertex));
    if (!out)
        return;
    const int32_t stride = m_layout.GetStride();

    // 4. Batches by texture and shader, four corners per quad.
    Batch current;
    bool started = false;
    for (kxParticle* particle : active)
    {
        if (!(particle->flags & kxParticle_InBuild))
            continue;
        // Only neighbours in the list are merged: textures A, A, B, A give three batches.
        if (!started || particle->texture != current.texture || particle->shaderIndex != current.shaderIndex)
        {
            if (started)
                CloseBatch(current);
            current = Batch{particle->texture, particle->shaderIndex, 0};
            started = true;
        }
        const float a = particle->rotation;
        const float c = a != 0.0f ? std::cos(a) : 1.0f, s = a != 0.0f ? std::sin(a) : 0.0f;
        for (const kxParticleQuad& quad : particle->quads)
        {
            const float x0 = 2.0f * quad.offsetX, y0 = 2.0f * quad.offsetY;
            const float x1 = 2.0f * (quad.offsetX + quad.sizeX), y1 = 2.0f * (quad.offsetY + quad.sizeY);
            const float corners[4][2] = {{x0, y0}, {x0, y1}, {x1, y0}, {x1, y1}};
            // v runs against y: corners at y0 take vMax and those at y1 take vMin.
            const float uvs[4][2] = {
                {quad.uMin, quad.vMax}, {quad.uMin, quad.vMin}, {quad.uMax, quad.vMax}, {quad.uMax, quad.vMin}};
            for (int k = 0; k < 4; ++k)
            {
                // A positive angle turns x towards negative y: at pi / 2 the corner (1, 0) becomes
                // (0, -1).
                const float x = corners[k][0] * c + corners[k][1] * s;
                const float y = corners[k][1] * c - corners[k][0] * s;
                const kxVector3 world = particle->position + kxVector3(x, y, 0.0f).Rotated(basis);
                m_layout.Write(out, world, particle->colour, uvs[k][0], uvs[k][1]);
                out += stride;
            }
            ++current.quadCount;
        }
    }

    // 5. Unlock (the ring has advanced by what was locked) and close the last batch.
    m_vertices->Unlock();
    if (started)
        CloseBatch(current);
}

void kxParticleRenderer::Draw(const kxRenderPass& pass)
{
    if (m_batches.empty())
        return;
    // The batch ranges below count from 0, so the buffer is first set to where this build starts
    // in the ring.
    m_vertices->vertexBuffer->SetFirstVertex(m_firstVertex);
    m_video->SetVertexBuffer(0, m_vertices->vertexBuffer);
    m_video->SetIndexBuffer(m_indices.get());
    m_video->SetVertexFormat(m_format.get());
    int32_t q = 0;
    for (const Batch& batch : m_batches)
    {
        kxShader* shader = GetShader(batch.shaderIndex);
        if (shader && (shader->GetPassMask(0) & pass.passBit))
        {
            SetTexture(m_textureVariable, batch.texture);
            SetMatrix(m_worldVariable, &kxMatrix4::Identity.m[0][0]);
            m_video->SetShader(shader, pass.pass, 0);
            m_video->DrawIndexed({q * 6, batch.quadCount * 6}, {q * 4, batch.quadCount * 4}, kxPrim_TriangleList);
        }
        // Skipped batches count too, since their quads still occupy the buffer. After a batch of 3
        // quads the next one starts at index 18 and vertex 12.
        q += batch.quadCount;
    }
}
