/*
 * Draws the world's meshes by material and runs the dynamic objects that get knocked over or fall.
 * In a frame the draw lists are emptied, objects that pass their visibility test queue their
 * sub-meshes by material, FillDynamicBuffers copies the queued streamed geometry into shared
 * buffers, and DrawPass draws the lists once per pass with the values UpdateConstants has bound. A
 * collision starts a leaf's fall or lends an object a pooled rigid body; Update then follows it
 * until it is out of the camera's reach and Reset returns it to its placement. Both halves share
 * the camera position stored by UpdateConstants.
 */
#include "world/WorldRender.h"

#include "engine/core/Log.h"
#include "engine/math/Camera.h"
#include "engine/physics/PhysicsMessages.h"
#include "engine/physics/PhysicsSpace.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/scene/FrameMessages.h"
#include "render/MeshInstance.h"
#include "render/Shader.h"
#include "render/Video.h"
#include "world/Environment.h"
#include "world/VisibilitySet.h"
#include "world/WorldMessages.h"
#include "world/WorldObject.h"
#include "world/WorldScene.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kCullDistanceSquared = 4000000.0f; // 2000 units
// Compared with a squared speed, so a body counts as resting below about 15.8 units per second.
constexpr float kRestSpeedSquared = 250.0f;
constexpr float kRestSeconds = 0.75f;
constexpr int32_t kMaxNestedActivations = 3;
constexpr uint32_t kActivationFlag = 0x20;
constexpr int32_t kStorageInline = 0;
constexpr int32_t kStoragePointer = 1;

// The variables of the world scene's block, in the order the renderer declares them.
enum Variable
{
    FogNear,
    FogFar,
    InvFogRange,
    MinX,
    MinZ,
    InvExtentsX,
    InvExtentsZ,
    Timer,
    RangeScale,
    FogRange,
    Half,
    CamPos,
    ShadowMatrix,
    ShadowAdjustment,
    FogColor,
    DirtMapMatrix,
    World,
    VariableCount
};
const char* const kVariableNames[VariableCount] = {
    "FogNear",  "FogFar",        "InvFogRange", "MinX", "MinZ",   "InvExtentsX",  "InvExtentsZ",
    "Timer",    "RangeScale",    "FogRange",    "Half", "CamPos", "ShadowMatrix", "ShadowAdjustment",
    "FogColor", "DirtMapMatrix", "World"};
// Goes by position, like the names above: a new variable needs an entry in both tables at its
// place in the enum. The first ten are plain floats stored in the block; from Half on the block is
// given an address, so the value must stay alive and in place.
const int32_t kVariableStorage[VariableCount] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1};

// The light variables, declared on the block that binds them.
const char* const kLightDirNames[4] = {"LightDir", "LightDir[0]", "LightDir[1]", "LightDir[2]"};
// The plain name and the one with [0] both get the first light.
const char* const kDiffuseNames[4] = {"LightDiffuse", "LightDiffuse[0]", "LightDiffuse[1]", "LightDiffuse[2]"};
const char* const kSpecularNames[3] = {"LightSpecular", "LightSpecular[1]", "LightSpecular[2]"};

int32_t Declare(kxShaderParams& block, const char* name, int32_t storage)
{
    return block.GetShaderVariable(kxString(name), storage, true);
}

float LightWeight(float intensity)
{
    // std::min would hand a NaN straight through, and it would then spread into every colour.
    // There is no lower limit: 2.5 becomes 1, but a negative intensity stays negative.
    if (std::isnan(intensity))
        return 1.0f;
    return std::min(intensity, 1.0f);
}

kxColour Scaled(const kxColour& c, float s)
{
    return {c.r * s, c.g * s, c.b * s, c.a * s};
}
} // namespace

// Row-vector clip space (x, y, z, w) to texture space: u = 0.5 x + 0.5 w, v = -0.5 y + 0.5 w.
// The GL device keeps texel centres where its pixel centres are and reads render targets top
// row first, so no half-texel offset is added here.
const kxMatrix4 kxWorldRender::kShadowTextureAdjust{0.5f, 0.0f, 0.0f, 0.0f, 0.0f, -0.5f, 0.0f, 0.0f,
                                                    0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.5f,  1.0f, 1.0f};

void WorldDrawList::AddItem(kxWorldObject* object, int32_t subMesh, float weight)
{
    const auto firstFull =
        std::find_if(items.begin(), items.end(), [](const WorldDrawItem& item) { return item.weight == 1.0f; });
    // Only the part before the first full-weight item is searched. With A at 0.5, B at 0.3 and C
    // at 1.0 in the list, adding A at 1.0 leaves B, C, A. If C came first, both entries of A would
    // stay.
    items.erase(
        std::remove_if(items.begin(), firstFull,
                       [&](const WorldDrawItem& item) { return item.object == object && item.subMesh == subMesh; }),
        firstFull);
    items.push_back({object, subMesh, weight});
}

// Without a video there are no dynamic buffers, and FillDynamicBuffers then just zeroes the
// ranges. The headless hooks stand in from the start, so m_hooks can be used without a null test.
kxWorldRender::kxWorldRender(kxWorldScene* world, kxVideo* video)
    : m_world(world), m_video(video), m_noHooks(std::make_unique<kxHeadlessWorldRenderHooks>()), m_hooks(m_noHooks.get())
{
    if (video)
    {
        m_vertices.reset(
            video->CreateDynamicVertexBuffer(static_cast<int32_t>(sizeof(WorldDynamicVertex)), kDynamicVertices, true));
        m_indices.reset(video->CreateDynamicIndexBuffer(kDynamicIndices, kDynamicVertices, true));
    }
    DeclareVariables();
}

kxWorldRender::~kxWorldRender()
{
    // Active objects still point at bodies owned here and must let go of them before the members
    // are destroyed.
    ReleaseDynamicObjects();
}

void kxWorldRender::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On(kxGameReset_Type(), [](ThisClass& self) { self.OnGameReset(); });
    map.On(kxUpdate_Type(), [](ThisClass& self, float& dt) { self.Update(dt); });
    map.On<&ThisClass::OnCollisionCull>(kxCollisionCull_Type());
}

void kxWorldRender::SetHooks(kxWorldRenderHooks* hooks)
{
    m_hooks = hooks ? hooks : m_noHooks.get();
}

void kxWorldRender::SetStaticLightBlock(kxShaderParams* block)
{
    m_staticLightBlock = block;
    // Makes the next UpdateConstants declare the light variables on the new block before it stores
    // values there.
    m_staticDeclared = false;
}

void kxWorldRender::DeclareVariables()
{
    // Without a world m_ids stays empty, so every method that indexes it tests m_world first.
    if (!m_world)
        return;
    m_ids.resize(VariableCount);
    for (int32_t v = 0; v < VariableCount; ++v)
        m_ids[static_cast<size_t>(v)] = Declare(*m_world, kVariableNames[v], kVariableStorage[v]);
}

// --- Draw lists and dynamic geometry ---

void kxWorldRender::ClearDrawLists(std::vector<WorldDrawList>* set)
{
    // Only the items go. The dynamic ranges keep their old values until FillDynamicBuffers runs,
    // so it has to follow before anything is drawn.
    if (set)
        for (WorldDrawList& list : *set)
            list.items.clear();
    else if (m_world)
        for (WorldDrawList& list : m_world->GetDrawLists())
            list.items.clear();
    dynamicCopies = 0;
}

// Works in two passes: the first adds up the streamed sub-meshes of all lists, the second copies
// them into one locked range of exactly that size. Both must pick the same items, or the copy
// would run past the lock.
void kxWorldRender::FillDynamicBuffers(std::vector<WorldDrawList>* set)
{
    if (!m_world)
        return;
    std::vector<WorldDrawList>& lists = set ? *set : m_world->GetDrawLists();
    // Summed in 64 bits so that a very large total is still compared correctly with the buffer
    // limits.
    int64_t indexCount = 0, vertexCount = 0;
    for (const WorldDrawList& list : lists)
        for (const WorldDrawItem& item : list.items)
        {
            const SubMesh& subMesh = item.object->mesh->subMeshes[static_cast<size_t>(item.subMesh)];
            if (subMesh.streamSet != -1)
                continue;
            indexCount += subMesh.indexCount;
            vertexCount += subMesh.vertexCount;
        }

    const auto zeroRanges = [&] {
        for (WorldDrawList& list : lists)
            list.firstDynamicIndex = list.dynamicIndexCount = list.firstDynamicVertex = list.dynamicVertexCount = 0;
    };
    // Too much geometry skips the frame's copy; the ranges are zeroed too, since the lists were
    // refilled this frame and the buffers may hold anything by now.
    if (indexCount == 0 || indexCount > kDynamicIndices || vertexCount > kDynamicVertices || !m_vertices || !m_indices)
    {
        zeroRanges();
        return;
    }

    int32_t firstVertex = 0, firstIndex = 0;
    auto* vertices = static_cast<WorldDynamicVertex*>(
        m_vertices->LockNext(static_cast<int32_t>(std::max<int64_t>(vertexCount, 1)), &firstVertex));
    void* indices = m_indices->LockNext(static_cast<int32_t>(indexCount), &firstIndex);
    if (!vertices || !indices)
    {
        // Either lock may have succeeded alone, so both buffers are unlocked.
        m_vertices->Unlock();
        m_indices->Unlock();
        zeroRanges();
        return;
    }
    // Draws count from the start of this frame's ranges.
    m_vertices->vertexBuffer->SetFirstVertex(firstVertex);
    m_indices->indexBuffer->SetFirstIndex(firstIndex);

    // The cursors count from the start of the locked range, not of the whole buffer. The base
    // values stored in each list make up the difference when drawing.
    m_vertexCursor = 0;
    m_indexCursor = 0;
    m_lockedVertices = vertices;
    for (WorldDrawList& list : lists)
    {
        list.baseDynamicVertex = firstVertex;
        list.baseDynamicIndex = firstIndex;
        // Each list's geometry lies in one unbroken run, which lets DrawPass draw a whole list
        // with a single call.
        list.firstDynamicVertex = m_vertexCursor;
        list.firstDynamicIndex = m_indexCursor;
        // Items are copied last to first, so the one queued last is drawn first within its list.
        for (auto item = list.items.rbegin(); item != list.items.rend(); ++item)
            if (item->object->mesh->subMeshes[static_cast<size_t>(item->subMesh)].streamSet == -1)
                CopyDynamicGeometry(*item->object, item->subMesh);
        list.dynamicVertexCount = m_vertexCursor - list.firstDynamicVertex;
        list.dynamicIndexCount = m_indexCursor - list.firstDynamicIndex;
    }
    m_lockedVertices = nullptr;
    m_vertices->Unlock();
    m_indices->Unlock();
    // Filling a separate set of lists must not age the decals, so this is tied to the world's own
    // lists.
    if (!set)
        m_hooks->ExpireDecals();
}

void kxWorldRender::CopyDynamicGeometry(kxWorldObject& object, int32_t subMeshIndex)
{
    const ObjectMesh& mesh = *object.mesh;
    const SubMesh& subMesh = mesh.subMeshes[static_cast<size_t>(subMeshIndex)];
    const std::vector<WorldDynamicVertex>& source = m_world->GetDynamicVertices();
    const std::vector<int32_t>& sourceIndices = m_world->GetDynamicIndices();
    // The target pointer is set only while FillDynamicBuffers holds the lock.
    if (!m_lockedVertices)
        return;

    WorldDynamicVertex* out = m_lockedVertices + m_vertexCursor;
    const WorldDynamicVertex* in = source.data() + subMesh.firstVertex;
    // Vertices already in world space are copied as they are and do not count in dynamicCopies.
    // The others are transformed here, because DrawPass draws all streamed geometry with an
    // identity world matrix.
    if (mesh.space == 1)
        std::copy(in, in + subMesh.vertexCount, out);
    else
    {
        for (int32_t k = 0; k < subMesh.vertexCount; ++k)
        {
            out[k].position = in[k].position.Transform(object.transform);
            // A normal is a direction, so it is turned but not moved.
            out[k].normal = in[k].normal.Rotated(object.transform);
            out[k].u = in[k].u;
            out[k].v = in[k].v;
        }
        ++dynamicCopies;
    }
    kxIndexBuffer* indices = m_indices->indexBuffer;
    for (int32_t k = 0; k < subMesh.indexCount; ++k)
    {
        // An index outside the sub-mesh's own vertices would reach another list's geometry.
        int32_t local = sourceIndices[static_cast<size_t>(subMesh.firstIndex + k)] - subMesh.firstVertex;
        if (local < 0 || local >= subMesh.vertexCount)
            local = 0;
        // With firstVertex 100 and the cursor at 40, source index 105 is local 5 and is written as
        // 45. The cast keeps 16 bits, so the vertices of one fill must stay within 65536.
        if (uint32_t* slot = indices->GetIndex(m_indexCursor + k))
            *slot = static_cast<uint16_t>(m_vertexCursor + local);
    }
    // Advances by the same counts that FillDynamicBuffers summed, which keeps the copy inside the
    // locked range.
    m_vertexCursor += subMesh.vertexCount;
    m_indexCursor += subMesh.indexCount;
}

// --- Constants ---

void kxWorldRender::ComputeLightSet(const std::vector<kxLight>& lights, WorldLightSet& set)
{
    // The ambient colours of the three lights are added up, while diffuse and specular stay
    // separate. Red ambients of 0.2 at intensities 1 and 0.5 add 0.3. Alpha starts at 1 and is
    // added to as well.
    set.ambient = kxColour(0.0f, 0.0f, 0.0f, 1.0f);
    for (size_t k = 0; k < 3; ++k)
    {
        // Always fills three slots; a missing light is replaced by a default one, so nothing of
        // the last frame remains.
        const kxLight light = k < lights.size() ? lights[k] : kxLight{};
        const float weight = LightWeight(light.intensity);
        set.directions[k] = LightDirection(light);
        set.ambient.r += weight * light.ambient.r;
        set.ambient.g += weight * light.ambient.g;
        set.ambient.b += weight * light.ambient.b;
        set.ambient.a += weight * light.ambient.a;
        set.diffuse[k] = Scaled(light.diffuse, weight);
        set.specular[k] = Scaled(light.specular, weight);
    }
}

// The block is given addresses inside the set, not copies, so the set must outlive the block's use
// of it. That is why the callers pass the renderer's own members. Sizes are in bytes: 12 for three
// floats, 16 for four.
void kxWorldRender::BindLightSet(kxShaderParams& block, const WorldLightSet& set, bool declare)
{
    const auto bind = [&](const char* name, const void* data, int32_t size) {
        const int32_t id = declare ? Declare(block, name, kStoragePointer) : RegisterShaderVariable(kxString(name));
        block.SetValue(id, data, size);
    };
    bind(kLightDirNames[0], &set.directions[0], 12);
    for (int k = 0; k < 3; ++k)
        bind(kLightDirNames[k + 1], &set.directions[k], 12);
    bind("LightAmbient", &set.ambient, 16);
    bind(kDiffuseNames[0], &set.diffuse[0], 16);
    for (int k = 0; k < 3; ++k)
        bind(kDiffuseNames[k + 1], &set.diffuse[k], 16);
    bind(kSpecularNames[0], &set.specular[0], 16);
    bind(kSpecularNames[1], &set.specular[1], 16);
    bind(kSpecularNames[2], &set.specular[2], 16);
}

void kxWorldRender::UpdateConstants(const kxCamera& camera)
{
    if (!m_world)
        return;
    const float far = camera.GetFarPlane();
    // Fog starts at three quarters of the far plane and is kept in squared distances. A far plane
    // of 4000 gives 9,000,000 and 16,000,000, and an inverse range of 1/7,000,000. A far plane of
    // 0 would divide by zero.
    const float fogNear = 0.75f * far;
    fogNearSquared = fogNear * fogNear;
    fogFarSquared = far * far;
    inverseFogRange = 1.0f / (fogFarSquared - fogNearSquared);

    const kxBox& box = m_world->GetBounds();
    minX = box.centre.x - box.halfExtents.x;
    minZ = box.centre.z - box.halfExtents.z;
    maxX = box.centre.x + box.halfExtents.x;
    maxZ = box.centre.z + box.halfExtents.z;
    // The sign is negative on purpose of use: from -1000 to 3000 the factor is -0.00025. The
    // bounds must have some width on both axes.
    negInverseExtentX = -1.0f / (maxX - minX);
    negInverseExtentZ = -1.0f / (maxZ - minZ);

    static const std::vector<kxLight> kDefaultLights(3);
    ComputeLightSet(m_environment ? m_environment->staticLights : kDefaultLights, staticLights);
    ComputeLightSet(m_environment ? m_environment->dynamicLights : kDefaultLights, dynamicLights);

    // OnCollisionCull and Update measure their distances from this copy, so they work with the
    // camera of the latest call here.
    cameraPosition = camera.GetPosition();
    UpdateShadowMatrices();

    fogRange = m_environment ? m_environment->fogRange : 1.0f;
    const float fogIntensity = m_environment ? m_environment->fogIntensity : 1.0f;
    fogColour = Scaled(m_environment ? m_environment->fogColour : kxColour(1, 1, 1, 1), fogIntensity);

    // World (x, y, z) to dirt-map (z, x, y) / 1000.
    dirtMapMatrix = kxMatrix4(0, 0.001f, 0, 0, 0, 0, 0.001f, 0, 0.001f, 0, 0, 0, 0, 0, 0, 1);
    // With a game camera the position is first brought into that camera's frame and then scaled.
    // Without one, world (1000, 2000, 3000) maps to (3, 1, 2).
    if (kxCamera* game = m_hooks->GetGameCamera())
    {
        kxMatrix4 cameraTransform;
        MatrixFromQuaternionAndPosition(cameraTransform, game->GetOrientation(), game->GetPosition());
        dirtMapMatrix = cameraTransform.InverseRigid().Multiplied(dirtMapMatrix);
    }
    // Shaders get matrices transposed. The transposed copy is a member because the block is bound
    // to its address.
    m_dirtMapT = TransposeMatrix(dirtMapMatrix);

    // The static set lives on the game screen's static-light block, declared there so that the
    // stores find their binding; without that block the world's own carries it.
    if (m_staticLightBlock)
    {
        // Declared on the first call after SetStaticLightBlock; later calls only look the ids up
        // and store the values again.
        BindLightSet(*m_staticLightBlock, staticLights, !m_staticDeclared);
        m_staticDeclared = true;
        BindLightSet(*m_world, dynamicLights, true);
    }
    else
        BindLightSet(*m_world, dynamicLights, true);

    kxShaderParams& block = *m_world;
    const auto id = [&](Variable v) { return m_ids[static_cast<size_t>(v)]; };
    // FogNear and FogFar carry squared distances here, not plain ones.
    block.SetFloat(id(FogNear), fogNearSquared);
    block.SetFloat(id(FogFar), fogFarSquared);
    block.SetFloat(id(InvFogRange), inverseFogRange);
    block.SetFloat(id(MinX), minX);
    block.SetFloat(id(MinZ), minZ);
    block.SetFloat(id(InvExtentsX), negInverseExtentX);
    block.SetFloat(id(InvExtentsZ), negInverseExtentZ);
    block.SetValue(id(Half), &m_half, 16);
    block.SetFloat(id(Timer), timer);
    block.SetValue(id(CamPos), &cameraPosition, 12);
    block.SetFloat(id(RangeScale), 1.0f / 1000.0f);
    // With a fogRange of 1 and a far plane of 4000 this is 0.00025.
    block.SetFloat(id(FogRange), 1.0f / (fogRange * far));
    block.SetValue(id(FogColor), &fogColour, 16);
    block.SetMatrix(id(DirtMapMatrix), &m_dirtMapT.m[0][0]);
}

void kxWorldRender::UpdateShadowMatrices()
{
    const kxMatrix4* view = m_hooks->GetShadowView();
    const kxMatrix4* projection = m_hooks->GetShadowProjection();
    // If either matrix is missing the default matrix is used, so a shadow matrix of an earlier
    // frame does not linger.
    shadowMatrix = (view && projection) ? view->Multiplied(*projection) : kxMatrix4();
    // Takes clip (-1, 1) with w 1 to texture (0, 0), and (1, -1) to (1, 1). The depth is dropped:
    // the third component becomes w.
    shadowAdjustment = shadowMatrix.Multiplied(kShadowTextureAdjust);
    m_shadowMatrixT = TransposeMatrix(shadowMatrix);
    m_shadowAdjustmentT = TransposeMatrix(shadowAdjustment);
    if (!m_world)
        return;
    m_world->SetMatrix(m_ids[ShadowMatrix], &m_shadowMatrixT.m[0][0]);
    m_world->SetMatrix(m_ids[ShadowAdjustment], &m_shadowAdjustmentT.m[0][0]);
}

// --- Drawing ---

bool kxWorldRender::DrawsOpaque(const kxRenderPass& pass)
{
    if (!m_world)
        return true;
    for (WorldDrawList& list : m_world->GetDrawLists())
    {
        // Lists with nothing to draw, or whose shader takes no part in this pass, have no say. One
        // remaining shader that is not opaque makes the answer false.
        if (!list.shader || (list.dynamicIndexCount == 0 && list.items.empty()) ||
            (list.shader->GetPassMask(pass.style) & pass.passBit) == 0)
            continue;
        if (!list.shader->DrawsOpaque(pass.pass, pass.style))
            return false;
    }
    return true;
}

// Draws in two stages: first the streamed geometry, one call per list, then the sub-meshes with a
// stream set of their own, one call per item. Null lists mean the world's own.
void kxWorldRender::DrawPass(const kxRenderPass& pass, std::vector<WorldDrawList>* lists)
{
    if (!m_world || !m_video)
        return;
    std::vector<WorldDrawList>& drawLists = lists ? *lists : m_world->GetDrawLists();
    kxShaderParams& block = *m_world;
    const int32_t worldId = m_ids[World];
    const auto passes = [&](kxShader* shader) {
        return shader && (shader->GetPassMask(pass.style) & pass.passBit) != 0;
    };

    if (m_vertices && m_indices)
    {
        m_video->SetVertexBuffer(0, m_vertices->vertexBuffer);
        m_video->SetIndexBuffer(m_indices->indexBuffer);
        m_video->SetVertexFormat(m_world->GetDynamicFormat());
        m_identity = kxMatrix4();
        // The copied vertices are already in world space, so one identity matrix serves all lists.
        block.SetMatrix(worldId, &m_identity.m[0][0]);
        for (WorldDrawList& list : drawLists)
        {
            if (list.dynamicIndexCount == 0 || !passes(list.shader))
                continue;
            // Set again for each list, because another fill since then may have moved the buffers'
            // starting point.
            m_vertices->vertexBuffer->SetFirstVertex(list.baseDynamicVertex);
            m_indices->indexBuffer->SetFirstIndex(list.baseDynamicIndex);
            m_video->SetShader(list.shader, pass.pass, pass.style);
            m_video->DrawIndexed({list.firstDynamicIndex, list.dynamicIndexCount},
                                 {list.firstDynamicVertex, list.dynamicVertexCount}, kxPrim_TriangleList);
        }
    }

    const auto& streamSets = m_world->GetStreamSets();
    for (WorldDrawList& list : drawLists)
    {
        if (list.items.empty() || !passes(list.shader))
            continue;
        for (const WorldDrawItem& item : list.items)
        {
            kxWorldObject& object = *item.object;
            const SubMesh& subMesh = object.mesh->subMeshes[static_cast<size_t>(item.subMesh)];
            // Streamed sub-meshes were drawn in the first stage.
            if (subMesh.streamSet == -1 || !subMesh.shader)
                continue;
            m_world4 = TransposeMatrix(object.transform);
            block.SetMatrix(worldId, &m_world4.m[0][0]);
            const float fallTimer = object.GetFallTimer();
            // A timer other than 0 means the leaf is falling. It is then drawn from its own buffer
            // with the shader's style 1, and once the lifetime is over it is not drawn at all.
            if (subMesh.leafBuffer && fallTimer != 0.0f)
            {
                if (fallTimer >= kLeafLifetime)
                    continue;
                subMesh.shader->SelectStyleIndex(1);
                subMesh.shader->SetFloat(
                    subMesh.shader->GetShaderVariable(kxString("FallTimer"), kStorageInline, false), fallTimer);
                m_video->SetVertexBuffer(0, subMesh.leafBuffer);
                m_video->SetVertexFormat(subMesh.leafFormat);
                m_video->SetShader(subMesh.shader, pass.pass, pass.style);
                m_video->Draw({0, subMesh.leafBuffer->GetVertexCount()}, kxPrim_TriangleList);
                continue;
            }
            // The shader is shared by the whole material, so a falling leaf drawn earlier may have
            // left it on style 1.
            if (subMesh.leafBuffer)
                subMesh.shader->SelectStyleIndex(0);
            const VertexStreamSet& set = *streamSets[static_cast<size_t>(subMesh.streamSet)];
            for (size_t s = 0; s < set.streams.size(); ++s)
                m_video->SetVertexBuffer(static_cast<int32_t>(s), set.streams[s]);
            m_video->SetIndexBuffer(set.indices);
            m_video->SetVertexFormat(set.format);
            m_video->SetShader(subMesh.shader, pass.pass, pass.style);
            m_video->DrawIndexed({subMesh.firstIndex, subMesh.indexCount}, {subMesh.firstVertex, subMesh.vertexCount},
                                 kxPrim_TriangleList);
        }
    }

    if (pass.pass == 3)
        DrawFoundTextures(pass);
}

void kxWorldRender::DrawFoundTextures(const kxRenderPass&)
{
    const std::vector<kxString> search = m_hooks->GetTextureSearch();
    if (search.empty())
        return;
    const auto& materials = m_world->GetMaterials();
    std::vector<bool> found(materials.size(), false);
    int32_t foundCount = 0;
    for (size_t m = 0; m < materials.size(); ++m)
    {
        for (const kxString& texture : materials[m].textureNames)
            for (const kxString& prefix : search)
                found[m] = found[m] || texture.Upper().StartsWith(prefix);
        foundCount += found[m] ? 1 : 0;
    }
    kxLog::Print("Found %d materials", foundCount);
    const auto marks = [&](const kxWorldObject& object) {
        if (!object.mesh)
            return false;
        // One matching sub-mesh is enough. Material -1 means none and must not reach the index.
        for (const SubMesh& subMesh : object.mesh->subMeshes)
            if (subMesh.material >= 0 && static_cast<size_t>(subMesh.material) < found.size() &&
                found[static_cast<size_t>(subMesh.material)])
                return true;
        return false;
    };
    const VideoColour marker{1.0f, 0.0f, 1.0f, 1.0f};
    const auto drawMarker = [&](const kxWorldObject& object) {
        const kxVector3 p = object.GetPosition();
        m_video->DrawLine(p, p + kxVector3(0.0f, 100.0f, 0.0f), marker);
    };
    int32_t statics = 0, dynamics = 0;
    for (const kxWorldObject& object : m_world->GetStaticObjects())
        if (marks(object))
        {
            drawMarker(object);
            ++statics;
        }
    for (const auto& object : m_world->GetDynamicObjects())
        if (marks(*object))
        {
            drawMarker(*object);
            ++dynamics;
        }
    kxLog::Print("Found %d static objects", statics);
    kxLog::Print("Found %d dynamic objects", dynamics);
}

// --- The dynamic objects that physics moves ---

void kxWorldRender::OnGameReset()
{
    // Only the list is emptied; the objects put themselves back in their own OnGameReset, whose
    // Deactivate call does no harm when the entry is already gone.
    m_active.clear();
}

void kxWorldRender::OnCollisionCull(kxCollisionCull& cull)
{
    const kxPhysicsObject* object = cull.otherObject;
    // These are kept at any distance; everything else is kept only near the camera.
    if (!object || object->HasFlags(kxPhysicsObject::FlagAlwaysTested))
    {
        cull.keep = 1;
        return;
    }
    cull.keep = VectorLengthSquared(object->GetPosition() - cameraPosition) <= kCullDistanceSquared ? 1 : 0;
}

void kxWorldRender::Update(float dt)
{
    timer += dt;
    kxCamera* camera = m_hooks->GetGameCamera();
    kxWorldGeometry* geometry = m_world ? m_world->GetGeometry() : nullptr;
    // The index moves on at the foot of the loop only, because erasing an object brings the next
    // one to the same index.
    for (size_t k = 0; k < m_active.size();)
    {
        kxDynamicObject& object = *m_active[k];
        if (object.kind == kxDynamic_Leaf)
            object.fallTimer += dt;
        else if (object.body && object.body->IsEnabled())
        {
            // The transform and box must follow the body before the box is tested against the
            // world geometry.
            object.UpdateTransformAndBox();
            if (object.kind != kxDynamic_KnockOverSoft && geometry && m_world)
                kxPhysicsWorld::Touches(&m_world->GetPhysicsWorld(), &object.collisionBox, geometry);
            if (VectorLengthSquared(object.body->GetLinearVelocity()) < kRestSpeedSquared)
            {
                object.restTime += dt;
                // The body must stay slow for more than 0.75 seconds without a break. In steps of
                // 0.25 the fourth slow step disables it; one fast step starts the count again.
                if (object.restTime > kRestSeconds)
                {
                    object.body->Disable();
                    object.restTime = 0.0f;
                }
            }
            else
                object.restTime = 0.0f;
        }

        if (camera && !object.hidden && object.mesh)
        {
            // The clamp keeps the detail class in the range 0 to 4 for the lookup. A distance of
            // 400 gives a reach of 500.
            const float reach = 1.25f * camera->GetLodDistance(std::clamp(object.mesh->detailClass, 0, 4));
            const float reachSquared = reach * reach;
            // Two places are tested. Out of reach where it lies now, the object is marked far and
            // its body stopped. It goes back only when its original placement is out of reach too,
            // so it does not jump back into view.
            if (VectorLengthSquared(object.worldBox.centre - cameraPosition) > reachSquared)
            {
                object.far = 1;
                if (object.body)
                    object.body->Disable();
                if (VectorLengthSquared(object.position - cameraPosition) > reachSquared)
                {
                    object.Reset();
                    m_active.erase(m_active.begin() + static_cast<std::ptrdiff_t>(k));
                    continue;
                }
            }
        }
        ++k;
    }
}

void kxWorldRender::Activate(kxDynamicObject* object)
{
    // A second entry would make Update advance the object's timers twice per step.
    if (std::find(m_active.begin(), m_active.end(), object) == m_active.end())
        m_active.push_back(object);
}

void kxWorldRender::Deactivate(kxDynamicObject* object)
{
    m_active.erase(std::remove(m_active.begin(), m_active.end(), object), m_active.end());
}

kxRigidBody* kxWorldRender::TakeBody()
{
    if (!m_freeBodies.empty())
    {
        kxRigidBody* body = m_freeBodies.back();
        m_freeBodies.pop_back();
        // A pooled body still has the speed of its last user. A new one is made only when the pool
        // is empty, and null comes back only if there is no world either.
        body->SetLinearVelocity(kxVector3());
        body->SetAngularVelocity(kxVector3());
        return body;
    }
    if (!m_world)
        return nullptr;
    m_bodies.push_back(std::make_unique<kxRigidBody>(&m_world->GetPhysicsWorld()));
    return m_bodies.back().get();
}

void kxWorldRender::ReturnBody(kxRigidBody* body)
{
    // A body listed twice would later be lent to two objects at once.
    if (body && std::find(m_freeBodies.begin(), m_freeBodies.end(), body) == m_freeBodies.end())
        m_freeBodies.push_back(body);
}

void kxWorldRender::ReleaseDynamicObjects()
{
    // Runs over a copy, so the loop holds even if something called from Reset changes m_active.
    // Reset hands the bodies back to the pool, which is why the pool and then the bodies
    // themselves are cleared afterwards.
    for (kxDynamicObject* object : std::vector<kxDynamicObject*>(m_active))
        object->Reset();
    m_active.clear();
    m_freeBodies.clear();
    m_bodies.clear();
}

// --- World objects: visibility, occlusion ---

void kxWorldObject::OnVisTest(kxVisTestData& test)
{
    if (hidden || far || !mesh || !test.camera || !test.camera->GetFrustum().TestBox(worldBox))
    {
        test.inView = 0;
        return;
    }
    QueueSubMeshes();
    test.inView = 1;
    // The queued sub-meshes are drawn from the material lists, so the object needs no render call
    // of its own.
    test.wantsRender = 0;
}

// The lists are indexed by material number, so a sub-mesh goes into the list of its material. One
// with material -1, or a number beyond the lists, is left out.
void kxWorldObject::QueueSubMeshes()
{
    if (!renderer || !mesh)
        return;
    std::vector<WorldDrawList>& lists = renderer->GetWorld()->GetQueueLists();
    for (size_t k = 0; k < mesh->subMeshes.size(); ++k)
    {
        const int32_t material = mesh->subMeshes[k].material;
        if (material >= 0 && static_cast<size_t>(material) < lists.size())
            lists[static_cast<size_t>(material)].AddItem(this, static_cast<int32_t>(k), 1.0f);
    }
}

void kxWorldObject::OnOcclusionData(kxOcclusionDataRecord& record)
{
    // Without a mesh the record is left as it came.
    if (!mesh)
        return;
    record.centre = mesh->centre;
    record.halfExtents = mesh->halfExtents;
    MatrixFromQuaternionAndPosition(record.transform, GetOrientation(), GetPosition());
    record.distanceFactor = 1.0f;
}

void kxWorldObject::OnOcclusionRender(kxOcclusionRenderPass& pass)
{
    if (hidden || !mesh || !renderer)
        return;
    kxWorldScene* world = renderer->GetWorld();
    kxVideo* video = renderer->GetVideo();
    if (!video)
        return;
    const auto& streamSets = world->GetStreamSets();
    for (const SubMesh& subMesh : mesh->subMeshes)
    {
        if (subMesh.streamSet == -1)
        {
            kxLog::Print("ERROR IN RENDERING OCCLUSION FROM STREAMING BUFFER");
            continue;
        }
        if (!subMesh.shader)
            continue;
        subMesh.shader->SelectStyle(kxString("OcclusionTest"));
        // The material goes back to its own style after the draw, or the world would be
        // drawn with the occlusion style once the compile is over.
        if ((subMesh.shader->GetPassMask(0) & pass.passBit) == 0)
        {
            subMesh.shader->SelectStyleIndex(0);
            continue;
        }
        renderer->BindWorldMatrix(transform);
        const VertexStreamSet& set = *streamSets[static_cast<size_t>(subMesh.streamSet)];
        for (size_t s = 0; s < set.streams.size(); ++s)
            video->SetVertexBuffer(static_cast<int32_t>(s), set.streams[s]);
        video->SetIndexBuffer(set.indices);
        video->SetVertexFormat(set.format);
        video->SetShader(subMesh.shader, pass.pass, 0);
        video->DrawIndexed({subMesh.firstIndex, subMesh.indexCount}, {subMesh.firstVertex, subMesh.vertexCount},
                           kxPrim_TriangleList);
        subMesh.shader->SelectStyleIndex(0);
    }
}

void kxWorldRender::BindWorldMatrix(const kxMatrix4& transform)
{
    if (!m_world)
        return;
    // Shares one member with DrawPass, so each call replaces the matrix bound before; bind right
    // before the draw that needs it.
    m_world4 = TransposeMatrix(transform);
    m_world->SetMatrix(m_ids[World], &m_world4.m[0][0]);
}

// --- Dynamic objects ---

void kxDynamicObject::OnVisTest(kxVisTestData& test)
{
    if (test.exclusion && kind == kxDynamic_Water)
    {
        test.inView = 0;
        return;
    }
    // Objects of no special kind are tested like static ones, without the player, widening and
    // attachment rules below.
    if (kind == kxDynamic_None)
    {
        kxWorldObject::OnVisTest(test);
        return;
    }
    test.inView = 0;
    if (hidden || !mesh || !test.camera)
        return;
    if (renderer)
    {
        kxWorldRenderHooks& hooks = renderer->GetHooks();
        // The two flags hide the object depending on whether the player drives or walks; without a
        // player neither applies.
        if (hooks.HasPlayer() && (hooks.PlayerInCar() ? hiddenInCar : hiddenOnFoot))
            return;
    }
    kxBox box = worldBox;
    if (widen)
    {
        // Raising the half height by 50 and lowering the centre by 50 keeps the top where it was
        // and moves the bottom down by 100, towards the light on the ground. The change is made on
        // a copy, so worldBox stays as it is.
        box.halfExtents.x += 225.0f;
        box.halfExtents.z += 225.0f;
        box.halfExtents.y += 50.0f;
        box.centre.y -= 50.0f;
    }
    if (!test.camera->GetFrustum().TestBox(box))
        return;
    QueueSubMeshes();
    test.inView = 1;
    test.wantsRender = 0;
    // Attachments are told only for the game camera, so a test with another camera does not set
    // them off.
    if (attachments && renderer && test.camera == renderer->GetHooks().GetGameCamera())
        NotifyShown();
}

void kxDynamicObject::OnOcclusionData(kxOcclusionDataRecord& record)
{
    if (hidden)
        return;
    kxWorldObject::OnOcclusionData(record);
    if (kind != kxDynamic_None)
        record.distanceFactor = 0.3f;
}

void kxDynamicObject::OnOcclusionRender(kxOcclusionRenderPass& pass)
{
    if (kind == kxDynamic_None)
    {
        kxWorldObject::OnOcclusionRender(pass);
        return;
    }
    if (hidden || !mesh || !pass.unitBox)
        return;
    // A unit box scaled to the mesh box, turned and placed with the object (the box centre's
    // offset turned as well).
    kxMatrix4 box;
    // Twice the half extents gives the full edge length: a half extent of 30 scales the unit box
    // to 60.
    box.Scale(mesh->halfExtents * 2.0f);
    box.Translate(mesh->centre);
    kxMatrix4 placement;
    MatrixFromQuaternionAndPosition(placement, GetOrientation(), GetPosition());
    pass.unitBox->DrawAt(box.Multiplied(placement), pass.pass, 0);
}

// The kind decides the answer: water makes the owner respawn, a leaf starts to fall, and the two
// knock-over kinds get a body. Setting keep to 0 discards the contact, so whatever hit the object
// is not stopped by it.
void kxDynamicObject::OnCollision(kxCollision& collision)
{
    kxWorldRender* render = renderer;
    if (!render)
        return;
    kxPhysicsObject* other = collision.otherObject;
    switch (kind)
    {
    case kxDynamic_Water: {
        kxEntity* owner = other ? other->GetOwner() : nullptr;
        if (owner && !render->GetHooks().IsNetworkClient())
        {
            uint8_t respawn = 0;
            owner->HandleMessage(kxRespawnMessage_TypeId, &respawn, 1, 0);
            render->GetHooks().PlaySound3D(kxString("Plons.WAV"), other->GetPosition(), 100.0f, 250.0f);
        }
        return;
    }
    case kxDynamic_Leaf:
        if (fallTimer == 0.0f)
        {
            // Any value above 0 marks the leaf as falling, both here and in DrawPass. Further
            // contacts then do not restart the fall.
            fallTimer = 0.0001f;
            render->Activate(this);
        }
        collision.keep = 0;
        return;
    case kxDynamic_KnockOver:
    case kxDynamic_KnockOverSoft:
        break;
    default:
        return;
    }

    // Once the object has a body its contacts are left alone, so it collides like any loose
    // object.
    if (body)
        return;
    const uint32_t category = other ? other->GetCategoryBits() : 0u;
    // Only some categories can knock the object over. Bit 8 is among them and solid dynamic
    // objects carry it, so one falling object can knock over the next.
    if ((category & 0x200u) == 0 && (category & 0xC8u) == 0)
        return;
    collision.keep = 0;
    // No body may join a geom while a pass walks its space (a car's contacts, or a bullet's or a
    // charge's own sweep): the knock waits for the pass end.
    if (kxPhysicsWorld* colliding = kxPhysicsWorld::GetCollidingWorld())
        colliding->DeferRelease([this] { KnockDown(); });
    else
        KnockDown();
}

void kxDynamicObject::KnockDown()
{
    kxWorldRender* render = renderer;
    // Tested again because several contacts of one pass may each have queued a knock before the
    // first one ran.
    if (body || !render)
        return;
    // Sent before the body is taken, so the attachments get the position where the object stood.
    NotifyKnockedDown(GetPosition());
    body = render->TakeBody();
    if (!body)
        return;
    body->SetMass(100.0f);
    kxVector3 size = mesh ? mesh->halfExtents : kxVector3(5.0f, 5.0f, 5.0f);
    // Each axis counts as at least 5, so that a thin object does not get a tiny inertia: half
    // extents of (30, 60, 0.5) become (30, 60, 5).
    size = kxVector3(std::max(size.x, 5.0f), std::max(size.y, 5.0f), std::max(size.z, 5.0f));
    body->SetBoxInertia(size);
    body->SetOrientation(orientation);
    // The body takes over the placement before the box is tied to it.
    body->SetPosition(position);
    collisionBox.SetBody(body);
    body->Enable();
    restTime = 0.0f;
    render->Activate(this);
    // The sweep may knock over neighbours, which then sweep in turn. The depth count stops such a
    // chain after three nested sweeps, and the flag is up only while the sweep runs.
    if (render->activationDepth < kMaxNestedActivations && render->GetWorld())
    {
        ++render->activationDepth;
        collisionBox.AddFlags(kActivationFlag);
        render->GetWorld()->GetPhysicsWorld().CollideObject(&collisionBox);
        collisionBox.ClearFlags(kActivationFlag);
        --render->activationDepth;
    }
    if (kxVisibilitySet* visibility = render->GetVisibility())
        visibility->NoteMoved(this);
}

void kxDynamicObject::Reset()
{
    if (body)
    {
        body->Disable();
        // The box lets go of the body before the body returns to the pool, or its next user would
        // drag this box along.
        collisionBox.SetBody(nullptr);
        if (renderer)
            renderer->ReturnBody(body);
        body = nullptr;
    }
    // Comes after the body is gone, so the transform is built from the placement again. The
    // collision box follows from that.
    UpdateTransformAndBox();
    if (hasCollisionBox)
        PlaceCollisionBox();
    far = 0;
    fallTimer = 0.0f;
    restTime = 0.0f;
    NotifySwitchOn();
    if (renderer && renderer->GetVisibility())
        renderer->GetVisibility()->RemoveTested(this);
}

void kxDynamicObject::OnGameReset()
{
    // Reset does not touch the renderer's active list, so the object is taken off it separately.
    Reset();
    if (renderer)
        renderer->Deactivate(this);
}
