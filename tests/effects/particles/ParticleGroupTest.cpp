// Particle groups and the particle renderer: the three add modes on a full group, the step-once
// and shown-once bits, the billboard corners, batching by texture and shader, the clamp at the
// renderer's capacity and the colour bytes.
#include "effects/particles/EffectBuffers.h"
#include "effects/particles/ParticleGroupImpl.h"
#include "effects/particles/ParticleRenderer.h"
#include "tests/effects/EffectsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// Growing is the mode that still gives a particle when the group is full, so the result can be
// used without a null check and tests can go past the usual limit. The single quad gives the
// renderer something to draw.
kxParticle* AddVisible(kxParticleGroup& group, kxTexture* texture, uint16_t shader)
{
    kxParticle* particle = group.AddParticle(kxAdd_Grow);
    particle->texture = texture;
    particle->shaderIndex = shader;
    particle->quads.assign(1, kxParticleQuad{});
    SetQuadSize(*particle, 2.0f);
    return particle;
}

TEST(ParticleGroupTest, AFullGroupAnswersEachAddModeItsOwnWay)
{
    // Each row is checked against its own group filled to 1000. One mode refuses, one takes over
    // the oldest particle and keeps the count, and one goes past the limit to 1001.
    struct Case
    {
        int32_t mode;
        bool expectParticle;
        size_t activeAfter;
        bool oldestMovesToTheEnd;
    };
    const Case cases[] = {
        {kxAdd_WhileRoom, false, 1000, false},
        {kxAdd_RecycleOldest, true, 1000, true},
        {kxAdd_Grow, true, 1001, false},
    };
    for (const Case& c : cases)
    {
        kxParticleGroup group;
        for (int i = 0; i < 1000; ++i)
            group.AddParticle(kxAdd_WhileRoom)->position = {static_cast<float>(i), 0, 0};
        // Has to be read before the next add, because recycling moves this particle from the front
        // of the list to the back.
        kxParticle* oldest = group.GetActive().front();

        kxParticle* added = group.AddParticle(c.mode);
        EXPECT_EQ(added != nullptr, c.expectParticle) << "mode " << c.mode;
        EXPECT_EQ(group.GetActive().size(), c.activeAfter) << "mode " << c.mode;
        // When the add is refused the result is null, which also differs from the oldest, so the
        // same comparison serves all three modes.
        EXPECT_EQ(added == oldest, c.oldestMovesToTheEnd) << "mode " << c.mode;
        if (c.oldestMovesToTheEnd)
        {
            EXPECT_EQ(group.GetActive().back(), oldest);
            EXPECT_EQ(oldest->position, kxVector3::Zero) << "the recycled particle is reset";
        }
    }
}

TEST(ParticleGroupTest, FreedParticlesAreReusedBeforeNewOnesAreMade)
{
    kxParticleGroup group;
    kxParticle* a = group.AddParticle(kxAdd_WhileRoom);
    kxParticle* b = group.AddParticle(kxAdd_WhileRoom);
    group.RemoveParticle(a);
    // If the second removal counted, the particle would be on the free list twice and could be
    // handed out to two users at once.
    group.RemoveParticle(a); // not active any more: nothing happens
    EXPECT_EQ(group.FreeCount(), 1);
    // The active list is now b, a, because a reused particle joins at the end like a new one.
    EXPECT_EQ(group.AddParticle(kxAdd_WhileRoom), a);
    group.ReleaseAll();
    EXPECT_TRUE(group.GetActive().empty());
    EXPECT_EQ(group.FreeCount(), 2);
    // ReleaseAll frees the active list in order (b, a): the last one freed comes back first.
    EXPECT_EQ(group.AddParticle(kxAdd_WhileRoom), a);
    // Both particles come from the free list, in the reverse of the order in which they were
    // freed.
    EXPECT_EQ(group.AddParticle(kxAdd_WhileRoom), b);
}

TEST(ParticleGroupTest, UpdateIntegratesWithTheNewVelocityAndStepOnceMovesOnce)
{
    kxParticleGroup group;
    // With steps of 0.5 the velocity goes to -5 and then -10. Moving with the new velocity gives y
    // = -2.5 and then -2.5 - 5 = -7.5. Using the old velocity would leave y at 0 after the first
    // step.
    group.acceleration = {0, -10, 0};
    kxParticle* steady = group.AddParticle(kxAdd_WhileRoom);
    steady->velocity = {1, 0, 0};
    kxParticle* once = group.AddParticle(kxAdd_WhileRoom);
    once->flags |= kxParticle_StepOnce;
    kxParticle* still = group.AddParticle(kxAdd_WhileRoom);
    // The complement is computed as an int, so the result is cast back to the 16-bit flags.
    // Clearing only the moving bit leaves the other flags as they were.
    still->flags = static_cast<uint16_t>(still->flags & ~kxParticle_Moving);

    group.Update(0.5f);
    EXPECT_FLOAT_EQ(steady->velocity.y, -5.0f);
    EXPECT_FLOAT_EQ(steady->position.x, 0.5f);
    EXPECT_FLOAT_EQ(steady->position.y, -2.5f);
    EXPECT_FLOAT_EQ(once->position.y, -2.5f);
    group.Update(0.5f);
    EXPECT_FLOAT_EQ(steady->position.y, -7.5f);
    EXPECT_FLOAT_EQ(once->position.y, -2.5f) << "a step-once particle moves in one update only";
    EXPECT_EQ(still->position, kxVector3::Zero);
}

TEST(ParticleGroupTest, RadiusIsTheFarthestQuadCorner)
{
    kxParticle particle;
    particle.Reset();
    particle.UpdateRadius();
    // A particle without quads has no corner to measure, so its radius is 0.
    EXPECT_EQ(particle.radius, 0.0f);
    // The last four values of a quad are its offset and size. The first quad spans -1 to 1 on both
    // axes, so its corners lie about 1.41 away. The second reaches (3, 4), which is 5 away and
    // decides the radius.
    particle.quads = {kxParticleQuad{0, 0, 1, 1, -1, -1, 2, 2}, kxParticleQuad{0, 0, 1, 1, 1, 2, 2, 2}};
    particle.UpdateRadius();
    EXPECT_FLOAT_EQ(particle.radius, 5.0f); // (1 + 2, 2 + 2)
}

class ParticleRendererTest : public ::testing::Test
{
protected:
    // The corners of quad q of the last build.
    kxVector3 Corner(int32_t q, int32_t k)
    {
        // Builds write into a shared vertex ring, so the first vertex can differ from build to
        // build and has to be asked for after each one. Each quad takes four vertices: corner 2 of
        // quad 0 is two vertices past the start.
        const kxVertexBuffer* buffer = renderer.GetVertexRing()->vertexBuffer;
        return ReadElement<kxVector3>(buffer->GetContents(), buffer->GetStride(),
                                      renderer.GetBuildFirstVertex() + q * 4 + k);
    }

    EffectsVideo video;
    kxParticleRenderer renderer{&video};
    kxParticleGroup group;
    int textureA = 0, textureB = 0; // two addresses standing for two textures
};

TEST_F(ParticleRendererTest, ShownOnceParticlesAreDrawnInExactlyOneFrame)
{
    kxParticle* flash = AddVisible(group, nullptr, 0);
    flash->flags |= kxParticle_ShowOnce;
    renderer.Build(kxQuaternion::Identity, group.GetActive());
    ASSERT_EQ(renderer.GetBatches().size(), 1u);
    // The group isn't updated between the two builds, so it is the first build itself that uses up
    // the single showing.
    renderer.Build(kxQuaternion::Identity, group.GetActive());
    EXPECT_TRUE(renderer.GetBatches().empty());
    EXPECT_FALSE(flash->flags & kxParticle_InBuild);
}

TEST_F(ParticleRendererTest, QuadCornersTurnByTheParticleRotationInTheViewPlane)
{
    // An identity camera looks along -Z: view-plane x is world -x, y is world y.
    kxParticle* particle = AddVisible(group, nullptr, 0);
    particle->position = {10, 20, 30};
    particle->quads[0] = kxParticleQuad{0, 0, 1, 1, 0, 0, 1, 1};
    renderer.Build(kxQuaternion::Identity, group.GetActive());
    const kxVector3 plain = Corner(0, 2); // 2 x (offset + (size x, 0)) = (2, 0)
    // View-plane x runs against world x, so the corner at 2 lands at 10 - 2 = 8, while y keeps the
    // particle's 20.
    EXPECT_NEAR(plain.x, 8.0f, 1e-5f);
    EXPECT_NEAR(plain.y, 20.0f, 1e-5f);

    particle->rotation = kxPi / 2; // (2, 0) -> (0, -2)
    renderer.Build(kxQuaternion::Identity, group.GetActive());
    const kxVector3 turned = Corner(0, 2);
    // The turned corner (0, -2) has no sideways part, so x returns to 10 and y becomes 20 - 2 =
    // 18. The depth stays 30 because the turn happens within the view plane.
    EXPECT_NEAR(turned.x, 10.0f, 1e-5f);
    EXPECT_NEAR(turned.y, 18.0f, 1e-5f);
    EXPECT_NEAR(turned.z, 30.0f, 1e-5f);
}

// Particles are batched in list order and aren't sorted by texture. Two textures taking turns over
// ten particles therefore need ten batches, while the same ten grouped by texture need two.
TEST_F(ParticleRendererTest, BatchesBreakOnlyWhereTextureOrShaderChange)
{
    struct Case
    {
        const char* order;
        size_t batches;
    };
    // a/b: two textures with shader 0; A: texture a with shader 1.
    const Case cases[] = {
        {"ababababab", 10}, {"aaaaabbbbb", 2}, {"aaaAAA", 2}, {"aAa", 3}, {"", 0},
    };
    for (const Case& c : cases)
    {
        kxParticleGroup particles;
        // The pointers only have to differ for the renderer to see a change of texture. A capital
        // A keeps texture a and changes the shader, which has to break a batch as well.
        for (const char* p = c.order; *p; ++p)
            AddVisible(particles, reinterpret_cast<kxTexture*>(*p == 'b' ? &textureB : &textureA), *p == 'A' ? 1 : 0);
        renderer.Build(kxQuaternion::Identity, particles.GetActive());
        EXPECT_EQ(renderer.GetBatches().size(), c.batches) << c.order;
        int32_t quads = 0;
        for (const kxParticleRenderer::Batch& batch : renderer.GetBatches())
            quads += batch.quadCount;
        // The quad counts have to add up to the number of particles, so a right number of batches
        // can't hide a lost or doubled quad.
        EXPECT_EQ(quads, static_cast<int32_t>(std::strlen(c.order))) << c.order;
    }
}

TEST_F(ParticleRendererTest, DrawIssuesOneIndexedDrawPerBatchInTheParticlePassOnly)
{
    AddVisible(group, nullptr, 0);
    AddVisible(group, nullptr, 0);
    AddVisible(group, nullptr, 1);
    renderer.Build(kxQuaternion::Identity, group.GetActive());
    // Taking the draws also clears the log, so what follows holds only the calls made by this
    // test's own Draw.
    video.TakeDraws();
    renderer.Draw(RenderPass(1));
    EXPECT_TRUE(video.TakeDraws().empty());
    renderer.Draw(RenderPass(4));
    const int32_t base = renderer.GetBuildFirstVertex();
    // Each quad takes 6 indices. The first batch has two quads and draws 12 indices from index 0,
    // and the second has one quad and draws 6 from index 12. Both add the build's first vertex as
    // the base.
    EXPECT_EQ(video.TakeDraws(), (std::vector<std::string>{"DrawIndexed 4 0 12 " + std::to_string(base),
                                                           "DrawIndexed 4 12 6 " + std::to_string(base)}));
}

TEST_F(ParticleRendererTest, AGroupWithoutVisibleParticlesAddsNoBatchAndDrawsNothing)
{
    kxParticle* hidden = AddVisible(group, nullptr, 0);
    // The particle keeps its quad and stays active, so only the cleared visible bit can keep it
    // out of the batches.
    hidden->flags = static_cast<uint16_t>(hidden->flags & ~kxParticle_Visible);
    renderer.Build(kxQuaternion::Identity, group.GetActive());
    renderer.Draw(RenderPass(4));
    EXPECT_TRUE(renderer.GetBatches().empty());
    EXPECT_TRUE(video.TakeDraws().empty());
}

TEST_F(ParticleRendererTest, ABuildNeverWritesMoreQuadsThanTheBufferHolds)
{
    // A grown group with more visible quads than one build can hold.
    const int32_t offered = kxParticleRenderer::kMaxQuads + 100;
    // The show-once bit makes the two builds add up: a particle drawn in the first is skipped by
    // the second, which leaves exactly the 100 that didn't fit. Marking particles as shown before
    // checking for room would lose those 100. All share one texture and shader, so each build
    // makes one batch.
    for (int32_t i = 0; i < offered; ++i)
        AddVisible(group, nullptr, 0)->flags |= kxParticle_ShowOnce;
    renderer.Build(kxQuaternion::Identity, group.GetActive());
    ASSERT_EQ(renderer.GetBatches().size(), 1u);
    EXPECT_EQ(renderer.GetBatches()[0].quadCount, kxParticleRenderer::kMaxQuads);
    // The particles left out are still to be shown, and are the next build.
    renderer.Build(kxQuaternion::Identity, group.GetActive());
    ASSERT_EQ(renderer.GetBatches().size(), 1u);
    EXPECT_EQ(renderer.GetBatches()[0].quadCount, 100);
}

TEST(ColouredVertexTest, ByteColoursAreClampedBeforeTheConversion)
{
    struct Case
    {
        kxColour colour;
        uint32_t packed;
    };
    // The bytes are alpha, red, green, blue from the top, and fractions are cut off: 0.5 x 255 =
    // 127.5 becomes 7F and 0.25 x 255 = 63.75 becomes 3F. Values outside 0 to 1 go to the nearer
    // end, and a NaN becomes 0. Clamping comes first because converting an out-of-range float to
    // an integer is undefined in C++.
    const Case cases[] = {
        {{1, 0.5f, 0, 1}, 0xFFFF7F00u},
        {{2, -1, 1.5f, 0.25f}, 0x3FFF00FFu},
        {{NAN, 0, 0, 1}, 0xFF000000u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PackClampedColour(c.colour), c.packed) << std::hex << c.packed;
}

TEST(ColouredVertexTest, TheDeviceFlagChoosesFloatOrByteColours)
{
    EffectsVideo video;
    EXPECT_EQ(kxColouredVertexLayout::ForVideo(video).GetStride(), 24);
    // Set before the renderer is made, because the renderer is expected to have the float layout
    // from its construction on. Four float channels take 16 bytes where packed ones take 4, which
    // accounts for the stride of 36 against 24.
    video.SetFlags(kxVideo_HardwareVertexProcessing);
    kxParticleRenderer renderer(&video);
    EXPECT_EQ(renderer.GetLayout().GetStride(), 36);
    kxParticleGroup group;
    AddVisible(group, nullptr, 0)->colour = kxColour(0.25f, 0.5f, 0.75f, 2.0f);
    renderer.Build(kxQuaternion::Identity, group.GetActive());
    const kxVertexBuffer* buffer = renderer.GetVertexRing()->vertexBuffer;
    float rgba[4];
    // The colour starts after the 12 bytes of the position. Alpha 2.0 comes back unchanged, so
    // float colours aren't clamped as the byte colours are.
    std::memcpy(rgba, buffer->GetContents() + static_cast<size_t>(renderer.GetBuildFirstVertex()) * 36 + 12, 16);
    EXPECT_EQ(rgba[2], 0.75f);
    EXPECT_EQ(rgba[3], 2.0f);
}

TEST(ParticleGroupImplTest, HandsOutParticlesWithItsTextureAndDrawsInPassFourOnly)
{
    EffectsVideo video;
    kxParticleRenderer renderer(&video);
    std::unique_ptr<kxTexture> halo(video.LoadTexture(u"Halo01.KXT"));
    // The plain pointer is taken before the move, since halo is empty once the group owns the
    // texture.
    kxTexture* texture = halo.get();
    kxParticleGroupImpl group(&renderer, std::move(halo), kxParticleShader_Additive);
    kxParticle* particle = group.AddParticle(kxAdd_WhileRoom);
    EXPECT_EQ(particle->texture, texture);
    EXPECT_EQ(particle->shaderIndex, kxParticleShader_Additive);
    particle->quads.assign(1, kxParticleQuad{});
    SetQuadSize(*particle, 5.0f);

    video.TakeDraws();
    // The group has one visible particle throughout, so the pass number alone decides whether the
    // render message leads to a draw.
    for (int32_t pass : {1, 4, 28})
    {
        kxRenderPass record = RenderPass(pass);
        group.HandleMessage(kxRender_TypeId, &record, sizeof(record), 0);
        EXPECT_EQ(video.TakeDraws().size(), pass == 4 ? 1u : 0u) << "pass " << pass;
    }
}

} // namespace
