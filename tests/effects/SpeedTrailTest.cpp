// Speed trails: rings joined into tube sections, ring pairs expiring on the segment clock, the
// wrap at the index threshold and at the end of the vertices, and the pool.
#include "effects/SpeedTrail.h"
#include "render/VertexFormat.h"
#include "tests/effects/EffectsTestSupport.h"
#include "tests/support/SceneFixtures.h"

#include <gtest/gtest.h>

#include <set>

namespace
{

// Adds rings to trails from the pool and checks the vertices, indices and segments that result,
// and the draws a render message gives. Each ring after the first in a segment is joined to the
// one before it, and a break makes the next ring open a new segment. Updates run each segment's
// clock, which removes ring pairs from the old end. The buffers are used in a circle, so new rings
// also eat into the oldest segment.
class SpeedTrailTest : public ::testing::Test
{
protected:
    // The axis is z, so the radial directions of these rings lie in the xy plane.
    void Ring(kxSpeedTrail& trail, float z) { trail.AddPoint({0, 0, z}, {0, 0, 1}, 2.0f, 1.0f); }
    std::vector<std::string> Render(kxSpeedTrail& trail)
    {
        // Throws away draws recorded earlier, so the result holds this render's draws alone.
        video.TakeDraws();
        kxRenderPass pass = RenderPass(4);
        trail.HandleMessage(kxRender_TypeId, &pass, sizeof(pass), 0);
        return video.TakeDraws();
    }
    void Tick(kxSpeedTrail& trail, float dt) { trail.HandleMessage(kxUpdate_TypeId, &dt, sizeof(dt), 0); }

    EffectsVideo video;
    CountingScene scene{1000};
    kxShaderParams world;
    kxSpeedTrailPool pool{&scene, &video, &world};
};

TEST_F(SpeedTrailTest, AFirstRingHasNoFacesAndTheSecondMakesOneTubeSection)
{
    kxSpeedTrail* trail = pool.Create();
    Ring(*trail, 0);
    // A ring is 15 vertices. A section between two rings has 15 sides of 2 triangles, which gives
    // 15 * 2 * 3 = 90 indices.
    EXPECT_EQ(trail->GetVertexCount(), 15);
    EXPECT_TRUE(Render(*trail).empty());
    Ring(*trail, 10);
    EXPECT_EQ(Render(*trail), (std::vector<std::string>{"DrawIndexed 4 0 90 0"})) << "30 triangles";
    // Ring vertices: the centre, unit radial directions around the axis, the time stamp.
    const uint8_t* contents = trail->GetVertexBuffer()->GetContents();
    // Vertex 15 is the first of the second ring, hence the centre at z 10.
    const kxTrailVertex first = ReadElement<kxTrailVertex>(contents, 48, 15);
    // 15 / 4 is 3 in integers, so this is 3 of 15 steps round the ring: 72 degrees, with a cosine
    // of about 0.31, under the 0.5 checked below.
    const kxTrailVertex quarter = ReadElement<kxTrailVertex>(contents, 48, 15 + 15 / 4);
    EXPECT_EQ(first.centre, kxVector3(0, 0, 10));
    EXPECT_NEAR(VectorLength(first.radial), 1.0f, 1e-5f);
    EXPECT_NEAR(first.radial.Dot({0, 0, 1}), 0.0f, 1e-5f);
    EXPECT_LT(first.radial.Dot(quarter.radial), 0.5f);
    EXPECT_FLOAT_EQ(first.timeStamp, 0.1f);
    EXPECT_EQ(first.firstValue, 2.0f);
    // The first face joins ring 0 to ring 1: c + a - 30, n + a - 30, n + a - 15, ...
    const uint16_t expected[6] = {1, 0, 15, 15, 16, 1};
    // The side has corners 0 and 1 on the first ring and 15 and 16 on the second, split along the
    // edge 1-15.
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(ReadIndex16(*trail->GetIndexBuffer(), i), expected[i]) << i;

    trail->Break();
    Ring(*trail, 20);
    EXPECT_EQ(trail->GetSegments().size(), 2u);
    EXPECT_EQ(Render(*trail).size(), 1u) << "a new segment's first ring draws nothing yet";
}

TEST_F(SpeedTrailTest, TheAxisIsTheSecondNormalAndEveryElementReachesTheShaderOnItsOwnLocation)
{
    kxSpeedTrail* trail = pool.Create();
    auto* format = static_cast<kxVertexFormatHandle*>(trail->GetVertexFormat());
    ASSERT_NE(format, nullptr);
    const std::vector<VertexElement>& elements = format->GetDeclaration()->GetElements();
    ASSERT_EQ(elements.size(), 6u);
    // Offset 24 comes after two vectors of 12 bytes, the centre and the radial direction. Usage
    // index 1 keeps the axis apart from the radial normal.
    EXPECT_EQ(elements[2].offset, 24);
    EXPECT_EQ(elements[2].usage, kxUsage_Normal);
    EXPECT_EQ(elements[2].usageIndex, 1);
    // A set drops duplicates, so two elements sharing a location would leave it smaller than the
    // element list.
    std::set<int32_t> locations;
    for (const VertexElement& element : elements)
    {
        const int32_t location = VertexAttributeLocation(element.usage, element.usageIndex);
        EXPECT_GE(location, 0) << "element at " << element.offset;
        locations.insert(location);
    }
    EXPECT_EQ(locations.size(), elements.size());
}

TEST_F(SpeedTrailTest, RingPairsExpireOnTheSegmentClockOldestFirst)
{
    kxSpeedTrail* trail = pool.Create();
    // Three rings make two pairs, 180 indices.
    for (int i = 0; i < 3; ++i)
        Ring(*trail, static_cast<float>(i));
    ASSERT_EQ(trail->GetSegments().size(), 1u);
    // Clock 0.07 per 0.01 s; the pairs expire at clock 3.1.
    Tick(*trail, 0.44f); // clock 3.08
    EXPECT_EQ(trail->GetSegments()[0].indexCount, 180);
    Tick(*trail, 0.01f); // 3.15
    // Refers into the segment list, so it must not be used after the next tick, which removes the
    // segment.
    const TrailSegment& segment = trail->GetSegments()[0];
    EXPECT_TRUE(segment.expiryTimes.empty());
    // Two rings of 15 vertices are gone. The newest ring stays without indices, ready for a
    // following ring to join on to.
    EXPECT_EQ(segment.vertexStart, 30);
    EXPECT_EQ(segment.vertexCount, 15);
    EXPECT_EQ(segment.indexStart, 180);
    EXPECT_EQ(segment.indexCount, 0);
    EXPECT_TRUE(Render(*trail).empty());
    // The tick that empties a segment leaves it in the list; the one after it takes it out.
    Tick(*trail, 0.01f);
    EXPECT_TRUE(trail->GetSegments().empty()) << "an empty segment with a clock past 1 goes";
}

TEST_F(SpeedTrailTest, AtTheIndexThresholdTheRingIsWrittenAgainAtTheStart)
{
    kxSpeedTrail* trail = pool.Create();
    // The 81st ring completes pair 80 and 80 * 90 = 7200 indices. It is then written a second time
    // at vertex 0 to open a new segment, so the tube goes on without a gap.
    for (int i = 0; i <= 80; ++i) // 80 ring pairs: 7200 indices
        Ring(*trail, static_cast<float>(i));
    ASSERT_EQ(trail->GetSegments().size(), 2u);
    EXPECT_EQ(trail->GetVertexCount(), 15);
    EXPECT_EQ(trail->GetIndexCount(), 0);
    EXPECT_EQ(ReadElement<kxTrailVertex>(trail->GetVertexBuffer()->GetContents(), 48, 0).centre.z, 80.0f);
    // The old segment lost the ring pair the new ring overwrote, and loses one more per ring.
    EXPECT_EQ(trail->GetSegments()[0].vertexStart, 15);
    EXPECT_EQ(trail->GetSegments()[0].indexCount, 7200 - 90);
    // Goes to vertices 15 to 29, so the old segment now starts at 30, while the new one gets its
    // first 90 indices.
    Ring(*trail, 81);
    EXPECT_EQ(trail->GetSegments()[0].vertexStart, 30);
    EXPECT_EQ(trail->GetSegments()[0].indexCount, 7200 - 180);
    EXPECT_EQ(trail->GetSegments()[1].indexCount, 90);
}

TEST_F(SpeedTrailTest, ManyOneRingSegmentsWrapOnTheVerticesAndNeverWritePastThem)
{
    kxSpeedTrail* trail = pool.Create();
    for (int i = 0; i < 400; ++i)
    {
        Ring(*trail, static_cast<float>(i));
        trail->Break();
        ASSERT_LE(trail->GetVertexCount(), kxSpeedTrail::kVertexCount) << "ring " << i;
    }
    // The cursor comes round after 161 rings. 400 % 161 is 78, so it stands at 78 * 15 = 1170.
    EXPECT_EQ(trail->GetVertexCount(), (400 % 161) * 15);
    Ring(*trail, 1000);
    Ring(*trail, 1001);
    for (const TrailSegment& segment : trail->GetSegments())
        EXPECT_LE(segment.vertexStart + segment.vertexCount, kxSpeedTrail::kVertexCount);
    // Only the last two rings were added without a break between them, so theirs is the one
    // segment with faces.
    EXPECT_EQ(Render(*trail).size(), 1u);
}

TEST_F(SpeedTrailTest, ReleasedTrailsKeepFadingAndComeBackOldestFirstAndOnce)
{
    kxSpeedTrail* a = pool.Create();
    kxSpeedTrail* b = pool.Create();
    EXPECT_EQ(a->GetScene(), &scene);
    EXPECT_EQ(a->kxShaderParams::GetParent(), &world);
    Ring(*a, 0);
    Ring(*a, 1);
    pool.Release(a);
    pool.Release(b);
    // The second release neither adds a entry nor moves it behind b, as the order of the next two
    // creates shows.
    pool.Release(a);
    EXPECT_EQ(pool.FreeCount(), 2);
    EXPECT_EQ(Render(*a).size(), 1u) << "still in the scene, still drawn";
    EXPECT_EQ(pool.Create(), a);
    // A trail handed out again keeps its old segment open. A caller who wants a separate tube has
    // to break first.
    Ring(*a, 2);
    EXPECT_EQ(a->GetSegments().size(), 1u) << "without a break the next ring continues";
    EXPECT_EQ(pool.Create(), b);
}

TEST_F(SpeedTrailTest, AGameResetTakesEveryTrailOutEmptyAndAShaderWithoutPassesDrawsNothing)
{
    kxSpeedTrail* trail = pool.Create();
    Ring(*trail, 0);
    Ring(*trail, 1);
    uint8_t reset = 0;
    scene.Broadcast(kxGameReset_TypeId, &reset, 1, 0);
    EXPECT_EQ(scene.EntityCount(), 0);
    EXPECT_TRUE(trail->GetSegments().empty());
    // The trail was never released by hand; the reset put it back in the pool.
    EXPECT_EQ(pool.FreeCount(), 1);

    video.passMasks["kxSpeedTrail.KXS"] = 0;
    // A second pool whose trail is made after the mask has become 0. As a local it is destroyed
    // before the fixture's scene, video and parameters that it points to.
    kxSpeedTrailPool silent(&scene, &video, &world);
    kxSpeedTrail* dark = silent.Create();
    Ring(*dark, 0);
    // The ring is refused outright: not even its vertices are written.
    EXPECT_EQ(dark->GetVertexCount(), 0);
}

} // namespace
