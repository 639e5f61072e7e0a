// Writers of the model formats: ".KXM" meshes (static and skinned), ".KXSK" skeletons and
// ".KXA" animations (the matrix variant and the position-and-rotation variant).
//
// Each file is described by a plain struct that mirrors the file's sections in order, and
// written whole into memory (or a write stream). The tests build their fixtures with these and
// damage the bytes afterwards where the fault is in the bytes; the sample models use them too.
//
// The one thing to know: the writers write what they are given without checking it, so a test
// can describe a file with out-of-range indices or counts on purpose.
#pragma once

#include "engine/math/Math.h"
#include "render/VertexFormat.h"

#include <cstdint>
#include <string>
#include <vector>

class kxWriteStream;

namespace meshmaker
{

// --- ".KXM" ---

struct MeshStream
{
    bool dynamic = false;
    int32_t stride = 0;
    std::vector<uint8_t> bytes; // stride x vertex count bytes
};

struct MeshStreamSet
{
    std::vector<VertexElement> elements;
    int32_t vertexCount = 0;
    std::vector<MeshStream> streams;
    std::vector<int32_t> indices;
};

struct MeshMaterialParameter
{
    std::string name;
    int32_t type = 0;           // 1 = texture name, anything else = raw bytes
    std::string texture;        // type 1
    std::vector<uint8_t> value; // other types
};

struct MeshMaterial
{
    std::string shader;
    std::vector<MeshMaterialParameter> parameters;
};

struct MeshBatch
{
    int32_t streamSet = 0;
    int32_t material = 0; // -1 = none
    int32_t vertexFirst = 0, vertexCount = 0;
    int32_t indexFirst = 0, indexCount = 0;
};

struct MeshPart
{
    kxVector3 centre, halfExtents; // written from version 4
    std::string name;              // written from version 3
    std::vector<MeshBatch> batches;
};

struct MeshNode
{
    std::string name;
    kxVector3 position;
    kxQuaternion rotation;
    kxVector3 third;
    std::string secondName;
    int32_t part = 0;
};

struct MeshDummy
{
    std::string name;
    kxVector3 first, second;
};

struct MeshFile
{
    int32_t type = 3;
    int32_t version = 4;
    std::vector<MeshStreamSet> streamSets;
    std::vector<MeshMaterial> materials;
    std::vector<MeshPart> parts;
    std::vector<MeshNode> nodes;
    std::vector<MeshDummy> dummies;
};

void WriteMesh(kxWriteStream& stream, const MeshFile& file);
// The stream-set and material records, shared with the world file's sections of the same layout.
// A text field as the engine reads it: a 32-bit length and one byte per character.
void WriteText(kxWriteStream& stream, const std::string& text);
void WriteStreamSet(kxWriteStream& stream, const MeshStreamSet& set);
void WriteMaterial(kxWriteStream& stream, const MeshMaterial& material);
std::vector<uint8_t> MakeMeshFile(const MeshFile& file);

// A plain vertex: position, normal, one texture coordinate (32 bytes); its format is
// PositionNormalTexCoordElements (render/VertexFormat.h).
struct PlainVertex
{
    kxVector3 position, normal;
    float u = 0.0f, v = 0.0f;
};
MeshStream PlainVertexStream(const std::vector<PlainVertex>& vertices);

// A skinned vertex as the skinned file stores it (36 bytes): position, the bone index as a
// float, normal, texture coordinate.
struct SkinnedVertex
{
    kxVector3 position;
    float bone = 0.0f;
    kxVector3 normal;
    float u = 0.0f, v = 0.0f;
};
MeshStream SkinnedVertexStream(const std::vector<SkinnedVertex>& vertices);

// --- ".KXSK" ---

struct SkeletonBone
{
    std::string name;
    kxVector3 head, tail, third;
    int32_t index = 0;
    kxVector3 boxPoint, boxSize;
    std::vector<SkeletonBone> children;
};

struct SkeletonFile
{
    int32_t type = 4;
    int32_t version = 4;
    std::vector<SkeletonBone> bones; // the top-level bones
};

void WriteSkeleton(kxWriteStream& stream, const SkeletonFile& file);
std::vector<uint8_t> MakeSkeletonFile(const SkeletonFile& file);

// --- ".KXA" ---

struct AnimationKey
{
    float duration = 0.0f;
    std::vector<kxVector3> positions;    // one per bone
    std::vector<kxQuaternion> rotations; // one per bone
};

struct AnimationFile
{
    bool matrixVariant = false;
    std::vector<std::string> bones;
    std::vector<AnimationKey> keys;
    // Position-and-rotation variant only: the stored length; negative = the sum of the
    // durations.
    float length = -1.0f;
};

void WriteAnimation(kxWriteStream& stream, const AnimationFile& file);
std::vector<uint8_t> MakeAnimationFile(const AnimationFile& file);

} // namespace meshmaker
