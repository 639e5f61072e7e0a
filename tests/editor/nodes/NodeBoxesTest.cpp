// The boxes of the logic, volume, car, staging, flow, people and race nodes: what a new node
// shows, which links each kind takes and where they go, and the poses taken from the game window.
#include "editor/EditNodeBase.h"
#include "editor/EditNodeFactory.h"
#include "editor/nodes/EditNodeTable.h"
#include "editor/nodes/NodeRow.h"
#include "engine/net/ServerScene.h"
#include "script/actions/ModifyPed.h"
#include "script/create/CreateCamera.h"
#include "script/create/CreateCharacter.h"
#include "script/create/CreatePed.h"
#include "script/create/CreateSound.h"
#include "script/items/ControlItem.h"
#include "script/multiplayer/MPAction.h"
#include "script/race/Checkpoint.h"
#include "script/spawn/CreateAIDriver.h"
#include "script/spawn/CreateCar.h"
#include "script/spawn/SpawnBoss.h"
#include "script/triggers/CompareTrigger.h"
#include "script/triggers/TriggerTarget.h"
#include "script/triggers/VolumeTrigger.h"
#include "tests/editor/EditorTestSupport.h"
#include "world/WorldMessages.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// Nodes made by their classes' factories, in one scene (so links have ids to point at).
struct Nodes
{
    // Members are destroyed in reverse order, so the boxes go before the scene they were added to,
    // and the destructor below has to empty the scene first.
    kxServerScene scene;
    // Owns the boxes. Each sits behind its own pointer, so a reference returned by Make stays good
    // when a later Make makes the vector grow.
    std::vector<std::unique_ptr<CGraphItem>> boxes;

    // Finds the class by name in the editor's table, makes a box through its factory, keeps it and
    // puts its game node in the scene. The name must be one FindEditNodeClass knows, as the entry
    // is used straight after the check. The reference lasts as long as this Nodes.
    CGraphItem& Make(const char* editClass)
    {
        const kxEditClassEntry* entry = FindEditNodeClass(editClass);
        EXPECT_NE(entry, nullptr) << editClass;
        boxes.push_back(entry->makeFactory()->CreateBare());
        scene.AddEntity(boxes.back()->GetGameNode());
        return *boxes.back();
    }
    // Runs before the members are destroyed, so the scene is left with no pointer to a node that
    // dies with its box.
    ~Nodes()
    {
        for (auto& box : boxes)
            scene.RemoveEntity(box->GetGameNode());
    }
};

// An unchecked cast: the caller must name the game class that the box really edits, since a wrong
// one is not noticed here.
template <typename Game>
Game& GameOf(CGraphItem& box)
{
    return static_cast<Game&>(*box.GetGameNode());
}

// Copies the summary out as plain strings so that a whole box can be compared at once. The text is
// what the box last built: a test that writes a node's fields directly calls RefreshSummary before
// it reads the lines.
std::vector<std::string> Lines(CGraphItem& item)
{
    std::vector<std::string> lines;
    const BoxTextLines& summary = dynamic_cast<kxEditNodeBase&>(item).Summary();
    for (int i = 0; i < summary.LineCount(); ++i)
        lines.push_back(summary.Line(i).ToNarrow());
    return lines;
}

// The two colours a box can have in this table. The defaults test also picks the expected selected
// colour by comparing with kTrigger.
const QColor kTrigger(255, 155, 155);
const QColor kAction(155, 155, 255);

// Makes one box of each class in a single scene and compares what it shows before anything is set:
// title, summary lines, height, both colours and whether its links skip the target's check.
TEST(NodeBoxesTest, NewNodesShowTheirDefaults)
{
    struct Case
    {
        const char* editClass;
        const char* title;
        std::vector<std::string> lines;
        QColor colour;
        bool noAcceptCheck;
    };
    // An empty string is still a line: {""} means one blank line, not none, and it counts towards
    // the height. An empty title is likewise expected as it stands.
    const std::vector<Case> cases = {
        {"kxEditTimeTrigger", "Time Trigger", {"Time: 0.00"}, kTrigger, false},
        {"kxEditCountTrigger", "Count Trigger", {"Operation: <", "Initial Count: 0", "Max Count: 0"}, kTrigger, false},
        {"kxEditKeyTrigger", "Key Trigger", {"Type: ToDo", "KeyCount: ToDo"}, kTrigger, false},
        {"kxEditRandomTrigger", "Random Trigger", {"Count = 1"}, kTrigger, false},
        {"kxEditDummyTrigger", "Dummy Trigger", {""}, kTrigger, false},
        {"kxEditDelayTrigger", "Delay Trigger", {""}, kTrigger, false},
        {"kxEditResetTrigger", "Reset Trigger", {""}, kAction, true},
        {"kxEditEnableTrigger", "Enable Trigger", {""}, kAction, true},
        {"kxEditDisableTrigger", "Disable Trigger", {""}, kAction, true},
        {"kxEditVolumeTrigger", "Volume Trigger", {"Radius: 10.00", "Auto destroy : True"}, kTrigger, false},
        {"kxEditEnterEvent", "", {"Refer target = False"}, kAction, false},
        {"kxEditLeaveEvent", "", {"Refer target = False"}, kAction, false},
        {"kxEditCreateCarTrigger", "", {"Type: "}, kAction, false},
        {"kxEditCreateAIDriverTrigger", "", {"Random spawn: False", "Random respawn: False", "Follow path: False"}, kAction, false},
        {"kxEditCreateDriverTrigger", "Create Driver Trigger", {""}, kAction, false},
        {"kxEditCreateCameraTrigger", "", {"Mode: 13", "", ""}, kAction, false},
        {"kxEditCreateSound", "Create Sound", {"", "Spatial = False", "Looped = False"}, kAction, false},
        {"kxEditCreatePed", "", {"Type: ", "Mode: Idle"}, kAction, false},
        {"kxEditModifyPed", "", {"Mode: Idle"}, kAction, true},
        {"kxEditCreateCharacter", "", {""}, kAction, true},
        {"kxEditGiveItem", "", {"Nothing"}, kAction, true},
        {"kxEditControlItem", "", {"Weapon", "Start"}, kAction, true},
        {"kxEditSpawnBoss", "", {"Chopper"}, kAction, false},
        {"kxEditTriggerTarget", "", {""}, kAction, false},
        {"kxEditScreenImage", "", {"Image: ", "Wait: 10000.00"}, kAction, false},
        {"kxEditTimeScalar", "", {"Scalar = 1.00", "Wait = 10.00"}, kAction, true},
        {"kxEditScriptClean", "Reset Trigger", {"CleanWorld = True"}, kAction, true},
        {"kxEditScriptLink", "", {""}, kAction, true},
        {"kxEditScriptParameter", "", {""}, kAction, false},
        {"kxEditCompareTrigger", "Compare Trigger", {"Operation: ==", "", ""}, kTrigger, false},
        {"kxEditEntityKilledEvent", "", {"Refer killer = False"}, kAction, false},
        {"kxEditEntityCache", "", {"", ""}, kAction, true},
        {"kxEditMPCreateCar", "", {"RandomLocations = False"}, kAction, false},
        {"kxEditMPAction", "", {"Add score"}, kAction, true},
        {"kxEditMPScoreMenu", "", {""}, kAction, false},
        {"kxEditCheckpoint", "", {"Time = 20.00", "Hidden = False"}, kAction, true},
    };
    // Ties the table to the editor's own: a node row added without a case here fails. Only the
    // counts are compared, so a case listed twice could hide one left out.
    EXPECT_EQ(cases.size(), EditNodeRows().size()) << "a case for every row";
    Nodes nodes;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.editClass);
        CGraphItem& box = nodes.Make(c.editClass);
        EXPECT_EQ(box.GetTitle().ToNarrow(), c.title);
        EXPECT_EQ(Lines(box), c.lines);
        // 16 for each summary line, 16 more whether or not there is a title, and 5 over. One line
        // gives 16 * 2 + 5 = 37, as for the time trigger; three lines give 16 * 4 + 5 = 69, as for
        // the count trigger.
        EXPECT_EQ(box.GetSize().height, 16 * (int(c.lines.size()) + 1) + 5);
        EXPECT_EQ(box.GetColour(), c.colour);
        // Selecting a box takes one part of its colour to zero: blue for a trigger, 255,155,155 to
        // 255,155,0, and red for an action, 155,155,255 to 0,155,255.
        EXPECT_EQ(box.GetSelectedColour(), c.colour == kTrigger ? QColor(255, 155, 0) : QColor(0, 155, 255));
        EXPECT_EQ(box.NoAcceptCheck(), c.noAcceptCheck);
    }
}

// A Normal link from a volume has two possible lists, and the class of the node at its far end
// decides which. Adding, gathering, testing and removing must all agree on that choice, so each is
// tried on the same links.
TEST(NodeBoxesTest, VolumeLinksGoToTheEventListsByTheTargetsClass)
{
    Nodes nodes;
    CGraphItem& volume = nodes.Make("kxEditVolumeTrigger");
    CGraphItem& enter = nodes.Make("kxEditEnterEvent");
    CGraphItem& leave = nodes.Make("kxEditLeaveEvent");
    CGraphItem& time = nodes.Make("kxEditTimeTrigger");
    CGraphItem& reset = nodes.Make("kxEditResetTrigger");
    auto& v = GameOf<kxVolumeTrigger>(volume);

    EXPECT_TRUE(volume.CanLinkTo(&enter, Normal));
    // The kind matters as well as the class: the time trigger is refused as a Normal link, being
    // no event, yet taken as a Subject.
    EXPECT_FALSE(volume.CanLinkTo(&time, Normal));
    EXPECT_TRUE(volume.CanLinkTo(&time, Subject));
    EXPECT_FALSE(volume.HasLinkKind(Alternate));
    volume.AddLink(&enter, Normal);
    volume.AddLink(&leave, Normal);
    volume.AddLink(&time, Subject);
    volume.AddLink(&reset, Target);
    EXPECT_EQ(v.enterLinks, std::vector<int32_t>{enter.GetNodeId()});
    EXPECT_EQ(v.leaveLinks, std::vector<int32_t>{leave.GetNodeId()});
    EXPECT_EQ(v.watchNodes, std::vector<int32_t>{time.GetNodeId()});
    EXPECT_EQ(v.followNodes, std::vector<int32_t>{reset.GetNodeId()});
    // The two event lists are gathered as one Normal list, the enter links first and the leave
    // links after them.
    EXPECT_EQ(volume.GatherLinkIds(Normal), (std::vector<int32_t>{enter.GetNodeId(), leave.GetNodeId()}));
    // The link to the leave node is already held, so it is not new, although it sits in the second
    // of the two lists.
    EXPECT_FALSE(volume.IsNewLink(&leave, Normal));
    // Removal has to reach the leave list and must not touch the enter list, which is checked
    // again below.
    volume.RemoveLink(&leave, Normal);
    EXPECT_TRUE(v.leaveLinks.empty());
    EXPECT_EQ(v.enterLinks, std::vector<int32_t>{enter.GetNodeId()});

    // Events take Normal links from volumes only; the reset node does not ask.
    EXPECT_TRUE(enter.CanAcceptLink(&volume, Normal));
    EXPECT_FALSE(enter.CanAcceptLink(&time, Normal));
    EXPECT_FALSE(leave.CanAcceptLink(&reset, Normal));
    EXPECT_TRUE(enter.CanAcceptLink(&time, Subject));
    EXPECT_TRUE(reset.NoAcceptCheck());
    EXPECT_FALSE(time.NoAcceptCheck());
}

// The kinds a box offers, and where a link of each goes (a list, an id field, or nowhere).
TEST(NodeBoxesTest, LinkKindsGoWhereTheirNodesKeepThem)
{
    Nodes nodes;
    // Two plain nodes that serve only as far ends. With two different ids a test can tell a
    // replaced link from a kept one, and one list from another.
    CGraphItem& a = nodes.Make("kxEditDummyTrigger");
    CGraphItem& b = nodes.Make("kxEditDummyTrigger");
    const int32_t idA = a.GetNodeId();
    const int32_t idB = b.GetNodeId();

    // Single id fields that take a link only while empty.
    struct FieldCase
    {
        const char* editClass;
        LinkKind kind;
        // Reads the id field out of the game node, so that one loop can check classes whose fields
        // have different names.
        std::function<int32_t(CGraphItem&)> field;
    };
    const std::vector<FieldCase> fields = {
        {"kxEditCreateCameraTrigger", Subject, [](CGraphItem& n) { return GameOf<kxCreateCamera>(n).targetNode; }},
        {"kxEditCreateSound", Subject, [](CGraphItem& n) { return GameOf<kxCreateSound>(n).attachNode; }},
        {"kxEditCreatePed", Target, [](CGraphItem& n) { return GameOf<kxCreatePed>(n).targetNode; }},
        {"kxEditControlItem", Target, [](CGraphItem& n) { return GameOf<kxControlItem>(n).aimNode; }},
        {"kxEditMPAction", Target, [](CGraphItem& n) { return GameOf<kxMPAction>(n).subjectNode; }},
        {"kxEditTriggerTarget", Subject, [](CGraphItem& n) { return GameOf<kxTriggerTarget>(n).attachNode; }},
    };
    for (const FieldCase& c : fields)
    {
        SCOPED_TRACE(c.editClass);
        CGraphItem& node = nodes.Make(c.editClass);
        // The round each field goes through: offered while it is 0, filled with a's id, no longer
        // offered, then set back to 0 by the removal and offered again. Zero therefore means no
        // link.
        EXPECT_TRUE(node.HasLinkKind(c.kind));
        node.AddLink(&a, c.kind);
        EXPECT_EQ(c.field(node), idA);
        EXPECT_FALSE(node.HasLinkKind(c.kind));
        node.RemoveLink(&a, c.kind);
        EXPECT_EQ(c.field(node), 0);
        EXPECT_TRUE(node.HasLinkKind(c.kind));
    }

    // A boss's Subject link replaces the one before; its Target links make a list.
    CGraphItem& boss = nodes.Make("kxEditSpawnBoss");
    boss.AddLink(&a, Subject);
    // Unlike the fields above, this one is still offered when filled, so the second link
    // overwrites the first and idB is left.
    EXPECT_TRUE(boss.HasLinkKind(Subject));
    boss.AddLink(&b, Subject);
    EXPECT_EQ(GameOf<kxSpawnBoss>(boss).spareNode, idB);
    boss.AddLink(&a, Target);
    boss.AddLink(&b, Target);
    EXPECT_EQ(GameOf<kxSpawnBoss>(boss).targetNodes, (std::vector<int32_t>{idA, idB}));

    // Modify Ped: a Target reference replaced by a new link, Alternate offered and kept nowhere.
    CGraphItem& modify = nodes.Make("kxEditModifyPed");
    modify.AddLink(&a, Target);
    modify.AddLink(&b, Target);
    modify.AddLink(&a, Subject);
    modify.AddLink(&a, Alternate);
    EXPECT_EQ(GameOf<kxModifyPed>(modify).targetNode, idB);
    EXPECT_EQ(GameOf<kxModifyPed>(modify).pedestrianNodes, std::vector<int32_t>{idA});
    EXPECT_TRUE(modify.HasLinkKind(Alternate));
    // Adding the Alternate link is accepted without effect, so gathering that kind finds nothing
    // even though the box goes on offering it.
    EXPECT_TRUE(modify.GatherLinkIds(Alternate).empty());

    // The camera and the computer driver offer kinds they keep nowhere.
    CGraphItem& camera = nodes.Make("kxEditCreateCameraTrigger");
    CGraphItem& ai = nodes.Make("kxEditCreateAIDriverTrigger");
    for (CGraphItem* node : {&camera, &ai})
    {
        EXPECT_TRUE(node->HasLinkKind(Alternate));
        node->AddLink(&a, Alternate);
        EXPECT_TRUE(node->GatherLinkIds(Alternate).empty());
    }
    EXPECT_TRUE(camera.HasLinkKind(Target));
    camera.AddLink(&a, Target);
    // The camera's targetNode is filled by a Subject link, as the field cases show. A Target link
    // must leave it at 0 despite the likeness of the names.
    EXPECT_EQ(GameOf<kxCreateCamera>(camera).targetNode, 0);
    // For the computer driver both kinds are kept, each in its own list: Target links in targets,
    // Subject links in sources.
    ai.AddLink(&a, Target);
    ai.AddLink(&b, Subject);
    EXPECT_EQ(GameOf<kxCreateAIDriver>(ai).targets, std::vector<int32_t>{idA});
    EXPECT_EQ(GameOf<kxCreateAIDriver>(ai).sources, std::vector<int32_t>{idB});

    // Kinds a box does not offer.
    struct NotOffered
    {
        const char* editClass;
        std::vector<LinkKind> kinds;
    };
    for (const NotOffered& c : std::vector<NotOffered>{{"kxEditCreateDriverTrigger", {Target, Alternate}},
                                                      {"kxEditEntityCache", {Subject, Target, Alternate}},
                                                      {"kxEditCreateCarTrigger", {Subject, Target, Alternate}},
                                                      {"kxEditTimeTrigger", {Subject, Target, Alternate}},
                                                      {"kxEditCheckpoint", {Subject, Target}},
                                                      {"kxEditGiveItem", {Target, Alternate}}})
    {
        SCOPED_TRACE(c.editClass);
        CGraphItem& node = nodes.Make(c.editClass);
        for (LinkKind kind : c.kinds)
            EXPECT_FALSE(node.HasLinkKind(kind)) << kind;
        // Shows that the box does offer links, so the refusals above are about the kinds and not
        // about a box that takes nothing.
        EXPECT_TRUE(node.HasLinkKind(Normal));
    }

    // The compare node keeps each kind in a list of its own.
    CGraphItem& compare = nodes.Make("kxEditCompareTrigger");
    // The two nodes take turns over the four kinds, so a link stored in the list of the kind next
    // to it would show the wrong id.
    compare.AddLink(&a, Normal);
    compare.AddLink(&b, Subject);
    compare.AddLink(&a, Target);
    compare.AddLink(&b, Alternate);
    const auto& k = GameOf<kxCompareTrigger>(compare);
    EXPECT_EQ(k.GetLinks(), std::vector<int32_t>{idA});
    EXPECT_EQ(k.firstNodes, std::vector<int32_t>{idB});
    EXPECT_EQ(k.secondNodes, std::vector<int32_t>{idA});
    EXPECT_EQ(k.elseLinks, std::vector<int32_t>{idB});

    // The checkpoint refuses Subject and Target in the table above but does keep Alternate links,
    // in a list apart from its Normal ones.
    CGraphItem& checkpoint = nodes.Make("kxEditCheckpoint");
    checkpoint.AddLink(&a, Alternate);
    EXPECT_EQ(GameOf<kxCheckpoint>(checkpoint).alternateLinks, std::vector<int32_t>{idA});
}

// Poses from the game window arrive as kxTriggerSendOrientation through the node's dispatch.
TEST(NodeBoxesTest, PlacedNodesTakeWhatTheyNeedOfThePose)
{
    Nodes nodes;
    kxTriggerSendOrientation pose;
    pose.position = kxVector3(10.0f, 20.0f, 30.0f);
    pose.orientation = kxQuaternion(0.0f, 0.6f, 0.0f, 0.8f);
    // Sends a copy of the pose with its own place flag, so one call's flag does not carry over to
    // the next. The pose is captured by reference: a change made to it further down is what later
    // calls send. Returns the handler's result, 1 where the tests check that the pose was taken.
    auto send = [&](CGraphItem& node, uint8_t place) {
        kxTriggerSendOrientation sent = pose;
        sent.place = place;
        return node.GetGameNode()->HandleMessage(kxTriggerSendOrientation_TypeId, &sent, sizeof(sent), 0);
    };
    // Compares part by part with a small tolerance, as some rotations are computed. A quaternion
    // and its negative are the same turn but count as different here, so the sign must match too.
    auto same = [](const kxQuaternion& a, const kxQuaternion& b) {
        return std::fabs(a.x - b.x) < 1e-6f && std::fabs(a.y - b.y) < 1e-6f && std::fabs(a.z - b.z) < 1e-6f &&
               std::fabs(a.w - b.w) < 1e-6f;
    };

    CGraphItem& volume = nodes.Make("kxEditVolumeTrigger");
    EXPECT_EQ(send(volume, 1), 1);
    EXPECT_EQ(GameOf<kxVolumeTrigger>(volume).position, pose.position);
    // The pose carries no radius, so the default of 10 has to survive the placing.
    EXPECT_EQ(GameOf<kxVolumeTrigger>(volume).radius, 10.0f);

    CGraphItem& sound = nodes.Make("kxEditCreateSound");
    send(sound, 0);
    EXPECT_EQ(GameOf<kxCreateSound>(sound).position, pose.position);

    // Car, character, boss, target point and checkpoint: position and rotation as sent; the
    // summary stays.
    for (const char* editClass :
         {"kxEditCreateCarTrigger", "kxEditCreateCharacter", "kxEditSpawnBoss", "kxEditTriggerTarget", "kxEditCheckpoint"})
    {
        SCOPED_TRACE(editClass);
        CGraphItem& node = nodes.Make(editClass);
        const std::vector<std::string> lines = Lines(node);
        EXPECT_EQ(send(node, 0), 1);
        EXPECT_EQ(Lines(node), lines);
        kxEntity& game = *node.GetGameNode();
        // Position and rotation are read through each node's own class. A class name added to the
        // loop needs a branch below as well, or nothing is copied for it.
        struct
        {
            kxVector3 position;
            kxQuaternion rotation;
        } where;
        if (auto* car = dynamic_cast<kxCreateCar*>(&game))
            where = {car->position, car->rotation};
        else if (auto* character = dynamic_cast<kxCreateCharacter*>(&game))
            where = {character->position, character->rotation};
        else if (auto* boss = dynamic_cast<kxSpawnBoss*>(&game))
            where = {boss->position, boss->rotation};
        else if (auto* target = dynamic_cast<kxTriggerTarget*>(&game))
            where = {target->position, target->rotation};
        else if (auto* checkpoint = dynamic_cast<kxCheckpoint*>(&game))
            where = {checkpoint->position, checkpoint->rotation};
        EXPECT_EQ(where.position, pose.position);
        EXPECT_TRUE(same(where.rotation, pose.orientation));
    }

    // The camera: the start pose with the flag clear, the end pose with it set, the rotation's
    // axis negated; the end pose not given yet follows the start (GamePlacementTest has the rest).
    CGraphItem& camera = nodes.Make("kxEditCreateCameraTrigger");
    auto& k = GameOf<kxCreateCamera>(camera);
    send(camera, 0);
    EXPECT_EQ(k.startPosition, pose.position);
    // Negating the axis of a unit quaternion gives the opposite turn: 0, 0.6, 0, 0.8 as sent is
    // stored as 0, -0.6, 0, 0.8.
    EXPECT_TRUE(same(k.startRotation, kxQuaternion(0.0f, -0.6f, 0.0f, 0.8f)));
    EXPECT_EQ(k.endPosition, pose.position);
    // A second position, so that the end pose can be told from the start. It stays in the shared
    // pose and is also what the pedestrian below is sent.
    pose.position = kxVector3(1.0f, 2.0f, 3.0f);
    send(camera, 1);
    EXPECT_EQ(k.endPosition, pose.position);
    // Once the end has been given, the two part: the start keeps the first position sent.
    EXPECT_EQ(k.startPosition, kxVector3(10.0f, 20.0f, 30.0f));

    // The pedestrian turns half round about the vertical to face the camera.
    CGraphItem& ped = nodes.Make("kxEditCreatePed");
    send(ped, 0);
    // The rotation sent is about 73.7 degrees round the vertical, so half a turn more leaves about
    // 253.7. Both turns share one axis, so their order makes no difference.
    kxQuaternion turned = pose.orientation;
    QuaternionRotateAxisAngle(turned, kxVector3(0.0f, 1.0f, 0.0f), 3.1415927f);
    EXPECT_EQ(GameOf<kxCreatePed>(ped).position, pose.position);
    EXPECT_TRUE(same(GameOf<kxCreatePed>(ped).rotation, turned));

    // Nodes without a pose do not take the message.
    CGraphItem& time = nodes.Make("kxEditTimeTrigger");
    EXPECT_FALSE(time.GetGameNode()->Accepts(kxTriggerSendOrientation_TypeId));
}

// Names looked up by an index read from a file: an index outside the list shows nothing.
TEST(NodeBoxesTest, IndicesOutsideTheirListsShowNoName)
{
    Nodes nodes;
    CGraphItem& ped = nodes.Make("kxEditCreatePed");
    CGraphItem& control = nodes.Make("kxEditControlItem");
    CGraphItem& action = nodes.Make("kxEditMPAction");
    // The pedestrian dialog lists eleven modes, numbered 0 to 10, so 11 is the first index past
    // the end. The -1 below tries the other side.
    GameOf<kxCreatePed>(ped).scriptMode = 11;
    GameOf<kxControlItem>(control).control = -1;
    GameOf<kxControlItem>(control).value = 2;
    GameOf<kxMPAction>(action).action = 7;
    // The fields were written directly, past the dialog, so the summaries must be rebuilt before
    // they are read.
    for (CGraphItem* node : {&ped, &control, &action})
        dynamic_cast<kxEditNodeBase&>(*node).RefreshSummary();
    // Only the name goes missing. The label "Mode: " stays, and a line made of nothing but a name
    // becomes an empty line rather than being dropped.
    EXPECT_EQ(Lines(ped), (std::vector<std::string>{"Type: ", "Mode: "}));
    EXPECT_EQ(Lines(control), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(Lines(action), std::vector<std::string>{""});
}

} // namespace
