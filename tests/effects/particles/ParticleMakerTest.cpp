// The particle makers: each maker's lifetime rule as a table of ages, the walk that ends
// particles in the middle of the list, and the game reset that empties the makers.
#include "effects/particles/ParticleMaker.h"
#include "effects/DecalRenderer.h"
#include "effects/particles/ParticleRenderer.h"
#include "engine/core/Random.h"
#include "tests/effects/EffectsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

class ParticleMakerTest : public ::testing::Test
{
protected:
    // The makers pick sizes, spins and rates at random, so a fixed seed gives each test the same
    // particles on each run.
    void SetUp() override { kxSeedRand(1); }

    // Declared first because the renderer and the decal renderer are constructed with its address,
    // and therefore destroyed after both.
    EffectsVideo video;
    kxParticleRenderer renderer{&video};
    kxDecalRenderer decals{&video};
    const kxVector3 gravity{0.0f, -98.1f, 0.0f};
};

TEST_F(ParticleMakerTest, BloodFadesWithTheRootOfItsLife)
{
    BloodMaker blood(&renderer, &video, &decals, gravity);
    EXPECT_FLOAT_EQ(blood.acceleration.y, -98.1f / 6.0f);
    kxParticle* drop = blood.AddParticle(kxAdd_RecycleOldest);
    ASSERT_EQ(drop->quads.size(), 1u);
    EXPECT_EQ(drop->quads[0].sizeX, 1.25f);
    // Life starts at 1 and falls by the time step, and alpha is its square root: after 0.25
    // seconds it is the root of 0.75, about 0.866. The fourth step brings life to 0, which ends
    // the drop.
    for (float expected : {std::sqrt(0.75f), std::sqrt(0.5f), std::sqrt(0.25f)})
    {
        blood.Update(0.25f);
        ASSERT_EQ(blood.GetActive().size(), 1u);
        EXPECT_NEAR(drop->colour.a, expected, 1e-6f);
    }
    blood.Update(0.25f);
    EXPECT_TRUE(blood.GetActive().empty()) << "gone at the fourth update";
}

TEST_F(ParticleMakerTest, SparksFadeWithTheSquareOfTheirLife)
{
    SparkMaker sparks(&renderer, &video, u"spark.kxt", gravity);
    kxParticle* spark = sparks.AddParticle(kxAdd_RecycleOldest);
    EXPECT_EQ(spark->shaderIndex, kxParticleShader_Additive);
    EXPECT_GE(spark->quads[0].sizeX, 0.25f);
    EXPECT_LE(spark->quads[0].sizeX, 0.75f);
    // An offset of minus half the size centres the quad on the particle, whatever size was drawn.
    EXPECT_FLOAT_EQ(spark->quads[0].offsetX, -spark->quads[0].sizeX / 2);
    sparks.Update(0.5f);
    // Half a second leaves a life of 0.5, and 0.5 squared is 0.25. Unlike blood, sparks take the
    // whole of gravity, so the speed is about -49.
    EXPECT_FLOAT_EQ(spark->colour.a, 0.25f);
    EXPECT_FLOAT_EQ(spark->velocity.y, -98.1f * 0.5f);
}

TEST_F(ParticleMakerTest, FireFadesByItsRateFromTheAlphaTheEmitterSet)
{
    FireMaker fire(&renderer, &video);
    struct Case
    {
        float startAlpha;
        float seconds; // to fade out with k = 4 (rate 0.375 per second)
    };
    for (const Case& c : {Case{1.0f, 2.6667f}, Case{0.5f, 1.3333f}})
    {
        kxParticle* flame = fire.AddParticle(kxAdd_RecycleOldest);
        auto* particle = static_cast<kxFireParticle*>(flame);
        // Both values are set after the add, as an emitter would do it. Alpha falls in a straight
        // line by the rate, so 1.0 lasts 1 / 0.375 = 2.6667 seconds and 0.5 lasts half as long.
        particle->fadeRate = 1.5f / 4.0f;
        particle->colour.a = c.startAlpha;
        const float spinStart = particle->rotation;
        int32_t ticks = 0;
        // The limit of 1000 ticks stops the loop if a flame never fades out.
        while (!fire.GetActive().empty() && ticks < 1000)
        {
            fire.Update(0.01f);
            ++ticks;
        }
        // Time is counted in whole ticks of 0.01, so the end can come up to one tick late. The
        // tolerance is just above that.
        EXPECT_NEAR(ticks * 0.01f, c.seconds, 0.011f) << "alpha " << c.startAlpha;
        // The flame has already left the active list, but its memory stays with the maker for
        // reuse, so its last rotation can still be read.
        EXPECT_NEAR(particle->rotation - spinStart, particle->spin * ticks * 0.01f, 1e-3f);
    }
}

TEST_F(ParticleMakerTest, FireParticlesDrawAdditiveWithARateFromTheirSize)
{
    FireMaker fire(&renderer, &video);
    for (int i = 0; i < 20; ++i)
    {
        auto* flame = static_cast<kxFireParticle*>(fire.AddParticle(kxAdd_Grow));
        // Turns the rate back into the divisor it was made from, which has to be 2, 3 or 4, so the
        // rate is 0.75, 0.5 or 0.375 per second.
        const float k = 1.5f / flame->fadeRate;
        EXPECT_TRUE(std::fabs(k - 2) < 1e-4f || std::fabs(k - 3) < 1e-4f || std::fabs(k - 4) < 1e-4f) << k;
        EXPECT_GE(flame->spin, -10);
        EXPECT_LE(flame->spin, 9);
        EXPECT_EQ(flame->shaderIndex, kxParticleShader_Additive);
        EXPECT_EQ(flame->texture, fire.GetTexture());
    }
}

TEST_F(ParticleMakerTest, GrowingSmokeDoublesInAboutPointSixNineSeconds)
{
    SmokeMaker smoke(&renderer, &video, u"Smoke.KXT");
    auto* puff = static_cast<kxSmokeParticle*>(smoke.AddParticle(kxAdd_RecycleOldest));
    puff->growthRate = 1.0f;
    puff->k = 4; // slow fading, so the puff lives long enough
    // The size grows in proportion to itself, and 693 steps of 0.001 come to about ln 2 seconds,
    // which doubles it from 10 to 20. Small steps keep the stepwise growth close to the
    // exponential: 1.001 to the power 693 is about 1.999. The offset doubles too, so the puff
    // stays centred.
    for (int i = 0; i < 693; ++i)
        smoke.Update(0.001f);
    EXPECT_NEAR(puff->quads[0].sizeX, 20.0f, 0.05f);
    EXPECT_NEAR(puff->quads[0].offsetX, -10.0f, 0.025f);
}

TEST_F(ParticleMakerTest, SmokeKeepsItsFadeAndSpinWhenReusedButStartsUnturned)
{
    SmokeMaker smoke(&renderer, &video, u"Smoke.KXT");
    auto* puff = static_cast<kxSmokeParticle*>(smoke.AddParticle(kxAdd_RecycleOldest));
    const uint8_t k = puff->k;
    const int8_t spin = puff->spin;
    EXPECT_EQ(puff->rotation, puff->firstRotation);
    // Alpha is set so low that one short tick ends the puff and puts it on the free list.
    puff->colour.a = 0.011f;
    smoke.Update(0.01f);
    ASSERT_TRUE(smoke.GetActive().empty());
    ASSERT_EQ(smoke.AddParticle(kxAdd_RecycleOldest), puff);
    EXPECT_EQ(puff->k, k);
    EXPECT_EQ(puff->spin, spin);
    // The random first rotation applies only when the particle is first made. A reused one starts
    // at 0, though its spin and fade are kept.
    EXPECT_EQ(puff->rotation, 0.0f);
    EXPECT_EQ(puff->colour.a, 1.0f);
}

TEST_F(ParticleMakerTest, EndedParticlesLeaveWithoutDisturbingTheOrderOfTheRest)
{
    BloodMaker blood(&renderer, &video, &decals, gravity);
    std::vector<kxParticle*> drops;
    for (int i = 0; i < 6; ++i)
        drops.push_back(blood.AddParticle(kxAdd_RecycleOldest));
    // Drops 1, 2 and 4 end this tick; each of the others ages once.
    for (int i : {1, 2, 4})
        static_cast<kxBloodParticle*>(drops[static_cast<size_t>(i)])->life = 0.05f;
    blood.Update(0.1f);
    EXPECT_EQ(blood.GetActive(), (std::vector<kxParticle*>{drops[0], drops[3], drops[5]}));
    for (kxParticle* drop : blood.GetActive())
        EXPECT_FLOAT_EQ(static_cast<kxBloodParticle*>(drop)->life, 0.9f);
    // The ended ones went to the free list in list order: the last of them comes back first.
    EXPECT_EQ(blood.AddParticle(kxAdd_WhileRoom), drops[4]);
    // With no free particle left, recycling takes the oldest: the first of the list.
    blood.maxCount = 5;
    blood.AddParticle(kxAdd_WhileRoom);
    blood.AddParticle(kxAdd_WhileRoom);
    EXPECT_EQ(blood.AddParticle(kxAdd_RecycleOldest), drops[0]);
    EXPECT_EQ(blood.GetActive().back(), drops[0]);
}

TEST_F(ParticleMakerTest, AGameResetEmptiesEveryMakerAndTheirParticlesComeBack)
{
    BloodMaker blood(&renderer, &video, &decals, gravity);
    FireMaker fire(&renderer, &video);
    SmokeMaker smoke(&renderer, &video, u"Smoke.KXT");
    SparkMaker sparks(&renderer, &video, u"spark.kxt", gravity);
    kxParticleGroup* makers[] = {&blood, &fire, &smoke, &sparks};
    for (kxParticleGroup* maker : makers)
    {
        maker->AddParticle(kxAdd_RecycleOldest);
        // The newest is last in the active list, so the reset frees it last and the next add has
        // to return it.
        kxParticle* newest = maker->AddParticle(kxAdd_RecycleOldest);
        uint8_t reset = 0;
        maker->HandleMessage(kxGameReset_TypeId, &reset, 1, 0);
        EXPECT_TRUE(maker->GetActive().empty()) << maker->GetTypeName().ToNarrow();
        EXPECT_EQ(maker->FreeCount(), 2);
        EXPECT_EQ(maker->AddParticle(kxAdd_WhileRoom), newest) << maker->GetTypeName().ToNarrow();
        EXPECT_EQ(maker->FreeCount(), 1);
    }
}

TEST_F(ParticleMakerTest, TheBloodMakerRegistersItsSplatMaterial)
{
    {
        BloodMaker blood(&renderer, &video, &decals, gravity);
        // The material is there as soon as the maker is constructed, before any drop is added. The
        // inner block destroys the maker while the decal renderer lives on, so the removal can be
        // checked afterwards.
        ASSERT_EQ(decals.GetMaterials().size(), 1u);
        EXPECT_EQ(decals.GetMaterials()[0], blood.GetSplatMaterial());
        EXPECT_EQ(blood.GetSplatMaterial()->shader->GetName().ToNarrow(), "kxDecal_Mod.KXS");
    }
    EXPECT_TRUE(decals.GetMaterials().empty()) << "a maker that goes takes its material along";
}

} // namespace
