// Car shadows: quads gathered into 64-quad windows of the ring, batches past 64 quads, the wrap
// at the ring's end, nothing stale after a tick, and the per-frame limit.
#include "effects/CarShadow.h"
#include "effects/SkidMarks.h"
#include "tests/effects/EffectsTestSupport.h"

#include <gtest/gtest.h>

namespace
{

// Feeds quads to a car shadow renderer and checks the draw calls recorded by the test video.
// AddQuads fills the vertex ring, Render sends the render message for pass 1 and returns the draws
// it caused, and Tick sends the update that ends a frame's batches. A draw reads as primitive
// type, first index, index count and base vertex, so one quad is 6 indices and 4 vertices.
class CarShadowTest : public ::testing::Test
{
protected:
    void AddQuads(int32_t n)
    {
        for (int32_t i = 0; i < n; ++i)
        {
            const float x = static_cast<float>(i);
            // Quad i covers x from i to i + 1 and z from 0 to 1, so a quad can be told from its x.
            const kxVector3 corners[4] = {{x, 0, 0}, {x, 0, 1}, {x + 1, 0, 0}, {x + 1, 0, 1}};
            shadow.AddQuad(corners);
        }
    }
    std::vector<std::string> Render()
    {
        // Throws away draws recorded earlier, so the result holds this pass alone.
        video.TakeDraws();
        kxRenderPass pass = RenderPass(1);
        shadow.HandleMessage(kxRender_TypeId, &pass, sizeof(pass), 0);
        return video.TakeDraws();
    }
    void Tick()
    {
        float dt = 1.0f / 75.0f;
        shadow.HandleMessage(kxUpdate_TypeId, &dt, sizeof(dt), 0);
    }

    EffectsVideo video;
    // Declared after video because it takes its address, and so it is also destroyed first.
    kxCarShadow shadow{&video};
};

TEST_F(CarShadowTest, QuadsCarryTheirCornersAndTextureCoordinates)
{
    AddQuads(1);
    EXPECT_EQ(Render(), (std::vector<std::string>{"DrawIndexed 4 0 6 0"}));
    const uint8_t* contents = shadow.GetVertexRing()->vertexBuffer->GetContents();
    const float expected[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (int32_t k = 0; k < 4; ++k)
    {
        // An element is 20 bytes: three position floats and two texture floats. For quad 0, x
        // equals u, so one expected column serves both.
        const kxPositionUvVertex vertex = ReadElement<kxPositionUvVertex>(contents, 20, k);
        EXPECT_EQ(vertex.u, expected[k][0]);
        EXPECT_EQ(vertex.v, expected[k][1]);
        EXPECT_EQ(vertex.position.x, expected[k][0]);
    }
}

TEST_F(CarShadowTest, MoreThanSixtyFourQuadsCloseTheBatchAndLockAnother)
{
    AddQuads(100);
    // 64 quads give 384 indices. The other 36 give 216 and start at vertex 64 * 4 = 256.
    EXPECT_EQ(Render(), (std::vector<std::string>{"DrawIndexed 4 0 384 0", "DrawIndexed 4 0 216 256"}));
    EXPECT_EQ(shadow.GetVertexRing()->used, 256 + 36 * 4);
    // The same batches in every pass of the frame, until the next tick.
    EXPECT_EQ(Render().size(), 2u);
    Tick();
    EXPECT_TRUE(Render().empty()) << "a tick without new quads draws nothing stale";
}

TEST_F(CarShadowTest, AFrameWithoutATickStartsItsShadowsAfresh)
{
    AddQuads(3);
    EXPECT_EQ(Render().size(), 1u);
    AddQuads(2);
    // The three quads already drawn are not repeated, and the new two start behind their 12
    // vertices.
    EXPECT_EQ(Render(), (std::vector<std::string>{"DrawIndexed 4 0 12 12"}));
}

TEST_F(CarShadowTest, AWindowThatWouldReachTheRingsEndStartsAgainAtZero)
{
    for (int frame = 0; frame < 11; ++frame) // eleven frames of one full window: 2816 vertices
    {
        AddQuads(64);
        Render();
        Tick();
    }
    EXPECT_EQ(shadow.GetVertexRing()->used, 11 * 256);
    AddQuads(1); // 2816 + 256 reaches 3072: back to 0 with a discarding lock
    // Read before rendering, because adding the quad is what locks the new window.
    EXPECT_EQ(shadow.GetVertexRing()->vertexBuffer->GetLastDeviceLockFlags(), kxLock_Discard);
    EXPECT_EQ(Render(), (std::vector<std::string>{"DrawIndexed 4 0 6 0"}));
}

TEST_F(CarShadowTest, AFrameTakesAllButOneWindowAndDropsTheQuadsBeyond)
{
    AddQuads(kxCarShadow::kMaxBatches * kxCarShadow::kBatchQuads + 50);
    const std::vector<std::string> draws = Render();
    ASSERT_EQ(draws.size(), static_cast<size_t>(kxCarShadow::kMaxBatches));
    // Compares the beginning only, as each batch has its own base vertex. Full batches throughout
    // show that the extra 50 quads were dropped.
    for (const std::string& draw : draws)
        EXPECT_EQ(draw.rfind("DrawIndexed 4 0 384 ", 0), 0u) << draw;
    EXPECT_LE(shadow.GetVertexRing()->used, kxCarShadow::kRingVertices);
}

TEST_F(CarShadowTest, AShaderWithoutTheFramesPassDrawsNothing)
{
    AddQuads(2);
    video.TakeDraws();
    kxRenderPass other = RenderPass(4);
    shadow.HandleMessage(kxRender_TypeId, &other, sizeof(other), 0);
    EXPECT_TRUE(video.TakeDraws().empty());
    // The other pass must not use up the quads: they are still there for pass 1.
    EXPECT_EQ(Render().size(), 1u);
}

} // namespace
