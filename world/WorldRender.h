// kxWorldRender: draws the city's world objects, and keeps the dynamic objects that physics
// currently moves.
//
// An entity of the game scene, made and owned by the world scene (world/WorldScene.h), which
// also owns what it draws: the draw lists (one per material), the streamed ("dynamic") geometry
// and the objects. Per frame: ClearDrawLists; the visibility set sends kxVisTest and the
// visible objects queue their sub-meshes (kxWorldObject::OnVisTest); FillDynamicBuffers copies
// the streamed sub-meshes, moved into world space, into one dynamic vertex and index buffer;
// UpdateConstants computes the lights, fog, extents, shadow and dirt-map matrices once per
// camera; DrawPass draws the lists in each render pass.
//
// Knocked-over objects take a pooled rigid body on contact (kxDynamicObject::OnCollision) and
// give it back when they rest far from the camera (Update, kxDynamicObject::Reset).
//
// What it needs of higher layers (the car-light shadow matrices, the player's in-car state, the
// game camera, 3-D sound, network role, decals, FINDTEXTURE) comes through kxWorldRenderHooks,
// which the game screen answers in full; without it the renderer uses kxHeadlessWorldRenderHooks
// and draws a world without any of them.
//
// The one thing to know: shader constants are bound by pointer to this object's fields and read
// at draw time, so the renderer must outlive every shader that reads them (the world scene's
// materials). Main thread only.
#pragma once

#include "engine/math/Math.h"
#include "engine/scene/Entity.h"

#include <cstdint>
#include <memory>
#include <vector>

class kxCamera;
class kxDynamicBuffer;
class kxDynamicObject;
class kxEnvironment;
struct kxLight;
class kxRigidBody;
class kxShaderParams;
class kxString;
class kxVideo;
class kxVisibilitySet;
class kxWorldObject;
class kxWorldScene;
struct kxCollisionCull;
struct kxRenderPass;
struct WorldDrawList;

class kxWorldRenderHooks
{
public:
    virtual ~kxWorldRenderHooks() = default;

    // The view and projection matrices the vehicle light renderer leaves for the shadows; null
    // while there is none (the shadow matrices are then the identity).
    virtual const kxMatrix4* GetShadowView() = 0;
    virtual const kxMatrix4* GetShadowProjection() = 0;
    // The current game's player record: whether there is one, and whether it sits in a car.
    virtual bool HasPlayer() = 0;
    virtual bool PlayerInCar() = 0;
    virtual kxCamera* GetGameCamera() = 0;
    virtual bool IsNetworkClient() = 0;
    virtual void PlaySound3D(const kxString& name, const kxVector3& position, float nearRange, float farRange) = 0;
    // Drops the decals the decal renderer reports as expired.
    virtual void ExpireDecals() = 0;
    // FINDTEXTURE's search strings (upper case); empty when none.
    virtual std::vector<kxString> GetTextureSearch() = 0;
};

// The renderer without a game: no shadows, player, camera, network, sound, decals or search.
class kxHeadlessWorldRenderHooks : public kxWorldRenderHooks
{
public:
    const kxMatrix4* GetShadowView() override { return nullptr; }
    const kxMatrix4* GetShadowProjection() override { return nullptr; }
    bool HasPlayer() override { return false; }
    bool PlayerInCar() override { return false; }
    kxCamera* GetGameCamera() override { return nullptr; }
    bool IsNetworkClient() override { return false; }
    void PlaySound3D(const kxString&, const kxVector3&, float, float) override {}
    void ExpireDecals() override {}
    std::vector<kxString> GetTextureSearch() override { return {}; }
};

// One light set of the shader constants.
struct WorldLightSet
{
    kxColour ambient{0.0f, 0.0f, 0.0f, 1.0f};
    kxVector3 directions[3];
    kxColour diffuse[3];
    kxColour specular[3];
};

class kxWorldRender : public kxEntity
{
    KX_ENTITY_CLASS(kxWorldRender, kxEntity)
public:
    static constexpr int32_t kDynamicVertices = 65536;
    static constexpr int32_t kDynamicIndices = 131072;
    static constexpr float kLeafLifetime = 20.0f;

    // video may be null (no buffers: nothing is copied or drawn).
    kxWorldRender(kxWorldScene* world, kxVideo* video);
    ~kxWorldRender() override;

    void SetHooks(kxWorldRenderHooks* hooks);
    kxWorldRenderHooks& GetHooks() { return *m_hooks; }
    void SetEnvironment(kxEnvironment* environment) { m_environment = environment; }
    // The game screen's static-light block; the static lights are declared and bound there.
    void SetStaticLightBlock(kxShaderParams* block);
    void SetVisibility(kxVisibilitySet* visibility) { m_visibility = visibility; }
    kxVisibilitySet* GetVisibility() const { return m_visibility; }
    kxWorldScene* GetWorld() const { return m_world; }
    kxVideo* GetVideo() const { return m_video; }
    // Binds the world scene's "World" to a transform (stored here, transposed).
    void BindWorldMatrix(const kxMatrix4& transform);

    // lists: another set of draw lists (kxWorldScene::InitDrawLists), or null for the world's
    // own. Only the world's own fill expires the decals.
    void ClearDrawLists(std::vector<WorldDrawList>* lists = nullptr);
    void FillDynamicBuffers(std::vector<WorldDrawList>* lists = nullptr);
    void CopyDynamicGeometry(kxWorldObject& object, int32_t subMesh);
    void UpdateConstants(const kxCamera& camera);
    // "ShadowMatrix" and "ShadowAdjustment" from the matrices the hooks give now (a headlight
    // that has just set up its light camera refreshes them before it draws).
    void UpdateShadowMatrices();
    // lists: another set of draw lists, or null for the world's own.
    void DrawPass(const kxRenderPass& pass, std::vector<WorldDrawList>* lists = nullptr);
    // True when every one of the world's own draw lists with something to draw in the pass
    // draws it opaque and writing depth (kxShader::DrawsOpaque): after DrawPass, a pixel at the
    // far plane is one no batch of the pass covered.
    bool DrawsOpaque(const kxRenderPass& pass);

    virtual void OnGameReset();
    virtual void Update(float dt);
    virtual void OnCollisionCull(kxCollisionCull& cull);

    // --- The dynamic objects that physics moves ---
    void Activate(kxDynamicObject* object);
    void Deactivate(kxDynamicObject* object);
    const std::vector<kxDynamicObject*>& GetActiveObjects() const { return m_active; }
    // A pooled body (velocities zeroed) or a new one.
    kxRigidBody* TakeBody();
    void ReturnBody(kxRigidBody* body);
    // Resets every active object and frees the bodies (the world is going).
    void ReleaseDynamicObjects();
    // Nesting of activations made from within an activation's collision test.
    int32_t activationDepth = 0;

    // --- Values, for tests and the debug views ---
    float fogNearSquared = 0.0f, fogFarSquared = 0.0f, inverseFogRange = 0.0f;
    float minX = 0.0f, minZ = 0.0f, maxX = 0.0f, maxZ = 0.0f, negInverseExtentX = 0.0f, negInverseExtentZ = 0.0f;
    kxVector3 cameraPosition;
    float timer = 0.0f;
    WorldLightSet staticLights, dynamicLights;
    kxMatrix4 shadowMatrix, shadowAdjustment, dirtMapMatrix;
    kxColour fogColour{1.0f, 1.0f, 1.0f, 1.0f};
    float fogRange = 1.0f;
    int32_t dynamicCopies = 0;
    kxDynamicBuffer* GetDynamicVertexBuffer() const { return m_vertices.get(); }
    kxDynamicBuffer* GetDynamicIndexBuffer() const { return m_indices.get(); }

    // The texture-coordinate matrix after view x projection: clip space to render-target
    // texture space, v downwards from the top row, texel centres as the GL device samples them.
    static const kxMatrix4 kShadowTextureAdjust;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
    void DeclareVariables();
    void ComputeLightSet(const std::vector<kxLight>& lights, WorldLightSet& set);
    void BindLightSet(kxShaderParams& block, const WorldLightSet& set, bool declare);
    void DrawFoundTextures(const kxRenderPass& pass);

    kxWorldScene* m_world;
    kxVideo* m_video;
    std::unique_ptr<kxDynamicBuffer> m_vertices;
    std::unique_ptr<kxDynamicBuffer> m_indices;
    std::unique_ptr<kxWorldRenderHooks> m_noHooks;
    kxWorldRenderHooks* m_hooks;
    kxEnvironment* m_environment = nullptr;
    kxShaderParams* m_staticLightBlock = nullptr;
    bool m_staticDeclared = false;
    kxVisibilitySet* m_visibility = nullptr;

    struct WorldDynamicVertex* m_lockedVertices = nullptr;
    int32_t m_vertexCursor = 0, m_indexCursor = 0;

    std::vector<kxDynamicObject*> m_active;
    std::vector<std::unique_ptr<kxRigidBody>> m_bodies; // every body made, owned here
    std::vector<kxRigidBody*> m_freeBodies;

    kxColour m_half{-0.5f, -0.5f, -0.5f, -0.5f};
    kxMatrix4 m_shadowMatrixT, m_shadowAdjustmentT, m_dirtMapT, m_identity, m_world4;
    std::vector<int32_t> m_ids; // variable ids, in the order DeclareVariables lists them
};
