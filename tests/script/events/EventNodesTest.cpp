// The event nodes: the entity-killed event registering with what it watches and firing on
// every kill or once the whole group is dead, with the victim or the killer as subject; the
// enter and leave events fired by a volume node with the entity or the volume's anchor; the
// player-car relay passing volume reports on.
#include "script/events/EntityKilledEvent.h"
#include "script/events/PlayerCarTrigger.h"
#include "script/triggers/VolumeTrigger.h"
#include "tests/script/ScriptTestSupport.h"
#include "vehicles/EntityKilled.h"
#include "world/EntityQueries.h"

#include <gtest/gtest.h>

namespace
{

// Keeps its listeners and tells each when it dies, as cars and characters do.
class Mortal : public kxEntity
{
    KX_ENTITY_CLASS(Mortal, kxEntity)
public:
    void Die(int32_t killerId)
    {
        // Loops over a copy, because a listener that registers again while it handles the report
        // would grow the vector and leave the loop's iterators dangling.
        for (int32_t listener : std::vector<int32_t>(listeners))
        {
            // The killer goes first and the victim second. Die only reports: the entity stays in
            // the scene and keeps its listeners, so a second call would report again.
            kxEntityKilled report{killerId, GetId()};
            SendEntityKilled(GetScene(), listener, report);
        }
    }
    std::vector<int32_t> listeners;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
    {
        // The id is appended without a check for duplicates, so a listener that registers twice
        // gets two reports from one Die.
        map.On(kxAddEntityListener_Type(),
               [](ThisClass& self, const kxEntityListener& add) { self.listeners.push_back(add.listenerId); });
    }
};

struct KillRig
{
    // Ids are read only after all six entities have been added to the scene, which is why the
    // subjects and the link are filled in after the loop.
    KillRig()
    {
        for (kxEntity* entity : std::initializer_list<kxEntity*>{&a, &b, &loner, &creator, &event, &next})
            scene.AddEntity(entity);
        creator.subjects = {a.GetId(), b.GetId()};
        event.Links() = {next.GetId()};
    }
    // Runs before any member is destroyed, so the scene and the entities are all still alive while
    // they are taken apart, in the reverse of the order they were added.
    ~KillRig()
    {
        for (kxEntity* entity : std::initializer_list<kxEntity*>{&next, &event, &creator, &loner, &b, &a})
            scene.RemoveEntity(entity);
    }

    // Declared first and so destroyed last, after the entities that were added to it. The journal
    // likewise stands before the two nodes that hold a pointer to it.
    CountingScene scene{100};
    Mortal a, b, loner;
    Journal journal;
    RecordingNode creator{&journal, "creator"};
    kxEntityKilledEvent event;
    RecordingNode next{&journal, "next"};
};

TEST(EntityKilledEventTest, TheLastOfAGroupFiresOnceWithItsKillerAsSubject)
{
    KillRig rig;
    rig.event.subjectMode = kxEntityKilledEvent::Killer;
    rig.event.fireMode = kxEntityKilledEvent::AllKilled;
    EXPECT_TRUE(Subjects(rig.event).empty()) << "no subject before the first kill";
    // The creator is not watched itself here. The event asks it for its subjects and registers
    // with a and b, as their listener lists show.
    Trigger(rig.event, rig.creator.GetId());
    EXPECT_EQ(rig.a.listeners, std::vector<int32_t>{rig.event.GetId()});
    EXPECT_EQ(rig.b.listeners, std::vector<int32_t>{rig.event.GetId()});
    EXPECT_TRUE(rig.journal.empty()) << "registering fires nothing";

    rig.a.Die(501);
    // The subject follows each kill at once, even while the group is incomplete: 501 can be read
    // although b is still alive and nothing has fired.
    EXPECT_EQ(Subjects(rig.event), std::vector<int32_t>{501});
    EXPECT_TRUE(rig.journal.empty());
    rig.b.Die(502);
    EXPECT_EQ(rig.journal, Journal{"next"});
    EXPECT_EQ(rig.next.senders, std::vector<int32_t>{rig.event.GetId()});
    // The second killer replaces the first instead of joining it, so a node reading the subject on
    // firing finds only 502.
    EXPECT_EQ(Subjects(rig.event), std::vector<int32_t>{502});
}

TEST(EntityKilledEventTest, EveryKillFiresWithTheVictimAndAWatchableSenderIsWatchedItself)
{
    KillRig rig;
    // The loner accepts listeners, so as sender it is watched directly. The mode fields keep their
    // defaults, which this test shows to be firing on each kill with the victim as subject.
    Trigger(rig.event, rig.loner.GetId());
    EXPECT_EQ(rig.loner.listeners, std::vector<int32_t>{rig.event.GetId()});
    EXPECT_EQ(rig.event.GetWatched(), std::vector<int32_t>{rig.loner.GetId()});
    // A second trigger adds to the watch list and does not replace it: the event now watches the
    // loner, a and b.
    Trigger(rig.event, rig.creator.GetId());
    rig.a.Die(7);
    rig.loner.Die(7);
    EXPECT_EQ(rig.journal, (Journal{"next", "next"}));
    EXPECT_EQ(Subjects(rig.event), std::vector<int32_t>{rig.loner.GetId()});
    // A reported victim leaves the list. From loner, a and b, the death of a leaves loner and b,
    // and the loner's death leaves b.
    EXPECT_EQ(rig.event.GetWatched(), std::vector<int32_t>{rig.b.GetId()});
}

TEST(EntityKilledEventTest, DisabledItRegistersButIgnoresKillsAndTwiceListedNeedsTwoReports)
{
    KillRig rig;
    rig.event.fireMode = kxEntityKilledEvent::AllKilled;
    // Disabling stops the reaction to kills but not the registering, so the trigger below still
    // reaches a's listener list.
    rig.event.Disable();
    Trigger(rig.event, rig.creator.GetId());
    EXPECT_EQ(rig.a.listeners.size(), 1u);
    rig.a.Die(1);
    // The ignored report leaves no trace in the subject either, although a has died and has told
    // the event so.
    EXPECT_TRUE(Subjects(rig.event).empty());

    rig.event.Enable();
    Trigger(rig.event, rig.creator.GetId()); // each car listed twice now (a three times)
    rig.b.Die(2);
    EXPECT_TRUE(rig.journal.empty()) << "b reported once but listed twice";
    EXPECT_EQ(Subjects(rig.event), std::vector<int32_t>{rig.b.GetId()});
}

TEST(VolumeEventTest, AVolumeNodePassesEnteringAndLeavingToTheEventsWithTheChosenSubject)
{
    CountingScene scene{100};
    Journal journal;
    kxVolumeTrigger volume;
    kxEnterEvent enter;
    kxLeaveEvent leave;
    RecordingNode afterEnter{&journal, "entered"}, afterLeave{&journal, "left"};
    for (kxEntity* entity : std::initializer_list<kxEntity*>{&volume, &enter, &leave, &afterEnter, &afterLeave})
        scene.AddEntity(entity);
    volume.enterLinks = {enter.GetId()};
    volume.leaveLinks = {leave.GetId()};
    enter.Links() = {afterEnter.GetId()};
    leave.Links() = {afterLeave.GetId()};
    // Only the leave event is switched to the anchor. The enter event keeps its default and names
    // the entity that entered.
    leave.subjectMode = kxVolumeEvent::VolumeAnchor;

    Trigger(enter, 0);
    EXPECT_TRUE(journal.empty()) << "triggering an event node does nothing";
    EXPECT_TRUE(Subjects(enter).empty());

    kxVolumeEnter in;
    in.anchorId = 0;
    in.entityId = 33;
    // The report goes to the volume node, not to the event. The volume passes it along enterLinks,
    // and the event then fires its own links.
    SendVolumeEnter(&scene, volume.GetId(), in);
    kxVolumeLeave out;
    out.anchorId = 0; // a volume that follows nothing
    out.entityId = 33;
    SendVolumeLeave(&scene, volume.GetId(), out);
    EXPECT_EQ(journal, (Journal{"entered", "left"}));
    EXPECT_EQ(Subjects(enter), std::vector<int32_t>{33});
    // An anchor of 0 gives an empty list, not a list holding 0, and the event still fires, as the
    // journal shows.
    EXPECT_TRUE(Subjects(leave).empty()) << "the anchor of a fixed volume is no one";
    EXPECT_EQ(afterEnter.senders, std::vector<int32_t>{enter.GetId()});

    out.anchorId = 44;
    enter.Disable();
    SendVolumeEnter(&scene, volume.GetId(), in);
    SendVolumeLeave(&scene, volume.GetId(), out);
    // Both reports were sent again, but the disabled enter event stayed quiet, so only a second
    // "left" is added.
    EXPECT_EQ(journal, (Journal{"entered", "left", "left"}));
    EXPECT_EQ(Subjects(leave), std::vector<int32_t>{44});
    for (kxEntity* entity : std::initializer_list<kxEntity*>{&afterLeave, &afterEnter, &leave, &enter, &volume})
        scene.RemoveEntity(entity);
}

TEST(VolumeEventTest, APlayerCarRelayPassesEachReportUnchangedToTheNodesOfItsListInOrder)
{
    CountingScene scene{100};
    Journal journal;
    kxPlayerCarTrigger relay;
    kxEnterEvent first, second;
    kxLeaveEvent leave;
    RecordingNode afterFirst{&journal, "first"}, afterSecond{&journal, "second"}, afterLeave{&journal, "left"};
    // One list serves for adding and, walked backwards at the end, for removing, so the two orders
    // cannot drift apart.
    const std::initializer_list<kxEntity*> all{&relay, &first, &second, &leave, &afterFirst, &afterSecond, &afterLeave};
    for (kxEntity* entity : all)
        scene.AddEntity(entity);
    first.Links() = {afterFirst.GetId()};
    second.Links() = {afterSecond.GetId()};
    leave.Links() = {afterLeave.GetId()};
    leave.subjectMode = kxVolumeEvent::VolumeAnchor;
    // A node that is gone is passed over; the near list hears nothing from the volume reports.
    relay.enterLinks = {second.GetId(), 999, first.GetId()};
    relay.leaveLinks = {leave.GetId()};
    // The first event sits in both the enter and the near list. If an enter report also went down
    // the near list, "first" would appear twice in the journal.
    relay.nearLinks = {first.GetId()};

    Trigger(relay, 0);
    EXPECT_TRUE(journal.empty()) << "the relay ignores a trigger";

    kxVolumeEnter in;
    in.anchorId = 0;
    in.entityId = 33;
    SendVolumeEnter(&scene, relay.GetId(), in);
    // The order comes from enterLinks, where second stands before first, and not from the order in
    // which the nodes joined the scene.
    EXPECT_EQ(journal, (Journal{"second", "first"}));
    EXPECT_EQ(Subjects(first), std::vector<int32_t>{33});
    EXPECT_EQ(Subjects(second), std::vector<int32_t>{33});

    kxVolumeLeave out;
    out.anchorId = 44;
    out.entityId = 33;
    SendVolumeLeave(&scene, relay.GetId(), out);
    EXPECT_EQ(journal, (Journal{"second", "first", "left"}));
    // The leave event reads the anchor, so 44 here proves that the relay kept anchorId and did not
    // put its own id or the entity's 33 in its place.
    EXPECT_EQ(Subjects(leave), std::vector<int32_t>{44}) << "the report arrives as the volume sent it";
    for (auto it = std::rbegin(all); it != std::rend(all); ++it)
        scene.RemoveEntity(*it);
}

} // namespace
