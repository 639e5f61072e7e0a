/*
 * Turns plain descriptions of meshes, skeletons and animations into their binary file layouts. The
 * Write functions emit fields strictly in file order to the stream they are given, putting a
 * 32-bit count ahead of each list of records, and the file's version decides which optional fields
 * appear. The Make functions run the matching Write function over a memory stream and return its
 * bytes. The two vertex stream functions pack vertices into raw blocks that WriteStreamSet later
 * copies out unchanged.
 */
#include "tools/meshmaker/MeshWriter.h"

#include "engine/core/String.h"
#include "engine/files/Stream.h"

#include <cstring>

namespace meshmaker
{
namespace
{

// Copies the value's bytes as they lie in memory, so T must be trivially copyable and the result
// has the byte order of the machine. Padding inside T would be copied too, which is why vectors
// are appended one component at a time.
template <class T>
void AppendRaw(std::vector<uint8_t>& bytes, const T& value)
{
    uint8_t raw[sizeof(T)];
    std::memcpy(raw, &value, sizeof(T));
    bytes.insert(bytes.end(), raw, raw + sizeof(T));
}

void AppendVector(std::vector<uint8_t>& bytes, const kxVector3& v)
{
    AppendRaw(bytes, v.x);
    AppendRaw(bytes, v.y);
    AppendRaw(bytes, v.z);
}

// The box precedes the name, so a version 3 part starts with its name and a version 2 part starts
// directly with its batch count. Nothing in the record marks which fields are there; a reader has
// to go by the version in the header.
void WritePart(kxWriteStream& stream, const MeshPart& part, int32_t version)
{
    if (version >= 4)
    {
        WriteVector(stream, part.centre);
        WriteVector(stream, part.halfExtents);
    }
    if (version >= 3)
        WriteText(stream, part.name);
    stream.WriteInt32(static_cast<int32_t>(part.batches.size()));
    for (const MeshBatch& batch : part.batches)
    {
        stream.WriteInt32(batch.streamSet);
        stream.WriteInt32(batch.material);
        stream.WriteInt32(batch.vertexFirst);
        stream.WriteInt32(batch.vertexCount);
        stream.WriteInt32(batch.indexFirst);
        stream.WriteInt32(batch.indexCount);
    }
}

// Writes the tree depth first: a bone, its child count, then each child's whole subtree. A leaf
// writes a count of 0, which ends the recursion. At version 1 a bone is just its name and child
// count; version 3 puts the third vector between the tail and the index, not at the end.
void WriteBone(kxWriteStream& stream, const SkeletonBone& bone, int32_t version)
{
    WriteText(stream, bone.name);
    if (version >= 2)
    {
        WriteVector(stream, bone.head);
        WriteVector(stream, bone.tail);
        if (version >= 3)
            WriteVector(stream, bone.third);
        stream.WriteInt32(bone.index);
        if (version >= 4)
        {
            WriteVector(stream, bone.boxPoint);
            WriteVector(stream, bone.boxSize);
        }
    }
    stream.WriteInt32(static_cast<int32_t>(bone.children.size()));
    for (const SkeletonBone& child : bone.children)
        WriteBone(stream, child, version);
}

} // namespace

// The text passes through a C string, so anything after an embedded null character is dropped.
void WriteText(kxWriteStream& stream, const std::string& text)
{
    stream.WriteString(kxString(text.c_str()));
}

void WriteStreamSet(kxWriteStream& stream, const MeshStreamSet& set)
{
    stream.WriteInt32(static_cast<int32_t>(set.elements.size()));
    for (const VertexElement& element : set.elements)
        element.Write(stream);
    stream.WriteInt32(set.vertexCount);
    stream.WriteInt32(static_cast<int32_t>(set.streams.size()));
    for (const MeshStream& vertexStream : set.streams)
    {
        stream.WriteByte(vertexStream.dynamic ? 1 : 0);
        stream.WriteInt32(vertexStream.stride);
        // No byte length goes before the block. A reader can only work it out as stride times
        // vertexCount, so bytes must be exactly that long for the following fields to line up.
        stream.Write(vertexStream.bytes.data(), static_cast<int32_t>(vertexStream.bytes.size()));
    }
    stream.WriteInt32(static_cast<int32_t>(set.indices.size()));
    for (int32_t index : set.indices)
        stream.WriteInt32(index);
}

void WriteMaterial(kxWriteStream& stream, const MeshMaterial& material)
{
    WriteText(stream, material.shader);
    stream.WriteInt32(static_cast<int32_t>(material.parameters.size()));
    for (const MeshMaterialParameter& parameter : material.parameters)
    {
        WriteText(stream, parameter.name);
        stream.WriteInt32(parameter.type);
        // A texture parameter is a text field, which carries its own length, so the size and raw
        // bytes are left out. Its value member is ignored, as texture is for other types.
        if (parameter.type == 1)
        {
            WriteText(stream, parameter.texture);
            continue;
        }
        stream.WriteInt32(static_cast<int32_t>(parameter.value.size()));
        stream.Write(parameter.value.data(), static_cast<int32_t>(parameter.value.size()));
    }
}

void WriteMesh(kxWriteStream& stream, const MeshFile& file)
{
    WriteKX2Magic(stream);
    stream.WriteInt32(0);
    stream.WriteInt32(file.type);
    stream.WriteInt32(file.version);
    stream.WriteInt32(0);
    WriteText(stream, "meshmaker");

    stream.WriteInt32(static_cast<int32_t>(file.streamSets.size()));
    for (const MeshStreamSet& set : file.streamSets)
        WriteStreamSet(stream, set);
    stream.WriteInt32(static_cast<int32_t>(file.materials.size()));
    for (const MeshMaterial& material : file.materials)
        WriteMaterial(stream, material);
    stream.WriteInt32(static_cast<int32_t>(file.parts.size()));
    for (const MeshPart& part : file.parts)
        WritePart(stream, part, file.version);
    stream.WriteInt32(static_cast<int32_t>(file.nodes.size()));
    // The two zero integers in each node have no counterpart in MeshNode, but they hold their
    // place in the record and must stay for the next node to start at the right offset.
    for (const MeshNode& node : file.nodes)
    {
        WriteText(stream, node.name);
        WriteVector(stream, node.position);
        WriteQuaternion(stream, node.rotation);
        WriteVector(stream, node.third);
        stream.WriteInt32(0);
        WriteText(stream, node.secondName);
        stream.WriteInt32(node.part);
        stream.WriteInt32(0);
    }
    stream.WriteInt32(static_cast<int32_t>(file.dummies.size()));
    for (const MeshDummy& dummy : file.dummies)
    {
        WriteText(stream, dummy.name);
        WriteVector(stream, dummy.first);
        WriteVector(stream, dummy.second);
    }
}

std::vector<uint8_t> MakeMeshFile(const MeshFile& file)
{
    kxMemoryWriteStream stream;
    WriteMesh(stream, file);
    return stream.Bytes();
}

MeshStream PlainVertexStream(const std::vector<PlainVertex>& vertices)
{
    MeshStream stream;
    // Three floats of position, three of normal and two of texture coordinate: 12 + 12 + 8 = 32. A
    // new field needs both an append below and a larger stride.
    stream.stride = 32;
    for (const PlainVertex& vertex : vertices)
    {
        AppendVector(stream.bytes, vertex.position);
        AppendVector(stream.bytes, vertex.normal);
        AppendRaw(stream.bytes, vertex.u);
        AppendRaw(stream.bytes, vertex.v);
    }
    return stream;
}

MeshStream SkinnedVertexStream(const std::vector<SkinnedVertex>& vertices)
{
    MeshStream stream;
    // The bone sits between position and normal, giving offsets 0, 12, 16 and 28 and a total of
    // 36. SkinnedVertexElements describes the same offsets, so the two must change together.
    stream.stride = 36;
    for (const SkinnedVertex& vertex : vertices)
    {
        AppendVector(stream.bytes, vertex.position);
        AppendRaw(stream.bytes, vertex.bone);
        AppendVector(stream.bytes, vertex.normal);
        AppendRaw(stream.bytes, vertex.u);
        AppendRaw(stream.bytes, vertex.v);
    }
    return stream;
}

void WriteSkeleton(kxWriteStream& stream, const SkeletonFile& file)
{
    WriteKX2Magic(stream);
    stream.WriteInt32(0);
    stream.WriteInt32(file.type);
    stream.WriteInt32(file.version);
    // A version 1 skeleton goes straight from the version to the bone count.
    if (file.version >= 2)
        stream.WriteInt32(0);
    stream.WriteInt32(static_cast<int32_t>(file.bones.size()));
    for (const SkeletonBone& bone : file.bones)
        WriteBone(stream, bone, file.version);
}

std::vector<uint8_t> MakeSkeletonFile(const SkeletonFile& file)
{
    kxMemoryWriteStream stream;
    WriteSkeleton(stream, file);
    return stream.Bytes();
}

void WriteAnimation(kxWriteStream& stream, const AnimationFile& file)
{
    const int32_t boneCount = static_cast<int32_t>(file.bones.size());
    WriteKX2Magic(stream);
    if (file.matrixVariant)
    {
        stream.WriteInt32(0x100000);
        stream.WriteInt32(boneCount);
        for (const std::string& name : file.bones)
            WriteText(stream, name);
    }
    else
    {
        float length = file.length;
        // Zero counts as a real length and is kept; only a negative one is replaced by the sum.
        // Five keys of 0.25 give 1.25, and no keys give 0.
        if (length < 0.0f)
        {
            length = 0.0f;
            for (const AnimationKey& key : file.keys)
                length += key.duration;
        }
        stream.WriteInt32(1);
        stream.WriteInt32(0x100000);
        stream.WriteInt32(0);
        stream.WriteFloat(length);
        stream.WriteFloat(0.0f);
        stream.WriteInt32(boneCount);
        for (const std::string& name : file.bones)
        {
            WriteText(stream, name);
            WriteVector(stream, kxVector3());
            WriteVector(stream, kxVector3());
            stream.WriteInt32(0);
        }
    }
    stream.WriteInt32(static_cast<int32_t>(file.keys.size()));
    for (const AnimationKey& key : file.keys)
    {
        stream.WriteFloat(key.duration);
        for (int32_t b = 0; b < boneCount; ++b)
        {
            // Keys carry no count of their own, so each must hold exactly boneCount entries. A key
            // with too few positions or rotations is filled up with default values, and surplus
            // ones are ignored.
            const kxVector3 position = b < static_cast<int32_t>(key.positions.size()) ? key.positions[b] : kxVector3();
            const kxQuaternion rotation =
                b < static_cast<int32_t>(key.rotations.size()) ? key.rotations[b] : kxQuaternion();
            if (file.matrixVariant)
            {
                kxMatrix4 matrix;
                MatrixFromQuaternionAndPosition(matrix, rotation, position);
                // Sixteen floats per bone, row by row, in place of the separate position and
                // rotation.
                for (int row = 0; row < 4; ++row)
                    for (int column = 0; column < 4; ++column)
                        stream.WriteFloat(matrix.m[row][column]);
                continue;
            }
            WriteVector(stream, position);
            WriteQuaternion(stream, rotation);
        }
    }
}

std::vector<uint8_t> MakeAnimationFile(const AnimationFile& file)
{
    kxMemoryWriteStream stream;
    WriteAnimation(stream, file);
    return stream.Bytes();
}

} // namespace meshmaker
