// The boss spawner node: which boss a name makes, the ids it answers, the peers' message, the
// fields in the mission file, and a host and a client on 127.0.0.1 with one helicopter.
#include "script/spawn/SpawnBoss.h"

#include "engine/core/Random.h"
#include "tests/engine/net/NetTestSupport.h"
#include "tests/script/ScriptTestSupport.h"
#include "tests/vehicles/bosses/BossTestSupport.h"
#include "tools/missionmaker/MissionWriter.h"
#include "vehicles/bosses/ChopperBoss.h"
#include "vehicles/bosses/RockBoss.h"
#include "world/game/Tank.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// An offline game: the node graph's scene is the game scene, with the bosses' services.
struct SpawnFixture : ::testing::Test
{
    SpawnFixture()
    {
        BuildNodeFactoryTable();
        services = side.Services();
        SetGameBossServices(&services);
        scene.AddEntity(&node);
        scene.AddEntity(&next);
        node.Links() = {next.GetId()};
    }
    ~SpawnFixture() override
    {
        SetGameBossServices(nullptr);
        // The tank stays in the scene until whoever spawned it deletes it.
        for (kxTank* tank : CollectOfClass<kxTank>(scene))
            scene.DeleteEntity(tank);
        scene.RemoveEntity(&node);
        scene.RemoveEntity(&next);
    }

    void Trigger(kxSpawnBoss& spawner, int32_t sender = 0)
    {
        spawner.HandleMessage(kxTriggerMessage_TypeId, &sender, int32_t(sizeof sender), 0);
    }
    std::vector<int32_t> Subjects(int32_t nodeId)
    {
        std::vector<int32_t> subjects;
        GetTriggerTargets(&scene, nodeId, subjects, 0);
        return subjects;
    }

    Journal journal;
    CountingScene scene{1000};
    BossSide side{scene, nullptr};
    kxBossServices services;
    kxSpawnBoss node;
    RecordingNode next{&journal, "next"};
};

// Stands for the makers of cars, characters and pedestrians a firing reaches first: each trigger
// makes (as far as the firing lets it) that many things.
class OtherMakers : public kxTrigger
{
    KX_ENTITY_CLASS(OtherMakers, kxTrigger)
public:
    int things = 0;

private:
    void OnTrigger()
    {
        for (int i = 0; i < things; ++i)
            FiringMayCreate(GetId(), "kxCreatePed");
    }
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
    {
        map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
    }
};

// Writes the node's fields as files of data version 28 did: one target reference.
class SingleTargetSpawnBoss : public kxSpawnBoss
{
public:
    void Save(kxSerializeSave& writer) override
    {
        kxWriteStream& stream = writer.GetStream();
        writer.WriteString(bossName);
        WriteVector(stream, position);
        WriteQuaternion(stream, rotation);
        writer.WriteRef(spareNode);
        writer.WriteRef(targetNodes.empty() ? 0 : targetNodes.front());
        kxTrigger::Save(writer);
    }
};

// The spawner read back from a file of that data version.
std::vector<int32_t> TargetsReadBack(kxSpawnBoss& written, missionmaker::MissionGraph& graph, int32_t dataVersion)
{
    const std::vector<uint8_t> bytes = graph.Save({written.GetId()}, dataVersion);
    OwningScene scene;
    std::vector<int32_t> roots;
    EXPECT_TRUE(ReadScriptBytes(scene, bytes, roots));
    auto* read = roots.empty() ? nullptr : dynamic_cast<kxSpawnBoss*>(scene.Find(roots.front()));
    if (!read)
    {
        ADD_FAILURE() << "no spawner read back";
        return {};
    }
    EXPECT_EQ(read->bossName, written.bossName);
    EXPECT_EQ(read->position, written.position);
    EXPECT_EQ(read->rotation, written.rotation);
    return read->targetNodes;
}
} // namespace

TEST_F(SpawnFixture, TheNameChoosesTheBossAndTheLinksFireWhateverItMade)
{
    struct Case
    {
        const char* name;
        int32_t typeId; // 0: nothing is made
    };
    const Case cases[] = {
        {"Chopper", kxChopperBoss::TypeId},
        {"Rock", kxRockBoss::TypeId},
        {"Tank", kxTank::TypeId},
        {"chopper", 0},
        {"Boulder", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        journal.clear();
        node.bossName = c.name;
        node.position = {100.0f, 300.0f, 0.0f};
        const int32_t before = node.GetBossId();
        const int32_t newId = scene.GetNextIdCounter();
        Trigger(node);
        EXPECT_EQ(journal, Journal{"next"});
        if (c.typeId == 0)
        {
            EXPECT_EQ(node.GetBossId(), before);
            EXPECT_EQ(scene.Find(newId), nullptr);
            continue;
        }
        ASSERT_NE(scene.Find(newId), nullptr);
        EXPECT_EQ(scene.Find(newId)->GetTypeId(), c.typeId);
        EXPECT_EQ(node.GetBossId(), newId);
        EXPECT_EQ(Subjects(node.GetId()), std::vector<int32_t>{newId});
    }
}

TEST_F(SpawnFixture, AnswersOnlyItsLastBossAndZeroBeforeTheFirst)
{
    EXPECT_EQ(Subjects(node.GetId()), std::vector<int32_t>{0});
    node.bossName = "Chopper";
    Trigger(node);
    const int32_t first = node.GetBossId();
    Trigger(node);
    EXPECT_NE(node.GetBossId(), first);
    EXPECT_NE(scene.Find(first), nullptr); // the first stays in the game
    EXPECT_EQ(Subjects(node.GetId()), std::vector<int32_t>{node.GetBossId()});

    // Disabled: nothing made, nothing fired.
    journal.clear();
    node.Disable();
    const int32_t last = node.GetBossId();
    Trigger(node);
    EXPECT_EQ(node.GetBossId(), last);
    EXPECT_TRUE(journal.empty());
}

TEST_F(SpawnFixture, TheHelicopterHuntsTheSubjectsOfTheTargetNodes)
{
    TargetDummy target({700.0f, 0.0f, 0.0f}, {});
    ASSERT_TRUE(scene.AddEntityWithId(&target, 640));
    RecordingNode targets(&journal, "targets");
    targets.subjects = {640};
    scene.AddEntity(&targets);
    node.bossName = "Chopper";
    node.position = {0.0f, 300.0f, 0.0f};
    node.targetNodes = {targets.GetId()};
    Trigger(node);
    side.Tick();
    auto* chopper = dynamic_cast<kxChopperBoss*>(scene.Find(node.GetBossId()));
    ASSERT_NE(chopper, nullptr);
    EXPECT_EQ(chopper->GetCurrentTarget(), 640);
    EXPECT_EQ(chopper->GetHome(), node.position);
    scene.RemoveEntity(&targets);
    scene.RemoveEntity(&target);
}

TEST_F(SpawnFixture, APeerFedTheMessageMakesTheSameBossUnderTheSameId)
{
    // The second machine holds the same node under the same id.
    CountingScene peerScene{1000};
    BossSide peerSide{peerScene, nullptr};
    kxSpawnBoss peerNode;
    ASSERT_TRUE(peerScene.AddEntityWithId(&peerNode, node.GetId()));
    node.bossName = peerNode.bossName = "Chopper";

    Trigger(node, 77);
    const int32_t bossId = node.GetBossId();
    ASSERT_NE(bossId, 0);
    kxSpawnBossMessage message{77, bossId};
    peerNode.HandleMessage(kxSpawnBossMessage_TypeId, &message, int32_t(sizeof message), 0);
    ASSERT_NE(peerScene.Find(bossId), nullptr);
    EXPECT_EQ(peerScene.Find(bossId)->GetTypeId(), kxChopperBoss::TypeId);
    EXPECT_EQ(peerNode.GetBossId(), bossId);

    // An id already taken, or none, makes nothing.
    for (int32_t taken : {bossId, 0})
    {
        kxSpawnBossMessage again{77, taken};
        const size_t before = peerScene.GetEntities().size();
        peerNode.HandleMessage(kxSpawnBossMessage_TypeId, &again, int32_t(sizeof again), 0);
        EXPECT_EQ(peerScene.GetEntities().size(), before);
    }
    peerScene.RemoveEntity(&peerNode);
}

// However a mission links its spawners, the bosses are bounded: a firing through eight layers of
// two spawners, each linked to both of the next (the last layers reached along 64 paths each),
// makes no more than the game holds of the kind; with the game's room for the kind a firing makes
// no more than kMaxCreationsPerFiring things. Kinds are counted apart, so the tanks, which never
// leave, keep no helicopter out.
TEST_F(SpawnFixture, HoweverTheSpawnersFanOutTheBossesAreBounded)
{
    std::vector<std::unique_ptr<kxSpawnBoss>> spawners;
    const auto lattice = [&](const char* name, int layers) {
        spawners.push_back(std::make_unique<kxSpawnBoss>());
        kxSpawnBoss& root = *spawners.back();
        root.bossName = "none";
        scene.AddEntity(&root);
        std::vector<kxSpawnBoss*> previous = {&root};
        for (int layer = 0; layer < layers; ++layer)
        {
            std::vector<kxSpawnBoss*> current;
            for (int i = 0; i < 2; ++i)
            {
                spawners.push_back(std::make_unique<kxSpawnBoss>());
                kxSpawnBoss& spawner = *spawners.back();
                spawner.bossName = name;
                spawner.position = {float(i) * 300.0f, 300.0f, float(layer) * 300.0f};
                scene.AddEntity(&spawner);
                for (kxSpawnBoss* from : previous)
                    from->Links().push_back(spawner.GetId());
                current.push_back(&spawner);
            }
            previous = current;
        }
        return &root;
    };
    const auto held = [&](int32_t typeId) { return CountEntitiesOfTypes(scene, {typeId}); };

    struct Case
    {
        const char* name;
        int32_t typeId;
        int32_t heldAfter;
    };
    const Case cases[] = {
        {"Chopper", kxChopperBoss::TypeId, kxSpawnBoss::kMaxMissionBosses},
        {"Tank", kxTank::TypeId, kxSpawnBoss::kMaxMissionBosses},
        {"Rock", kxRockBoss::TypeId, kxSpawnBoss::kMaxMissionBosses},
        {"Chopper", kxChopperBoss::TypeId, kxSpawnBoss::kMaxMissionBosses}, // a second firing adds none
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kxLogCapture log;
        Trigger(*lattice(c.name, 8));
        EXPECT_EQ(held(c.typeId), c.heldAfter);
        EXPECT_GE(log.CountContaining(u"bosses of its kind that missions made"), 1);
    }

    // With the game's room for the kind, the bosses share the firing's bound with the other
    // makers: after 30 other things, two more helicopters of eight and a line that says why.
    for (kxChopperBoss* chopper : CollectOfClass<kxChopperBoss>(scene))
        scene.DeleteEntity(chopper);
    OtherMakers others;
    others.things = kMaxCreationsPerFiring - 2;
    scene.AddEntity(&others);
    kxSpawnBoss& root = *lattice("Chopper", 4);
    root.Links().insert(root.Links().begin(), others.GetId());
    kxLogCapture log;
    Trigger(root);
    EXPECT_EQ(held(kxChopperBoss::TypeId), 2);
    EXPECT_EQ(log.CountContaining(u"kxSpawnBoss: node"), 1);
    EXPECT_EQ(log.CountContaining(u"one firing of the mission has made 32 things already"), 1);
    scene.RemoveEntity(&others);

    for (auto& spawner : spawners)
        scene.RemoveEntity(spawner.get());
}

TEST(SpawnBossFileTest, TargetNodesAreAListFromVersion29AndOneReferenceBefore)
{
    BuildNodeFactoryTable();
    struct Case
    {
        const char* name;
        int32_t dataVersion;
        bool singleReference;
        int32_t targetCount; // written
        size_t readBack;
    };
    const Case cases[] = {
        {"a list of two", 35, false, 2, 2},
        {"an empty list", 29, false, 0, 0},
        {"version 28, one reference", 28, true, 1, 1},
        {"version 28, a null reference", 28, true, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        missionmaker::MissionGraph graph;
        kxSpawnBoss& written = c.singleReference ? graph.Add<SingleTargetSpawnBoss>() : graph.Add<kxSpawnBoss>();
        written.bossName = "Rock";
        written.position = {1.0f, 2.0f, 3.0f};
        written.rotation = QuaternionFromAxisAngle(kxVector3::AxisY, 0.5f);
        for (int32_t i = 0; i < c.targetCount; ++i)
            written.targetNodes.push_back(graph.Add<kxSpawnBoss>().GetId());
        EXPECT_EQ(TargetsReadBack(written, graph, c.dataVersion).size(), c.readBack);
    }
}

TEST(SpawnBossNetTest, HostAndClientHaveOneHelicopterThatTheClientFollows)
{
    BuildNodeFactoryTable();
    kxSeedRand(3);
    nettest::Loopback net;
    nettest::Client& client = net.Join();
    ScopedMissionHost host;
    host.serverScene = &net.scene;
    host.hasClient = true;

    BossSide hostSide{net.scene, nullptr};
    BossSide clientSide{client.scene, nullptr};
    kxBossServices hostServices = hostSide.Services();
    hostServices.networkServer = &net.scene;
    kxBossServices clientServices = clientSide.Services();
    clientServices.runsLogic = false;

    // Both machines hold the node and the hunted target under the same ids.
    kxSpawnBoss hostNode, clientNode;
    TargetDummy hostTarget({3000.0f, 0.0f, 0.0f}, {}), clientTarget({3000.0f, 0.0f, 0.0f}, {});
    ASSERT_TRUE(net.scene.AddEntityWithId(&hostNode, 500));
    ASSERT_TRUE(client.scene.AddEntityWithId(&clientNode, 500));
    ASSERT_TRUE(net.scene.AddEntityWithId(&hostTarget, 600));
    ASSERT_TRUE(client.scene.AddEntityWithId(&clientTarget, 600));
    hostNode.bossName = clientNode.bossName = "Chopper";
    hostNode.position = clientNode.position = {0.0f, 300.0f, 0.0f};
    hostNode.targetNodes = clientNode.targetNodes = {600};

    SetGameBossServices(&hostServices);
    int32_t sender = 0;
    hostNode.HandleMessage(kxTriggerMessage_TypeId, &sender, int32_t(sizeof sender), 0);
    const int32_t bossId = hostNode.GetBossId();
    SetGameBossServices(&clientServices);
    ASSERT_TRUE(net.PumpUntil([&] { return client.scene.Find(bossId) != nullptr; }));
    auto* hostChopper = dynamic_cast<kxChopperBoss*>(net.scene.Find(bossId));
    auto* clientChopper = dynamic_cast<kxChopperBoss*>(client.scene.Find(bossId));
    ASSERT_NE(hostChopper, nullptr);
    ASSERT_NE(clientChopper, nullptr);

    // Closing in on the far target: the copy moves as the host's does between the host's
    // states, and never strays further than a tick of flight from it.
    float worst = 0.0f;
    for (int tick = 0; tick < 300; ++tick)
    {
        hostSide.Tick();
        net.PumpOnce();
        clientSide.Tick();
        net.PumpOnce();
        if (tick > 10)
            worst = std::max(worst, VectorLength(clientChopper->GetPosition() - hostChopper->GetPosition()));
    }
    EXPECT_EQ(clientChopper->GetCurrentTarget(), 600);
    EXPECT_LT(VectorLength(hostChopper->GetPosition() - kxVector3{0.0f, 300.0f, 0.0f}), 3000.0f - 1000.0f + 50.0f);
    EXPECT_GT(VectorLength(hostChopper->GetPosition() - kxVector3{0.0f, 300.0f, 0.0f}), 1000.0f);
    EXPECT_LT(worst, kxChopperBoss::kApproachSpeed * kTick * 3.0f);

    // The client fires the host's rockets, and only those.
    size_t hostRockets = 0;
    for (int tick = 0; tick < 900 && hostRockets == 0; ++tick)
    {
        hostSide.Tick();
        clientSide.Tick();
        net.PumpOnce();
        hostRockets = hostSide.Rockets().size();
    }
    ASSERT_GT(hostRockets, 0u);
    EXPECT_TRUE(net.PumpUntil([&] { return clientSide.Rockets().size() == hostRockets; }));
    EXPECT_EQ(clientSide.Rockets().front()->GetShooter().entityId, bossId);

    SetGameBossServices(nullptr);
    net.scene.RemoveEntity(&hostTarget);
    client.scene.RemoveEntity(&clientTarget);
    net.scene.RemoveEntity(&hostNode);
    client.scene.RemoveEntity(&clientNode);
}
