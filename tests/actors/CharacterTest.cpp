// The on-foot character: what movement input plays, the contact planes that push it out,
// damage with its hit reactions, death and kill report, the shadow and visibility, and a
// character on the demo city's street standing and walking by its animations' root motion.
#include "actors/Character.h"
#include "engine/physics/PhysicsMessages.h"
#include "tests/actors/CharacterTestSupport.h"
#include "vehicles/EntityKilled.h"
#include "world/EntityQueries.h"
#include "world/WorldMessages.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

bool Finite(const kxVector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

struct CharacterTest : ::testing::Test
{
    CharacterWorld world;
    kxCharacter* character = world.Spawn({0.0f, 0.0f, 0.0f});

    kxAnimation* Top() { return character->GetSkeleton().GetCurrentAnimation(); }
    kxAnimation* Anim(kxCharacter::Anim anim) { return character->GetAnimation(anim); }
    void Hit(float amount, int32_t side, bool extended, int32_t attacker = 0)
    {
        kxExtDamageMessage hit = MakeExtDamageMessage();
        hit.damage.attackerId = attacker;
        hit.damage.amount = amount;
        hit.damage.kind = kxDamage_Blast;
        hit.damage.hitHeight = side;
        hit.point = {0.0f, 10.0f, 0.0f};
        if (extended)
            character->HandleMessage(kxExtDamageMessage_TypeId, &hit, int32_t(sizeof hit), 0);
        else
            character->HandleMessage(kxDamageMessage_TypeId, &hit.damage, int32_t(sizeof hit.damage), 0);
    }
};

TEST_F(CharacterTest, TheFigureSizesTheBoxAndLoadsItsSet)
{
    // The box holds the 1.61 times enlarged model: about 18 units tall, standing on the floor.
    EXPECT_NEAR(character->GetBoxSize().y, 9.0f, 0.3f);
    EXPECT_NEAR(character->GetPlacement().position.y, character->GetBoxSize().y, 1e-4f);
    for (int32_t anim = 0; anim < kxCharacter::AnimCount; ++anim)
        EXPECT_GT(Anim(kxCharacter::Anim(anim))->GetKeyCount(), 1) << anim;
    EXPECT_EQ(character->GetHitSounds().size(), 2u);
    EXPECT_GT(character->GetCameraSetup().fieldOfView, 0.0f);
    EXPECT_EQ(Top(), Anim(kxCharacter::Idle));
}

TEST_F(CharacterTest, MoveInputPicksTheRunAndForwardWinsOverSide)
{
    struct Case
    {
        int32_t forward, side;
        kxCharacter::Anim expected;
    };
    const Case cases[] = {
        {1, 0, kxCharacter::RunF},  {-1, 0, kxCharacter::RunB}, {0, -1, kxCharacter::RunL}, {0, 1, kxCharacter::RunR},
        {1, -1, kxCharacter::RunF}, {-1, 1, kxCharacter::RunB}, {0, 0, kxCharacter::Idle},
    };
    for (const Case& c : cases)
    {
        character->Move(c.forward, c.side, 0, false);
        EXPECT_EQ(Top(), Anim(c.expected)) << c.forward << " " << c.side;
    }
    // The same input again does not restart the run.
    character->Move(1, 0, 0, false);
    const size_t playing = character->GetSkeleton().GetPlaying().size();
    EXPECT_FALSE(character->PlayAnimationIfNew(Anim(kxCharacter::RunF), 0.0f, -1, 0.1f, 1.0f));
    character->Move(1, 0, 0, false);
    EXPECT_EQ(character->GetSkeleton().GetPlaying().size(), playing);
}

TEST_F(CharacterTest, AJumpRunsItsLengthAndIgnoresInputMeanwhile)
{
    character->Move(0, 1, 0, true);
    EXPECT_TRUE(character->IsJumping());
    EXPECT_EQ(Top(), Anim(kxCharacter::JumpR));
    // Neither a second jump nor a run changes anything, not even the stored inputs.
    character->Move(1, 0, 0, true);
    character->Move(-1, 0, 0, false);
    EXPECT_EQ(Top(), Anim(kxCharacter::JumpR));
    EXPECT_EQ(character->GetPlacement().movement[0], 0.0f);
    EXPECT_EQ(character->GetPlacement().movement[1], 1.0f);

    const float length = Anim(kxCharacter::JumpR)->GetLength(false);
    world.Run(length * 0.5f);
    EXPECT_TRUE(character->IsJumping());
    world.Run(length * 0.5f + 0.1f);
    EXPECT_FALSE(character->IsJumping());
    // It jumped to its right: toward -X for a character facing -Z.
    EXPECT_LT(character->GetPlacement().position.x, -8.0f);
}

TEST_F(CharacterTest, ContactPlanesMergeAndPushOut)
{
    kxPhysicsBox solid({1, 1, 1}), loose({1, 1, 1});
    solid.SetCategoryBits(1);
    loose.SetCategoryBits(0x200);
    struct Contact
    {
        kxVector3 normal;
        float distance, depth;
        kxPhysicsObject* other;
    };
    auto send = [&](const Contact& c) {
        kxContact contact{};
        contact.thisObject = character;
        contact.otherObject = c.other;
        contact.normal = c.normal;
        // A point of the plane at the distance.
        const float length2 = c.normal.Dot(c.normal);
        contact.position = length2 > 0.0f ? c.normal * (c.distance / length2) : kxVector3(0, c.distance, 0);
        contact.depth = c.depth;
        contact.keep = 1;
        character->HandleMessage(kxContact_TypeId, &contact, int32_t(sizeof contact), 0);
        EXPECT_EQ(contact.keep, 0);
    };
    struct Case
    {
        const char* name;
        std::vector<Contact> contacts;
        std::vector<float> depths; // of the records, in order
    };
    const float nan = std::nanf("");
    const Case cases[] = {
        {"near normals and distances merge, keeping the larger depth",
         {{{0, 1, 0}, 10.0f, 0.5f, &solid}, {{0.05f, 0.99f, 0}, 10.5f, 0.8f, &solid}},
         {0.8f}},
        {"a distance 1.2 away is a plane of its own",
         {{{0, 1, 0}, 10.0f, 0.5f, &solid}, {{0.05f, 0.99f, 0}, 11.2f, 0.3f, &solid}},
         {0.5f, 0.3f}},
        {"a body without the world bit pushes half as far", {{{1, 0, 0}, 2.0f, 0.6f, &loose}}, {0.3f}},
        {"no depth, no plane", {{{0, 1, 0}, 0.0f, 0.0f, &solid}}, {}},
        {"no normal, no plane", {{{0, 0, 0}, 0.0f, 1.0f, &solid}}, {}},
        {"no number, no plane", {{{0, 1, 0}, 0.0f, nan, &solid}, {{nan, 1, 0}, 0.0f, 1.0f, &solid}}, {}},
    };
    for (const Case& c : cases)
    {
        // Each case starts from an empty list: the update's collision test clears it.
        world.Tick();
        character->GetPlacement().movement[6] = 100.0f;
        const size_t before = character->GetContactPlanes().size();
        ASSERT_EQ(before, 1u) << "the floor";
        for (const Contact& contact : c.contacts)
            send(contact);
        const std::vector<kxContactPlane>& planes = character->GetContactPlanes();
        ASSERT_EQ(planes.size(), before + c.depths.size()) << c.name;
        for (size_t i = 0; i < c.depths.size(); ++i)
            EXPECT_NEAR(planes[before + i].depth, c.depths[i], 1e-5f) << c.name;
        // A new floor-like plane sets the fall speed to 10.
        const bool floorLike = !c.depths.empty() && c.contacts[0].normal.y > 0.707f;
        EXPECT_EQ(character->GetFallSpeed(), floorLike ? 10.0f : 100.0f) << c.name;
    }
}

TEST_F(CharacterTest, StandingOnTheFloorItStaysOnIt)
{
    world.Run(2.0f);
    const kxVector3 standing = character->GetPlacement().position;
    EXPECT_NEAR(standing.y, character->GetBoxSize().y, 0.5f);
    EXPECT_EQ(character->GetFallSpeed(), 10.0f);
    // Neither a zero nor a broken time step moves it or spoils a number.
    for (float dt : {0.0f, std::nanf(""), -1.0f, INFINITY})
    {
        character->HandleMessage(kxUpdate_TypeId, &dt, int32_t(sizeof dt), 0);
        EXPECT_TRUE(Finite(character->GetPlacement().position)) << dt;
        EXPECT_NEAR(character->GetPlacement().position.y, standing.y, 0.5f) << dt;
    }
}

TEST_F(CharacterTest, AnExtendedHitStaggersBleedsAndHurts)
{
    Hit(1.6f, 1, true);
    EXPECT_TRUE(character->IsStaggering());
    EXPECT_EQ(Top(), Anim(kxCharacter::HitH));
    // 3.2 of blood is four drops, leaving -0.8 for the next hit.
    EXPECT_NEAR(character->GetBloodCarry(), -0.8f, 1e-5f);
    EXPECT_LT(character->GetHealth(), character->GetMaxHealth());
    // Input waits until the stagger is over.
    character->Move(1, 0, 0, false);
    EXPECT_EQ(Top(), Anim(kxCharacter::HitH));
    world.Run(Anim(kxCharacter::HitH)->GetLength(false) + 0.05f);
    EXPECT_FALSE(character->IsStaggering());
    character->Move(1, 0, 0, false);
    EXPECT_EQ(Top(), Anim(kxCharacter::RunF));
    // A blow of any size draws at most the blood maker's thousand drops.
    Hit(1e9f, 0, true);
    EXPECT_LE(character->GetBloodCarry(), 0.0f);
    EXPECT_GT(character->GetBloodCarry(), -1.0f);
}

TEST_F(CharacterTest, ALethalHitPlaysTheDeathOfItsSideAndReportsOnce)
{
    KillListener first, second;
    world.gameScene.AddEntity(&first);
    world.gameScene.AddEntity(&second);
    for (int32_t id : {first.GetId(), second.GetId(), first.GetId()})
        SendAddEntityListener(&world.gameScene, character->GetId(), id);
    SendDelEntityListener(&world.gameScene, character->GetId(), 12345);
    EXPECT_EQ(character->GetListeners().size(), 2u);

    character->Move(1, 0, 0, false);
    Hit(1000.0f, 2, false);
    EXPECT_EQ(character->GetHealth(), 0.0f);
    EXPECT_EQ(Top(), Anim(kxCharacter::DieB));
    EXPECT_EQ(character->GetSkeleton().GetPlaying().back().speed, 1.5f);
    ASSERT_EQ(first.reports.size(), 1u);
    ASSERT_EQ(second.reports.size(), 1u);
    // No attacker named: the character is its own killer.
    EXPECT_EQ(first.reports[0].killerId, character->GetId());
    EXPECT_EQ(first.reports[0].victimId, character->GetId());

    // Dead: further hits and input change nothing.
    Hit(1000.0f, 1, true, first.GetId());
    character->Move(1, 0, 0, true);
    EXPECT_EQ(first.reports.size(), 1u);
    EXPECT_EQ(Top(), Anim(kxCharacter::DieB));
    EXPECT_FALSE(character->IsJumping());
    // It lies on the floor, tested as a lying box.
    world.Run(2.0f);
    EXPECT_LT(character->GetPlacement().position.y, character->GetBoxSize().y * 0.6f);
    EXPECT_GT(character->GetPlacement().position.y, 0.0f);

    world.gameScene.RemoveEntity(&first);
    world.gameScene.RemoveEntity(&second);
}

TEST_F(CharacterTest, TheKillerIsTheAttackerAndAListenerMayLeaveWhileItHears)
{
    KillListener listener;
    world.gameScene.AddEntity(&listener);
    SendAddEntityListener(&world.gameScene, character->GetId(), listener.GetId());
    // A listener id that is gone is passed over.
    SendAddEntityListener(&world.gameScene, character->GetId(), 99999);
    Hit(1000.0f, 1, true, 4242);
    ASSERT_EQ(listener.reports.size(), 1u);
    EXPECT_EQ(listener.reports[0].killerId, 4242);
    EXPECT_EQ(Top(), Anim(kxCharacter::DieF));
    world.gameScene.RemoveEntity(&listener);
}

TEST_F(CharacterTest, AnInactiveCharacterIsNotSeenAndTheShadowFallsBackOverTheBody)
{
    kxVisTestData test;
    character->Deactivate();
    character->HandleMessage(kxVisTest_TypeId, &test, int32_t(sizeof test), 0);
    EXPECT_EQ(test.inView, 0);
    // Inactive, it does not move either.
    const kxVector3 before = character->GetPlacement().position;
    character->Move(1, 0, 0, false);
    world.Run(0.5f);
    EXPECT_EQ(character->GetPlacement().position, before);

    character->PlaceAt({5.0f, 0.0f, 5.0f}, kxQuaternion(), 0);
    character->HandleMessage(kxVisTest_TypeId, &test, int32_t(sizeof test), 0);
    EXPECT_EQ(test.inView, 1);
    // No view ray in this world: nothing is hit, the shadow lies 1 unit above the body.
    const kxDecal& shadow = character->GetShadow();
    const kxVector3 body = character->GetCollisionBox().GetPosition();
    EXPECT_EQ(shadow.corners[0], kxVector3(body.x - 10.0f, body.y + 1.0f, body.z - 10.0f));
    EXPECT_EQ(shadow.corners[3], kxVector3(body.x + 10.0f, body.y + 1.0f, body.z + 10.0f));
}

TEST_F(CharacterTest, TurningTurnsTheHeadingAndThePitchStopsAtTheTop)
{
    character->SetTurnInputs(0.5f * kxPi, 0.0f);
    world.Tick();
    character->SetTurnInputs(0.0f, 0.0f);
    character->Move(1, 0, 0, false);
    const kxVector3 start = character->GetPlacement().position;
    world.Run(1.0f);
    const kxVector3 moved = character->GetPlacement().position - start;
    // A quarter turn to the right from facing -Z faces -X.
    EXPECT_LT(moved.x, -20.0f);
    EXPECT_NEAR(moved.z, 0.0f, 2.0f);
    // The box keeps the heading upright however far the pitch goes, and the pitch stops.
    for (int i = 0; i < 10; ++i)
    {
        character->SetTurnInputs(0.0f, 0.5f);
        world.Tick();
    }
    kxMatrix4 rotation;
    MatrixFromQuaternion(rotation, character->GetRotation());
    EXPECT_LT(std::fabs(rotation.m[2][1]), 1.0f);
    EXPECT_GT(std::fabs(rotation.m[2][1]), 0.85f);
    kxMatrix4 box;
    character->GetCollisionBox().GetRotationMatrix(box);
    EXPECT_NEAR(box.m[1][1], 1.0f, 1e-4f);
}

// Dropped over a street of the demo city, the character lands, stands, and walks along it by
// the root motion of its run.
TEST(CharacterCityTest, ADroppedCharacterComesToRestAndRunsAlongTheStreet)
{
    CharacterWorld world(true);
    // The street along Z at x = 0 (the demo city's main avenue).
    kxCharacter* character = world.Spawn({0.0f, 40.0f, 150.0f});
    world.Run(3.0f);
    const kxVector3 rest = character->GetPlacement().position;
    world.Run(1.0f);
    const kxVector3 still = character->GetPlacement().position;
    EXPECT_NEAR(still.y, rest.y, 0.3f);
    EXPECT_LT(rest.y, 40.0f);
    EXPECT_EQ(character->GetFallSpeed(), 10.0f);

    character->Move(1, 0, 0, false);
    world.Run(2.0f);
    const kxVector3 ran = character->GetPlacement().position;
    EXPECT_TRUE(Finite(ran));
    // About 4.8 m/s along -Z for two seconds, on the same ground.
    EXPECT_LT(ran.z - still.z, -70.0f);
    EXPECT_GT(ran.z - still.z, -120.0f);
    EXPECT_NEAR(ran.x, still.x, 3.0f);
    EXPECT_NEAR(ran.y, still.y, 2.0f);
}

} // namespace
