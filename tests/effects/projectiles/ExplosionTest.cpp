// Explosions: growth and release, the limit of blasts in physics, clinging to a target, touch
// and push damage, the kind table with and without data files, and flip-book timing.
#include "effects/projectiles/Explosion.h"
#include "effects/particles/ParticleRenderer.h"
#include "effects/projectiles/ExplosionMaker.h"
#include "effects/projectiles/FlipBookTexture.h"
#include "engine/core/Random.h"
#include "engine/files/FileSource.h"
#include "engine/physics/PhysicsJoint.h"
#include "engine/physics/PhysicsMessages.h"
#include "engine/physics/RigidBody.h"
#include "tests/effects/EffectsTestSupport.h"
#include "tests/effects/WeaponTestSupport.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/GameTick.h"
#include "tools/effectsmaker/EffectSamples.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// Creates blasts straight from the pool and lets world ticks grow them, move them, hurt what they
// touch and release them at full size. The later parts test what a blast shows: a flip-book
// texture advanced by hand, and the kind table, which the explosion maker builds from files in a
// temporary folder. Those files must be written before BuildKindTable is called, since the table
// takes its flip-books and sounds from what it finds at that moment.
class ExplosionTest : public ::testing::Test
{
protected:
    void SetUp() override { kxSeedRand(1); }

    WeaponEffectsWorld world;
    kxExplosionPool explosions{world.services};
};

TEST_F(ExplosionTest, TheBlastGrowsToTwoHundredInAboutASecondThenGoesBackToThePool)
{
    kxExplosion* blast = explosions.Create(0, {0, 0, 0}, {0, 1, 0}, 1, 0, 0);
    EXPECT_FLOAT_EQ(blast->GetBlastRadius(), 15.0f);
    int ticks = 0;
    // A blast that never finishes would stop the loop at 200 ticks and fail the time check below.
    while (blast->GetScene() && ticks < 200)
    {
        world.Tick();
        ++ticks;
    }
    // (200^2 - 15^2) / 40000 s, to the tick.
    EXPECT_NEAR(ticks * kTick, (40000.0f - 225.0f) / 40000.0f, 2 * kTick);
    EXPECT_TRUE(explosions.GetLive().empty());
    EXPECT_EQ(explosions.FreeCount(), 1);
    EXPECT_FALSE(blast->GetSphere().HasFlags(kxPhysicsObject::FlagInWorld));
    // The next blast takes the one free instance and makes no new one.
    EXPECT_EQ(explosions.Create(0, {0, 0, 0}, {0, 1, 0}, 1, 0, 0), blast);
}

TEST_F(ExplosionTest, TheTwentyFirstLiveBlastOnlyDraws)
{
    std::vector<kxExplosion*> blasts;
    // The blasts stand 1000 units apart and grow to 200 at most, so no two of them overlap.
    for (int i = 0; i < kxExplosionPool::kMaxInPhysics + 1; ++i)
        blasts.push_back(explosions.Create(0, {i * 1000.0f, 0, 0}, {0, 1, 0}, 0, 0, 0));
    for (int i = 0; i < kxExplosionPool::kMaxInPhysics; ++i)
        EXPECT_TRUE(blasts[i]->IsInPhysics() && blasts[i]->GetSphere().HasFlags(kxPhysicsObject::FlagInWorld)) << i;
    kxExplosion* extra = blasts.back();
    EXPECT_FALSE(extra->IsInPhysics());
    EXPECT_FALSE(extra->GetSphere().HasFlags(kxPhysicsObject::FlagInWorld));

    // It hurts nothing it overlaps; a blast made once fewer than twenty live takes part again.
    WeaponTarget bystander;
    world.Add(bystander);
    // Set at the centre of the extra blast's sphere, where a blast in physics would be sure to
    // touch it.
    bystander.box.SetPosition(extra->GetSphere().GetPosition());
    bystander.box.SetCategoryBits(0x4);
    bystander.box.SetCollideBits(64);
    bystander.box.AddToWorld(&world.physics);
    world.Tick();
    EXPECT_EQ(bystander.hits, 0);
    explosions.Release(blasts.front());
    // Blasts that only draw count toward the limit too. Of 21 live ones 20 are left after the
    // release, so the new one is still kept out of physics.
    EXPECT_FALSE(explosions.Create(0, {0, 5000, 0}, {0, 1, 0}, 0, 0, 0)->IsInPhysics());
    explosions.Release(blasts[1]);
    explosions.Release(blasts[2]);
    // The last creation made 21 again and two releases leave 19, so there is room for this one.
    EXPECT_TRUE(explosions.Create(0, {0, 5000, 0}, {0, 1, 0}, 0, 0, 0)->IsInPhysics());
}

TEST_F(ExplosionTest, TouchDamageReachesBodilessOwnersInsideTheBlast)
{
    WeaponTarget attacker, victim;
    world.Add(attacker);
    world.Add(victim);
    kxExplosion* blast = explosions.Create(attacker.GetId(), {0, 0, 0}, {0, 1, 0}, 1, 0, 0);
    victim.box.SetPosition(blast->GetSphere().GetPosition());
    victim.box.SetCategoryBits(0x4);
    victim.box.SetCollideBits(64);
    victim.box.AddToWorld(&world.physics);
    // The first collision pass comes before any step: it hurts by a step length of 0.
    world.Tick();
    // What the first pass did is cleared, so the figures below come from a pass with a full step
    // length.
    victim.damage = 0.0f;
    victim.hits = 0;
    world.Tick();
    ASSERT_GT(victim.hits, 0);
    // A pass may report several contacts for one pair. Dividing by the hits gives the damage of a
    // single one: 250 a second, or about 3.33 for a tick of 1/75 second.
    EXPECT_NEAR(victim.damage / victim.hits, kTick * 250.0f, 1e-3f);
    EXPECT_EQ(victim.lastAttacker, attacker.GetId());
}

TEST_F(ExplosionTest, AGrowingBlastPushesBodiesAndHurtsThemByThePush)
{
    WeaponTarget crate;
    world.Add(crate);
    kxRigidBody body(&world.physics);
    body.SetMass(10.0f);
    body.SetBoxInertia({5.0f, 5.0f, 5.0f});
    // With a body attached the box moves with it, which is why the position is set on the body and
    // not on the box.
    crate.box.SetBody(&body);
    crate.box.SetCategoryBits(0x4);
    crate.box.SetCollideBits(64);
    // The crate stands 12 units to the side of the blast's origin and 20 below it, so a push away
    // from the blast shows as a growing x.
    body.SetPosition({12.0f, -20.0f, 0.0f});
    crate.box.AddToWorld(&world.physics);
    explosions.Create(0, {0, 0, 0}, {0, 1, 0}, 1, 0, 0);
    // Twenty ticks are about 0.27 seconds, so the blast is still growing all through the loop.
    for (int i = 0; i < 20; ++i)
        world.Tick();
    EXPECT_GT(body.GetPosition().x, 12.5f) << "pushed away from the blast";
    EXPECT_GT(crate.hits, 0);
    EXPECT_GT(crate.damage, 0.0f);
    // The body is declared after the crate and is destroyed before it. Detaching it keeps the box
    // from pointing at a body that is gone.
    crate.box.SetBody(nullptr);
}

TEST_F(ExplosionTest, ABlastClingsToItsTargetAtTheHoldDistance)
{
    WeaponTarget target;
    world.Add(target);
    target.position = {0, 0, 30};

    // A target gone at creation: nothing to cling to, the blast stays.
    kxExplosion* still = explosions.Create(0, {0, 0, 0}, {0, 1, 0}, 1, 0, 4242);
    // No entity has the id 4242, so the blast drops the id at creation and does not keep looking
    // for it.
    EXPECT_EQ(still->GetTargetId(), 0);
    EXPECT_EQ(still->GetHoldDistance(), 0.0f);

    kxExplosion* blast = explosions.Create(0, {0, 0, 0}, {0, 1, 0}, 1, 0, target.GetId());
    EXPECT_EQ(blast->GetTargetId(), target.GetId());
    // The hold distance is the distance between target and blast at creation, here from z = 0 to z
    // = 30.
    EXPECT_FLOAT_EQ(blast->GetHoldDistance(), 30.0f);

    // Coming closer leaves the blast where it is; moving away drags it along.
    const kxVector3 before = blast->GetOrigin();
    // At 10 units the target is inside the hold distance, which works like a leash: it pulls only
    // when stretched.
    target.position = {0, 0, 10};
    world.Tick();
    EXPECT_EQ(blast->GetOrigin(), before);
    target.position = {0, 0, 300};
    world.Tick();
    EXPECT_NEAR(VectorLength(target.position - blast->GetOrigin()), 30.0f, 0.01f);
    // The blast is pulled along the line to the target until 30 units are left: 300 - 30 = 270.
    EXPECT_NEAR(blast->GetOrigin().z, 270.0f, 0.01f);
}

// A frame texture that is never drawn.
class FrameStub : public kxTexture
{
public:
    int32_t GetFormat() override { return 0; }
};

TEST(FlipBook, PlaysAtTwentyFramesASecondHoldsTheLastAndThenFinishes)
{
    FrameStub frames[4];
    kxFlipBookTexture book;
    for (FrameStub& frame : frames)
        book.frames.push_back(&frame);
    // A frame lasts 0.05 seconds, so the fourth starts at 0.15. It is held past 0.2, and the book
    // finishes at 0.25, where a sixth frame would start. The times lie beside these limits and not
    // on them, so rounding cannot decide a case.
    const struct
    {
        float time;
        int32_t frame;
        bool finished;
    } cases[] = {{0.0f, 0, false},  {0.049f, 0, false}, {0.051f, 1, false}, {0.19f, 3, false},
                 {0.21f, 3, false}, {0.249f, 3, false}, {0.251f, 3, true}};
    float now = 0.0f;
    for (const auto& c : cases)
    {
        // The table holds times since the start, while Advance takes the step since the last call.
        book.Advance(c.time - now);
        now = c.time;
        EXPECT_EQ(book.currentFrame, c.frame) << c.time;
        EXPECT_EQ(book.IsFinished(), c.finished) << c.time;
    }
    // A clone starts over on the same frames.
    auto clone = book.CloneFlipBook();
    // The lists hold pointers, so equality means that the clone shares the frame textures and
    // copies none.
    EXPECT_EQ(clone->frames, book.frames);
    EXPECT_EQ(clone->currentFrame, 0);
    EXPECT_FALSE(clone->IsFinished());

    // Without frames nothing is bound and the book is done at once.
    kxFlipBookTexture empty;
    EXPECT_EQ(empty.GetTexture(), nullptr);
    empty.Advance(kTick);
    EXPECT_TRUE(empty.IsFinished());
}

// Sets up an explosion maker whose files come from an empty temporary folder. Each test decides
// what is in the folder, then builds the kind table. The folder is declared first because the data
// root and the file source are made from it.
class ExplosionKindTest : public ::testing::Test
{
protected:
    void SetUp() override { AddFileSource(std::make_unique<kxFolderSource>(folder.Path())); }

    kxTempFolder folder;
    kxDataRootScope root{folder};
    EffectsVideo video;
    kxParticleRenderer renderer{&video};
    kxExplosionMaker maker{&renderer, &video};
};

TEST_F(ExplosionKindTest, WithNoDataFilesBlastsHaveNoFireballAndNoSound)
{
    // Before the table is built: the built-in kind.
    EXPECT_EQ(maker.GetKind(3).index, 0);
    EXPECT_TRUE(maker.GetKind(3).flipBooks.empty());

    maker.BuildKindTable();
    ASSERT_EQ(maker.GetKinds().size(), 5u);
    const ExplosionKind& rocket = maker.GetKind(1);
    EXPECT_TRUE(rocket.flipBooks.empty());
    ASSERT_EQ(rocket.sounds.size(), 1u);
    // With no file to match, the pattern itself stays as the single entry, so the list is not
    // empty even without sounds.
    EXPECT_EQ(rocket.sounds[0], kxString("Audio\\Rocket_Explosion*.WAV"));
    EXPECT_EQ(maker.GetKind(17).index, 0) << "an unknown kind is the first";

    WeaponEffectsWorld world;
    world.services.explosionMaker = &maker;
    kxExplosionPool explosions(world.services);
    explosions.Create(0, {0, 0, 0}, {0, 1, 0}, 1, 0, 0);
    // The blast itself is made as usual. Its kind has no flip-book, so no fireball is started for
    // it.
    EXPECT_TRUE(maker.GetActive().empty());
}

TEST_F(ExplosionKindTest, FireballsPlayAFlipBookFromTheShippedFramesAndEndWithIt)
{
    std::map<std::string, std::vector<uint8_t>> files;
    effectsmaker::AddEffectSamples(files);
    for (const auto& [path, bytes] : files)
        folder.Write(path, bytes);
    // The two names match the rocket's sound pattern. The table is checked only for how many it
    // lists, so any content will do.
    for (const char* name : {"Audio/Rocket_Explosion1.WAV", "Audio/Rocket_Explosion2.WAV"})
        folder.WriteText(name, "x");
    maker.BuildKindTable();
    const ExplosionKind& kind = maker.GetKind(1);
    ASSERT_EQ(kind.flipBooks.size(), 2u);
    for (const auto& book : kind.flipBooks)
    {
        EXPECT_EQ(book->frames.size(), size_t(effectsmaker::kFireballFrames));
        // The duration counts the frames alone, without the extra frame time for which the last
        // one is held.
        EXPECT_FLOAT_EQ(book->duration, effectsmaker::kFireballFrames / 20.0f);
    }
    // Every kind plays the same two flip-books, loaded once.
    for (const ExplosionKind& other : maker.GetKinds())
        EXPECT_EQ(other.flipBooks, kind.flipBooks) << other.index;
    EXPECT_EQ(kind.sounds.size(), 2u);
    // No mine sound was written, so this kind keeps its bare pattern while the rocket's was
    // replaced by two files.
    EXPECT_EQ(maker.GetKind(2).sounds, std::vector<kxString>{kxString("Audio\\Mine_Explosion*.WAV")});

    kxExplosionParticle* fireball = maker.AddFireball(kind, *kind.flipBooks[0], {0, 15, 0});
    ASSERT_NE(fireball, nullptr);
    // The fireball draws through the flip-book it holds itself, so its playing position belongs to
    // this particle.
    EXPECT_EQ(fireball->texture, fireball->flipBook.get());
    EXPECT_FLOAT_EQ(fireball->quads[0].sizeX, 100.0f);
    // The quad is centred by half its size and then shifted by 7.8125 units, which gives -42.1875.
    EXPECT_FLOAT_EQ(fireball->quads[0].offsetX, -50.0f + 0.078125f * 100.0f);
    int ticks = 0;
    while (!maker.GetActive().empty() && ticks < 100)
    {
        // Only the maker is updated, which both advances the flip-book and drops the particle once
        // the book is finished.
        maker.Update(kTick);
        ++ticks;
    }
    // Finished once the clock passes the start of the frame after the last.
    EXPECT_NEAR(ticks * kTick, (effectsmaker::kFireballFrames + 1) / 20.0f, kTick);
}

} // namespace
