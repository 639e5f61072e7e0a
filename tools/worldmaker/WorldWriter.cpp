/*
 * Serializes a WorldFile into the bytes of a ".KXW" file in a single forward pass. MakeWorldFile
 * writes a short header and then the sections, while the helpers hold the record layouts, so that
 * graphs of the same shape and both kinds of placed object share one definition. Lists go out as a
 * count followed by their items and nothing is patched afterwards, so the order of the write calls
 * is the format itself and a reader has to consume the fields in that same order.
 */
#include "tools/worldmaker/WorldWriter.h"

#include "engine/core/String.h"
#include "engine/files/Stream.h"

namespace worldmaker
{
using meshmaker::WriteText;

namespace
{

// A count and then the values, with no end marker: {3, 7} takes 12 bytes and an empty list just
// the 4 bytes of its zero count. Decoration node lists and the dynamic index list use the same
// form.
void WriteLinks(kxWriteStream& stream, const std::vector<int32_t>& links)
{
    stream.WriteInt32(static_cast<int32_t>(links.size()));
    for (int32_t link : links)
        stream.WriteInt32(link);
}

// Used for the traffic graph and the road graph alike. The link list sits between value and
// related, so a node's size varies: with two links it is 4 + 12 + 4 + 12 + 4 = 36 bytes.
void WriteRoadGraph(kxWriteStream& stream, const std::vector<RoadNodeRecord>& graph)
{
    stream.WriteInt32(static_cast<int32_t>(graph.size()));
    for (const RoadNodeRecord& node : graph)
    {
        stream.WriteInt32(node.id);
        WriteVector(stream, node.position);
        stream.WriteFloat(node.value);
        WriteLinks(stream, node.links);
        stream.WriteInt32(node.related);
    }
}

void WriteElements(kxWriteStream& stream, const std::vector<VertexElement>& elements)
{
    stream.WriteInt32(static_cast<int32_t>(elements.size()));
    for (const VertexElement& element : elements)
    {
        stream.WriteInt16(element.stream);
        stream.WriteInt16(element.offset);
        stream.WriteByte(element.type);
        stream.WriteByte(element.method);
        stream.WriteByte(element.usage);
        stream.WriteByte(element.usageIndex);
    }
}

void WriteObjectPlacement(kxWriteStream& stream, const std::string& name, const std::string& secondName,
                          const kxVector3& position, const kxQuaternion& rotation, int32_t mesh)
{
    WriteText(stream, name);
    WriteText(stream, secondName);
    WriteVector(stream, position);
    WriteQuaternion(stream, rotation);
    // Three zero integers stand between the rotation and the mesh index in both object sections;
    // leaving them out would shift the mesh index and what follows it.
    for (int i = 0; i < 3; ++i)
        stream.WriteInt32(0);
    stream.WriteInt32(mesh);
}

} // namespace

std::vector<uint8_t> MakeWorldFile(const WorldFile& world, WorldFileLayout* layout)
{
    kxMemoryWriteStream stream;
    // Records the offset of the next byte to be written. Offsets are appended, so a layout that
    // already holds entries keeps them in front; start with an empty one to index it by section.
    const auto mark = [&] {
        if (layout)
            layout->sectionStarts.push_back(stream.Tell());
    };
    WriteKX2Magic(stream);
    stream.WriteInt32(0);
    stream.WriteInt32(world.kind);
    stream.WriteInt32(0);

    mark();
    stream.WriteInt32(static_cast<int32_t>(world.collisionVertices.size()));
    for (const kxVector3& v : world.collisionVertices)
        WriteVector(stream, v);
    mark();
    stream.WriteInt32(static_cast<int32_t>(world.collisionTriangles.size()));
    for (const CollisionTriangle& t : world.collisionTriangles)
    {
        for (int32_t index : t.index)
            stream.WriteInt32(index);
        stream.WriteInt32(t.owner);
    }
    // The bounds have no count: two vectors, 24 bytes.
    mark();
    WriteVector(stream, world.boundsCentre);
    WriteVector(stream, world.boundsExtents);

    mark();
    WriteRoadGraph(stream, world.trafficGraph);
    mark();
    WriteRoadGraph(stream, world.roadGraph);
    mark();
    stream.WriteInt32(static_cast<int32_t>(world.pathGraph.size()));
    for (const PathNodeRecord& node : world.pathGraph)
    {
        WriteVector(stream, node.position);
        WriteLinks(stream, node.links);
    }
    mark();
    stream.WriteInt32(static_cast<int32_t>(world.decorationGraph.size()));
    for (const DecorationNodeRecord& node : world.decorationGraph)
    {
        WriteVector(stream, node.position);
        stream.WriteFloat(node.value);
        WriteLinks(stream, node.links);
    }
    mark();
    stream.WriteInt32(static_cast<int32_t>(world.decorations.size()));
    for (const DecorationRecord& decoration : world.decorations)
    {
        stream.WriteInt32(decoration.letter);
        WriteLinks(stream, decoration.nodes);
    }

    mark();
    WriteElements(stream, world.dynamicElements);
    stream.WriteInt32(static_cast<int32_t>(world.dynamicVertices.size()));
    // The vertex layout is fixed at 32 bytes (position, normal, u, v) and does not follow
    // dynamicElements; a matching element list is up to the caller.
    for (const DynamicVertexRecord& v : world.dynamicVertices)
    {
        WriteVector(stream, v.position);
        WriteVector(stream, v.normal);
        stream.WriteFloat(v.u);
        stream.WriteFloat(v.v);
    }
    WriteLinks(stream, world.dynamicIndices);
    mark();
    stream.WriteInt32(static_cast<int32_t>(world.streamSets.size()));
    for (const meshmaker::MeshStreamSet& set : world.streamSets)
        meshmaker::WriteStreamSet(stream, set);

    mark();
    stream.WriteInt32(static_cast<int32_t>(world.materials.size()));
    for (const meshmaker::MeshMaterial& material : world.materials)
        meshmaker::WriteMaterial(stream, material);

    mark();
    stream.WriteInt32(static_cast<int32_t>(world.objectMeshes.size()));
    for (const ObjectMeshRecord& mesh : world.objectMeshes)
    {
        WriteVector(stream, mesh.centre);
        WriteVector(stream, mesh.halfExtents);
        stream.WriteInt32(mesh.space);
        stream.WriteInt32(static_cast<int32_t>(mesh.subMeshes.size()));
        for (const SubMeshRecord& sub : mesh.subMeshes)
        {
            stream.WriteInt32(sub.streamSet);
            stream.WriteInt32(sub.material);
            stream.WriteInt32(sub.firstVertex);
            stream.WriteInt32(sub.vertexCount);
            stream.WriteInt32(sub.firstIndex);
            stream.WriteInt32(sub.indexCount);
        }
    }

    mark();
    stream.WriteInt32(static_cast<int32_t>(world.staticObjects.size()));
    for (const StaticObjectRecord& object : world.staticObjects)
    {
        WriteObjectPlacement(stream, object.name, object.secondName, object.position, object.rotation, object.mesh);
        stream.WriteInt32(0);
        stream.WriteInt32(0);
    }

    mark();
    stream.WriteInt32(static_cast<int32_t>(world.dynamicObjects.size()));
    for (const DynamicObjectRecord& object : world.dynamicObjects)
    {
        WriteObjectPlacement(stream, object.name, object.secondName, object.position, object.rotation, object.mesh);
        stream.WriteInt32(object.collisionType);
        // Type 0 ends the record here. For other types 28 more bytes follow, so a reader must
        // branch on the type it has just read.
        if (object.collisionType == 0)
            continue;
        WriteVector(stream, object.boxCentre);
        WriteVector(stream, object.boxHalfExtents);
        stream.WriteInt32(object.kind);
    }

    mark();
    stream.WriteInt32(static_cast<int32_t>(world.missionHelpers.size()));
    for (const MissionHelperRecord& helper : world.missionHelpers)
    {
        WriteText(stream, helper.name);
        WriteVector(stream, helper.position);
        WriteVector(stream, helper.aimPoint);
    }
    // Marks the end of the file, so that a section's length is the next entry minus its own, the
    // last section included.
    mark();
    return stream.Bytes();
}

} // namespace worldmaker
