// The trigger node base: two-pass firing, the network gate, firing that loses its node or its
// list, the subject query, the enabled flag, and the replicated firing on the wire.
#include "script/Trigger.h"

#include "tests/engine/net/NetTestSupport.h"
#include "tests/script/ScriptTestSupport.h"

#include <gtest/gtest.h>

namespace
{

// The vector owns the nodes, while the scene is handed plain pointers. Members go in reverse
// order, so the nodes are deleted while the journal they write to is still alive. A test using
// this scene must not call Destroy on a node, since that would delete it a second time.
struct FiringScene
{
    CountingScene scene;
    Journal journal;
    std::vector<std::unique_ptr<RecordingNode>> nodes;

    template <typename Node = RecordingNode>
    RecordingNode& Add(const char* label)
    {
        nodes.push_back(std::make_unique<Node>(&journal, label));
        scene.AddEntity(nodes.back().get());
        return *nodes.back();
    }
};

TEST(TriggerFiringTest, DelayNodesRunAfterEverythingTheOthersSetOff)
{
    FiringScene f;
    RecordingNode& source = f.Add("source");
    RecordingNode& a = f.Add("A");
    RecordingNode& d = f.Add<DelayingNode>("D");
    RecordingNode& b = f.Add("B");
    RecordingNode& c = f.Add("C"); // fired by A
    a.Links() = {c.GetId()};
    // D stands between A and B, so plain list order would give A, C, D, B. With two passes A runs
    // first, C from inside A's handler, then B, and D only once the first pass is through.
    source.Links() = {a.GetId(), d.GetId(), b.GetId()};

    EXPECT_TRUE(source.FireOwnLinks(0));

    EXPECT_EQ(f.journal, (Journal{"A", "C", "B", "D"}));
    EXPECT_EQ(a.senders, std::vector<int32_t>{source.GetId()});
    EXPECT_EQ(c.senders, std::vector<int32_t>{a.GetId()}); // A offers its own subjects on
    EXPECT_EQ(d.senders, std::vector<int32_t>{source.GetId()});
}

TEST(TriggerFiringTest, PassOnKeepsTheSenderAndDuplicatesFireTwice)
{
    FiringScene f;
    RecordingNode& node = f.Add("node");
    RecordingNode& a = f.Add("A");
    node.Links() = {a.GetId(), 0, 4711, a.GetId()}; // no node, a node that is not there

    // True means that the firing node is still there, not that every link was reached: 0 and 4711
    // are skipped. Both calls to A carry 77, where FireOwnLinks would have given the node's own
    // id.
    EXPECT_TRUE(node.PassOnLinks(77, 0));

    EXPECT_EQ(a.senders, (std::vector<int32_t>{77, 77}));
}

TEST(TriggerFiringTest, NetworkGate)
{
    struct Case
    {
        const char* name;
        bool hosting;
        bool client;
        uint8_t force;
        bool fires;
    };
    // A client that does not host is held back, because the host's firings reach it over the
    // network; a force of 1 lifts that gate. Offline counts like hosting.
    const Case cases[] = {
        {"offline", false, false, 0, true},
        {"host", true, true, 0, true},
        {"client", false, true, 0, false},
        {"client, forced", false, true, 1, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScopedMissionHost host;
        kxServerScene server;
        host.serverScene = c.hosting ? &server : nullptr;
        host.hasClient = c.client;
        FiringScene f;
        RecordingNode& a = f.Add("A");

        FireLinks(&f.scene, 5, {a.GetId()}, c.force);
        FireAlternateLinks(&f.scene, 5, {a.GetId()}, c.force); // A does not answer alternates

        // Each case fires once through each function, so a count of 2 would mean that the
        // alternate firing had reached A as an ordinary trigger.
        EXPECT_EQ(a.senders.size(), c.fires ? 1u : 0u);
    }
}

// What a linked node's handler does to the firing node F, whose links are A and B.
TEST(TriggerFiringTest, HandlersMayTakeAwayTheFiringNodeOrItsLinks)
{
    enum class Action
    {
        DestroyFiring,
        EmptyLinks,
        DestroyB,
    };
    struct Case
    {
        const char* name;
        Action action;
        Journal expected;
        bool firingSurvives;
    };
    const Case cases[] = {
        {"destroys the firing node", Action::DestroyFiring, {"A", "F deleted"}, false},
        {"empties its links", Action::EmptyLinks, {"A"}, true},
        {"destroys B", Action::DestroyB, {"A", "B deleted"}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CountingScene scene;
        Journal journal;
        // Destroy deletes them, so they are made with new; the test deletes what is left.
        auto* firing = new RecordingNode(&journal, "F");
        auto* a = new RecordingNode(&journal, "A");
        auto* b = new RecordingNode(&journal, "B");
        for (RecordingNode* node : {firing, a, b})
            scene.AddEntity(node);
        firing->Links() = {a->GetId(), b->GetId()};
        a->onTrigger = [&](RecordingNode&) {
            switch (c.action)
            {
            case Action::DestroyFiring:
                // F is deleted while its own FireOwnLinks is still on the call stack. From here on
                // that call must not read F's members, and the test must leave the pointer alone.
                firing->Destroy();
                break;
            case Action::EmptyLinks:
                firing->Links().clear();
                break;
            case Action::DestroyB:
                b->Destroy();
                break;
            }
        };

        EXPECT_EQ(firing->FireOwnLinks(0), c.firingSurvives);
        EXPECT_EQ(journal, c.expected);

        // The journal is compared before this loop, because deleting a node adds a line to it.
        // begin() is read afresh each time, as deleting changes the map. The journal is declared
        // after the scene and goes first, so no node may be left for later.
        while (!scene.GetEntities().empty())
            scene.DeleteEntity(scene.GetEntities().begin()->second);
    }
}

TEST(TriggerMessagesTest, EnabledFlagAnswersOnlyFromNodes)
{
    CountingScene scene;
    RecordingNode node;
    SilentEntity other;
    scene.AddEntity(&node);
    scene.AddEntity(&other);

    uint8_t flag = 7;
    EXPECT_EQ(node.HandleMessage(kxTriggerDisable_TypeId, &flag, 1, 0), 1);
    EXPECT_EQ(node.HandleMessage(kxTriggerEnabled_TypeId, &flag, 1, 0), 1);
    EXPECT_EQ(flag, 0);
    node.HandleMessage(kxTriggerEnable_TypeId, &flag, 1, 0);
    node.HandleMessage(kxTriggerEnabled_TypeId, &flag, 1, 0);
    EXPECT_EQ(flag, 1);

    // 7 is neither of the two answers, so it shows whether the buffer was written. An entity that
    // is no trigger node returns 0 and leaves it alone, so a caller has to check the return value
    // before reading the flag.
    flag = 7;
    EXPECT_EQ(other.HandleMessage(kxTriggerEnabled_TypeId, &flag, 1, 0), 0);
    EXPECT_EQ(flag, 7);
}

TEST(TriggerMessagesTest, SubjectQuery)
{
    CountingScene scene;
    RecordingNode node;
    SilentEntity other;
    scene.AddEntity(&node);
    scene.AddEntity(&other);
    node.subjects = {41, 42};

    // The 1 already in the list shows that subjects are appended. The return value says that a
    // node answered, not how many subjects it gave: it is 1 here for two of them.
    std::vector<int32_t> targets = {1};
    EXPECT_EQ(GetTriggerTargets(&scene, node.GetId(), targets, 0), 1);
    EXPECT_EQ(targets, (std::vector<int32_t>{1, 41, 42}));

    for (int32_t id : {0, other.GetId(), 999})
        EXPECT_EQ(GetTriggerTargets(&scene, id, targets, 0), 0) << id;
    EXPECT_EQ(GetTriggerTargets(nullptr, node.GetId(), targets, 0), 0);
}

TEST(TriggerMessagesTest, DestroyMessageDeletesTheNode)
{
    CountingScene scene;
    Journal journal;
    auto* node = new RecordingNode(&journal, "N");
    scene.AddEntity(node);
    // Kept beforehand, because the broadcast deletes the node and its pointer can't be used for
    // the lookup.
    const int32_t id = node->GetId();
    uint8_t zero = 0;
    scene.Broadcast(kxTriggerDestroy_TypeId, &zero, 1, 0);
    EXPECT_EQ(scene.Find(id), nullptr);
}

} // namespace

namespace
{

TEST(TriggerWireTest, FiringRecordTravelsFromTheHostOnlyAtItsSize)
{
    RegisterTriggerNetMessages();
    const std::vector<uint8_t> four = Int32Bytes({42});
    const auto check = [](const std::vector<uint8_t>& payload, bool fromClient) {
        return CheckPeerFrame(kxTriggerMessage_TypeId, payload.data(), static_cast<int32_t>(payload.size()), fromClient,
                              fromClient ? 1 : 0, {});
    };
    EXPECT_EQ(check(four, false), kxNetVerdict::Accept);
    // The size is right here, so the verdict rests on the direction alone. The two checks after it
    // come from the host with 3 and 8 bytes, below and above the accepted 4.
    EXPECT_EQ(check(four, true), kxNetVerdict::WrongSender);
    EXPECT_EQ(check({1, 2, 3}, false), kxNetVerdict::WrongSize);
    EXPECT_EQ(check(Int32Bytes({1, 2}), false), kxNetVerdict::WrongSize);
}

TEST(TriggerWireTest, HostReplicatesFiringsAndIgnoresThemFromClients)
{
    RegisterTriggerNetMessages();
    nettest::Loopback host;
    nettest::Client& client = host.Join();
    ScopedMissionHost missionHost;
    // Every machine holds the graph under the same ids.
    RecordingNode onHost;
    RecordingNode onClient;
    ASSERT_TRUE(host.scene.AddEntityWithId(&onHost, 500));
    ASSERT_TRUE(client.scene.AddEntityWithId(&onClient, 500));

    ReplicateTrigger(500, 41); // offline: nothing goes out
    missionHost.serverScene = &host.scene;
    ReplicateTrigger(500, 42);
    ASSERT_TRUE(host.PumpUntil([&] { return !onClient.senders.empty(); }));

    // A client sending the host's record to the host's node.
    int32_t sender = 9;
    client.scene.SendFrame(500, kxTriggerMessage_TypeId, &sender, 4);
    // The condition is never met, so this pumps for the whole time limit and gives the client's
    // frame its chance to arrive before the host's node is checked.
    host.PumpUntil([] { return false; }, 300);

    // 41 would be in this list if the offline call had sent anything. The empty list on the host
    // also shows that ReplicateTrigger sends without firing the local node.
    EXPECT_EQ(onClient.senders, std::vector<int32_t>{42});
    EXPECT_TRUE(onHost.senders.empty());
}

} // namespace
