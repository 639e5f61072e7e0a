// kxWorldScene: the world of the game screen, and the nine loading steps that read it from
// "Maps\World.KXW".
//
// The game screen calls the steps in order (LoadSteps) once per frame while the loading
// screen shows, each with the shared sub-step counter; a step reads the next slice of its
// section, returns its progress 0..1 and exactly 1.0 when its section is done, whereupon the
// caller moves to the next step and sets the counter back to 0. The scene owns what the
// steps build: the collision geometry, the node graphs, the stream sets, materials and object
// meshes, the static and dynamic world objects with their attachments, the mission helpers and
// the entities the world services made for it. It is also the shader-parameter root of every
// material.
//
// Every frame of a game the scene runs the fixed-step loop (FixedStep: whole ticks of 1/75 s by
// default, each the input step, the physics pass and step, kxUpdate and kxFinalUpdate) and
// hands out the kxRender passes of the render order (world/WorldSceneFrame.cpp).
//
// The one thing to know: every count, index and range of the file is checked before it sizes
// or selects anything. A damaged file logs "%s is not a valid world" once, everything loaded
// so far leaves the game scene and is freed, the stream is dropped, and every later step
// returns 1.0 at once: the game goes on with an empty world. Main thread only.
#pragma once

#include "engine/core/String.h"
#include "engine/physics/PhysicsWorld.h"
#include "render/ShaderParams.h"
#include "world/NodeGraphs.h"
#include "world/WorldGeometry.h"
#include "world/WorldMessages.h"
#include "world/WorldObject.h"
#include "world/WorldRecords.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class kxCamera;
class kxAmbientSound;
class kxDecoObject;
class kxEntity;
class kxEnvironment;
class kxLightDecal;
class kxPhysicsSpace;
class kxScene;
class kxStream;
class kxTexture;
class kxTLGroup;
class kxTrafficSignal;
class kxVideo;
class kxVisibilitySet;
class kxWorldRender;
class kxLightEffects;
class kxMeshInstance;
class kxWorldServices;

// A 32-byte vertex of the dynamic geometry.
struct WorldDynamicVertex
{
    kxVector3 position;
    kxVector3 normal;
    float u = 0.0f, v = 0.0f;
};
static_assert(sizeof(WorldDynamicVertex) == 32, "dynamic vertices are 32 bytes in the world file");

// The ids of the three matrices every renderer of the world sets ("World" per object, "View"
// and "Proj" per view); -1 until the first world scene declares them.
extern int32_t g_kxWorldMatrixVariable;
extern int32_t g_kxViewMatrixVariable;
extern int32_t g_kxProjMatrixVariable;

// What one fixed tick drives besides the physics: the game screen's input step and its two
// update channels. The game screen implements it; tests record the calls.
class kxTickReceiver
{
public:
    virtual ~kxTickReceiver() = default;
    // The engine's input step; the screen's Input broadcasts kxUserInput.
    virtual void StepInput(float tick) = 0;
    virtual void BroadcastUpdate(float tick) = 0;
    virtual void BroadcastFinalUpdate(float tick) = 0;
    // True when the input step stopped the game (paused it, or it holds at its start): the rest
    // of the tick and the frame's other ticks do not run.
    virtual bool TicksStopped() const { return false; }
    // The engine's frame counter, for the world geometry's per-frame step.
    virtual int32_t GetFrameCounter() const { return 0; }
};

// Damage kinds (kxDamageMessage, world/WorldMessages.h) by target class: 0 (unused), 1
// characters and pedestrians, 2 cars and bosses. The amount times the table entry; a kind or
// class outside the table (a peer may send any kind) does no damage.
float ScaleDamage(float amount, int32_t kind, int32_t targetClass);

class kxWorldScene : public kxShaderParams
{
public:
    using LoadStep = float (kxWorldScene::*)(int32_t& counter);
    static constexpr int32_t kStepCount = 9;
    // Larger boxes are damage: the world's bounds, and an object's collision box (half sizes,
    // units; the centre of the bounds within the same distance of the origin).
    static constexpr float kMaxWorldExtent = 1.0e6f;
    static constexpr float kMaxObjectExtent = 1.0e5f;
    // The steps in the order the game screen runs them.
    static const std::array<LoadStep, kStepCount>& LoadSteps();

    // services may be null (nothing is built around the world's own records).
    kxWorldScene(kxScene* gameScene, kxVideo* video, kxWorldServices* services);
    ~kxWorldScene() override;
    kxWorldScene(const kxWorldScene&) = delete;
    kxWorldScene& operator=(const kxWorldScene&) = delete;

    // The halos and ground lights of the services; none draws nothing.
    kxLightEffects* GetLightEffects();
    // What the world was given to reach the layers above it (headless ones when none).
    kxWorldServices& GetServices() { return *m_services; }

    void SetPath(const kxString& path) { m_path = path; }
    const kxString& GetPath() const { return m_path; }

    // The nine steps.
    float OpenWorldFile(int32_t& counter);
    float LoadCollision(int32_t& counter);
    float LoadNodeGraphs(int32_t& counter);
    float LoadRenderGeometry(int32_t& counter);
    float LoadMaterials(int32_t& counter);
    float LoadObjectMeshes(int32_t& counter);
    float LoadStaticObjects(int32_t& counter);
    float LoadDynamicObjects(int32_t& counter);
    float LoadMissionHelpers(int32_t& counter);

    // Runs every step to its end (tools, tests and benchmarks).
    void LoadAll();

    // Drops the stream and everything loaded: the empty world.
    void ClearWorld();

    bool HasStream() const { return m_stream != nullptr; }
    bool Failed() const { return m_failed; }

    kxPhysicsWorld& GetPhysicsWorld() { return m_physics; }
    kxWorldGeometry* GetGeometry() const { return m_geometry.get(); }
    const kxBox& GetBounds() const { return m_bounds; }
    kxNodeGraphs& GetGraphs() { return m_graphs; }
    const std::vector<HitSoundSet*>& GetHitSoundSets() const { return m_hitSoundSets; }

    kxVertexFormat* GetDynamicFormat() const { return m_dynamicFormat.get(); }
    const std::vector<WorldDynamicVertex>& GetDynamicVertices() const { return m_dynamicVertices; }
    const std::vector<int32_t>& GetDynamicIndices() const { return m_dynamicIndices; }
    const std::vector<std::unique_ptr<VertexStreamSet>>& GetStreamSets() const { return m_streamSets; }
    const std::vector<WorldMaterial>& GetMaterials() const { return m_materials; }
    const std::vector<WorldDrawList>& GetDrawLists() const { return m_drawLists; }
    std::vector<WorldDrawList>& GetDrawLists() { return m_drawLists; }
    // A set of draw lists of its own for another view (a headlight's): one empty list per
    // material, with the material's shader.
    void InitDrawLists(std::vector<WorldDrawList>& lists) const;
    // Where visible world objects queue their meshes: the world's own lists, or while another
    // view gathers, that view's set (null puts the world's own back).
    void SetQueueLists(std::vector<WorldDrawList>* lists) { m_queueLists = lists; }
    std::vector<WorldDrawList>& GetQueueLists() { return m_queueLists ? *m_queueLists : m_drawLists; }
    const std::vector<ObjectMesh>& GetObjectMeshes() const { return m_meshes; }
    std::vector<kxWorldObject>& GetStaticObjects() { return m_staticObjects; }
    const std::vector<std::unique_ptr<kxDynamicObject>>& GetDynamicObjects() const { return m_dynamicObjects; }
    kxPhysicsSpace* GetDynamicSpace() const { return m_dynamicSpace.get(); }
    const std::vector<kxLightDecal*>& GetLamps() const { return m_lamps; }
    const std::vector<kxTLGroup*>& GetTrafficLightGroups() const { return m_groups; }
    const std::vector<MissionHelper>& GetMissionHelpers() const { return m_helpers; }
    // Decorations taken into the game (three nodes or more, all inside the decoration graph).
    int32_t GetDecorationCount() const { return m_decorationCount; }
    const std::vector<kxDecoObject*>& GetDecorations() const { return m_decorations; }
    const std::vector<kxAmbientSound*>& GetAmbientSounds() const { return m_ambientSounds; }
    int32_t GetOwnedEntityCount() const { return static_cast<int32_t>(m_ownedEntities.size()); }
    // The world renderer (an entity of the game scene from step 8 on) and the visibility set
    // (the game scene's render listener); both live as long as the world scene.
    kxWorldRender* GetRenderer() const { return m_render.get(); }
    kxVisibilitySet* GetVisibility() const { return m_visibility.get(); }
    // Whether "Maps\World.KXV" (the path with ".KXV") exists; asked once, at step 9.
    bool HasVisibilityFile() const { return m_visibilityFileExists; }

    // --- The frame (world/WorldSceneFrame.cpp) ---

    static constexpr float kDefaultTickRate = 75.0f;
    // A faster rate would spend a frame of one second on more ticks than any machine runs.
    static constexpr float kMaxTickRate = 1000.0f;

    // Runs the ticks that frameTime (seconds, capped at 1.0; NaN counts as 1.0) pays for, then
    // the world geometry's per-frame step.
    void FixedStep(kxCamera* camera, float frameTime, kxTickReceiver& receiver);
    // Ticks per second. A rate of 0 or below (or NaN) would never end the loop: refused with a
    // log line (false); rates above kMaxTickRate are capped.
    bool SetTickRate(float ticksPerSecond);
    float GetTickRate() const { return m_tickRate; }
    float GetTickLength() const { return 1.0f / m_tickRate; }
    // What is left of the simulated time (zero or negative after a frame's ticks).
    float GetTickAccumulator() const { return m_tickAccumulator; }
    void SetTickAccumulator(float seconds) { m_tickAccumulator = seconds; }

    // The sky when asked, then the world renderer's constants for the render camera.
    void RenderWorld(bool sky);
    // The game's world view: RenderWorld, then RenderPasses, with the sky filled in behind the
    // town rather than first. Drawn right after the world batches of the first pass, at the far
    // plane under the depth test, the sky takes only the pixels the town's geometry left empty
    // (most of the picture is town), and every draw after it finds the picture the sky drawn
    // first gives. That holds while those batches are opaque and write depth
    // (kxWorldRender::DrawsOpaque) and while the sky writes no depth and tests it less or equal
    // (kxEnvironment::SkyStaysBehind): a sky that writes depth hides what lies beyond its dome,
    // one drawn whatever the depth covers the town. Otherwise the sky goes first as RenderWorld
    // draws it.
    void RenderView(kxCamera* camera, int32_t first, int32_t count);
    // RenderWorld with the sky, RenderPasses, DrawNodeGraphs (the off-screen views).
    void RenderFull(kxCamera* camera, int32_t first, int32_t count);
    // With showNodes: the road graph in red, the traffic graph in white, the path graph.
    void DrawNodeGraphs();
    // One kxRender per pass p of first .. first + count - 1, {camera, p, 1 << p, style 0}.
    void RenderPasses(kxCamera* camera, int32_t first, int32_t count);
    // The pass for a prepared payload and an explicit list of entities instead of the render
    // list's (a car's own passes); lists: the world batches of another set of draw lists
    // (a headlight's view), or null for the world's own.
    void RenderObjects(kxRenderPass& pass, const std::vector<kxEntity*>& entities,
                       std::vector<WorldDrawList>* lists = nullptr);

    // The unit box the visibility compile draws traffic nodes with (the game screen's model).
    void SetUnitBox(kxMeshInstance* unitBox) { m_unitBox = unitBox; }
    kxMeshInstance* GetUnitBox() const { return m_unitBox; }

    kxTexture* GetCubeMap() const { return m_cubeMap.get(); }
    // The area's sky, lights and fog (the game screen's); the renderer is given it too.
    void SetEnvironment(kxEnvironment* environment);
    kxEnvironment* GetEnvironment() const { return m_environment; }

    // Multiplies the tick given to the physics step (not the kxUpdate payload).
    float physicsTimeFactor = 1.0f;
    // The camera of the sky, the world geometry and the world renderer: the game camera.
    kxCamera* renderCamera = nullptr;
    // Draw the road, traffic and path graphs (SHOWNODES).
    bool showNodes = false;

    // The lamp thinning: lamps with more than three neighbours within 75 units lose their
    // ground lights.
    static void ThinLamps(const std::vector<kxLightDecal*>& lamps);

private:
    // The world's shader variables and the textures they bind.
    void DeclareShaderVariables();
    // The pass to the world renderer's draw lists, then to the entities.
    void DrawPass(kxRenderPass& pass, const std::vector<kxEntity*>* entities,
                  std::vector<WorldDrawList>* lists = nullptr);
    void DrawWorldBatches(kxRenderPass& pass, std::vector<WorldDrawList>* lists);
    // The decals and the render list's entities of the pass, or the entities given.
    void DrawPassEntities(kxRenderPass& pass, const std::vector<kxEntity*>* entities);
    void DrawRenderList(kxRenderPass& pass);
    void DrawSky();
    void DrawSkyBehind();
    void DrawWorldView();
    void DrawGraph(const std::vector<RoadNode>& graph, const kxColour& colour);
    void DrawPathGraph();

    // Logs "%s is not a valid world" and clears the world.
    float Invalid();
    // True when count records of at least bytesPerRecord bytes can follow.
    bool CountFits(int32_t count, int64_t bytesPerRecord);
    // A box read from the file that the physics can take: finite, its half sizes between 0 and
    // maxExtent, its centre no further than that from the origin.
    static bool IsSoundBox(const kxBox& box, float maxExtent);
    bool ReadRoadGraph(std::vector<RoadNode>& graph);
    bool ReadLinks(std::vector<int32_t>& links, int32_t nodeCount);
    bool ReadStreamSet(VertexStreamSet& set);
    bool ReadMaterial(WorldMaterial& material);
    bool ReadObjectMesh(ObjectMesh& mesh);
    bool MakeLeafBuffer(ObjectMesh& mesh, SubMesh& subMesh);
    bool ReadStaticObject(kxWorldObject& object);
    bool ReadDynamicObject(kxDynamicObject& object);
    bool BuildAroundDynamicObject(kxDynamicObject& object, const kxString& secondName);
    void BuildLamp(kxDynamicObject& object, bool decalMark, bool flareMark);
    void BuildTrafficSignal(kxDynamicObject& object);
    void ApplyMissionHelperRule(const MissionHelper& helper, uint32_t& hookerSeed, int32_t hookerKinds);
    void NameDropPoints();
    // Adds an entity the world owns to the game scene.
    void Adopt(std::unique_ptr<kxEntity> entity);
    // Progress of a sliced step: (counter / count) x 0.9 after a full slice.
    static float SliceProgress(int32_t handled, int32_t counter, int32_t count, int32_t limit);

    kxScene* m_gameScene;
    kxVideo* m_video;
    kxEnvironment* m_environment = nullptr;
    kxWorldServices* m_services;
    std::unique_ptr<kxWorldServices> m_noServices;
    kxMeshInstance* m_unitBox = nullptr;
    kxString m_path;
    std::unique_ptr<kxStream> m_stream;
    bool m_failed = false;
    bool m_visibilityFileExists = false;

    kxPhysicsWorld m_physics;
    kxShowCollisionCommand m_showCollision;
    std::unique_ptr<kxWorldGeometry> m_geometry;
    kxBox m_bounds;
    kxNodeGraphs m_graphs;
    std::vector<std::unique_ptr<HitSoundSet>> m_hitSoundStore;
    std::vector<HitSoundSet*> m_hitSoundSets;
    int32_t m_decorationCount = 0;
    std::vector<kxDecoObject*> m_decorations;
    std::vector<kxAmbientSound*> m_ambientSounds;

    std::unique_ptr<kxVertexFormat> m_dynamicFormat;
    std::vector<WorldDynamicVertex> m_dynamicVertices;
    std::vector<int32_t> m_dynamicIndices;
    std::vector<std::unique_ptr<VertexStreamSet>> m_streamSets;
    std::vector<WorldMaterial> m_materials;
    std::vector<WorldDrawList> m_drawLists;
    std::vector<WorldDrawList>* m_queueLists = nullptr;
    std::vector<ObjectMesh> m_meshes;
    int32_t m_sectionCount = 0; // the count of the section being read in slices
    std::vector<kxWorldObject> m_staticObjects;
    std::vector<std::unique_ptr<kxDynamicObject>> m_dynamicObjects;
    std::unique_ptr<kxPhysicsSpace> m_dynamicSpace;
    std::vector<std::unique_ptr<kxObjectAttachment>> m_attachments;
    std::vector<kxLightDecal*> m_lamps;
    std::vector<kxTLGroup*> m_groups;
    std::vector<MissionHelper> m_helpers;
    std::vector<std::unique_ptr<kxEntity>> m_ownedEntities;

    // The fixed-step loop's state survives from game to game, as the scene does.
    float m_tickAccumulator = 0.0f;
    float m_tickRate = kDefaultTickRate;
    std::vector<std::unique_ptr<kxTexture>> m_worldTextures;
    std::unique_ptr<kxTexture> m_cubeMap;
    // Last: they go first, while the objects and the physics world they refer to still exist.
    std::unique_ptr<kxVisibilitySet> m_visibility;
    std::unique_ptr<kxWorldRender> m_render;
};
