// The generated humanoid as the engine reads it: the bones other code looks up, the root motion
// of each movement in the direction its name says, and poses that stand on the ground, lie on
// it or sit on the seat point.
#include "render/Animation.h"
#include "render/Skeleton.h"
#include "tests/actors/FigureTestSupport.h"

#include <algorithm>
#include <cmath>

namespace
{

namespace fm = figuremaker;

class HumanoidTest : public FigureDataFixture
{
protected:
    // Plays the motion from the figure's folder for seconds in small steps; returns the summed
    // root motion.
    kxVector3 Play(kxSkeleton& skeleton, const std::string& folder, const char* motion, float seconds, int32_t loops)
    {
        animations.push_back(std::make_unique<kxAnimation>(kxString((folder + motion + ".KXA").c_str()), true));
        skeleton.AttachAnimation(animations.back().get());
        skeleton.PlayAnimation(animations.back().get(), 0.0f, loops, 0.0f, 1.0f);
        kxVector3 moved;
        for (float t = 0.0f; t < seconds; t += 0.01f)
        {
            skeleton.Update(0.01f);
            moved = moved + skeleton.TakeRootMotion();
        }
        return moved;
    }

    std::vector<std::unique_ptr<kxAnimation>> animations;
};

TEST_F(HumanoidTest, TheBonesOthersLookUpAreThere)
{
    for (const char* file : {"Player\\Hero\\Body.KXSK", "Players\\Hero\\Body.KXSK", "Players\\Scooter1\\Body.KXSK"})
    {
        SCOPED_TRACE(file);
        kxSkeleton skeleton(file, nullptr);
        ASSERT_EQ(skeleton.GetBoneCount(), fm::kHumanoidBoneCount);
        ASSERT_NE(skeleton.GetRoot(), nullptr);
        EXPECT_EQ(skeleton.GetRoot()->name, kxString("Base"));
        for (const char* name : {"HEAD", "Pelvis", "Leg2_Down", "Arm2_Hand", "Arm1_Hand", "Leg1_Foot"})
        {
            const SkeletonBone* bone = skeleton.FindBone(name);
            ASSERT_NE(bone, nullptr) << name;
            EXPECT_NE(bone->boxSize, kxVector3::Zero) << name;
        }
    }
}

TEST_F(HumanoidTest, EachMovementCarriesTheRootTheWayItsNameSays)
{
    const float height = 18.0f / fm::kCharacterModelScale;
    struct Case
    {
        const char* motion;
        float seconds;
        kxVector3 low, high; // bounds of the root motion, in heights
    };
    const Case cases[] = {
        {"RunF", 0.6f, {-0.05f, 0, 1.4f}, {0.05f, 0, 1.8f}},   {"RunB", 0.6f, {-0.05f, 0, -1.1f}, {0.05f, 0, -0.7f}},
        {"RunL", 0.6f, {-1.1f, 0, -0.05f}, {-0.7f, 0, 0.05f}}, {"RunR", 0.6f, {0.7f, 0, -0.05f}, {1.1f, 0, 0.05f}},
        {"Walk", 1.0f, {-0.05f, 0, 0.6f}, {0.05f, 0, 1.0f}},   {"Idle", 2.0f, {-0.01f, 0, -0.01f}, {0.01f, 0, 0.01f}},
        {"JumpF", 2.0f, {-0.05f, 0, 1.0f}, {0.05f, 0, 1.4f}},  {"JumpL", 2.0f, {-1.0f, 0, -0.05f}, {-0.7f, 0, 0.05f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.motion);
        kxSkeleton skeleton("Player\\Hero\\Body.KXSK", nullptr);
        const kxVector3 moved = Play(skeleton, "Player\\Hero\\", c.motion, c.seconds, c.seconds > 1.5f ? 1 : -1);
        EXPECT_TRUE(moved.x >= c.low.x * height && moved.x <= c.high.x * height) << moved.x;
        EXPECT_TRUE(moved.z >= c.low.z * height && moved.z <= c.high.z * height) << moved.z;
    }
}

// The posed mesh: standing on the ground, lying on it after a death, and a rider's pelvis on
// the seat point with the knees ahead of it (the rider's front is -Z).
TEST_F(HumanoidTest, PosesStandLieAndSitWhereTheyShould)
{
    fm::HumanoidLook onFoot = fm::HeroLook();
    onFoot.height /= fm::kCharacterModelScale;
    const std::vector<meshmaker::SkinnedVertex> vertices = FigureVertices(fm::MakeHumanoid(onFoot));
    auto heights = [&](const kxSkeleton& skeleton) {
        float low = 1e9f, high = -1e9f;
        for (const kxVector3& p : PosedVertices(skeleton, vertices))
        {
            low = std::min(low, p.y);
            high = std::max(high, p.y);
        }
        return std::make_pair(low, high);
    };
    const float h = onFoot.height;
    {
        kxSkeleton skeleton("Player\\Hero\\Body.KXSK", nullptr);
        Play(skeleton, "Player\\Hero\\", "Idle", 0.5f, -1);
        const auto [low, high] = heights(skeleton);
        EXPECT_NEAR(low, 0.0f, 0.02f * h);
        EXPECT_NEAR(high, h, 0.03f * h);
    }
    for (const char* death : {"DieF", "DieB"})
    {
        SCOPED_TRACE(death);
        kxSkeleton skeleton("Player\\Hero\\Body.KXSK", nullptr);
        Play(skeleton, "Player\\Hero\\", death, 3.0f, 1);
        const auto [low, high] = heights(skeleton);
        EXPECT_GT(low, -0.03f * h);
        EXPECT_LT(high, 0.3f * h);
    }
    {
        kxSkeleton skeleton("Players\\Scooter1\\Body.KXSK", nullptr);
        kxAnimation steer("Players\\Scooter1\\SlowSteer.KXA", true);
        skeleton.AttachAnimation(&steer);
        skeleton.SetPose({{&steer, steer.GetLength(false) * 0.5f, 1.0f}});
        skeleton.Update(0.0f);
        kxVector3 pelvis = skeleton.FindBone("Pelvis")->head;
        skeleton.TransformPointByBone(skeleton.FindBone("Pelvis"), pelvis);
        EXPECT_NEAR(VectorLength(pelvis), 0.0f, 0.02f * 18.0f);
        kxVector3 knee = skeleton.FindBone("Leg1_Down")->head;
        skeleton.TransformPointByBone(skeleton.FindBone("Leg1_Down"), knee);
        EXPECT_LT(knee.z, -0.15f * 18.0f);
        EXPECT_NEAR(knee.y, 0.0f, 0.05f * 18.0f);
    }
}

} // namespace
