// The logic nodes: timers, counters, key waits, random choice, pass-through and delay nodes, and
// the nodes that reset, enable or disable others.
#include "editor/nodes/RowHelpers.h"

#include "script/actions/DestroyEntity.h"
#include "script/triggers/CountTrigger.h"
#include "script/triggers/DummyTrigger.h"
#include "script/triggers/EnableTrigger.h"
#include "script/triggers/KeyTrigger.h"
#include "script/triggers/RandomTrigger.h"
#include "script/triggers/TimeTrigger.h"

using namespace kxRows;
using namespace kxFields;

namespace
{

// The only value of a time node is a real number of seconds. The box prints it through the summary
// lambda in AddLogicNodeRows, which reads the same duration field, so a change of its type or unit
// has to reach both.
kxDialogTable<kxTimeTrigger> TimeDialog()
{
    return {"Time Trigger",
            {Group<kxTimeTrigger>("Time Trigger Settings:"),
             Real<kxTimeTrigger>(1011, "Time in seconds:", &kxTimeTrigger::duration)},
            {}};
}

kxDialogTable<kxCountTrigger> CountDialog()
{
    // Mode is edited as text while op keeps its own stored form: one lambda writes it out with
    // OperatorText, the other reads it back with ParseOperator. The two have to undo each other,
    // or taking over an unchanged text could alter the mode. "Max Count" is the label of
    // compareValue.
    return {"Count Trigger",
            {Group<kxCountTrigger>("Count Trigger Settings"),
             Converted<kxCountTrigger>(
                 kxFieldKind::Text, 1081, "Mode",
                 [](const kxCountTrigger& n) { return kxFieldValue(kxCountTrigger::OperatorText(n.op)); },
                 [](kxCountTrigger& n, const kxFieldValue& v) { n.op = kxCountTrigger::ParseOperator(AsText(v)); }),
             Integer<kxCountTrigger>(1012, "Initial Count", &kxCountTrigger::startCount),
             Integer<kxCountTrigger>(1013, "Max Count", &kxCountTrigger::compareValue)},
            {}};
}

kxDialogTable<kxRandomTrigger> RandomDialog()
{
    return {"Dialog",
            {Group<kxRandomTrigger>("Random Trigger Settings"),
             Integer<kxRandomTrigger>(1006, "Count", &kxRandomTrigger::count)},
            {}};
}

// Its controls edit nothing: the key list and the query mode keep their stored values.
kxDialogTable<kxKeyTrigger> KeyDialog()
{
    return {"Dialog",
            {Group<kxKeyTrigger>("Type"),
             Static<kxKeyTrigger>(kxFieldKind::Radio, 1085, "", Names({"Up", "Down", "Pressed"})),
             Static<kxKeyTrigger>(kxFieldKind::Radio, 1103, "", Names({"Radio4"})), EndGroup<kxKeyTrigger>(),
             Static<kxKeyTrigger>(kxFieldKind::Text, 1084, ""), Static<kxKeyTrigger>(kxFieldKind::List, 1088, ""),
             Static<kxKeyTrigger>(kxFieldKind::Button, 3, "DEL")},
            {}};
}

// Reset, enable and disable act on any node: one empty line, the action colours, and links
// made without asking the target.
template <typename Game>
kxEditNodeRow ActOnNodes(const char* editClass, const char* gameClass, const char* title)
{
    kxEditNodeRow row = Make<Game>(editClass, gameClass, title, 1, kxActionColours);
    // After loading, the box keeps the line and colours it got at construction, which is enough
    // because neither depends on what was read.
    row.loadRefresh = kxLoadRefresh::Nothing;
    row.noAcceptCheck = true;
    row.links = {NormalLinks()};
    return row;
}

// Differs from ActOnNodes in three ways: the trigger colours, colours that are set again after a
// load, and noAcceptCheck left false, so a target is still asked whether it accepts the link.
template <typename Game>
kxEditNodeRow PassThrough(const char* editClass, const char* gameClass, const char* title)
{
    kxEditNodeRow row = Make<Game>(editClass, gameClass, title, 1, kxTriggerColours);
    row.loadRefresh = kxLoadRefresh::ColoursOnly;
    row.links = {NormalLinks()};
    return row;
}

} // namespace

// Each row is filled in completely before push_back, which copies it; a change to the local row
// after that would not reach the table. The type argument and the game class string must name the
// same class, because the row is found by the hash of the string but works on a node of that type.
// The row keeps only pointers to its names, so they have to outlive the table, as literals do.
void AddLogicNodeRows(std::vector<kxEditNodeRow>& rows)
{
    kxEditNodeRow time = Make<kxTimeTrigger>("kxEditTimeTrigger", "kxTimeTrigger", "Time Trigger", 1, kxTriggerColours);
    // A duration of 2.5 reads "Time: 2.50". Only the text is rounded to two decimals; the node
    // keeps its value.
    SetSummary<kxTimeTrigger>(time, [](kxTimeTrigger& n) { return std::vector{FormatWide("Time: %.2f", n.duration)}; });
    time.links = {NormalLinks()};
    SetDialog(time, TimeDialog);
    rows.push_back(time);

    kxEditNodeRow count =
        Make<kxCountTrigger>("kxEditCountTrigger", "kxCountTrigger", "Count Trigger", 3, kxTriggerColours);
    // Returns three lines to match the line count of 3 given to Make; RowSummary would cut off a
    // fourth. With startCount 0 and compareValue 5, the last two read "Initial Count: 0" and "Max
    // Count: 5".
    SetSummary<kxCountTrigger>(count, [](kxCountTrigger& n) {
        return std::vector{FormatWide("Operation: %s", kxCountTrigger::OperatorText(n.op)),
                           FormatWide("Initial Count: %d", n.startCount), FormatWide("Max Count: %d", n.compareValue)};
    });
    count.links = {NormalLinks()};
    SetDialog(count, CountDialog);
    rows.push_back(count);

    kxEditNodeRow key = Make<kxKeyTrigger>("kxEditKeyTrigger", "kxKeyTrigger", "Key Trigger", 2, kxTriggerColours);
    SetSummary<kxKeyTrigger>(key, [](kxKeyTrigger&) {
        return std::vector<kxString>{"Type: ToDo", "KeyCount: ToDo"};
    });
    key.links = {NormalLinks()};
    SetDialog(key, KeyDialog);
    rows.push_back(key);

    kxEditNodeRow random =
        Make<kxRandomTrigger>("kxEditRandomTrigger", "kxRandomTrigger", "Random Trigger", 1, kxTriggerColours);
    SetSummary<kxRandomTrigger>(random, [](kxRandomTrigger& n) { return std::vector{FormatWide("Count = %d", n.count)}; });
    random.links = {NormalLinks()};
    SetDialog(random, RandomDialog);
    rows.push_back(random);

    // These two share one row shape and set neither summary nor dialog, so the box has a single
    // empty line.
    rows.push_back(PassThrough<kxDummyTrigger>("kxEditDummyTrigger", "kxDummyTrigger", "Dummy Trigger"));
    rows.push_back(PassThrough<kxDelayTrigger>("kxEditDelayTrigger", "kxDelayTrigger", "Delay Trigger"));
    rows.push_back(ActOnNodes<kxResetTrigger>("kxEditResetTrigger", "kxResetTrigger", "Reset Trigger"));
    rows.push_back(ActOnNodes<kxEnableTrigger>("kxEditEnableTrigger", "kxEnableTrigger", "Enable Trigger"));
    rows.push_back(ActOnNodes<kxDisableTrigger>("kxEditDisableTrigger", "kxDisableTrigger", "Disable Trigger"));
}
