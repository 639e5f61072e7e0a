// The world loading steps 4 to 6: render geometry, materials and object meshes.
#include "engine/files/Stream.h"
#include "render/Shader.h"
#include "render/Video.h"
#include "world/WorldScene.h"

#include <algorithm>
#include <cstring>

namespace
{
// Upper bounds for values read from the stream; a larger count or stride makes the loader reject
// the data before anything is sized from it.
constexpr int32_t kMaxElements = 64;
constexpr int32_t kMaxStreams = 16;
constexpr int32_t kMaxStride = 1024;
constexpr int32_t kMaxVertexCount = 1 << 24;
// A call to a loading step stops after this many records and keeps its place in the caller's
// counter, so the work of one call stays bounded.
constexpr int32_t kMaterialsPerCall = 10;
constexpr int32_t kMeshesPerCall = 1000;
constexpr int32_t kLeafStride = 40;

// Tests that the span of count items from first lies inside size. The arguments are 64-bit so that
// the sum of two large int32 values cannot wrap. With a count of 1 it is an index test: for size
// 5, index 4 passes (4 + 1 <= 5) and index 5 fails.
bool InRange(int64_t first, int64_t count, int64_t size)
{
    return first >= 0 && count >= 0 && first + count <= size;
}

bool ReadElements(kxStream& stream, std::vector<VertexElement>& elements)
{
    const int32_t count = stream.ReadInt32();
    // An element takes 8 bytes in the stream: two int16 and four single bytes. The product is
    // formed in 64 bits and compared with what is left, so a bad count is refused before the
    // resize.
    if (count < 0 || count > kMaxElements || int64_t(count) * 8 > stream.Remaining())
        return false;
    elements.resize(static_cast<size_t>(count));
    for (VertexElement& element : elements)
    {
        element.stream = stream.ReadInt16();
        element.offset = stream.ReadInt16();
        element.type = stream.ReadByte();
        element.method = stream.ReadByte();
        element.usage = stream.ReadByte();
        element.usageIndex = stream.ReadByte();
    }
    return !stream.Failed();
}

// Vertex layout of the leaf buffers. The offsets add up to kLeafStride (12 + 12 + 8 + 8 = 40), and
// the second texture coordinate at byte 32 is where MakeLeafBuffer writes its random pair; change
// the three together.
std::vector<VertexElement> LeafElements()
{
    return {
        {0, 0, kxDecl_Float3, 0, kxUsage_Position, 0},
        {0, 12, kxDecl_Float3, 0, kxUsage_Normal, 0},
        {0, 24, kxDecl_Float2, 0, kxUsage_TexCoord, 0},
        {0, 32, kxDecl_Float2, 0, kxUsage_TexCoord, 1},
    };
}

// Looks at the part of the shader name after the last backslash, without regard to case. The match
// is on the prefix, so a name such as "dir\kxDynamic_Leaf2" counts too. A null shader is not a
// leaf, which also keeps MakeLeafBuffer from running without a video device.
bool IsLeafShader(kxShader* shader)
{
    if (!shader)
        return false;
    const kxString name = shader->GetName();
    const int slash = name.ReverseFindChar(u'\\');
    return name.MidToEnd(slash + 1).Upper().StartsWith(kxString("KXDYNAMIC_LEAF"));
}
} // namespace

// Sorts by the largest half extent, 0 being the biggest class. The comparisons are strict, so
// exactly 300 gives class 1 and exactly 100 gives class 3.
int32_t DetailClassForHalfExtents(const kxVector3& h)
{
    const float largest = std::max({h.x, h.y, h.z});
    if (largest > 300.0f)
        return 0;
    if (largest > 200.0f)
        return 1;
    if (largest > 100.0f)
        return 2;
    return 3;
}

// --- Step 4 ---

bool kxWorldScene::ReadStreamSet(VertexStreamSet& set)
{
    std::vector<VertexElement> elements;
    if (!ReadElements(*m_stream, elements))
        return false;
    // Without a video device (tools) the set keeps its counts and no buffers.
    set.format = m_video ? m_video->CreateVertexFormat(elements) : nullptr;
    const int32_t vertexCount = m_stream->ReadInt32();
    const int32_t streamCount = m_stream->ReadInt32();
    if (vertexCount < 0 || vertexCount > kMaxVertexCount || streamCount < 0 || streamCount > kMaxStreams)
        return false;
    set.vertexCount = vertexCount;
    for (int32_t s = 0; s < streamCount; ++s)
    {
        const bool dynamic = m_stream->ReadByte() != 0;
        const int32_t stride = m_stream->ReadInt32();
        // The size test has to precede the multiplication below: the two limits alone would allow
        // 2^24 * 1024 = 2^34 bytes, more than an int32 holds.
        if (stride <= 0 || stride > kMaxStride || !CountFits(vertexCount, stride))
            return false;
        const int32_t bytes = stride * vertexCount;
        if (!m_video)
        {
            // The bytes are passed over even though nothing keeps them, because the next stream or
            // the index count follows directly after them.
            m_stream->Skip(bytes);
            continue;
        }
        kxVertexBuffer* buffer = m_video->CreateVertexBuffer(stride, vertexCount, dynamic, true);
        if (!buffer)
            return false;
        set.streams.push_back(buffer);
        if (void* data = bytes > 0 ? buffer->Lock(0, vertexCount, 0) : nullptr)
        {
            m_stream->ReadBytes(data, bytes);
            buffer->Unlock();
        }
        else
            m_stream->Skip(bytes);
    }
    const int32_t indexCount = m_stream->ReadInt32();
    if (!CountFits(indexCount, 4))
        return false;
    set.indexCount = indexCount;
    // Indices go through a temporary array so that they are checked against the vertex count with
    // or without a video device. MakeLeafBuffer later reads source vertices through these indices
    // and relies on them being in range.
    std::vector<int32_t> indices(static_cast<size_t>(indexCount));
    m_stream->ReadInt32s(indices.data(), indexCount);
    bool valid = true;
    for (int32_t value : indices)
        valid = valid && InRange(value, 1, vertexCount);
    if (!m_video)
        return valid && !m_stream->Failed();
    set.indices = m_video->CreateIndexBuffer(indexCount, vertexCount, false, true);
    if (!set.indices)
        return false;
    if (indexCount > 0 && set.indices->Lock(0, indexCount, 0))
    {
        for (int32_t i = 0; i < indexCount; ++i)
            if (uint32_t* slot = set.indices->GetIndex(i))
                *slot = static_cast<uint32_t>(indices[static_cast<size_t>(i)]);
        set.indices->Unlock();
    }
    return valid && !m_stream->Failed();
}

// Resumable step: the caller keeps passing the same counter, starting at 0. The first call reads
// the shared dynamic vertices and indices and sizes the set list; each later call reads one stream
// set, number counter - 1. Set sizes are needed by ReadObjectMesh, so this step must finish before
// the meshes are read.
float kxWorldScene::LoadRenderGeometry(int32_t& counter)
{
    if (!m_stream)
        return 1.0f;
    if (counter == 0)
    {
        std::vector<VertexElement> elements;
        if (!ReadElements(*m_stream, elements))
            return Invalid();
        m_dynamicFormat.reset(m_video ? m_video->CreateVertexFormat(elements) : nullptr);
        const int32_t vertexCount = m_stream->ReadInt32();
        if (!CountFits(vertexCount, sizeof(WorldDynamicVertex)))
            return Invalid();
        m_dynamicVertices.resize(static_cast<size_t>(vertexCount));
        m_stream->ReadBytes(m_dynamicVertices.data(), vertexCount * static_cast<int32_t>(sizeof(WorldDynamicVertex)));
        const int32_t indexCount = m_stream->ReadInt32();
        if (!CountFits(indexCount, 4))
            return Invalid();
        m_dynamicIndices.resize(static_cast<size_t>(indexCount));
        m_stream->ReadInt32s(m_dynamicIndices.data(), indexCount);
        for (int32_t index : m_dynamicIndices)
            if (!InRange(index, 1, vertexCount))
                return Invalid();
        const int32_t setCount = m_stream->ReadInt32();
        // 16 bytes is the smallest a set can be in the stream: four int32 counts for elements,
        // vertices, streams and indices.
        if (!CountFits(setCount, 16))
            return Invalid();
        m_streamSets.resize(static_cast<size_t>(setCount));
        for (auto& set : m_streamSets)
            set = std::make_unique<VertexStreamSet>();
        // Shared by the three loading steps, each of which overwrites it on its first call, so one
        // step has to be finished before the next begins.
        m_sectionCount = setCount;
        ++counter;
        return 0.2f;
    }
    // Also handles a world with no sets: the counter is then 1 and the count 0, and the division
    // by the count below is not reached.
    if (counter > m_sectionCount)
        return 1.0f;
    if (!ReadStreamSet(*m_streamSets[static_cast<size_t>(counter - 1)]))
        return Invalid();
    ++counter;
    // The counter has already moved on, hence the 2. With 4 sets the values run 0.2, 0.375, 0.55,
    // 0.725; the 1.0 that ends the step comes from one further call.
    return 0.2f + 0.7f * static_cast<float>(counter - 2) / static_cast<float>(m_sectionCount);
}

// --- Step 5 ---

bool kxWorldScene::ReadMaterial(WorldMaterial& material)
{
    const kxString shaderName = m_stream->ReadString();
    material.shader.reset(m_video ? m_video->LoadShader(shaderName) : nullptr);
    kxShader* shader = material.shader.get();
    if (shader)
        shader->SetParent(this);
    const int32_t count = m_stream->ReadInt32();
    if (!CountFits(count, 12))
        return false;
    // Sized once: the shader keeps pointers to the values.
    material.parameters.resize(static_cast<size_t>(count));
    for (WorldMaterialParameter& parameter : material.parameters)
    {
        parameter.name = m_stream->ReadString();
        parameter.type = m_stream->ReadInt32();
        if (parameter.type == 1)
        {
            const kxString textureName = m_stream->ReadString();
            // Names are recorded even when no device exists to load the texture.
            material.textureNames.push_back(textureName);
            kxTexture* texture = m_video ? m_video->LoadTexture(textureName) : nullptr;
            material.textures.emplace_back(texture);
            if (shader)
                shader->SetTexture(shader->GetShaderVariable(parameter.name, 4, false), texture);
            continue;
        }
        const int32_t size = m_stream->ReadInt32();
        if (!CountFits(size, 1))
            return false;
        // The shader is handed the address of this array, so it must not be resized after the
        // SetValue call below.
        parameter.value.resize(static_cast<size_t>(size));
        m_stream->ReadBytes(parameter.value.data(), size);
        if (shader)
            shader->SetValue(shader->GetShaderVariable(parameter.name, 5, false),
                             size > 0 ? parameter.value.data() : nullptr, size);
    }
    return !m_stream->Failed();
}

// Reads the count on the first call, then up to kMaterialsPerCall materials per call. A call that
// handles fewer has reached the end: 25 materials go as 10, 10 and 5, and the last of these builds
// the draw lists.
float kxWorldScene::LoadMaterials(int32_t& counter)
{
    if (!m_stream)
        return 1.0f;
    if (counter == 0)
    {
        const int32_t count = m_stream->ReadInt32();
        if (!CountFits(count, 8))
            return Invalid();
        m_materials.resize(static_cast<size_t>(count));
        m_sectionCount = count;
        ++counter;
        return 0.0f;
    }
    int32_t handled = 0;
    while (handled < kMaterialsPerCall && counter - 1 < m_sectionCount)
    {
        if (!ReadMaterial(m_materials[static_cast<size_t>(counter - 1)]))
            return Invalid();
        ++handled;
        ++counter;
    }
    if (handled == kMaterialsPerCall)
        return SliceProgress(handled, counter, m_sectionCount, kMaterialsPerCall);
    InitDrawLists(m_drawLists);
    return 1.0f;
}

// List k belongs to material k and borrows its shader, so the materials must outlive the lists.
// Whatever the lists held before is discarded.
void kxWorldScene::InitDrawLists(std::vector<WorldDrawList>& lists) const
{
    lists.assign(m_materials.size(), WorldDrawList{});
    for (size_t k = 0; k < m_materials.size(); ++k)
        lists[k].shader = m_materials[k].shader.get();
}

// --- Step 6 ---

bool kxWorldScene::MakeLeafBuffer(ObjectMesh& mesh, SubMesh& subMesh)
{
    subMesh.shader->GetShaderVariable(kxString("FallTimer"), 0, true);
    mesh.ownedFormats.emplace_back(m_video->CreateVertexFormat(LeafElements()));
    subMesh.leafFormat = mesh.ownedFormats.back().get();
    if (subMesh.streamSet == -1)
    {
        // Sub-meshes in the shared dynamic geometry have no vertex buffer of their own to expand,
        // so the mesh is just marked.
        mesh.leafWithoutStream = 1;
        return true;
    }
    const VertexStreamSet& set = *m_streamSets[static_cast<size_t>(subMesh.streamSet)];
    if (set.streams.empty() || !set.indices)
        return false;
    const kxVertexBuffer& source = *set.streams.front();
    const int32_t stride = source.GetStride();
    // The leaf vertex is 40 bytes; a wider source vertex gives its first 40.
    const int32_t copied = std::min(stride, kLeafStride);
    const uint8_t* sourceVertices = source.GetContents();
    const uint8_t* sourceIndices = set.indices->GetContents();
    const int32_t indexSize = set.indices->GetIndexSize();

    std::unique_ptr<kxVertexBuffer> leaf(m_video->CreateVertexBuffer(kLeafStride, subMesh.indexCount, false, true));
    if (!leaf)
        return false;
    auto* out = subMesh.indexCount > 0 ? static_cast<uint8_t*>(leaf->Lock(0, subMesh.indexCount, 0)) : nullptr;
    bool valid = true;
    float r1 = 0.0f, r2 = 0.0f;
    for (int32_t k = 0; out && k < subMesh.indexCount; ++k)
    {
        // A new pair is drawn at the first corner of each triangle and reused for the other two,
        // so all three corners carry the same values.
        if (k % 3 == 0)
        {
            r1 = RandomRange(0.0f, 1.0f);
            r2 = RandomRange(0.0f, 1.0f);
        }
        uint32_t value = 0;
        std::memcpy(&value, sourceIndices + static_cast<int64_t>(subMesh.firstIndex + k) * indexSize, indexSize);
        // Indices count from the start of the set, not of the sub-mesh. With firstVertex 100,
        // index 105 gives local 5, which must be below vertexCount; adding firstVertex again below
        // reads source vertex 105.
        const int64_t local = static_cast<int64_t>(value) - subMesh.firstVertex;
        if (!InRange(local, 1, subMesh.vertexCount))
        {
            valid = false;
            break;
        }
        uint8_t* vertex = out + static_cast<int64_t>(k) * kLeafStride;
        // Clearing first leaves zeros where a source vertex is shorter than 40 bytes. The random
        // pair is written last because the copy may have filled bytes 32 to 39.
        std::memset(vertex, 0, kLeafStride);
        std::memcpy(vertex, sourceVertices + (subMesh.firstVertex + local) * stride, static_cast<size_t>(copied));
        std::memcpy(vertex + 32, &r1, 4);
        std::memcpy(vertex + 36, &r2, 4);
    }
    if (out)
        leaf->Unlock();
    subMesh.leafBuffer = leaf.get();
    mesh.ownedBuffers.push_back(std::move(leaf));
    return valid;
}

bool kxWorldScene::ReadObjectMesh(ObjectMesh& mesh)
{
    // Braces matter here: they guarantee that the reads run left to right, which the arguments of
    // an ordinary function call would not.
    mesh.centre = {m_stream->ReadFloat(), m_stream->ReadFloat(), m_stream->ReadFloat()};
    mesh.halfExtents = {m_stream->ReadFloat(), m_stream->ReadFloat(), m_stream->ReadFloat()};
    mesh.space = m_stream->ReadInt32();
    const int32_t count = m_stream->ReadInt32();
    if (!CountFits(count, 24))
        return false;
    mesh.subMeshes.resize(static_cast<size_t>(count));
    const int32_t setCount = static_cast<int32_t>(m_streamSets.size());
    const int32_t materialCount = static_cast<int32_t>(m_materials.size());
    for (SubMesh& subMesh : mesh.subMeshes)
    {
        subMesh.streamSet = m_stream->ReadInt32();
        subMesh.material = m_stream->ReadInt32();
        subMesh.firstVertex = m_stream->ReadInt32();
        subMesh.vertexCount = m_stream->ReadInt32();
        subMesh.firstIndex = m_stream->ReadInt32();
        subMesh.indexCount = m_stream->ReadInt32();
        // -1 is valid for both: no stream set means the shared dynamic geometry, no material means
        // no shader.
        if (subMesh.streamSet < -1 || subMesh.streamSet >= setCount || subMesh.material < -1 ||
            subMesh.material >= materialCount)
            return false;
        // The ranges are checked against the dynamic arrays unless the sub-mesh names a stream
        // set, whose own counts then replace them.
        int64_t vertexCount = static_cast<int64_t>(m_dynamicVertices.size());
        int64_t indexCount = static_cast<int64_t>(m_dynamicIndices.size());
        if (subMesh.streamSet >= 0)
        {
            const VertexStreamSet& set = *m_streamSets[static_cast<size_t>(subMesh.streamSet)];
            vertexCount = set.vertexCount;
            indexCount = set.indexCount;
        }
        if (!InRange(subMesh.firstVertex, subMesh.vertexCount, vertexCount) ||
            !InRange(subMesh.firstIndex, subMesh.indexCount, indexCount))
            return false;
        subMesh.shader =
            subMesh.material >= 0 ? m_materials[static_cast<size_t>(subMesh.material)].shader.get() : nullptr;
        // A sub-mesh without a material has no shader and so is never a leaf.
        if (IsLeafShader(subMesh.shader) && !MakeLeafBuffer(mesh, subMesh))
            return false;
    }
    // Squared half diagonal of the box: half extents 3, 4 and 12 give 169, a radius of 13.
    mesh.radiusSquared = VectorLengthSquared(mesh.halfExtents);
    mesh.detailClass = DetailClassForHalfExtents(mesh.halfExtents);
    return !m_stream->Failed();
}

float kxWorldScene::LoadObjectMeshes(int32_t& counter)
{
    if (!m_stream)
        return 1.0f;
    if (counter == 0)
    {
        const int32_t count = m_stream->ReadInt32();
        // 32 bytes is a mesh without sub-meshes: six floats, the space value and the sub-mesh
        // count.
        if (!CountFits(count, 32))
            return Invalid();
        m_meshes.resize(static_cast<size_t>(count));
        m_sectionCount = count;
        ++counter;
        return 0.0f;
    }
    int32_t handled = 0;
    while (handled < kMeshesPerCall && counter - 1 < m_sectionCount)
    {
        if (!ReadObjectMesh(m_meshes[static_cast<size_t>(counter - 1)]))
            return Invalid();
        ++handled;
        ++counter;
    }
    return SliceProgress(handled, counter, m_sectionCount, kMeshesPerCall);
}

// --- Records ---

WorldMaterial::WorldMaterial() = default;
// Being noexcept lets a vector move the records when it grows. The parameter values keep their
// heap addresses in a move, so the pointers given to the shader stay good.
WorldMaterial::WorldMaterial(WorldMaterial&&) noexcept = default;
WorldMaterial& WorldMaterial::operator=(WorldMaterial&&) noexcept = default;
WorldMaterial::~WorldMaterial() = default;
ObjectMesh::ObjectMesh() = default;
// The owned formats and buffers change hands without changing address, so the pointers the
// sub-meshes borrow survive the move.
ObjectMesh::ObjectMesh(ObjectMesh&&) noexcept = default;
ObjectMesh& ObjectMesh::operator=(ObjectMesh&&) noexcept = default;
ObjectMesh::~ObjectMesh() = default;
