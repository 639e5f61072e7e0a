// The node editors of the logic, volume, car, staging, flow, people and race nodes, as one table:
// for each kind, a node with values other than its defaults opens its dialog showing them, one
// edit through the dialog's widgets changes exactly the field it names (the node saves as a node
// given that one change directly), Cancel changes nothing, and the summary lines follow.
#include "editor/EditNodeBase.h"
#include "editor/EditNodeFactory.h"
#include "editor/nodes/EditNodeTable.h"
#include "editor/nodes/NodeRow.h"
#include "engine/files/Stream.h"
#include "engine/net/ServerScene.h"
#include "script/ScriptParameter.h"
#include "script/SerializeSave.h"
#include "script/actions/DestroyEntity.h"
#include "script/actions/ModifyPed.h"
#include "script/create/CreateCamera.h"
#include "script/create/CreateCharacter.h"
#include "script/create/CreatePed.h"
#include "script/create/CreateSound.h"
#include "script/events/EntityKilledEvent.h"
#include "script/items/ControlItem.h"
#include "script/items/GiveItem.h"
#include "script/multiplayer/EntityCache.h"
#include "script/multiplayer/MPAction.h"
#include "script/multiplayer/MPCreateCar.h"
#include "script/presentation/ScreenImage.h"
#include "script/race/Checkpoint.h"
#include "script/spawn/CreateAIDriver.h"
#include "script/spawn/CreateCar.h"
#include "script/spawn/SpawnBoss.h"
#include "script/triggers/CompareTrigger.h"
#include "script/triggers/CountTrigger.h"
#include "script/triggers/KeyTrigger.h"
#include "script/triggers/RandomTrigger.h"
#include "script/triggers/ScriptClean.h"
#include "script/triggers/TimeScalar.h"
#include "script/triggers/TimeTrigger.h"
#include "script/triggers/VolumeTrigger.h"
#include "tests/editor/EditorTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace
{

// Runs node settings dialogs from a table and compares what the nodes save before and after.
// MakeNode builds a node from its editor class name, and a row's setup then writes its fields
// directly. The main test opens the dialog twice on that node, first leaving by Cancel and then by
// OK, with the same edit each time. Saved turns a node into bytes and Lines copies its summary,
// and those two results are what the test compares. The expected bytes come from a second node
// that gets the setup and then the single change, with no dialog involved.
std::unique_ptr<CGraphItem> MakeNode(const char* editClass)
{
    const kxEditClassEntry* entry = FindEditNodeClass(editClass);
    // An unknown class name gives null, so the tests can stop at their ASSERT_NE under the traced
    // name instead of crashing here.
    if (!entry)
        return nullptr;
    return entry->makeFactory()->CreateBare();
}

kxEditNodeBase& Box(CGraphItem& item)
{
    // The cast is to a reference, so an item of another type throws std::bad_cast rather than
    // handing back a null that would be used later.
    return dynamic_cast<kxEditNodeBase&>(item);
}

// Gives the bytes a node saves as, so that two nodes can be compared over whatever they write
// without listing fields. Each call uses a scene of its own, which keeps earlier calls from
// influencing the result.
std::vector<uint8_t> Saved(kxEntity& node)
{
    kxServerScene scene;
    scene.AddEntity(&node);
    kxMemoryWriteStream out;
    kxSerializeSave writer;
    writer.SetScene(&scene);
    writer.WriteStream(out, {node.GetId()});
    // The scene is local while the node belongs to its graph item, so the node is taken out before
    // the scene is destroyed and can be saved again later.
    scene.RemoveEntity(&node);
    return out.Bytes();
}

// Copies the summary into plain strings, so a result taken before an edit stays as it was when the
// box rebuilds its lines.
std::vector<std::string> Lines(CGraphItem& item)
{
    std::vector<std::string> lines;
    const BoxTextLines& summary = Box(item).Summary();
    for (int i = 0; i < summary.LineCount(); ++i)
        lines.push_back(summary.Line(i).ToNarrow());
    return lines;
}

// What a control shows: an edit box or a combo box its text, a check box "1" or "0".
std::string Shown(QWidget* widget)
{
    if (auto* edit = dynamic_cast<QLineEdit*>(widget))
        return edit->text().toStdString();
    if (auto* combo = dynamic_cast<QComboBox*>(widget))
        return combo->currentText().toStdString();
    if (auto* check = dynamic_cast<QCheckBox*>(widget))
        return check->isChecked() ? "1" : "0";
    // A missing control ends here too, because dynamic_cast of a null pointer gives null. No row
    // expects "?", so a wrong id shows up as a mismatch naming the control.
    return "?";
}

using Edit = std::function<void(kxSettingsDialog&)>;

// Makes an edit that enters text without choosing a list row, which lets a row try text the list
// may not offer, such as "=<". The lambda keeps the bare pointer, so the text must outlive it; the
// table passes string literals.
Edit Type(int id, const char* text)
{
    return [id, text](kxSettingsDialog& d) {
        QWidget* widget = d.Control(id);
        if (auto* combo = dynamic_cast<QComboBox*>(widget))
            combo->setEditText(QString::fromUtf8(text));
        else if (auto* edit = dynamic_cast<QLineEdit*>(widget))
            edit->setText(QString::fromUtf8(text));
        else
            ADD_FAILURE() << "no edit box " << id;
    };
}

// Makes an edit that sets a check box to a given state rather than toggling it, so running it a
// second time gives the same result.
Edit Tick(int id, bool on)
{
    return [id, on](kxSettingsDialog& d) {
        auto* check = dynamic_cast<QCheckBox*>(d.Control(id));
        // A failed ASSERT returns from this lambda alone. The test still goes on to press its
        // button, so the modal dialog closes and the run does not hang.
        ASSERT_NE(check, nullptr) << id;
        check->setChecked(on);
    };
}

// Makes an edit that selects a combo box row, counted from 0. The rows that use it expect the
// saved number to equal the picked row, for example row 9 saves as 9.
Edit Pick(int id, int row)
{
    return [id, row](kxSettingsDialog& d) {
        auto* combo = dynamic_cast<QComboBox*>(d.Control(id));
        ASSERT_NE(combo, nullptr) << id;
        combo->setCurrentIndex(row);
    };
}

// Makes an edit that checks a radio button. The table uses it where the dialog is expected to save
// nothing from the choice.
Edit Press(int id)
{
    return [id](kxSettingsDialog& d) {
        auto* radio = dynamic_cast<QRadioButton*>(d.Control(id));
        ASSERT_NE(radio, nullptr) << id;
        radio->setChecked(true);
    };
}

// Wraps a change to one node type as a function on kxEntity, so that rows for different types fit
// one table. The static_cast is unchecked: Game must be the type, or a base of the type, that the
// row's editor class creates, otherwise the behaviour is undefined.
template <typename Game>
std::function<void(kxEntity&)> On(std::function<void(Game&)> change)
{
    return [change](kxEntity& node) { change(static_cast<Game&>(node)); };
}

// One row of the table. The setup runs on two nodes, the edited one and the expected one, so it
// must give the same values each time it is called.
struct DialogCase
{
    const char* editClass;
    std::function<void(kxEntity&)> setup; // values other than the defaults
    // Pairs of control id and text, read before the edit on the Cancel run. It is left empty where
    // another row with the same setup has already checked the controls.
    std::vector<std::pair<int, std::string>> shown;
    Edit edit;
    std::function<void(kxEntity&)> expected; // the one change the edit makes
    std::vector<std::string> summary;        // after OK
};

// Turns degrees into the radians the camera stores: 60 degrees becomes about 1.0472.
constexpr float kRadiansPerDegree = 0.017453293f;

// Builds the rows. An editor may have several rows that share a setup, each making a different
// edit, since a row can prove just one change.
std::vector<DialogCase> DialogCases()
{
    // Operator 2 is shown as "<". The two counts differ, so controls bound to the wrong field
    // would show 9 and 3 instead of 3 and 9.
    auto count = On<kxCountTrigger>([](auto& n) {
        n.op = 2;
        n.startCount = 3;
        n.compareValue = 9;
    });
    auto volume = On<kxVolumeTrigger>([](auto& n) {
        n.shape = 2;
        n.position = kxVector3(1.0f, 2.0f, 3.0f);
        n.radius = 25.0f;
        // Starts at 0 so that ticking 1033 is a real change. The row that presses 1087 expects
        // shape to stay 2.
        n.autoDestroy = 0;
    });
    auto car = On<kxCreateCar>([](auto& n) {
        n.carName = "Van";
        // The dialog shows just the z part. A later row starts from (2, 0, 15), shows "15", and
        // typing 20 saves (0, 0, 20): the whole vector is replaced, so x does not survive.
        n.startVelocity = kxVector3(0.0f, 0.0f, 15.0f);
        n.health = 500.0f;
        n.maxHealth = 600.0f;
        n.specialOn = 1;
        n.riderBody = "Velto";
        n.targetPriority = 0.25f;
        // The dialog counts skins from 1 and the field from 0, so 2 is shown as "3". Typing "0"
        // therefore saves -1.
        n.skinIndex = 2;
        n.spotLightAllowed = 1;
        n.boostLevel = 2.0f;
    });
    // One setup serves both the enter and the leave event, as both are reached through
    // kxVolumeEvent.
    auto referTarget = [](kxEntity& node) { static_cast<kxVolumeEvent&>(node).subjectMode = 1; };
    // Operator text that the dialog does not accept falls back to 0, which is "==". The count
    // trigger takes "<=" as 4 but "=<" as 0, and the compare trigger turns even "<" into 0.
    return {
        {"kxEditTimeTrigger", On<kxTimeTrigger>([](auto& n) { n.duration = 2.5f; }), {{1011, "2.5"}}, Type(1011, "7"),
         On<kxTimeTrigger>([](auto& n) { n.duration = 7.0f; }), {"Time: 7.00"}},
        {"kxEditCountTrigger", count, {{1081, "<"}, {1012, "3"}, {1013, "9"}}, Type(1081, "<="),
         On<kxCountTrigger>([](auto& n) { n.op = 4; }), {"Operation: <=", "Initial Count: 3", "Max Count: 9"}},
        {"kxEditCountTrigger", count, {}, Type(1081, "=<"), On<kxCountTrigger>([](auto& n) { n.op = 0; }),
         {"Operation: ==", "Initial Count: 3", "Max Count: 9"}},
        {"kxEditCountTrigger", count, {}, Type(1013, "-2"), On<kxCountTrigger>([](auto& n) { n.compareValue = -2; }),
         {"Operation: <", "Initial Count: 3", "Max Count: -2"}},
        // Its controls are bound to nothing: the keys and the mode stay.
        {"kxEditKeyTrigger", On<kxKeyTrigger>([](auto& n) {
             // Keys and mode get values so that a dialog that cleared or rewrote them would change
             // the saved bytes.
             n.keyCodes = {30, 31};
             n.mode = 1;
         }),
         {}, Press(1086), [](kxEntity&) {}, {"Type: ToDo", "KeyCount: ToDo"}},
        {"kxEditRandomTrigger", On<kxRandomTrigger>([](auto& n) { n.count = 3; }), {{1006, "3"}}, Type(1006, "5"),
         On<kxRandomTrigger>([](auto& n) { n.count = 5; }), {"Count = 5"}},
        {"kxEditVolumeTrigger", volume, {{1104, "1"}, {1105, "2"}, {1106, "3"}, {1107, "25"}, {1033, "0"}},
         Type(1105, "-4.5"), On<kxVolumeTrigger>([](auto& n) { n.position.y = -4.5f; }),
         {"Radius: 25.00", "Auto destroy : False"}},
        {"kxEditVolumeTrigger", volume, {}, Press(1087), [](kxEntity&) {}, {"Radius: 25.00", "Auto destroy : False"}},
        {"kxEditVolumeTrigger", volume, {}, Tick(1033, true), On<kxVolumeTrigger>([](auto& n) { n.autoDestroy = 1; }),
         {"Radius: 25.00", "Auto destroy : True"}},
        {"kxEditEnterEvent", referTarget, {{1101, "1"}}, Tick(1101, false),
         On<kxVolumeEvent>([](auto& n) { n.subjectMode = 0; }), {"Refer target = False"}},
        {"kxEditLeaveEvent", referTarget, {{1101, "1"}}, Tick(1101, false),
         On<kxVolumeEvent>([](auto& n) { n.subjectMode = 0; }), {"Refer target = False"}},
        {"kxEditCreateCarTrigger", car,
         {{1097, "15"}, {1099, "Van"}, {1100, "500"}, {1102, "600"}, {1036, "1"}, {1038, "0"}, {1103, "Velto"},
          {1104, "0.25"}, {1137, "3"}, {1039, "1"}, {1139, "2"}},
         Type(1137, "0"), On<kxCreateCar>([](auto& n) { n.skinIndex = -1; }), {"Type: Van"}},
        {"kxEditCreateCarTrigger", car, {}, Type(1099, "Truck"), On<kxCreateCar>([](auto& n) { n.carName = "Truck"; }),
         {"Type: Truck"}},
        {"kxEditCreateCarTrigger", On<kxCreateCar>([](auto& n) { n.startVelocity = kxVector3(2.0f, 0.0f, 15.0f); }),
         {{1097, "15"}}, Type(1097, "20"), On<kxCreateCar>([](auto& n) { n.startVelocity = kxVector3(0.0f, 0.0f, 20.0f); }),
         {"Type: "}},
        {"kxEditCreateAIDriverTrigger", On<kxCreateAIDriver>([](auto& n) {
             n.number = 2;
             n.name = "Path1";
             // optionC is left out on purpose: its control 1037 must read "0" first, and the tick
             // then takes it to 1. If the tick reached another flag instead, optionC would stay 0
             // and the bytes would differ.
             n.optionA = 1;
             n.optionB = 1;
             n.optionD = 1;
             n.specialOn = 1;
             n.headlightsOn = 1;
             n.optionE = 1;
             n.topSpeed = 50.0f;
             n.throttle = 0.5f;
             n.usesWeapons = 0;
             n.optionF = 0;
             n.optionG = 1;
             n.bodyModel = "Velto";
             n.targetPriority = 0.75f;
         }),
         {{1100, "2"}, {1101, "Path1"}, {1035, "1"}, {1033, "1"}, {1037, "0"}, {1034, "1"}, {1036, "1"}, {1038, "1"},
          {1039, "1"}, {1102, "50"}, {1103, "0.5"}, {1040, "0"}, {1041, "0"}, {1042, "1"}, {1105, "Velto"}, {1104, "0.75"}},
         Tick(1037, true), On<kxCreateAIDriver>([](auto& n) { n.optionC = 1; }),
         {"Random spawn: True", "Random respawn: True", "Follow path: True"}},
        {"kxEditCreateCameraTrigger", On<kxCreateCamera>([](auto& n) {
             n.cameraMode = 5;
             // Angles are stored in radians and shown in degrees. The expected 90 is multiplied by
             // the same constant, because the saved bytes are compared exactly and a slightly
             // different factor could change the last bit of the float.
             n.startFieldOfView = 60.0f * kRadiansPerDegree;
             n.endFieldOfView = 45.0f * kRadiansPerDegree;
             n.positionTime = 2.0f;
             n.rotationTime = 3.0f;
             n.fieldOfViewTime = 4.0f;
             // Taken as (in, out) for indexes 0, 1 and 2, the flags are (1,0), (0,1), (1,0), which
             // is the order controls 1033 and 1036 to 1040 are expected to show. Exchanging in and
             // out would give 0,1,1,0,0,1 and fail.
             n.easeIn[0] = 1;
             n.easeIn[2] = 1;
             n.easeOut[1] = 1;
         }),
         {{1101, "5"}, {1106, "60"}, {1108, "45"}, {1102, "2"}, {1107, "3"}, {1109, "4"}, {1033, "1"}, {1036, "0"},
          {1037, "0"}, {1038, "1"}, {1039, "1"}, {1040, "0"}},
         Type(1108, "90"), On<kxCreateCamera>([](auto& n) { n.endFieldOfView = 90.0f * kRadiansPerDegree; }), {"Mode: 5", "", ""}},
        {"kxEditCreateSound", On<kxCreateSound>([](auto& n) {
             n.soundName = "Horn*.WAV";
             n.is3D = 1;
             n.position = kxVector3(1.0f, 2.0f, 3.0f);
             n.nearRange = 50.0f;
             n.farRange = 500.0f;
             // fixedVolume is not set here, so 1044 starts at "0" and its tick has something to
             // change.
             n.keepChannel = 1;
         }),
         {{1101, "Horn*.WAV"}, {1042, "1"}, {1104, "1"}, {1105, "2"}, {1106, "3"}, {1102, "50"}, {1103, "500"}, {1043, "1"},
          {1044, "0"}},
         Tick(1044, true), On<kxCreateSound>([](auto& n) { n.fixedVolume = 1; }),
         {"Horn*.WAV", "Spatial = True", "Looped = True"}},
        {"kxEditCreatePed", On<kxCreatePed>([](auto& n) {
             n.kindName = "Cop";
             // The combo row equals the stored mode: 2 is shown as "Run", and picking row 9 saves
             // 9, which the summary calls "Pray".
             n.scriptMode = 2;
             n.animationName = "Wave";
             n.health = 30.0f;
             n.maxHealth = 40.0f;
             n.targetPriority = 0.5f;
         }),
         {{1033, "Cop"}, {1101, "Run"}, {1104, "Wave"}, {1100, "30"}, {1102, "40"}, {1105, "0.5"}}, Pick(1101, 9),
         On<kxCreatePed>([](auto& n) { n.scriptMode = 9; }), {"Type: Cop", "Mode: Pray"}},
        {"kxEditModifyPed", On<kxModifyPed>([](auto& n) {
             n.scriptMode = 1;
             n.setAnimation = 1;
             n.animationName = "Wave";
             n.setHealth = 1;
             n.health = 10.0f;
             // A value is shown even when its neighbouring check is off: 1036 is expected to read
             // "0" while 1102 still shows 20.
             n.maxHealth = 20.0f;
             n.setPriority = 1;
             n.targetPriority = 0.5f;
         }),
         {{1033, "0"}, {1101, "Walk"}, {1034, "1"}, {1104, "Wave"}, {1035, "1"}, {1100, "10"}, {1036, "0"}, {1102, "20"},
          {1037, "1"}, {1105, "0.5"}},
         Pick(1101, 9), On<kxModifyPed>([](auto& n) { n.scriptMode = 9; }), {"Mode: Pray"}},
        {"kxEditCreateCharacter", On<kxCreateCharacter>([](auto& n) {
             n.characterName = "Velto";
             // The number is shown by name, 1 being "Rifle-Sniper", and picking row 2 saves 2.
             n.number = 1;
             n.health = 100.0f;
             n.maxHealth = 120.0f;
             n.placeAtPose = 0;
         }),
         {{1097, "Velto"}, {1111, "Rifle-Sniper"}, {1100, "100"}, {1102, "120"}, {1112, "0"}}, Pick(1111, 2),
         On<kxCreateCharacter>([](auto& n) { n.number = 2; }), {"Velto"}},
        {"kxEditGiveItem", On<kxGiveItem>([](auto& n) { n.itemKind = 3; }), {{1083, "Boost"}}, Pick(1083, 10),
         On<kxGiveItem>([](auto& n) { n.itemKind = 10; }), {"Rocket"}},
        {"kxEditControlItem", On<kxControlItem>([](auto& n) {
             // Both fields are shown as words: control 1 is "Special" and value 0 is "Stop".
             // Picking row 1 changes the value alone, so the summary keeps "Special" and ends with
             // "Start".
             n.control = 1;
             n.value = 0;
         }),
         {{1083, "Special"}, {1084, "Stop"}}, Pick(1084, 1), On<kxControlItem>([](auto& n) { n.value = 1; }),
         {"Special", "Start"}},
        {"kxEditSpawnBoss", On<kxSpawnBoss>([](auto& n) { n.bossName = "Tank"; }), {{1097, "Tank"}}, Type(1097, "Rock"),
         On<kxSpawnBoss>([](auto& n) { n.bossName = "Rock"; }), {"Rock"}},
        {"kxEditScreenImage", On<kxScreenImage>([](auto& n) {
             n.fadeIn = 1.0f;
             n.hold = 20.0f;
             n.fadeOut = 2.0f;
             // Channels are stored from 0 to 1 but edited from 0 to 255. Typing 128 for red saves
             // 128 * 0.003921569, about 0.502, and the other channels must stay 0.
             n.colour = kxColour(0.0f, 0.0f, 0.0f, 0.0f);
             n.imageName = "Title.KXT";
             n.shaderName = "kxSprite.KXS";
             n.linkEffectsVolume = 0;
         }),
         {{1100, "1"}, {1101, "20"}, {1102, "2"}, {1103, "0"}, {1106, "0"}, {1111, "Title.KXT"}, {1112, "kxSprite.KXS"},
          {1033, "0"}},
         Type(1103, "128"), On<kxScreenImage>([](auto& n) { n.colour.r = 128.0f * 0.003921569f; }),
         {"Image: Title.KXT", "Wait: 20.00"}},
        {"kxEditTimeScalar", On<kxTimeScalar>([](auto& n) {
             n.targetScale = 0.5f;
             // The three times differ, so a mix-up between controls 1100, 1101 and 1102 is
             // visible.
             n.fadeIn = 1.0f;
             n.wait = 3.0f;
             n.fadeOut = 2.0f;
         }),
         {{1103, "0.5"}, {1100, "1"}, {1101, "3"}, {1102, "2"}}, Type(1103, "0.25"),
         On<kxTimeScalar>([](auto& n) { n.targetScale = 0.25f; }), {"Scalar = 0.25", "Wait = 3.00"}},
        {"kxEditScriptClean", On<kxScriptClean>([](auto& n) { n.cleanWorld = 0; }), {{1042, "0"}}, Tick(1042, true),
         On<kxScriptClean>([](auto& n) { n.cleanWorld = 1; }), {"CleanWorld = True"}},
        {"kxEditScriptLink", On<kxScriptLink>([](auto& n) { n.scriptName = "Next"; }), {{1100, "Next"}},
         Type(1100, "Other"), On<kxScriptLink>([](auto& n) { n.scriptName = "Other"; }), {"Other"}},
        {"kxEditScriptParameter", On<kxScriptParameter>([](auto& n) { n.name = "P1"; }), {{1097, "P1"}}, Type(1097, "P2"),
         On<kxScriptParameter>([](auto& n) { n.name = "P2"; }), {"P2"}},
        {"kxEditCompareTrigger", On<kxCompareTrigger>([](auto& n) { n.op = 1; }), {{1081, "!="}}, Type(1081, "<"),
         On<kxCompareTrigger>([](auto& n) { n.op = 0; }), {"Operation: ==", "", ""}},
        {"kxEditEntityKilledEvent", On<kxEntityKilledEvent>([](auto& n) { n.subjectMode = 1; }),
         {{1110, "1"}, {1101, "0"}}, Tick(1101, true), On<kxEntityKilledEvent>([](auto& n) { n.fireMode = 1; }),
         {"Refer killer = True"}},
        {"kxEditEntityCache", [](kxEntity&) {}, {}, [](kxSettingsDialog&) {}, [](kxEntity&) {}, {"", ""}},
        {"kxEditMPCreateCar", On<kxMPCreateCar>([](auto& n) {
             // As with the ordinary car, control 1097 shows the z part, here "15".
             n.startVelocity = kxVector3(0.0f, 0.0f, 15.0f);
             n.health = 500.0f;
             n.maxHealth = 700.0f;
             n.specialOn = 1;
             n.headlightsOn = 1;
             n.bodyModel = "Velto";
             n.targetPriority = 0.25f;
         }),
         {{1097, "15"}, {1100, "500"}, {1102, "700"}, {1036, "1"}, {1038, "1"}, {1103, "Velto"}, {1104, "0.25"}, {1039, "0"}},
         Tick(1039, true), On<kxMPCreateCar>([](auto& n) { n.randomStart = 1; }), {"RandomLocations = True"}},
        {"kxEditMPAction", On<kxMPAction>([](auto& n) {
             n.action = 2;
             // Kept at 5 while the action goes from 2 to 6, which shows that changing the action
             // does not reset the value.
             n.value = 5;
         }),
         {{1033, "Add death"}, {1101, "5"}}, Pick(1033, 6), On<kxMPAction>([](auto& n) { n.action = 6; }), {"End game"}},
        {"kxEditCheckpoint", On<kxCheckpoint>([](auto& n) {
             // The three names are distinct because their controls do not follow the field order:
             // the sound is in 1103 and the marker in 1102.
             n.modelName = "Gate.KXM";
             n.soundName = "Ding.WAV";
             n.markerName = "Gate.KXT";
             n.alwaysVisible = 1;
             n.time = 30.0f;
             n.hidden = 1;
         }),
         {{1101, "Gate.KXM"}, {1103, "Ding.WAV"}, {1102, "Gate.KXT"}, {1033, "1"}, {1120, "30"}, {1034, "1"}, {1035, "0"}},
         Type(1120, "12.5"), On<kxCheckpoint>([](auto& n) { n.time = 12.5f; }), {"Time = 12.50", "Hidden = True"}},
    };
}

TEST(NodeEditorsTest, DialogsShowEditExactlyTheirFieldAndCancelChangesNothing)
{
    // Qt widgets need an application object, so this comes before the first dialog is made.
    EditorTestApplication();
    for (const DialogCase& c : DialogCases())
    {
        SCOPED_TRACE(c.editClass);
        std::unique_ptr<CGraphItem> node = MakeNode(c.editClass);
        ASSERT_NE(node, nullptr);
        kxEntity& game = *node->GetGameNode();
        c.setup(game);
        // The setup writes fields behind the box's back, so the summary is rebuilt here. Without
        // this, linesBefore would describe the node as it was before the setup.
        Box(*node).RefreshSummary();
        const std::vector<uint8_t> before = Saved(game);
        const std::vector<std::string> linesBefore = Lines(*node);

        // Cancel after the edit: nothing changes.
        bool opened = false;
        // ShowSettings blocks while its dialog is open, so the first function works the dialog
        // from inside and must close it, or the second never returns.
        const bool cancelled = WithModal<kxSettingsDialog>(
            [&](kxSettingsDialog& d) {
                // The controls are read before the edit, while they still show what the setup
                // stored.
                for (const auto& [id, text] : c.shown)
                    EXPECT_EQ(Shown(d.Control(id)), text) << "control " << id;
                c.edit(d);
                PressButton(d, 2);
            },
            [&] { return node->ShowSettings(nullptr); }, &opened);
        // If no dialog had appeared, the checks inside the function would not have run and the
        // Cancel checks below would pass for nothing.
        ASSERT_TRUE(opened);
        EXPECT_FALSE(cancelled);
        EXPECT_EQ(Saved(game), before);
        EXPECT_EQ(Lines(*node), linesBefore);

        // OK after the edit: exactly the named field changes, and the summary follows.
        const bool confirmed = WithModal<kxSettingsDialog>(
            [&](kxSettingsDialog& d) {
                // The node is still as the setup left it, so the same edit starts from the same
                // values as on the Cancel run.
                c.edit(d);
                PressButton(d, 1);
            },
            [&] { return node->ShowSettings(nullptr); });
        EXPECT_TRUE(confirmed);
        // The comparison needs a new node, since the first has already been changed by its dialog.
        // For the time trigger, setup gives 2.5, the expected change gives 7, and both nodes must
        // save alike.
        std::unique_ptr<CGraphItem> expected = MakeNode(c.editClass);
        c.setup(*expected->GetGameNode());
        c.expected(*expected->GetGameNode());
        EXPECT_EQ(Saved(game), Saved(*expected->GetGameNode()));
        // RefreshSummary is not called here, so the lines match only if confirming the dialog has
        // rebuilt them.
        EXPECT_EQ(Lines(*node), c.summary);
    }
}

// The kinds without settings answer with the frame's message and change nothing.
TEST(NodeEditorsTest, KindsWithoutSettingsShowTheMessage)
{
    EditorTestApplication();
    for (const char* editClass : {"kxEditDummyTrigger", "kxEditDelayTrigger", "kxEditResetTrigger", "kxEditEnableTrigger",
                                  "kxEditDisableTrigger", "kxEditCreateDriverTrigger", "kxEditMPScoreMenu",
                                  "kxEditTriggerTarget"})
    {
        SCOPED_TRACE(editClass);
        std::unique_ptr<CGraphItem> node = MakeNode(editClass);
        ASSERT_NE(node, nullptr);
        const std::vector<uint8_t> before = Saved(*node->GetGameNode());
        std::string text;
        bool opened = false;
        const bool ok = WithModal<QMessageBox>(
            [&](QMessageBox& box) {
                // The text is copied while the box exists, and done() then ends its modal loop so
                // that ShowSettings can return.
                text = box.text().toStdString();
                box.done(QMessageBox::Ok);
            },
            [&] { return node->ShowSettings(nullptr); }, &opened);
        EXPECT_TRUE(opened);
        // The answer is false although the box was closed with Ok: a caller learns that nothing
        // was changed, just as after Cancel.
        EXPECT_FALSE(ok);
        EXPECT_EQ(text, "No settings available for this object.");
        EXPECT_EQ(Saved(*node->GetGameNode()), before);
    }
}

} // namespace
