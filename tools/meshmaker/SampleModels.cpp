/*
 * Builds small models in code: a box, an arrow, a sphere and a jointed figure with its skeleton
 * and walk animation. The mesh makers collect vertices and indices, pack them with the vertex
 * stream functions and let SinglePartMesh wrap the result in a file description. The figure's
 * mesh, skeleton and animation are tied together by the FigureBone numbers and the kFigureJoints
 * table, so a change to either affects all three. AddModelSamples turns the box, sphere and figure
 * into file bytes and stores them in a map by path.
 */
#include "tools/meshmaker/SampleModels.h"

#include <cmath>

namespace meshmaker
{
namespace
{

constexpr float kDegrees = kxPi / 180.0f;

// The four corners of a box face as seen from outside, clockwise from the top left (the
// front-face winding of the renderer), with its normal and texture coordinates.
struct FaceCorners
{
    kxVector3 corners[4];
    kxVector3 normal;
};

// Works for unit normals along an axis. For a normal of (0, 0, -1), up is +Y and right is +X, so
// corner 0 lies at (-half.x, +half.y, -half.z) from the centre. Top and bottom faces take their up
// from Z, because Y would be parallel to the normal and the cross product would collapse to zero.
FaceCorners BoxFace(const kxVector3& centre, const kxVector3& half, const kxVector3& normal)
{
    // b is "up" on the face, a = n x b is "right", so that a x b = -n.
    const kxVector3 up = normal.y != 0.0f ? kxVector3(0.0f, 0.0f, normal.y) : kxVector3::AxisY;
    const kxVector3 right = normal.Cross(up);
    auto scaled = [&](const kxVector3& v) { return kxVector3(v.x * half.x, v.y * half.y, v.z * half.z); };
    const kxVector3 n = scaled(normal), a = scaled(right), b = scaled(up);
    FaceCorners face;
    face.normal = normal;
    face.corners[0] = centre + n - a + b;
    face.corners[1] = centre + n + a + b;
    face.corners[2] = centre + n + a - b;
    face.corners[3] = centre + n - a - b;
    return face;
}

const kxVector3 kFaceNormals[6] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
// Paired with kCornerV by corner number, in the order BoxFace fills them: top left (0, 0), top
// right (1, 0), bottom right (1, 1), bottom left (0, 1). V therefore grows downwards on the face.
const float kCornerU[4] = {0.0f, 1.0f, 1.0f, 0.0f};
const float kCornerV[4] = {0.0f, 0.0f, 1.0f, 1.0f};

// Splits a quad along the diagonal from corner 0 to corner 2, both halves keeping the winding of
// the corners. first is the index corner 0 will have, so callers take the vertex count before
// adding the corners: 4 gives 4, 5, 6, 4, 6, 7.
void AppendQuadIndices(std::vector<int32_t>& indices, int32_t first)
{
    for (int32_t corner : {0, 1, 2, 0, 2, 3})
        indices.push_back(first + corner);
}

// Bone indices of the figure.
enum FigureBone : int32_t
{
    // These values index kFigureJoints, so the table must keep the same order. Each shin must come
    // right after its thigh, since MakeFigureSkeleton finds it as thigh + 1.
    kScene = 0,
    kPelvis,
    kBody,
    kLeftThigh,
    kLeftShin,
    kRightThigh,
    kRightShin,
    kFigureBoneCount
};

struct FigureJoint
{
    const char* name;
    kxVector3 head, tail;
};

// Rest pose, in the same space as the boxes of MakeFigureMesh. Each thigh ends where its shin
// begins, at height 0.5, and the head is the point a bone swings about.
const FigureJoint kFigureJoints[kFigureBoneCount] = {
    {"Scene", {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},        {"Pelvis", {0.0f, 1.0f, 0.0f}, {0.0f, 1.1f, 0.0f}},
    {"Body", {0.0f, 1.1f, 0.0f}, {0.0f, 1.7f, 0.0f}},         {"LeftThigh", {-0.15f, 1.0f, 0.0f}, {-0.15f, 0.5f, 0.0f}},
    {"LeftShin", {-0.15f, 0.5f, 0.0f}, {-0.15f, 0.0f, 0.0f}}, {"RightThigh", {0.15f, 1.0f, 0.0f}, {0.15f, 0.5f, 0.0f}},
    {"RightShin", {0.15f, 0.5f, 0.0f}, {0.15f, 0.0f, 0.0f}},
};

// Leaves the third vector and the box at their defaults and the children empty; the caller links
// the tree.
SkeletonBone FigureBoneRecord(int32_t index)
{
    SkeletonBone bone;
    bone.name = kFigureJoints[index].name;
    bone.head = kFigureJoints[index].head;
    bone.tail = kFigureJoints[index].tail;
    bone.index = index;
    return bone;
}

// A bone's key for a swing of angle (radians) about the X axis through its joint (its head in
// the rest pose): the rotation, and the position that keeps the joint in place.
void SwingAboutJoint(AnimationKey& key, int32_t bone, float angle)
{
    const kxQuaternion rotation = QuaternionFromAxisAngle(kxVector3::AxisX, angle);
    kxMatrix4 matrix;
    MatrixFromQuaternion(matrix, rotation);
    const kxVector3& joint = kFigureJoints[bone].head;
    // Both arrays are indexed by the bone number itself, so the caller must have sized them beyond
    // it.
    key.rotations[static_cast<size_t>(bone)] = rotation;
    // Rotating about the origin moves the joint to its rotated place; adding this difference
    // brings it back to where it was.
    key.positions[static_cast<size_t>(bone)] = joint - joint.Rotated(matrix);
}

} // namespace

std::vector<VertexElement> SkinnedVertexElements()
{
    VertexElement position;
    position.type = kxDecl_Float3;
    position.usage = kxUsage_Position;
    VertexElement bone;
    // Offsets follow the packing in SkinnedVertexStream: 12 bytes of position, 4 of bone, 12 of
    // normal, then the texture coordinate. The bone index is declared as a float because that is
    // how it is stored.
    bone.offset = 12;
    bone.type = kxDecl_Float1;
    bone.usage = kxUsage_BlendIndices;
    VertexElement normal;
    normal.offset = 16;
    normal.type = kxDecl_Float3;
    normal.usage = kxUsage_Normal;
    VertexElement texCoord;
    texCoord.offset = 28;
    texCoord.type = kxDecl_Float2;
    texCoord.usage = kxUsage_TexCoord;
    return {position, bone, normal, texCoord};
}

// Adds 24 vertices and 36 indices, every vertex bound to the one bone, so the box moves rigidly
// with it. Repeated calls can share the same vectors because indices start from the current vertex
// count. low must not exceed high on any axis, or the faces land on the wrong sides while their
// normals stay put.
void AppendSkinnedBox(std::vector<SkinnedVertex>& vertices, std::vector<int32_t>& indices, const kxVector3& low,
                      const kxVector3& high, int32_t bone)
{
    const kxVector3 centre = (low + high) * 0.5f;
    const kxVector3 half = (high - low) * 0.5f;
    for (const kxVector3& normal : kFaceNormals)
    {
        const FaceCorners face = BoxFace(centre, half, normal);
        AppendQuadIndices(indices, static_cast<int32_t>(vertices.size()));
        for (int c = 0; c < 4; ++c)
        {
            SkinnedVertex vertex;
            vertex.position = face.corners[c];
            vertex.bone = static_cast<float>(bone);
            vertex.normal = face.normal;
            vertex.u = kCornerU[c];
            vertex.v = kCornerV[c];
            vertices.push_back(vertex);
        }
    }
}

// Wraps one stream set in a file with one material, one part, one batch and one node. The set and
// material numbers, the first vertex and index and the node's part all stay 0, which points them
// at these single entries. The caller must have filled in vertexCount already.
MeshFile SinglePartMesh(MeshStreamSet set, const std::string& shader, const kxBox& box, const std::string& nodeName)
{
    MeshFile file;
    MeshMaterial material;
    material.shader = shader;
    file.materials.push_back(material);
    MeshPart part;
    part.centre = box.centre;
    part.halfExtents = box.halfExtents;
    part.name = nodeName;
    MeshBatch batch;
    batch.vertexCount = set.vertexCount;
    batch.indexCount = static_cast<int32_t>(set.indices.size());
    part.batches.push_back(batch);
    file.parts.push_back(part);
    MeshNode node;
    node.name = nodeName;
    file.nodes.push_back(node);
    // Moved last, because the batch above still reads the set's counts.
    file.streamSets.push_back(std::move(set));
    return file;
}

// Corners are not shared between faces, since each face needs its own normal and texture
// coordinates: 6 faces of 4 corners make 24 vertices and 36 indices.
MeshFile MakeBoxMesh(float halfSize, const std::string& shader)
{
    MeshStreamSet set;
    set.elements = PositionNormalTexCoordElements();
    std::vector<PlainVertex> vertices;
    const kxVector3 half(halfSize, halfSize, halfSize);
    for (const kxVector3& normal : kFaceNormals)
    {
        const FaceCorners face = BoxFace(kxVector3(), half, normal);
        AppendQuadIndices(set.indices, static_cast<int32_t>(vertices.size()));
        for (int c = 0; c < 4; ++c)
            vertices.push_back({face.corners[c], face.normal, kCornerU[c], kCornerV[c]});
    }
    set.vertexCount = static_cast<int32_t>(vertices.size());
    set.streams.push_back(PlainVertexStream(vertices));
    MeshFile file = SinglePartMesh(std::move(set), shader, {kxVector3(), half}, "Box");
    file.dummies.push_back({"Top", kxVector3(), kxVector3(0.0f, halfSize, 0.0f)});
    return file;
}

MeshFile MakeArrowMesh(float length, const std::string& texture, const std::string& shader)
{
    MeshStreamSet set;
    set.elements = PositionNormalTexCoordElements();
    std::vector<PlainVertex> vertices;
    // A flat outline in the ground plane (shaft then head), lifted into a slab half a thickness
    // above and below: each triangle of the outline on both faces, and the rims.
    const float unit = length / 4.0f;
    // The arrow points along +Z and is centred on the origin. For a length of 4 the unit is 1: the
    // tail is at z = -2, the head starts at 0.5 and the tip is at 2, with the head 2 wide and the
    // shaft 0.8.
    const kxVector3 outline[7] = {{-0.4f * unit, 0, -2.0f * unit}, {-0.4f * unit, 0, 0.5f * unit},
                                  {-1.0f * unit, 0, 0.5f * unit},  {0.0f, 0, 2.0f * unit},
                                  {1.0f * unit, 0, 0.5f * unit},   {0.4f * unit, 0, 0.5f * unit},
                                  {0.4f * unit, 0, -2.0f * unit}};
    const kxVector3 lift(0.0f, 0.25f * unit, 0.0f);
    const int32_t fan[5][3] = {{0, 1, 5}, {0, 5, 6}, {2, 3, 4}, {1, 2, 4}, {1, 4, 5}};
    // Each triangle gets three vertices of its own and a flat normal taken from its corner order,
    // so passing two corners swapped gives the same triangle facing the other way.
    auto add = [&](const kxVector3& a, const kxVector3& b, const kxVector3& c) {
        // Clockwise seen from the side the normal points to.
        kxVector3 normal = (b - a).Cross(c - a).Normalized();
        const int32_t first = static_cast<int32_t>(vertices.size());
        // Texture coordinates are projected straight down onto the ground plane: the tip gets v =
        // 0, the tail v = 1, and the head spans u from 0.25 to 0.75. The division means length
        // must not be 0.
        for (const kxVector3* corner : {&a, &b, &c})
            vertices.push_back({*corner, normal, 0.5f + corner->x / length, 0.5f - corner->z / length});
        set.indices.insert(set.indices.end(), {first, first + 1, first + 2});
    };
    for (const auto& t : fan)
    {
        const kxVector3 &a = outline[t[0]], &b = outline[t[1]], &c = outline[t[2]];
        // The top face seen from above, the bottom face from below: both windings.
        add(a + lift, b + lift, c + lift);
        add(a + lift, c + lift, b + lift);
        add(a - lift, b - lift, c - lift);
        add(a - lift, c - lift, b - lift);
    }
    // Each outline edge becomes a rim quad of two triangles, both added in both windings. The
    // modulo closes the loop by joining point 6 to point 0.
    for (int32_t i = 0; i < 7; ++i)
    {
        const kxVector3 &a = outline[i], &b = outline[(i + 1) % 7];
        add(a + lift, b + lift, b - lift);
        add(a + lift, b - lift, b + lift);
        add(a + lift, b - lift, a - lift);
        add(a + lift, a - lift, b - lift);
    }
    set.vertexCount = static_cast<int32_t>(vertices.size());
    set.streams.push_back(PlainVertexStream(vertices));
    MeshFile file =
        SinglePartMesh(std::move(set), shader, {kxVector3(), kxVector3(unit, lift.y, 2.0f * unit)}, "Arrow");
    // Type 1 makes WriteMaterial store the texture name, so the value is left empty. Entry 0 is
    // the material SinglePartMesh has just added.
    file.materials[0].parameters.push_back({"DiffuseMap", 1, texture, {}});
    return file;
}

// Lays out a grid of (rings + 1) x (segments + 1) vertices from the top pole to the bottom one; 12
// rings and 24 segments give 13 x 25 = 325. Both numbers are divisors and must be positive.
MeshFile MakeSphereMesh(float radius, int32_t rings, int32_t segments, const std::string& shader)
{
    MeshStreamSet set;
    set.elements = PositionNormalTexCoordElements();
    std::vector<PlainVertex> vertices;
    for (int32_t r = 0; r <= rings; ++r)
    {
        const float theta = kxPi * static_cast<float>(r) / static_cast<float>(rings);
        // The last column repeats the positions of the first but with u = 1, so the texture does
        // not run backwards across the seam.
        for (int32_t s = 0; s <= segments; ++s)
        {
            const float phi = 2.0f * kxPi * static_cast<float>(s) / static_cast<float>(segments);
            const kxVector3 normal(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
            vertices.push_back({normal * radius, normal, static_cast<float>(s) / static_cast<float>(segments),
                                static_cast<float>(r) / static_cast<float>(rings)});
        }
    }
    const int32_t row = segments + 1;
    for (int32_t r = 0; r < rings; ++r)
    {
        for (int32_t s = 0; s < segments; ++s)
        {
            // a and b are neighbours on ring r, with c and d below them on the next ring. With 24
            // segments, r = 1 and s = 2 give a = 27, b = 28, c = 52 and d = 53.
            const int32_t a = r * row + s, b = a + 1, c = a + row, d = c + 1;
            const int32_t triangles[2][3] = {{a, b, d}, {a, d, c}};
            for (const auto& triangle : triangles)
            {
                int32_t i0 = triangle[0], i1 = triangle[1], i2 = triangle[2];
                const kxVector3& p0 = vertices[static_cast<size_t>(i0)].position;
                const kxVector3& p1 = vertices[static_cast<size_t>(i1)].position;
                const kxVector3& p2 = vertices[static_cast<size_t>(i2)].position;
                // The sphere is centred on the origin, so the sum of the three corners points
                // outwards. A negative dot product means the triangle faces inwards, and swapping
                // its last two corners turns it round.
                const kxVector3 facing = (p1 - p0).Cross(p2 - p0);
                // On the first ring all vertices share one position, so the triangle a, b, d has
                // no area and no direction to test.
                if (facing.LengthSquared() == 0.0f)
                    continue; // the degenerate triangles at the poles
                // Front faces wind clockwise seen from outside: their cross product points out.
                if (facing.Dot(p0 + p1 + p2) < 0.0f)
                    std::swap(i1, i2);
                set.indices.insert(set.indices.end(), {i0, i1, i2});
            }
        }
    }
    set.vertexCount = static_cast<int32_t>(vertices.size());
    set.streams.push_back(PlainVertexStream(vertices));
    return SinglePartMesh(std::move(set), shader, {kxVector3(), kxVector3(radius, radius, radius)}, "Sphere");
}

MeshFile MakeFigureMesh()
{
    MeshStreamSet set;
    // The hardware-skinning layout (the software reader ignores the list and reads 36 bytes).
    set.elements = SkinnedVertexElements();

    std::vector<SkinnedVertex> vertices;
    // Six boxes in the rest pose, 144 vertices in all, each bound to one bone; kScene has none.
    // The limb boxes span the heights between their bone's head and tail, so moving a joint in
    // kFigureJoints means moving its box as well.
    AppendSkinnedBox(vertices, set.indices, {-0.25f, 0.95f, -0.12f}, {0.25f, 1.1f, 0.12f}, kPelvis);
    AppendSkinnedBox(vertices, set.indices, {-0.2f, 1.1f, -0.1f}, {0.2f, 1.7f, 0.1f}, kBody);
    AppendSkinnedBox(vertices, set.indices, {-0.22f, 0.5f, -0.07f}, {-0.08f, 1.0f, 0.07f}, kLeftThigh);
    AppendSkinnedBox(vertices, set.indices, {-0.21f, 0.0f, -0.06f}, {-0.09f, 0.5f, 0.06f}, kLeftShin);
    AppendSkinnedBox(vertices, set.indices, {0.08f, 0.5f, -0.07f}, {0.22f, 1.0f, 0.07f}, kRightThigh);
    AppendSkinnedBox(vertices, set.indices, {0.09f, 0.0f, -0.06f}, {0.21f, 0.5f, 0.06f}, kRightShin);
    set.vertexCount = static_cast<int32_t>(vertices.size());
    set.streams.push_back(SkinnedVertexStream(vertices));
    // The bounding box covers the rest pose only: heights 0 to 1.7, with the pelvis box setting
    // its width and depth.
    MeshFile file =
        SinglePartMesh(std::move(set), "KXSKIN.KXS", {{0.0f, 0.85f, 0.0f}, {0.25f, 0.85f, 0.12f}}, "Figure");
    file.dummies.push_back({"Head", {0.0f, 1.7f, 0.0f}, {0.0f, 1.9f, 0.0f}});
    return file;
}

SkeletonFile MakeFigureSkeleton()
{
    // Children are stored by value, so each bone must have its own children before it is copied
    // into its parent; hence the order from the limbs up to the scene. Written depth first, the
    // tree comes out in index order 0 to 6.
    SkeletonBone pelvis = FigureBoneRecord(kPelvis);
    pelvis.children.push_back(FigureBoneRecord(kBody));
    for (int32_t thigh : {kLeftThigh, kRightThigh})
    {
        SkeletonBone leg = FigureBoneRecord(thigh);
        leg.children.push_back(FigureBoneRecord(thigh + 1));
        pelvis.children.push_back(leg);
    }
    SkeletonBone scene = FigureBoneRecord(kScene);
    scene.children.push_back(pelvis);
    SkeletonFile file;
    file.bones.push_back(scene);
    return file;
}

AnimationFile MakeFigureWalk()
{
    AnimationFile file;
    // kScene is skipped, leaving six animated bones. The file's length stays negative, so
    // WriteAnimation stores the sum of the five durations, 1.25.
    for (int32_t b = kPelvis; b < kFigureBoneCount; ++b)
        file.bones.push_back(kFigureJoints[b].name);
    // Thigh swing (degrees) per key, and the bend of the shin of the leg swinging forward;
    // the last key repeats the first with the pelvis one stride on.
    const float thighAngles[5] = {25.0f, 0.0f, -25.0f, 0.0f, 25.0f};
    const float shinBends[5] = {0.0f, 30.0f, 0.0f, 30.0f, 0.0f};
    // Only the pelvis entry carries the forward movement, in steps of 0.25 from 0 to 1 over the
    // five keys.
    const float stride = 1.0f;
    for (int k = 0; k < 5; ++k)
    {
        AnimationKey key;
        key.duration = 0.25f;
        key.positions.resize(file.bones.size());
        key.rotations.resize(file.bones.size());
        // Bone entries are in the order of file.bones (pelvis first), so index = bone - 1.
        key.positions[0] = {0.0f, 0.0f, stride * static_cast<float>(k) / 4.0f};
        // SwingAboutJoint indexes by bone number, while the key's arrays start at the pelvis. The
        // swing is therefore made in a full-sized scratch key and moved down by one: kLeftThigh,
        // 3, goes to entry 2. Calling it with kScene would index before the start.
        auto swing = [&](int32_t bone, float degrees) {
            AnimationKey scratch;
            scratch.positions.resize(kFigureBoneCount);
            scratch.rotations.resize(kFigureBoneCount);
            SwingAboutJoint(scratch, bone, degrees * kDegrees);
            key.positions[static_cast<size_t>(bone - 1)] = scratch.positions[static_cast<size_t>(bone)];
            key.rotations[static_cast<size_t>(bone - 1)] = scratch.rotations[static_cast<size_t>(bone)];
        };
        swing(kLeftThigh, thighAngles[k]);
        // The right thigh mirrors the left, so the legs are 50 degrees apart at keys 0, 2 and 4
        // and together at keys 1 and 3.
        swing(kRightThigh, -thighAngles[k]);
        // Key 1 brings the right leg forward, key 3 the left one.
        swing(kRightShin, k == 1 ? shinBends[k] : 0.0f);
        swing(kLeftShin, k == 3 ? shinBends[k] : 0.0f);
        file.keys.push_back(key);
    }
    return file;
}

// An entry already stored under one of these paths is replaced; the rest of the map is left alone.
void AddModelSamples(std::map<std::string, std::vector<uint8_t>>& files)
{
    files["Models/Box.KXM"] = MakeMeshFile(MakeBoxMesh(0.5f));
    files["Models/Sphere.KXM"] = MakeMeshFile(MakeSphereMesh(0.5f, 12, 24));
    files["Models/Figure.KXM"] = MakeMeshFile(MakeFigureMesh());
    files["Models/Figure.KXSK"] = MakeSkeletonFile(MakeFigureSkeleton());
    files["Models/Figure_Walk.KXA"] = MakeAnimationFile(MakeFigureWalk());
}

} // namespace meshmaker
