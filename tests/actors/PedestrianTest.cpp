/*
 * Puts ambient, hooker and script pedestrians into a headless PedestrianWorld and checks their
 * state, movement, health and messages. Time advances when a test calls Tick, which broadcasts one
 * update of 1/75 s, while fright contacts are handed in one by one through Frighten. Damage and
 * script commands arrive as direct calls or scene messages and can be checked without a tick. The
 * tests allocate entities with new and leave them to the scene, which the world's destructor
 * empties.
 */
#include "actors/AmbientPed.h"
#include "actors/HookerPed.h"
#include "actors/ScriptPed.h"
#include "effects/Detector.h"
#include "engine/core/Random.h"
#include "engine/math/Camera.h"
#include "engine/physics/PhysicsMessages.h"
#include "engine/scene/Scene.h"
#include "tests/actors/PedestrianTestSupport.h"
#include "world/WorldMessages.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// Fill world.path before calling this, since node is an index into it. The caller does not own the
// result: the walker belongs to the world's scene and goes with it.
kxAmbientPed* SpawnWalker(PedestrianWorld& world, int32_t node)
{
    auto* pedestrian = new kxAmbientPed(world.Services(), FindPedestrianKind(kxString("Walker")));
    pedestrian->Spawn({&world.path, node}, 0.0f);
    return pedestrian;
}

// The fright of a sphere at the point, as the physics pass delivers it.
void Frighten(kxAmbientPed& pedestrian, kxPhysicsObject& sphere)
{
    // Calling OnCollision directly makes one call exactly one contact, so the tests can count
    // contacts without stepping the physics world.
    kxCollision collision{&pedestrian.GetBox(), &sphere, 1};
    pedestrian.OnCollision(collision);
}

} // namespace

TEST(AmbientPed, WalkingNeverLeavesThePathGraph)
{
    PedestrianWorld world;
    world.path = GridPath(4, 4, 150.0f);
    // A dead end: a node whose only link leads back.
    world.path.push_back({kxVector3(-150.0f, 0.0f, 0.0f), {0}});
    // The 4 by 4 grid takes indices 0 to 15, so the node just added is number 16. Linking it from
    // node 0 as well lets walkers enter the dead end, not only leave it.
    world.path[0].links.push_back(16);
    kxSeedRand(7);
    std::vector<kxAmbientPed*> walkers;
    // Starts at a corner (0), at two inner nodes (5 and 10) and at the dead end (16).
    for (int32_t node : {0, 5, 10, 16})
        walkers.push_back(SpawnWalker(world, node));
    // 4500 ticks are one minute of walking, enough to pass several nodes and turn at them.
    for (int t = 0; t < 75 * 60; ++t)
    {
        world.Tick();
        for (kxAmbientPed* walker : walkers)
        {
            ASSERT_EQ(walker->GetState(), PedState_Walk);
            const PathNode* previous = walker->GetPreviousNode().Get();
            const PathNode* next = walker->GetNextNode().Get();
            ASSERT_TRUE(previous && next);
            // On (or within a turn's width of) the line between its two nodes, which are linked.
            const auto& links = previous->links;
            // The link must run from the previous node to the next one, so a walker that cut
            // across to an unlinked node fails here even if it stays close to some line.
            ASSERT_NE(std::find(links.begin(), links.end(), walker->GetNextNode().index), links.end());
            const float off = PointSegmentDistanceSquared(walker->GetPosition(), previous->position, next->position);
            ASSERT_LT(off, 40.0f * 40.0f) << "tick " << t;
        }
    }
}

TEST(AmbientPed, AWalkerStopsAtANodeWithoutLinks)
{
    PedestrianWorld world;
    world.path = {{kxVector3(0, 0, 0), {1}}, {kxVector3(200, 0, 0), {}}};
    kxAmbientPed* walker = SpawnWalker(world, 0);
    // The limit of 15 s makes a walker that does not stop fail the state check below instead of
    // hanging the test.
    for (int t = 0; t < 75 * 15 && walker->GetState() == PedState_Walk; ++t)
        world.Tick();
    EXPECT_EQ(walker->GetState(), PedState_Idle);
    EXPECT_LT(std::fabs(walker->GetPosition().x - 200.0f), 10.0f);
}

TEST(AmbientPed, AFrightSphereMakesItFleeAfterItsDelay)
{
    PedestrianWorld world;
    world.path = GridPath(8, 8, 150.0f);
    kxSeedRand(3);
    kxAmbientPed* walker = SpawnWalker(world, 0);
    kxDetector* fright = kxDetector::Create(world.scene, &world.physics, walker->GetPosition() + kxVector3(0, 0, 30),
                                            50.0f, 0x2010, 0x1000, 10.0f);
    kxPhysicsSphere car(5.0f);
    car.SetCategoryBits(0x204);

    world.Tick();
    // A car's touch frightens nobody.
    for (int t = 0; t < 200; ++t)
        Frighten(*walker, car);
    EXPECT_EQ(walker->GetState(), PedState_Walk);

    // The timer starts below 0 and its size is the contact time still needed. At -0.4, for
    // example, about 30 contacts of 1/75 s bring it up to 0. It is read after the car's touches,
    // so the count below covers the fright sphere alone.
    const float delay = -walker->GetFrightTimer();
    int ticks = 0;
    // No world tick runs in this loop; the contacts alone move the timer. The cap of 200 contacts
    // ends the loop if the walker does not react.
    while (walker->GetState() == PedState_Walk && ticks < 200)
    {
        Frighten(*walker, fright->GetSphere());
        ++ticks;
    }
    // Only once the fright timer has risen above 0, one tick of contact at a time.
    EXPECT_NEAR(float(ticks) * kPedTick, delay, 2.0f * kPedTick);
    EXPECT_EQ(walker->GetState(), PedState_Run);
    EXPECT_TRUE(walker->IsFalling());
    // A fright has two valid outcomes: a new node 100 to 1000 units away, counted as a flight, or
    // a turn back to node 0, where the walker started. Which one happens depends on the random
    // numbers, so both are accepted.
    const float away = std::sqrt(VectorLengthSquared(walker->GetNextNode().Get()->position - walker->GetPosition()));
    if (walker->GetFleeCount() == 1)
        EXPECT_TRUE(away >= 100.0f && away <= 1000.0f) << away;
    else
        EXPECT_EQ(walker->GetNextNode().index, 0); // turned back instead (one time in five)
}

TEST(AmbientPed, AfterTwentySixFlightsItPraysTowardsTheDanger)
{
    PedestrianWorld world;
    world.path = GridPath(8, 8, 150.0f);
    kxAmbientPed* walker = SpawnWalker(world, 0);
    kxDetector* fright = kxDetector::Create(world.scene, &world.physics, kxVector3(40, 0, 60), 50.0f, 0x2010,
                                            0x1000, 10.0f);
    world.Tick();
    // Presetting the count spares the test 26 real flights; the next fright that takes effect must
    // then end in prayer.
    walker->SetFleeCount(26);
    for (int t = 0; t < 100 && walker->GetState() != PedState_Pray; ++t)
        Frighten(*walker, fright->GetSphere());
    EXPECT_EQ(walker->GetState(), PedState_Pray);
    // The watch point is the centre of the fright sphere, not the walker's own position or a path
    // node.
    EXPECT_EQ(walker->GetWatchPoint(), kxVector3(40, 0, 60));
}

TEST(HookerPed, ANoWayOutFrightPraysAndAResetBringsItHome)
{
    PedestrianWorld world({"HOOKER_Rose"});
    auto* hooker = new kxHookerPed(world.Services(), FindPedestrianKind(kxString("HOOKER")));
    hooker->Spawn(kxVector3(10, 0, 10), kxVector3(10, 0, 40));
    EXPECT_EQ(hooker->GetState(), PedState_Show);
    EXPECT_EQ(hooker->GetHealth(), 5.0f);
    kxDetector* fright = kxDetector::Create(world.scene, &world.physics, kxVector3(0, 0, 0), 50.0f, 0x2010, 0x1000,
                                            10.0f);
    world.Tick();
    for (int t = 0; t < 100 && hooker->GetState() == PedState_Show; ++t)
        Frighten(*hooker, fright->GetSphere());
    EXPECT_EQ(hooker->GetState(), PedState_Pray); // the world has no path graph to flee along
    EXPECT_EQ(hooker->GetWatchPoint(), kxVector3(0, 0, 0));

    // The hit comes before the reset, so the health of 5 checked afterwards is that of a
    // pedestrian that has been shot at, not of an untouched one.
    kxDamageMessage hit = MakeDamageMessage();
    hit.amount = 1.0f;
    hit.kind = kxDamage_Bullet;
    hooker->OnDamageMessage(hit);
    uint8_t reset = 0;
    world.scene.Broadcast(kxGameReset_Type().id, &reset, 1, 0);
    // Carries out deletions the reset may have queued. Without it, a pedestrian that answered the
    // reset by asking to be deleted could still be found by the next line.
    world.scene.FlushDeletes();
    ASSERT_EQ(world.scene.Find(hooker->GetId()), hooker); // not destroyed
    EXPECT_EQ(hooker->GetState(), PedState_Show);
    EXPECT_EQ(hooker->GetHealth(), 5.0f);
    const kxVector3 home = hooker->GetPosition();
    // Home is the first point given to Spawn, (10, 0, 10), not the second.
    EXPECT_NEAR(home.x, 10.0f, 1e-3f);
    EXPECT_NEAR(home.z, 10.0f, 1e-3f);
}

TEST(SmartPed, ADeadPedestrianIgnoresFrightsAndHits)
{
    PedestrianWorld world;
    world.path = GridPath(8, 8, 150.0f);
    kxAmbientPed* walker = SpawnWalker(world, 0);
    kxDamageMessage shot = MakeDamageMessage();
    shot.amount = 1000.0f;
    shot.kind = kxDamage_Bullet;
    walker->OnDamageMessage(shot);
    ASSERT_EQ(walker->GetState(), PedState_Dead);
    // A hit far larger than the health leaves exactly 0, not a negative value.
    EXPECT_EQ(walker->GetHealth(), 0.0f);
    // Kept for comparison: a fright that still worked would choose another node to run to. The 150
    // contacts below add up to 2 s.
    const kxPedNode next = walker->GetNextNode();
    kxDetector* fright = kxDetector::Create(world.scene, &world.physics, kxVector3(0, 0, 30), 50.0f, 0x2010, 0x1000,
                                            10.0f);
    for (int t = 0; t < 150; ++t)
        Frighten(*walker, fright->GetSphere());
    walker->OnDamageMessage(shot);
    EXPECT_EQ(walker->GetState(), PedState_Dead);
    EXPECT_TRUE(walker->GetNextNode() == next);
}

// The Video page's lowest shader detail hides the walkers; the mission's own pedestrians stay.
TEST(SmartPed, TheLowestShaderDetailHidesWalkersButNotScriptPedestrians)
{
    PedestrianWorld world;
    world.path = GridPath(2, 2, 150.0f);
    int32_t detail = 2;
    kxPedServices services = world.Services();
    // The services hold the address of detail, not its value, so assigning to it in the loop
    // reaches pedestrians that are already spawned.
    services.shaderDetail = &detail;
    auto* walker = new kxAmbientPed(services, FindPedestrianKind(kxString("Walker")));
    walker->Spawn({&world.path, 0}, 0.0f);
    auto* guard = new kxScriptPed(services, FindPedestrianKind(kxString("COP")));
    guard->Spawn(kxVector3(20.0f, 0.0f, 0.0f), kxQuaternion());
    kxCamera camera;
    camera.SetPosition({0.0f, 20.0f, 200.0f});
    camera.Update();
    const auto seen = [&camera](kxEntity& pedestrian) {
        kxVisTestData test;
        test.camera = &camera;
        // The pedestrian writes its answer into the message, so a fresh test object is used for
        // each question and inView is read after the call returns.
        pedestrian.HandleMessage(kxVisTest_TypeId, &test, int32_t(sizeof test), 0);
        return test.inView != 0;
    };
    for (int32_t level : {2, 1, 0})
    {
        detail = level;
        EXPECT_EQ(seen(*walker), level != 0) << "detail " << level;
        EXPECT_TRUE(seen(*guard)) << "detail " << level;
    }
}

TEST(SmartPed, TheScreamCooldownFallsOncePerFrame)
{
    PedestrianWorld world;
    world.path = GridPath(3, 3, 150.0f);
    std::vector<kxAmbientPed*> walkers;
    for (int32_t node : {0, 1, 2, 3})
        walkers.push_back(SpawnWalker(world, node));
    // The cooldown is one global shared by the four walkers. If each of them lowered it, a tick
    // would take off 4/75, about 0.053, instead of 1/75, about 0.013.
    PedScreamCooldown = 1.0f;
    world.Tick();
    EXPECT_NEAR(PedScreamCooldown, 1.0f - kPedTick, 1e-6f);
}

// Gives each test a cop at the origin and a target entity in the same scene. The scene owns both,
// so the raw pointers are valid only while world is.
class ScriptPedTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fixed seed makes the random choices of the pedestrian the same on each run.
        kxSeedRand(1);
        target = new TargetStandIn;
        world.scene.AddEntity(target);
        pedestrian = new kxScriptPed(world.Services(), FindPedestrianKind(kxString("COP")));
        pedestrian->Spawn(kxVector3(), kxQuaternion());
        pedestrian->SetBrawler(false);
    }

    void Command(int32_t mode, int32_t targetId)
    {
        // The script goes straight to the pedestrian, so a mode such as PedMode_Dead shows at
        // once. Modes that depend on the distance to the target are checked after a tick.
        kxPedScript script;
        script.setMode = 1;
        script.mode = mode;
        script.targetId = targetId;
        pedestrian->OnPedScript(script);
    }

    PedestrianWorld world;
    TargetStandIn* target = nullptr;
    kxScriptPed* pedestrian = nullptr;
};

TEST_F(ScriptPedTest, ModesAgainstATargetCar)
{
    // The target's radius is 20, so 10 units away counts as having arrived: a walker idles there
    // and a guard takes its shooting stance without firing yet. In armed pursuit 1500 units is too
    // far to act, while 300 makes the pedestrian run and shoot.
    const struct
    {
        int32_t mode;
        float distance;
        int32_t state;
        bool firing;
    } cases[] = {
        {PedMode_Walk, 300.0f, PedState_Walk, false},
        {PedMode_Run, 300.0f, PedState_Run, false},
        {PedMode_Walk, 10.0f, PedState_Idle, false},
        {PedMode_StandFire, 300.0f, PedState_StandShoot, true},
        {PedMode_WalkFire, 300.0f, PedState_WalkShoot, true},
        {PedMode_RunFire, 300.0f, PedState_RunShoot, true},
        {PedMode_Guard, 300.0f, PedState_Idle, false},
        {PedMode_Guard, 10.0f, PedState_StandShoot, false},
        {PedMode_Pray, 300.0f, PedState_Pray, false},
        {PedMode_ArmedPursuit, 1500.0f, PedState_Idle, false},
        // Its walk leads straight at the target: no strafing on the approach.
        {PedMode_ArmedPursuit, 300.0f, PedState_RunShoot, true},
    };
    for (const auto& c : cases)
    {
        // The tick of the case before may have moved the pedestrian; back at the origin,
        // c.distance is again the true gap.
        pedestrian->SetPosition(kxVector3());
        target->position = kxVector3(c.distance, 0.0f, 0.0f);
        Command(c.mode, target->GetId());
        world.Tick();
        EXPECT_EQ(pedestrian->GetState(), c.state) << "mode " << c.mode << " at " << c.distance;
        EXPECT_EQ(pedestrian->IsFiring(), c.firing) << "mode " << c.mode << " at " << c.distance;
    }
}

TEST_F(ScriptPedTest, ARunnerReachesItsTargetAndATargetOfZeroKeepsIt)
{
    target->position = kxVector3(0.0f, 0.0f, 400.0f);
    Command(PedMode_Run, target->GetId());
    // A target id of 0 means no change, so this second command must not wipe the id set by the
    // first.
    Command(PedMode_Run, 0);
    EXPECT_EQ(pedestrian->GetTargetId(), target->GetId());
    world.Tick();
    EXPECT_EQ(pedestrian->GetState(), PedState_Run);
    // At the kind's run speed of 60 units a second, 400 units take under 7 s, so 15 s is ample.
    for (int t = 0; t < 75 * 15 && pedestrian->GetState() != PedState_Idle; ++t)
        world.Tick();
    EXPECT_EQ(pedestrian->GetState(), PedState_Idle);
    const float gap = VectorLength(pedestrian->GetPosition() - target->position);
    // It stops at the edge of the target rather than its centre: the gap may be up to 20 + 5 + 10
    // = 35 units.
    EXPECT_LT(gap, target->radius + 5.0f + 10.0f);
}

TEST_F(ScriptPedTest, AShotPedestrianDiesOnceAndTellsEachListenerOnce)
{
    auto* second = new TargetStandIn;
    world.scene.AddEntity(second);
    // The target registers twice on purpose; the size of 2 shows that a repeated listener is
    // stored once.
    for (int32_t listener : {target->GetId(), second->GetId(), target->GetId()})
        SendAddEntityListener(&world.scene, pedestrian->GetId(), listener);
    EXPECT_EQ(pedestrian->GetListeners().size(), 2u);

    kxDamageMessage shot = MakeDamageMessage();
    shot.attackerId = second->GetId();
    shot.amount = 100.0f;
    shot.kind = kxDamage_Bullet;
    // The first hit already kills. The other two strike a dead pedestrian and must not send
    // further reports.
    for (int i = 0; i < 3; ++i)
        SendDamageMessage(&world.scene, pedestrian->GetId(), shot);
    EXPECT_EQ(pedestrian->GetState(), PedState_Dead);
    for (TargetStandIn* listener : {target, second})
    {
        ASSERT_EQ(listener->kills.size(), 1u);
        // The killer is the attackerId of the damage message, the same for both listeners,
        // although one of them is the attacker itself.
        EXPECT_EQ(listener->kills[0].killerId, second->GetId());
        EXPECT_EQ(listener->kills[0].victimId, pedestrian->GetId());
    }
}

TEST_F(ScriptPedTest, TheKillingModeTellsNoListener)
{
    // Without a registered listener the empty kills list below would prove nothing.
    SendAddEntityListener(&world.scene, pedestrian->GetId(), target->GetId());
    Command(PedMode_Dead, 0);
    EXPECT_EQ(pedestrian->GetState(), PedState_Dead);
    EXPECT_EQ(pedestrian->GetHealth(), 0.0f);
    EXPECT_TRUE(target->kills.empty());
}

TEST_F(ScriptPedTest, TheCopFindsItsGunAndBurstsFrightenOthers)
{
    // ASSERT rather than EXPECT, because the next lines index the first mount.
    ASSERT_EQ(pedestrian->GetWeaponMounts().size(), 1u);
    EXPECT_EQ(pedestrian->GetWeaponMounts()[0].kind, kxSmartPed::Gun);
    EXPECT_NE(pedestrian->GetWeaponMounts()[0].bone, nullptr);
    EXPECT_EQ(pedestrian->GetLimbSpheres().size(), 2u);

    target->position = kxVector3(300.0f, 0.0f, 0.0f);
    Command(PedMode_StandFire, target->GetId());
    int burstTicks = 0, frightTicks = 0;
    // 6 s are 450 ticks. About 225 of them should fall within bursts; the limits of 75 and 375
    // leave room for the random lengths.
    for (int t = 0; t < 75 * 6; ++t)
    {
        world.Tick();
        burstTicks += pedestrian->IsBurstOn();
        frightTicks += pedestrian->GetFrightDetector().GetSphere().IsEnabled();
    }
    // Bursts of 0.5 to 1.5 s with pauses of the same: about half the time.
    EXPECT_GT(burstTicks, 75);
    EXPECT_LT(burstTicks, 75 * 5);
    // The fright sphere is switched on with the burst and off with it, so the two totals agree
    // exactly.
    EXPECT_EQ(frightTicks, burstTicks);
}
