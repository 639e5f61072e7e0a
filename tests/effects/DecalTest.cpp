// Decals: the ring's alive rule and its reset, queueing and drawing one call per material in
// registration order, and the frame's capacity.
#include "effects/DecalRenderer.h"
#include "render/Shader.h"
#include "tests/effects/EffectsTestSupport.h"
#include "tests/render/RenderTestSupport.h"

#include <gtest/gtest.h>

namespace
{

// Drives a decal renderer through its ring and its per-frame queue, and checks the recorded draws
// and the vertices written. AddDecalAt places a decal in the ring and returns its index,
// QueueDecal or kxDecal::Queue puts one up for drawing, and RenderDecalPass draws the queues and
// empties them. Each decal carries a height, which QuadHeight reads back to tell which decal ended
// up in which quad.
class DecalTest : public ::testing::Test
{
protected:
    // A registered material with the modulating decal shader.
    std::unique_ptr<kxDecalMaterial> Material()
    {
        auto material = std::make_unique<kxDecalMaterial>();
        material->shader = decals.LoadShader(u"kxDecal_Mod.KXS");
        // The renderer is given a plain pointer, so a test must hold on to the returned owner
        // while it draws with the material.
        decals.AddMaterial(material.get());
        return material;
    }
    // A ring decal of the material whose corners sit at height y.
    int64_t AddDecalAt(kxDecalMaterial* material, float y)
    {
        // AddDecal returns the entry and not its index, so the counter, which is the next index to
        // be handed out, is read first.
        const int64_t index = decals.GetCounter();
        kxDecal* decal = decals.AddDecal(material);
        for (int k = 0; k < 4; ++k)
            decal->corners[k] = {static_cast<float>(k), y, 0};
        return index;
    }
    void RenderDecalPass()
    {
        kxRenderPass pass = RenderPass(kxDecalRenderer::kRenderPass);
        decals.HandleMessage(kxRender_TypeId, &pass, sizeof(pass), 0);
    }
    // The height of vertex 4q of the last decal pass.
    float QuadHeight(int32_t q)
    {
        const kxVertexBuffer* buffer = decals.GetVertexRing()->vertexBuffer;
        // Reads the start of the vertex as a position, so this depends on the position being its
        // first member.
        return ReadElement<kxVector3>(buffer->GetContents(), buffer->GetStride(), buffer->GetFirstVertex() + q * 4).y;
    }

    EffectsVideo video;
    kxDecalRenderer decals{&video};
};

TEST_F(DecalTest, AnIndexLivesUntilTheRingHasMadeAFullRoundOfNewerDecals)
{
    auto material = Material();
    const int64_t first = AddDecalAt(material.get(), 1.0f);
    EXPECT_EQ(first, 0);
    ASSERT_NE(decals.GetDecal(first), nullptr);
    EXPECT_EQ(decals.GetDecal(first)->corners[0].y, 1.0f);
    EXPECT_EQ(decals.GetDecal(first + 1), nullptr) << "not handed out yet";
    EXPECT_EQ(decals.GetDecal(-1), nullptr);

    // Starts at 1 because one decal exists already, which makes exactly kRingSize decals, the last
    // moment at which index 0 is alive.
    for (int i = 1; i < kxDecalRenderer::kRingSize; ++i)
        AddDecalAt(material.get(), 2.0f);
    EXPECT_NE(decals.GetDecal(first), nullptr) << "4096 decals: the first is still there";
    // This one gets index 4096, which falls on the same slot as 0 (4096 mod 4096), so the old
    // index must expire rather than return the new decal.
    const int64_t overwriting = AddDecalAt(material.get(), 3.0f);
    EXPECT_EQ(decals.GetDecal(first), nullptr);
    EXPECT_FALSE(decals.QueueDecal(first));
    EXPECT_EQ(decals.GetDecal(overwriting)->corners[0].y, 3.0f);
}

TEST_F(DecalTest, AResetExpiresEveryIndexAndLeavesTheEntriesAlone)
{
    auto material = Material();
    const int64_t a = AddDecalAt(material.get(), 1.0f);
    const int64_t b = AddDecalAt(material.get(), 2.0f);
    // The entry is fetched before the reset, since the index gives null afterwards.
    kxDecal* entry = decals.GetDecal(b);
    uint8_t reset = 0;
    decals.HandleMessage(kxGameReset_TypeId, &reset, 1, 0);
    EXPECT_EQ(decals.GetDecal(a), nullptr);
    EXPECT_EQ(decals.GetDecal(b), nullptr);
    EXPECT_EQ(entry->corners[0].y, 2.0f);
    EXPECT_EQ(decals.GetDecal(AddDecalAt(material.get(), 5.0f))->corners[0].y, 5.0f);
}

TEST_F(DecalTest, TheCounterOutgrowsThirtyTwoBits)
{
    auto material = Material();
    // Resets alone carry the counter past 2^31 in a long session.
    for (int64_t i = 0; i <= (int64_t{1} << 31) / kxDecalRenderer::kRingSize; ++i)
        ClearDecalRing(decals);
    // The loop runs 524289 times, and at 4096 a reset the counter reaches 2147487744, just past
    // the 32-bit maximum of 2147483647.
    ASSERT_GT(decals.GetCounter(), int64_t{INT32_MAX});
    const int64_t index = AddDecalAt(material.get(), 7.0f);
    ASSERT_NE(decals.GetDecal(index), nullptr);
    EXPECT_EQ(decals.GetDecal(index)->corners[0].y, 7.0f);
    EXPECT_TRUE(decals.QueueDecal(index));
}

TEST_F(DecalTest, MaterialsDrawInRegistrationOrderOneCallEach)
{
    auto first = Material();
    // Gets no decals, so it must cause no draw call and leave no gap in the indices.
    auto empty = Material();
    auto last = Material();
    // Queued across materials: last, first, last again (the same decal twice).
    const int64_t onLast = AddDecalAt(last.get(), 30.0f);
    const int64_t onFirst = AddDecalAt(first.get(), 10.0f);
    EXPECT_TRUE(decals.QueueDecal(onLast));
    EXPECT_TRUE(decals.QueueDecal(onFirst));
    EXPECT_TRUE(decals.QueueDecal(onLast));
    kxDecal own; // a decal kept by its owner, outside the ring
    own.material = first.get();
    // One corner is enough, because QuadHeight looks at the first vertex of a quad.
    own.corners[0].y = 11.0f;
    EXPECT_TRUE(own.Queue(decals));
    video.TakeDraws();

    RenderDecalPass();
    // Read after the pass, which decides where in the ring the frame's vertices begin.
    const std::string base = std::to_string(decals.GetVertexRing()->vertexBuffer->GetFirstVertex());
    // Two quads per material are 12 indices each, so the second call starts at index 12. Both
    // share one base vertex.
    EXPECT_EQ(video.TakeDraws(),
              (std::vector<std::string>{"DrawIndexed 4 0 12 " + base, "DrawIndexed 4 12 12 " + base}));
    // Within a material the queueing order is kept, and the decal queued twice is drawn twice.
    const float heights[] = {10.0f, 11.0f, 30.0f, 30.0f};
    for (int32_t q = 0; q < 4; ++q)
        EXPECT_EQ(QuadHeight(q), heights[q]) << "quad " << q;

    RenderDecalPass();
    EXPECT_TRUE(video.TakeDraws().empty()) << "the queues are empty after the pass";
}

TEST_F(DecalTest, OnlyTheDecalPassDrawsAndUnregisteredMaterialsAreRefused)
{
    auto material = Material();
    // Never passed to AddMaterial, so the renderer has no queue for it.
    kxDecalMaterial stray;
    kxDecal decal;
    decal.material = &stray;
    EXPECT_FALSE(decal.Queue(decals));
    decal.material = nullptr;
    EXPECT_FALSE(decal.Queue(decals));
    EXPECT_TRUE(decals.QueueDecal(AddDecalAt(material.get(), 0.0f)));
    video.TakeDraws();
    kxRenderPass other = RenderPass(4);
    decals.HandleMessage(kxRender_TypeId, &other, sizeof(other), 0);
    EXPECT_TRUE(video.TakeDraws().empty());
    // The foreign pass leaves the decal queued, and the decal pass below still draws it.
    EXPECT_EQ(decals.QueuedCount(), 1);
    RenderDecalPass();
    EXPECT_EQ(video.TakeDraws().size(), 1u);
}

TEST_F(DecalTest, DecalsBeyondAFramesCapacityAreDroppedWithOneLogLine)
{
    RecordingLogTarget log;
    auto material = Material();
    const int64_t index = AddDecalAt(material.get(), 0.0f);
    // A single decal is enough to fill the frame, since repeats take up room as well.
    for (int32_t i = 0; i < kxDecalRenderer::kMaxQueued; ++i)
        ASSERT_TRUE(decals.QueueDecal(index));
    EXPECT_FALSE(decals.QueueDecal(index));
    EXPECT_FALSE(decals.QueueDecal(index));
    // Two refusals but one line, so an overfull frame does not flood the log.
    EXPECT_EQ(log.Count("decals queued in one frame"), 1);
    video.TakeDraws();
    RenderDecalPass();
    // 98304 indices at 6 a quad are 16384 quads: those accepted are drawn in full, in one call.
    EXPECT_EQ(video.TakeDraws(), (std::vector<std::string>{"DrawIndexed 4 0 98304 0"}));
    EXPECT_TRUE(decals.QueueDecal(index)) << "the next frame has room again";
}

} // namespace
