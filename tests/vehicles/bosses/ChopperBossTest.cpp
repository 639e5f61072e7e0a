// The helicopter boss: whom it hunts, how it closes in and aims, what damage does to it, how it
// smokes and how it falls.
#include "engine/core/Random.h"
#include "render/MeshInstance.h"
#include "tests/vehicles/bosses/BossTestSupport.h"
#include "vehicles/EntityKilled.h"
#include "vehicles/bosses/ChopperBoss.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The dummy target joins the scene under this fixed id, which is also the default source the boss
// is told to hunt. The boss itself spawns as 2000 and the listeners join as 600 and 601, so a new
// entity in these tests needs another number.
constexpr int32_t kTargetId = 500;

// Records the kill reports it hears.
class KillListener : public kxEntity
{
    KX_ENTITY_CLASS(KillListener, kxEntity)
public:
    // Copies in order of arrival, so a death reported twice shows up as a size of two.
    std::vector<kxEntityKilled> heard;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
    {
        map.On(kxEntityKilled_Type(), [](ThisClass& self, const kxEntityKilled& report) { self.heard.push_back(report); });
    }
};

// A helicopter in an offline game hunting one target that moves at a constant velocity.
struct ChopperHunt
{
    ChopperHunt(const kxVector3& chopperAt, const kxVector3& targetAt, const kxVector3& targetVelocity,
                std::vector<int32_t> sources = {kTargetId})
        : target(targetAt, targetVelocity)
    {
        // A fixed seed makes the random draws repeat, so the bounds on jitter and smoke are tested
        // against the same values on each run.
        kxSeedRand(7);
        EXPECT_TRUE(world.scene.AddEntityWithId(&target, kTargetId));
        chopper = new kxChopperBoss(world.side.Services());
        // 2000 is the boss's own entity id. The death test expects it as the victim, and also as
        // the killer when the damage names no attacker.
        EXPECT_TRUE(chopper->Spawn(&world.scene, chopperAt, kxQuaternion(), sources, 2000));
    }
    // The dummy is a member declared after the world and so is destroyed before it. It has to
    // leave the scene here, or the scene would still hold a dead object.
    ~ChopperHunt() { world.scene.RemoveEntity(&target); }

    // Damage travels as a message to the boss's id rather than by a direct call, so the boss's own
    // handler does the scaling. An attacker of 0 means that nobody is named.
    void Damage(float amount, int32_t kind, int32_t attacker = 0)
    {
        kxDamageMessage damage;
        damage.amount = amount;
        damage.kind = kind;
        damage.attackerId = attacker;
        SendDamageMessage(&world.scene, chopper->GetId(), damage);
    }

    // Height is left out because the boss stays 300 above the target while it closes in, and the
    // approach speed and the hover distance are checked on the ground plane.
    float HorizontalDistance() const
    {
        const kxVector3 away = chopper->GetPosition() - target.position;
        return std::sqrt(away.x * away.x + away.z * away.z);
    }

    BossWorld world;
    TargetDummy target;
    kxChopperBoss* chopper = nullptr;
};

// Distance from a point to the ray from origin along the unit direction.
float DistanceToRay(const kxVector3& point, const kxVector3& origin, const kxVector3& direction)
{
    // Taking away the part of the offset that runs along the direction leaves the part at right
    // angles to it. With the origin at zero, direction (1, 0, 0) and point (3, 4, 0), the dot
    // product is 3, the rest is (0, 4, 0) and the distance is 4. The direction must have length 1.
    // A point behind the origin is measured against the line extended backwards.
    const kxVector3 offset = point - origin;
    return VectorLength(offset - direction * offset.Dot(direction));
}
} // namespace

TEST(ChopperBossTest, HangsWhereItIsWithoutATargetThatHasAPriority)
{
    struct Case
    {
        const char* name;
        std::vector<int32_t> sources;
        float priority;
    };
    // Each row takes away one condition for a target: a source to ask, an entity behind the id,
    // and a priority above 0.
    const Case cases[] = {
        {"no target sources", {}, 1.0f},
        {"a source that is gone", {4242}, 1.0f},
        {"a target of priority 0", {kTargetId}, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ChopperHunt hunt({0.0f, 300.0f, 0.0f}, {600.0f, 0.0f, 0.0f}, {}, c.sources);
        hunt.target.priority = c.priority;
        hunt.world.side.Run(5.0f);
        // Compared exactly, since without a target the boss must not drift even slightly in five
        // seconds.
        EXPECT_EQ(hunt.chopper->GetPosition(), (kxVector3{0.0f, 300.0f, 0.0f}));
        EXPECT_EQ(hunt.chopper->GetFlightState(), kxChopperBoss::TurningIn);
        EXPECT_EQ(hunt.chopper->GetCurrentTarget(), 0);
        EXPECT_TRUE(hunt.world.side.Rockets().empty());
    }
}

TEST(ChopperBossTest, ClosesInOnAFarTargetAndHoversAtItsDistance)
{
    ChopperHunt hunt({0.0f, 300.0f, 0.0f}, {3000.0f, 0.0f, 0.0f}, {});
    hunt.world.side.Tick(); // turning in: one sideways step, then attacking
    EXPECT_EQ(hunt.chopper->GetFlightState(), kxChopperBoss::Attacking);
    EXPECT_EQ(hunt.chopper->GetCurrentTarget(), kTargetId);

    // Measured after the first tick, so that the sideways step of turning in doesn't count towards
    // the approach.
    const float before = hunt.HorizontalDistance();
    hunt.world.side.Run(1.0f);
    // Over one second the distance closed equals the speed in units per second.
    EXPECT_NEAR(before - hunt.HorizontalDistance(), kxChopperBoss::kApproachSpeed, 10.0f);

    hunt.world.side.Run(6.0f);
    EXPECT_NEAR(hunt.HorizontalDistance(), kxChopperBoss::kHoverDistance, 10.0f);
    EXPECT_FLOAT_EQ(hunt.chopper->GetPosition().y, 300.0f);
    // It has turned its nose (local -Z) towards the target.
    kxMatrix4 rotation;
    MatrixFromQuaternion(rotation, hunt.chopper->GetOrientation());
    // Row 2 is the model's local z axis in world space, so its negative is the nose.
    const kxVector3 nose = -rotation.Row(2);
    const kxVector3 toTarget = (hunt.target.position - hunt.chopper->GetPosition()).Normalized();
    // A dot product of 0.9 allows about 26 degrees between nose and target. Some slack is needed
    // because the target lies 300 units below the boss.
    EXPECT_GT(nose.Dot(toTarget), 0.9f);
}

TEST(ChopperBossTest, ItsSalvoIsAimedWhereAMovingTargetWillBe)
{
    // The target moves across the line of sight, so leading it shifts the aim sideways, where the
    // distance to the rocket's line can show it.
    const kxVector3 velocity{0.0f, 0.0f, 150.0f};
    ChopperHunt hunt({0.0f, 300.0f, 0.0f}, {600.0f, 0.0f, 0.0f}, velocity);
    std::vector<kxRocket*> rockets;
    // Stops at the first tick with a rocket, while the target is still close to where it was when
    // the shot was aimed. The limit of 600 ticks ends the loop if nothing is fired.
    for (int tick = 0; tick < 600 && rockets.empty(); ++tick)
    {
        hunt.world.side.Tick();
        rockets = hunt.world.side.Rockets();
    }
    ASSERT_EQ(rockets.size(), 1u);
    const kxRocket& rocket = *rockets.front();
    EXPECT_EQ(rocket.GetShooter().entityId, hunt.chopper->GetId());
    EXPECT_EQ(rocket.GetTargetId(), 0); // unguided

    // The line it flies along passes where the target arrives, not where it was.
    const kxVector3 origin = rocket.GetLineOrigin();
    const kxVector3 direction = rocket.GetLineDirection().Normalized();
    const kxVector3 arrival = hunt.target.position + velocity * kxChopperBoss::kLeadSeconds;
    const float range = VectorLength(arrival - origin);
    // The allowance grows with the range because the jitter is an angle: at 500 units it permits a
    // miss of 20.
    EXPECT_LT(DistanceToRay(arrival, origin, direction), 0.04f * range); // the jitter
    // At 150 units a second, passing more than 150 units from the target's present place takes
    // roughly a second of lead or more, so an unled shot fails here.
    EXPECT_GT(DistanceToRay(hunt.target.position, origin, direction), 150.0f);
    EXPECT_GT(hunt.chopper->GetRocketsLeft(), 0); // the rest of the salvo is still to come
    EXPECT_LE(hunt.chopper->GetRocketsLeft(), 6);
}

TEST(ChopperBossTest, BulletsCountATenthOfOtherDamage)
{
    struct Case
    {
        const char* name;
        int32_t kind;
        float amount;
        float health;
    };
    // The boss starts with 4000 health. A blast of 1000 counts in full and leaves 3000, a bullet
    // counts 100 and leaves 3900, fire counts 125 and leaves 3875, and an unknown kind takes
    // nothing.
    const Case cases[] = {
        {"blast", kxDamage_Blast, 1000.0f, 3000.0f},
        {"bullet", kxDamage_Bullet, 1000.0f, 3900.0f},
        {"fire, scaled to an eighth", kxDamage_Fire, 1000.0f, 3875.0f},
        {"a kind outside the table", 9, 1000.0f, 4000.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new boss for each row, so the damage of one row doesn't add to the next.
        ChopperHunt hunt({0.0f, 300.0f, 0.0f}, {600.0f, 0.0f, 0.0f}, {});
        hunt.Damage(c.amount, c.kind);
        EXPECT_FLOAT_EQ(hunt.chopper->GetHealth(), c.health);
    }
}

TEST(ChopperBossTest, ItsDeathIsReportedToItsListenersOnce)
{
    struct Case
    {
        const char* name;
        int32_t attacker;
        int32_t killer;
    };
    const Case cases[] = {{"by an attacker", 77, 77}, {"without an attacker", 0, 2000}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ChopperHunt hunt({0.0f, 300.0f, 0.0f}, {600.0f, 0.0f, 0.0f}, {});
        KillListener listener, dropped;
        hunt.world.scene.AddEntityWithId(&listener, 600);
        hunt.world.scene.AddEntityWithId(&dropped, 601);
        // 600 registers twice and must still be listed once, or it would hear the death twice. 601
        // registers and then leaves, so it must hear nothing.
        for (int32_t id : {600, 600, 601})
            SendAddEntityListener(&hunt.world.scene, hunt.chopper->GetId(), id);
        SendDelEntityListener(&hunt.world.scene, hunt.chopper->GetId(), 601);
        EXPECT_EQ(hunt.chopper->GetListeners(), std::vector<int32_t>{600});

        // 3999 of 4000 leaves 1 health, so no report is due yet. The next 5 would take it to -4,
        // and the health is expected to stop at 0.
        hunt.Damage(3999.0f, kxDamage_Blast, c.attacker);
        EXPECT_TRUE(listener.heard.empty());
        hunt.Damage(5.0f, kxDamage_Blast, c.attacker);
        hunt.Damage(5.0f, kxDamage_Blast, c.attacker); // already down: nothing more
        ASSERT_EQ(listener.heard.size(), 1u);
        EXPECT_EQ(listener.heard[0].killerId, c.killer);
        EXPECT_EQ(listener.heard[0].victimId, 2000);
        EXPECT_TRUE(dropped.heard.empty());
        EXPECT_EQ(hunt.chopper->GetHealth(), 0.0f);
        EXPECT_EQ(hunt.chopper->GetFlightState(), kxChopperBoss::Falling);
        // Both listeners are locals that die before the hunt and its scene, so they must be taken
        // out first.
        hunt.world.scene.RemoveEntity(&listener);
        hunt.world.scene.RemoveEntity(&dropped);
    }
}

TEST(ChopperBossTest, FallsStraightDownSpinningWhenDestroyed)
{
    ChopperHunt hunt({0.0f, 300.0f, 0.0f}, {600.0f, 0.0f, 0.0f}, {});
    hunt.world.side.Tick();
    // More than the full 4000 health, so one hit brings it down.
    hunt.Damage(5000.0f, kxDamage_Blast);
    const kxVector3 before = hunt.chopper->GetPosition();
    const kxQuaternion turnedBefore = hunt.chopper->GetOrientation();
    hunt.world.side.Run(1.0f);
    const kxVector3 after = hunt.chopper->GetPosition();
    // The fall has a constant speed, so one second covers that many units. An accelerating fall
    // would miss this bound.
    EXPECT_NEAR(before.y - after.y, kxChopperBoss::kFallSpeed, 1.0f);
    EXPECT_FLOAT_EQ(after.x, before.x);
    EXPECT_FLOAT_EQ(after.z, before.z);
    // The dot product of two unit quaternions is the cosine of half the angle between them, so
    // below 0.99 means a turn of more than about 16 degrees. The absolute value is needed because
    // a quaternion and its negative are the same rotation.
    EXPECT_LT(std::fabs(hunt.chopper->GetOrientation().Dot(turnedBefore)), 0.99f);
    hunt.world.side.Run(5.0f);
    EXPECT_TRUE(hunt.world.side.Rockets().empty()); // a falling wreck fires nothing
}

TEST(ChopperBossTest, SmokesMoreDarklyAsItsHealthRunsOut)
{
    struct Case
    {
        const char* name;
        float healthFraction;
        bool smokes;
        uint16_t shader;
        kxColour colour;
    };
    // Each fraction lies between two thresholds, so a row fails if the smoke changes its shader or
    // colour at the wrong level.
    const Case cases[] = {
        {"above 40 %", 0.5f, false, 0, {}},
        {"below 40 %", 0.3f, true, kxParticleShader_Additive, {1.0f, 1.0f, 1.0f, 1.0f}},
        {"below 25 %", 0.2f, true, kxParticleShader_Modulate, {1.0f, 1.0f, 1.0f, 1.0f}},
        {"below 5 %", 0.04f, true, kxParticleShader_Modulate, {0.0f, 0.0f, 0.0f, 1.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ChopperHunt hunt({0.0f, 300.0f, 0.0f}, {600.0f, 0.0f, 0.0f}, {});
        // Turns the wanted health into a blast, which counts in full: for 0.3 it deals 2800 of
        // 4000 and leaves 1200.
        hunt.Damage((1.0f - c.healthFraction) * kxChopperBoss::kMaxHealth, kxDamage_Blast);
        // The smoke comes from the boss's update and not from the hit, so a tick must pass before
        // it is looked for.
        hunt.world.side.Tick();
        const std::vector<kxParticle*>& smoke = hunt.world.side.smoke.GetActive();
        if (!c.smokes)
        {
            EXPECT_TRUE(smoke.empty());
            continue;
        }
        ASSERT_EQ(smoke.size(), 1u); // 64 a second, at least one each update
        EXPECT_EQ(smoke[0]->shaderIndex, c.shader);
        // The colours in the table are white or black, so red stands for the other two channels.
        EXPECT_EQ(smoke[0]->colour.r, c.colour.r);
        EXPECT_EQ(smoke[0]->colour.a, c.colour.a);
        EXPECT_LT(VectorLength(smoke[0]->position - hunt.chopper->GetPosition()), 1.5f);
        EXPECT_GE(smoke[0]->velocity.y, 20.0f);
    }
}

TEST(ChopperBossTest, TheShippedModelTurnsBothRotors)
{
    ChopperHunt hunt({0.0f, 300.0f, 0.0f}, {600.0f, 0.0f, 0.0f}, {});
    kxStaticMeshInstance* model = hunt.chopper->GetModel();
    ASSERT_NE(model, nullptr);
    MeshNode* main = model->FindNode(kxString("Heli blades [main]"));
    MeshNode* tail = model->FindNode(kxString("Heli blades [back]"));
    ASSERT_NE(main, nullptr);
    ASSERT_NE(tail, nullptr);
    hunt.world.side.Tick();
    // 10 radians about each rotor's own axis: the axis part of the rotation lies on it.
    EXPECT_NEAR(std::fabs(main->rotation.y), std::fabs(std::sin(5.0f)), 1e-4f);
    // A quaternion stores the sine of half the angle, so 10 radians give sin(5), about -0.959. The
    // absolute value accepts either direction of spin. The main rotor turns about y and the tail
    // rotor about x.
    EXPECT_NEAR(std::fabs(tail->rotation.x), std::fabs(std::sin(5.0f)), 1e-4f);
    // The collision box is the model's.
    EXPECT_GT(hunt.chopper->GetBody().GetBoxSize().x, 60.0f);
}
