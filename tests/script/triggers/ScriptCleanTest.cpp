// The script clean and script link nodes: handing a running mission over to the next one.
#include "script/triggers/ScriptClean.h"

#include "engine/files/FileSource.h"
#include "engine/net/NetMessages.h"
#include "script/StartTrigger.h"
#include "tests/engine/net/NetTestSupport.h"
#include "tests/script/ScriptTestSupport.h"
#include "tests/support/FileFixtures.h"
#include "tools/missionmaker/MissionWriter.h"

#include <gtest/gtest.h>

namespace
{

// Counts the game resets it sees and the payload of the last one.
class ResetWatcher : public kxEntity
{
    KX_ENTITY_CLASS(ResetWatcher, kxEntity)
public:
    virtual void OnGameReset(const uint8_t& goesOn)
    {
        ++resets;
        lastPayload = goesOn;
    }
    int resets = 0;
    uint8_t lastPayload = 0xFF;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
    {
        map.On<&ThisClass::OnGameReset>(kxGameReset_Type());
    }
};

// A running mission (one node) in a game scene, a clean node linked to a script link, and the
// next mission on disk: "Scripts\Next.kxScript", one start node.
struct HandOver
{
    kxTempFolder folder;
    kxDataRootScope root{folder};
    ScopedMissionHost host;
    Journal journal; // before the scene: its nodes write into it when they go
    OwningScene scene;
    ResetWatcher* watcher = new ResetWatcher();
    RecordingNode* old = new RecordingNode(&journal, "old");
    kxScriptClean* clean = new kxScriptClean();
    kxScriptLink* link = new kxScriptLink();

    HandOver()
    {
        AddFileSource(std::make_unique<kxFolderSource>(folder.Path()));
        host.gameScene = &scene;
        missionmaker::MissionGraph next;
        kxStartTrigger& start = next.Add<kxStartTrigger>();
        start.Settings().playOnce = 1;
        next.SaveFile(folder.HostPath("Scripts/Next.kxScript"), {start.GetId()});
        for (kxEntity* entity : std::initializer_list<kxEntity*>{watcher, old, clean, link})
            scene.AddEntity(entity);
        link->scriptName = "Next";
        clean->Links().push_back(link->GetId());
        cleanId = clean->GetId();
        linkId = link->GetId();
    }

    void Trigger(int32_t sender) { clean->HandleMessage(kxTriggerMessage_TypeId, &sender, sizeof(sender), 0); }
    bool Has(int32_t id) const { return scene.Find(id) != nullptr; }
    int StartNodes() const { return static_cast<int>(FindAll<kxStartTrigger>().size()); }
    template <typename Kind>
    std::vector<Kind*> FindAll() const
    {
        std::vector<Kind*> found;
        for (const auto& [id, entity] : scene.GetEntities())
            if (auto* kind = dynamic_cast<Kind*>(entity))
                found.push_back(kind);
        return found;
    }

    int32_t cleanId = 0;
    int32_t linkId = 0;
};

TEST(ScriptCleanTest, ResetsRemovesTheMissionStartsTheNextAndGoesWithItsLink)
{
    const struct
    {
        uint8_t cleanWorld, removeNodes;
        bool nodesGo;
    } cases[] = {{1, 1, true}, {0, 1, true}, {1, 0, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "clean world " << int(c.cleanWorld) << ", remove nodes "
                                        << int(c.removeNodes));
        HandOver f;
        f.clean->cleanWorld = c.cleanWorld;
        f.clean->removeNodes = c.removeNodes;

        f.Trigger(5);

        EXPECT_EQ(f.watcher->resets, c.cleanWorld ? 1 : 0);
        if (c.cleanWorld)
        {
            EXPECT_EQ(f.watcher->lastPayload, 1); // the game goes on
        // The next mission was read and its start node triggered (it set the play-once flag).
        EXPECT_EQ(f.StartNodes(), 1);
        }
        EXPECT_EQ(f.host.playOnce, std::vector<uint8_t>{1});
        EXPECT_EQ(f.Has(f.cleanId), !c.nodesGo);
        EXPECT_EQ(f.Has(f.linkId), !c.nodesGo);
        EXPECT_EQ(f.journal, c.nodesGo ? Journal{"old deleted"} : Journal{});
        EXPECT_FALSE(f.scene.IsBroadcasting());
    }
}

// A network client runs the host's two replicated triggers; the removals of the first wait for
// the second, and nothing is fired in between by the client itself.
TEST(ScriptCleanTest, ClientRemovesOnlyWhenTheSecondPhaseArrives)
{
    HandOver f;
    f.host.hasClient = true;

    f.Trigger(kxScriptClean::kPhaseA);
    EXPECT_FALSE(f.Has(f.old->GetId()));
    EXPECT_TRUE(f.journal.empty());
    EXPECT_TRUE(f.scene.IsBroadcasting());
    EXPECT_EQ(f.StartNodes(), 0);
    EXPECT_TRUE(f.Has(f.cleanId));

    f.Trigger(kxScriptClean::kPhaseB);
    EXPECT_EQ(f.journal, Journal{"old deleted"});
    EXPECT_FALSE(f.scene.IsBroadcasting());
    EXPECT_FALSE(f.Has(f.cleanId));
    EXPECT_FALSE(f.Has(f.linkId));
}

// A root clean node started without a sender, offline, still runs both phases.
TEST(ScriptCleanTest, OfflineTriggerWithoutSenderRunsBothPhases)
{
    HandOver f;
    f.Trigger(0);
    EXPECT_EQ(f.journal, Journal{"old deleted"});
    EXPECT_FALSE(f.scene.IsBroadcasting());
    EXPECT_EQ(f.StartNodes(), 1);
}

// On a peer the host's link message numbers the new nodes from the host's counter, and the
// peer's own ids go to the top half afterwards.
TEST(ScriptLinkTest, PeerNumbersTheLinkedScriptFromTheHostsCounter)
{
    HandOver f;
    f.host.clientScene = &f.scene;

    kxScriptLinkRecord record;
    record.nextId = 1234;
    record.senderId = f.cleanId;
    f.link->HandleMessage(kxScriptLinkMessage_Type().id, &record, sizeof(record), 0);

    const std::vector<kxStartTrigger*> starts = f.FindAll<kxStartTrigger>();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0]->GetId(), 1234);
    EXPECT_EQ(f.scene.GetNextIdCounter(), static_cast<int32_t>(0x80000000u));
}

// The host tells the peers its counter before it reads the script itself, so both machines
// number the new nodes alike.
TEST(ScriptLinkTest, HostSendsItsCounterFirstAndThePeerNumbersTheNewNodesAlike)
{
    HandOver f; // the next mission on disk
    BuildNodeFactoryTable();
    nettest::Loopback net;
    nettest::Client& peer = net.Join();
    kxScriptLink onHost, onPeer;
    onHost.scriptName = onPeer.scriptName = "Next";
    ASSERT_TRUE(net.scene.AddEntityWithId(&onHost, 500));
    ASSERT_TRUE(peer.scene.AddEntityWithId(&onPeer, 500));
    const auto startIds = [](kxScene& scene) {
        std::vector<int32_t> ids;
        for (const auto& [id, entity] : scene.GetEntities())
            if (dynamic_cast<kxStartTrigger*>(entity))
                ids.push_back(id);
        return ids;
    };

    net.scene.SetNextIdCounter(1234);
    f.host.serverScene = &net.scene;
    f.host.gameScene = &net.scene;
    int32_t sender = 77;
    onHost.HandleMessage(kxTriggerMessage_TypeId, &sender, sizeof(sender), 0);
    EXPECT_EQ(startIds(net.scene), std::vector<int32_t>{1234});

    // The peer's turn: it reads into its own scene when the host's record arrives.
    f.host.serverScene = nullptr;
    f.host.hasClient = true;
    f.host.clientScene = &peer.scene;
    f.host.gameScene = &peer.scene;
    ASSERT_TRUE(net.PumpUntil([&] { return !startIds(peer.scene).empty(); }));
    EXPECT_EQ(startIds(peer.scene), std::vector<int32_t>{1234});
    EXPECT_EQ(peer.scene.GetNextIdCounter(), static_cast<int32_t>(0x80000000u));

    for (kxScene* scene : {static_cast<kxScene*>(&net.scene), static_cast<kxScene*>(&peer.scene)})
        for (int32_t id : startIds(*scene))
            scene->DeleteEntityById(id);
}

// A host numbering the new nodes outside its own ids is refused and nothing is loaded.
TEST(ScriptLinkTest, NumberingOutsideTheHostsIdsIsRefused)
{
    for (int32_t nextId : {0, -5, static_cast<int32_t>(0x80000000u)})
    {
        HandOver f;
        f.host.clientScene = &f.scene;
        const int32_t counter = f.scene.GetNextIdCounter();
        kxScriptLinkRecord record;
        record.nextId = nextId;
        record.senderId = f.cleanId;
        BeginPeerDelivery();
        f.link->HandleMessage(kxScriptLinkMessage_Type().id, &record, sizeof(record), 0);
        EXPECT_EQ(EndPeerDelivery(), kxNetVerdict::Unsound) << nextId;
        EXPECT_TRUE(f.FindAll<kxStartTrigger>().empty()) << nextId;
        EXPECT_EQ(f.scene.GetNextIdCounter(), counter) << nextId;
    }
}

TEST(ScriptLinkTest, FieldsSurviveTheScriptFile)
{
    HandOver f;
    missionmaker::MissionGraph graph;
    kxScriptClean& clean = graph.Add<kxScriptClean>();
    clean.cleanWorld = 0;
    kxScriptLink& link = graph.Add<kxScriptLink>();
    link.scriptName = "Town";
    graph.Link(clean, link);
    ASSERT_TRUE(graph.SaveFile(f.folder.HostPath("Scripts/Pair.kxScript"), {clean.GetId()}));

    std::vector<int32_t> roots;
    kxScriptLoader().ReadScript(f.scene, "Scripts\\Pair.kxScript", roots);

    ASSERT_EQ(roots.size(), 1u);
    auto* read = dynamic_cast<kxScriptClean*>(f.scene.Find(roots[0]));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->cleanWorld, 0);
    EXPECT_EQ(read->removeNodes, 1);
    ASSERT_EQ(read->GetLinks().size(), 1u);
    auto* readLink = dynamic_cast<kxScriptLink*>(f.scene.Find(read->GetLinks()[0]));
    ASSERT_NE(readLink, nullptr);
    EXPECT_EQ(readLink->scriptName, kxString("Town"));
}

} // namespace
