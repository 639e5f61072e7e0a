/*
 * Places, draws and releases shared meshes on behalf of the objects that use them. Loading looks
 * for a mesh under its file name and suffix in a shared list, or builds and lists a new one; the
 * instance then takes a counted reference and copies the nodes. Drawing narrows down by pass bits,
 * from the whole instance to the part and then the batch, before binding buffers and shader.
 * Setting up must follow the release of the mesh held before, and the last release removes the
 * mesh from the list and deletes it.
 */
#include "render/MeshInstance.h"

#include "engine/files/ResourceFactory.h"
#include "render/Shader.h"
#include "render/VertexBuffer.h"
#include "render/Video.h"

#include <algorithm>
#include <cstring>

namespace
{

constexpr int32_t kVariableMatrix = 3;
constexpr float kBoxStart = 1e8f;

// Built from the node's current rotation and position at each use, so nodes moved by a user need
// no further update call.
kxMatrix4 NodePlacement(const MeshNode& node)
{
    kxMatrix4 placement;
    MatrixFromQuaternionAndPosition(placement, node.rotation, node.position);
    return placement;
}

// The index of an entry exactly equal to p, searched from the end; p is appended when none is.
int32_t MergePosition(std::vector<kxVector3>& positions, const kxVector3& p)
{
    // Neighbouring triangles tend to share recently added corners, so the backward search often
    // ends early. A new position costs a walk over the whole list.
    for (int32_t i = static_cast<int32_t>(positions.size()) - 1; i >= 0; --i)
        if (positions[static_cast<size_t>(i)] == p)
            return i;
    positions.push_back(p);
    return static_cast<int32_t>(positions.size()) - 1;
}

} // namespace

// --- kxMeshInstance --------------------------------------------------------------------

kxMeshInstance::~kxMeshInstance() = default;

// The pointer refers into m_nodes and can dangle once SetUp copies in the nodes of another mesh.
MeshNode* kxMeshInstance::FindNode(const kxString& name)
{
    for (MeshNode& node : m_nodes)
        if (node.name == name)
            return &node;
    return nullptr;
}

MeshDummy* kxMeshInstance::FindDummy(const kxString& name)
{
    for (MeshDummy& dummy : m_dummies)
        if (dummy.name == name)
            return &dummy;
    return nullptr;
}

// Adds a reference to the mesh without dropping one, so a mesh held before must already be
// released. The nodes and dummies are copies: changes to them do not reach other instances of the
// same mesh.
void kxMeshInstance::SetUp(kxMeshResource* mesh, int32_t softwareSkinning)
{
    m_worldId = GetShaderVariable("World", kVariableMatrix, false);
    m_resource = mesh;
    ++mesh->referenceCount;
    m_nodes = mesh->nodes;
    m_dummies = mesh->dummies;

    // The search starts inside out, so that the first node's box replaces both corners. Boxes
    // spanning -1 to 1 and 3 to 5 on an axis give -1 and 5, hence centre 2 and half extent 3. The
    // result is not updated when nodes move later.
    kxVector3 minimum(kBoxStart, kBoxStart, kBoxStart);
    kxVector3 maximum(-kBoxStart, -kBoxStart, -kBoxStart);
    for (const MeshNode& node : m_nodes)
    {
        const kxVector3 low = node.box.centre - node.box.halfExtents;
        const kxVector3 high = node.box.centre + node.box.halfExtents;
        minimum = {std::min(minimum.x, low.x), std::min(minimum.y, low.y), std::min(minimum.z, low.z)};
        maximum = {std::max(maximum.x, high.x), std::max(maximum.y, high.y), std::max(maximum.z, high.z)};
    }
    m_box.centre = (minimum + maximum) * 0.5f;
    m_box.halfExtents = maximum - m_box.centre;
    m_softwareSkinning = softwareSkinning;
    ComputePassMask(0);
}

// Ors together the pass bits of each used part's shaders, then those of the parts. Parts that no
// node uses keep 0. Hidden nodes are counted as well, so showing or hiding a node needs no new
// masks; DrawAt tests the flag itself.
void kxMeshInstance::ComputePassMask(int32_t style)
{
    m_passMask = 0;
    m_partMasks.assign(m_resource ? m_resource->parts.size() : 0, 0);
    for (const MeshNode& node : m_nodes)
    {
        if (node.part < 0 || node.part >= static_cast<int32_t>(m_partMasks.size()))
            continue;
        int32_t& partMask = m_partMasks[static_cast<size_t>(node.part)];
        partMask = 0;
        for (const MeshBatch& batch : m_resource->parts[static_cast<size_t>(node.part)].batches)
            partMask |= batch.shader ? batch.shader->GetPassMask(style) : 0;
        m_passMask |= partMask;
    }
    // Remembered so that DrawAt recomputes the masks only when it is given another style.
    m_styleId = style;
}

// Only counts down and detaches; deleting the mesh is left to the caller. m_resource stays set, so
// the caller must clear it, or a second call would drop another reference.
bool kxMeshInstance::ReleaseResource()
{
    if (!m_resource)
        return false;
    --m_resource->referenceCount;
    for (const MeshNode& node : m_nodes)
    {
        if (node.part < 0 || node.part >= static_cast<int32_t>(m_resource->parts.size()))
            continue;
        // DrawNode made this instance the parent of these shaders, and the mesh may outlive the
        // instance. Other instances are not disturbed, since they set themselves as parent again
        // before each draw.
        for (const MeshBatch& batch : m_resource->parts[static_cast<size_t>(node.part)].batches)
            if (batch.shader)
                batch.shader->SetParent(nullptr);
    }
    return m_resource->referenceCount <= 0;
}

// Asks the shaders directly instead of using the stored masks, so a query for another style leaves
// the remembered one alone.
bool kxMeshInstance::StaysBehind(int32_t pass, int32_t style)
{
    if (!m_resource)
        return true;
    // The mask keeps the shift within 32 bits, so pass 33 shares its bit with pass 1.
    const int32_t bit = 1 << (pass & 31);
    for (const MeshNode& node : m_nodes)
    {
        if (node.hidden || node.part < 0 || node.part >= static_cast<int32_t>(m_resource->parts.size()))
            continue;
        for (const MeshBatch& batch : m_resource->parts[static_cast<size_t>(node.part)].batches)
            if (batch.shader && (batch.shader->GetPassMask(style) & bit) && !batch.shader->StaysBehind(pass, style))
                return false;
    }
    return true;
}

// The caller must have checked that node.part is a valid index and that a mesh is held.
void kxMeshInstance::DrawNode(const MeshNode& node, const kxMatrix4& world, int32_t pass, int32_t style)
{
    const int32_t bit = 1 << (pass & 31);
    // Kept in a member because "World" is bound to its address; a local would be gone once the
    // function returns. Each node overwrites it, so a node's batches are drawn before the next
    // node is set.
    m_world = TransposeMatrix(world);
    SetMatrix(m_worldId, &m_world.m[0][0]);
    kxVideo* video = m_resource->video;
    for (const MeshBatch& batch : m_resource->parts[static_cast<size_t>(node.part)].batches)
    {
        if (!batch.shader || !(batch.shader->GetPassMask(style) & bit))
            continue;
        BindStreams(batch);
        // Shaders belong to the shared mesh, so another instance may have been their parent since
        // the last draw. This has to precede the SetShader call.
        batch.shader->SetParent(this);
        video->SetShader(batch.shader, pass, style);
        video->DrawIndexed({batch.indexFirst, batch.indexCount}, {batch.vertexFirst, batch.vertexCount},
                           kxPrim_TriangleList);
    }
}

// --- kxStaticMeshInstance --------------------------------------------------------------

kxStaticMeshInstance::kxStaticMeshInstance(kxVideo* video, const kxString& fileName, const kxString& suffix)
{
    FindOrLoadMesh(video, fileName, suffix);
}

kxStaticMeshInstance::~kxStaticMeshInstance()
{
    Release();
}

// Can be called again without effect, since m_resource is then null and ReleaseResource returns
// false.
void kxStaticMeshInstance::Release()
{
    if (ReleaseResource())
    {
        // The list holds plain pointers, so the entry must go before the mesh is deleted, or a
        // later search would read freed memory. A mesh that was never listed is simply not found
        // here.
        std::vector<kxMesh*>& list = kxMesh::SharedList();
        list.erase(std::remove(list.begin(), list.end(), m_mesh), list.end());
        delete m_mesh;
    }
    m_mesh = nullptr;
    m_resource = nullptr;
}

void kxStaticMeshInstance::FindOrLoadMesh(kxVideo* video, const kxString& fileName, const kxString& suffix)
{
    // Without a device nothing can be built (headless tools); the instance stays empty.
    const kxString found = video ? GetModelFactory().FindFile(fileName, true) : kxString();
    if (found.IsEmpty())
    {
        // This empty mesh is not put in the shared list, so no other instance can find it by name.
        SetMesh(new kxMesh(video));
        return;
    }
    // The suffix is part of the key, so the same file with two different suffixes gives two
    // separate meshes.
    const kxString key = found + suffix;
    for (kxMesh* mesh : kxMesh::SharedList())
    {
        if (mesh->name == key)
        {
            SetMesh(mesh);
            return;
        }
    }
    kxMesh* mesh = new kxMesh(video, found, suffix);
    // The list takes no reference of its own, so being listed does not keep a mesh alive.
    kxMesh::SharedList().push_back(mesh);
    SetMesh(mesh);
}

void kxStaticMeshInstance::SetMesh(kxMesh* mesh)
{
    // Setting the same mesh again keeps the instance's node changes, because SetUp is not run.
    if (mesh == m_mesh)
        return;
    // Hold the new mesh before letting the old one go, in case both are the last of a name.
    ++mesh->referenceCount;
    Release();
    m_mesh = mesh;
    SetUp(mesh, 0);
    // Gives back the temporary hold. A new mesh at count n goes to n + 1, then n + 2 in SetUp, and
    // ends at n + 1.
    --mesh->referenceCount;
}

// Recomputes at each call, even for the remembered style, so changes in the shaders' masks are
// picked up here.
int32_t kxStaticMeshInstance::GetPassMask(int32_t style)
{
    ComputePassMask(style);
    return m_passMask;
}

void kxStaticMeshInstance::Draw(const kxMatrix4* matrices, int32_t count, int32_t pass, int32_t style)
{
    DrawAt(count > 0 && matrices ? matrices[0] : kxMatrix4::Identity, pass, style);
}

void kxStaticMeshInstance::DrawAt(const kxMatrix4& transform, int32_t pass, int32_t style)
{
    if (!m_mesh)
        return;
    if (style != m_styleId)
        ComputePassMask(style);
    const int32_t bit = 1 << (pass & 31);
    if (!(m_passMask & bit))
        return;
    for (const MeshNode& node : m_nodes)
    {
        // m_partMasks has one entry per part of the mesh, so this range check also covers the
        // index that DrawNode uses.
        if (node.hidden || node.part < 0 || node.part >= static_cast<int32_t>(m_partMasks.size()) ||
            !(m_partMasks[static_cast<size_t>(node.part)] & bit))
            continue;
        kxMatrix4 world = NodePlacement(node);
        // A node that does not follow ignores the instance's transform, and its own placement is
        // then its place in the world.
        if (node.follow)
            world.Multiply(transform);
        DrawNode(node, world, pass, style);
    }
}

// Stream k of the set goes to slot k, so the order of the streams has to agree with the set's
// vertex format.
void kxStaticMeshInstance::BindStreams(const MeshBatch& batch)
{
    const VertexStreamSet& set = *m_mesh->streamSets[static_cast<size_t>(batch.streamSet)];
    kxVideo* video = m_mesh->video;
    for (size_t k = 0; k < set.streams.size(); ++k)
        video->SetVertexBuffer(static_cast<int32_t>(k), set.streams[k]);
    video->SetIndexBuffer(set.indices);
    video->SetVertexFormat(set.format);
}

// New corners are also merged with positions already in the list, and the indices count from its
// start. Calls for several meshes can therefore gather into the same two vectors.
void kxStaticMeshInstance::CollectGeometry(std::vector<kxVector3>& positions, std::vector<int32_t>& indices)
{
    if (!m_mesh)
        return;
    for (const MeshNode& node : m_nodes)
    {
        if (node.part < 0 || node.part >= static_cast<int32_t>(m_mesh->parts.size()))
            continue;
        const kxMatrix4 placement = NodePlacement(node);
        for (const MeshBatch& batch : m_mesh->parts[static_cast<size_t>(node.part)].batches)
        {
            const VertexStreamSet& set = *m_mesh->streamSets[static_cast<size_t>(batch.streamSet)];
            kxIndexBuffer* indexBuffer = set.indices;
            kxVertexBuffer* vertexBuffer = set.streams.empty() ? nullptr : set.streams[0];
            // The position must be the first element of stream 0; a lock of count 0 would
            // mean "to the end", so empty ranges are skipped.
            if (!indexBuffer || !vertexBuffer || vertexBuffer->GetStride() < 12 || batch.indexCount <= 0 ||
                batch.vertexCount <= 0)
                continue;
            if (!indexBuffer->Lock(batch.indexFirst, batch.indexCount, kxLock_ReadBack))
                continue;
            // If the vertices cannot be locked, the index lock already taken must be given back
            // before the batch is skipped.
            if (!vertexBuffer->Lock(batch.vertexFirst, batch.vertexCount, kxLock_ReadBack))
            {
                indexBuffer->Unlock();
                continue;
            }
            // Whole triangles only: one whose index lies outside the batch's vertices is left out
            // so that the list stays three indices per triangle.
            for (int32_t k = 0; k + 2 < batch.indexCount; k += 3)
            {
                // All three corners are read before any is stored, so a rejected triangle leaves
                // nothing behind. With 7 indices the loop runs for k = 0 and 3, and the last index
                // is ignored.
                kxVector3 corners[3];
                bool inside = true;
                for (int32_t c = 0; c < 3 && inside; ++c)
                {
                    // Indices count from the start of the vertex buffer, while the lock begins at
                    // vertexFirst. With vertexFirst 100, index 103 reads locked vertex 3.
                    const uint32_t* index = indexBuffer->GetIndex(k + c);
                    const void* vertex =
                        index ? vertexBuffer->GetVertex(static_cast<int32_t>(*index) - batch.vertexFirst) : nullptr;
                    inside = vertex != nullptr;
                    if (inside)
                        std::memcpy(&corners[c], vertex, sizeof(kxVector3));
                }
                if (!inside)
                    continue;
                // Corners are merged after the node's placement is applied, so touching nodes
                // share a position where the results are exactly equal.
                for (const kxVector3& corner : corners)
                    indices.push_back(MergePosition(positions, corner.Transform(placement)));
            }
            indexBuffer->Unlock();
            vertexBuffer->Unlock();
        }
    }
}
