// The lens flare: the intensity ramps driven by the query results, the query's rhythm, and which
// sprites are drawn where for a sun ahead, a sun just off the screen and a sun behind.
#include "effects/LensFlare.h"
#include "engine/math/Camera.h"
#include "render/MeshInstance.h"
#include "tests/effects/EffectsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// Counts the draws of the query box.
class CountingBox : public kxMeshInstance
{
public:
    void Draw(const kxMatrix4*, int32_t, int32_t, int32_t) override {}
    void DrawAt(const kxMatrix4& transform, int32_t pass, int32_t) override
    {
        ++draws;
        lastTransform = transform;
        lastPass = pass;
    }
    int32_t GetPassMask(int32_t) override { return 1 << 1; }
    void BindStreams(const MeshBatch&) override {}

    int32_t draws = 0;
    int32_t lastPass = -1;
    kxMatrix4 lastTransform;
};

// Records the sprites instead of drawing them through an overlay.
class RecordingFlare : public kxLensFlare
{
public:
    using kxLensFlare::kxLensFlare;
    struct Sprite
    {
        int32_t index;
        kxVector2 position;
        float alpha;
    };
    std::vector<Sprite> sprites;

protected:
    void DrawSprite(int32_t index, const kxVector2& position, const kxColour& colour) override
    {
        sprites.push_back({index, position, colour.a});
    }
};

class LensFlareTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        camera.SetViewport(kxRect{0, 0, 640, 480});
        camera.SetFarPlane(20000.0f); // beyond the sun's distance
        camera.Update();
    }
    void Render()
    {
        flare.sprites.clear();
        kxRenderPass pass = RenderPass(kxLensFlare::kRenderPass, &camera);
        flare.HandleMessage(kxRender_TypeId, &pass, sizeof(pass), 0);
    }
    void Tick(float dt) { flare.HandleMessage(kxUpdate_TypeId, &dt, sizeof(dt), 0); }
    // Renders (querying), polls the answer and lets the query age out.
    void QueryAndAnswer(bool visible)
    {
        video.queryPixels[&flare] = visible ? 100 : 0;
        Render();
        for (int i = 0; i <= kxLensFlare::kPollsBetweenQueries; ++i)
            video.PollOcclusionQueries(false);
    }

    EffectsVideo video;
    CountingBox box;
    RecordingFlare flare{&video, nullptr, &box};
    kxCamera camera;
};

TEST_F(LensFlareTest, IntensityRisesWhileTheSunIsSeenAndFallsWhileItIsHidden)
{
    flare.SetFlareDirection({0, 0, -1});
    struct Step
    {
        bool visible;
        float dt;
        float intensity;
    };
    const Step steps[] = {
        {true, 0.05f, 0.5f}, {true, 0.05f, 1.0f}, {true, 0.05f, 1.0f}, // in over 0.1 s, held at 1
        {false, 0.1f, 0.5f}, {false, 0.1f, 0.0f}, {false, 0.1f, 0.0f}, // out over 0.2 s, held at 0
    };
    for (const Step& step : steps)
    {
        QueryAndAnswer(step.visible);
        Tick(step.dt);
        EXPECT_NEAR(flare.GetIntensity(), step.intensity, 1e-5f) << "visible " << step.visible;
    }
}

TEST_F(LensFlareTest, AQueryStartsOnlyAfterTheLastAnswerHasAged)
{
    flare.SetFlareDirection({0, 0, -1});
    Render();
    EXPECT_EQ(box.draws, 1);
    EXPECT_EQ(box.lastPass, 1);
    EXPECT_NEAR(box.lastTransform.m[3][2], -10000.0f, 1e-2f);
    EXPECT_EQ(box.lastTransform.m[0][0], 10.0f);
    Render();
    EXPECT_EQ(box.draws, 1) << "pending";
    video.PollOcclusionQueries(false); // the answer: ten polls to wait
    for (int i = 0; i < kxLensFlare::kPollsBetweenQueries; ++i)
    {
        Render();
        EXPECT_EQ(box.draws, 1) << "poll " << i;
        video.PollOcclusionQueries(false);
    }
    Render();
    EXPECT_EQ(box.draws, 2);
}

TEST_F(LensFlareTest, ASunAheadStacksAllFiveSpritesAtTheCentre)
{
    flare.SetFlareDirection({0, 0, -1});
    QueryAndAnswer(true);
    Tick(0.1f);
    Render();
    ASSERT_EQ(flare.sprites.size(), 5u);
    for (const RecordingFlare::Sprite& sprite : flare.sprites)
    {
        EXPECT_NEAR(sprite.position.x, 320.0f, 1.0f) << sprite.index;
        EXPECT_NEAR(sprite.position.y, 240.0f, 1.0f) << sprite.index;
        EXPECT_NEAR(sprite.alpha, std::sqrt(0.2f), 1e-5f);
    }
}

TEST_F(LensFlareTest, ASunJustOffTheScreenDrawsOnlyItsOwnSprite)
{
    // Just outside a side plane, within the 10-unit margin at the sun's distance. A sun a
    // fraction of a pixel left of or above the screen truncates onto its first column or row, so
    // the planes whose sun lands past the right or bottom edge are the ones that show the rule.
    int32_t offScreen = 0;
    for (int32_t plane : {kxFrustum::Left, kxFrustum::Right, kxFrustum::Top, kxFrustum::Bottom})
    {
        const kxFrustumPlane& side = camera.GetFrustum().planes[plane];
        kxVector3 edge = kxVector3(0, 0, -1) - side.normal * side.normal.Dot({0, 0, -1});
        edge.Normalize();
        const kxVector3 direction = (edge - side.normal * 0.0005f).Normalized();
        ASSERT_LT(side.normal.Dot(direction) * kxLensFlare::kSunDistance, 0.0f);
        ASSERT_GT(side.normal.Dot(direction) * kxLensFlare::kSunDistance, -10.0f);
        const kxVector2 sun = camera.Project(direction * kxLensFlare::kSunDistance);
        if (TruncateToInt(sun.x) < 640 && TruncateToInt(sun.y) < 480)
            continue;
        ++offScreen;
        flare.SetFlareDirection(direction);
        QueryAndAnswer(true);
        Tick(0.1f);
        Render();
        ASSERT_EQ(flare.sprites.size(), 1u) << "plane " << plane;
        EXPECT_EQ(flare.sprites[0].index, 0);
    }
    EXPECT_EQ(offScreen, 2);
}

TEST_F(LensFlareTest, ASunBehindTheCameraIsNeitherQueriedNorDrawnAndTheIntensityStays)
{
    flare.SetFlareDirection({0, 0, -1});
    QueryAndAnswer(true);
    Tick(0.05f);
    flare.SetFlareDirection({0, 0, 1});
    const int32_t draws = box.draws;
    Render();
    EXPECT_EQ(box.draws, draws);
    EXPECT_TRUE(flare.sprites.empty());
    Tick(0.05f);
    EXPECT_NEAR(flare.GetIntensity(), 1.0f, 1e-5f) << "the last answer still holds";

    flare.SetFlareDirection({0, 0, 0}); // an area without a flare
    Render();
    EXPECT_TRUE(flare.sprites.empty());
}

} // namespace
