// The boulder boss: its extra pull, its rumble by speed and ground contact, its crash sounds and
// the contacts it makes.
#include "engine/physics/PhysicsMessages.h"
#include "engine/physics/PhysicsShapes.h"
#include "engine/sound/SoundDevice.h"
#include "tests/vehicles/bosses/BossTestSupport.h"
#include "vehicles/bosses/RockBoss.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// A real device without output whose one-shots are only written down.
class OneShotRecorder : public kxSoundDevice
{
public:
    void PlayOneShot3D(kxSoundRequest& request, const kxVector3&, float inner, float outer, float,
                       kxOneShotHandle*) override
    {
        played.push_back(request.name);
        ranges.push_back({inner, outer});
    }
    std::vector<kxString> played;
    std::vector<std::pair<float, float>> ranges;
};

// A boulder in an offline game, over a flat floor at y = 0 when asked.
struct Boulder
{
    explicit Boulder(bool withFloor, const kxVector3& at = {0.0f, 200.0f, 0.0f})
    {
        if (withFloor)
        {
            floor.SetCategoryBits(1);
            floor.SetCollideBits(0xFFFF);
            floor.AddToWorld(&world.side.physics);
        }
        kxBossServices services = world.side.Services();
        services.audio = &audio;
        rock = new kxRockBoss(services);
        EXPECT_TRUE(rock->Spawn(&world.scene, at, kxQuaternion(), 2100));
    }
    ~Boulder()
    {
        rock->Destroy();
        floor.RemoveFromWorld(&world.side.physics);
    }

    void Contact(const kxPhysicsObject* other)
    {
        kxContact contact{};
        contact.thisObject = &rock->GetSphere();
        contact.otherObject = const_cast<kxPhysicsObject*>(other);
        contact.keep = 1;
        rock->HandleMessage(kxContact_TypeId, &contact, int32_t(sizeof contact), 0);
        last = contact;
    }

    BossWorld world;
    OneShotRecorder audio;
    kxPhysicsPlane floor{0.0f, 1.0f, 0.0f, 0.0f};
    kxRockBoss* rock = nullptr;
    kxContact last{};
};
} // namespace

TEST(RockBossTest, IsAHeavyBallUnderAStrongExtraPull)
{
    Boulder boulder(false, {0.0f, 500.0f, 0.0f});
    kxRockBoss& rock = *boulder.rock;
    EXPECT_FLOAT_EQ(rock.GetBody().GetMass(), kxRockBoss::kMass);
    // The shipped model is a ball of the fall-back radius.
    EXPECT_FLOAT_EQ(rock.GetSphere().GetRadius(), kxRockBoss::kFallbackRadius);
    EXPECT_EQ(rock.GetSphere().GetCategoryBits(), kxRockBoss::kCategory);
    EXPECT_EQ(rock.GetSphere().GetCollideBits(), kxRockBoss::kCollide);

    // Falling freely: gravity plus 100000 / 100 = 1000 units per second squared, the extra pull
    // added by each update for the physics step that follows it.
    const int ticks = 15;
    for (int i = 0; i < ticks; ++i)
        boulder.world.side.Tick();
    const float expected = -(98.1f * ticks + 1000.0f * (ticks - 1)) * kTick;
    EXPECT_NEAR(rock.GetBody().GetLinearVelocity().y, expected, 0.01f * std::fabs(expected));
}

TEST(RockBossTest, RumblesOnlyWhileRollingFastOnTheGround)
{
    Boulder boulder(true, {0.0f, kxRockBoss::kFallbackRadius, 0.0f});
    kxRockBoss& rock = *boulder.rock;
    BossSide& side = boulder.world.side;

    side.Run(1.0f);
    EXPECT_EQ(rock.GetRollVolume(), 0.0f) << "at rest on the ground";

    // Sent rolling at 300 units per second: the rumble fades in at rate 2.
    rock.GetBody().SetLinearVelocity({300.0f, 0.0f, 0.0f});
    rock.GetBody().Enable();
    const int ticks = 30;
    for (int i = 0; i < ticks; ++i)
        side.Tick();
    const float fadedIn = 1.0f - std::pow(1.0f - 2.0f * kTick, float(ticks));
    EXPECT_NEAR(rock.GetRollVolume(), fadedIn, 0.02f);
    EXPECT_GT(VectorLength(rock.GetBody().GetLinearVelocity()), kxRockBoss::kRollingSpeed);

    // Slowed to a crawl on the ground: the rumble fades out at rate 0.5.
    const float before = rock.GetRollVolume();
    rock.GetBody().SetLinearVelocity({50.0f, 0.0f, 0.0f});
    rock.GetBody().SetAngularVelocity({0.0f, 0.0f, 0.0f});
    side.Tick();
    EXPECT_NEAR(rock.GetRollVolume(), before * (1.0f - 0.5f * kTick), 1e-4f);

    // Thrown fast into the air: once the last touch is 0.1 s past, the rumble fades out.
    rock.GetBody().SetPosition({0.0f, 900.0f, 0.0f});
    rock.GetBody().SetLinearVelocity({400.0f, 0.0f, 0.0f});
    side.Run(0.1f);
    const float leftGround = rock.GetRollVolume();
    side.Run(0.5f);
    EXPECT_NEAR(rock.GetRollVolume(), leftGround * std::pow(1.0f - 0.5f * kTick, 0.5f / kTick), 0.01f);
}

TEST(RockBossTest, BouncesCloserThanAQuarterSecondMakeOneCrash)
{
    Boulder boulder(false);
    kxPhysicsSphere street(1.0f);
    street.SetCategoryBits(1);
    BossSide& side = boulder.world.side;

    boulder.Contact(&street); // the first contact: more than 0.25 s since the start value of 1 s
    for (int bounce = 0; bounce < 4; ++bounce)
    {
        side.Run(0.1f);
        boulder.Contact(&street);
    }
    EXPECT_EQ(boulder.audio.played.size(), 1u);
    side.Run(0.3f);
    boulder.Contact(&street);
    ASSERT_EQ(boulder.audio.played.size(), 2u);
    EXPECT_EQ(boulder.audio.ranges[1], (std::pair<float, float>{100.0f, 1000.0f}));
    // Each crash is one of the shipped crash sounds.
    for (const kxString& name : boulder.audio.played)
        EXPECT_NE(name.ToNarrow().find("RockContact"), std::string::npos) << name.ToNarrow();
}

TEST(RockBossTest, GripsEverythingAndGivesMoreToCars)
{
    struct Case
    {
        const char* name;
        uint32_t category;
        float softCfm;
    };
    const Case cases[] = {
        {"the street", 1, 0.001f},
        {"a car's chassis box", 0x204, 0.00001f},
        {"a car's hit mesh", 0x800, 0.001f},
    };
    Boulder boulder(false);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kxPhysicsBox other({1.0f, 1.0f, 1.0f});
        other.SetCategoryBits(c.category);
        boulder.Contact(&other);
        EXPECT_EQ(boulder.last.friction, 100000.0f);
        EXPECT_EQ(boulder.last.softCfm, c.softCfm);
        EXPECT_EQ(boulder.last.keep, 1);
    }
}

TEST(RockBossTest, CrashSoundsAreTheShippedSetOrTheSingleName)
{
    {
        Boulder shipped(false);
        const std::vector<kxString>& sounds = shipped.rock->GetContactSounds();
        ASSERT_EQ(sounds.size(), 2u);
        EXPECT_NE(sounds[0].ToNarrow().find("RockContact1.WAV"), std::string::npos);
        EXPECT_NE(sounds[1].ToNarrow().find("RockContact2.WAV"), std::string::npos);
    }
    // No crash sounds in the data: the single name.
    kxTempFolder empty;
    kxDataRootScope root(empty);
    kxPhysicsWorld physics;
    physics.CreateSpace({0.0f, 0.0f, 0.0f}, {1000.0f, 1000.0f, 1000.0f}, 4);
    kxBossServices services;
    services.physics = &physics;
    kxRockBoss rock(services);
    EXPECT_EQ(rock.GetContactSounds(), std::vector<kxString>{kxString("RockContact.WAV")});
    EXPECT_FLOAT_EQ(rock.GetSphere().GetRadius(), kxRockBoss::kFallbackRadius);
}
