// The volume node: which entities its detectors watch and follow, its subjects, the forwarding
// of entries and exits, its indifference to being switched off, and its fields in a script.
#include "script/triggers/VolumeTrigger.h"

#include "effects/EntityDetector.h"
#include "engine/physics/PhysicsShapes.h"
#include "engine/physics/PhysicsWorld.h"
#include "tests/script/ScriptTestSupport.h"
#include "tests/support/FileFixtures.h"
#include "tools/missionmaker/MissionWriter.h"
#include "world/EntityQueries.h"

#include <gtest/gtest.h>

namespace
{

using missionmaker::MissionGraph;

// Writes "enter <anchor> <entity>" or "leave <anchor> <entity>" into its journal.
class VolumeListener : public RecordingNode
{
    KX_ENTITY_CLASS(VolumeListener, RecordingNode)
public:
    using RecordingNode::RecordingNode;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
    {
        map.On(kxVolumeEnter_Type(), [](ThisClass& self, const kxVolumeEnter& r) {
            self.journal->push_back(self.label.ToNarrow() + " enter " + std::to_string(r.anchorId) + " " +
                                    std::to_string(r.entityId));
        });
        map.On(kxVolumeLeave_Type(), [](ThisClass& self, const kxVolumeLeave& r) {
            self.journal->push_back(self.label.ToNarrow() + " leave " + std::to_string(r.anchorId) + " " +
                                    std::to_string(r.entityId));
        });
    }
};

struct VolumeScene
{
    ScopedMissionHost host;
    kxPhysicsWorld physics;
    Journal journal; // outlives the scene, whose nodes write into it as they go
    OwningScene scene;

    VolumeScene()
    {
        physics.CreateSpace({0.0f, 0.0f, 0.0f}, {100.0f, 100.0f, 100.0f}, 2);
        host.physics = &physics;
    }
    template <typename Node = RecordingNode>
    Node& Add(const char* label, std::vector<int32_t> subjects = {})
    {
        auto* node = new Node(&journal, label);
        node->subjects = std::move(subjects);
        scene.AddEntity(node);
        return *node;
    }
    kxVolumeTrigger& AddVolume()
    {
        auto* volume = new kxVolumeTrigger;
        scene.AddEntity(volume);
        return *volume;
    }
    kxEntityDetector& Detector(int32_t id) { return dynamic_cast<kxEntityDetector&>(*scene.Find(id)); }
};

std::vector<int32_t> WatchedIds(const kxEntityDetector& detector)
{
    std::vector<int32_t> ids;
    for (const kxEntityDetector::Watched& w : detector.GetWatched())
        ids.push_back(w.entityId);
    return ids;
}

TEST(VolumeTriggerTest, WatchesTheSendersSubjectsWithoutWatchNodes)
{
    VolumeScene f;
    RecordingNode& sender = f.Add("sender", {31, 32});
    kxVolumeTrigger& volume = f.AddVolume();
    volume.position = {1.0f, 2.0f, 3.0f};
    volume.radius = 7.0f;

    Trigger(volume, sender.GetId());

    ASSERT_EQ(volume.GetDetectors().size(), 1u);
    kxEntityDetector& detector = f.Detector(volume.GetDetectors()[0]);
    EXPECT_EQ(WatchedIds(detector), (std::vector<int32_t>{31, 32}));
    EXPECT_EQ(detector.GetAnchorId(), 0);
    EXPECT_EQ(detector.GetReceiverId(), volume.GetId());
    EXPECT_EQ(detector.GetSphere().GetRadius(), 7.0f);
    EXPECT_EQ(detector.GetSphere().GetPosition(), (kxVector3{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(detector.GetSphere().GetWorld(), &f.physics);
}

TEST(VolumeTriggerTest, WatchNodesAndFollowNodesChooseWhatIsWatchedAndFollowed)
{
    VolumeScene f;
    RecordingNode& sender = f.Add("sender", {99});
    RecordingNode& watchA = f.Add("watch A", {5});
    RecordingNode& watchB = f.Add("watch B", {6, 7});
    RecordingNode& followA = f.Add("follow A", {4, 8});
    RecordingNode& followB = f.Add("follow B");
    kxVolumeTrigger& volume = f.AddVolume();
    volume.watchNodes = {watchA.GetId(), 4711, watchB.GetId()};
    volume.followNodes = {followA.GetId(), followB.GetId()};
    volume.autoDestroy = 0;

    Trigger(volume, sender.GetId());
    Trigger(volume, sender.GetId()); // a second triggering adds another detector

    ASSERT_EQ(volume.GetDetectors().size(), 2u);
    kxEntityDetector& detector = f.Detector(volume.GetDetectors()[0]);
    EXPECT_EQ(detector.GetAnchorId(), 8);
    EXPECT_EQ(WatchedIds(detector), (std::vector<int32_t>{5, 6, 7}));
}

TEST(VolumeTriggerTest, SubjectsAreTheLiveDetectorsAndReplaceTheList)
{
    VolumeScene f;
    kxVolumeTrigger& volume = f.AddVolume();
    Trigger(volume, 0);
    Trigger(volume, 0);
    const std::vector<int32_t> detectors = volume.GetDetectors();
    f.scene.DeleteEntityById(detectors[0]);

    std::vector<int32_t> subjects{1, 2, 3};
    EXPECT_EQ(GetTriggerTargets(&f.scene, volume.GetId(), subjects, 0), 1);

    EXPECT_EQ(subjects, std::vector<int32_t>{detectors[1]});
    EXPECT_EQ(volume.GetDetectors(), std::vector<int32_t>{detectors[1]});
}

// Each triggering opens volumes: in a ring no more than one firing may make, and firing after
// firing no more than the game holds; each refusal is said once.
TEST(VolumeTriggerTest, TheVolumesItOpensAreBounded)
{
    VolumeScene f;
    kxVolumeTrigger& volume = f.AddVolume();
    RecordingNode& round = f.Add("round");
    round.Links() = {volume.GetId(), round.GetId()};
    {
        kxLogCapture log;
        Trigger(round, 0);
        EXPECT_EQ(volume.GetDetectors().size(), size_t(kMaxCreationsPerFiring));
        EXPECT_EQ(log.CountContaining(u"kxVolumeTrigger: node"), 1);
        EXPECT_EQ(log.CountContaining(u"kxTrigger: the triggers set off from one node"), 1);
    }
    round.Links() = {volume.GetId()};
    kxLogCapture log;
    for (int firing = 0; firing < kxVolumeTrigger::kMaxMissionVolumes; ++firing)
        Trigger(round, 0);
    EXPECT_EQ(volume.GetDetectors().size(), size_t(kxVolumeTrigger::kMaxMissionVolumes));
    EXPECT_EQ(log.CountContaining(u"makes no volume: the game holds 64 volumes that missions made"), 1);
}

TEST(VolumeTriggerTest, ForwardsEntriesAndExitsToTheirLinks)
{
    VolumeScene f;
    VolumeListener& enterA = f.Add<VolumeListener>("enter A");
    VolumeListener& enterB = f.Add<VolumeListener>("enter B");
    VolumeListener& leave = f.Add<VolumeListener>("leave");
    kxVolumeTrigger& volume = f.AddVolume();
    volume.enterLinks = {enterA.GetId(), 4711, enterB.GetId()};
    volume.leaveLinks = {leave.GetId()};

    kxVolumeEnter entered;
    entered.anchorId = 3;
    entered.entityId = 4;
    SendVolumeEnter(&f.scene, volume.GetId(), entered);
    kxVolumeLeave left;
    left.anchorId = 0;
    left.entityId = 9;
    SendVolumeLeave(&f.scene, volume.GetId(), left);

    EXPECT_EQ(f.journal, (Journal{"enter A enter 3 4", "enter B enter 3 4", "leave leave 0 9"}));
}

TEST(VolumeTriggerTest, IsNeverSwitchedOff)
{
    VolumeScene f;
    kxVolumeTrigger& volume = f.AddVolume();
    uint8_t payload = 0;

    EXPECT_EQ(volume.HandleMessage(kxTriggerDisable_Type().id, &payload, 1, 0), 0);
    EXPECT_EQ(volume.Accepts(kxTriggerEnabled_Type().id), 0);
    Trigger(volume, 0);

    EXPECT_EQ(volume.GetDetectors().size(), 1u);
}

TEST(VolumeTriggerTest, FieldsSurviveASavedScriptAndBoxesStillMakeSpheres)
{
    MissionGraph graph;
    auto& volume = graph.Add<kxVolumeTrigger>();
    auto& a = graph.Add<RecordingNode>(nullptr, "a");
    auto& b = graph.Add<RecordingNode>(nullptr, "b");
    volume.shape = kxVolumeTrigger::Box;
    volume.position = {1.5f, -2.0f, 30.0f};
    volume.radius = 42.0f;
    volume.autoDestroy = 0;
    volume.nodeBox[0] = 7;
    volume.nodeBox[15] = 9;
    volume.enterLinks = {a.GetId()};
    volume.leaveLinks = {b.GetId(), a.GetId()};
    volume.watchNodes = {b.GetId()};
    volume.followNodes = {};

    ScopedMissionHost host;
    OwningScene scene;
    std::vector<int32_t> roots;
    ASSERT_TRUE(ReadScriptBytes(scene, graph.Save({volume.GetId()}), roots));
    auto* read = dynamic_cast<kxVolumeTrigger*>(scene.Find(roots.at(0)));
    ASSERT_NE(read, nullptr);

    EXPECT_EQ(read->shape, kxVolumeTrigger::Box);
    EXPECT_EQ(read->position, volume.position);
    EXPECT_EQ(read->radius, 42.0f);
    EXPECT_EQ(read->autoDestroy, 0);
    EXPECT_EQ(read->nodeBox[0], 7);
    EXPECT_EQ(read->nodeBox[15], 9);
    ASSERT_EQ(read->enterLinks.size(), 1u);
    ASSERT_EQ(read->leaveLinks.size(), 2u);
    EXPECT_EQ(read->leaveLinks[1], read->enterLinks[0]);
    EXPECT_EQ(read->watchNodes, std::vector<int32_t>{read->leaveLinks[0]});
    EXPECT_TRUE(read->followNodes.empty());

    Trigger(*read, 0);
    ASSERT_EQ(read->GetDetectors().size(), 1u);
    EXPECT_NE(dynamic_cast<kxEntityDetector*>(scene.Find(read->GetDetectors()[0])), nullptr);
}

} // namespace

namespace
{
// A follow node standing at a pose.
class PosedNode : public RecordingNode
{
    KX_ENTITY_CLASS(PosedNode, RecordingNode)
public:
    using RecordingNode::RecordingNode;
    kxVector3 position;
    kxQuaternion rotation;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
    {
        map.On(kxTriggerOrientation_Type(), [](ThisClass& self, kxTriggerOrientationRecord& pose) {
            pose.position = self.position;
            pose.rotation = self.rotation;
        });
    }
};
} // namespace

TEST(VolumeTriggerTest, TheNodeViewDrawsWhereTheVolumesOpen)
{
    VolumeScene f;
    kxVolumeTrigger& volume = f.AddVolume();
    volume.position = {10.0f, 0.0f, 0.0f};
    EXPECT_EQ(volume.GetMarkerPlaces(), std::vector<kxVector3>{volume.position}) << "no follow nodes: the position";

    // The offset turned by each follow node's pose, then moved; nodes without a pose are skipped.
    PosedNode& turned = f.Add<PosedNode>("turned");
    turned.position = {0.0f, 5.0f, 100.0f};
    turned.rotation = QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, 3.14159265f); // a half turn
    RecordingNode& silent = f.Add("silent");
    volume.followNodes = {silent.GetId(), turned.GetId()};
    const std::vector<kxVector3> places = volume.GetMarkerPlaces();
    ASSERT_EQ(places.size(), 1u);
    EXPECT_NEAR(places[0].x, -10.0f, 1e-4f);
    EXPECT_NEAR(places[0].y, 5.0f, 1e-4f);
    EXPECT_NEAR(places[0].z, 100.0f, 1e-4f);
}
