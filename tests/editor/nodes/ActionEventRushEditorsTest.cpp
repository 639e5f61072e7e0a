// The action, presentation, spawner, event and Rush node editors: each dialog shows the node's
// values, an edit through a widget changes exactly its field, Cancel changes nothing and the
// summary follows; then the boxes' link rules, placements and the dialogs' conversions.
#include "editor/nodes/action/EditCreateCharacterAI.h"
#include "editor/nodes/action/EditDestroyAIDriver.h"
#include "editor/nodes/action/EditDestroyEntity.h"
#include "editor/nodes/action/EditDestroySound.h"
#include "editor/nodes/action/EditEndGame.h"
#include "editor/nodes/action/EditFinish.h"
#include "editor/nodes/action/EditHurtEntity.h"
#include "editor/nodes/action/EditModCharacter.h"
#include "editor/nodes/presentation/EditCreateTextMessage.h"
#include "editor/nodes/presentation/EditCutSceneBars.h"
#include "editor/nodes/presentation/EditHUDLink.h"
#include "editor/nodes/presentation/EditLoadSky.h"
#include "editor/nodes/presentation/EditPlayMusic.h"
#include "editor/nodes/presentation/EditShowModel.h"
#include "editor/nodes/presentation/EditTextNote.h"
#include "editor/nodes/rush/EditRushCreatePlayer.h"
#include "editor/nodes/rush/EditRushEndGame.h"
#include "editor/nodes/rush/EditRushStart.h"
#include "editor/nodes/spawn/EditNearEvent.h"
#include "editor/nodes/spawn/EditPlayerCarTrigger.h"
#include "editor/nodes/spawn/EditSpawnPedestrians.h"
#include "editor/nodes/spawn/EditSpawnTraffic.h"
#include "editor/nodes/volume/EditEnterEvent.h"
#include "editor/nodes/volume/EditLeaveEvent.h"
#include "editor/nodes/volume/EditVolumeTrigger.h"
#include "editor/EditNodeFactory.h"
#include "engine/files/Stream.h"
#include "engine/net/ServerScene.h"
#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/editor/MessageBoxAnswer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace
{

// What a widget shows: an edit's text, a check box 0 or 1, a combo box's row, a slider's position.
QString Shown(QWidget* widget)
{
    // The widget classes tested here do not derive from one another, so the order of the casts
    // does not matter.
    if (auto* line = qobject_cast<QLineEdit*>(widget))
        return line->text();
    if (auto* box = qobject_cast<QCheckBox*>(widget))
        return box->isChecked() ? "1" : "0";
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        return QString::number(combo->currentIndex());
    if (auto* text = qobject_cast<QPlainTextEdit*>(widget))
        return text->toPlainText();
    if (auto* slider = qobject_cast<QSlider*>(widget))
        return QString::number(slider->value());
    // Null and unlisted widget classes both end here, and the odd text makes a comparison fail
    // with something readable.
    return "?";
}

// Changes a widget as a user would.
void Enter(QWidget* widget, const QString& value)
{
    if (auto* line = qobject_cast<QLineEdit*>(widget))
    {
        // Typed keys go in at the cursor, so the old text is selected first and the first key
        // replaces it. An empty value types nothing and therefore leaves the old text in place.
        line->selectAll();
        QTest::keyClicks(line, value);
    }
    else if (auto* box = qobject_cast<QCheckBox*>(widget))
    {
        // A click toggles, so it is sent only when the state differs from the wanted one. The
        // point lies near the left edge at half height, where the check mark is drawn, because the
        // widget can be wider than its clickable part.
        if (box->isChecked() != (value == "1"))
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
    }
    else if (auto* combo = qobject_cast<QComboBox*>(widget))
        combo->setCurrentIndex(value.toInt());
    else if (auto* text = qobject_cast<QPlainTextEdit*>(widget))
    {
        // As with the line edit, the selection makes typing replace the text, and an empty value
        // does not clear it.
        text->selectAll();
        QTest::keyClicks(text, value);
    }
    else if (auto* slider = qobject_cast<QSlider*>(widget))
        slider->setValue(value.toInt());
}

// The node as the game saves it (its own fields, box and links).
std::vector<uint8_t> Saved(CGraphItem& box)
{
    // The writer finds the node by its id through a scene, so the node joins a temporary one for
    // the length of the save. It leaves again before the scene ends, which lets the same box be
    // saved repeatedly, as the Cancel check does. A fresh scene for each call keeps other nodes
    // out of the bytes.
    kxServerScene scene;
    kxEntity* node = box.GetGameNode();
    scene.AddEntity(node);
    kxMemoryWriteStream out;
    kxSerializeSave writer;
    writer.SetScene(&scene);
    writer.WriteStream(out, {node->GetId()});
    scene.RemoveEntity(node);
    return out.Bytes();
}

// Copies the lines out, so a list taken before a dialog can be compared after the summary has been
// rebuilt.
std::vector<kxString> Lines(const kxEditNodeBase& node)
{
    std::vector<kxString> lines;
    for (int i = 0; i < node.Summary().LineCount(); ++i)
        lines.push_back(node.Summary().Line(i));
    return lines;
}

// An empty text counts as a line: Texts({u""}) is one blank line, which is not equal to a summary
// without lines.
std::vector<kxString> Texts(std::initializer_list<const char16_t*> texts)
{
    std::vector<kxString> lines;
    for (const char16_t* text : texts)
        lines.push_back(kxString(text));
    return lines;
}

// The HUD link dialog's round trip of a colour component (shown x 255, stored x 1/255).
float HudColourAfterDialog(float component)
{
    // The factor only approximates 1/255, and the value passes through text, so a component can
    // come back with different last bits. Since saved bytes are compared exactly, the expected
    // node has to make the same trip: 0.5 becomes the text 127.5 and then 127.5 times the factor.
    float shown = 0.0f;
    kxSettingsDialog::ParseReal(kxSettingsDialog::FormatReal(component * 255.0f), shown);
    return shown * 0.003921569f;
}

// One row of the table that drives the dialog test: how to make the node, what its dialog should
// show, one edit, and the same change made directly on a second node for comparison.
struct NodeKind
{
    const char* name;
    // A node with values other than its defaults.
    std::function<std::unique_ptr<kxEditNodeBase>()> make;
    // Need not name every control of the dialog; those left out are not checked.
    std::vector<std::pair<int, QString>> shown; // control id, what it shows
    int editControl;                             // -1: the dialog has nothing to edit
    QString editValue;
    // Makes the same change on a node from make() as the edit should.
    std::function<void(kxEditNodeBase&)> change;
    // The full summary after OK, compared line by line. It is also checked for rows without an
    // edit.
    std::vector<kxString> summaryAfter;
};

// Returns a maker, not a node, because the dialog test needs a fresh one for Cancel, one for OK
// and one to hold the expected values. The fill is captured by copy, so it stays valid after this
// call returns.
template <typename Node>
std::function<std::unique_ptr<kxEditNodeBase>()> Made(std::function<void(Node&)> fill)
{
    return [fill] {
        auto node = std::make_unique<Node>();
        fill(*node);
        // The fill writes fields directly, so the summary is rebuilt here; otherwise the lines
        // noted before the dialog would still describe the defaults.
        node->RefreshSummary();
        return std::unique_ptr<kxEditNodeBase>(std::move(node));
    };
}

// Wraps a change to a concrete node class so that the table can hold it for the base class.
template <typename Node>
std::function<void(kxEditNodeBase&)> Change(std::function<void(Node&)> change)
{
    // The cast is not checked at run time, so Node must be the class that the same row gives to
    // Made.
    return [change](kxEditNodeBase& node) { change(static_cast<Node&>(node)); };
}

// HurtEntity has two rows because each row makes one edit, first the combo box and then the
// amount. A null change means that the saved bytes should stay as made, even where the row enters
// a value, as PlayerCarTrigger does. TextNote stores \r\n but shows \n, since the text widget has
// its own line ends.
std::vector<NodeKind> NodeKinds()
{
    return {
        {"HurtEntity", Made<kxEditHurtEntity>([](auto& n) { n.damageAmount = 7.5f, n.damageKind = 1; }),
         {{1100, "7.5"}, {1033, "1"}}, 1033, "0", Change<kxEditHurtEntity>([](auto& n) { n.damageKind = 0; }),
         Texts({u"Damage = 7.50"})},
        {"HurtEntityAmount", Made<kxEditHurtEntity>([](auto& n) { n.damageKind = 2; }), {{1100, "0"}, {1033, "2"}},
         1100, "12.5", Change<kxEditHurtEntity>([](auto& n) { n.damageAmount = 12.5f; }), Texts({u"Damage = 12.50"})},
        {"DestroyAIDriver", Made<kxEditDestroyAIDriver>([](auto& n) { n.keepCar = 1; }), {{1033, "1"}}, 1033, "0",
         Change<kxEditDestroyAIDriver>([](auto& n) { n.keepCar = 0; }), Texts({u"Keep Car : False"})},
        {"EndGame", Made<kxEditEndGame>([](auto& n) { n.success = 1; }), {{1033, "0"}, {1034, "1"}}, 1033, "1",
         Change<kxEditEndGame>([](auto& n) { n.silent = 1; }), Texts({u"Silent : True", u"Success : True"})},
        {"Finish",
         Made<kxEditFinish>([](auto& n) { n.lapCount = 3, n.bonusModelName = kxString("Cup.KXM"), n.bonusText = 40; }),
         {{1119, "3"}, {1120, "Cup.KXM"}, {1121, "40"}}, 1121, "41",
         Change<kxEditFinish>([](auto& n) { n.bonusText = 41; }), Texts({u"", u""})},
        {"CreateCharacterAI", Made<kxEditCreateCharacterAI>([](auto&) {}), {}, -1, "", nullptr, Texts({u""})},
        {"ModCharacter", Made<kxEditModCharacter>([](auto&) {}), {}, -1, "", nullptr, Texts({u""})},
        {"HUDLink",
         Made<kxEditHUDLink>([](auto& n) {
             // The components differ so that the dialog's scaling by 255 shows: 1 appears as 255,
             // 0 as 0 and 0.5 as 127.5. Style 4 gives the summary line Arrow.
             n.imageName = kxString("Arrow.KXT"), n.style = 4, n.textMode = 1, n.colour = {1.0f, 0.0f, 0.5f, 1.0f};
         }),
         {{1033, "4"}, {1101, "1"}, {1103, "255"}, {1104, "0"}, {1105, "127.5"}, {1106, "255"}, {1111, "Arrow.KXT"}},
         1101, "2",
         Change<kxEditHUDLink>([](auto& n) {
             // Only the text mode is edited, but OK stores all four colour components again from
             // their text, so each one goes through the conversion here. Leaving them alone could
             // make the byte comparison fail in the last bits.
             n.textMode = 2;
             for (float* c : {&n.colour.r, &n.colour.g, &n.colour.b, &n.colour.a})
                 *c = HudColourAfterDialog(*c);
         }),
         Texts({u"Arrow.KXT", u"Arrow", u"Inc/Max"})},
        {"CreateTextMessage",
         Made<kxEditCreateTextMessage>([](auto& n) { n.text = kxString("Phone"), n.messageKey = 12, n.flag = 0; }),
         {{1100, "Phone"}, {1101, "12"}, {1033, "0"}}, 1101, "-3",
         Change<kxEditCreateTextMessage>([](auto& n) { n.messageKey = -3; }),
         Texts({u"Icon: Phone", u"Key: -3", u"Absolute: False"})},
        {"TextNote", Made<kxEditTextNote>([](auto& n) { n.text = kxString("Two\r\nlines"); }), {{1000, "Two\nlines"}},
         1000, "One", Change<kxEditTextNote>([](auto& n) { n.text = kxString("One"); }), Texts({u"One"})},
        {"PlayMusic", Made<kxEditPlayMusic>([](auto& n) { n.trackName = kxString("Theme.OGG"), n.volume = 0.5f; }),
         {{1097, "Theme.OGG"}, {1113, "50"}, {1033, "0"}}, 1113, "75",
         Change<kxEditPlayMusic>([](auto& n) { n.volume = 0.75f; }), Texts({u"Theme.OGG"})},
        {"LoadSky", Made<kxEditLoadSky>([](auto& n) { n.skyName = kxString("Dusk"); }), {{1097, "Dusk"}}, 1097, "Night",
         Change<kxEditLoadSky>([](auto& n) { n.skyName = kxString("Night"); }), Texts({u"Night"})},
        {"ShowModel",
         Made<kxEditShowModel>([](auto& n) { n.modelName = kxString("Models\\Cone.KXM"), n.collision = 1; }),
         {{1100, "Models\\Cone.KXM"}, {1033, "1"}}, 1033, "0",
         Change<kxEditShowModel>([](auto& n) { n.collision = 0; }), Texts({u"Models\\Cone.KXM", u"Collision = False"})},
        {"SpawnTraffic",
         Made<kxEditSpawnTraffic>([](auto& n) {
             // The radii and the pool size all differ, so two swapped controls would show up. The
             // edit then changes the pool size alone, and the summary must follow from 20 to 10.
             n.spawnRadius = 1200.0f, n.innerRadius = 900.0f, n.keepRadius = 2500.0f, n.poolSize = 20, n.spareNumber = 2,
             n.fillAtStart = 0, n.spareFlag = 0;
         }),
         {{1100, "1200"}, {1101, "900"}, {1102, "2500"}, {1103, "20"}, {1033, "2"}, {1034, "0"}, {1036, "0"}}, 1103,
         "10", Change<kxEditSpawnTraffic>([](auto& n) { n.poolSize = 10; }), Texts({u"Count = 10"})},
        {"SpawnPedestrians", Made<kxEditSpawnPedestrians>([](auto& n) { n.poolSize = 20, n.spareFlag = 0; }),
         {{1100, "3000"}, {1101, "1000"}, {1102, "3500"}, {1103, "20"}, {1033, "0"}, {1034, "1"}, {1036, "0"}}, 1036,
         "1", Change<kxEditSpawnPedestrians>([](auto& n) { n.spareFlag = 1; }), Texts({u"Count = 20"})},
        {"NearEvent", Made<kxEditNearEvent>([](auto&) {}), {{1101, "0"}}, 1101, "1",
         Change<kxEditNearEvent>([](auto& n) { n.subjectMode = 1; }), Texts({u"Refer target = True"})},
        {"PlayerCarTrigger", Made<kxEditPlayerCarTrigger>([](auto& n) { n.nearLinks = {5}; }), {{1101, "0"}}, 1101, "1",
         nullptr, Texts({u""})},
        {"RushEndGame",
         Made<kxEditRushEndGame>([](auto& n) {
             // Each list is shown in a text box with one entry per line, so 3 and 4 appear as
             // "3\n4" and the empty lock list as no text. Typing 2 there must give a list of one
             // entry.
             n.respectChange = 5, n.moneyChange = -100, n.homiesChange = 1;
             n.unlockList = {kxString("3"), kxString("4")};
         }),
         {{1100, "5"}, {1101, "-100"}, {1102, "1"}, {1121, "3\n4"}, {1122, ""}}, 1122, "2",
         Change<kxEditRushEndGame>([](auto& n) { n.lockList = {kxString("2")}; }), Texts({u"", u""})},
        {"RushCreatePlayer",
         Made<kxEditRushCreatePlayer>([](auto& n) { n.name = kxString("Zed"), n.allowComputerRacers = 0, n.nameTextKey = 9; }),
         {{1097, "Zed"}, {1033, "0"}, {1034, "1"}, {1098, "9"}}, 1034, "0",
         Change<kxEditRushCreatePlayer>([](auto& n) { n.useRacersCar = 0; }), Texts({u"", u""})},
    };
}

class ActionEventRushEditorsTest : public ::testing::Test
{
protected:
    // Qt needs its application object before any widget is made, so it is set up ahead of each
    // test body. Events still waiting from an earlier test are handled here, before this test
    // opens its own dialog.
    ActionEventRushEditorsTest()
    {
        EditorTestApplication();
        QApplication::processEvents();
    }
};

TEST_F(ActionEventRushEditorsTest, DialogsShowTheNodeEditExactlyTheirFieldAndCancelChangesNothing)
{
    for (const NodeKind& kind : NodeKinds())
    {
        SCOPED_TRACE(kind.name);
        // Cancel goes first and OK second, each on a new node, so nothing entered in one pass can
        // affect the other.
        for (bool confirm : {false, true})
        {
            std::unique_ptr<kxEditNodeBase> node = kind.make();
            const std::vector<uint8_t> before = Saved(*node);
            const std::vector<kxString> linesBefore = Lines(*node);
            // Set when the dialog really came up. Without it, a ShowSettings that returned false
            // at once would pass all the Cancel checks.
            bool seen = false;
            const bool result = WithModal<kxSettingsDialog>(
                [&](kxSettingsDialog& dialog) {
                    for (const auto& [id, text] : kind.shown)
                    {
                        // The dialog names each control "c" followed by its id, so 1033 is found
                        // as c1033.
                        QWidget* widget = dialog.findChild<QWidget*>(QStringLiteral("c%1").arg(id));
                        ASSERT_NE(widget, nullptr) << id;
                        EXPECT_EQ(Shown(widget).toStdString(), text.toStdString()) << "control " << id;
                    }
                    // For rows with -1 the button is pressed without an edit, which still checks
                    // that OK changes nothing.
                    if (kind.editControl >= 0)
                        Enter(dialog.findChild<QWidget*>(QStringLiteral("c%1").arg(kind.editControl)), kind.editValue);
                    PressButton(dialog, confirm ? 1 : 2);
                },
                [&] { return node->ShowSettings(nullptr); }, &seen);
            EXPECT_TRUE(seen);
            EXPECT_EQ(result, confirm);
            if (!confirm)
            {
                // The bytes show that no saved field, link or box value moved; the lines show that
                // the summary was not rebuilt from cancelled edits.
                EXPECT_EQ(Saved(*node), before);
                EXPECT_EQ(Lines(*node), linesBefore);
                continue;
            }
            std::unique_ptr<kxEditNodeBase> expected = kind.make();
            if (kind.change)
                kind.change(*expected);
            // Comparing whole saves catches a change to a field that the row never names, such as
            // one that OK rewrites with a rounded value.
            EXPECT_EQ(Saved(*node), Saved(*expected));
            EXPECT_EQ(Lines(*node), kind.summaryAfter);
            // The text note has a colour of its own; the other kinds in the table share one.
            // Wrapping the literal in std::string compares the text, where two plain char pointers
            // would compare addresses.
            EXPECT_EQ(node->GetColour(), kind.name == std::string("TextNote") ? QColor(255, 155, 155) : QColor(155, 155, 255));
        }
    }
}

TEST_F(ActionEventRushEditorsTest, NodesWithoutADialogSaySoOrShowNothing)
{
    std::unique_ptr<CGraphItem> boxes[] = {std::make_unique<kxEditDestroyEntity>(), std::make_unique<kxEditDestroySound>(),
                                           std::make_unique<kxEditCutSceneBars>()};
    for (auto& box : boxes)
    {
        // Takes the place of the real message box and records what was asked. A new one for each
        // box starts the count at zero, so 1 means exactly one message.
        kxMessageBoxAnswer answer;
        EXPECT_FALSE(box->ShowSettings(nullptr));
        EXPECT_EQ(answer.Count(), 1);
        EXPECT_EQ(answer.Text(), "No settings available for this object.");
    }
    // Unlike the boxes above, the Rush start must return false without any message, hence a count
    // of 0.
    kxMessageBoxAnswer answer;
    kxEditRushStart start;
    EXPECT_FALSE(start.ShowSettings(nullptr));
    EXPECT_EQ(answer.Count(), 0);
}

TEST_F(ActionEventRushEditorsTest, NewNodesShowTheirDefaults)
{
    // The nodes are built in place because unique_ptr cannot be copied, and the loop therefore
    // takes each case by reference. No RefreshSummary is called: a new node must already have its
    // lines.
    const struct
    {
        std::unique_ptr<kxEditNodeBase> node;
        kxString title;
        std::vector<kxString> lines;
    } cases[] = {
        {std::make_unique<kxEditHurtEntity>(), kxString(), Texts({u"Damage = 0.00"})},
        {std::make_unique<kxEditDestroyAIDriver>(), kxString("Destroy AIDriver"), Texts({u"Keep Car : False"})},
        {std::make_unique<kxEditEndGame>(), kxString("End Game Message"), Texts({u"Silent : False", u"Success : False"})},
        {std::make_unique<kxEditHUDLink>(), kxString(), Texts({u"", u"Map", u"Increment"})},
        {std::make_unique<kxEditCreateTextMessage>(), kxString(), Texts({u"Icon: ", u"Key: 0", u"Absolute: True"})},
        {std::make_unique<kxEditTextNote>(), kxString(), Texts({u"Text"})},
        {std::make_unique<kxEditShowModel>(), kxString("Reset Trigger"), Texts({u"Models\\Arrow.KXM", u"Collision = False"})},
        {std::make_unique<kxEditSpawnTraffic>(), kxString(), Texts({u"Count = 64"})},
        {std::make_unique<kxEditNearEvent>(), kxString(), Texts({u"Refer target = False"})},
        {std::make_unique<kxEditRushStart>(), kxString(), Texts({u"", u"", u""})},
    };
    for (const auto& c : cases)
    {
        // Names the failing case by its node's type, since the rows have no label of their own.
        SCOPED_TRACE(c.node->GetGameNode()->GetTypeName().ToNarrow());
        EXPECT_EQ(c.node->GetTitle(), c.title);
        EXPECT_EQ(Lines(*c.node), c.lines);
    }
    // Index 5 is the text note and index 0 HurtEntity. A row inserted above either one shifts
    // these numbers.
    EXPECT_EQ(cases[5].node->GetSelectedColour(), QColor(255, 155, 0));
    EXPECT_EQ(cases[0].node->GetSelectedColour(), QColor(0, 155, 255));
}

TEST_F(ActionEventRushEditorsTest, LinksLandInTheListsOfTheirKinds)
{
    // Declared before the boxes and therefore destroyed after them, which is why the nodes have to
    // be taken out at the end.
    kxServerScene scene;
    kxEditHurtEntity hurt;
    kxEditFinish finish;
    kxEditRushStart start;
    kxEditPlayerCarTrigger relay;
    kxEditEnterEvent enter;
    kxEditLeaveEvent leave;
    kxEditDestroySound other;
    for (CGraphItem* box : std::initializer_list<CGraphItem*>{&hurt, &finish, &start, &relay, &enter, &leave, &other})
        scene.AddEntity(box->GetGameNode());
    // Read once the nodes have joined the scene; the lists checked below hold these ids.
    const int32_t enterId = enter.GetId(), leaveId = leave.GetId(), otherId = other.GetId();

    hurt.AddLink(&enter, Subject);
    hurt.AddLink(&leave, Subject); // a second attacker replaces the first
    hurt.AddLink(&other, Target);
    // HurtEntity reports the Alternate kind, yet a link of that kind is kept in no list, so
    // gathering it gives nothing. The same box is also a Target, and that list must still hold it
    // only once.
    hurt.AddLink(&other, Alternate);
    EXPECT_EQ(hurt.attackerNode, leaveId);
    EXPECT_EQ(hurt.targets, std::vector<int32_t>{otherId});
    EXPECT_TRUE(hurt.HasLinkKind(Alternate));
    EXPECT_TRUE(hurt.GatherLinkIds(Alternate).empty());
    // Zero stands for no attacker. The first attacker was replaced, not set aside, so removing the
    // second does not bring it back.
    hurt.RemoveLink(&leave, Subject);
    EXPECT_EQ(hurt.attackerNode, 0);
    EXPECT_TRUE(hurt.NoAcceptCheck());

    // One link of each kind goes to a different box, so a link that lands in the wrong list shows
    // up as a wrong id.
    finish.AddLink(&enter, Subject);
    finish.AddLink(&leave, Target);
    finish.AddLink(&other, Alternate);
    EXPECT_EQ(finish.racerSources, std::vector<int32_t>{enterId});
    EXPECT_EQ(finish.lapLinks, std::vector<int32_t>{leaveId});
    EXPECT_EQ(finish.lostLinks, std::vector<int32_t>{otherId});
    // The link was added above, so asking about the same box and kind again must answer no.
    EXPECT_FALSE(finish.IsNewLink(&leave, Target));

    start.AddLink(&other, Target);
    EXPECT_EQ(start.racerNodes, std::vector<int32_t>{otherId});

    // A Normal link from the relay may go only to some kinds of box: the enter and leave events
    // pass and the sound box does not. The refusal belongs to the link kind, since the same sound
    // box is accepted as Subject.
    EXPECT_TRUE(relay.CanLinkTo(&enter, Normal));
    EXPECT_TRUE(relay.CanLinkTo(&leave, Normal));
    EXPECT_FALSE(relay.CanLinkTo(&other, Normal));
    EXPECT_TRUE(relay.CanLinkTo(&other, Subject));
    // Both links are Normal, but the kind of the box at the other end decides the list: enter
    // events go to enterLinks and leave events to leaveLinks. The Subject link goes to the plain
    // links list.
    relay.AddLink(&enter, Normal);
    relay.AddLink(&leave, Normal);
    relay.AddLink(&other, Subject);
    EXPECT_EQ(relay.enterLinks, std::vector<int32_t>{enterId});
    EXPECT_EQ(relay.leaveLinks, std::vector<int32_t>{leaveId});
    EXPECT_EQ(relay.links, std::vector<int32_t>{otherId});
    EXPECT_FALSE(relay.IsNewLink(&leave, Normal)); // drawn and checked like any box's links
    // Removal has to pick the list in the same way as adding did, and must leave the enter link
    // alone.
    relay.RemoveLink(&leave, Normal);
    EXPECT_TRUE(relay.leaveLinks.empty());
    EXPECT_EQ(relay.enterLinks, std::vector<int32_t>{enterId});

    // These three are only asked whether they accept a link, so they never join the scene. Here
    // the question is put to the receiving end: the sound box is refused as a Normal source while
    // the volume trigger is taken, and Subject is open to the HUD link.
    kxEditNearEvent near;
    kxEditVolumeTrigger volume;
    kxEditHUDLink hud;
    EXPECT_TRUE(near.CanAcceptLink(&volume, Normal));
    EXPECT_FALSE(near.CanAcceptLink(&other, Normal));
    EXPECT_TRUE(near.CanAcceptLink(&hud, Subject));

    // Must name the same boxes as the loop that added them, while their nodes are still alive;
    // otherwise the scene would outlast nodes it still holds.
    for (CGraphItem* box : std::initializer_list<CGraphItem*>{&hurt, &finish, &start, &relay, &enter, &leave, &other})
        scene.RemoveEntity(box->GetGameNode());
}

TEST_F(ActionEventRushEditorsTest, PlacedNodesTakeWhatTheyKeepOfThePose)
{
    kxTriggerSendOrientation pose;
    pose.position = {10.0f, 2.0f, -30.0f};
    // A unit quaternion, as 0.36 + 0.64 = 1, and not the identity, so a rotation left at its
    // default would be noticed.
    pose.orientation = {0.0f, 0.6f, 0.0f, 0.8f};
    kxEditShowModel model;
    // A result of 1 means that the message was handled. The model keeps both parts of the pose
    // exactly as sent.
    EXPECT_EQ(model.HandleMessage(kxTriggerSendOrientation_TypeId, &pose, sizeof(pose), 0), 1);
    EXPECT_EQ(model.position, pose.position);
    EXPECT_EQ(model.rotation, pose.orientation);

    kxEditHUDLink hud;
    const std::vector<uint8_t> before = Saved(hud);
    // The HUD link also answers 1, although it has no use for a pose: its saved bytes must stay
    // the same.
    EXPECT_EQ(hud.HandleMessage(kxTriggerSendOrientation_TypeId, &pose, sizeof(pose), 0), 1);
    EXPECT_EQ(Saved(hud), before);
}

TEST_F(ActionEventRushEditorsTest, DialogConversionsRoundTheWayTheyAlwaysDid)
{
    // A volume of 0.555 stands at 55 on the trackbar, and OK stores 0.55.
    kxEditPlayMusic music;
    // 0.555 times 100 is 55.5, and the slider gets 55, so the fraction is cut off, not rounded up
    // to 56. Pressing OK without an edit is therefore enough to change the stored volume.
    music.volume = 0.555f;
    WithModal<kxSettingsDialog>(
        [](kxSettingsDialog& dialog) {
            EXPECT_EQ(Shown(dialog.findChild<QWidget*>("c1113")), "55");
            PressButton(dialog, 1);
        },
        [&] { return music.ShowSettings(nullptr); });
    EXPECT_FLOAT_EQ(music.volume, 0.55f);

    // 128 in a HUD colour field stores about 0.502 and shows 128 again.
    kxEditHUDLink hud;
    WithModal<kxSettingsDialog>(
        [](kxSettingsDialog& dialog) {
            Enter(dialog.findChild<QWidget*>("c1103"), "128");
            PressButton(dialog, 1);
        },
        [&] { return hud.ShowSettings(nullptr); });
    EXPECT_NEAR(hud.colour.r, 0.502f, 0.0005f);
    // 128 times 0.003921569 is about 0.50196, and times 255 that is 128 to within float error, so
    // the formatting must hide the last digits for the user to see the same number again.
    EXPECT_EQ(kxSettingsDialog::FormatReal(hud.colour.r * 255.0f), "128");

    // A style from a file outside the list shows no name.
    hud.style = -1;
    // The text mode is out of range as well, and the image name is still empty, so all three lines
    // come out blank. The fields are set directly, so the lines change only after RefreshSummary.
    hud.textMode = 7;
    hud.RefreshSummary();
    EXPECT_EQ(Lines(hud), Texts({u"", u"", u""}));
}

TEST_F(ActionEventRushEditorsTest, ARushEndNodeKeepsEveryVehicleOfItsListsAndClearsAnEmptiedOne)
{
    kxEditRushEndGame node;
    // Two entries, so that a dialog which kept only the first line of the text would be caught.
    // This list is not edited, but OK still reads it back from its text box.
    node.unlockList = {kxString("3"), kxString("4")};
    node.lockList = {kxString("1")};
    WithModal<kxSettingsDialog>(
        [](kxSettingsDialog& dialog) {
            Enter(dialog.findChild<QWidget*>("c1100"), "-5");
            // Cleared directly, because Enter with an empty value would type nothing and leave the
            // old entry there.
            qobject_cast<QPlainTextEdit*>(dialog.findChild<QWidget*>("c1122"))->clear();
            PressButton(dialog, 1);
        },
        [&] { return node.ShowSettings(nullptr); });
    EXPECT_EQ(node.respectChange, -5);
    EXPECT_EQ(node.unlockList, (std::vector<kxString>{kxString("3"), kxString("4")}));
    // Empty text must give a list without entries, not a list that holds one empty name.
    EXPECT_TRUE(node.lockList.empty());
}

// The node read back from its saved bytes by the editor's factory of its class.
template <typename Node>
std::unique_ptr<Node> ReadBack(const std::vector<uint8_t>& bytes)
{
    // Receives each box that the factory makes while reading. It holds plain pointers and deletes
    // nothing, so ReadBack has to take them over.
    struct Sink : kxEditNodeSink
    {
        std::vector<CGraphItem*> made;
        void AddReadBox(CGraphItem* box) override { made.push_back(box); }
    } sink;
    kxEditNodeFactoryOf<Node> factory;
    // The factory needs its sink, and the reader its scene and factory, before ReadStream runs,
    // because the boxes are made during the read.
    factory.SetDocument(&sink);
    kxServerScene scene;
    kxSerializeLoad reader;
    reader.SetScene(&scene);
    reader.RegisterFactory(factory);
    kxMemoryStream in(kxString("node"), bytes);
    std::vector<int32_t> roots;
    EXPECT_TRUE(reader.ReadStream(in, roots, 1));
    EXPECT_EQ(sink.made.size(), 1u);
    // EXPECT_EQ records a failure but goes on, so this check keeps the index below within the list
    // when nothing was read.
    if (sink.made.size() != 1)
        return nullptr;
    // From here the caller owns the box. The cast fits because the factory was made for this very
    // Node class.
    std::unique_ptr<Node> node(static_cast<Node*>(sink.made[0]));
    // The box outlives this function but the scene does not, so the node leaves it before the
    // return.
    scene.RemoveEntity(node->GetGameNode());
    return node;
}

TEST_F(ActionEventRushEditorsTest, ALoadedNodeShowsItsValuesAndTheMusicStopIsNotSaved)
{
    kxEditEndGame endGame;
    endGame.success = 1;
    // The temporary box lives until the end of the whole expression, and Lines copies the texts,
    // so nothing refers to it afterwards.
    EXPECT_EQ(Lines(*ReadBack<kxEditEndGame>(Saved(endGame))), Texts({u"Silent : False", u"Success : True"}));

    kxEditSpawnPedestrians peds;
    peds.poolSize = 20;
    EXPECT_EQ(Lines(*ReadBack<kxEditSpawnPedestrians>(Saved(peds))), Texts({u"Count = 20"}));

    kxEditPlayMusic music;
    // Set to a value other than the 0 expected after reading. The track name goes along to show
    // that the read itself worked, and that the flag alone was left out.
    music.immediateStop = 1;
    music.trackName = kxString("Chase.OGG");
    std::unique_ptr<kxEditPlayMusic> read = ReadBack<kxEditPlayMusic>(Saved(music));
    EXPECT_EQ(Lines(*read), Texts({u"Chase.OGG"}));
    EXPECT_EQ(read->immediateStop, 0);

    kxEditPlayerCarTrigger relay;
    // A single entry with id 0, and the check below looks only at the number of entries.
    relay.nearLinks = {0};
    // Four different values, so a swapped pair of coordinates would show. The rectangle belongs to
    // the box in the editor, and it must come back with the node's own data.
    relay.SetRect(5, 6, 155, 43);
    std::unique_ptr<kxEditPlayerCarTrigger> relayRead = ReadBack<kxEditPlayerCarTrigger>(Saved(relay));
    EXPECT_EQ(relayRead->GetRect(), (GraphRect{5, 6, 155, 43}));
    EXPECT_EQ(relayRead->nearLinks.size(), 1u);
}

} // namespace
