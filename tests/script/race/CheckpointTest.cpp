// The checkpoint: activation for the sender's cars, passing (one car per tick, in activation
// order), forks, the pass signal and its sound flag, the peers' side, and its file layout
// across the data versions.
#include "script/race/Checkpoint.h"

#include "engine/net/ServerScene.h"
#include "engine/scene/FrameMessages.h"
#include "tests/engine/net/NetTestSupport.h"
#include "tests/script/ScriptCarFixtures.h"
#include "tests/script/ScriptTestSupport.h"
#include "tools/missionmaker/MissionWriter.h"

#include <gtest/gtest.h>

namespace
{

using missionmaker::MissionGraph;

// A single-machine scene for the checkpoint tests. Members are destroyed in reverse order, so the
// entities in owned go first, while the scene they are registered in and the journal they write to
// still exist. Keep owned last.
struct GateScene
{
    ScopedMissionHost host;
    CountingScene scene{100};
    Journal journal;
    std::vector<std::unique_ptr<kxEntity>> owned;

    // The fixture owns the entity and the scene gets a plain pointer. The returned reference stays
    // valid as owned grows, because the vector moves the unique_ptr and not the object behind it.
    template <typename T, typename... Arguments>
    T& Add(Arguments&&... arguments)
    {
        owned.push_back(std::make_unique<T>(std::forward<Arguments>(arguments)...));
        scene.AddEntity(owned.back().get());
        return static_cast<T&>(*owned.back());
    }
    FakeRaceCar& Car(const char* name, const kxVector3& at)
    {
        FakeRaceCar& car = Add<FakeRaceCar>(&journal, name);
        car.position = at;
        return car;
    }
    // A gate of radius 10 at the position.
    kxCheckpoint& Gate(const kxVector3& at)
    {
        kxCheckpoint& gate = Add<kxCheckpoint>();
        gate.position = at;
        // The height plays no part in the radius: counting y would give 2 x sqrt(26), about 10.2,
        // instead of 10.
        gate.gateExtent = {3.0f, 1.0f, 4.0f}; // 2 x |(3, 4)|
        return gate;
    }
    // The subjects are the ids a gate takes as its cars when it is triggered with this node as the
    // sender.
    RecordingNode& Sender(std::vector<int32_t> subjects)
    {
        RecordingNode& node = Add<RecordingNode>(&journal, "sender");
        node.subjects = std::move(subjects);
        return node;
    }
    // The message carries a pointer to the elapsed seconds. A tick of zero seconds still lets a
    // gate pass a car, but its message timer does not run down.
    void Tick(kxEntity& node, float seconds = 1.0f / 75.0f)
    {
        node.HandleMessage(kxUpdate_Type().id, &seconds, sizeof(seconds), 0);
    }
};

std::string Id(const kxEntity& entity)
{
    return std::to_string(entity.GetId());
}

TEST(CheckpointTest, ActivatesForTheSendersCarsAndPassesOneCarPerTick)
{
    GateScene f;
    // Distances of 9, 10 and 11 from the gate test both sides of the radius and the boundary
    // itself, which counts as inside.
    FakeRaceCar& first = f.Car("first", {0.0f, 0.0f, 9.0f});
    FakeRaceCar& second = f.Car("second", {10.0f, 0.0f, 0.0f}); // on the surface
    FakeRaceCar& away = f.Car("away", {11.0f, 0.0f, 0.0f});
    kxCheckpoint& gate = f.Gate({0.0f, 0.0f, 0.0f});
    gate.time = 15.0f;
    RecordingNode& next = f.Add<RecordingNode>(&f.journal, "next");
    // The next node remembers which car it was told about.
    std::vector<int32_t> seen;
    // Asks the gate, the latest sender, for its subject while its links are firing. The ids
    // collect in seen, one for each pass.
    next.onTrigger = [&](RecordingNode& node) { GetTriggerTargets(&f.scene, node.senders.back(), seen, 0); };
    gate.Links() = {next.GetId()};
    // The car out of reach comes first, so it must not hold up those behind it. No entity has the
    // id 4711.
    RecordingNode& sender = f.Sender({away.GetId(), first.GetId(), second.GetId(), 4711});
    EXPECT_EQ(gate.GetGateRadius(), 10.0f);

    Trigger(gate, sender.GetId());
    EXPECT_EQ(f.journal, (Journal{"away add " + Id(gate) + " 15", "first add " + Id(gate) + " 15",
                                  "second add " + Id(gate) + " 15"}));
    f.journal.clear();

    // Two cars are inside at once, so the first two ticks pass one each and the third finds nobody
    // left to pass.
    f.Tick(gate);
    f.Tick(gate);
    f.Tick(gate);

    EXPECT_EQ(f.journal, (Journal{"first del " + Id(gate), "next", "second del " + Id(gate), "next"}));
    EXPECT_EQ(seen, (std::vector<int32_t>{first.GetId(), second.GetId()}));
    // Activation does not check that an id exists: 4711 stays in the list beside the car out of
    // reach, and neither stops the others from passing.
    EXPECT_EQ(gate.GetActiveCars(), (std::vector<int32_t>{away.GetId(), 4711}));
    std::vector<int32_t> subjects;
    GetTriggerTargets(&f.scene, gate.GetId(), subjects, 0);
    EXPECT_TRUE(subjects.empty()) << "the subject is set only while the links fire";
}

TEST(CheckpointTest, PassingOneBranchOfAForkCancelsTheOther)
{
    GateScene f;
    FakeRaceCar& car = f.Car("car", {100.0f, 0.0f, 0.0f});
    kxCheckpoint& a = f.Gate({100.0f, 0.0f, 0.0f});
    kxCheckpoint& b = f.Gate({-100.0f, 0.0f, 0.0f});
    kxCheckpoint& after = f.Gate({500.0f, 0.0f, 0.0f});
    // The link goes one way, from the gate that is passed to the one it cancels. The car is 200
    // units from the other gate, so only this list can clear it there.
    a.alternateLinks = {b.GetId()};
    a.Links() = {after.GetId()};
    RecordingNode& sender = f.Sender({car.GetId()});
    Trigger(a, sender.GetId());
    Trigger(b, sender.GetId());
    f.journal.clear();

    f.Tick(a);

    // The order matters: the car is taken off both branches before the links activate the
    // following gate. The 20 is the default time, as this test sets none.
    EXPECT_EQ(f.journal, (Journal{"car del " + Id(a), "car del " + Id(b), "car add " + Id(after) + " 20"}));
    EXPECT_TRUE(b.GetActiveCars().empty());
    EXPECT_EQ(car.checkpoints, std::vector<int32_t>{after.GetId()});

    // A disabled gate ignores both its activation and a cancellation.
    b.Disable();
    Trigger(b, sender.GetId());
    EXPECT_TRUE(b.GetActiveCars().empty());
}

TEST(CheckpointTest, TheLocalPlayerHearsThePassUnlessTheFinishClearedTheSoundFlag)
{
    GateScene f;
    // Both cars and the gate share one position, so whichever car is activated passes on the next
    // tick.
    FakeRaceCar& player = f.Car("player", {});
    FakeRaceCar& other = f.Car("other", {});
    f.host.localCarId = player.GetId();
    kxCheckpoint& gate = f.Gate({});
    gate.soundName = "Gate.WAV";
    RecordingNode& finish = f.Add<RecordingNode>(&f.journal, "finish");
    gate.Links() = {finish.GetId()};

    // The other car's pass gives nothing.
    Trigger(gate, f.Sender({other.GetId()}).GetId());
    f.Tick(gate);
    EXPECT_TRUE(f.host.sounds.empty());
    EXPECT_EQ(gate.messageTimer, 0.0f);

    // The player's: the sound and the message, which lasts 3 seconds.
    Trigger(gate, f.Sender({player.GetId()}).GetId());
    // With no time elapsed the timer can be seen at its full value of 1. It counts the share left:
    // 1.5 of 3 seconds then leaves 0.5.
    f.Tick(gate, 0.0f);
    EXPECT_EQ(f.host.sounds, std::vector<std::string>{"Gate.WAV"});
    EXPECT_EQ(gate.messageTimer, 1.0f);
    f.Tick(gate, 1.5f);
    EXPECT_NEAR(gate.messageTimer, 0.5f, 1e-6f);

    // The finish gave a sound of its own: this pass is silent and re-arms the flag.
    finish.onTrigger = [&](RecordingNode&) { gate.soundFlag = 0; };
    Trigger(gate, f.Sender({player.GetId()}).GetId());
    f.Tick(gate);
    // The one sound is still that of the earlier pass.
    EXPECT_EQ(f.host.sounds.size(), 1u);
    EXPECT_EQ(gate.soundFlag, 1);
}

TEST(CheckpointTest, PeersFollowTheHostsActivationsAndPasses)
{
    BuildNodeFactoryTable();
    nettest::Loopback net;
    nettest::Client& client = net.Join();
    ScopedMissionHost host;
    // A server scene makes this side the host although it also has a client. The pure client test
    // below sets only hasClient.
    host.serverScene = &net.scene;
    host.hasClient = true;
    Journal journal;
    // Both machines hold the car and the gate under the same ids.
    FakeRaceCar hostCar(&journal, "host car");
    FakeRaceCar clientCar(&journal, "client car");
    kxCheckpoint hostGate;
    kxCheckpoint clientGate;
    // The sender exists only on the host, since the peers are told of the car and the gate by id
    // and do not resolve the sender.
    RecordingNode sender(&journal, "sender");
    sender.subjects = {600};
    ASSERT_TRUE(net.scene.AddEntityWithId(&hostCar, 600));
    ASSERT_TRUE(client.scene.AddEntityWithId(&clientCar, 600));
    ASSERT_TRUE(net.scene.AddEntityWithId(&hostGate, 500));
    ASSERT_TRUE(client.scene.AddEntityWithId(&clientGate, 500));
    ASSERT_TRUE(net.scene.AddEntityWithId(&sender, 501));
    hostGate.gateExtent = clientGate.gateExtent = {3.0f, 0.0f, 4.0f};

    Trigger(hostGate, 501);
    // The message needs time to cross the loopback, so the client's state is polled before it is
    // checked.
    ASSERT_TRUE(net.PumpUntil([&] { return !clientGate.GetActiveCars().empty(); }));
    EXPECT_EQ(clientCar.checkpoints, std::vector<int32_t>{500});

    float tick = 0.01f;
    hostGate.HandleMessage(kxUpdate_Type().id, &tick, sizeof(tick), 0);
    // The client's gate is not ticked here: its list empties only because the host's pass reaches
    // it.
    ASSERT_TRUE(net.PumpUntil([&] { return clientGate.GetActiveCars().empty(); }));

    EXPECT_EQ(hostCar.passed, 1);
    EXPECT_EQ(clientCar.passed, 1);
}

TEST(CheckpointTest, APureClientPassesNoCarByItself)
{
    GateScene f;
    f.host.hasClient = true;
    FakeRaceCar& car = f.Car("car", {});
    kxCheckpoint& gate = f.Gate({});
    RecordingNode& next = f.Add<RecordingNode>(&f.journal, "next");
    gate.Links() = {next.GetId()};
    int32_t carId = car.GetId();
    // Sent twice on purpose: the list keeps duplicates, so it holds two entries for one car.
    gate.HandleMessage(kxTriggerAddCheckpoint_Type().id, &carId, 4, 0);
    gate.HandleMessage(kxTriggerAddCheckpoint_Type().id, &carId, 4, 0);
    // The car stands at the gate, yet this tick leaves both entries in place, because a pure
    // client waits for the host's word.
    f.Tick(gate);
    EXPECT_EQ(gate.GetActiveCars().size(), 2u);

    gate.HandleMessage(kxTriggerDelCheckpoint_Type().id, &carId, 4, 0);

    EXPECT_TRUE(gate.GetActiveCars().empty());
    // One removal message clears each entry of that car and counts a pass for each, hence 2.
    EXPECT_EQ(car.passed, 2);
    EXPECT_TRUE(next.senders.empty()) << "a peer fires no links";
}

TEST(CheckpointTest, FileLayoutAcrossTheDataVersions)
{
    struct Case
    {
        int32_t version;
        float time;
        size_t alternates;
    };
    // Versions 22 and 20 lie below the time gate, so reading must fall back to the default time of
    // 20 and an empty alternate list, whatever the saved node held.
    for (const Case& c :
         {Case{kxScriptDataVersion, 33.0f, 1}, Case{23, 33.0f, 1}, Case{22, 20.0f, 0}, Case{20, 20.0f, 0}})
    {
        SCOPED_TRACE(c.version);
        const bool old = c.version < kxCheckpoint::kTimeGate;
        MissionGraph graph;
        kxCheckpoint& gate = graph.Add<kxCheckpoint>();
        kxCheckpoint& other = graph.Add<kxCheckpoint>();
        gate.position = {1.0f, 2.0f, 3.0f};
        gate.rotation = {0.0f, 0.6f, 0.0f, 0.8f};
        gate.modelName = "Gate.KXM";
        gate.soundName = "Gate.WAV";
        gate.markerName = "Gate.KXT";
        gate.alwaysVisible = 1;
        gate.hidden = 1;
        gate.silent = 1;
        gate.time = 33.0f;
        // For old versions the list stays empty, so its count is written as the zero that the byte
        // search below relies on.
        if (!old)
            gate.alternateLinks = {other.GetId()};
        MissionGraph::Link(gate, other);
        std::vector<uint8_t> bytes = graph.Save({gate.GetId()}, c.version);
        if (old)
        {
            // An editor of that version wrote no time and no alternate list.
            kxMemoryWriteStream fields;
            // The time and the count of alternates lie next to each other in the file. The other
            // gate keeps the default time, so 33 followed by zero picks out this gate's fields.
            fields.WriteFloat(33.0f);
            fields.WriteInt32(0);
            const std::vector<uint8_t>& pattern = fields.Bytes();
            const auto at = std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
            ASSERT_NE(at, bytes.end());
            // Without this cut the reader would take the two extra fields for whatever follows
            // them in the old layout.
            bytes.erase(at, at + static_cast<std::ptrdiff_t>(pattern.size()));
        }
        OwningScene scene;
        std::vector<int32_t> roots;
        ASSERT_TRUE(ReadScriptBytes(scene, bytes, roots));
        auto* read = dynamic_cast<kxCheckpoint*>(scene.Find(roots.at(0)));
        ASSERT_NE(read, nullptr);

        EXPECT_EQ(read->position, gate.position);
        EXPECT_EQ(read->rotation, gate.rotation);
        EXPECT_EQ(read->modelName, kxString("Gate.KXM"));
        EXPECT_EQ(read->soundName, kxString("Gate.WAV"));
        EXPECT_EQ(read->markerName, kxString("Gate.KXT"));
        EXPECT_EQ(read->alwaysVisible, 1);
        EXPECT_EQ(read->hidden, 1);
        EXPECT_EQ(read->silent, 1);
        EXPECT_EQ(read->time, c.time);
        EXPECT_EQ(read->alternateLinks.size(), c.alternates);
        ASSERT_EQ(read->GetLinks().size(), 1u);
        // The linked gate is checked by type and not by id, as the loaded scene may number its
        // nodes differently from the graph.
        EXPECT_NE(dynamic_cast<kxCheckpoint*>(scene.Find(read->GetLinks()[0])), nullptr);
    }
}

} // namespace
