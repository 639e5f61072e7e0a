/*
 * Drives the world's fixed-step loop with a receiver that records each call, and checks how frame
 * time turns into ticks. FixedStep adds the frame's length to an accumulator and runs whole ticks
 * while it is above zero, so a frame ends at zero or below: time run ahead, which the next frame
 * pays back. In a tick the input step comes first and may stop the rest. The last tests leave the
 * loop for damage scaling and for the shader parameters and cube map the world sets up when
 * constructed.
 */
#include "engine/core/Log.h"
#include "render/ShaderParams.h"
#include "render/Texture.h"
#include "tests/support/NullVideo.h"
#include "tests/support/SceneFixtures.h"
#include "world/WorldScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{

// Writes every call of a tick as a line; the update line carries the physics step just taken.
class RecordingTicks : public kxTickReceiver
{
public:
    explicit RecordingTicks(kxWorldScene& world) : m_world(world) {}

    void StepInput(float tick) override { lines.push_back("input " + std::to_string(tick)); }
    void BroadcastUpdate(float tick) override
    {
        updates.push_back(tick);
        // Reading the step length here checks the order: had physics not stepped yet, the first
        // entry would be 0, the length before any step.
        physicsSteps.push_back(m_world.GetPhysicsWorld().GetLastStepLength());
        lines.push_back("update " + std::to_string(tick));
    }
    void BroadcastFinalUpdate(float tick) override { lines.push_back("final " + std::to_string(tick)); }

    // Counts updates, not input steps, so a tick ended by its own input step is left out.
    int32_t Ticks() const { return static_cast<int32_t>(updates.size()); }

    std::vector<std::string> lines;
    std::vector<float> updates;
    std::vector<float> physicsSteps;

private:
    kxWorldScene& m_world;
};

// Member order matters: the world is given the scene's address and the recorder keeps a reference
// to the world, so each is built after what it refers to and destroyed before it.
struct FrameScene
{
    CountingScene gameScene{1000};
    kxWorldScene world{&gameScene, nullptr, nullptr};
    RecordingTicks ticks{world};

    // Ticks run by each frame.
    std::vector<int32_t> Run(const std::vector<float>& frames)
    {
        std::vector<int32_t> counts;
        for (float frame : frames)
        {
            const int32_t before = ticks.Ticks();
            world.FixedStep(nullptr, frame, ticks);
            counts.push_back(ticks.Ticks() - before);
        }
        return counts;
    }
};

// The game paused (or held) by the input step of a tick: nothing more of that tick runs, nor of
// the frame's other ticks, which are not owed later either.
TEST(WorldSceneFrame, AnInputStepThatStopsTheGameEndsTheFrame)
{
    class StoppingTicks : public RecordingTicks
    {
    public:
        using RecordingTicks::RecordingTicks;
        void StepInput(float tick) override
        {
            RecordingTicks::StepInput(tick);
            // Worked out anew at each input step, so the flag stays true between frames. FixedStep
            // has to run the input step before it asks TicksStopped, or the second frame below
            // would run nothing.
            stopped = ++inputs >= stopAt;
        }
        bool TicksStopped() const override { return stopped; }
        int inputs = 0;
        int stopAt = 3;
        bool stopped = false;
    };
    CountingScene gameScene{1000};
    kxWorldScene world{&gameScene, nullptr, nullptr};
    ASSERT_TRUE(world.SetTickRate(75.0f));
    StoppingTicks ticks{world};
    // Half a second at 75 ticks a second is 37.5 ticks, so 38 would run; the third input step
    // leaves only two whole ones.
    world.FixedStep(nullptr, 0.5f, ticks);
    EXPECT_EQ(ticks.inputs, 3);
    EXPECT_EQ(ticks.Ticks(), 2) << "the tick whose input step stopped the game ran on";
    EXPECT_EQ(world.GetTickAccumulator(), 0.0f);
    // Going on again, a frame runs its own ticks only.
    ticks.stopAt = 1000;
    world.FixedStep(nullptr, 0.035f, ticks);
    // 0.035 s is 2.625 ticks, which takes three.
    EXPECT_EQ(ticks.Ticks(), 2 + 3);
}

TEST(WorldSceneFrame, FramesPayForWholeTicks)
{
    // NaN fails every ordered comparison, so a plain test for a frame above one second would let
    // it through into the accumulator.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        float rate;
        std::vector<float> frames;
        std::vector<int32_t> ticks;
        float remainder;
    };
    // The remainder is the time counted less the ticks run. At 75, 0.021 s is 1.575 ticks, so two
    // run and about -0.0057 s is left; at 150 it is 3.15 ticks, so four run and the same is left.
    const Case cases[] = {
        // 0.0234375 -> 0.0078125 -> -0.0078125, then 0.015625 -> 0: zero runs no further tick.
        {"two ticks then one", 64.0f, {0.0234375f, 0.0234375f}, {2, 1}, 0.0f},
        // A long frame counts as one second; in float32 a remainder is still above 0 after 75.
        {"long frame", 75.0f, {5.0f}, {76}, 1.0f - 76.0f * (1.0f / 75.0f)},
        {"unknown frame", 75.0f, {nan}, {76}, 1.0f - 76.0f * (1.0f / 75.0f)},
        {"endless frame", 75.0f, {inf}, {76}, 1.0f - 76.0f * (1.0f / 75.0f)},
        {"no time", 75.0f, {0.0f, 0.0f}, {0, 0}, 0.0f},
        {"default rate", 75.0f, {0.021f}, {2}, 0.021f - 2.0f / 75.0f},
        {"doubled rate", 150.0f, {0.021f}, {4}, 0.021f - 4.0f / 150.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FrameScene frame;
        ASSERT_TRUE(frame.world.SetTickRate(c.rate));
        EXPECT_EQ(frame.Run(c.frames), c.ticks);
        // Repeated float subtraction needs a tolerance here, but the sign is checked exactly:
        // above zero, a tick would still be due.
        EXPECT_NEAR(frame.world.GetTickAccumulator(), c.remainder, 1e-6f);
        EXPECT_LE(frame.world.GetTickAccumulator(), 0.0f);
    }
}

TEST(WorldSceneFrame, EachTickRunsInputPhysicsUpdateAndFinalUpdateInOrder)
{
    FrameScene frame;
    ASSERT_TRUE(frame.world.SetTickRate(30.0f));
    frame.world.physicsTimeFactor = 0.5f;
    EXPECT_EQ(frame.world.GetPhysicsWorld().GetLastStepLength(), 0.0f);
    // 0.05 s is 1.5 ticks of 1/30 s, so two run.
    frame.world.FixedStep(nullptr, 0.05f, frame.ticks);

    // std::to_string keeps six decimals (0.033333), so the lines prove the order and the floats
    // below the exact lengths.
    const std::string tick = std::to_string(1.0f / 30.0f);
    const std::vector<std::string> expected = {
        "input " + tick, "update " + tick, "final " + tick, "input " + tick, "update " + tick, "final " + tick,
    };
    EXPECT_EQ(frame.ticks.lines, expected);
    // The physics stepped before the update, by the tick times the factor; the update carries
    // the whole tick.
    for (size_t i = 0; i < frame.ticks.updates.size(); ++i)
    {
        EXPECT_EQ(frame.ticks.updates[i], 1.0f / 30.0f);
        EXPECT_EQ(frame.ticks.physicsSteps[i], (1.0f / 30.0f) * 0.5f);
    }
}

TEST(WorldSceneFrame, RatesThatWouldNeverEndTheLoopAreRefused)
{
    struct Case
    {
        float requested;
        bool accepted;
        float rate;
    };
    // A refused rate leaves the starting 75, while a huge one is accepted but capped. At 1e9 a
    // tick would last 1e-9 s, under half the float32 spacing near 0.1 (about 7.5e-9), so
    // subtracting it would never change the accumulator.
    const Case cases[] = {
        {64.0f, true, 64.0f},
        {0.0f, false, 75.0f},
        {-5.0f, false, 75.0f},
        {std::numeric_limits<float>::quiet_NaN(), false, 75.0f},
        {1.0e9f, true, kxWorldScene::kMaxTickRate},
        {std::numeric_limits<float>::infinity(), true, kxWorldScene::kMaxTickRate},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.requested);
        FrameScene frame;
        EXPECT_EQ(frame.world.SetTickRate(c.requested), c.accepted);
        EXPECT_EQ(frame.world.GetTickRate(), c.rate);
        // Whatever was asked, a frame still ends.
        frame.world.FixedStep(nullptr, 0.1f, frame.ticks);
        EXPECT_LE(frame.world.GetTickAccumulator(), 0.0f);
    }
}

TEST(WorldSceneFrame, DamageIsScaledByKindAndTargetClass)
{
    struct Case
    {
        int32_t kind, targetClass;
        float scaled;
    };
    // With 40 going in, 5 means a factor of 0.125. Kind and class each need their own range check:
    // in a flat table, kind 1 with class 3 could land in the next kind's row, still inside the
    // array.
    const Case cases[] = {
        {kxDamage_Fire, 2, 5.0f},
        {kxDamage_Blast, 1, 40.0f},
        {kxDamage_Melee, 1, 5.0f},
        {kxDamage_Bullet, 2, 40.0f},
        {kxDamage_InstantKill, 1, 40.0f},
        // Outside the table: a peer may send any kind.
        {5, 1, 0.0f},
        {-1, 2, 0.0f},
        {0x7FFFFFFF, 2, 0.0f},
        {1, 3, 0.0f},
        {1, -1, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " class " << c.targetClass);
        EXPECT_EQ(ScaleDamage(40.0f, c.kind, c.targetClass), c.scaled);
    }
}

// The null device makes 2-D textures only: cube requests are recorded and answered with a 2-D one.
class CubeRecordingVideo : public kxNullVideo
{
public:
    kxTexture* CreateTexture(const TextureDesc& desc) override
    {
        // Recorded before the kind is changed, so the test sees what the world asked for.
        if (desc.kind == kxTexture_Cube)
            cubeRequests.push_back(desc);
        TextureDesc flat = desc;
        flat.kind = kxTexture_2D;
        return kxNullVideo::CreateTexture(flat);
    }
    std::vector<TextureDesc> cubeRequests;
};

TEST(WorldSceneFrame, TheWorldIsTheParameterRootOfItsRenderers)
{
    CountingScene gameScene{1000};
    CubeRecordingVideo video;
    kxWorldScene world(&gameScene, &video, nullptr);
    EXPECT_EQ(world.GetPhysicsWorld().GetGravity(), kxVector3(0.0f, -147.15f, 0.0f));

    ASSERT_EQ(video.cubeRequests.size(), 1u);
    const TextureDesc& cube = video.cubeRequests[0];
    EXPECT_EQ(cube.kind, kxTexture_Cube);
    EXPECT_EQ(cube.format, kxFormat_R8G8B8);
    EXPECT_EQ(cube.imageWidth, 512);
    EXPECT_EQ(cube.levels, 1);
    EXPECT_TRUE(cube.renderTarget);
    EXPECT_FALSE(cube.dynamic);
    ASSERT_NE(world.GetCubeMap(), nullptr);

    // A renderer parented to the world sees only the shared variable; the private ones are the
    // world's own bindings.
    kxShaderParams renderer;
    renderer.SetParent(&world);
    const std::pair<const char16_t*, bool> variables[] = {
        {u"World", false},   {u"View", false},        {u"Proj", false},          {u"ShadowTex", false},
        {u"DirtTex", false}, {u"ShininessTex", true}, {u"ReflectionTex", false}, {u"RockTex", false},
    };
    for (const auto& [name, shared] : variables)
    {
        SCOPED_TRACE(kxString(name).ToNarrow());
        const int32_t id = world.GetShaderVariable(name, 4, true);
        EXPECT_NE(world.FindBinding(id), nullptr);
        EXPECT_EQ(renderer.FindBinding(id) != nullptr, shared);
    }
    // The name has to resolve to the id already held in the global, not to a newly registered one.
    EXPECT_EQ(world.GetShaderVariable(u"World", 3, true), g_kxWorldMatrixVariable);
    ShaderParamBinding* reflection = world.FindBinding(world.GetShaderVariable(u"ReflectionTex", 4, true));
    ASSERT_NE(reflection, nullptr);
    // The binding holds the cube map's own address.
    EXPECT_EQ(reflection->pointer, world.GetCubeMap());
}

} // namespace
