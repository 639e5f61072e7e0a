// The ".KXW" world file writer: a plain description of the file's sixteen sections in file
// order, written whole into memory.
//
// The demo city (tools/worldmaker/DemoCity.h) and the world tests build their worlds with it.
// Stream sets and materials have the layout of the mesh files and reuse their records.
//
// The one thing to know: the writer writes what it is given without checking it, so a test can
// describe a world with out-of-range indices on purpose.
#pragma once

#include "engine/math/Math.h"
#include "render/VertexFormat.h"
#include "tools/meshmaker/MeshWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace worldmaker
{

struct CollisionTriangle
{
    int32_t index[3] = {0, 0, 0};
    int32_t owner = -1; // the static object the triangle belongs to, -1 none
};

struct RoadNodeRecord
{
    int32_t id = 0;
    kxVector3 position;
    float value = 1.0f;
    std::vector<int32_t> links;
    int32_t related = -1;
};

struct PathNodeRecord
{
    kxVector3 position;
    std::vector<int32_t> links;
};

struct DecorationNodeRecord
{
    kxVector3 position;
    float value = 0.0f;
    std::vector<int32_t> links;
};

struct DecorationRecord
{
    int32_t letter = 0; // 0 = "A"
    std::vector<int32_t> nodes;
};

struct DynamicVertexRecord
{
    kxVector3 position, normal;
    float u = 0.0f, v = 0.0f;
};

struct SubMeshRecord
{
    int32_t streamSet = 0; // -1 = the dynamic geometry
    int32_t material = 0;  // -1 = none
    int32_t firstVertex = 0, vertexCount = 0;
    int32_t firstIndex = 0, indexCount = 0;
};

struct ObjectMeshRecord
{
    kxVector3 centre, halfExtents;
    int32_t space = 0;
    std::vector<SubMeshRecord> subMeshes;
};

struct StaticObjectRecord
{
    std::string name, secondName;
    kxVector3 position;
    kxQuaternion rotation;
    int32_t mesh = 0;
};

struct DynamicObjectRecord
{
    std::string name, secondName;
    kxVector3 position;
    kxQuaternion rotation;
    int32_t mesh = 0;
    int32_t collisionType = 0; // 0: no box
    kxVector3 boxCentre{}, boxHalfExtents{};
    int32_t kind = 0;
};

struct MissionHelperRecord
{
    std::string name;
    kxVector3 position, aimPoint;
};

struct WorldFile
{
    int32_t kind = 4;
    std::vector<kxVector3> collisionVertices;
    std::vector<CollisionTriangle> collisionTriangles;
    kxVector3 boundsCentre, boundsExtents;
    std::vector<RoadNodeRecord> trafficGraph, roadGraph;
    std::vector<PathNodeRecord> pathGraph;
    std::vector<DecorationNodeRecord> decorationGraph;
    std::vector<DecorationRecord> decorations;
    std::vector<VertexElement> dynamicElements;
    std::vector<DynamicVertexRecord> dynamicVertices;
    std::vector<int32_t> dynamicIndices;
    std::vector<meshmaker::MeshStreamSet> streamSets;
    std::vector<meshmaker::MeshMaterial> materials;
    std::vector<ObjectMeshRecord> objectMeshes;
    std::vector<StaticObjectRecord> staticObjects;
    std::vector<DynamicObjectRecord> dynamicObjects;
    std::vector<MissionHelperRecord> missionHelpers;
};

// Byte offsets of the sections' starts (count fields) in a written file, in file order:
// collision vertices, triangles, bounds, traffic, road, path, decoration graph, decorations,
// dynamic geometry, stream sets, materials, object meshes, static objects, dynamic objects,
// mission helpers, and the end of the file.
struct WorldFileLayout
{
    std::vector<int32_t> sectionStarts;
};

std::vector<uint8_t> MakeWorldFile(const WorldFile& world, WorldFileLayout* layout = nullptr);

} // namespace worldmaker
