// Skid marks: the first points of a ribbon, the texture coordinate along it, the wrap after 256
// quads, many one-point ribbons that fill the vertices first, the fade and the pool's order.
#include "effects/SkidMarks.h"
#include "tests/effects/EffectsTestSupport.h"
#include "tests/support/SceneFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// Feeds points to a strip from the pool and checks what it writes into its vertex and index
// buffers, which segments it keeps and which draws reach the recording video. Points follow on
// from each other until a break, and each one after the first adds a quad to the current segment.
// Updates age the segments, and a render message draws those that have indices. The strips share
// the fixture's scene, video and parent parameters, so draws left from earlier steps are taken out
// before a draw is checked.
const kxVector3 kUp{0, 1, 0};
const kxVector3 kAlongZ{0, 0, 1};

class SkidMarksTest : public ::testing::Test
{
protected:
    kxPositionUvVertex Vertex(const kxSkidMarks& strip, int32_t index)
    {
        // The stride is 20 bytes: three floats of position and two of texture coordinate.
        return ReadElement<kxPositionUvVertex>(strip.GetVertexBuffer()->GetContents(), 20, index);
    }
    // A ribbon of n points 10 units apart along z, starting at z0.
    void Ribbon(kxSkidMarks& strip, int32_t n, float z0 = 0.0f)
    {
        // Does not break the ribbon, so a second call carries on from the last point unless the
        // test breaks it first. The last argument, 0.5, comes back as the height of the vertices.
        for (int32_t i = 0; i < n; ++i)
            strip.AddPoint({0, 0, z0 + 10.0f * static_cast<float>(i)}, kUp, kAlongZ, 0.5f);
    }
    void Render(kxSkidMarks& strip)
    {
        kxRenderPass pass = RenderPass(1);
        strip.HandleMessage(kxRender_TypeId, &pass, sizeof(pass), 0);
    }

    EffectsVideo video;
    CountingScene scene{1000};
    kxShaderParams world;
    kxSkidMarkPool pool{&scene, &video, &world};
};

TEST_F(SkidMarksTest, TheFirstPointWritesAPairAndTheSecondTheFirstQuad)
{
    kxSkidMarks* strip = pool.Create();
    EXPECT_EQ(strip->GetScene(), &scene);
    EXPECT_EQ(strip->kxShaderParams::GetParent(), &world);
    Ribbon(*strip, 1);
    EXPECT_EQ(strip->GetNextVertex(), 2);
    EXPECT_EQ(strip->GetNextIndex(), 0);
    // Across the direction of travel, lifted along the normal, u 0 then 1.
    const kxPositionUvVertex left = Vertex(*strip, 0), right = Vertex(*strip, 1);
    // The ribbon is 5.5 wide, 2.75 to each side. Which side comes first is left open, hence the
    // absolute value.
    EXPECT_NEAR(std::fabs(left.position.x), 2.75f, 1e-6f);
    EXPECT_NEAR(left.position.x, -right.position.x, 1e-6f);
    EXPECT_EQ(left.position.y, 0.5f);
    EXPECT_EQ(left.u, 0.0f);
    EXPECT_EQ(right.u, 1.0f);

    Ribbon(*strip, 1, 10.0f);
    EXPECT_EQ(strip->GetNextVertex(), 4);
    EXPECT_EQ(strip->GetNextIndex(), 6);
    // The pairs are 0, 1 and 2, 3. The quad is split along the edge 1-2 into the triangles 0 2 1
    // and 1 2 3.
    const uint16_t expected[6] = {0, 2, 1, 1, 2, 3};
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(ReadIndex16(*strip->GetIndexBuffer(), i), expected[i]) << i;
    EXPECT_FLOAT_EQ(Vertex(*strip, 2).v, 1.0f) << "10 units advance v by 1";
    ASSERT_EQ(strip->GetSegments().size(), 1u);
    EXPECT_EQ(strip->GetSegments()[0].vertexCount, 4);
    EXPECT_EQ(strip->GetSegments()[0].indexCount, 6);

    // The texture coordinate starts again at 0, so the next ribbon does not depend on the length
    // of this one.
    strip->Break();
    EXPECT_FALSE(strip->IsStarted());
    EXPECT_EQ(strip->GetV(), 0.0f);
}

TEST_F(SkidMarksTest, AfterTwoHundredFiftySixQuadsTheRibbonStartsAgainAtTheFront)
{
    kxSkidMarks* strip = pool.Create();
    Ribbon(*strip, 257); // 256 quads fill the index buffer
    ASSERT_EQ(strip->GetSegments().size(), 1u) << "the full ribbon was dropped as the new one reached it";
    EXPECT_EQ(strip->GetNextVertex(), 2);
    EXPECT_EQ(strip->GetNextIndex(), 0);
    EXPECT_EQ(strip->GetSegments()[0].firstVertex, 0);
    EXPECT_EQ(Vertex(*strip, 0).position.z, 2560.0f) << "the 257th point opens the new ribbon";
    // The new ribbon already has its opening pair at the front, so one more point is enough for a
    // quad of 6 indices.
    Ribbon(*strip, 1, 2570.0f);
    EXPECT_EQ(strip->GetSegments()[0].indexCount, 6);
}

TEST_F(SkidMarksTest, ManyOnePointRibbonsWrapOnTheVerticesAndNeverWritePastThem)
{
    kxSkidMarks* strip = pool.Create();
    // Each ribbon writes two vertices and no index: the vertices fill long before the indices.
    for (int32_t i = 0; i < 1500; ++i)
    {
        Ribbon(*strip, 1, static_cast<float>(i));
        strip->Break();
        // Equality is allowed: the cursor may stand just past the last vertex as long as nothing
        // is written there.
        ASSERT_LE(strip->GetNextVertex(), kxSkidMarks::kVertexCount) << "point " << i;
    }
    // 1500 points write 3000 vertices. The plain remainder holds because the wrap skips no
    // vertices.
    EXPECT_EQ(strip->GetNextVertex(), (1500 * 2) % kxSkidMarks::kVertexCount);
    // A real ribbon after the wrap draws its own quads only.
    Ribbon(*strip, 3, 5000.0f);
    for (const kxSkidSegment& segment : strip->GetSegments())
    {
        EXPECT_LE(segment.firstVertex + segment.vertexCount, kxSkidMarks::kVertexCount);
        EXPECT_LE(segment.firstIndex + segment.indexCount, kxSkidMarks::kIndexCount);
    }
    video.TakeDraws();
    Render(*strip);
    // One-point segments have no indices and draw nothing, so the three-point ribbon gives the
    // only draw.
    EXPECT_EQ(video.TakeDraws().size(), 1u);
}

TEST_F(SkidMarksTest, OldSegmentsFadeOverTheirLastTwentySecondsAndThenGo)
{
    kxSkidMarks* strip = pool.Create();
    Ribbon(*strip, 2);
    strip->Break();
    struct Step
    {
        float seconds;
        size_t segments;
    };
    // The steps add up: 19 s is before the fade, 30 s is halfway through it, and at 40 s the
    // segment is gone.
    for (const Step& step : {Step{19.0f, 1}, Step{11.0f, 1}, Step{10.0f, 0}})
    {
        float dt = step.seconds;
        strip->HandleMessage(kxUpdate_TypeId, &dt, sizeof(dt), 0);
        EXPECT_EQ(strip->GetSegments().size(), step.segments);
    }
}

TEST_F(SkidMarksTest, TheStripDrawsEachSegmentInItsPassOnly)
{
    kxSkidMarks* strip = pool.Create();
    Ribbon(*strip, 3);
    strip->Break();
    Ribbon(*strip, 2, 100.0f);
    video.TakeDraws();
    kxRenderPass other = RenderPass(4);
    strip->HandleMessage(kxRender_TypeId, &other, sizeof(other), 0);
    EXPECT_TRUE(video.TakeDraws().empty());
    Render(*strip);
    // The second number is the first index and the third the index count. Three points make 2
    // quads, indices 0 to 11; the ribbon after the break has 1 quad, starting at index 12.
    EXPECT_EQ(video.TakeDraws(), (std::vector<std::string>{"DrawIndexed 4 0 12 0", "DrawIndexed 4 12 6 0"}));
}

TEST_F(SkidMarksTest, AShaderWithoutPassesLeavesNoMarks)
{
    // Set before the strip is created. With no pass to draw in, points are dropped before a vertex
    // is written.
    video.passMasks["kxSkidMarks.KXS"] = 0;
    kxSkidMarks* strip = pool.Create();
    Ribbon(*strip, 3);
    EXPECT_EQ(strip->GetNextVertex(), 0);
    EXPECT_TRUE(strip->GetSegments().empty());
}

TEST_F(SkidMarksTest, ThePoolHandsOutTheStripReleasedLongestAgoAndEachOnlyOnce)
{
    kxSkidMarks* a = pool.Create();
    kxSkidMarks* b = pool.Create();
    pool.Release(a);
    pool.Release(b);
    pool.Release(a); // twice: pooled once
    EXPECT_EQ(pool.FreeCount(), 2);
    EXPECT_EQ(pool.Create(), a);
    EXPECT_EQ(pool.Create(), b);
    // Both free strips are handed out again, so the pool has to grow to a third.
    EXPECT_NE(pool.Create(), a) << "a is in use: a new strip";
    EXPECT_EQ(pool.Count(), 3);
}

TEST_F(SkidMarksTest, AGameResetTakesEveryStripOutOfTheSceneEmpty)
{
    kxSkidMarks* held = pool.Create();
    kxSkidMarks* released = pool.Create();
    Ribbon(*held, 3);
    pool.Release(released);
    uint8_t reset = 0;
    scene.Broadcast(kxGameReset_TypeId, &reset, 1, 0);
    EXPECT_EQ(scene.EntityCount(), 0);
    EXPECT_TRUE(held->GetSegments().empty());
    // The reset takes back the held strip and does not pool the released one a second time: 2, not
    // 3.
    EXPECT_EQ(pool.FreeCount(), 2);
    kxSkidMarks* again = pool.Create();
    EXPECT_EQ(again->GetScene(), &scene) << "a strip handed out again is back in the scene";
}

} // namespace
