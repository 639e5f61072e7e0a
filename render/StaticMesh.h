// kxMesh: a model read from a ".KXM" file, loaded once per name and shared by its instances.
//
// A mesh holds vertex and index buffers (grouped in stream sets), materials (a shader instance
// with its parameters and the textures it loaded), parts (lists of triangle batches with a
// model-space box), named nodes that place parts, and named dummy points. kxMeshResource is
// what the static mesh (kxMesh, here) and the skinned mesh (render/SkinnedMesh.h) share; the
// materials, parts, nodes and dummies are read by the same code for both.
//
// Users never hold a mesh directly: they hold a kxStaticMeshInstance (render/MeshInstance.h),
// which finds or loads the mesh and counts itself in the mesh's reference count.
//
// The one thing to know: every count, index and range in the file is checked while it is read;
// a file that fails any check logs "%s is not a valid mesh" and leaves an empty mesh, which
// stays in the shared list so that later users of the name share it without reading again.
// Main thread only.
#pragma once

#include "engine/core/String.h"
#include "engine/math/Math.h"
#include "render/VertexFormat.h"

#include <cstdint>
#include <memory>
#include <vector>

class kxIndexBuffer;
class kxShader;
class kxStream;
class kxTexture;
class kxVertexBuffer;
class kxVertexFormat;
class kxVideo;

struct MaterialParameter
{
    kxString name;
    int32_t type = 0;           // 1 = texture name, anything else = raw value
    std::vector<uint8_t> value; // raw values only; bound by pointer, so never resized after
};

struct MeshMaterial
{
    MeshMaterial() = default;
    MeshMaterial(const MeshMaterial&) = delete;
    MeshMaterial& operator=(const MeshMaterial&) = delete;
    ~MeshMaterial();

    kxString name; // the shader file name, upper-cased
    std::vector<MaterialParameter> parameters;
    std::vector<kxTexture*> textures; // loaded by this material, deleted with it
    kxShader* shader = nullptr;       // owned
};

struct MeshBatch
{
    int32_t streamSet = 0;
    kxShader* shader = nullptr; // the material's, not owned; null for material -1
    int32_t indexFirst = 0, indexCount = 0;
    int32_t vertexFirst = 0, vertexCount = 0;
};

struct MeshPart
{
    kxBox box; // model space
    std::vector<MeshBatch> batches;
};

// One placed part; every instance has its own copy of the mesh's nodes.
struct MeshNode
{
    kxString name;
    kxVector3 position;
    kxQuaternion rotation;
    kxVector3 third; // kept as read, for users
    kxString secondName;
    int32_t part = 0;    // index into the mesh's parts (checked when read)
    kxBox box;           // the part's box moved by the node's placement
    bool hidden = false; // a hidden node is not drawn
    bool follow = true;  // combine the placement with the instance transform (0: absolute)
    int32_t attachment = 0;
};

struct MeshDummy
{
    kxString name;
    kxVector3 first;
    kxVector3 second;
};

struct VertexStreamSet
{
    VertexStreamSet() = default;
    VertexStreamSet(const VertexStreamSet&) = delete;
    VertexStreamSet& operator=(const VertexStreamSet&) = delete;
    ~VertexStreamSet();

    kxVertexFormat* format = nullptr;
    std::vector<kxVertexBuffer*> streams;
    kxIndexBuffer* indices = nullptr;
    int32_t vertexCount = 0;
    int32_t indexCount = 0; // also without buffers (no video device)
};

// What the static and the skinned mesh share.
class kxMeshResource
{
public:
    kxMeshResource(kxVideo* video, kxString name) : video(video), name(std::move(name)) {}
    kxMeshResource(const kxMeshResource&) = delete;
    kxMeshResource& operator=(const kxMeshResource&) = delete;
    virtual ~kxMeshResource();

    int32_t referenceCount = 0;
    kxVideo* video;
    kxString name; // the found path followed by the texture suffix: the key of the shared list
    std::vector<std::unique_ptr<MeshMaterial>> materials;
    std::vector<MeshPart> parts;
    std::vector<MeshNode> nodes;
    std::vector<MeshDummy> dummies;

    int32_t GetStreamSetCount() const { return m_streamSetCount; }

protected:
    // How materials choose their shader and their textures.
    struct MaterialRules
    {
        bool softSkinShaders = false; // "KXSKIN.KXS" -> "kxSoftSkin.KXS" and the alpha one
        kxString textureSuffix;       // tried before the stored texture name
        bool trySuffixedTexture = true;
    };

    // Reads the file in order: header, stream sets (each through ReadStreamSet), materials,
    // parts, nodes and dummies. A file that is not a mesh logs its line and leaves the mesh
    // empty; a damaged one logs "%s is not a valid mesh" and empties what was read.
    void ReadFile(const kxString& path, const MaterialRules& rules);
    // Reads the next stream set and appends it; false when the file is damaged.
    virtual bool ReadStreamSet(kxStream& stream) = 0;
    virtual void ClearStreamSets() = 0;
    // Drops everything read (materials, parts, nodes, dummies); derived classes drop their
    // stream sets themselves.
    void ClearSections();
    // Reads an index list into a new index buffer; false when an index is outside the
    // vertices.
    kxIndexBuffer* ReadIndexBuffer(kxStream& stream, int32_t vertexCount, bool& ok);
    // Sizes of stream set s for the range checks of the batches.
    virtual int32_t StreamSetVertexCount(int32_t set) const = 0;
    virtual int32_t StreamSetIndexCount(int32_t set) const = 0;

    int32_t m_streamSetCount = 0;

private:
    // The header: "KX2", type 3, version. False (logged) when the file is not a mesh.
    bool ReadHeader(kxStream& stream, const kxString& path, int32_t& version);
    // Materials, parts, nodes and dummies, after the stream sets. False when the file is
    // damaged or names something that does not exist.
    bool ReadSections(kxStream& stream, const kxString& path, int32_t version, const MaterialRules& rules);
    bool ReadMaterial(kxStream& stream, MeshMaterial& material, const MaterialRules& rules);
    bool ReadParts(kxStream& stream, const kxString& path, int32_t version);
};

// The static mesh.
class kxMesh : public kxMeshResource
{
public:
    // An empty mesh (a file that was not found).
    kxMesh(kxVideo* video);
    // Reads path; the name (and the key of the shared list) is path followed by suffix.
    kxMesh(kxVideo* video, const kxString& path, const kxString& suffix);
    ~kxMesh() override;

    std::vector<std::unique_ptr<VertexStreamSet>> streamSets;

    // The shared list of static meshes, in load order.
    static std::vector<kxMesh*>& SharedList();

protected:
    int32_t StreamSetVertexCount(int32_t set) const override;
    int32_t StreamSetIndexCount(int32_t set) const override;
    bool ReadStreamSet(kxStream& stream) override;
    void ClearStreamSets() override;
};
