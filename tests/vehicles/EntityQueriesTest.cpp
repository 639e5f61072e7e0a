/*
 * Checks how typed records reach an entity's message handlers and what the senders return. Two
 * small receivers count or fill in what they are given, and the tests compare those traces with
 * the return value: 1 when a handler ran, 0 when none did. Orientation and target queries go
 * through a scene and an id, while extended damage is sent straight to an entity pointer.
 */
#include "world/EntityQueries.h"
#include "tests/support/SceneFixtures.h"

#include <gtest/gtest.h>

namespace
{

// Answers kxOrientation and the plain damage record only.
class PlainReceiver : public kxEntity
{
    KX_ENTITY_CLASS(PlainReceiver, kxEntity)
public:
    int damageHits = 0;
    float lastAmount = 0.0f;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
    {
        map.On(kxOrientation_Type(), [](ThisClass&, kxOrientation& query) { query.position = {1.0f, 2.0f, 3.0f}; });
        map.On(kxDamageMessage_Type(), [](ThisClass& self, const kxDamageMessage& damage) {
            ++self.damageHits;
            self.lastAmount = damage.amount;
        });
    }
};

// Adds a handler for the extended record and inherits damageHits, so a test can tell whether a hit
// arrived as extended, as plain or as both.
class ExtendedReceiver : public PlainReceiver
{
    KX_ENTITY_CLASS(ExtendedReceiver, PlainReceiver)
public:
    int extendedHits = 0;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
    {
        map.On(kxExtDamageMessage_Type(), [](ThisClass& self, const kxExtDamageMessage&) { ++self.extendedHits; });
    }
};

TEST(EntityQueries, FreshRecordsHoldTheirDefaults)
{
    const kxOrientation orientation;
    EXPECT_EQ(orientation.position, kxVector3::Zero);
    EXPECT_EQ(orientation.rotation, kxQuaternion(0.0f, 0.0f, 0.0f, 1.0f));
    const kxTargetMessage target;
    EXPECT_EQ(target.health, 0.0f);
    EXPECT_EQ(target.priority, 0.0f);
    EXPECT_EQ(target.object, nullptr);
    EXPECT_EQ(target.rotation.w, 1.0f);
    const kxDamageMessage damage = MakeDamageMessage();
    EXPECT_EQ(damage.attackerId, 0);
    EXPECT_EQ(damage.hitObject, kxHitObject_None);
    EXPECT_EQ(damage.flag, 0);
    // Constructing a record registers its name, once.
    EXPECT_EQ(RegisteredTypeName(kxOrientation_TypeId), kxString("kxOrientation"));
    // The result is dropped on purpose: the call is made for the name registration checked next.
    MakeExtDamageMessage();
    EXPECT_EQ(RegisteredTypeName(kxExtDamageMessage_TypeId), kxString("kxExtDamageMessage"));
    EXPECT_EQ(RegisteredTypeName(kxDamageMessage_TypeId), kxString("kxDamageMessage"));
}

TEST(EntityQueries, SendersAnswerZeroWithoutAReceiver)
{
    CountingScene scene(1000);
    PlainReceiver receiver;
    scene.AddEntity(&receiver);
    struct Case
    {
        const char* what;
        kxScene* scene;
        int32_t id;
        int32_t expected;
    };
    // The null scene is paired with a valid id, so only the missing scene can account for that 0.
    const Case cases[] = {
        {"id 0", &scene, 0, 0},
        {"unknown id", &scene, 4711, 0},
        {"no scene", nullptr, receiver.GetId(), 0},
        {"the receiver", &scene, receiver.GetId(), 1},
    };
    for (const Case& c : cases)
    {
        // Declared inside the loop so each case starts at the zero position; an answer from one
        // case cannot pass for the next one's.
        kxOrientation query;
        EXPECT_EQ(SendOrientation(c.scene, c.id, query), c.expected) << c.what;
        EXPECT_EQ(query.position, c.expected ? kxVector3(1.0f, 2.0f, 3.0f) : kxVector3::Zero) << c.what;
    }
    // A receiver without a handler for the type answers 0 and leaves the record as it was.
    kxTargetMessage target;
    EXPECT_EQ(SendTargetMessage(&scene, receiver.GetId(), target), 0);
    EXPECT_EQ(target.health, 0.0f);
    // The receiver is a local declared after the scene and is destroyed before it, so it is taken
    // out while still alive.
    scene.RemoveEntity(&receiver);
}

TEST(EntityQueries, ExtendedDamageFallsBackToThePlainRecordOnce)
{
    PlainReceiver plain;
    kxExtDamageMessage hit = MakeExtDamageMessage();
    hit.damage.amount = 10.0f;
    hit.damage.kind = kxDamage_Bullet;
    // With no extended handler, the nested plain record is delivered instead: one hit with amount
    // 10, still answered with 1.
    EXPECT_EQ(SendExtDamageMessage(&plain, hit), 1);
    EXPECT_EQ(plain.damageHits, 1);
    EXPECT_EQ(plain.lastAmount, 10.0f);

    ExtendedReceiver extended;
    EXPECT_EQ(SendExtDamageMessage(&extended, hit), 1);
    EXPECT_EQ(extended.extendedHits, 1);
    // Zero here shows the fallback is skipped once the extended handler has answered; otherwise
    // one hit would count twice.
    EXPECT_EQ(extended.damageHits, 0);
}

} // namespace
