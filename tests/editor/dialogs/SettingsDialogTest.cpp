// The field-table dialog on a small node of its own: values in, edits out on OK only, numbers
// that do not parse keep it open, combo boxes by row and by text, and an extra's part.
#include "editor/dialogs/SettingsDialog.h"

#include "tests/editor/EditorTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace
{

// Runs a table-described settings dialog over a small node and checks what reaches the widgets and
// what comes back. Table() ties control ids 10 to 16 to FakeNode's fields, and RunFieldDialog
// shows them for one node. While it runs, a WithModal callback reads or edits the widgets and
// presses a button, 1 for OK or 2 for Cancel. The tests then compare the node with Filled(), the
// common starting point, so ids and starting values must change together with the literals in the
// tests.
struct FakeNode
{
    int32_t count = 0;
    float speed = 0.0f;
    kxString name;
    uint8_t flag = 0;
    int32_t mode = 0;
    kxString kind;
    float degrees = 0.0f; // shown doubled, to show a conversion
    int32_t extraStored = 0;

    // Compares every field, so an edit that leaks into a neighbouring field fails the test, and a
    // newly added field is covered too.
    bool operator==(const FakeNode&) const = default;
};

// The position is what FakeNode::mode stores: 0 is Idle, 1 Walk, 2 Run. Reordering changes the
// meaning of the stored numbers.
std::vector<kxString> Modes()
{
    return {"Idle", "Walk", "Run"};
}

// Out of order and in mixed case on purpose. A case-sensitive sort would put Bandit before banana,
// and both begin with "ban" once case is ignored.
std::vector<kxString> Kinds()
{
    return {"zebra", "Apple", "banana", "Bandit"};
}

kxDialogTable<FakeNode> Table()
{
    using namespace kxFields;
    kxDialogTable<FakeNode> table;
    table.caption = "Fake";
    table.rows = {
        Group<FakeNode>("Settings"),
        Integer<FakeNode>(10, "Count", &FakeNode::count),
        Real<FakeNode>(11, "Speed", &FakeNode::speed),
        Text<FakeNode>(12, "Name", &FakeNode::name),
        EndGroup<FakeNode>(),
        Check<FakeNode>(13, "Flag", &FakeNode::flag),
        ComboIndex<FakeNode>(14, "Mode", Modes, &FakeNode::mode),
        ComboText<FakeNode>(15, "Kind", Kinds, &FakeNode::kind, true),
        Converted<FakeNode>(
            kxFieldKind::Real, 16, "Double", [](const FakeNode& n) { return kxFieldValue(n.degrees * 2.0f); },
            [](FakeNode& n, const kxFieldValue& v) { n.degrees = AsFloat(v) / 2.0f; }),
    };
    // Row 2 is Speed, because the group heading takes index 0 and Count index 1. A row inserted
    // above it would move the limits to another field.
    table.rows[2].field.minimum = -100.0;
    table.rows[2].field.maximum = 100.0;
    return table;
}

FakeNode Filled()
{
    FakeNode node;
    node.count = -7;
    node.speed = 2.5f;
    node.name = "Bob";
    node.flag = 1;
    node.mode = 2;
    node.kind = "ban";
    node.degrees = 1.5f;
    return node;
}

template <typename W>
W* Get(kxSettingsDialog& dialog, int id)
{
    // A missing control and one of another widget class both give null here; the message names the
    // id, which the cast alone would not.
    auto* widget = dynamic_cast<W*>(dialog.Control(id));
    EXPECT_NE(widget, nullptr) << "control " << id;
    return widget;
}

TEST(SettingsDialogTest, ShowsTheNodesValuesAndCancelChangesNothing)
{
    FakeNode node = Filled();
    const FakeNode before = node;
    const kxDialogTable<FakeNode> table = Table();
    // The second callable opens the dialog and the first acts on it while it is up. The result is
    // that of RunFieldDialog, so false here means Cancel.
    const bool ok = WithModal<kxSettingsDialog>(
        [](kxSettingsDialog& d) {
            EXPECT_EQ(d.windowTitle(), "Fake");
            EXPECT_EQ(Get<QLineEdit>(d, 10)->text(), "-7");
            EXPECT_EQ(Get<QLineEdit>(d, 11)->text(), "2.5");
            EXPECT_EQ(Get<QLineEdit>(d, 12)->text(), "Bob");
            EXPECT_TRUE(Get<QCheckBox>(d, 13)->isChecked());
            EXPECT_EQ(Get<QComboBox>(d, 14)->currentIndex(), 2);
            // Sorted without regard to case; "ban" selects the first row that begins with it.
            QComboBox* kinds = Get<QComboBox>(d, 15);
            QStringList rows;
            for (int i = 0; i < kinds->count(); ++i)
                rows << kinds->itemText(i);
            EXPECT_EQ(rows, QStringList({"Apple", "banana", "Bandit", "zebra"}));
            EXPECT_EQ(kinds->currentText(), "banana");
            // 1.5 stored is shown as 3, through the getter that doubles it and without trailing
            // zeros.
            EXPECT_EQ(Get<QLineEdit>(d, 16)->text(), "3");
            // Without real edits before Cancel, the final comparison would pass even if the dialog
            // wrote straight to the node.
            Get<QLineEdit>(d, 10)->setText("99");
            Get<QCheckBox>(d, 13)->setChecked(false);
            PressButton(d, 2);
        },
        [&] { return RunFieldDialog(nullptr, table, node); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(node, before);
}

// Each edit changes its own field and no other; conversions run both ways.
TEST(SettingsDialogTest, AnEditOnOkChangesExactlyItsField)
{
    struct Case
    {
        const char* name;
        std::function<void(kxSettingsDialog&)> edit;
        std::function<void(FakeNode&)> expected;
    };
    // The padded " 42 " must parse as 42. Mango is not in Kinds(), so typed text is stored as it
    // stands, while row 3 counts in the sorted list and is zebra. The converted field takes 10 and
    // stores 5.
    const std::vector<Case> cases = {
        {"integer", [](kxSettingsDialog& d) { Get<QLineEdit>(d, 10)->setText(" 42 "); },
         [](FakeNode& n) { n.count = 42; }},
        {"real", [](kxSettingsDialog& d) { Get<QLineEdit>(d, 11)->setText("0.5"); },
         [](FakeNode& n) { n.speed = 0.5f; }},
        {"text", [](kxSettingsDialog& d) { Get<QLineEdit>(d, 12)->setText("Eve"); },
         [](FakeNode& n) { n.name = "Eve"; }},
        {"check", [](kxSettingsDialog& d) { Get<QCheckBox>(d, 13)->setChecked(false); },
         [](FakeNode& n) { n.flag = 0; }},
        {"combo row", [](kxSettingsDialog& d) { Get<QComboBox>(d, 14)->setCurrentIndex(0); },
         [](FakeNode& n) { n.mode = 0; }},
        {"combo text typed", [](kxSettingsDialog& d) { Get<QComboBox>(d, 15)->setEditText("Mango"); },
         [](FakeNode& n) { n.kind = "Mango"; }},
        {"combo text chosen", [](kxSettingsDialog& d) { Get<QComboBox>(d, 15)->setCurrentIndex(3); },
         [](FakeNode& n) { n.kind = "zebra"; }},
        {"converted", [](kxSettingsDialog& d) { Get<QLineEdit>(d, 16)->setText("10"); },
         [](FakeNode& n) { n.degrees = 5.0f; }},
        {"unchanged", [](kxSettingsDialog&) {},
         [](FakeNode& n) { n.kind = "banana"; }}, // the selected row's text
    };
    const kxDialogTable<FakeNode> table = Table();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeNode node = Filled();
        FakeNode expected = Filled();
        // OK stores the text of the selected row, and "ban" had selected banana, so the kind
        // changes even when nobody touches it. This is set before c.expected so that the two combo
        // text cases can override it.
        expected.kind = "banana";
        c.expected(expected);
        const bool ok = WithModal<kxSettingsDialog>(
            [&](kxSettingsDialog& d) {
                c.edit(d);
                PressButton(d, 1);
            },
            [&] { return RunFieldDialog(nullptr, table, node); });
        EXPECT_TRUE(ok);
        EXPECT_EQ(node, expected);
    }
}

// A number that does not parse, or lies outside its range, keeps the dialog open with a
// message; nothing is stored until every field is right.
TEST(SettingsDialogTest, BadNumbersKeepTheDialogOpen)
{
    struct Case
    {
        int control;
        const char* text;
        const char* warning;
    };
    // The comma in "1,5" is not taken as a decimal point. 101 parses but exceeds the maximum of
    // 100 that Table() sets, so it gets the message that names the range.
    const std::vector<Case> cases = {
        {10, "12abc", "Please enter an integer."},
        {10, "", "Please enter an integer."},
        {10, "1.5", "Please enter an integer."},
        {11, "x", "Please enter a number."},
        {11, "1,5", "Please enter a number."},
        {11, "101", "Please enter a number between -100 and 100."},
    };
    const kxDialogTable<FakeNode> table = Table();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        FakeNode node = Filled();
        const FakeNode before = node;
        std::string warning;
        bool stayedOpen = false;
        const bool ok = WithModal<kxSettingsDialog>(
            [&](kxSettingsDialog& d) {
                // A good edit beside the bad one: if valid fields were stored while another fails,
                // the name would differ from before.
                Get<QLineEdit>(d, 12)->setText("Changed");
                Get<QLineEdit>(d, c.control)->setText(c.text);
                // OK must leave the dialog up and hand its message to warning. Visibility is read
                // before Cancel, which then ends the modal run.
                PressButton(d, 1, &warning);
                stayedOpen = d.isVisible();
                PressButton(d, 2);
            },
            [&] { return RunFieldDialog(nullptr, table, node); });
        EXPECT_FALSE(ok);
        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ(warning, c.warning);
        EXPECT_EQ(node, before);
    }
}

// A combo row outside the list selects nothing, and OK keeps the stored value.
TEST(SettingsDialogTest, AComboIndexOutsideItsListIsKept)
{
    FakeNode node = Filled();
    // Modes() has rows 0 to 2, so 7 matches none of them.
    node.mode = 7;
    const kxDialogTable<FakeNode> table = Table();
    const bool ok = WithModal<kxSettingsDialog>(
        [](kxSettingsDialog& d) {
            EXPECT_EQ(Get<QComboBox>(d, 14)->currentIndex(), -1);
            PressButton(d, 1);
        },
        [&] { return RunFieldDialog(nullptr, table, node); });
    EXPECT_TRUE(ok);
    // The combo reports -1 for no selection; storing that would lose the 7.
    EXPECT_EQ(node.mode, 7);
}

// What the table cannot say: an extra builds its widgets in the dialog and stores after the rows,
// on OK only.
TEST(SettingsDialogTest, AnExtraAddsItsPartAndStoresOnOkOnly)
{
    class Extra : public kxDialogExtra
    {
    public:
        // Keeps a reference, so the node must outlive the extra. The test declares the node before
        // the dialog runs.
        explicit Extra(FakeNode& node) : m_node(node) {}
        void Build(kxSettingsDialog&, QWidget* area) override
        {
            auto* label = new QLabel(QStringLiteral("extra"), area);
            label->setObjectName(QStringLiteral("extra"));
            area->layout()->addWidget(label);
        }
        // Reads count after the rows have been stored: with 4 typed, the result is 5. Run before
        // the rows, it would use -7 and give -6.
        void Store() override { m_node.extraStored = m_node.count + 1; }

    private:
        FakeNode& m_node;
    };
    kxDialogTable<FakeNode> table = Table();
    // A factory, not a ready object, because the same table serves both passes of the loop and
    // each has its own node.
    table.extra = [](FakeNode& node) { return std::make_unique<Extra>(node); };
    for (const int button : {1, 2})
    {
        FakeNode node = Filled();
        const bool ok = WithModal<kxSettingsDialog>(
            [&](kxSettingsDialog& d) {
                EXPECT_NE(d.findChild<QLabel*>(QStringLiteral("extra")), nullptr);
                Get<QLineEdit>(d, 10)->setText("4");
                PressButton(d, button);
            },
            [&] { return RunFieldDialog(nullptr, table, node); });
        EXPECT_EQ(ok, button == 1);
        // After Cancel the default 0 must remain, which shows that Store did not run.
        EXPECT_EQ(node.extraStored, button == 1 ? 5 : 0);
    }
}

} // namespace
