// The records the world loading builds from "Maps\World.KXW" besides entities and the vertex
// stream sets (render/StaticMesh.h's VertexStreamSet, shared with the meshes): materials, object meshes with their sub-meshes, and mission helpers.
//
// The world scene (world/WorldScene.h) owns all of them for the life of the world; world
// objects point at their object mesh, sub-meshes at their material's shader, and the world
// renderer draws from the stream sets.
//
// The one thing to know: every index a record holds was checked when it was read (stream set,
// material, vertex and index ranges), so users may index without checking again.
#pragma once

#include "engine/core/String.h"
#include "engine/math/Math.h"
#include "render/StaticMesh.h"

#include <cstdint>
#include <memory>
#include <vector>

class kxIndexBuffer;
class kxShader;
class kxTexture;
class kxVertexBuffer;
class kxVertexFormat;

struct WorldMaterialParameter
{
    kxString name;
    int32_t type = 0;           // 1 = texture
    std::vector<uint8_t> value; // bound by pointer to the shader: never resized after binding
};

struct WorldMaterial
{
    kxString name; // left empty by the reader
    std::vector<WorldMaterialParameter> parameters;
    std::vector<kxString> textureNames;
    std::vector<std::unique_ptr<kxTexture>> textures;
    std::unique_ptr<kxShader> shader;

    WorldMaterial();
    WorldMaterial(WorldMaterial&&) noexcept;
    WorldMaterial& operator=(WorldMaterial&&) noexcept;
    ~WorldMaterial();
};

struct SubMesh
{
    int32_t firstIndex = 0;
    int32_t indexCount = 0;
    int32_t firstVertex = 0;
    int32_t vertexCount = 0;
    int32_t material = -1;
    int32_t streamSet = -1;               // -1: the dynamic geometry
    kxShader* shader = nullptr;           // the material's; none for material -1
    kxVertexFormat* leafFormat = nullptr; // owned by the object mesh
    kxVertexBuffer* leafBuffer = nullptr; // owned by the object mesh
};

struct ObjectMesh
{
    std::vector<SubMesh> subMeshes;
    kxVector3 centre;
    kxVector3 halfExtents;
    float radiusSquared = 0.0f;
    int32_t space = 0; // 1: the dynamic vertices are in world space
    int32_t detailClass = 3;
    int32_t leafWithoutStream = 0;
    // The leaf formats and buffers the sub-meshes point at.
    std::vector<std::unique_ptr<kxVertexFormat>> ownedFormats;
    std::vector<std::unique_ptr<kxVertexBuffer>> ownedBuffers;

    ObjectMesh();
    ObjectMesh(ObjectMesh&&) noexcept;
    ObjectMesh& operator=(ObjectMesh&&) noexcept;
    ~ObjectMesh();
};

// Detail class from the largest half extent: above 300 gives 0, above 200 gives 1, above 100
// gives 2, else 3.
int32_t DetailClassForHalfExtents(const kxVector3& halfExtents);

struct MissionHelper
{
    kxString name;
    kxVector3 position;
    kxVector3 aimPoint;
};

class kxWorldObject;

// One queued sub-mesh of a world object.
struct WorldDrawItem
{
    kxWorldObject* object = nullptr;
    int32_t subMesh = 0;
    float weight = 1.0f;
};

// One material's draw list of the world renderer: emptied every frame, filled by the visible
// world objects, its dynamic ranges set where the renderer copied its streamed sub-meshes.
struct WorldDrawList
{
    kxShader* shader = nullptr;
    std::vector<WorldDrawItem> items;
    int32_t firstDynamicIndex = 0, dynamicIndexCount = 0;
    int32_t firstDynamicVertex = 0, dynamicVertexCount = 0;
    // Where the fill that set the ranges started in the renderer's dynamic buffers; the ranges
    // and the copied indices count from there.
    int32_t baseDynamicIndex = 0, baseDynamicVertex = 0;

    // Items before the first of weight 1.0 that hold the same object and sub-mesh are dropped,
    // then the item is appended.
    void AddItem(kxWorldObject* object, int32_t subMesh, float weight);
};
