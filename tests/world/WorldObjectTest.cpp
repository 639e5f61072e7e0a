/*
 * Checks what loading makes of dynamic object records, how attachments chain on an object, and how
 * world geometry answers collisions and a display command. The loading tests put their records
 * into a small world, run LoadAll and read the result off the objects, lamps, traffic light
 * groups, requested pickups and log lines. Much of an object's behaviour comes from its name, so
 * the tables pair names with expected results. The chain and geometry tests need no loaded world
 * and call their objects directly.
 */
#include "tests/world/WorldTestSupport.h"

#include "engine/physics/PhysicsMessages.h"
#include "world/LightDecal.h"
#include "world/TrafficLight.h"
#include "world/WorldMessages.h"

#include <gtest/gtest.h>

namespace wm = worldmaker;

namespace
{

// Loads a world whose dynamic objects are exactly the given records, in the given order, so
// Object(i) belongs to record i. Everything else comes from MakeSmallWorld.
struct LoadedObjects
{
    explicit LoadedObjects(std::vector<wm::DynamicObjectRecord> objects)
    {
        wm::WorldFile file = MakeSmallWorld();
        file.dynamicObjects = std::move(objects);
        fixture = std::make_unique<WorldFixture>(wm::MakeWorldFile(file));
        fixture->world.LoadAll();
    }
    kxDynamicObject& Object(size_t i) { return *fixture->world.GetDynamicObjects().at(i); }

    // Declared before the fixture so that it already captures when the constructor body loads the
    // world, and outlives the fixture on destruction.
    kxLogCapture log;
    std::unique_ptr<WorldFixture> fixture;
};

TEST(WorldObjectNames, HitSoundsFlagsAndSoftness)
{
    const struct
    {
        const char* name;
        int32_t collisionType;
        int32_t kind;
        // Index into GetHitSoundSets().
        int32_t hitSoundSet; // -1: none
        uint8_t soft;
        uint8_t hidden;
    } cases[] = {
        {"paal_wood_1", 1, 1, 0, 0, 0},         {"PAAL_WOOD_1", 0, 1, -1, 0, 0},
        {"DYNAMIC_BARREL_WOOD", 3, 1, 0, 0, 0}, {"DYNAMIC_PHONECELL_2", 1, 1, 1, 0, 0},
        {"DYNAMIC_PARKMTRA", 1, 1, 3, 0, 0},    {"PION_RED", 2, 1, 7, 0, 0},
        {"BARRICADE", 1, 1, 4, 0, 0},           {"DYNAMIC_LEAF_OAK", 2, 3, 6, 1, 0},
        {"DYNAMIC_LEAF_OAK", 1, 3, 6, 0, 0},    {"BENCH", 1, 2, 2, 1, 0},
        {"NOVIS_POST", 1, 1, 2, 0, 1},          {"WATER", 4, 4, 2, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.name << " type " << c.collisionType << " kind " << c.kind);
        LoadedObjects loaded({{c.name, "", {}, {}, 1, c.collisionType, {}, {1, 1, 1}, c.kind}});
        kxDynamicObject& object = loaded.Object(0);
        const auto& sets = loaded.fixture->world.GetHitSoundSets();
        // The first two rows differ in letter case and collision type: with type 1 the lower-case
        // name gets set 0, while type 0 leaves the object without any attachment.
        EXPECT_EQ(object.attachments, c.hitSoundSet < 0 ? nullptr : sets[static_cast<size_t>(c.hitSoundSet)]);
        EXPECT_EQ(object.hasCollisionBox, c.collisionType != 0);
        // Without a collision box the record's kind is dropped: PAAL_WOOD_1 asks for kind 1 and
        // ends up with 0.
        EXPECT_EQ(object.kind, c.collisionType != 0 ? c.kind : 0);
        // Softness depends on more than the name: DYNAMIC_LEAF_OAK is soft with collision type 2
        // but not with type 1.
        EXPECT_EQ(object.softForVehicles, c.soft);
        EXPECT_EQ(object.hidden, c.hidden);
    }
}

TEST(WorldObjectNames, BonusLetters)
{
    // Letter case and the character before the letter don't matter: bonus_c gives Cash and BONUSXB
    // gives Repair. An unlisted letter, or none, gives a Random pickup on a hidden object.
    const struct
    {
        const char* name;
        kxPickupKind kind;
        uint8_t hidden;
    } cases[] = {
        {"BONUS_A", kxPickupKind::Respect, 0}, {"BONUSXB", kxPickupKind::Repair, 0}, {"bonus_c", kxPickupKind::Cash, 0},
        {"BONUS_D", kxPickupKind::Random, 1},  {"BONUS", kxPickupKind::Random, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        LoadedObjects loaded({{c.name, "", {}, {}, 1, 0}});
        // Comparing the whole list also proves that exactly one pickup was requested.
        EXPECT_EQ(loaded.fixture->services.pickups, std::vector<kxPickupKind>{c.kind});
        EXPECT_EQ(loaded.Object(0).hidden, c.hidden);
    }
}

TEST(WorldObjectNames, LampKindsAndGroundLights)
{
    const struct
    {
        const char* name;
        const char* secondName;
        float height;
        kxVector3 offset;
        bool halos;
        bool groundLight;
        kxVector3 haloAt; // the object stands turned a quarter round about Y
    } cases[] = {
        {"BULB_A", "", 50, {0, -8, -4}, true, false, {-4, 42, 0}},
        {"LAMP", "POLE-LIGHTDECAL", 50, {0, 20, 0}, false, true, {}},
        {"LAMP", "POLE-LIGHTDECAL-LIGHTFLARE", 50, {0, 0, 0}, true, true, {0, 50, 0}},
        {"LAMP", "POLE-LIGHTFLARE", 50, {0, 0, 0}, true, false, {0, 50, 0}},
        // Above the ray's reach (1000): no ground light.
        {"LAMP", "-lightdecal", 2000, {0, 20, 0}, false, false, {}},
    };
    // Sine and cosine of 45 degrees, which makes a 90 degree turn. It takes local -Z to world -X,
    // so BULB_A at height 50 with offset (0, -8, -4) has its halo at (-4, 50 - 8, 0) = (-4, 42,
    // 0).
    const kxQuaternion quarterTurn(0, 0.70710677f, 0, 0.70710677f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.name << " " << c.secondName);
        LoadedObjects loaded({{c.name, c.secondName, {0, c.height, 0}, quarterTurn, 1, 0}});
        ASSERT_EQ(loaded.fixture->world.GetLamps().size(), 1u);
        const kxLightDecal& lamp = *loaded.fixture->world.GetLamps()[0];
        EXPECT_EQ(lamp.entries[0].offset, c.offset);
        EXPECT_EQ(lamp.withHalos, c.halos);
        // Rows without halos leave haloAt at zero, so the position is compared only where a halo
        // is expected.
        if (c.halos)
        {
            const kxHalo& halo = lamp.entries[0].halo;
            EXPECT_NEAR(halo.position.x, c.haloAt.x, 1e-4f);
            EXPECT_NEAR(halo.position.y, c.haloAt.y, 1e-4f);
            EXPECT_NEAR(halo.position.z, c.haloAt.z, 1e-4f);
            EXPECT_TRUE(halo.groupColour);
        }
        EXPECT_EQ(lamp.hasGroundLight, c.groundLight ? 1 : 0);
        EXPECT_EQ(loaded.Object(0).widen, c.groundLight ? 1 : 0);
        if (c.groundLight)
        {
            // The corner lies at 1.6 although the lamp stands at 50: the light is placed down at
            // the ground, not at the lamp.
            EXPECT_NEAR(lamp.groundLight.corners[0].y, 1.6f, 1e-4f);
        }
    }
}

TEST(WorldObjectNames, FourLampsKeepTheirGroundLightsFiveLoseThem)
{
    // Four lamps at x = 0 to 30 all keep their ground light. A fifth at x = 40 switches it off for
    // the whole cluster, not just for the lamp that exceeds the limit.
    for (int count : {4, 5})
    {
        SCOPED_TRACE(count);
        std::vector<wm::DynamicObjectRecord> lamps;
        for (int i = 0; i < count; ++i)
            lamps.push_back({"LAMP", "-LIGHTDECAL", {float(i) * 10.0f, 50, 0}, {}, 1, 0});
        // One lamp far away keeps its light in both cases.
        lamps.push_back({"LAMP", "-LIGHTDECAL", {400, 50, 400}, {}, 1, 0});
        LoadedObjects loaded(lamps);
        const auto& list = loaded.fixture->world.GetLamps();
        ASSERT_EQ(list.size(), size_t(count) + 1);
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(list[size_t(i)]->groundLightOn, count == 4 ? 1 : 0) << i;
        // Lamps are listed in record order, so the last one is the distant lamp.
        EXPECT_EQ(list.back()->groundLightOn, 1);
    }
}

TEST(WorldObjectNames, TrafficLightGroupsPhasesAndNodes)
{
    // The names carry the group (AB1), the phase after STATE and a node id after BOX. The id is
    // looked up rather than used as an index: 80 finds node 1 and 70 finds node 0.
    LoadedObjects loaded({
        {"TRAFFICLITEAB1STATE0BOX80", "", {0, 20, 0}, {}, 1, 1, {}, {1, 1, 1}, 1},
        {"TRAFFICLITEAB1STATE2BOX70", "", {5, 20, 0}, {}, 1, 0},
        {"TRAFFICLITECD2STATE1BOX12345", "", {9, 20, 0}, {}, 1, 0},
        {"TRAFFICLITECD2BOX70", "", {9, 20, 0}, {}, 1, 0},
        // Phases outside 0..63 leave that signal out, and only that.
        {"TRAFFICLITEAB1STATE64BOX70", "", {5, 20, 5}, {}, 1, 0},
        {"TRAFFICLITEEF3STATE-1BOX70", "", {5, 20, 9}, {}, 1, 0},
    });
    EXPECT_FALSE(loaded.fixture->world.Failed());
    // A rejected phase costs only the signal; the object itself is still loaded.
    EXPECT_EQ(loaded.fixture->world.GetDynamicObjects().size(), 6u);
    EXPECT_EQ(
        loaded.log.Count(kxString("Traffic light TRAFFICLITEAB1STATE64BOX70: phase 64 is not in 0..63, no signal")), 1);
    EXPECT_EQ(
        loaded.log.Count(kxString("Traffic light TRAFFICLITEEF3STATE-1BOX70: phase -1 is not in 0..63, no signal")), 1);
    const auto& groups = loaded.fixture->world.GetTrafficLightGroups();
    // Only AB1 and CD2 exist: EF3's sole signal was rejected, so no group is made for it.
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0]->name, kxString("AB1"));
    // The list reaches up to the highest accepted phase: STATE2 gives three entries, and the
    // rejected 64 does not stretch it.
    ASSERT_EQ(groups[0]->phases.size(), 3u);
    ASSERT_EQ(groups[0]->phases[0].size(), 1u);
    EXPECT_EQ(groups[0]->phases[0][0]->node, 1);
    EXPECT_EQ(groups[0]->phases[2][0]->node, 0);
    EXPECT_TRUE(groups[0]->phases[0][0]->hasGroundLight);
    EXPECT_EQ(loaded.Object(0).widen, 1);
    // The signal comes first in the chain, the hit sounds end it.
    EXPECT_EQ(loaded.Object(0).attachments, groups[0]->phases[0][0]);
    // This object has collision type 1, so it gets hit sounds as well as its signal, and both must
    // share one chain.
    EXPECT_EQ(loaded.Object(0).attachments->next, loaded.fixture->world.GetHitSoundSets()[5]);
    EXPECT_EQ(loaded.fixture->world.GetGraphs().traffic[1].blocked, 1);
    // An unknown id falls back to node 0 with the log line; no STATE builds nothing.
    ASSERT_EQ(groups[1]->phases.size(), 2u);
    EXPECT_EQ(groups[1]->phases[1][0]->node, 0);
    EXPECT_EQ(loaded.log.Count(kxString("Could not find node 12345 for TL TRAFFICLITECD2STATE1BOX12345")), 1);
    EXPECT_EQ(loaded.Object(3).attachments, nullptr);
}

// An attachment built with true ends a chain and nothing may follow it. Attach therefore puts
// chainable ones before the end and refuses a second end with a log line, leaving the chain as it
// was.
TEST(WorldObjectAttach, ChainRules)
{
    kxLogCapture log;
    kxDynamicObject object;
    kxObjectAttachment first, second, endA(true), endB(true);
    object.Attach(&endA);
    object.Attach(&first); // a chainable one goes in front of a chain end
    EXPECT_EQ(object.attachments, &first);
    EXPECT_EQ(first.next, &endA);
    object.Attach(&second); // ... and in front of the end when the chain is longer
    EXPECT_EQ(first.next, &second);
    EXPECT_EQ(second.next, &endA);
    object.Attach(&endB);
    EXPECT_EQ(endA.next, nullptr);
    EXPECT_EQ(log.Count(kxString("Extension loop not possible!!")), 1);

    // The same refusal when the end is also the head of the chain. The log is shared with the
    // first half, so the count goes from 1 to 2.
    kxDynamicObject single;
    kxObjectAttachment end1(true), end2(true);
    single.Attach(&end1);
    single.Attach(&end2);
    EXPECT_EQ(single.attachments, &end1);
    EXPECT_EQ(log.Count(kxString("Extension loop not possible!!")), 2);
}

// Stands in for any entity that can take damage: it counts the damage messages and keeps a copy of
// the latest, which the test reads after the collision call has returned.
class FallingVictim : public kxEntity
{
    KX_ENTITY_CLASS(FallingVictim, kxEntity)
public:
    kxDamageMessage last;
    int hits = 0;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
    {
        map.On(kxDamageMessage_Type(), [](ThisClass& self, const kxDamageMessage& damage) {
            self.last = damage;
            ++self.hits;
        });
    }
};

TEST(WorldGeometry, FloorKillsWhatFallsOutOfTheWorld)
{
    kxWorldGeometry geometry;
    FallingVictim victim;
    kxPhysicsSphere body(1.0f);
    // The damage goes to the body's owner, so without this link the victim would receive nothing.
    body.SetOwner(&victim);
    kxCollision fromMesh{&geometry, &body, 1};
    geometry.OnCollision(fromMesh);
    EXPECT_EQ(victim.hits, 0);
    // The floor is a separate body inside the geometry. Touching the mesh does no harm, while
    // touching the floor kills at once, though both collisions go through the same OnCollision.
    kxCollision fromFloor{&geometry.floor, &body, 1};
    geometry.OnCollision(fromFloor);
    ASSERT_EQ(victim.hits, 1);
    EXPECT_EQ(victim.last.amount, 5000000.0f);
    EXPECT_EQ(victim.last.kind, kxDamage_InstantKill);
    EXPECT_EQ(victim.last.flag, 1);
    EXPECT_EQ(fromFloor.keep, 1);
}

TEST(WorldGeometry, ShowCollisionFlipsAndLogsTheCounts)
{
    kxLogCapture log;
    kxWorldGeometry geometry;
    // Only the sizes matter here, since the command logs the counts; the contents stay default.
    geometry.Vertices().resize(3);
    geometry.Triangles().resize(1);
    kxShowCollisionCommand command;
    command.geometry = &geometry;
    // The flag is static and shared by all geometries, so the test compares with its starting
    // value and runs the command twice to leave it as found.
    const bool before = kxWorldGeometry::s_showCollision;
    command.Execute(kxString());
    EXPECT_NE(kxWorldGeometry::s_showCollision, before);
    command.Execute(kxString());
    EXPECT_EQ(kxWorldGeometry::s_showCollision, before);
    // Two lines for two runs: the counts are logged when the display is switched off as well as
    // on.
    EXPECT_EQ(log.Count(kxString("VertexCount = 3")), 2);
    EXPECT_EQ(log.Count(kxString("TriangleCount = 1")), 2);
}

} // namespace
