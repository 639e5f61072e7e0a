// Animations: the ".KXA" reader in both variants and against damaged files, key sampling, and
// playback on a skeleton (advance, loops, fades, replacement, blending, root motion).
#include "render/Animation.h"
#include "render/Skeleton.h"
#include "tests/render/MeshTestSupport.h"

#include <cmath>
#include <cstring>

namespace
{

namespace mm = meshmaker;

// One key per entry: duration, then positions of the listed bones (identity rotations).
mm::AnimationFile Animation(std::vector<std::string> bones, std::vector<std::pair<float, std::vector<kxVector3>>> keys)
{
    mm::AnimationFile file;
    file.bones = std::move(bones);
    // Each entry must list as many positions as there are bones, in the same order; nothing here
    // checks it.
    for (auto& [duration, positions] : keys)
    {
        mm::AnimationKey key;
        key.duration = duration;
        key.positions = positions;
        // One identity rotation per position keeps the two lists equally long. Tests that need a
        // turn overwrite single entries.
        key.rotations.assign(positions.size(), kxQuaternion());
        file.keys.push_back(key);
    }
    return file;
}

class AnimationTest : public MeshFixture
{
protected:
    void Write(const std::string& name, const mm::AnimationFile& file)
    {
        data.Write(name, mm::MakeAnimationFile(file));
    }
};

TEST_F(AnimationTest, ReadsBothVariants)
{
    mm::AnimationFile file =
        Animation({"Root", "Arm"}, {{0.5f, {{0, 0, 0}, {1, 2, 3}}}, {1.5f, {{4, 0, 0}, {1, 2, 3}}}});
    file.keys[1].rotations[1] = QuaternionFromAxisAngle(kxVector3::AxisY, kxPi * 0.5f);
    for (bool matrixVariant : {true, false})
    {
        SCOPED_TRACE(matrixVariant ? "matrix" : "position and rotation");
        file.matrixVariant = matrixVariant;
        // Chosen to differ from the sum of the key durations, 0.5 + 1.5 = 2, so the test can tell
        // a stored length from a computed one.
        file.length = 10.0f; // stored by the second variant only
        Write("Walk.KXA", file);
        // The name's last four characters give way to ".KXA".
        const kxAnimation animation("Walk.xyz", true);
        ASSERT_EQ(animation.GetBoneCount(), 2);
        ASSERT_EQ(animation.GetKeyCount(), 2);
        EXPECT_EQ(animation.FindBone("Arm"), 1);
        // Bone names are matched with case, and -1 stands for not found.
        EXPECT_EQ(animation.FindBone("arm"), -1);
        EXPECT_FLOAT_EQ(animation.GetLength(false), matrixVariant ? 2.0f : 10.0f);
        // With true the last key's duration is left out: 2.0 - 1.5 = 0.5. Both variants agree
        // here, so this value comes from the keys and not from the stored length.
        EXPECT_FLOAT_EQ(animation.GetLength(true), 0.5f);
        ExpectNear(animation.GetKey(0).bones[1].position, {1, 2, 3});
        const kxQuaternion turned = animation.GetKey(1).bones[1].rotation;
        // A quaternion and its negative are the same turn, so just the sizes are compared. A
        // quarter turn has the sine and cosine of half its angle, 45 degrees, about 0.707 each.
        EXPECT_NEAR(std::fabs(turned.y), std::sin(kxPi * 0.25f), kTolerance);
        EXPECT_NEAR(std::fabs(turned.w), std::cos(kxPi * 0.25f), kTolerance);
        kxVector3 first, last;
        animation.GetFirstLastPosition(0, first, last);
        ExpectNear(last - first, {4, 0, 0});
    }
}

TEST_F(AnimationTest, BadFilesGiveAnEmptyAnimation)
{
    // Each damaged file starts as a copy of this valid one and differs in a single place, so a
    // failure points to that place.
    const std::vector<uint8_t> good = mm::MakeAnimationFile(Animation({"Root"}, {{1.0f, {{0, 0, 0}}}}));
    std::vector<uint8_t> badSecondMark = good;
    badSecondMark[9] = 0;
    std::vector<uint8_t> badMagic = good;
    badMagic[0] = 'J';
    std::vector<uint8_t> hugeBones = good;
    // 536,870,912 entries, far more than a file of this size can hold. The reader has to refuse
    // the count instead of making room for it.
    const int32_t huge = 0x20000000;
    // Copied as bytes because the count lies at an odd offset, where an integer must not be
    // accessed directly.
    std::memcpy(hugeBones.data() + 23, &huge, 4);
    std::vector<uint8_t> hugeKeys = good;
    // The offset starts at 27, right behind the four-byte bone count at 23, and steps over the
    // data of the one bone. It fits this file alone and must be worked out again if the bone
    // changes.
    std::memcpy(hugeKeys.data() + 27 + 4 + 4 + 28, &huge, 4);
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        // Decides whether a file that is too short is reported. The other kinds of damage are
        // logged even with false.
        bool report;
        const char* line; // null: nothing logged
    };
    const Case cases[] = {
        {"short, reported", {'K', 'X', '2', 0}, true, "Failed loading animation Bad.KXA"},
        {"short, quiet", {'K', 'X', '2', 0}, false, nullptr},
        {"bad magic", badMagic, false, "Bad.KXA is NOT a KXA File"},
        {"bad second mark", badSecondMark, false, "Bad.KXA is NOT a KXA File"},
        {"huge bone count", hugeBones, false, "contains errors"},
        {"huge key count", hugeKeys, false, "contains errors"},
        {"truncated", std::vector<uint8_t>(good.begin(), good.end() - 3), false, "contains errors"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        data.Write("Bad.KXA", c.bytes);
        // Cleared after the file is written, so that just the lines of the constructor are
        // counted.
        log.lines.clear();
        const kxAnimation animation("Bad.KXA", c.report);
        // A damaged file must leave nothing half read, even when the bones came through and the
        // error lies in the keys.
        EXPECT_EQ(animation.GetBoneCount(), 0);
        EXPECT_EQ(animation.GetKeyCount(), 0);
        EXPECT_EQ(animation.GetLength(false), 0.0f);
        if (c.line)
            EXPECT_EQ(log.Count(c.line), 1);
        else
            EXPECT_TRUE(log.lines.empty());
    }
    log.lines.clear();
    // Unlike a file that is too short, a missing one stays silent even when reports are asked for.
    const kxAnimation missing("Missing.KXA", true);
    EXPECT_EQ(missing.GetKeyCount(), 0);
    EXPECT_TRUE(log.lines.empty());
}

TEST(AnimationSampling, InterpolatesBetweenKeys)
{
    // A key's duration is the time from its pose to that of the next key. The root goes from 0 to
    // 2 in one second and from 2 to 6 in two, turning a quarter about Y and back again.
    std::vector<AnimKey> keys(3);
    keys[0].duration = 1.0f;
    keys[1].duration = 2.0f;
    keys[2].duration = 0.0f;
    for (AnimKey& key : keys)
        key.bones.resize(1);
    keys[1].bones[0].position = {2, 0, 0};
    keys[1].bones[0].rotation = QuaternionFromAxisAngle(kxVector3::AxisY, kxPi * 0.5f);
    keys[2].bones[0].position = {6, 0, 0};
    const kxAnimation animation({"Root"}, keys);

    struct Case
    {
        int32_t bone, key;
        float time;
        bool loop;
        kxVector3 position;
        float angleY; // radians about Y
    };
    // Time counts from the start of the given key. For key 1 at 1.0 s the factor is 1.0 / 2.0 =
    // 0.5, so the position is halfway from 2 to 6, at 4, and the turn is halfway back, at 45
    // degrees.
    const Case cases[] = {
        {0, 0, 0.0f, false, {0, 0, 0}, 0.0f},
        {0, 0, 0.5f, false, {1, 0, 0}, kxPi * 0.25f},
        {0, 0, 1.0f, false, {2, 0, 0}, kxPi * 0.5f},
        {0, 0, 3.0f, false, {2, 0, 0}, kxPi * 0.5f}, // the blend factor stops at 1
        {0, 1, 1.0f, false, {4, 0, 0}, kxPi * 0.25f},
        {0, 1, 1.0f, true, {4, 0, 0}, kxPi * 0.25f},
        // The last key has no length: it stays at its own pose, looping or not.
        {0, 2, 0.5f, true, {6, 0, 0}, 0.0f},
        {0, 2, 0.5f, false, {6, 0, 0}, 0.0f},
        // Outside the animation: the rest pose.
        {1, 0, 0.5f, false, {0, 0, 0}, 0.0f},
        {0, 3, 0.5f, false, {0, 0, 0}, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " time " << c.time << " loop " << c.loop);
        kxVector3 position;
        kxQuaternion rotation;
        animation.SampleBone(c.bone, c.key, c.time, position, rotation, c.loop);
        ExpectNear(position, c.position);
        // A turn by an angle about Y has the sine of half the angle in y and the cosine in w: 45
        // degrees gives about 0.383 and 0.924.
        EXPECT_NEAR(rotation.y, std::sin(c.angleY * 0.5f), kTolerance);
        EXPECT_NEAR(rotation.w, std::cos(c.angleY * 0.5f), kTolerance);
    }

    // Looping from the last key of a two-key cycle blends toward the first key.
    std::vector<AnimKey> pair(2);
    for (AnimKey& key : pair)
    {
        key.duration = 1.0f;
        key.bones.resize(1);
    }
    pair[1].bones[0].position = {4, 0, 0};
    const kxAnimation wrap({"Root"}, pair);
    kxVector3 position;
    kxQuaternion rotation;
    // A quarter of the last key's second has passed: 4 + (0 - 4) x 0.25 = 3. Without looping there
    // is no next key to blend toward, so the pose stays at 4.
    wrap.SampleBone(0, 1, 0.25f, position, rotation, true);
    ExpectNear(position, {3, 0, 0});
    wrap.SampleBone(0, 1, 0.25f, position, rotation, false);
    ExpectNear(position, {4, 0, 0});
}

// Playback on the chain skeleton ("Scene" > "Root" > "Arm").
class PlaybackTest : public MeshFixture
{
protected:
    // The bones are numbered from the top of the chain: 0 is "Scene", 1 "Root" and 2 "Arm". The
    // tests ask for matrices by these numbers.
    PlaybackTest()
    {
        data.Write("Chain.KXSK", mm::MakeSkeletonFile(ChainSkeleton()));
        skeleton = std::make_unique<kxSkeleton>("Chain.KXSK", nullptr);
    }
    // Three keys of 0.5 s: the root walks 1 along X per key, so a cycle carries it 2.
    std::unique_ptr<kxAnimation> Walk(std::vector<float> durations = {0.5f, 0.5f, 0.5f})
    {
        std::vector<AnimKey> keys(durations.size());
        for (size_t k = 0; k < keys.size(); ++k)
        {
            keys[k].duration = durations[k];
            keys[k].bones.resize(2);
            keys[k].bones[0].position = {static_cast<float>(k), 0, 0};
        }
        auto animation = std::make_unique<kxAnimation>(std::vector<kxString>{"Root", "Arm"}, keys);
        // An animation has to be attached before it is played, or the skeleton ignores it. The
        // skeleton gets a bare pointer, so the test must keep the returned animation while it
        // plays.
        skeleton->AttachAnimation(animation.get());
        return animation;
    }
    // The arm held at one offset from the root in every key.
    std::unique_ptr<kxAnimation> ArmAt(const kxVector3& offset)
    {
        // Two equal keys give the same offset at any time, so the results depend on the weights
        // alone. The root is left out and stays where the skeleton has it.
        std::vector<AnimKey> keys(2);
        for (AnimKey& key : keys)
        {
            key.duration = 1.0f;
            key.bones.resize(1);
            key.bones[0].position = offset;
        }
        auto animation = std::make_unique<kxAnimation>(std::vector<kxString>{"Arm"}, keys);
        skeleton->AttachAnimation(animation.get());
        return animation;
    }
    // The record played last is at the back of the list. There must be at least one.
    const AnimPlay& Top() const { return skeleton->GetPlaying().back(); }

    std::unique_ptr<kxSkeleton> skeleton;
};

TEST_F(PlaybackTest, OneLoopStopsOnTheLastKeyAndEndlessLoopsCarryTheRoot)
{
    auto walk = Walk();
    // The arguments after the animation are the start time, the number of loops with -1 for
    // endless, the fade-in time and the speed.
    skeleton->PlayAnimation(walk.get(), 0.0f, 1, 0.0f, 1.0f);
    for (int i = 0; i < 8; ++i)
        skeleton->Update(0.25f);
    EXPECT_EQ(Top().key, 2);
    EXPECT_EQ(Top().loopsLeft, 0);
    // The clock runs on for the full 8 x 0.25 s although the pose has stopped on the last key.
    EXPECT_FLOAT_EQ(skeleton->GetCurrentTime(), 2.0f);

    // An empty pose removes the records, so the second part starts afresh and its first movement
    // is 0.5.
    skeleton->SetPose({});
    skeleton->PlayAnimation(walk.get(), 0.0f, -1, 0.0f, 1.0f);
    float travelled = 0.0f;
    const float expected[8] = {0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 3.5f, 4.0f};
    for (int i = 0; i < 8; ++i)
    {
        skeleton->Update(0.25f);
        // Each take returns what has been added since the last one, so the sum is the whole way.
        // From 2.0 to 2.5 the root's own position jumps back to the first key, and the movement
        // must not show that jump.
        travelled += skeleton->TakeRootMotion().x;
        EXPECT_NEAR(travelled, expected[i], kTolerance) << "update " << i;
    }
    // A looping cycle lasts 1.0 s, without the last key's duration. After 2.0 s the record stands
    // exactly at the end of its second cycle, and that wrap is not counted until time moves past
    // it.
    EXPECT_FLOAT_EQ(Top().cyclesDone, 1.0f);
    EXPECT_EQ(Top().loopsLeft, -1);
}

TEST_F(PlaybackTest, AStartTimeBeyondTheFirstKeySkipsKeysAtTheNextUpdate)
{
    auto walk = Walk();
    skeleton->PlayAnimation(walk.get(), 0.75f, -1, 0.0f, 1.0f);
    EXPECT_EQ(Top().key, 0);
    // No time passes, yet the update steps over the first key: 0.75 - 0.5 leaves 0.25 s in the
    // second.
    skeleton->Update(0.0f);
    EXPECT_EQ(Top().key, 1);
    EXPECT_FLOAT_EQ(Top().keyTime, 0.25f);
}

TEST_F(PlaybackTest, ZeroLengthKeysNeverHangTheUpdate)
{
    auto still = Walk({0.0f, 0.0f, 0.0f});
    skeleton->PlayAnimation(still.get(), 0.0f, -1, 0.0f, 1.0f);
    // With no duration anywhere, stepping from key to key would use up no time and go round
    // forever, so the record stays on its first key.
    skeleton->Update(0.25f);
    EXPECT_EQ(Top().key, 0);

    // A zero-length key inside a cycle that has length is stepped over, also at the wrap.
    auto mixed = Walk({0.0f, 0.5f, 0.0f});
    skeleton->PlayAnimation(mixed.get(), 0.0f, -1, 0.0f, 1.0f);
    skeleton->Update(0.25f);
    EXPECT_EQ(Top().key, 1);
    // These two updates bring the middle key to its end and 0.25 s beyond. The last and the first
    // key are passed at once, and the record is in the middle key again, one cycle later.
    skeleton->Update(0.25f);
    skeleton->Update(0.25f);
    EXPECT_EQ(Top().key, 1);
    EXPECT_FLOAT_EQ(Top().cyclesDone, 1.0f);
}

TEST_F(PlaybackTest, AFadeInRisesWithFrameTimeAndThenReplacesTheRecordsBelow)
{
    auto walk = Walk();
    auto other = Walk();
    skeleton->PlayAnimation(walk.get(), 0.0f, -1, 0.0f, 1.0f);
    // Speed does not change the fade: it runs on frame time.
    skeleton->PlayAnimation(other.get(), 0.0f, -1, 0.25f, 3.0f);
    // 0.0625 / 0.25 adds a quarter per update; with the speed of 3 it would be three quarters. At
    // full weight the record below is dropped in the same update, hence the single record at the
    // last step.
    const float weights[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    for (int i = 0; i < 4; ++i)
    {
        skeleton->Update(0.0625f);
        EXPECT_FLOAT_EQ(Top().weight, weights[i]);
        EXPECT_EQ(skeleton->GetPlaying().size(), i < 3 ? 2u : 1u) << "update " << i;
    }
    EXPECT_EQ(skeleton->GetCurrentAnimation(), other.get());
}

TEST_F(PlaybackTest, PlayOnceKeepsFullWeightUntilItsFadeOut)
{
    auto walk = Walk();
    skeleton->PlayOnce(walk.get(), 0.0f, 0.5f, 1.0f);
    // The whole animation lasts 1.5 s, the last key included, and the fade takes the final 0.5 s.
    // At 1.25 s the weight is (1.5 - 1.25) / 0.5 = 0.5, and at 1.5 s it is 0.
    const float weights[6] = {1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.0f};
    for (int i = 0; i < 6; ++i)
    {
        skeleton->Update(0.25f);
        EXPECT_FLOAT_EQ(Top().weight, weights[i]) << "update " << i;
    }
    EXPECT_EQ(Top().key, 2);

    kxAnimation unattached({"Root"}, std::vector<AnimKey>(2));
    skeleton->PlayOnce(&unattached, 0.0f, 0.5f, 1.0f);
    skeleton->PlayAnimation(&unattached, 0.0f, 1, 0.0f, 1.0f);
    // Neither call added a record: the one left is the faded walk, which stays in the list at
    // weight 0.
    EXPECT_EQ(skeleton->GetPlaying().size(), 1u);
}

TEST_F(PlaybackTest, TwoRecordsBlendByTheTopWeightAndBothCountInTheRootMotion)
{
    skeleton->rootMotion = false;
    auto near = ArmAt({1, 0, 0});
    auto far = ArmAt({3, 0, 0});
    skeleton->PlayAnimation(near.get(), 0.0f, -1, 0.0f, 1.0f);
    // The fade lasts one second, so the update of 0.25 s below leaves this record at a quarter
    // weight with the other still under it.
    skeleton->PlayAnimation(far.get(), 0.0f, -1, 1.0f, 1.0f);
    skeleton->Update(0.25f);
    ASSERT_EQ(skeleton->GetPlaying().size(), 2u);
    // The arm is a quarter of the way from 1 to 3; the root is not animated and stays.
    ExpectNear(skeleton->GetBoneMatrix(2).GetTranslation(), {1.5f, 0, 0});
    ExpectNear(skeleton->GetBoneMatrix(1).GetTranslation(), {0, 0, 0});
    EXPECT_EQ(skeleton->GetBoneMatrix(0), kxMatrix4::Identity);

    skeleton->rootMotion = true;
    auto walk = Walk();
    skeleton->SetPose({});
    skeleton->PlayAnimation(walk.get(), 0.0f, -1, 0.0f, 1.0f);
    // Playing the same animation again makes a second record with its own time and weight, and the
    // first stays below while this one fades in.
    skeleton->PlayAnimation(walk.get(), 0.0f, -1, 1.0f, 1.0f);
    skeleton->Update(0.25f);
    // Both moved 0.5: 1 x 0.5 + 0.25 x 0.5.
    EXPECT_NEAR(skeleton->TakeRootMotion().x, 0.625f, kTolerance);
    // The root's own movement does not enter the pose.
    ExpectNear(skeleton->GetBoneMatrix(1).GetTranslation(), {0, 0, 0});
}

TEST_F(PlaybackTest, SetPoseHoldsRecordsAtTheirTimeAndWeight)
{
    skeleton->rootMotion = false;
    auto near = ArmAt({1, 0, 0});
    auto far = ArmAt({3, 0, 0});
    kxAnimation unattached({"Arm"}, std::vector<AnimKey>(2));
    // Each entry gives an animation, a time and a weight. The unattached one is skipped, so two of
    // the three become records.
    skeleton->SetPose({{near.get(), 0.0f, 1.0f}, {&unattached, 0.0f, 1.0f}, {far.get(), 0.5f, 0.5f}});
    ASSERT_EQ(skeleton->GetPlaying().size(), 2u);
    // 0.75 s pass in all, and yet neither time nor weight may move: a pose is held, not played.
    for (int i = 0; i < 3; ++i)
        skeleton->Update(0.25f);
    EXPECT_FLOAT_EQ(Top().weight, 0.5f);
    EXPECT_FLOAT_EQ(Top().time, 0.5f);
    // At half weight the arm is midway between the two offsets: 1 + (3 - 1) x 0.5 = 2.
    ExpectNear(skeleton->GetBoneMatrix(2).GetTranslation(), {2, 0, 0});
}

} // namespace
