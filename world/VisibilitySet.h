// kxVisibilitySet: the grid of visibility blocks over the city, and the world scene's render
// listener.
//
// Each block lists the world entities that can be seen from inside it and the traffic-graph
// nodes visible from it. Each frame the game screen asks for the camera's block
// (GatherVisible): only that block's entities, the tested entities and the occluders receive
// kxVisTest, and the answers sort them into "drawn elsewhere" (world objects, which queue their
// meshes for the world renderer) and "to render" (RenderVisible sends kxRender to those and to
// the always-drawn entities). The lists come from "Maps\World.KXV" (Read), or are built by the
// test-mode command VISCOMPILE, which draws the city from four cameras per block with occlusion
// queries (Compile) and writes the file (Write).
//
// As a scene listener attached to the game scene it sorts every entity added there: entities
// that answer kxOcclusionData are left to the grid, those answering kxVisTest are tested every
// frame, those answering only kxRender are always drawn. An entity that leaves the scene leaves
// the lists at the next use of them, together with the others that left meanwhile: ending a
// mission takes thousands of nodes out in one broadcast, and a search of the lists for each
// would cost the square of their number.
//
// The one thing to know: the block index is x cell x nz + z cell, nx and nz computed from the
// split count and the bounds; every read of the grid checks that the block array has exactly
// nx x nz entries, and a file that disagrees is refused. Entities are held by pointer and must
// leave the set (Reset) before the world that owns them goes. Main thread only.
#pragma once

#include "engine/math/Math.h"
#include "engine/scene/SceneListener.h"
#include "render/Video.h"

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

class kxCamera;
class kxEntity;
class kxMeshInstance;
class kxMLP;
class kxPhysicsObject;
class kxPhysicsWorld;
class kxScene;
class kxShaderParams;
class kxString;
struct kxRenderPass;
struct RoadNode;

struct VisBlock
{
    kxBox box;
    std::vector<kxEntity*> entities; // null entries stand for ids the scene did not hold
    std::vector<int32_t> nodes;      // traffic-graph node indices
};

// The two output lists of GatherVisible.
struct VisLists
{
    std::vector<kxEntity*> drawnElsewhere; // in view, drawn another way (list A)
    std::vector<kxEntity*> toRender;       // in view, wants kxRender (list B)
};

// The process-wide settings of the compile and the grid (console settings in test mode).
struct VisibilitySettings
{
    int32_t splitCount = 80;       // SPLITCOUNT: cells on the shorter side of the world
    float viewDistance = 10000.0f; // VIEWDISTANCE: far distance of the compile cameras
    float fieldOfView = 100.0f;    // the empty-named command: degrees
    float offsetScale = 0.8f;      // OFFSETSCALE: camera offset as a fraction of the half extents
};
VisibilitySettings& GetVisibilitySettings();

// What the compile draws with, handed in by the world scene.
struct VisCompileContext
{
    kxVideo* video = nullptr;
    kxShaderParams* params = nullptr; // the world scene's block: "View" and "Proj"
    kxPhysicsObject* worldGeometry = nullptr;
    const std::vector<RoadNode>* trafficNodes = nullptr;
    kxMeshInstance* unitBox = nullptr; // null: node queries draw nothing
};

// What the last compile did, for its closing log line and for callers that report it.
struct VisCompileSummary
{
    int32_t blocks = 0;
    int32_t ignoredBlocks = 0; // no world geometry under them
    int32_t missedBlocks = 0;  // some query never answered
    int32_t entitiesSeen = 0;  // listed through a query (not standing inside the block), over all blocks
    int32_t nodesListed = 0;   // over all blocks
    double seconds = 0.0;
};

class kxVisibilitySet : public kxSceneListener
{
public:
    // Grid limits: a split count outside 1..kMaxSplitCount, or a grid of more than
    // kMaxBlocks blocks, is refused.
    static constexpr int32_t kMaxSplitCount = 1000;
    static constexpr int64_t kMaxBlocks = 1 << 20;

    // gameScene: where Read looks the stored entity ids up.
    explicit kxVisibilitySet(kxScene* gameScene);
    ~kxVisibilitySet() override;

    // --- Listener ---
    void Offer(kxEntity* entity) override;
    void WithdrawIfAccepted(kxEntity* entity) override;
    bool Withdraw(kxEntity* entity) override;
    void Clear() override {}
    int32_t Broadcast(int32_t, void*, int32_t, int32_t) override { return 0; }

    void AddOccluder(kxEntity* entity);
    // An entity of the world (a world object, a standing pedestrian) that a world loaded without
    // the file makes an occluder. The compile takes these whether or not a file gave the lists,
    // so a world that read the file compiles the same lists as one that did not. Lowers the id
    // base like AddOccluder.
    void AddWorldEntity(kxEntity* entity);
    const std::vector<kxEntity*>& GetWorldEntities() const { return m_worldEntities; }
    void AddTested(kxEntity* entity);
    void RemoveTested(kxEntity* entity);
    // An entity left its place (a knocked-over object): tested every frame from now on, unless
    // it is already tested or an occluder.
    void NoteMoved(kxEntity* entity);
    void SetIdBase(int32_t id) { m_idBase = id; }
    int32_t GetIdBase() const { return m_idBase; }
    // Forgets every entity and block (the world is going).
    void Reset();

    // --- Grid ---
    // False (with a log line, and no blocks) for zero or non-finite extents or a split count
    // or block count outside the limits.
    bool SetupGrid(const kxBox& bounds);
    // nx and nz for a split count over bounds; false when outside the limits.
    static bool GridSize(int32_t split, const kxBox& bounds, int32_t& nx, int32_t& nz);
    // The camera's block index, or -1 when it stands outside the grid.
    int32_t BlockAt(const kxVector3& position) const;
    void GatherVisible(kxCamera* camera, int32_t value0, int32_t value1, VisLists* out = nullptr);
    void RenderVisible(kxRenderPass& pass, VisLists* lists = nullptr);
    void DrawBlocks(kxVideo* video, const kxCamera& camera);
    // The world's box; the grid's size follows when the blocks fit the split count over it.
    void SetBounds(const kxBox& bounds);

    // --- Files ---
    // Reads a ".KXV" file. False when it was refused: too short or without "KX2" (the set is
    // unchanged), or damaged (a count beyond the file, a block count other than nx x nz, a node
    // index outside 0..trafficNodeCount-1, a stored id base more than an int32 away from the
    // set's: logged, and the set has no blocks).
    bool Read(const kxString& name, int32_t trafficNodeCount);
    // Writes version 3; merge first gives each inner block its eight neighbours' entities.
    bool Write(const kxString& name, bool merge);
    // As Write, except that a set whose blocks list no entity leaves a file that lists some as it
    // is (logged, false): a compile that saw nothing must not wipe the town's lists.
    bool WriteCompiled(const kxString& name, bool merge);
    // Whether some block of the ".KXV" file lists an entity (false for no file or a damaged one).
    static bool FileListsEntities(const kxString& name);
    bool ListsAnyEntity() const;
    void MergeNeighbours();

    // --- Compile ---
    void Compile(const VisCompileContext& context);
    // The compile context VISCOMPILE uses (set by the world scene).
    void SetCompileContext(const VisCompileContext& context) { m_context = context; }
    const VisCompileContext& GetCompileContext() const { return m_context; }
    const VisCompileSummary& GetCompileSummary() const { return m_summary; }
    // Registers SPLITCOUNT, VIEWDISTANCE, the empty-named field-of-view command, OFFSETSCALE and
    // VISCOMPILE with owner (the game screen, in test mode).
    void RegisterCommands(kxMLP* owner);

    const std::vector<VisBlock>& GetBlocks() const { return m_blocks; }
    std::vector<VisBlock>& GetBlocks() { return m_blocks; }
    const std::vector<kxEntity*>& GetOccluders() const { return m_occluders; }
    // These three first let the entities that left go.
    const std::vector<kxEntity*>& GetTested();
    const std::vector<kxEntity*>& GetAlwaysDrawn();
    const VisLists& GetLists();
    const kxBox& GetBounds() const { return m_bounds; }
    int32_t GetSplitCount() const { return m_splitCount; }
    int32_t GetGridX() const { return m_nx; }
    int32_t GetGridZ() const { return m_nz; }

private:
    struct Candidate;
    class Query;

    void CompileBlock(int32_t b, const std::vector<Candidate>& candidates);
    void RenderSector(const kxCamera& camera, int32_t b, const std::vector<Candidate*>& outside);
    void OcclusionPass(const kxCamera& camera, int32_t pass, int32_t b, const std::vector<Candidate*>& outside);
    // Takes every query off the device, finished or not, and empties the list.
    void DropQueries();
    // Takes the entities that left out of the tested, always-drawn and last gathered lists.
    void Settle();

    kxScene* m_gameScene;
    VisLists m_lists;
    std::vector<VisBlock> m_blocks;
    std::vector<kxEntity*> m_occluders;
    std::vector<kxEntity*> m_worldEntities;
    std::vector<kxEntity*> m_tested;
    std::vector<kxEntity*> m_alwaysDrawn;
    // Entities that left the scene and are still in the lists until Settle.
    std::unordered_set<const kxEntity*> m_leaving;
    kxBox m_bounds;
    int32_t m_splitCount = 0;
    int32_t m_nx = 0, m_nz = 0;
    int32_t m_idBase = 10000000;

    VisCompileContext m_context;
    VisCompileSummary m_summary;
    std::vector<std::unique_ptr<Query>> m_queries; // stable: the device holds pointers to them
    kxMatrix4 m_view, m_projection;                // bound by pointer during the compile
    struct Commands;
    std::unique_ptr<Commands> m_commands;
};
