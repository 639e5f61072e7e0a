// Skeletons: the ".KXSK" reader over its versions and against damaged files, bone lookups,
// animation attachment, the box form of a bone pose, and the binding of the bone matrices.
#include "render/Skeleton.h"
#include "render/MeshInstance.h"
#include "render/SkinnedMesh.h"
#include "tests/render/MeshTestSupport.h"
#include "tools/meshmaker/SampleModels.h"

#include <cstring>

namespace
{

namespace mm = meshmaker;

// Checks skeletons built from files written on the spot. Both Load helpers store their bytes under
// one name in the temporary data folder and construct a skeleton from it; the tests then look up
// bones, play animations and read bone matrices. The sample chain is Scene, then Root, then Arm,
// with indices 0, 1 and 2. The skeleton root is the bone below the top-level one: FindBone and
// posing start there, while attaching an animation walks the whole tree. The last test follows the
// matrices into the shader variables of a mesh instance.
class SkeletonTest : public MeshFixture
{
protected:
    std::unique_ptr<kxSkeleton> Load(const mm::SkeletonFile& file, kxMeshInstance* mesh = nullptr)
    {
        data.Write("Test.KXSK", mm::MakeSkeletonFile(file));
        return std::make_unique<kxSkeleton>("Test.KXSK", mesh);
    }
    std::unique_ptr<kxSkeleton> Load(const std::vector<uint8_t>& bytes)
    {
        data.Write("Test.KXSK", bytes);
        return std::make_unique<kxSkeleton>("Test.KXSK", nullptr);
    }
};

TEST_F(SkeletonTest, ReadsEveryVersion)
{
    struct Case
    {
        int32_t version;
        int exporterLines;
    };
    // The chain has three bones, so the counts come to one line per bone for versions 1 and 3, two
    // for version 2 and none for version 4.
    for (const Case& c : {Case{1, 3}, Case{2, 6}, Case{3, 3}, Case{4, 0}})
    {
        SCOPED_TRACE(c.version);
        mm::SkeletonFile file = ChainSkeleton(c.version);
        // Stored indices in reverse: version 1 files have none and number bones in file order.
        file.bones[0].index = 2;
        // Scene is now 2, Root 0 and Arm 1, so the stored order can be told from the file order 0,
        // 1, 2.
        file.bones[0].children[0].index = 0;
        mm::SkeletonBone& arm = file.bones[0].children[0].children[0];
        arm.index = 1;
        arm.head = {0, 2, 0};
        arm.third = {7, 7, 7};
        arm.boxPoint = {1, 2, 3};
        arm.boxSize = {4, 5, 6};
        log.lines.clear();
        auto skeleton = Load(file);
        EXPECT_EQ(log.Count("Update your QJ exporter"), c.exporterLines);
        ASSERT_EQ(skeleton->GetBoneCount(), 3);
        ASSERT_NE(skeleton->GetRoot(), nullptr);
        EXPECT_EQ(skeleton->GetRoot()->name.ToUtf8(), "Root");
        EXPECT_TRUE(skeleton->rootMotion);
        const SkeletonBone* loaded = skeleton->FindBone("Arm");
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(skeleton->GetTopLevelBones()[0].index, c.version < 2 ? 0 : 2);
        EXPECT_EQ(loaded->index, c.version < 2 ? 2 : 1);
        EXPECT_EQ(loaded->head, c.version < 2 ? kxVector3() : kxVector3(0, 2, 0));
        // The file has no offset field, so the reader derives it. Arm's head at (0, 2, 0) gives an
        // offset of (0, 1, 0), not the head itself.
        EXPECT_EQ(loaded->offset, c.version < 2 ? kxVector3() : kxVector3(0, 1, 0));
        EXPECT_EQ(loaded->third, c.version < 3 ? kxVector3() : kxVector3(7, 7, 7));
        EXPECT_EQ(loaded->boxSize, c.version < 4 ? kxVector3() : kxVector3(4, 5, 6));
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_EQ(skeleton->GetBoneMatrix(i), kxMatrix4::Identity);
    }
}

TEST_F(SkeletonTest, DamagedFilesGiveASkeletonWithoutBones)
{
    const std::vector<uint8_t> good = mm::MakeSkeletonFile(ChainSkeleton());
    auto patched = [&](size_t offset, int32_t value) {
        std::vector<uint8_t> bytes = good;
        std::memcpy(bytes.data() + offset, &value, 4);
        return bytes;
    };
    // Version 4 bone: name, head, tail, third, index, box point, box size, child count.
    const size_t sceneIndex = 23 + 4 + 5 + 36;
    // Before the first bone come 23 bytes; a 4-byte name length, the 5 letters of Scene and three
    // 12-byte vectors then put its index at 68. After the index and two box vectors the child
    // count is at 96, and Root's index is at 144.
    const size_t sceneChildren = sceneIndex + 4 + 24;
    const size_t rootIndex = sceneChildren + 4 + 4 + 4 + 36;
    mm::SkeletonFile deep = ChainSkeleton();
    mm::SkeletonBone* tip = &deep.bones[0];
    // A step grows the children of the bone tip points at and then moves down into them. The
    // vector that holds tip is not grown again, so the pointer stays valid through all 300 levels.
    for (int i = 0; i < 300; ++i)
    {
        tip->children.push_back(mm::SkeletonBone{});
        tip = &tip->children.back();
    }
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* line;
    };
    // Three bones allow the indices 0 to 2, so 3 and -1 are the nearest wrong values. The patched
    // child count, 268435456, promises far more bones than the file holds.
    const Case cases[] = {
        {"short", std::vector<uint8_t>(good.begin(), good.begin() + 9), "Test.KXSK is not a valid skeleton"},
        {"bad magic", patched(0, 0x00325858), "Test.KXSK is not a valid skeleton"},
        {"type 3", patched(7, 3), "Test.KXSK is not a skeleton"},
        {"index past the bones", patched(rootIndex, 3), "contains errors"},
        {"negative index", patched(sceneIndex, -1), "contains errors"},
        {"huge child count", patched(sceneChildren, 0x10000000), "contains errors"},
        {"truncated", std::vector<uint8_t>(good.begin(), good.end() - 4), "contains errors"},
        {"too deep", mm::MakeSkeletonFile(deep), "contains errors"},
    };
    // Lives outside the loop because the skeletons attach it by raw pointer.
    auto walk = std::make_unique<kxAnimation>(std::vector<kxString>{"Root"}, std::vector<AnimKey>(2));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        log.lines.clear();
        auto skeleton = Load(c.bytes);
        EXPECT_EQ(log.Count(c.line), 1);
        EXPECT_EQ(skeleton->GetBoneCount(), 0);
        EXPECT_EQ(skeleton->GetRoot(), nullptr);
        EXPECT_EQ(skeleton->FindBone("Root"), nullptr);
        // Playback still advances; nothing is posed or drawn.
        skeleton->AttachAnimation(walk.get());
        skeleton->PlayAnimation(walk.get(), 0.0f, -1, 0.0f, 1.0f);
        skeleton->Update(0.1f);
        skeleton->Draw(kxMatrix4(), 1, 0);
    }
}

TEST_F(SkeletonTest, ALastTopLevelBoneWithoutChildrenLeavesNoSkeletonRoot)
{
    mm::SkeletonFile file = ChainSkeleton();
    mm::SkeletonBone loose;
    loose.name = "Loose";
    loose.index = 3;
    file.bones.push_back(loose);
    auto skeleton = Load(file);
    EXPECT_EQ(skeleton->GetBoneCount(), 4);
    // The last top-level bone decides the root: Loose has no child to serve as one, so none is set
    // although Scene still has Root below it. All four bones are counted all the same.
    EXPECT_EQ(skeleton->GetRoot(), nullptr);
    EXPECT_EQ(skeleton->FindBone("Arm"), nullptr);
    auto walk = std::make_unique<kxAnimation>(std::vector<kxString>{"Arm"}, std::vector<AnimKey>(2));
    skeleton->AttachAnimation(walk.get());
    skeleton->PlayAnimation(walk.get(), 0.0f, -1, 0.0f, 1.0f);
    skeleton->Update(0.1f);
    // Without a root nothing is posed, so even the bone the animation names keeps the identity.
    EXPECT_EQ(skeleton->GetBoneMatrix(2), kxMatrix4::Identity);
}

TEST_F(SkeletonTest, FindBoneIgnoresCaseButAttachingMatchesExactly)
{
    auto skeleton = Load(ChainSkeleton());
    ASSERT_NE(skeleton->FindBone("aRM"), nullptr);
    EXPECT_EQ(skeleton->FindBone("aRM")->index, 2);
    // Only the skeleton root's subtree is searched.
    EXPECT_EQ(skeleton->FindBone("Scene"), nullptr);

    // The first name differs from Arm by case alone, and Scene lies above the skeleton root;
    // together they separate the rules for attaching from those of FindBone.
    kxAnimation animation({"arm", "Root", "Scene"}, std::vector<AnimKey>(2));
    skeleton->AttachAnimation(&animation);
    const AttachedAnimation& attached = *skeleton->GetAttached().back();
    ASSERT_EQ(attached.boneMap.size(), 3u);
    EXPECT_EQ(attached.boneMap[0], nullptr);
    EXPECT_EQ(attached.boneMap[1], skeleton->FindBone("Root"));
    // Attaching walks every top-level tree.
    ASSERT_NE(attached.boneMap[2], nullptr);
    EXPECT_EQ(attached.boneMap[2]->index, 0);

    kxVector3 point(1, 0, 0), direction(1, 0, 0);
    skeleton->TransformByBone(nullptr, point, direction);
    EXPECT_EQ(point, kxVector3(1, 0, 0));
}

TEST_F(SkeletonTest, BoxFormAndBoneFormAreInverse)
{
    auto skeleton = Load(ChainSkeleton());
    SkeletonBone upright;
    upright.tail = {0, 2, 0};
    SkeletonBone zeroLength;
    // Head and tail coincide, so the bone itself gives no direction; the round trip must still
    // hold.
    zeroLength.head = zeroLength.tail = {1, 1, 1};
    SkeletonBone boxed;
    boxed.head = {0, 0, 0};
    boxed.tail = {1, 1, 0};
    boxed.boxPoint = {0.1f, 0.2f, 0.3f};
    boxed.boxSize = {1, 1, 1};

    // By hand: the upright bone's box centre is its middle, moved along with the matrix.
    kxMatrix4 shift;
    shift.Translate({1, 0, 0});
    kxVector3 position;
    kxQuaternion rotation;
    // The bone runs from (0, 0, 0) to (0, 2, 0), so its middle is (0, 1, 0), and the shift by 1
    // along x gives (1, 1, 0).
    skeleton->BoneToBox(upright, shift, position, rotation);
    EXPECT_NEAR(position.x, 1.0f, kTolerance);
    EXPECT_NEAR(position.y, 1.0f, kTolerance);

    kxMatrix4 turned;
    // A turn about a tilted axis plus a translation, so that a wrong sign or a swapped
    // multiplication order would show in the round trip.
    MatrixFromAxisAngleTranslation(turned, kxVector3(0.3f, 0.9f, 0.1f).Normalized(), 1.1f, {2, -1, 0.5f});
    for (const SkeletonBone* bone : {&upright, &zeroLength, &boxed})
    {
        const kxMatrix4* matrices[] = {&kxMatrix4::Identity, &shift, &turned};
        for (const kxMatrix4* matrix : matrices)
        {
            skeleton->BoneToBox(*bone, *matrix, position, rotation);
            const kxMatrix4 back = skeleton->BoxToBone(*bone, position, rotation);
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    EXPECT_NEAR(back.m[r][c], matrix->m[r][c], 1e-4f) << r << "," << c;
        }
    }
}

// The bone matrix bound as "WorldArray[2]" on an instance, as 16 floats (empty when none).
std::vector<float> BoundBone(kxMeshInstance& instance, int32_t bone)
{
    ShaderParamBinding* binding = nullptr;
    // Bone 0 gives WorldArray[0], which the registry treats as the bare name WorldArray.
    const int32_t id = RegisterShaderVariable(kxString(("WorldArray[" + std::to_string(bone) + "]").c_str()));
    if (!instance.LookupBinding(id, binding) || !binding->Data())
        return {};
    const float* values = static_cast<const float*>(binding->Data());
    // Copied out, because the binding points at live matrices that a later draw may change.
    return std::vector<float>(values, values + 16);
}

TEST_F(SkeletonTest, DrawBindsBoneMatricesTransposedOnlyForHardwareSkinning)
{
    data.Write("Models/Figure.KXM", mm::MakeMeshFile(mm::MakeFigureMesh()));
    // Both keys hold the same pose, so the result does not depend on the playback time.
    std::vector<AnimKey> keys(2);
    for (AnimKey& key : keys)
    {
        key.duration = 1.0f;
        key.bones.resize(1);
        key.bones[0].position = {1, 0, 0};
    }
    kxAnimation reach({"Arm"}, keys);
    kxMatrix4 world;
    world.Translate({0, 10, 0});

    kxStaticMeshInstance hardware(&video, "Figure.KXM", "");
    kxSkinnedMeshInstance software(&video, "Models\\Figure.KXM");
    for (kxMeshInstance* instance : {static_cast<kxMeshInstance*>(&hardware), static_cast<kxMeshInstance*>(&software)})
    {
        const bool transposed = instance == &hardware;
        SCOPED_TRACE(transposed ? "static" : "skinned");
        auto skeleton = Load(ChainSkeleton(), instance);
        skeleton->AttachAnimation(&reach);
        skeleton->PlayAnimation(&reach, 0.0f, -1, 0.0f, 1.0f);
        skeleton->Update(0.0f);

        // A pass outside the instance's mask binds nothing and draws nothing.
        video.draws.clear();
        skeleton->Draw(world, 2, 0);
        EXPECT_TRUE(BoundBone(*instance, 2).empty());
        EXPECT_TRUE(video.draws.empty());

        skeleton->Draw(world, 1, 0);
        const std::vector<float> arm = BoundBone(*instance, 2);
        ASSERT_EQ(arm.size(), 16u);
        // The key moves Arm by 1 in x, and the world moves it by 10 in y. With row vectors the
        // translation sits in elements 12 and 13; transposed, it is in 3 and 7. Confusing the two
        // layouts fails here.
        EXPECT_NEAR(arm[transposed ? 3 : 12], 1.0f, kTolerance);
        EXPECT_NEAR(arm[transposed ? 7 : 13], 10.0f, kTolerance);
        // Bones outside the skeleton root's subtree keep the identity (times the world).
        const std::vector<float> scene = BoundBone(*instance, 0);
        EXPECT_NEAR(scene[transposed ? 7 : 13], 10.0f, kTolerance);
        EXPECT_NEAR(scene[transposed ? 3 : 12], 0.0f, kTolerance);
        EXPECT_EQ(video.draws.size(), 1u);
    }
}

} // namespace
