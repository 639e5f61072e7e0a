// kxSkinnedMesh and kxSkinnedMeshInstance: the software-skinning path for characters,
// pedestrians and riders.
//
// A skinned ".KXM" file stores, per vertex, a position, the index of the one bone it follows
// (as a float), a normal and a texture coordinate. When the device cannot skin in its vertex
// programs the owner of a skeleton builds a kxSkinnedMeshInstance instead of a
// kxStaticMeshInstance: its mesh keeps the vertices in memory, draws with "kxSoftSkin.KXS" /
// "kxSoftSkin_Alpha.KXS" in place of "KXSKIN.KXS" / "KXSKIN_ALPHA.KXS", and at every draw
// moves each vertex by its bone's matrix on the processor into a ring buffer (sized by the
// stream's vertices: eight skinnings of it, at most 65536 vertices).
// Skinned meshes are shared by path in a list of their own, apart from the static meshes.
//
// The one thing to know: Draw takes the bone matrices (not transposed) and their count; a
// vertex whose bone index is outside them follows the first matrix (the identity when there is
// none), so DrawAt with its single transform moves the whole mesh by it. Main thread only.
#pragma once

#include "render/MeshInstance.h"
#include "render/StaticMesh.h"

#include <cstdint>
#include <memory>
#include <vector>

class kxDynamicBuffer;

// A source vertex as kept in memory (36 bytes).
struct SkinVertex
{
    kxVector3 position;
    kxVector3 normal;
    int32_t bone = 0;
    float u = 0.0f, v = 0.0f;
};
static_assert(sizeof(SkinVertex) == 36, "SkinVertex is 36 bytes");

struct SoftStream
{
    std::vector<SkinVertex> source;
    int32_t vertexCount = 0;
    std::unique_ptr<kxDynamicBuffer> output; // the ring; none for a stream without vertices
};

struct SkinnedStreamSet
{
    SkinnedStreamSet() = default;
    SkinnedStreamSet(const SkinnedStreamSet&) = delete;
    SkinnedStreamSet& operator=(const SkinnedStreamSet&) = delete;
    ~SkinnedStreamSet();

    kxVertexFormat* format = nullptr; // the fixed output layout
    std::vector<SoftStream> streams;
    kxIndexBuffer* indices = nullptr;
};

class kxSkinnedMesh : public kxMeshResource
{
public:
    // The output ring of a stream holds kRingWindows skinnings of it, at most kRingVertices
    // vertices; a stream without vertices has none. Its vertices are kOutputStride bytes.
    static constexpr int32_t kRingVertices = 65536;
    static constexpr int32_t kRingWindows = 8;
    static constexpr int32_t kOutputStride = 32;
    static int32_t RingVertices(int32_t vertexCount);

    explicit kxSkinnedMesh(kxVideo* video);
    kxSkinnedMesh(kxVideo* video, const kxString& path);
    ~kxSkinnedMesh() override;

    std::vector<std::unique_ptr<SkinnedStreamSet>> streamSets;

    // The shared list of skinned meshes, in load order.
    static std::vector<kxSkinnedMesh*>& SharedList();

protected:
    int32_t StreamSetVertexCount(int32_t set) const override;
    int32_t StreamSetIndexCount(int32_t set) const override;

    bool ReadStreamSet(kxStream& stream) override;
    void ClearStreamSets() override;

private:
    std::vector<int32_t> m_vertexCounts; // per stream set
};

class kxSkinnedMeshInstance : public kxMeshInstance
{
public:
    // fileName is a full data path (the skinned factory has no search folders).
    kxSkinnedMeshInstance(kxVideo* video, const kxString& fileName);
    ~kxSkinnedMeshInstance() override;

    void FindOrLoadMesh(kxVideo* video, const kxString& fileName);
    void SetMesh(kxSkinnedMesh* mesh);

    // Skins every stream with the bone matrices and draws the nodes in the pass; the style
    // is not used (always each shader's current one).
    void Draw(const kxMatrix4* matrices, int32_t count, int32_t pass, int32_t style) override;
    void DrawAt(const kxMatrix4& transform, int32_t pass, int32_t style) override;
    // The mask computed at set-up; the style is not used.
    int32_t GetPassMask(int32_t style) override;

    kxSkinnedMesh* GetMesh() const { return m_mesh; }

protected:
    void BindStreams(const MeshBatch& batch) override;

private:
    void Release();
    void SkinStream(SoftStream& stream, const kxMatrix4* matrices, int32_t count);

    kxSkinnedMesh* m_mesh = nullptr;
};
