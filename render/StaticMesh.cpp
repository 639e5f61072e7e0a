/*
 * Turns a mesh file into buffers, materials, parts, nodes and dummy points in one forward pass
 * over a stream. ReadFile drives it, and the order is fixed because later records name earlier
 * ones by index: batches are checked against the stream sets and materials, nodes against the
 * parts. The stream sets come through virtual functions, so that each kind of mesh stores its
 * vertices its own way while the rest is shared. A failed check travels up as false to ReadFile,
 * which then empties the mesh. Batches only borrow the shaders that the materials own.
 */
#include "render/StaticMesh.h"

#include "engine/core/Format.h"
#include "engine/core/Log.h"
#include "engine/files/FileSource.h"
#include "engine/files/ResourceFactory.h"
#include "engine/files/Stream.h"
#include "render/Shader.h"
#include "render/Texture.h"
#include "render/VertexBuffer.h"
#include "render/Video.h"

#include <cmath>

namespace
{

// Declared types of the shader variables a mesh declares.
constexpr int32_t kVariableTexture = 4;
constexpr int32_t kVariableRaw = 5;

// Smallest sizes of the file's records, for the count checks.
constexpr int64_t kStreamSetMinBytes = 16; // element, vertex, stream and index counts
constexpr int64_t kMeshStreamMinBytes = 5;     // dynamic byte and stride
constexpr int64_t kMaterialMinBytes = 8;   // name length and parameter count
constexpr int64_t kParameterMinBytes = 12; // name length, type, value length
constexpr int64_t kPartMinBytes = 4;       // batch count
constexpr int64_t kBatchBytes = 24;
constexpr int64_t kNodeMinBytes = 60;
constexpr int64_t kDummyMinBytes = 28;

// Cuts the last four characters whatever they are, so "body.KXT" gives "body"; a name of four
// characters or fewer gives an empty string.
kxString WithoutExtension(const kxString& name)
{
    return name.Mid(0, name.Length() > 4 ? name.Length() - 4 : 0);
}

// A range {first, count} that lies inside [0, total).
bool RangeInside(int32_t first, int32_t count, int32_t total)
{
    // The sum is taken in 64 bits: a first of 2147483647 with a count of 1 would overflow 32 bits
    // before the comparison could reject it. An empty range at first == total passes.
    return first >= 0 && count >= 0 && static_cast<int64_t>(first) + count <= total;
}

} // namespace

// --- Records ---------------------------------------------------------------------------

MeshMaterial::~MeshMaterial()
{
    // The shader holds bindings to the textures, so it goes first.
    delete shader;
    for (kxTexture* texture : textures)
        delete texture;
}

VertexStreamSet::~VertexStreamSet()
{
    delete format;
    for (kxVertexBuffer* stream : streams)
        delete stream;
    delete indices;
}

// --- kxMeshResource --------------------------------------------------------------------

kxMeshResource::~kxMeshResource() = default;

void kxMeshResource::ClearSections()
{
    parts.clear();
    nodes.clear();
    dummies.clear();
    materials.clear();
}

// Calls pure virtual functions of the derived class, so it has to run from the derived
// constructor's body or later, once the derived stream set list exists.
void kxMeshResource::ReadFile(const kxString& path, const MaterialRules& rules)
{
    std::unique_ptr<kxStream> stream(OpenStream(path));
    int32_t version = 0;
    if (!ReadHeader(*stream, path, version))
        return;

    const int32_t setCount = stream->ReadInt32();
    bool ok = stream->CheckCount(setCount, kStreamSetMinBytes);
    for (int32_t s = 0; ok && s < setCount; ++s)
    {
        ok = ReadStreamSet(*stream);
        // Counted only once the set is complete. ReadParts accepts only set numbers below this
        // count, so a batch cannot name a half-read set.
        if (ok)
            ++m_streamSetCount;
    }
    if (ok)
        ok = ReadSections(*stream, path, version, rules);
    if (ok)
        return;

    kxLog::Warning("%s is not a valid mesh", path);
    ClearSections();
    ClearStreamSets();
    m_streamSetCount = 0;
}

bool kxMeshResource::ReadHeader(kxStream& stream, const kxString& path, int32_t& version)
{
    if (stream.GetSize() < 10 || !ReadKX2Magic(stream))
    {
        kxLog::Warning("%s is not a valid mesh", path);
        return false;
    }
    stream.ReadInt32();
    const int32_t type = stream.ReadInt32();
    if (type != 3)
    {
        kxLog::Warning("%s is not a mesh", path);
        return false;
    }
    version = stream.ReadInt32();
    stream.ReadInt32();
    stream.ReadString();
    return !stream.Failed();
}

// Failure is reported through ok, not through the result: a null buffer with ok untouched means
// that none was created, and a buffer may come back with ok false. The caller owns the buffer in
// both cases and has to set ok to true beforehand.
kxIndexBuffer* kxMeshResource::ReadIndexBuffer(kxStream& stream, int32_t vertexCount, bool& ok)
{
    const int32_t count = stream.ReadInt32();
    if (!stream.CheckCount(count, 4))
    {
        ok = false;
        return nullptr;
    }
    kxIndexBuffer* buffer = video->CreateIndexBuffer(count, vertexCount, false, true);
    if (!buffer || count == 0 || !buffer->Lock(0, count, 0))
    {
        stream.Skip(count * 4);
        return buffer;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t index = stream.ReadInt32();
        // With 100 vertices, 0 to 99 pass and 100 is refused. The loop is left by break and not by
        // return so that the buffer is still unlocked below.
        if (index < 0 || index >= vertexCount)
        {
            ok = false;
            break;
        }
        *buffer->GetIndex(i) = static_cast<uint32_t>(index);
    }
    buffer->Unlock();
    return buffer;
}

// Loads the shader, then reads each parameter and binds it at once. A missing shader is no
// failure: the parameters are still read and the textures loaded, which keeps the stream in step,
// and only the binding is left out.
bool kxMeshResource::ReadMaterial(kxStream& stream, MeshMaterial& material, const MaterialRules& rules)
{
    material.name = stream.ReadString().Upper();
    kxString shaderName = material.name;
    if (rules.softSkinShaders && material.name == kxString("KXSKIN.KXS"))
        shaderName = "kxSoftSkin.KXS";
    else if (rules.softSkinShaders && material.name == kxString("KXSKIN_ALPHA.KXS"))
        shaderName = "kxSoftSkin_Alpha.KXS";
    material.shader = video->LoadShader(shaderName);
    kxShader* shader = material.shader;

    const int32_t count = stream.ReadInt32();
    if (!stream.CheckCount(count, kParameterMinBytes))
        return false;
    // Raw values are bound by pointer: the list is sized once so that they never move.
    material.parameters.resize(static_cast<size_t>(count));
    for (MaterialParameter& parameter : material.parameters)
    {
        parameter.name = stream.ReadString();
        parameter.type = stream.ReadInt32();
        if (parameter.type == 1)
        {
            const kxString stored = stream.ReadString();
            if (stream.Failed())
                return false;
            kxString chosen = stored;
            if (rules.trySuffixedTexture)
            {
                // With a suffix of "_red" a stored "body.KXT" becomes "body_red.KXT". It is used
                // only if the factory finds it; otherwise the stored name stands.
                const kxString candidate = FormatWide("%s%s.KXT", WithoutExtension(stored), rules.textureSuffix);
                if (!GetTextureFactory().FindFile(candidate, false).IsEmpty())
                    chosen = candidate;
            }
            kxTexture* texture = video->LoadTexture(chosen);
            material.textures.push_back(texture);
            if (shader)
                shader->SetTexture(shader->GetShaderVariable(parameter.name, kVariableTexture, false), texture);

            // Built from the chosen name, so a suffixed texture looks for its own companion:
            // "body_red.KXT" leads to "body_red_S.KXT". Finding none is no failure and leaves
            // ShininessTex unset here.
            const kxString shininess = FormatWide("%s_S.KXT", WithoutExtension(chosen));
            if (!GetTextureFactory().FindFile(shininess, false).IsEmpty())
            {
                kxTexture* shininessTexture = video->LoadTexture(shininess);
                material.textures.push_back(shininessTexture);
                if (shader)
                    shader->SetTexture(shader->GetShaderVariable("ShininessTex", kVariableTexture, false),
                                       shininessTexture);
            }
            continue;
        }
        const int32_t size = stream.ReadInt32();
        if (!stream.CheckCount(size, 1))
            return false;
        // The shader is given the address of these bytes, so they have to outlive it. They do: the
        // material's destructor deletes the shader in its body, before the parameter list is
        // destroyed.
        parameter.value.resize(static_cast<size_t>(size));
        stream.ReadBytes(parameter.value.data(), size);
        if (shader)
            shader->SetValue(shader->GetShaderVariable(parameter.name, kVariableRaw, false),
                             size > 0 ? parameter.value.data() : nullptr, size);
    }
    return !stream.Failed();
}

bool kxMeshResource::ReadParts(kxStream& stream, const kxString& path, int32_t version)
{
    const int32_t count = stream.ReadInt32();
    if (!stream.CheckCount(count, kPartMinBytes))
        return false;
    parts.resize(static_cast<size_t>(count));
    for (MeshPart& part : parts)
    {
        if (version < 3)
            kxLog::Print("Please re-export %s", path);
        // Boxes exist from version 4 on. For an older file the part keeps its default box, and the
        // node boxes are later computed from that one.
        if (version >= 4)
        {
            part.box.centre = ReadVector(stream);
            part.box.halfExtents = ReadVector(stream);
        }
        if (version >= 3)
            stream.ReadString();

        const int32_t batchCount = stream.ReadInt32();
        if (!stream.CheckCount(batchCount, kBatchBytes))
            return false;
        part.batches.resize(static_cast<size_t>(batchCount));
        for (MeshBatch& batch : part.batches)
        {
            batch.streamSet = stream.ReadInt32();
            const int32_t material = stream.ReadInt32();
            batch.vertexFirst = stream.ReadInt32();
            batch.vertexCount = stream.ReadInt32();
            batch.indexFirst = stream.ReadInt32();
            batch.indexCount = stream.ReadInt32();
            // The order of the tests matters: the set number is checked first because the two size
            // functions index their list without a check. Material -1 is valid and means no
            // shader. In a set of 100 vertices, first 90 with count 10 passes and first 91 with
            // count 10 fails.
            if (batch.streamSet < 0 || batch.streamSet >= m_streamSetCount || material < -1 ||
                material >= static_cast<int32_t>(materials.size()) ||
                !RangeInside(batch.vertexFirst, batch.vertexCount, StreamSetVertexCount(batch.streamSet)) ||
                !RangeInside(batch.indexFirst, batch.indexCount, StreamSetIndexCount(batch.streamSet)))
                return false;
            batch.shader = material >= 0 ? materials[static_cast<size_t>(material)]->shader : nullptr;
        }
    }
    return !stream.Failed();
}

bool kxMeshResource::ReadSections(kxStream& stream, const kxString& path, int32_t version, const MaterialRules& rules)
{
    const int32_t materialCount = stream.ReadInt32();
    if (!stream.CheckCount(materialCount, kMaterialMinBytes))
        return false;
    materials.reserve(static_cast<size_t>(materialCount));
    for (int32_t m = 0; m < materialCount; ++m)
    {
        materials.push_back(std::make_unique<MeshMaterial>());
        if (!ReadMaterial(stream, *materials.back(), rules))
            return false;
    }

    if (!ReadParts(stream, path, version))
        return false;

    const int32_t nodeCount = stream.ReadInt32();
    if (!stream.CheckCount(nodeCount, kNodeMinBytes))
        return false;
    nodes.resize(static_cast<size_t>(nodeCount));
    for (MeshNode& node : nodes)
    {
        node.name = stream.ReadString();
        node.position = ReadVector(stream);
        node.rotation.x = stream.ReadFloat();
        node.rotation.y = stream.ReadFloat();
        node.rotation.z = stream.ReadFloat();
        node.rotation.w = stream.ReadFloat();
        node.third = ReadVector(stream);
        stream.ReadInt32();
        node.secondName = stream.ReadString();
        node.part = stream.ReadInt32();
        stream.ReadInt32();
        if (node.part < 0 || node.part >= static_cast<int32_t>(parts.size()))
            return false;
        kxMatrix4 placement;
        MatrixFromQuaternionAndPosition(placement, node.rotation, node.position);
        node.box = TransformAabb(parts[static_cast<size_t>(node.part)].box, placement);
    }

    const int32_t dummyCount = stream.ReadInt32();
    if (!stream.CheckCount(dummyCount, kDummyMinBytes))
        return false;
    dummies.resize(static_cast<size_t>(dummyCount));
    for (MeshDummy& dummy : dummies)
    {
        dummy.name = stream.ReadString();
        dummy.first = ReadVector(stream);
        dummy.second = ReadVector(stream);
    }
    return !stream.Failed();
}

// --- kxMesh ----------------------------------------------------------------------------

std::vector<kxMesh*>& kxMesh::SharedList()
{
    // Created at the first call. The list holds plain pointers, and neither the constructors nor
    // the destructor of kxMesh touch it, so code that creates or deletes a shared mesh has to keep
    // it up to date.
    static std::vector<kxMesh*> list;
    return list;
}

kxMesh::kxMesh(kxVideo* video) : kxMeshResource(video, kxString()) {}

// The suffix goes into the name but not into the path that is read: "car.KXM" with "_red" reads
// "car.KXM" and is named "car.KXM_red", so the same file with another suffix has a different key.
kxMesh::kxMesh(kxVideo* video, const kxString& path, const kxString& suffix) : kxMeshResource(video, path + suffix)
{
    MaterialRules rules;
    rules.textureSuffix = suffix;
    ReadFile(path, rules);
}

kxMesh::~kxMesh()
{
    // Without this call the stream sets, a member of this class, would be destroyed before the
    // materials, which belong to the base class.
    ClearSections();
}

int32_t kxMesh::StreamSetVertexCount(int32_t set) const
{
    return streamSets[static_cast<size_t>(set)]->vertexCount;
}

int32_t kxMesh::StreamSetIndexCount(int32_t set) const
{
    const kxIndexBuffer* indices = streamSets[static_cast<size_t>(set)]->indices;
    return indices ? indices->GetIndexCount() : 0;
}

void kxMesh::ClearStreamSets()
{
    streamSets.clear();
}

bool kxMesh::ReadStreamSet(kxStream& stream)
{
    // Appended before anything is read, so that a set left half filled by a failure is already
    // owned by the list and is freed by ClearStreamSets.
    streamSets.push_back(std::make_unique<VertexStreamSet>());
    VertexStreamSet& set = *streamSets.back();
    const int32_t elementCount = stream.ReadInt32();
    if (!stream.CheckCount(elementCount, 8))
        return false;
    std::vector<VertexElement> elements(static_cast<size_t>(elementCount));
    for (VertexElement& element : elements)
        element.Read(stream);
    set.format = video->CreateVertexFormat(elements);

    set.vertexCount = stream.ReadInt32();
    const int32_t streamCount = stream.ReadInt32();
    if (set.vertexCount < 0 || !stream.CheckCount(streamCount, kMeshStreamMinBytes))
        return false;
    for (int32_t s = 0; s < streamCount; ++s)
    {
        const bool dynamic = stream.ReadByte() != 0;
        const int32_t stride = stream.ReadInt32();
        if (stride <= 0 || !stream.CheckCount(set.vertexCount, stride))
            return false;
        kxVertexBuffer* buffer = video->CreateVertexBuffer(stride, set.vertexCount, dynamic, true);
        if (buffer)
            set.streams.push_back(buffer);
        void* vertices = buffer && set.vertexCount > 0 ? buffer->Lock(0, set.vertexCount, 0) : nullptr;
        if (!vertices)
        {
            // A stream without a buffer or a lock still takes up its bytes in the file: a stride
            // of 32 with 100 vertices skips 3200, and the next stream starts where it should.
            stream.Skip(stride * set.vertexCount);
            continue;
        }
        stream.ReadBytes(vertices, stride * set.vertexCount);
        buffer->Unlock();
    }
    bool ok = true;
    set.indices = ReadIndexBuffer(stream, set.vertexCount, ok);
    return ok && !stream.Failed();
}
