// How a car takes contacts and damage: the damage rules, the viewpoint rule for car-to-car
// contacts, hard hits, doors and panels, debris and respawning.
#include "effects/projectiles/Explosion.h"
#include "engine/core/Random.h"
#include "engine/net/ClientScene.h"
#include "engine/net/NetClient.h"
#include "engine/physics/PhysicsMessages.h"
#include "engine/physics/PhysicsShapes.h"
#include "engine/scene/FrameMessages.h"
#include "render/MeshInstance.h"
#include "tests/effects/EffectsTestSupport.h"
#include "tests/vehicles/VehicleTestSupport.h"
#include "tests/world/GameTestSupport.h"
#include "vehicles/CarDamageObject.h"
#include "vehicles/DamageSpark.h"
#include "vehicles/EntityCamera.h"
#include "vehicles/EntityKilled.h"
#include "world/EntityQueries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
constexpr float kHalfPi = 1.57079633f;

// Records the kill reports it hears.
class KillListener : public kxEntity
{
    // Every report is kept in order of arrival instead of the last one alone, so a test can tell
    // one death announced once from the same death announced twice.
    KX_ENTITY_CLASS(KillListener, kxEntity)
public:
    std::vector<kxEntityKilled> reports;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
    {
        // The report is copied into the list, so a test can read its ids after the handler has
        // returned and even after the car is deleted.
        map.On(kxEntityKilled_Type(),
               [](ThisClass& self, const kxEntityKilled& report) { self.reports.push_back(report); });
    }
};

// The game screen with a running game (its viewpoint list) and, on demand, a network client.
struct DamageRig
{
    DamageRig() { game = &rig.StartGame(); }
    // The screen has been handed the address of clientScene, a later member than rig and therefore
    // destroyed before it. Detaching in the destructor body, which runs before any member goes,
    // keeps the screen from being left with a dead scene.
    ~DamageRig() { rig.screen.SetNetworkClient(nullptr, nullptr); }

    // May be called again and again: each call with true installs a fresh client, each call with
    // false detaches it, so a table of cases can switch sides freely.
    void PlayAsClient(bool client)
    {
        if (client)
            rig.screen.SetNetworkClient(std::make_unique<kxNetClient>(), &clientScene);
        else
            rig.screen.SetNetworkClient(nullptr, nullptr);
    }
    // The player starts serve as the running game's viewpoints. They pile up over calls, so a test
    // with several cases clears the list before each one.
    void AddViewpoint(const kxVector3& at) { game->playerStarts.push_back({0, at, kxQuaternion()}); }

    VehicleWorld world;
    GameRig rig;
    kxScriptGame* game = nullptr;
    kxClientScene clientScene;
};

// Fakes the wheels' contact without any road: a time of 0 means touching right now, a whole second
// counts as off the ground. All four entries are written, for a two-wheeler as well. A physics
// step may overwrite them, so call this just before sending the message under test.
void SetOnGround(kxCar& car, bool onGround)
{
    for (int i = 0; i < 4; ++i)
        car.GetWheel(i).timeSinceContact = onGround ? 0.0f : 1.0f;
}

// Builds by hand the contact the physics would report, so the car's answer can be read back from
// the same struct. The normal points straight up, as from level ground; a test for walls replaces
// it.
kxContact ContactBetween(kxCar& car, kxPhysicsObject& thisObject, kxPhysicsObject& other, kxEntity* otherOwner)
{
    kxContact contact{};
    contact.thisObject = &thisObject;
    contact.otherObject = &other;
    contact.thisOwner = &car;
    contact.otherOwner = otherOwner;
    contact.position = car.GetPosition();
    contact.normal = {0.0f, 1.0f, 0.0f};
    contact.depth = 0.1f;
    // Both flags start as accepted, so a 0 afterwards shows that the car turned the contact down.
    contact.keep = contact.goOn = 1;
    // The starting friction is neither 0 nor 5000, the two results the tests look for, so a
    // handler that left it alone would fail them.
    contact.friction = 100.0f;
    return contact;
}

// Counts exact type matches: an entity of a class derived from the wanted one has its own type id
// and is left out.
int CountInScene(kxScene& scene, int32_t typeId)
{
    int count = 0;
    for (const auto& [id, entity] : scene.GetEntities())
        count += entity->GetTypeId() == typeId;
    return count;
}

} // namespace

// Each case gets a new car and sends it one damage message, then compares the health lost, the
// death report, the blast and the cause of the wreck. The game and the explosion pool are shared,
// so their state is reset or measured as a difference.
TEST(CarDamage, RulesTable)
{
    DamageRig rig;
    kxProjectileServices blastServices;
    blastServices.scene = &rig.world.gameScene;
    blastServices.physics = &rig.world.Physics();
    kxExplosionPool explosions(blastServices);
    // A copy, so the changed mass stays out of the shared description. The cars keep its address,
    // which is why it lives outside the loop and each car is deleted before the function ends.
    kxVehicleDesc desc = rig.world.Desc("Hatch");
    desc.numbers.mass = 1000.0f;

    // ScaleDamage counts melee an eighth; a 1000-mass car takes it eight times: 40 in, 40 out.
    const struct
    {
        const char* what;
        int32_t kind;
        float amount;
        bool forced;
        // Melee hurts a car above 100 but not at exactly 100, hence the cases at 150 and 100.
        float speed;
        // With an empty viewpoint list, damage counts as usual: the first melee case loses its 40
        // that way. With viewpoints present, 1999 is near enough and 3000 is too far unless the
        // hit is forced.
        float viewpointDistance; // < 0: the game has no viewpoints
        bool client;
        // The car has 500 health. A killing hit of 600 loses 500, because health stops at zero; on
        // a client the same hit loses the full 600, leaving health at -100 with no death, since
        // that is the host's to declare.
        float lost;
        bool killed;
        bool wreckedByWorld;
    } cases[] = {
        {"melee on a fast car", kxDamage_Melee, 40.0f, false, 150.0f, -1.0f, false, 40.0f, false, false},
        {"melee on a car at 100", kxDamage_Melee, 40.0f, false, 100.0f, -1.0f, false, 0.0f, false, false},
        {"a hard melee blow is capped", kxDamage_Melee, 400.0f, false, 150.0f, -1.0f, false, 100.0f, false, false},
        {"near a viewpoint", kxDamage_Bullet, 50.0f, false, 0.0f, 1999.0f, false, 50.0f, false, false},
        {"far from every viewpoint", kxDamage_Bullet, 50.0f, false, 0.0f, 3000.0f, false, 0.0f, false, false},
        {"forced far from every viewpoint", kxDamage_Bullet, 50.0f, true, 0.0f, 3000.0f, false, 50.0f, false, false},
        {"killed offline", kxDamage_Bullet, 600.0f, true, 0.0f, -1.0f, false, 500.0f, true, false},
        {"a deadly world object", kxDamage_InstantKill, 5000000.0f, true, 0.0f, -1.0f, false, 500.0f, true, true},
        {"a client waits for the host", kxDamage_Bullet, 600.0f, true, 0.0f, -1.0f, true, 600.0f, false, false},
    };
    for (const auto& c : cases)
    {
        // The rig outlives the cases, so the viewpoint of the case before has to go first.
        rig.game->playerStarts.clear();
        if (c.viewpointDistance >= 0.0f)
            rig.AddViewpoint({c.viewpointDistance, 100.0f, 0.0f});
        rig.PlayAsClient(c.client);
        kxCarServices services = rig.world.Services();
        // Without a pool of its own in the services, the blast of a dying car could not be counted
        // below.
        services.explosions = &explosions;
        auto* car = new kxCar(&desc, 0, services);
        ASSERT_TRUE(car->Spawn(&rig.world.gameScene, {0, 100, 0}, kxQuaternion(), kxVector3::Zero, 0));
        // The speed is set on the body after spawning at rest, with the nose along -Z. No update
        // is sent before the checks, so this jump in velocity is not judged as a crash and the
        // damage message alone accounts for the loss.
        car->GetBody().SetLinearVelocity({0.0f, 0.0f, -c.speed});
        SetOnGround(*car, true);
        auto* listener = new KillListener;
        rig.world.gameScene.AddEntity(listener);
        kxEntityListener request{listener->GetId()};
        car->HandleMessage(kxAddEntityListener_TypeId, &request, sizeof request, 0);
        // Blasts of earlier killed cases may still be live, as nothing ticks the world here, so
        // the check compares the count before and after.
        const size_t blastsBefore = explosions.GetLive().size();

        kxDamageMessage damage = MakeDamageMessage();
        damage.attackerId = 77;
        damage.kind = c.kind;
        damage.amount = c.amount;
        damage.flag = c.forced;
        car->HandleMessage(kxDamageMessage_TypeId, &damage, sizeof damage, 0);

        EXPECT_NEAR(car->GetMaxHealth() - car->GetHealth(), c.lost, 1e-2f) << c.what;
        EXPECT_EQ(car->IsWreckedByWorldObject(), c.wreckedByWorld) << c.what;
        // Fatal on a mismatch, because the lines below read the first report.
        ASSERT_EQ(listener->reports.size(), c.killed ? 1u : 0u) << c.what;
        EXPECT_EQ(explosions.GetLive().size() - blastsBefore, c.killed ? 1u : 0u) << c.what;
        if (c.killed)
        {
            EXPECT_EQ(listener->reports[0].killerId, 77) << c.what;
            EXPECT_EQ(listener->reports[0].victimId, car->GetId()) << c.what;
            EXPECT_EQ(car->GetHealth(), 0.0f) << c.what;
        }
        rig.world.gameScene.DeleteEntity(listener);
        rig.world.gameScene.DeleteEntity(car);
    }
}

// Explode is called directly, so there is no damage message to take a killer from. The report must
// still carry a valid id, and the car's own stands in.
TEST(CarDamage, AWreckWithoutAnAttackerNamesItselfTheKiller)
{
    VehicleWorld world;
    kxCar* car = world.SpawnCar("Hatch", {0, 100, 0});
    auto* listener = new KillListener;
    world.gameScene.AddEntity(listener);
    kxEntityListener request{listener->GetId()};
    car->HandleMessage(kxAddEntityListener_TypeId, &request, sizeof request, 0);
    car->Explode();
    ASSERT_EQ(listener->reports.size(), 1u);
    EXPECT_EQ(listener->reports[0].killerId, car->GetId());
    // A wreck takes no more damage and grinds on whatever it touches.
    kxDamageMessage damage = MakeDamageMessage();
    damage.kind = kxDamage_Bullet;
    damage.amount = 50.0f;
    // Forced, so the viewpoint rule cannot be what turns the hit away.
    damage.flag = 1;
    car->HandleMessage(kxDamageMessage_TypeId, &damage, sizeof damage, 0);
    // Had the wreck taken the hit, its health would have dropped below zero again and a second
    // death might have been reported.
    EXPECT_EQ(listener->reports.size(), 1u);
    kxPhysicsBox ground({100.0f, 1.0f, 100.0f});
    ground.SetCategoryBits(1);
    kxContact contact = ContactBetween(*car, car->GetChassisBox(), ground, nullptr);
    car->HandleMessage(kxContact_TypeId, &contact, sizeof contact, 0);
    EXPECT_EQ(contact.friction, 5000.0f);
    world.gameScene.DeleteEntity(listener);
}

// Off its wheels a car's body grinds on the city's ground and on other things, and on a wall
// until it is put in reverse: then it slides down the wall, a car whose nose rode up it dropping
// back onto its wheels instead of hanging there. A two-wheeler keeps its grip on the wall; on its
// wheels nothing grips the body.
TEST(CarDamage, OffItsWheelsACarGrindsOnWhatItTouchesButSlidesDownAWallItBacksOffFrom)
{
    VehicleWorld world;
    kxPhysicsBox city({100.0f, 1.0f, 100.0f});
    city.SetCategoryBits(1);
    kxPhysicsBox other({100.0f, 1.0f, 100.0f});
    other.SetCategoryBits(0x10);
    // The bank's normal has length 1 (0.64 + 0.36) and an upward part of 0.6, which is a slope of
    // about 53 degrees. The case shows that a surface need not be vertical to count as a wall.
    const kxVector3 up(0.0f, 1.0f, 0.0f), wall(1.0f, 0.0f, 0.0f), steepBank(0.8f, 0.6f, 0.0f);
    const struct
    {
        const char* what;
        const char* vehicle;
        int32_t gear;
        bool onGround;
        kxPhysicsObject* against;
        kxVector3 normal;
        // The friction after the car has handled the contact: 5000 grinds the body to a halt, 0
        // lets it slide freely.
        float friction;
    } cases[] = {
        {"the ground, in reverse", "Hatch", -1, false, &city, up, 5000.0f},
        {"a wall, in reverse", "Hatch", -1, false, &city, wall, 0.0f},
        {"a bank too steep to stand on, in reverse", "Hatch", -1, false, &city, steepBank, 0.0f},
        {"a wall, in first gear", "Hatch", 1, false, &city, wall, 5000.0f},
        {"something else upright, in reverse", "Hatch", -1, false, &other, wall, 5000.0f},
        {"a wall, on its wheels", "Hatch", 1, true, &city, wall, 0.0f},
        {"a wall, a two-wheeler in reverse", "Scooter1", -1, false, &city, wall, 5000.0f},
    };
    for (const auto& c : cases)
    {
        kxCar* car = world.SpawnCar(c.vehicle, {0, 100, 0});
        // The car hangs in the air and the world is not ticked, so the wheel state has to be set
        // by hand for each case.
        SetOnGround(*car, c.onGround);
        car->SetGear(c.gear);
        kxContact contact = ContactBetween(*car, car->GetChassisBox(), *c.against, nullptr);
        contact.normal = c.normal;
        car->HandleMessage(kxContact_TypeId, &contact, sizeof contact, 0);
        EXPECT_EQ(contact.friction, c.friction) << c.what;
        world.gameScene.DeleteEntity(car);
    }
}

// Registration behaves as a set. If the car kept duplicates, the first listener would hear two
// reports, and the second would still hear one after a single removal.
TEST(CarDamage, AListenerAddedTwiceHearsTheDeathOnceAndOneRemovalForgetsIt)
{
    VehicleWorld world;
    kxCar* car = world.SpawnCar("Hatch", {0, 100, 0});
    auto* twice = new KillListener;
    auto* removed = new KillListener;
    world.gameScene.AddEntity(twice);
    world.gameScene.AddEntity(removed);
    for (KillListener* listener : {twice, twice, removed, removed})
    {
        kxEntityListener request{listener->GetId()};
        car->HandleMessage(kxAddEntityListener_TypeId, &request, sizeof request, 0);
    }
    kxEntityListener request{removed->GetId()};
    car->HandleMessage(kxDelEntityListener_TypeId, &request, sizeof request, 0);
    car->Explode();
    EXPECT_EQ(twice->reports.size(), 1u);
    EXPECT_EQ(removed->reports.size(), 0u);
    world.gameScene.DeleteEntity(twice);
    world.gameScene.DeleteEntity(removed);
}

// The lift is a floor and not an offset: 20 becomes 100, while 150 stays 150. It depends on what
// wrecked the car, so a bullet leaves the camera at 20.
TEST(CarDamage, AWreckByAWorldObjectLiftsTheGameCameraToAtLeast100)
{
    DamageRig rig;
    kxGameCamera* gameCamera = rig.rig.screen.GetGameCamera();
    ASSERT_NE(gameCamera, nullptr);
    // A reference to the screen's own camera, so a move made by the car's handler shows up here
    // without asking for it again.
    kxCamera& view = gameCamera->GetCamera();
    const struct
    {
        const char* what;
        int32_t kind; // of the deadly hit
        float cameraY, liftedY;
    } cases[] = {
        {"a world object, camera low", kxDamage_InstantKill, 20.0f, 100.0f},
        {"a world object, camera high", kxDamage_InstantKill, 150.0f, 150.0f},
        {"a bullet, camera low", kxDamage_Bullet, 20.0f, 20.0f},
    };
    for (const auto& c : cases)
    {
        kxCar* car = rig.world.SpawnCar("Hatch", {0, 100, 0});
        kxDamageMessage damage = MakeDamageMessage();
        damage.kind = c.kind;
        // The same deadly amount for both kinds, so the kind of damage is what separates the
        // cases.
        damage.amount = 5000000.0f;
        damage.flag = 1;
        car->HandleMessage(kxDamageMessage_TypeId, &damage, sizeof damage, 0);
        ASSERT_EQ(car->GetHealth(), 0.0f) << c.what;
        view.SetPosition({30.0f, c.cameraY, 40.0f});
        // The message is also the answer: the car writes the mode it wants into it, and moves the
        // camera while handling it.
        kxCamModeOverride forced{0};
        car->HandleMessage(kxCamModeOverride_TypeId, &forced, sizeof forced, 0);
        EXPECT_EQ(forced.mode, kxEntityCamera::kLookAtMode) << c.what;
        // Height alone may change; x and z must come back exactly as they were set.
        EXPECT_EQ(view.GetPosition(), (kxVector3{30.0f, c.liftedY, 40.0f})) << c.what;
        rig.world.gameScene.DeleteEntity(car);
    }
}

TEST(CarDamage, CarsFarFromEveryViewpointPassThroughEachOther)
{
    DamageRig rig;
    kxCar* car = rig.world.SpawnCar("Hatch", {0, 100, 0});
    // The cars are 30 units apart and need not touch, since the contact is made by hand.
    kxCar* other = rig.world.SpawnCar("Muscle", {30, 100, 0});
    const struct
    {
        const char* what;
        float viewpointDistance; // < 0: none
        bool kept;
    } cases[] = {
        {"no viewpoints", -1.0f, true},
        {"a viewpoint 1000 away", 1000.0f, true},
        {"every viewpoint 3000 away", 3000.0f, false},
    };
    for (const auto& c : cases)
    {
        rig.game->playerStarts.clear();
        if (c.viewpointDistance >= 0.0f)
            rig.AddViewpoint(car->GetPosition() + kxVector3(0.0f, 0.0f, c.viewpointDistance));
        // A kept contact leaves the bump timer at 0.5, so it is cleared before each case;
        // otherwise the dropped contact would appear to have caused a bump.
        car->SetBump(0.0f, false);
        kxContact contact = ContactBetween(*car, car->GetChassisBox(), other->GetChassisBox(), other);
        car->HandleMessage(kxContact_TypeId, &contact, sizeof contact, 0);
        // Turning a contact down clears both flags and must leave no trace on the car, hence the
        // check that its bump timer stays at zero.
        EXPECT_EQ(contact.keep, c.kept ? 1 : 0) << c.what;
        EXPECT_EQ(contact.goOn, c.kept ? 1 : 0) << c.what;
        EXPECT_EQ(car->GetBumpTimer(), c.kept ? 0.5f : 0.0f) << c.what;
    }
}

// Plays the viewpoint rule through the real physics instead of a made contact. Both cars fall
// alike, so any change in their distance along x comes from their pushing each other.
TEST(CarDamage, OverlappingCarsFarFromEveryViewpointStayWhereTheyAre)
{
    for (const bool watched : {true, false})
    {
        // A new rig for each case, so the pair of cars from the first cannot disturb the second.
        DamageRig rig;
        rig.AddViewpoint({watched ? 0.0f : 3000.0f, 300.0f, 0.0f});
        // Side by side, their boxes 4 units into each other, falling together.
        kxCar* left = rig.world.SpawnCar("Hatch", {0, 300, 0});
        kxCar* right = rig.world.SpawnCar("Hatch", {12, 300, 0});
        rig.world.Run(0.5f);
        // The cars start 12 apart with boxes overlapping by 4, so they would have to be 16 apart
        // to be clear. A gain of more than 1 is enough to show a push.
        const float apart = right->GetPosition().x - left->GetPosition().x;
        if (watched)
            EXPECT_GT(apart, 13.0f) << "cars in view push each other apart";
        else
            EXPECT_NEAR(apart, 12.0f, 0.01f) << "unwatched cars pass through each other";
    }
}

// The car compares its velocity with the one it had at the last check. Spawning it at speed,
// stopping the body directly and sending a single update gives an exact jump without a real
// collision. A crash also costs upright control, but on the host alone.
TEST(CarDamage, AVelocityJumpHurtsAndOnTheHostTakesTheControl)
{
    DamageRig rig;
    const struct
    {
        const char* what;
        float jump;
        bool client;
        // Used as a switch only: above zero the car is respawned first, and the respawn itself
        // sets how long the grace lasts.
        float grace;
        bool uprightAfter;
    } cases[] = {
        {"a small knock", 20.0f, false, 0.0f, true},
        {"a hard knock", 60.0f, false, 0.0f, true},
        {"a crash on the host", 101.0f, false, 0.0f, false},
        {"a crash on a client", 101.0f, true, 0.0f, true},
        {"a crash just after respawning", 101.0f, false, 1.0f, true},
    };
    for (const auto& c : cases)
    {
        rig.PlayAsClient(c.client);
        auto* car = new kxCar(&rig.world.Desc("Hatch"), 0, rig.world.Services());
        ASSERT_TRUE(car->Spawn(&rig.world.gameScene, {0, 300, 0}, kxQuaternion(), {0.0f, 0.0f, -c.jump}, 0));
        if (c.grace > 0.0f)
        {
            car->HandleMessage(kxRespawnMessage_TypeId, nullptr, 0, 0);
            // Respawning leaves the car at rest, so it is placed again with the speed it is about
            // to lose. Without this there would be no jump and the grace would not be tested.
            car->PlaceAt({0, 300, 0}, kxQuaternion(), {0.0f, 0.0f, -c.jump});
        }
        // The car stops dead in the air between two checks.
        SetOnGround(*car, false);
        car->GetBody().SetLinearVelocity(kxVector3::Zero);
        float dt = kTick;
        // One update runs the check without stepping the physics, which would add gravity to the
        // jump.
        car->HandleMessage(kxUpdate_TypeId, &dt, sizeof dt, 0);

        const bool hurt = c.jump > 30.0f && c.grace == 0.0f;
        // Airborne damage counts a third.
        const float expected = hurt ? Clamp((c.jump - 30.0f) * 0.005f, 0.0f, 1.0f) * 25.0f * 0.33333334f : 0.0f;
        // The knock of 60 gives (60 - 30) x 0.005 = 0.15 of 25, that is 3.75, and a third of it in
        // the air: 1.25. The crash at 101 gives 0.355 of 25, about 8.88, so about 2.96. The knock
        // of 20 is below the threshold of 30 and costs nothing.
        EXPECT_NEAR(car->GetMaxHealth() - car->GetHealth(), expected, 1e-3f) << c.what;
        EXPECT_EQ(car->HasUprightControl(), c.uprightAfter) << c.what;
        rig.world.gameScene.DeleteEntity(car);
    }
}

TEST(CarDamage, RespawningPutsTheCarOnTheNearestFreeTrafficNode)
{
    DamageRig rig;
    // The world's own road graph, filled in place. Links are indices into this same list, so all
    // three nodes must exist before the car looks for one.
    std::vector<RoadNode>& traffic = rig.rig.screen.GetWorld().GetGraphs().traffic;
    // Node 0 has two lanes: along +X to node 1 and along +Z to node 2.
    traffic.resize(3);
    traffic[0].position = {500.0f, 0.0f, 500.0f};
    traffic[0].links = {1, 2};
    traffic[1].position = {1500.0f, 0.0f, 500.0f};
    traffic[1].links = {0};
    traffic[2].position = {500.0f, 0.0f, 1500.0f};
    traffic[2].links = {0};

    kxCar* car = rig.world.SpawnCar("Hatch", {0, 300, 0});
    // The second argument is the direction of the car's back, not its nose. From (600, 450) node 0
    // is about 112 away, node 1 about 901 and node 2 about 1055, so node 0 is chosen.
    car->SetRespawnReference({600.0f, 0.0f, 450.0f}, {1.0f, 0.0f, 0.0f});
    // Lost control and a falling speed are set up on purpose, so the checks below can see the
    // respawn undo both.
    car->SetUprightControl(false);
    car->GetBody().SetLinearVelocity({10.0f, -40.0f, 5.0f});

    // A client leaves it to the host.
    rig.PlayAsClient(true);
    car->HandleMessage(kxRespawnMessage_TypeId, nullptr, 0, 0);
    // Still without control: the client has changed nothing, and the same message is sent again as
    // the host.
    EXPECT_FALSE(car->HasUprightControl());

    rig.PlayAsClient(false);
    car->HandleMessage(kxRespawnMessage_TypeId, nullptr, 0, 0);
    EXPECT_NEAR(car->GetPosition().x, 500.0f, 1e-3f);
    EXPECT_NEAR(car->GetPosition().z, 500.0f, 1e-3f);
    EXPECT_GT(car->GetPosition().y, 0.0f); // raised by the chassis height
    EXPECT_NEAR(VectorLength(car->GetVelocity()), 0.0f, 1e-3f);
    kxMatrix4 rotation;
    MatrixFromQuaternion(rotation, car->GetOrientation());
    // The reference faced -X (its Z axis, the car's back, is +X), straight back up the +X lane:
    // of the two lanes the +Z one is nearer, and the car faces down it.
    EXPECT_NEAR(rotation.Row(2).z, -1.0f, 1e-4f);
    EXPECT_NEAR(rotation.Row(1).y, 1.0f, 1e-4f); // upright
    EXPECT_TRUE(car->HasUprightControl());
    EXPECT_EQ(car->GetContactGraceTime(), 3.0f);
    EXPECT_EQ(car->GetHealth(), car->GetMaxHealth());

    // Facing slightly off +X: down the +X lane.
    car->SetRespawnReference({600.0f, 0.0f, 450.0f}, kxVector3(-1.0f, 0.0f, 0.3f).Normalized());
    car->HandleMessage(kxRespawnMessage_TypeId, nullptr, 0, 0);
    // The matrix is a snapshot of the earlier orientation and has to be worked out again after
    // each respawn.
    MatrixFromQuaternion(rotation, car->GetOrientation());
    EXPECT_NEAR(rotation.Row(2).x, -1.0f, 1e-4f);
}

// --- Doors and panels ---

struct DamagedCarFixture : ::testing::Test
{
    // The car needs a video service because its loose parts come and go when it is drawn. The
    // spawn is checked with EXPECT, as a fatal assertion cannot be used in a constructor.
    DamagedCarFixture()
    {
        kxCarServices services = world.Services();
        services.video = &video;
        car = new kxCar(&world.Desc("Hatch"), 0, services);
        EXPECT_TRUE(car->Spawn(&world.gameScene, {0, 300, 0}, kxQuaternion(), kxVector3::Zero, 0));
    }
    // Sends one render pass by hand. Changing the health does not by itself swap the parts; a test
    // has to draw afterwards before it looks at them.
    void Draw()
    {
        kxRenderPass pass;
        pass.pass = 1;
        pass.passBit = 1 << 1;
        car->HandleMessage(kxRender_TypeId, &pass, sizeof pass, 0);
    }
    // Finds a part by where its node sits in the model: doors by the sign of x, panels by the sign
    // of z, with the bonnet at negative z. Look a part up while it is attached, since a fallen one
    // has its node moved to world coordinates. Gives null if nothing matches, as with an intact
    // car.
    kxCar::DamageObject* Part(bool door, float side)
    {
        for (const auto& part : car->GetDamageParts())
        {
            const MeshNode& node = car->ChooseModel()->GetNodes()[size_t(part->GetNode())];
            if (part->IsDoor() == door && (door ? node.position.x : node.position.z) * side > 0.0f)
                return part.get();
        }
        return nullptr;
    }

    // Declared before the world and so destroyed after it, because the car in that world's scene
    // has been given its address.
    DrawingVideo video;
    VehicleWorld world;
    kxCar* car = nullptr;
};

// Walks the car through its three states: intact and wrecked have no loose parts, while half
// health brings two doors and two panels.
TEST_F(DamagedCarFixture, TheDamagedChassisGetsHingedDoorsAndPanels)
{
    Draw();
    EXPECT_TRUE(car->GetDamageParts().empty()) << "the intact chassis has no loose parts";
    car->SetHealth(0.5f * car->GetMaxHealth());
    Draw();
    ASSERT_EQ(car->GetDamageParts().size(), 4u);
    const struct
    {
        const char* what;
        bool door;
        float side; // x for doors, z for panels
        // Each part is shut at 0 and swings a quarter turn to one side. Left and right mirror each
        // other, as do bonnet and boot lid, so the sign shows which way a part opens.
        float minimum, maximum, strength;
    } cases[] = {
        {"left door", true, -1.0f, -kHalfPi, 0.0f, 2.0f},
        {"right door", true, 1.0f, 0.0f, kHalfPi, 2.0f},
        {"bonnet", false, -1.0f, 0.0f, kHalfPi, 0.5f},
        {"boot lid", false, 1.0f, -kHalfPi, 0.0f, 0.5f},
    };
    for (const auto& c : cases)
    {
        kxCar::DamageObject* part = Part(c.door, c.side);
        ASSERT_NE(part, nullptr) << c.what;
        EXPECT_NEAR(part->GetMinimumAngle(), c.minimum, 1e-5f) << c.what;
        EXPECT_NEAR(part->GetMaximumAngle(), c.maximum, 1e-5f) << c.what;
        EXPECT_EQ(part->GetStrength(), c.strength) << c.what;
        // Doors have a collision box of their own and panels have none. A mismatch is fatal,
        // because the box is read just below.
        ASSERT_EQ(part->GetDoorBox() != nullptr, c.door) << c.what;
        if (c.door)
        {
            EXPECT_EQ(part->GetDoorBox()->GetCategoryBits(), kxCar::DamageObject::kDoorBoxCategory) << c.what;
        }
    }
    // The wreck has none.
    car->SetHealth(0.0f);
    Draw();
    EXPECT_TRUE(car->GetDamageParts().empty());
}

TEST_F(DamagedCarFixture, ADoorSlammingIntoItsStopWeakensAndFallsOff)
{
    car->SetHealth(0.5f * car->GetMaxHealth());
    Draw();
    float dt = kTick;
    // The parts get their place in the world from the car's update; drawing created them but the
    // test needs them positioned too.
    car->HandleMessage(kxUpdate_TypeId, &dt, sizeof dt, 0);
    kxStaticMeshInstance* model = car->ChooseModel();
    kxCar::DamageObject* door = Part(true, 1.0f);
    ASSERT_NE(door, nullptr);
    // A reference into the damaged chassis. It still means that chassis after the repair at the
    // end, when ChooseModel would return the intact one.
    MeshNode& node = model->GetNodes()[size_t(door->GetNode())];
    // A copy, since the node's position is overwritten once the door has fallen.
    const kxVector3 hinge = node.position;
    EXPECT_TRUE(node.follow);
    EXPECT_GT(door->GetWorldPosition().y, 250.0f) << "placed with the car";

    // Speed 3 past the stop: the door stops there and loses about 0.01 x 3^2.
    door->SetHinge(kHalfPi - 0.01f, 3.0f);
    // At speed 3 the remaining 0.01 takes about 0.003 s, so the stop is reached within this one
    // tick.
    door->Move(kxVector3::Zero, kTick);
    EXPECT_EQ(door->GetHingeAngle(), kHalfPi);
    EXPECT_EQ(door->GetHingeSpeed(), 0.0f);
    EXPECT_NEAR(door->GetStrength(), 2.0f - 0.09f, 0.002f);

    // Starts at 1 for the hit above. The limit of 100 ends the loop if the door should fail to
    // come off.
    int hits = 1;
    while (door->IsAttached() && hits < 100)
    {
        // Each hit leaves the door resting against its stop, so it has to be pulled back and given
        // its speed again.
        door->SetHinge(kHalfPi - 0.01f, 3.0f);
        door->Move(kxVector3::Zero, kTick);
        ++hits;
    }
    // After 22 hits about 1.96 of the strength is gone and the door still hangs; the 23rd takes it
    // past 2.0.
    EXPECT_EQ(hits, 23) << "2.0 strength at about 0.089 a hit";

    // A fallen door drops to the ground on its own and is drawn where it lies.
    car->HandleMessage(kxUpdate_TypeId, &dt, sizeof dt, 0);
    const float before = door->GetWorldPosition().y;
    for (int i = 0; i < 30; ++i)
        car->HandleMessage(kxUpdate_TypeId, &dt, sizeof dt, 0);
    EXPECT_LT(door->GetWorldPosition().y, before - 1.0f);
    EXPECT_FALSE(node.follow);
    // Once it no longer follows the car, the node holds a world position instead of one relative
    // to the chassis.
    EXPECT_EQ(node.position, door->GetWorldPosition());

    // Repaired, the car draws its intact chassis: the damaged one gets its door back.
    car->SetHealth(car->GetMaxHealth());
    Draw();
    EXPECT_TRUE(node.follow);
    EXPECT_EQ(node.position, hinge);
}

TEST_F(DamagedCarFixture, SidewaysJoltsSwingTheDoorsAndPanelsFallShut)
{
    car->SetHealth(0.5f * car->GetMaxHealth());
    Draw();
    kxCar::DamageObject* right = Part(true, 1.0f);
    kxCar::DamageObject* bonnet = Part(false, -1.0f);
    ASSERT_NE(right, nullptr);
    ASSERT_NE(bonnet, nullptr);
    // A sideways jolt swings the right door open.
    for (int i = 0; i < 75; ++i)
        right->Move({-300.0f, 0.0f, 0.0f}, kTick);
    EXPECT_GT(right->GetHingeAngle(), 0.0f);
    // An open bonnet falls back shut and bounces off the body without harm.
    bonnet->SetHinge(1.0f, 0.0f);
    // Enough ticks for the bonnet to drop, bounce and come down again several times, so repeated
    // shutting is tested and not just the first.
    for (int i = 0; i < 600; ++i)
        bonnet->Move(kxVector3::Zero, kTick);
    EXPECT_LT(bonnet->GetHingeAngle(), 1.0f);
    // Shutting costs no strength, unlike the slam against the open stop that wears a door down.
    EXPECT_EQ(bonnet->GetStrength(), kxCar::DamageObject::kPanelStrength);
}

// --- Debris ---

TEST(CarDamage, ScrapingChassisThrowsDebrisOnlyWhereItIsSeenAndMoving)
{
    VehicleWorld world;
    kxCar* car = world.SpawnCar("Hatch", {0, 300, 0});
    kxPhysicsBox road({100.0f, 1.0f, 100.0f});
    road.SetCategoryBits(1);
    kxPhysicsBox carBody({1.0f, 1.0f, 1.0f});
    carBody.SetCategoryBits(0x800);
    const struct
    {
        const char* what;
        bool visible;
        float speed;
        kxPhysicsObject* other;
        bool pieces;
    } cases[] = {
        {"seen, moving, on the road", true, 50.0f, &road, true},
        {"unseen", false, 50.0f, &road, false},
        {"too slow", true, 10.0f, &road, false},
        {"not a surface", true, 50.0f, &carBody, false},
    };
    for (const auto& c : cases)
    {
        // Whether a try makes a piece is left to chance, so each case starts from the same seed to
        // give the same counts on every run.
        kxSeedRand(1);
        car->SetVisible(c.visible);
        // Pieces age on their own updates and here the car alone gets them, so those of earlier
        // cases are still in the scene and must be subtracted.
        const int before = CountInScene(world.gameScene, kxDamageSpark::TypeId);
        int tries = 0;
        for (int tick = 0; tick < 200; ++tick)
        {
            // Set again on each tick, so that nothing the car does in between can carry it across
            // the speed limit being tested.
            car->GetBody().SetLinearVelocity({0.0f, 0.0f, -c.speed});
            // Many contacts in one tick make one try at most.
            for (int i = 0; i < 5; ++i)
            {
                kxContact contact = ContactBetween(*car, car->GetChassisBox(), *c.other, nullptr);
                const float pause = car->GetSparkPause();
                car->HandleMessage(kxContact_TypeId, &contact, sizeof contact, 0);
                // A try shows itself by the pause going from below zero to 0.01. The other
                // contacts of the same tick then find the pause running and make no try, so 200
                // ticks give at most 200.
                tries += pause < 0.0f && car->GetSparkPause() == 0.01f;
            }
            float dt = kTick;
            // The update counts the pause down, which makes the next try possible.
            car->HandleMessage(kxUpdate_TypeId, &dt, sizeof dt, 0);
        }
        const int made = CountInScene(world.gameScene, kxDamageSpark::TypeId) - before;
        if (c.pieces)
        {
            EXPECT_LE(tries, 200) << c.what;
            // About one try in eight makes a piece.
            EXPECT_GT(made, tries / 16) << c.what;
            // With 200 tries about 25 pieces are expected, and the bounds allow 13 to 49. The
            // strict lower bound also fails a run that made none.
            EXPECT_LT(made, tries / 4) << c.what;
        }
        else
        {
            EXPECT_EQ(made, 0) << c.what;
        }
    }
}

// Follows one piece from the shared pool through both ways of ending: its time running out, and
// its car being deleted.
TEST(CarDamage, DebrisFliesFiveSecondsAndGoesWithItsCar)
{
    VehicleWorld world;
    kxCar* car = world.SpawnCar("Hatch", {0, 300, 0});
    const int32_t freeBefore = kxDamageSpark::FreeCount();
    kxDamageSpark* piece =
        kxDamageSpark::Create(&world.gameScene, car->GetId(), car->GetDebrisModel(), {0, 50, 0}, {10, 25, 0});
    ASSERT_EQ(piece->GetScene(), &world.gameScene);
    float dt = kTick;
    piece->HandleMessage(kxUpdate_TypeId, &dt, sizeof dt, 0);
    EXPECT_LT(piece->GetVelocity().y, 25.0f);
    EXPECT_GT(piece->GetPosition().x, 0.0f);
    // The second condition keeps the loop from running for ever if the piece should outlive its
    // time. A released piece goes back to the pool, so it can still be read here.
    while (piece->GetScene() && piece->GetLife() > -1.0f)
        piece->HandleMessage(kxUpdate_TypeId, &dt, sizeof dt, 0);
    EXPECT_EQ(piece->GetScene(), nullptr);
    // If the pool was empty, the piece was newly made and its release leaves one free; otherwise
    // it was taken from the pool and its return restores the old count.
    EXPECT_EQ(kxDamageSpark::FreeCount(), std::max(freeBefore, 1));

    // The released piece is the next one handed out; its car going sends it back at once.
    kxDamageSpark* again =
        kxDamageSpark::Create(&world.gameScene, car->GetId(), car->GetDebrisModel(), {0, 50, 0}, {0, 0, 0});
    EXPECT_EQ(again, piece);
    world.gameScene.DeleteEntity(car);
    kxRenderPass pass;
    pass.pass = 1;
    pass.passBit = 1 << 1;
    // The piece knows its car by id, and may be drawn after the car has gone but before its own
    // next update. Drawing has to cope with that; the update then takes it out of the scene.
    again->HandleMessage(kxRender_TypeId, &pass, sizeof pass, 0);
    again->HandleMessage(kxUpdate_TypeId, &dt, sizeof dt, 0);
    EXPECT_EQ(again->GetScene(), nullptr);
}

// A blast that clings to its target keeps the car inside its growing sphere for a second: it
// shoves the car, riding or wrecked, but never flings it.
TEST(CarDamage, AClingingBlastShovesTheCarWithoutFlingingIt)
{
    // This test needs solid ground for the scooter to stand on, so the world is built with its
    // town.
    VehicleWorld world(true);
    kxProjectileServices blastServices;
    blastServices.scene = &world.gameScene;
    blastServices.physics = &world.Physics();
    kxExplosionPool explosions(blastServices);
    for (const bool wrecked : {false, true})
    {
        SCOPED_TRACE(wrecked ? "wrecked" : "riding");
        kxCar* car = world.SpawnCar("Scooter1", {520.0f, 0.0f, 800.0f});
        world.Run(0.5f);
        if (wrecked)
            car->SetHealth(0.0f);
        // The blast starts 8 to the side and 5 below, so it pushes sideways and up. The last
        // argument names the car as the target the blast clings to.
        explosions.Create(0, car->GetPosition() + kxVector3(8.0f, -5.0f, 0.0f), kxVector3::AxisY, 0, 0, car->GetId());
        float fastest = 0.0f;
        for (int32_t ticks = 0; ticks < 90; ++ticks)
        {
            world.Tick();
            // The peak is kept, because the speed at the end would miss a fling that had already
            // died down.
            fastest = std::max(fastest, VectorLength(car->GetVelocity()));
        }
        EXPECT_GT(fastest, 50.0f) << "the blast should shove the car";
        EXPECT_LT(fastest, 300.0f);
        world.gameScene.DeleteEntity(car);
        // The pause keeps the first blast from shoving the next case's car, which spawns on the
        // same spot.
        world.Run(0.5f); // the blast is over
    }
}
