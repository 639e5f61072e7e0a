/*
 * Checks how a channel keeps its member list in step with a scene and passes broadcasts on to the
 * members. A channel is given type ids and added to the scene as a listener; from then on entities
 * that accept one of those types join and leave it as they join and leave the scene. Broadcast
 * calls the members in list order and returns how many handled the message. Probes write to a
 * shared journal when they are called and when they are deleted, so an expected journal fixes both
 * the order of calls and the moment of each deletion.
 */
#include "engine/scene/Channel.h"
#include "engine/scene/Entity.h"
#include "engine/scene/Scene.h"

#include "tests/support/SceneFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
class ChannelTest : public ::testing::Test
{
protected:
    ~ChannelTest() override
    {
        // Deleting an entity also takes it out of the scene, which ends the loop. The first entry
        // is fetched anew each time because an iterator to the deleted one would no longer be
        // valid. The journal is still alive here, so probes can write their last line.
        while (!scene.GetEntities().empty())
            delete scene.GetEntities().begin()->second;
    }

    template <typename Probe = ProbeEntity>
    Probe* Add(const std::string& name, int32_t id)
    {
        auto* probe = new Probe(&journal, name);
        EXPECT_TRUE(scene.AddEntityWithId(probe, id));
        return probe;
    }

    std::vector<int32_t> MemberIds() const
    {
        std::vector<int32_t> ids;
        for (int i = 0; i < channel.MemberCount(); ++i)
            ids.push_back(channel.Member(i)->GetId());
        return ids;
    }

    int32_t Ping() { return channel.Broadcast(kxTestPing_TypeId, nullptr, 0, 0); }

    Journal journal;
    CountingScene scene;
    kxChannel channel;
};
} // namespace

TEST_F(ChannelTest, ChannelWithoutTypeIdsHasNoMembers)
{
    Add("a", 1);
    scene.AddListener(&channel);
    EXPECT_EQ(channel.MemberCount(), 0);
    EXPECT_EQ(Ping(), 0);
    EXPECT_TRUE(journal.empty());
}

TEST_F(ChannelTest, MembershipFollowsAddRemoveDestroyAndReOffer)
{
    channel.AddTypeId(kxTestPong_Type());
    scene.AddListener(&channel);
    Add("nine", 9);
    Add<PongProbeEntity>("pong-five", 5);
    Add<PongProbeEntity>("pong-two", 2);
    // This entity accepts neither type, so its id must not turn up in any of the lists below.
    scene.AddEntityWithId(new SilentEntity, 3);
    EXPECT_EQ(MemberIds(), (std::vector<int32_t>{5, 2})) << "in the order they joined";

    // A new type id rebuilds the members from the scene, in id order.
    channel.AddTypeId(kxTestPing_Type());
    EXPECT_EQ(MemberIds(), (std::vector<int32_t>{2, 5, 9})) << "one place each, even accepting both types";

    // Removing an entity from the scene does not delete it, so the pointer owns it until it is
    // released back into the scene below.
    std::unique_ptr<kxEntity> removed(scene.Find(5));
    scene.RemoveEntity(removed.get());
    EXPECT_EQ(MemberIds(), (std::vector<int32_t>{2, 9}));
    delete scene.Find(2);
    EXPECT_EQ(MemberIds(), (std::vector<int32_t>{9}));
    scene.AddEntityWithId(removed.release(), 1);
    // Back under id 1 it still goes to the end: only a rebuild sorts by id, a join appends.
    EXPECT_EQ(MemberIds(), (std::vector<int32_t>{9, 1}));

    EXPECT_EQ(Ping(), 2);
    EXPECT_EQ(journal, (Journal{"pong-two deleted", "nine", "pong-five"}));
}

TEST_F(ChannelTest, BroadcastDoesNotAskMembersAgain)
{
    channel.AddTypeId(kxTestPong_Type());
    scene.AddListener(&channel);
    Add<PongProbeEntity>("pong", 1);
    // Members get every message broadcast on the channel; those without a handler add 0.
    EXPECT_EQ(channel.Broadcast(kxTestUnused_TypeId, nullptr, 0, 0), 0);
    EXPECT_EQ(Ping(), 1);
    EXPECT_EQ(journal, (Journal{"pong"}));
}

TEST_F(ChannelTest, RefusedDuplicateIdIsNotOffered)
{
    channel.AddTypeId(kxTestPing_Type());
    scene.AddListener(&channel);
    Add("first", 4);
    // A refused entity stays with the caller, so it can live on the stack here.
    ProbeEntity second(&journal, "second");
    EXPECT_FALSE(scene.AddEntityWithId(&second, 4));
    EXPECT_EQ(channel.MemberCount(), 1);
}

// Members A, B, C (ids 1, 2, 3); during one broadcast A does something to itself or others.
TEST_F(ChannelTest, MembersLeavingDuringABroadcastMakeNobodyMissACall)
{
    struct Case
    {
        const char* name;
        std::function<void(kxScene&)> actionOfA;
        Journal expected;
        std::vector<int32_t> membersAfter;
    };
    auto entity = [](kxScene& scene, int32_t id) { return scene.Find(id); };
    // The journals tell two kinds of removal apart. Destroy takes the entity out of the calls at
    // once but deletes it after the broadcast, so "B deleted" follows "C". A plain delete is
    // written on the spot. In the first case A has moved to the end of the list, which is why it
    // is called a second time.
    const Case cases[] = {
        {"A removes itself",
         [&](kxScene& s) {
             kxEntity* a = entity(s, 1);
             s.RemoveEntity(a);
             s.AddEntityWithId(a, 10); // re-added under a new id: joins at the end and is called again
         },
         {"A", "B", "C", "A"},
         {2, 3, 10}},
        {"A destroys itself", [&](kxScene& s) { entity(s, 1)->Destroy(); }, {"A", "B", "C", "A deleted"}, {2, 3}},
        {"A destroys B", [&](kxScene& s) { entity(s, 2)->Destroy(); }, {"A", "C", "B deleted"}, {1, 3}},
        {"A removes B and C",
         [&](kxScene& s) {
             for (int32_t id : {2, 3})
             {
                 kxEntity* other = entity(s, id);
                 s.RemoveEntity(other);
                 delete other;
             }
         },
         {"A", "B deleted", "C deleted"},
         {1}},
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The clean-up at the end of the previous case also writes deletions into this journal.
        journal.clear();
        CountingScene local;
        kxChannel localChannel;
        localChannel.AddTypeId(kxTestPing_Type());
        local.AddListener(&localChannel);
        for (auto [name, id] : {std::pair{"A", 1}, {"B", 2}, {"C", 3}})
            local.AddEntityWithId(new ProbeEntity(&journal, name), id);
        bool acted = false;
        static_cast<ProbeEntity*>(local.Find(1))->onPing = [&](ProbeEntity&) {
            // A re-added A is called again in the same broadcast. Without this flag it would look
            // for id 1, which is gone by then.
            if (!acted)
            {
                acted = true;
                c.actionOfA(local);
            }
        };

        localChannel.Broadcast(kxTestPing_TypeId, nullptr, 0, 0);
        EXPECT_EQ(journal, c.expected);
        std::vector<int32_t> members;
        for (int i = 0; i < localChannel.MemberCount(); ++i)
            members.push_back(localChannel.Member(i)->GetId());
        EXPECT_EQ(members, c.membersAfter);

        while (!local.GetEntities().empty())
            delete local.GetEntities().begin()->second;
    }
}

TEST_F(ChannelTest, EntityDeletedOutrightDuringABroadcastIsNotCalled)
{
    channel.AddTypeId(kxTestPing_Type());
    scene.AddListener(&channel);
    ProbeEntity* first = Add("first", 1);
    Add("second", 2);
    Add("third", 3);
    // The deleted member stands right after the one being called. The broadcast must neither call
    // it nor skip the third, which moves up in the list.
    first->onPing = [this](ProbeEntity&) { delete scene.Find(2); };
    EXPECT_EQ(Ping(), 2);
    EXPECT_EQ(journal, (Journal{"first", "second deleted", "third"}));
    EXPECT_EQ(MemberIds(), (std::vector<int32_t>{1, 3}));
}

TEST_F(ChannelTest, MemberAddedDuringABroadcastIsCalledInIt)
{
    channel.AddTypeId(kxTestPing_Type());
    scene.AddListener(&channel);
    ProbeEntity* first = Add("first", 5);
    first->onPing = [this](ProbeEntity& self) {
        self.onPing = nullptr;
        Add("late", 1);
    };
    // The late entity has the lower id but joined last, so the running broadcast still reaches it.
    EXPECT_EQ(Ping(), 2);
    EXPECT_EQ(journal, (Journal{"first", "late"}));
}

TEST_F(ChannelTest, NestedChannelBroadcastKeepsDeletionsUntilTheOutermostEnds)
{
    kxChannel pongs;
    pongs.AddTypeId(kxTestPong_Type());
    scene.AddListener(&pongs);
    channel.AddTypeId(kxTestPing_Type());
    scene.AddListener(&channel);
    ProbeEntity* first = Add("first", 1);
    Add<PongProbeEntity>("pong", 2);
    first->onPing = [&](ProbeEntity& self) {
        self.Destroy();
        pongs.Broadcast(kxTestPong_TypeId, nullptr, 0, 0);
        self.journal->push_back("inner done");
    };
    EXPECT_EQ(Ping(), 2);
    // The end of the inner broadcast does not delete the first probe, because the outer one is
    // still running its handler. It goes only after the outer broadcast has called its last
    // member.
    EXPECT_EQ(journal, (Journal{"first", "pong pong", "inner done", "pong", "first deleted"}));
}

TEST_F(ChannelTest, DestroyedChannelLeavesItsScene)
{
    auto temporary = std::make_unique<kxChannel>();
    temporary->AddTypeId(kxTestPing_Type());
    scene.AddListener(temporary.get());
    Add("member", 1);
    EXPECT_EQ(temporary->MemberCount(), 1);
    temporary.reset();
    EXPECT_TRUE(scene.GetListeners().empty());
    // Adding and deleting after the channel is gone would reach a dead listener if the channel had
    // not taken itself off the scene.
    Add("later", 2);
    delete scene.Find(1);
}
