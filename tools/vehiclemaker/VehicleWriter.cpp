/*
 * Turns vehicle numbers into description bytes, and named boxes and points into a mesh structure.
 * The two jobs are independent and keep no state between calls. MakeVehicleFile appends fields to
 * a stream in file order, the version choosing which groups go in. MakeBoxesMesh calls AppendBox
 * once per box to fill one shared vertex and index list, and gives each box its own batch, part
 * and node.
 */
#include "tools/vehiclemaker/VehicleWriter.h"

#include "engine/files/Stream.h"

namespace vehiclemaker
{

std::vector<uint8_t> MakeVehicleFile(const kxVehicleNumbers& n, int32_t version)
{
    kxMemoryWriteStream stream;
    WriteKX2Magic(stream);
    stream.WriteInt32(0);
    stream.WriteInt32(32);
    stream.WriteInt32(version);
    // From kVersion up the numbers' own Write makes the whole body; the code below serves older
    // layouts only, so a field added to Write does not appear there by itself.
    if (version >= kxVehicleNumbers::kVersion)
    {
        n.Write(stream);
        return stream.Bytes();
    }
    // Each list is preceded by its length, so an empty one still writes a zero count.
    auto floats = [&](const std::vector<float>& list) {
        stream.WriteInt32(int32_t(list.size()));
        for (float value : list)
            stream.WriteFloat(value);
    };
    stream.WriteInt32(n.textKey);
    stream.WriteInt32(n.forwardGearCount);
    floats(n.gearRatios);
    stream.WriteFloat(n.differentialRatio);
    stream.WriteFloat(n.transmissionEfficiency);
    floats(n.torqueCurve);
    // This field sits in the middle of the body, not at its end, so in version 3 and later
    // everything from rollFriction on moves by one float.
    if (version >= 3)
        stream.WriteFloat(n.torqueScale);
    stream.WriteFloat(n.rollFriction);
    stream.WriteFloat(n.aeroFriction);
    stream.WriteFloat(n.rotationalFriction);
    stream.WriteUInt32(n.reserved);
    stream.WriteFloat(n.mass);
    stream.WriteInt32(n.trafficMultiplier);
    stream.WriteInt32(n.parkedMultiplier);
    // The groups add up: a version 3 file holds this one and the steering angle, but neither of
    // the two after them.
    if (version >= 1)
    {
        stream.WriteFloat(n.brakePower);
        stream.WriteFloat(n.suspensionErp);
        stream.WriteFloat(n.suspensionCfm);
    }
    if (version >= 2)
        stream.WriteFloat(n.steeringAngle);
    if (version >= 4)
    {
        for (float value : {n.engine1PitchRpm, n.engine2PitchRpm, n.engine2MinRpm, n.engine2MaxRpm, n.engine2MinVolume,
                            n.engine2MaxVolume})
            stream.WriteFloat(value);
    }
    if (version >= 5)
    {
        for (float value : {n.collisionErp, n.collisionCfm, n.accelTime100, n.accelTime160, n.topSpeed})
            stream.WriteFloat(value);
        stream.WriteInt32(n.vehicleClass);
    }
    return stream.Bytes();
}

namespace
{
// The six faces of a box as two triangles each, seen from outside.
void AppendBox(std::vector<meshmaker::PlainVertex>& vertices, std::vector<int32_t>& indices, const kxVector3& half,
               const kxVector3& centre)
{
    // Faces share no corners, because each needs its own normal and texture coordinates: a box
    // adds 24 vertices and 36 indices.
    const kxVector3 normals[6] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    for (const kxVector3& normal : normals)
    {
        // The Y axis cannot serve as up for the top and bottom faces: it is parallel to their
        // normals, so the cross product would be zero and the face would collapse.
        const kxVector3 up = normal.y != 0.0f ? kxVector3(0.0f, 0.0f, normal.y) : kxVector3::AxisY;
        const kxVector3 right = normal.Cross(up);
        auto scaled = [&](const kxVector3& v) { return kxVector3(v.x * half.x, v.y * half.y, v.z * half.z); };
        const kxVector3 n = scaled(normal), a = scaled(right), b = scaled(up);
        const int32_t first = int32_t(vertices.size());
        const kxVector3 corners[4] = {n - a + b, n + a + b, n + a - b, n - a - b};
        const float u[4] = {0.0f, 1.0f, 1.0f, 0.0f}, v[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        for (int c = 0; c < 4; ++c)
            vertices.push_back({corners[c] + centre, normal, u[c], v[c]});
        // This order makes each triangle's edge cross product point along the face normal. Indices
        // count from the start of the shared list, so a second box begins at 24.
        for (int32_t corner : {0, 1, 2, 0, 2, 3})
            indices.push_back(first + corner);
    }
}
} // namespace

meshmaker::MeshFile MakeBoxesMesh(const std::vector<NamedBox>& boxes, const std::vector<NamedPoint>& points,
                                  const std::string& shader, const std::string& texture)
{
    meshmaker::MeshFile file;
    meshmaker::MeshMaterial material;
    material.shader = shader;
    if (!texture.empty())
        material.parameters.push_back({"DiffuseMap", 1, texture, {}});
    file.materials.push_back(material);

    meshmaker::MeshStreamSet set;
    set.elements = PositionNormalTexCoordElements();
    std::vector<meshmaker::PlainVertex> vertices;
    for (const NamedBox& box : boxes)
    {
        meshmaker::MeshBatch batch;
        // The starts are taken before AppendBox and the counts after it, as differences; the
        // second box gets vertexFirst 24 and indexFirst 36.
        batch.vertexFirst = int32_t(vertices.size());
        batch.indexFirst = int32_t(set.indices.size());
        // The part is made around its node, so the box sits at minus the pivot.
        const kxVector3 partCentre = -box.pivot;
        AppendBox(vertices, set.indices, box.halfExtents, partCentre);
        batch.vertexCount = int32_t(vertices.size()) - batch.vertexFirst;
        batch.indexCount = int32_t(set.indices.size()) - batch.indexFirst;
        meshmaker::MeshPart part;
        part.centre = partCentre;
        part.halfExtents = box.halfExtents;
        part.name = box.name;
        part.batches.push_back(batch);
        meshmaker::MeshNode node;
        node.name = box.name;
        // The pivot cancels out, leaving the box where it was asked for: with centre x 10, half
        // extent 4 and pivot -4, the node is at 6 and the part spans 0 to 8 around it, so 6 to 14
        // overall.
        node.position = box.centre + box.pivot;
        // Read before the push below, the size is the index this part is about to get.
        node.part = int32_t(file.parts.size());
        file.parts.push_back(part);
        file.nodes.push_back(node);
    }
    set.vertexCount = int32_t(vertices.size());
    set.streams.push_back(meshmaker::PlainVertexStream(vertices));
    file.streamSets.push_back(std::move(set));
    for (const NamedPoint& point : points)
        file.dummies.push_back({point.name, point.position, point.tip});
    return file;
}

} // namespace vehiclemaker
