// The world scene's frame: its shader variables, the fixed-step loop, the render passes and
// the damage table.
#include "world/WorldScene.h"

#include "engine/core/Log.h"
#include "engine/scene/Entity.h"
#include "render/Texture.h"
#include "render/Video.h"
#include "world/DecalRing.h"
#include "world/DrawCensus.h"
#include "world/Environment.h"
#include "world/VisibilitySet.h"
#include "world/WorldGeometry.h"
#include "world/WorldRender.h"
#include "world/WorldServices.h"

#include <cmath>

namespace
{
// The bullet holes and blood on the city that the pass's camera sees, ahead of the pass that
// draws decals.
void QueueWorldDecals(kxDecalRing* ring, kxWorldGeometry* geometry, const kxRenderPass& pass)
{
    if (ring && geometry && pass.camera && ring->DrawsInPass(pass.pass))
        geometry->QueueVisibleDecals(*pass.camera, *ring);
}

// The kxRender payload of a pass: {camera, pass, 1 << pass, style 0}.
kxRenderPass PassPayload(kxCamera* camera, int32_t pass)
{
    kxRenderPass payload;
    payload.camera = camera;
    payload.pass = pass;
    payload.passBit = static_cast<int32_t>(1u << pass);
    payload.style = 0;
    return payload;
}
} // namespace

int32_t g_kxWorldMatrixVariable = -1;
int32_t g_kxViewMatrixVariable = -1;
int32_t g_kxProjMatrixVariable = -1;

namespace
{
// Shader variable storage kinds.
constexpr int32_t kMatrixStorage = 3;
constexpr int32_t kTextureStorage = 4;

constexpr int32_t kDamageClasses = 3;
constexpr int32_t kDamageKinds = 5;
// Fire and melee hurt an eighth as much as blasts, bullets and instant kills, whoever is hit.
constexpr float kDamageScale[kDamageClasses][kDamageKinds] = {
    {0.125f, 1.0f, 1.0f, 0.125f, 1.0f},
    {0.125f, 1.0f, 1.0f, 0.125f, 1.0f},
    {0.125f, 1.0f, 1.0f, 0.125f, 1.0f},
};

constexpr int32_t kCubeMapEdge = 512;
} // namespace

float ScaleDamage(float amount, int32_t kind, int32_t targetClass)
{
    if (kind < 0 || kind >= kDamageKinds || targetClass < 0 || targetClass >= kDamageClasses)
        return 0.0f;
    return amount * kDamageScale[targetClass][kind];
}

void kxWorldScene::DeclareShaderVariables()
{
    g_kxWorldMatrixVariable = GetShaderVariable(u"World", kMatrixStorage, true);
    g_kxViewMatrixVariable = GetShaderVariable(u"View", kMatrixStorage, true);
    g_kxProjMatrixVariable = GetShaderVariable(u"Proj", kMatrixStorage, true);
    const int32_t shadow = GetShaderVariable(u"ShadowTex", kTextureStorage, true);
    const int32_t dirt = GetShaderVariable(u"DirtTex", kTextureStorage, true);
    const int32_t shininess = GetShaderVariable(u"ShininessTex", kTextureStorage, false);
    const int32_t reflection = GetShaderVariable(u"ReflectionTex", kTextureStorage, true);
    const int32_t rock = GetShaderVariable(u"RockTex", kTextureStorage, true);
    if (!m_video)
        return;

    kxTexture* shadowTexture = m_video->LoadTexture(u"Shadow.KXT");
    kxTexture* shinyTexture = m_video->LoadTexture(u"Shiny.KXT");
    kxTexture* detailTexture = m_video->LoadTexture(u"Detail.KXT");
    kxTexture* rockTexture = m_video->LoadTexture(u"RockEffect.KXT");
    for (kxTexture* texture : {shadowTexture, shinyTexture, detailTexture, rockTexture})
        m_worldTextures.emplace_back(texture);

    TextureDesc cube;
    cube.format = kxFormat_R8G8B8;
    cube.kind = kxTexture_Cube;
    cube.imageWidth = cube.imageHeight = cube.width = cube.height = kCubeMapEdge;
    cube.levels = 1;
    cube.renderTarget = true;
    m_cubeMap.reset(m_video->CreateTexture(cube));

    SetTexture(shadow, shadowTexture);
    SetTexture(dirt, detailTexture);
    SetTexture(shininess, shinyTexture);
    SetTexture(reflection, m_cubeMap.get());
    SetTexture(rock, rockTexture);
}

bool kxWorldScene::SetTickRate(float ticksPerSecond)
{
    if (!(ticksPerSecond > 0.0f))
    {
        kxLog::Print("A step rate must be above 0 ticks per second");
        return false;
    }
    m_tickRate = ticksPerSecond < kMaxTickRate ? ticksPerSecond : kMaxTickRate;
    return true;
}

void kxWorldScene::FixedStep(kxCamera*, float frameTime, kxTickReceiver& receiver)
{
    // The comparison is false for NaN too: a frame of unknown length counts as the longest.
    const float simulated = frameTime < 1.0f ? frameTime : 1.0f;
    m_tickAccumulator += simulated;
    while (m_tickAccumulator > 0.0f)
    {
        const float tick = 1.0f / m_tickRate;
        receiver.StepInput(tick);
        // A Pause read by this input step holds the game at once: the rest of a long frame (the
        // first frames of a race take up to a second) would run the race on under "PAUSED".
        if (receiver.TicksStopped())
        {
            m_tickAccumulator = 0.0f;
            break;
        }
        m_physics.Collide();
        m_physics.Step(tick * physicsTimeFactor);
        receiver.BroadcastUpdate(tick);
        receiver.BroadcastFinalUpdate(tick);
        m_tickAccumulator -= tick;
    }
    if (m_geometry)
        m_geometry->FrameUpdate(receiver.GetFrameCounter());
}

void kxWorldScene::SetEnvironment(kxEnvironment* environment)
{
    m_environment = environment;
    m_render->SetEnvironment(environment);
}

void kxWorldScene::RenderWorld(bool sky)
{
    if (sky)
        DrawSky();
    // The world geometry needs no culling ahead: its collision view tests each triangle against
    // the pass camera's frustum as it draws (kxWorldGeometry::OnRender).
    DrawWorldView();
}

void kxWorldScene::RenderView(kxCamera* camera, int32_t first, int32_t count)
{
    const bool skyBehind = count > 0 && (!m_environment || m_environment->SkyStaysBehind()) &&
                           m_render->DrawsOpaque(PassPayload(camera, first));
    RenderWorld(!skyBehind);
    for (int32_t pass = first; pass < first + count; ++pass)
    {
        kxRenderPass payload = PassPayload(camera, pass);
        DrawWorldBatches(payload, nullptr);
        if (skyBehind && pass == first)
            DrawSkyBehind();
        DrawPassEntities(payload, nullptr);
    }
}

void kxWorldScene::RenderFull(kxCamera* camera, int32_t first, int32_t count)
{
    RenderWorld(true);
    RenderPasses(camera, first, count);
    DrawNodeGraphs();
}

void kxWorldScene::DrawNodeGraphs()
{
    if (!showNodes)
        return;
    DrawGraph(m_graphs.road, kxColour(1.0f, 0.0f, 0.0f, 1.0f));
    DrawGraph(m_graphs.traffic, kxColour(1.0f, 1.0f, 1.0f, 1.0f));
    DrawPathGraph();
}

// The environment's sky, seen from the render camera.
void kxWorldScene::DrawSky()
{
    if (m_environment && renderCamera)
        m_environment->DrawSky(*renderCamera);
}

// The sky at the far plane: the viewport's depth range squeezed to 1.0, so that under the
// sky's less-or-equal depth test it shows only where nothing nearer was drawn.
void kxWorldScene::DrawSkyBehind()
{
    if (!m_video)
        return;
    const ViewRect viewport = m_video->GetViewport();
    m_video->SetViewport(nullptr, viewport, 1.0f, 1.0f);
    DrawSky();
    m_video->SetViewport(nullptr, viewport, 0.0f, 1.0f);
}

// The world renderer's constants for the render camera (lights, fog, extents, shadow and dirt
// maps), read by every batch of the passes that follow.
void kxWorldScene::DrawWorldView()
{
    if (renderCamera)
        m_render->UpdateConstants(*renderCamera);
}

// The graph's debug lines in the colour.
void kxWorldScene::DrawGraph(const std::vector<RoadNode>& graph, const kxColour& colour)
{
    if (m_video)
        NodeGraph::DrawRoadGraph(graph, *m_video, VideoColour{colour.r, colour.g, colour.b, colour.a});
}

// The path graph's debug lines.
void kxWorldScene::DrawPathGraph()
{
    if (m_video)
        NodeGraph::DrawPathGraph(m_graphs.path, *m_video);
}

void kxWorldScene::RenderPasses(kxCamera* camera, int32_t first, int32_t count)
{
    for (int32_t pass = first; pass < first + count; ++pass)
    {
        kxRenderPass payload = PassPayload(camera, pass);
        DrawPass(payload, nullptr);
    }
}

void kxWorldScene::RenderObjects(kxRenderPass& pass, const std::vector<kxEntity*>& entities,
                                 std::vector<WorldDrawList>* lists)
{
    DrawPass(pass, &entities, lists);
}

void kxWorldScene::DrawPass(kxRenderPass& pass, const std::vector<kxEntity*>* entities,
                            std::vector<WorldDrawList>* lists)
{
    DrawWorldBatches(pass, lists);
    DrawPassEntities(pass, entities);
}

void kxWorldScene::DrawPassEntities(kxRenderPass& pass, const std::vector<kxEntity*>* entities)
{
    if (!entities)
    {
        QueueWorldDecals(m_services->GetDecalRing(), m_geometry.get(), pass);
        DrawRenderList(pass);
        return;
    }
    for (kxEntity* entity : *entities)
        if (entity)
            entity->HandleMessage(kxRender_Type().id, &pass, static_cast<int32_t>(sizeof(pass)), 0);
}

// The world renderer's batches of the pass: they go before every entity of it.
void kxWorldScene::DrawWorldBatches(kxRenderPass& pass, std::vector<WorldDrawList>* lists)
{
    if (kxDrawCensus* census = kxDrawCensus::Active(); census && !lists)
    {
        const bool anyInView = !m_visibility->GetLists().drawnElsewhere.empty();
        census->Measure("kxWorldObject", anyInView, [&] { m_render->DrawPass(pass, lists); });
        return;
    }
    m_render->DrawPass(pass, lists);
}

// The render list (the visibility set): its visible entities, then its always-drawn ones.
void kxWorldScene::DrawRenderList(kxRenderPass& pass)
{
    kxDrawCensus* census = kxDrawCensus::Active();
    if (!census)
    {
        m_visibility->RenderVisible(pass);
        return;
    }
    // The same order as the visibility set's own, each entity counted under its class.
    for (kxEntity* entity : m_visibility->GetLists().toRender)
        if (entity)
            census->Render(*entity, pass, true);
    for (kxEntity* entity : m_visibility->GetAlwaysDrawn())
        census->Render(*entity, pass, false);
}
