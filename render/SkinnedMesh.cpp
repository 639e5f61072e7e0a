/*
 * Skins meshes on the CPU: vertices read from a file stay in memory, and each drawn pass
 * transforms them by their bone's matrix into dynamic vertex buffers. Instances find their mesh
 * through a shared list, so a file already in use is not read again, and releasing the last use
 * takes the mesh off the list and deletes it. Skinning has to come before the nodes are drawn,
 * because it fills each buffer and selects the part that the draws read.
 */
#include "render/SkinnedMesh.h"

#include "engine/core/Log.h"
#include "engine/files/FileSource.h"
#include "engine/files/ResourceFactory.h"
#include "engine/files/Stream.h"
#include "render/Shader.h"
#include "render/VertexBuffer.h"
#include "render/Video.h"

#include <algorithm>
#include <cstring>

namespace
{

// Nine floats per vertex: position, bone number, normal and texture coordinates, 9 x 4 = 36 bytes.
// The 5 below is a stream's leading byte plus its 4-byte stride.
constexpr int32_t kFileStride = 36;
constexpr int64_t kStreamMinBytes = 5;

} // namespace

// --- kxSkinnedMesh ---------------------------------------------------------------------

SkinnedStreamSet::~SkinnedStreamSet()
{
    delete format;
    delete indices;
}

std::vector<kxSkinnedMesh*>& kxSkinnedMesh::SharedList()
{
    static std::vector<kxSkinnedMesh*> list;
    return list;
}

int32_t kxSkinnedMesh::RingVertices(int32_t vertexCount)
{
    // Room for several skinned copies, up to a fixed limit. The product is formed in 64 bits so
    // that a large vertex count cannot overflow before the limit applies.
    return static_cast<int32_t>(std::min<int64_t>(kRingVertices, static_cast<int64_t>(vertexCount) * kRingWindows));
}

kxSkinnedMesh::kxSkinnedMesh(kxVideo* video) : kxMeshResource(video, kxString()) {}

kxSkinnedMesh::kxSkinnedMesh(kxVideo* video, const kxString& path) : kxMeshResource(video, path)
{
    MaterialRules rules;
    rules.softSkinShaders = true;
    rules.trySuffixedTexture = false;
    ReadFile(path, rules);
}

kxSkinnedMesh::~kxSkinnedMesh()
{
    ClearSections();
}

int32_t kxSkinnedMesh::StreamSetVertexCount(int32_t set) const
{
    return m_vertexCounts[static_cast<size_t>(set)];
}

int32_t kxSkinnedMesh::StreamSetIndexCount(int32_t set) const
{
    const kxIndexBuffer* indices = streamSets[static_cast<size_t>(set)]->indices;
    return indices ? indices->GetIndexCount() : 0;
}

void kxSkinnedMesh::ClearStreamSets()
{
    // The two lists run in parallel, one count per set, and must be cleared together.
    streamSets.clear();
    m_vertexCounts.clear();
}

bool kxSkinnedMesh::ReadStreamSet(kxStream& stream)
{
    streamSets.push_back(std::make_unique<SkinnedStreamSet>());
    m_vertexCounts.push_back(0);
    SkinnedStreamSet& set = *streamSets.back();
    int32_t& vertexCount = m_vertexCounts.back();
    // The file's own element list describes the hardware-skinning layout; this path draws
    // its own output layout instead.
    const int32_t elementCount = stream.ReadInt32();
    if (!stream.CheckCount(elementCount, 8))
        return false;
    stream.Skip(elementCount * 8);
    set.format = video->CreateVertexFormat(PositionNormalTexCoordElements());

    vertexCount = stream.ReadInt32();
    const int32_t streamCount = stream.ReadInt32();
    // Every stream is skinned whole into its ring, so it must fit in it.
    if (vertexCount < 0 || vertexCount > kRingVertices || !stream.CheckCount(streamCount, kStreamMinBytes))
        return false;
    set.streams.resize(static_cast<size_t>(streamCount));
    for (SoftStream& soft : set.streams)
    {
        stream.ReadByte();
        const int32_t stride = stream.ReadInt32();
        if (stride != kFileStride || !stream.CheckCount(vertexCount, kFileStride))
            return false;
        // An empty stream gets no buffer; SkinStream then skips it and BindStreams binds null in
        // its slot.
        if (vertexCount > 0)
            soft.output.reset(video->CreateDynamicVertexBuffer(kOutputStride, RingVertices(vertexCount), true));
        soft.vertexCount = vertexCount;
        soft.source.resize(static_cast<size_t>(vertexCount));
        for (SkinVertex& vertex : soft.source)
        {
            vertex.position.x = stream.ReadFloat();
            vertex.position.y = stream.ReadFloat();
            vertex.position.z = stream.ReadFloat();
            // Stored as a float, truncated toward zero (NaN and huge values end up outside
            // the matrices, which the skinning treats as the first one).
            vertex.bone = TruncateToInt(stream.ReadFloat());
            vertex.normal.x = stream.ReadFloat();
            vertex.normal.y = stream.ReadFloat();
            vertex.normal.z = stream.ReadFloat();
            vertex.u = stream.ReadFloat();
            vertex.v = stream.ReadFloat();
        }
    }
    bool ok = true;
    set.indices = ReadIndexBuffer(stream, vertexCount, ok);
    return ok && !stream.Failed();
}

// --- kxSkinnedMeshInstance -------------------------------------------------------------

kxSkinnedMeshInstance::kxSkinnedMeshInstance(kxVideo* video, const kxString& fileName)
{
    FindOrLoadMesh(video, fileName);
}

kxSkinnedMeshInstance::~kxSkinnedMeshInstance()
{
    Release();
}

void kxSkinnedMeshInstance::Release()
{
    if (ReleaseResource())
    {
        // The mesh leaves the list before it is deleted, so a later load cannot find a dead
        // pointer. A mesh made without a file was not listed, and then nothing is erased.
        std::vector<kxSkinnedMesh*>& list = kxSkinnedMesh::SharedList();
        list.erase(std::remove(list.begin(), list.end(), m_mesh), list.end());
        delete m_mesh;
    }
    m_mesh = nullptr;
    m_resource = nullptr;
}

void kxSkinnedMeshInstance::FindOrLoadMesh(kxVideo* video, const kxString& fileName)
{
    const kxString found = video ? GetPlainFactory().FindFile(fileName, true) : kxString();
    if (found.IsEmpty())
    {
        SetMesh(new kxSkinnedMesh(video));
        return;
    }
    for (kxSkinnedMesh* mesh : kxSkinnedMesh::SharedList())
    {
        // Compares the path the factory resolved, so two spellings that lead to the same file
        // share one mesh.
        if (mesh->name == found)
        {
            SetMesh(mesh);
            return;
        }
    }
    kxSkinnedMesh* mesh = new kxSkinnedMesh(video, found);
    kxSkinnedMesh::SharedList().push_back(mesh);
    SetMesh(mesh);
}

void kxSkinnedMeshInstance::SetMesh(kxSkinnedMesh* mesh)
{
    if (mesh == m_mesh)
        return;
    // The extra reference holds the new mesh through the switch and is given back at the end.
    // Release must run before m_mesh is set, since it works on the old mesh and leaves the pointer
    // null.
    ++mesh->referenceCount;
    Release();
    m_mesh = mesh;
    SetUp(mesh, 1);
    --mesh->referenceCount;
}

int32_t kxSkinnedMeshInstance::GetPassMask(int32_t)
{
    return m_passMask;
}

void kxSkinnedMeshInstance::DrawAt(const kxMatrix4& transform, int32_t pass, int32_t)
{
    // With a single matrix, vertices of every other bone fall back to it in SkinStream, so the
    // mesh moves as one rigid body.
    Draw(&transform, 1, pass, 0);
}

void kxSkinnedMeshInstance::SkinStream(SoftStream& stream, const kxMatrix4* matrices, int32_t count)
{
    kxDynamicBuffer* output = stream.output.get();
    const int32_t n = stream.vertexCount;
    if (!output || !output->vertexBuffer || n <= 0)
        return;
    kxVertexBuffer* buffer = output->vertexBuffer;
    int32_t first = output->used;
    int32_t flags = kxLock_NoOverwrite;
    // Each skinning takes the next window of the ring. With 300 vertices of room and 100 per copy,
    // the windows at 0 and 100 are written without overwriting; the third would end exactly at
    // 300, which counts as full, so the buffer is discarded and writing restarts at 0.
    if (first + n >= buffer->GetVertexCount())
    {
        first = 0;
        flags = kxLock_Discard;
    }
    uint8_t* out = static_cast<uint8_t*>(buffer->Lock(first, n, flags));
    if (!out)
        return;
    for (const SkinVertex& vertex : stream.source)
    {
        // A bone number outside the matrices uses the first one; with no matrices the vertex stays
        // as stored.
        const kxMatrix4& bone = vertex.bone >= 0 && vertex.bone < count ? matrices[vertex.bone]
                                : count > 0                             ? matrices[0]
                                                                        : kxMatrix4::Identity;
        const kxVector3 position = vertex.position.Transform(bone);
        const kxVector3 normal = vertex.normal.Rotated(bone);
        const float values[8] = {position.x, position.y, position.z, normal.x, normal.y, normal.z, vertex.u, vertex.v};
        std::memcpy(out, values, sizeof(values));
        out += kxSkinnedMesh::kOutputStride;
    }
    buffer->Unlock();
    // Moves the start of drawing to the window just written, because the indices count from the
    // mesh's own first vertex.
    buffer->SetFirstVertex(first);
    output->used = first + n;
}

void kxSkinnedMeshInstance::Draw(const kxMatrix4* matrices, int32_t count, int32_t pass, int32_t)
{
    if (!m_mesh || !(m_passMask & (1 << (pass & 31))))
        return;
    if (!matrices)
        count = 0;
    // All sets are skinned again in each pass that draws. The matrices already carry the vertices
    // to their final place, so the nodes below are drawn with identity.
    for (const std::unique_ptr<SkinnedStreamSet>& set : m_mesh->streamSets)
        for (SoftStream& stream : set->streams)
            SkinStream(stream, matrices, count);

    const int32_t bit = 1 << (pass & 31);
    for (const MeshNode& node : m_nodes)
    {
        if (node.hidden || node.part < 0 || node.part >= static_cast<int32_t>(m_partMasks.size()) ||
            !(m_partMasks[static_cast<size_t>(node.part)] & bit))
            continue;
        DrawNode(node, kxMatrix4::Identity, pass, 0);
    }
}

void kxSkinnedMeshInstance::BindStreams(const MeshBatch& batch)
{
    // batch.streamSet must name an existing set. Stream k goes to slot k, in the order the file
    // listed the streams.
    const SkinnedStreamSet& set = *m_mesh->streamSets[static_cast<size_t>(batch.streamSet)];
    kxVideo* video = m_mesh->video;
    for (size_t k = 0; k < set.streams.size(); ++k)
    {
        const kxDynamicBuffer* output = set.streams[k].output.get();
        video->SetVertexBuffer(static_cast<int32_t>(k), output ? output->vertexBuffer : nullptr);
    }
    video->SetIndexBuffer(set.indices);
    video->SetVertexFormat(set.format);
}
