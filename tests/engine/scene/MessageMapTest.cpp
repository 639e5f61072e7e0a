/*
 * Checks how an entity class turns a message id into a call of one of its handlers. FillMessageMap
 * binds ids to handlers once per class; HandleMessage then searches the class's own table and
 * after that its base's, and answers 1 if it found an entry and 0 if not. Accepts answers the same
 * question without calling anything. The test classes note each call as a string, so an expected
 * list shows which binding ran, in what order and with what payload.
 */
#include "engine/scene/MessageMap.h"
#include "engine/core/Lock.h"
#include "engine/scene/Entity.h"

#include "tests/support/SceneFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace
{
struct Contact
{
    float depth;
    uint8_t keep;
};

// Counts how often its table is filled and records what each handler form receives.
class Receiver : public kxEntity
{
    KX_ENTITY_CLASS(Receiver, kxEntity)
public:
    // Belongs to the class and not to an object, and is atomic because two threads may be the
    // first to need the table.
    static inline std::atomic<int> fills{0};

    virtual void OnPing() { calls.push_back("ping"); }
    void OnStep(const float& step) { calls.push_back("step " + std::to_string(step)); }
    void OnContact(Contact& contact)
    {
        calls.push_back("contact");
        contact.keep = 0;
    }
    void OnRaw(void* payload, int32_t size, int32_t flag)
    {
        calls.push_back("raw " + std::to_string(*static_cast<char*>(payload)) + " " + std::to_string(size) + " " +
                        std::to_string(flag));
    }

    std::vector<std::string> calls;

private:
    // Shows the accepted forms: a type record or a plain id, and a handler that takes nothing, a
    // typed payload, the raw bytes with size and flag, or a lambda that gets the object as its
    // first argument. Seven entries are made in this order, and the tests rely on their positions.
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
    {
        ++fills;
        map.On<&ThisClass::OnPing>(kxTestPing_Type());
        map.On<&ThisClass::OnStep>(kxTestPong_TypeId);
        map.On<&ThisClass::OnContact>(HashTypeName("kxTestContact"));
        map.On<&ThisClass::OnRaw>(HashTypeName("kxTestRaw"));
        map.On(HashTypeName("kxTestLambda"),
               [](ThisClass& self, const int32_t& value) { self.calls.push_back("lambda " + std::to_string(value)); });
        // A handler that does nothing still counts as one: the message is answered with 1 and does
        // not go on to the base.
        map.On<&EmptyHandler>(HashTypeName("kxTestIgnored"));
        // A second binding of a type already bound never runs: the first entry wins.
        map.On<&ThisClass::OnRaw>(kxTestPing_Type());
    }
};

// Overrides a handler its base binds, binds one type of its own and rebinds one of the base's.
class DerivedReceiver : public Receiver
{
    KX_ENTITY_CLASS(DerivedReceiver, Receiver)
public:
    void OnPing() override { calls.push_back("derived ping"); }

private:
    void OnOwn() { calls.push_back("own"); }
    void OnRebound() { calls.push_back("rebound"); }
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
    {
        map.On<&ThisClass::OnOwn>(kxTestUnused_Type());
        // The raw message is bound in the base too. The own table is searched first, so this entry
        // hides the base's.
        map.On<&ThisClass::OnRebound>(HashTypeName("kxTestRaw"));
    }
};

// No FillMessageMap of its own: everything goes to the base's map.
class PlainSubclass : public Receiver
{
    KX_ENTITY_CLASS(PlainSubclass, Receiver)
};
} // namespace

TEST(MessageMapTest, TypeInterfaceGivesTheClassRecord)
{
    DerivedReceiver receiver;
    EXPECT_EQ(receiver.GetTypeName(), kxString("DerivedReceiver"));
    EXPECT_EQ(receiver.GetTypeId(), HashTypeName("DerivedReceiver"));
    EXPECT_EQ(DerivedReceiver::Type().id, DerivedReceiver::TypeId);
    // Asked through the base, the object must still give the id of its real class.
    const kxEntity& asEntity = receiver;
    EXPECT_EQ(asEntity.GetTypeId(), DerivedReceiver::TypeId);
}

TEST(MessageMapTest, HandleMessageAnswersOneWhenAHandlerRanAndZeroOtherwise)
{
    Receiver receiver;
    EXPECT_EQ(receiver.HandleMessage(kxTestPing_TypeId, nullptr, 0, 0), 1);
    EXPECT_EQ(receiver.HandleMessage(kxTestUnused_TypeId, nullptr, 0, 0), 0);
    EXPECT_EQ(receiver.HandleMessage(0, nullptr, 0, 0), 0); // no real type has id 0
    EXPECT_TRUE(receiver.Accepts(kxTestPing_TypeId));
    EXPECT_FALSE(receiver.Accepts(kxTestUnused_TypeId));
    EXPECT_FALSE(receiver.Accepts(0));
    EXPECT_EQ(receiver.calls, std::vector<std::string>{"ping"});
}

TEST(MessageMapTest, HandlerFormsReceiveTheirPayloads)
{
    Receiver receiver;
    float step = 0.5f;
    EXPECT_EQ(receiver.HandleMessage(kxTestPong_TypeId, &step, sizeof step, 0), 1);

    Contact contact{0.25f, 1};
    receiver.HandleMessage(HashTypeName("kxTestContact"), &contact, sizeof contact, 0);
    EXPECT_EQ(contact.keep, 0) << "a handler writes back into the payload";

    char byte = 9;
    receiver.HandleMessage(HashTypeName("kxTestRaw"), &byte, 1, 77);
    int32_t value = -4;
    receiver.HandleMessage(HashTypeName("kxTestLambda"), &value, sizeof value, 0);
    EXPECT_EQ(receiver.HandleMessage(HashTypeName("kxTestIgnored"), nullptr, 0, 0), 1);

    const std::vector<std::string> expected = {"step 0.500000", "contact", "raw 9 1 77", "lambda -4"};
    EXPECT_EQ(receiver.calls, expected);
}

TEST(MessageMapTest, TypedHandlerSkipsShortPayloadsAndCopesWithMisalignedOnes)
{
    Receiver receiver;
    float step = 1.0f;
    // Two bytes cannot hold a float of four, so the handler is not run, and the same goes for a
    // null payload of the right size. The answer stays 1 because it says that an entry was found,
    // not that the handler ran.
    EXPECT_EQ(receiver.HandleMessage(kxTestPong_TypeId, &step, 2, 0), 1); // found, not called
    EXPECT_EQ(receiver.HandleMessage(kxTestPong_TypeId, nullptr, 4, 0), 1);
    EXPECT_TRUE(receiver.calls.empty());

    alignas(8) unsigned char frame[16] = {};
    const Contact contact{2.0f, 1};
    // The buffer is aligned to 8, so one byte further on is wrong for the float inside Contact.
    // Copying with memcpy is the way to write and read it there without forming a misaligned
    // reference.
    std::memcpy(frame + 1, &contact, sizeof contact);
    receiver.HandleMessage(HashTypeName("kxTestContact"), frame + 1, sizeof contact, 0);
    Contact after;
    std::memcpy(&after, frame + 1, sizeof after);
    // The handler changes a Contact, and that change must arrive in the original bytes even though
    // they are misaligned.
    EXPECT_EQ(after.keep, 0);
    EXPECT_EQ(receiver.calls, std::vector<std::string>{"contact"});
}

TEST(MessageMapTest, LookupsFallBackToTheDirectBaseAndHandlersStayVirtual)
{
    DerivedReceiver derived;
    float step = 2.0f;
    char byte = 1;
    EXPECT_EQ(derived.HandleMessage(kxTestUnused_TypeId, nullptr, 0, 0), 1);       // own map
    EXPECT_EQ(derived.HandleMessage(kxTestPing_TypeId, nullptr, 0, 0), 1);         // base map, virtual
    EXPECT_EQ(derived.HandleMessage(kxTestPong_TypeId, &step, sizeof step, 0), 1); // base map
    EXPECT_EQ(derived.HandleMessage(HashTypeName("kxTestRaw"), &byte, 1, 0), 1);   // own map wins
    EXPECT_EQ(derived.HandleMessage(HashTypeName("kxTestNothing"), nullptr, 0, 0), 0);
    EXPECT_TRUE(derived.Accepts(kxTestPong_TypeId));

    const std::vector<std::string> expected = {"own", "derived ping", "step 2.000000", "rebound"};
    EXPECT_EQ(derived.calls, expected);

    PlainSubclass plain;
    EXPECT_EQ(plain.GetTypeName(), kxString("PlainSubclass"));
    EXPECT_EQ(plain.HandleMessage(kxTestPing_TypeId, nullptr, 0, 0), 1);
    // The class has no entries of its own, so the answer to the ping above came from the base's
    // table.
    EXPECT_EQ(kxMessageMapOf<PlainSubclass>().Size(), 0);
}

TEST(MessageMapTest, TableIsFilledOnceInBindingOrderEvenWhenFirstUsesRace)
{
    // Both threads may be the first to use the class. The count must be 1 even if earlier tests
    // have already filled the table, since it is kept for the life of the program.
    std::thread a([] { Receiver().Accepts(kxTestPing_TypeId); });
    std::thread b([] { Receiver().HandleMessage(kxTestUnused_TypeId, nullptr, 0, 0); });
    a.join();
    b.join();
    for (int i = 0; i < 3; ++i)
        Receiver().HandleMessage(kxTestPing_TypeId, nullptr, 0, 0);
    EXPECT_EQ(Receiver::fills.load(), 1);

    const kxMessageMap& map = kxMessageMapOf<Receiver>();
    ASSERT_EQ(map.Size(), 7);
    EXPECT_EQ(map[0].typeId, kxTestPing_TypeId);
    EXPECT_EQ(map[1].typeId, kxTestPong_TypeId);
    // The second binding of the ping is kept in the table at its place. It never runs because a
    // search stops at entry 0.
    EXPECT_EQ(map[6].typeId, kxTestPing_TypeId);
}

TEST(MessageMapTest, LastHitAnswersRepeatsAndNeverAMiss)
{
    int calls = 0;
    static int* counter = nullptr;
    counter = &calls;
    const kxMessageMapEntry::Adapter count = [](void*, void*, int32_t, int32_t) { ++*counter; };
    // The third entry repeats id 5 without a function, so a search that returned the last match
    // instead of the first would show up.
    const kxMessageMap map({{5, count}, {7, count}, {5, nullptr}});

    // Repeats such as 5, 5 can be answered from the last hit, changes such as 5, 7 cannot. The
    // miss on 9 must neither return the remembered entry nor spoil the next search for 5, and 0
    // must not match a memory that is still empty.
    const int32_t lookups[] = {5, 5, 7, 7, 5, 9, 5, 0, 7};
    const int expectedEntry[] = {0, 0, 1, 1, 0, -1, 0, -1, 1};
    for (size_t i = 0; i < std::size(lookups); ++i)
    {
        const kxMessageMapEntry* entry = map.Find(lookups[i]);
        if (expectedEntry[i] < 0)
            EXPECT_EQ(entry, nullptr) << "lookup " << i;
        else
            EXPECT_EQ(entry, &map[expectedEntry[i]]) << "lookup " << i;
    }
    EXPECT_EQ(kxMessageMap({}).Find(0), nullptr);
}

TEST(MessageMapTest, TableCanBeFilledWhileThisThreadHoldsTheEngineLock)
{
    // The engine lock is re-entrant, so code holding it may be the first to use a class.
    kxLockGuard guard(kxEngineLock());
    DerivedReceiver derived;
    EXPECT_TRUE(derived.Accepts(kxTestUnused_TypeId));
}

namespace
{
class Doomed : public kxEntity
{
    KX_ENTITY_CLASS(Doomed, kxEntity)
public:
    explicit Doomed(bool* deleted) : deleted(deleted) {}
    ~Doomed() override { *deleted = true; }
    // Points to a flag outside the object, because the object can no longer be asked once it is
    // gone.
    bool* deleted;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map) { map.On<&kxEntity::OnDestroy>(kxTestPing_Type()); }
};
} // namespace

TEST(MessageMapTest, OnDestroyDeletesAnEntityOutsideAScene)
{
    bool deleted = false;
    kxEntity* doomed = new Doomed(&deleted);
    // The handler deletes the entity while HandleMessage is still running, so the answer must come
    // back without touching the object again. The test has no delete of its own for the same
    // reason.
    EXPECT_EQ(doomed->HandleMessage(kxTestPing_TypeId, nullptr, 0, 0), 1);
    EXPECT_TRUE(deleted);
}
