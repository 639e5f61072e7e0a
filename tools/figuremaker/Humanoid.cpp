/*
 * Builds a box figure as three matching results: a bone tree, a skinned mesh and a small colour
 * texture, all from fixed tables of fractions and one look. MakeHumanoid drives it: BuildBone
 * turns the bone table into the tree, AppendPart adds one box after another to shared vertex and
 * index lists while widening shared bounds, and BodyTexture paints the cells those vertices
 * sample. Bones and boxes both go through Placed, which keeps skeleton and mesh at the same size
 * and facing. The two public lookups hand out the raw table values, unscaled and unturned.
 */
#include "tools/figuremaker/Humanoid.h"

#include "tools/meshmaker/SampleModels.h"

#include <cmath>

namespace figuremaker
{
namespace
{

using meshmaker::MeshFile;
using meshmaker::SkeletonBone;
using meshmaker::SkinnedVertex;

// The colour cells of the body texture: four across, two down, four pixels each.
enum ColourCell : int32_t
{
    // The order is shared by two places: BodyTexture indexes its colour list with these values,
    // and AppendPart derives texture coordinates from them. A new cell goes before kCellCount and
    // needs a colour at the same position there; the two rows hold eight cells at most.
    kSkinCell,
    kHairCell,
    kShirtCell,
    kTrousersCell,
    kShoesCell,
    kEyesCell,
    kCellCount
};
constexpr int32_t kCellsAcross = 4;
constexpr int32_t kCellPixels = 4;
constexpr int32_t kTextureWidth = kCellsAcross * kCellPixels;
constexpr int32_t kTextureHeight = 2 * kCellPixels;

// A bone of the figure in fractions of the height (y) and of the width (x and z; the width is
// the height times the build): its joint (head), its end (tail) and the box of its body part.
struct BoneLayout
{
    const char* name;
    // Index into kBones, or -1 for the top of the tree. BuildBone finds children by this value
    // alone.
    int32_t parent;
    kxVector3 head, tail;
    kxVector3 boxLow, boxHigh; // zero for a bone without a part
};

// The parts of the body in the same fractions, each following one bone, in one colour.
struct PartLayout
{
    int32_t bone;
    kxVector3 low, high;
    ColourCell cell;
};

// Indexed by HumanoidBone, so the rows must keep the order of that enum. Each right limb bone sits
// three rows after its left twin, which the motions rely on when they swing both sides. Except for
// the head, a bone's box repeats the box of its drawn part in kBodyParts, so a change of
// proportions belongs in both tables.
const BoneLayout kBones[kHumanoidBoneCount] = {
    {"Scene", -1, {}, {}, {}, {}},
    {"Base", kScene, {0, 0, 0}, {0, 0.05f, 0}, {}, {}},
    {"Pelvis", kBase, {0, 0.52f, 0}, {0, 0.58f, 0}, {-0.09f, 0.47f, -0.055f}, {0.09f, 0.58f, 0.055f}},
    {"Spine", kPelvis, {0, 0.58f, 0}, {0, 0.80f, 0}, {-0.11f, 0.58f, -0.06f}, {0.11f, 0.80f, 0.06f}},
    {"Head", kSpine, {0, 0.80f, 0}, {0, 1.0f, 0}, {-0.06f, 0.81f, -0.065f}, {0.06f, 1.0f, 0.065f}},
    {"Arm1_Up", kSpine, {-0.145f, 0.79f, 0}, {-0.145f, 0.62f, 0}, {-0.175f, 0.62f, -0.03f}, {-0.115f, 0.80f, 0.03f}},
    {"Arm1_Down", kArm1Up, {-0.145f, 0.62f, 0}, {-0.145f, 0.47f, 0}, {-0.17f, 0.47f, -0.025f}, {-0.12f, 0.62f, 0.025f}},
    {"Arm1_Hand",
     kArm1Down,
     {-0.145f, 0.47f, 0},
     {-0.145f, 0.40f, 0},
     {-0.167f, 0.40f, -0.02f},
     {-0.123f, 0.47f, 0.025f}},
    {"Arm2_Up", kSpine, {0.145f, 0.79f, 0}, {0.145f, 0.62f, 0}, {0.115f, 0.62f, -0.03f}, {0.175f, 0.80f, 0.03f}},
    {"Arm2_Down", kArm2Up, {0.145f, 0.62f, 0}, {0.145f, 0.47f, 0}, {0.12f, 0.47f, -0.025f}, {0.17f, 0.62f, 0.025f}},
    {"Arm2_Hand", kArm2Down, {0.145f, 0.47f, 0}, {0.145f, 0.40f, 0}, {0.123f, 0.40f, -0.02f}, {0.167f, 0.47f, 0.025f}},
    {"Leg1_Up", kPelvis, {-0.055f, 0.50f, 0}, {-0.055f, 0.28f, 0}, {-0.10f, 0.28f, -0.045f}, {-0.01f, 0.50f, 0.045f}},
    {"Leg1_Down",
     kLeg1Up,
     {-0.055f, 0.28f, 0},
     {-0.055f, 0.05f, 0},
     {-0.093f, 0.05f, -0.038f},
     {-0.017f, 0.28f, 0.038f}},
    {"Leg1_Foot",
     kLeg1Down,
     {-0.055f, 0.05f, 0},
     {-0.055f, 0.05f, 0.10f},
     {-0.09f, 0.0f, -0.035f},
     {-0.02f, 0.05f, 0.11f}},
    {"Leg2_Up", kPelvis, {0.055f, 0.50f, 0}, {0.055f, 0.28f, 0}, {0.01f, 0.28f, -0.045f}, {0.10f, 0.50f, 0.045f}},
    {"Leg2_Down", kLeg2Up, {0.055f, 0.28f, 0}, {0.055f, 0.05f, 0}, {0.017f, 0.05f, -0.038f}, {0.093f, 0.28f, 0.038f}},
    {"Leg2_Foot", kLeg2Down, {0.055f, 0.05f, 0}, {0.055f, 0.05f, 0.10f}, {0.02f, 0.0f, -0.035f}, {0.09f, 0.05f, 0.11f}},
};

// The body parts but the head's, which depend on the look.
const PartLayout kBodyParts[] = {
    {kPelvis, {-0.09f, 0.47f, -0.055f}, {0.09f, 0.58f, 0.055f}, kTrousersCell},
    {kSpine, {-0.11f, 0.58f, -0.06f}, {0.11f, 0.80f, 0.06f}, kShirtCell},
    {kHead, {-0.03f, 0.79f, -0.03f}, {0.03f, 0.83f, 0.03f}, kSkinCell}, // neck
    {kHead, {-0.055f, 0.83f, -0.06f}, {0.055f, 0.98f, 0.06f}, kSkinCell},
    {kHead, {-0.035f, 0.905f, 0.06f}, {-0.012f, 0.925f, 0.066f}, kEyesCell},
    {kHead, {0.012f, 0.905f, 0.06f}, {0.035f, 0.925f, 0.066f}, kEyesCell},
    {kArm1Up, {-0.175f, 0.62f, -0.03f}, {-0.115f, 0.80f, 0.03f}, kShirtCell},
    {kArm1Down, {-0.17f, 0.47f, -0.025f}, {-0.12f, 0.62f, 0.025f}, kSkinCell},
    {kArm1Hand, {-0.167f, 0.40f, -0.02f}, {-0.123f, 0.47f, 0.025f}, kSkinCell},
    {kArm2Up, {0.115f, 0.62f, -0.03f}, {0.175f, 0.80f, 0.03f}, kShirtCell},
    {kArm2Down, {0.12f, 0.47f, -0.025f}, {0.17f, 0.62f, 0.025f}, kSkinCell},
    {kArm2Hand, {0.123f, 0.40f, -0.02f}, {0.167f, 0.47f, 0.025f}, kSkinCell},
    {kLeg1Up, {-0.10f, 0.28f, -0.045f}, {-0.01f, 0.50f, 0.045f}, kTrousersCell},
    {kLeg1Down, {-0.093f, 0.05f, -0.038f}, {-0.017f, 0.28f, 0.038f}, kTrousersCell},
    {kLeg1Foot, {-0.09f, 0.0f, -0.035f}, {-0.02f, 0.05f, 0.11f}, kShoesCell},
    {kLeg2Up, {0.01f, 0.28f, -0.045f}, {0.10f, 0.50f, 0.045f}, kTrousersCell},
    {kLeg2Down, {0.017f, 0.05f, -0.038f}, {0.093f, 0.28f, 0.038f}, kTrousersCell},
    {kLeg2Foot, {0.02f, 0.0f, -0.035f}, {0.09f, 0.05f, 0.11f}, kShoesCell},
};
// A cap and a slab behind the head, slightly wider than the skin box (0.06 against 0.055) so that
// the hair lies outside it.
const PartLayout kHairParts[] = {
    {kHead, {-0.06f, 0.95f, -0.065f}, {0.06f, 1.0f, 0.05f}, kHairCell},
    {kHead, {-0.06f, 0.86f, -0.066f}, {0.06f, 0.95f, -0.05f}, kHairCell},
};
// Top, back and two sides, leaving the face open. The top reaches 1.02 of the height, the same
// figure MakeHumanoid uses for the bounds of a helmeted look.
const PartLayout kHelmetParts[] = {
    {kHead, {-0.068f, 0.93f, -0.075f}, {0.068f, 1.02f, 0.072f}, kHairCell},
    {kHead, {-0.068f, 0.84f, -0.075f}, {0.068f, 0.93f, -0.04f}, kHairCell},
    {kHead, {-0.068f, 0.86f, -0.04f}, {-0.058f, 0.93f, 0.05f}, kHairCell},
    {kHead, {0.058f, 0.86f, -0.04f}, {0.068f, 0.93f, 0.05f}, kHairCell},
};

// Fractions to model units: y by the height, x and z by the height times the build.
kxVector3 Scaled(const kxVector3& fraction, const HumanoidLook& look)
{
    const float width = look.height * look.build;
    return {fraction.x * width, fraction.y * look.height, fraction.z * width};
}

// Half a turn about Y: the facing of a rider.
kxVector3 Turned(const kxVector3& v)
{
    // Negating both x and z is a rotation, not a mirror image, so left and right limbs stay on
    // their own sides of the body.
    return {-v.x, v.y, -v.z};
}

// With facesMinusZ the x and z of a low corner can end up above those of the high corner, so
// callers sort the two again before using them as a box.
kxVector3 Placed(const kxVector3& fraction, const HumanoidLook& look)
{
    const kxVector3 v = Scaled(fraction, look);
    return look.facesMinusZ ? Turned(v) : v;
}

// The box of a part in the frame the skeleton gives its bone (rows: right, second, direction):
// the centre in that frame and the half extents along its axes.
void PartBoxInBoneFrame(const kxVector3& head, const kxVector3& tail, const kxVector3& low, const kxVector3& high,
                        kxVector3& boxPoint, kxVector3& boxSize)
{
    kxMatrix4 frame;
    // Head and tail must differ, or there is no direction to build the frame from; every bone with
    // a box in kBones meets this.
    BasisFromDirectionWorldUp((tail - head).Normalized(), frame);
    const kxVector3 centre = (low + high) * 0.5f;
    const kxVector3 half = (high - low) * 0.5f;
    float point[3], size[3];
    for (int row = 0; row < 3; ++row)
    {
        const kxVector3 axis(frame.m[row][0], frame.m[row][1], frame.m[row][2]);
        // The centre is projected as it stands, without subtracting the head, so the point is
        // measured from the model origin along the bone's axes.
        point[row] = centre.Dot(axis);
        // Absolute values keep the extent positive whichever way an axis points. For a foot, whose
        // direction is +Z, the third size is just half.z: (0.11 + 0.035) / 2 = 0.0725, or 1.305
        // units at height 18 and build 1.
        size[row] = std::fabs(axis.x) * half.x + std::fabs(axis.y) * half.y + std::fabs(axis.z) * half.z;
    }
    boxPoint = {point[0], point[1], point[2]};
    boxSize = {size[0], size[1], size[2]};
}

SkeletonBone BuildBone(int32_t index, const HumanoidLook& look)
{
    const BoneLayout& layout = kBones[index];
    SkeletonBone bone;
    bone.name = layout.name;
    bone.index = index;
    bone.head = Placed(layout.head, look);
    bone.tail = Placed(layout.tail, look);
    // Scene and Base have equal corners and skip this, keeping the box values a new SkeletonBone
    // starts with.
    if (layout.boxLow != layout.boxHigh)
    {
        kxVector3 low = Placed(layout.boxLow, look), high = Placed(layout.boxHigh, look);
        // After a half turn, Arm1_Up at height 18 and build 1 runs from x = 3.15 to 2.07;
        // unsorted, its half extent would come out negative.
        const kxVector3 lowest(std::fmin(low.x, high.x), std::fmin(low.y, high.y), std::fmin(low.z, high.z));
        const kxVector3 highest(std::fmax(low.x, high.x), std::fmax(low.y, high.y), std::fmax(low.z, high.z));
        PartBoxInBoneFrame(bone.head, bone.tail, lowest, highest, bone.boxPoint, bone.boxSize);
    }
    // Recursion ends at bones no row names as parent. Children are added in table order, so a
    // depth-first walk of the tree meets the indices 0 to 16 in sequence.
    for (int32_t child = 0; child < kHumanoidBoneCount; ++child)
        if (kBones[child].parent == index)
            bone.children.push_back(BuildBone(child, look));
    return bone;
}

void AppendPart(std::vector<SkinnedVertex>& vertices, std::vector<int32_t>& indices, const PartLayout& part,
                const HumanoidLook& look, kxBox& bounds)
{
    kxVector3 low = Placed(part.low, look), high = Placed(part.high, look);
    const kxVector3 lowest(std::fmin(low.x, high.x), std::fmin(low.y, high.y), std::fmin(low.z, high.z));
    const kxVector3 highest(std::fmax(low.x, high.x), std::fmax(low.y, high.y), std::fmax(low.z, high.z));
    // Marks where this part begins, so that the loop below colours only the new vertices and
    // leaves earlier parts alone.
    const size_t first = vertices.size();
    meshmaker::AppendSkinnedBox(vertices, indices, lowest, highest, part.bone);
    // Every corner samples the middle of the part's colour cell.
    const float u = (static_cast<float>(part.cell % kCellsAcross) + 0.5f) * kCellPixels / kTextureWidth;
    // kShoesCell is 4, so column 0 and row 1: u = 0.5 * 4 / 16 = 0.125 and v = 1.5 * 4 / 8 = 0.75.
    const float v = (static_cast<float>(part.cell / kCellsAcross) + 0.5f) * kCellPixels / kTextureHeight;
    for (size_t i = first; i < vertices.size(); ++i)
    {
        vertices[i].u = u;
        vertices[i].v = v;
    }
    for (const kxVector3* corner : {&lowest, &highest})
    {
        // Only x and z grow here, measured as distance from the origin because the box is centred
        // on x = z = 0. The height is left to MakeHumanoid.
        bounds.halfExtents = {std::fmax(bounds.halfExtents.x, std::fabs(corner->x)), bounds.halfExtents.y,
                              std::fmax(bounds.halfExtents.z, std::fabs(corner->z))};
    }
}

TextureWriterImage BodyTexture(const HumanoidLook& look)
{
    // Must list the colours in the order of ColourCell.
    const uint32_t colours[kCellCount] = {look.skin, look.hair, look.shirt, look.trousers, look.shoes, look.eyes};
    TextureWriterImage image = SolidImage(kTextureWidth, kTextureHeight, look.skin);
    for (int32_t y = 0; y < kTextureHeight; ++y)
    {
        for (int32_t x = 0; x < kTextureWidth; ++x)
        {
            // Pixel (5, 6) gives 1 * 4 + 1 = 5, the eyes; pixel (9, 5) gives 6, past the last
            // colour, and takes the skin colour.
            const int32_t cell = (y / kCellPixels) * kCellsAcross + x / kCellPixels;
            const uint32_t argb = cell < kCellCount ? colours[cell] : look.skin;
            uint8_t* pixel = &image.bgra[static_cast<size_t>((y * kTextureWidth + x) * 4)];
            // Lowest byte first gives blue, green, red, alpha: 0xFFD8A888 is stored as 88, A8, D8,
            // FF.
            pixel[0] = static_cast<uint8_t>(argb);
            pixel[1] = static_cast<uint8_t>(argb >> 8);
            pixel[2] = static_cast<uint8_t>(argb >> 16);
            pixel[3] = static_cast<uint8_t>(argb >> 24);
        }
    }
    return image;
}

} // namespace

const char* HumanoidBoneName(int32_t bone)
{
    // Any index outside the table, kHumanoidBoneCount included, gives an empty name rather than
    // null.
    return bone >= 0 && bone < kHumanoidBoneCount ? kBones[bone].name : "";
}

kxVector3 HumanoidJoint(int32_t bone)
{
    // Stays in fractions facing +Z whatever the look, since KeysOf does its own scaling and half
    // turn; an index out of range gives a default vector.
    return bone >= 0 && bone < kHumanoidBoneCount ? kBones[bone].head : kxVector3();
}

Humanoid MakeHumanoid(const HumanoidLook& look)
{
    Humanoid figure;
    figure.skeleton.bones.push_back(BuildBone(kScene, look));

    meshmaker::MeshStreamSet set;
    set.elements = meshmaker::SkinnedVertexElements();
    std::vector<SkinnedVertex> vertices;
    kxBox bounds;
    for (const PartLayout& part : kBodyParts)
        AppendPart(vertices, set.indices, part, look, bounds);
    if (look.helmet)
        for (const PartLayout& part : kHelmetParts)
            AppendPart(vertices, set.indices, part, look, bounds);
    else
        for (const PartLayout& part : kHairParts)
            AppendPart(vertices, set.indices, part, look, bounds);
    // Count and stream are taken once all parts are in, because each AppendPart call can still add
    // vertices.
    set.vertexCount = static_cast<int32_t>(vertices.size());
    set.streams.push_back(meshmaker::SkinnedVertexStream(vertices));

    // The part box stands on the feet: its centre is half the height up (the base height).
    const float top = look.helmet ? 1.02f : 1.0f;
    // With a helmet at height 18 the centre and half height are both 9.18, so the box spans y = 0
    // to 18.36.
    bounds.centre = {0.0f, look.height * top * 0.5f, 0.0f};
    bounds.halfExtents.y = look.height * top * 0.5f;
    figure.mesh = meshmaker::SinglePartMesh(std::move(set), "KXSKIN.KXS", bounds, "Body");
    // The material holds only the path; the image itself is returned in figure.texture for the
    // caller to store.
    figure.mesh.materials[0].parameters.push_back({"DiffuseMap", 1, look.texturePath, {}});
    figure.texture = BodyTexture(look);
    return figure;
}

} // namespace figuremaker
