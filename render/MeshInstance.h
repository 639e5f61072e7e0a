// kxMeshInstance: the drawable face of a mesh, and kxStaticMeshInstance, the one every model
// user holds (vehicles, characters, effects, the sky, decorations, mission nodes).
//
// An instance finds or loads its mesh by file name (render/StaticMesh.h: loaded once, shared,
// counted), keeps its own copy of the mesh's nodes and dummies (users move nodes, hide them or
// make them absolute) and draws the visible nodes that take part in a render pass. The
// instance is also the parameter block the mesh's shaders read "World" from; a user may hang
// its own block above it with SetParent (a vehicle's colour, a fade value).
//
// The one thing to know: the destructor is virtual, so an instance may be deleted through any
// of its bases; the last instance of a mesh unlists and deletes the mesh. Draw takes an array
// of matrices because a skeleton hands its bone matrices to it (render/Skeleton.h); a static
// instance draws with the first. Main thread only, after the video device exists.
#pragma once

#include "engine/core/String.h"
#include "engine/math/Math.h"
#include "render/ShaderParams.h"
#include "render/StaticMesh.h"

#include <cstdint>
#include <vector>

class kxMesh;
class kxVideo;

class kxMeshInstance : public kxShaderParams
{
public:
    kxMeshInstance() = default;
    ~kxMeshInstance() override;

    // matrices: count transforms. A static instance draws its nodes at the first (the
    // identity when count is 0); a skinned one moves every vertex by the matrix of its bone.
    virtual void Draw(const kxMatrix4* matrices, int32_t count, int32_t pass, int32_t style) = 0;
    // Draws the nodes that take part in the pass at a transform (style 0 = each shader's
    // current style).
    virtual void DrawAt(const kxMatrix4& transform, int32_t pass, int32_t style) = 0;
    // The passes the instance draws in for a style id: bit n for pass n.
    virtual int32_t GetPassMask(int32_t style) = 0;
    // Whether every shader that draws a shown node in the pass stays behind what is drawn
    // (kxShader::StaysBehind); true when nothing draws in it.
    bool StaysBehind(int32_t pass, int32_t style);

    // 1 for a kxSkinnedMeshInstance: the skeleton then binds its matrices untransposed.
    bool UsesSoftwareSkinning() const { return m_softwareSkinning != 0; }

    std::vector<MeshNode>& GetNodes() { return m_nodes; }
    std::vector<MeshDummy>& GetDummies() { return m_dummies; }
    // The first node / dummy with exactly this name, or null.
    MeshNode* FindNode(const kxString& name);
    MeshDummy* FindDummy(const kxString& name);
    // Model-space box of all node boxes (centre and half extents).
    const kxBox& GetBox() const { return m_box; }
    int32_t GetWorldVariable() const { return m_worldId; }

protected:
    // Instance set-up over a held mesh: "World", node and dummy copies, the box, the flag.
    void SetUp(kxMeshResource* mesh, int32_t softwareSkinning);
    // The pass masks of every part the nodes use and of the instance, for a style id.
    void ComputePassMask(int32_t style);
    // Drops the instance's reference and the shaders' parent; true when it was the last one.
    bool ReleaseResource();
    // Binds the stream set of a batch (vertex buffers, index buffer, format) before the draw.
    virtual void BindStreams(const MeshBatch& batch) = 0;
    // Sets "World" (transposed) and draws the batches of one node that take part in the pass.
    void DrawNode(const MeshNode& node, const kxMatrix4& world, int32_t pass, int32_t style);

    kxMeshResource* m_resource = nullptr;
    int32_t m_worldId = -1;
    kxMatrix4 m_world; // "World" is bound to this, transposed
    std::vector<MeshNode> m_nodes;
    std::vector<MeshDummy> m_dummies;
    std::vector<int32_t> m_partMasks; // per part of the mesh, for the remembered style
    int32_t m_passMask = 0;
    int32_t m_styleId = 0;
    kxBox m_box;
    int32_t m_softwareSkinning = 0;
};

class kxStaticMeshInstance : public kxMeshInstance
{
public:
    // Finds or loads "<fileName>" under the "Models" folder with the given video device.
    // suffix: empty, or (vehicles) "_" followed by the colour skin's name: the mesh then
    // prefers textures named after it.
    kxStaticMeshInstance(kxVideo* video, const kxString& fileName, const kxString& suffix);
    ~kxStaticMeshInstance() override;

    void FindOrLoadMesh(kxVideo* video, const kxString& fileName, const kxString& suffix);
    // Holds the mesh (the one held before is released) and sets the instance up over it.
    void SetMesh(kxMesh* mesh);

    void Draw(const kxMatrix4* matrices, int32_t count, int32_t pass, int32_t style) override;
    void DrawAt(const kxMatrix4& transform, int32_t pass, int32_t style) override;
    int32_t GetPassMask(int32_t style) override;

    // Appends every node's triangles (hidden ones too) in model space: positions merged when
    // exactly equal, three indices per triangle into positions.
    void CollectGeometry(std::vector<kxVector3>& positions, std::vector<int32_t>& indices);

    kxMesh* GetMesh() const { return m_mesh; }

protected:
    void BindStreams(const MeshBatch& batch) override;

private:
    void Release();

    kxMesh* m_mesh = nullptr;
};
