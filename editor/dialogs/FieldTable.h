// Field tables: what a node's settings dialog shows, one row per control.
//
// A row names the control kind, its dialog control id (tests and extras find the widget by it),
// its label, the choices of a combo box, and how the value comes out of the node and goes back
// in (a pointer to member, or a getter and a setter where the dialog shows the field converted:
// degrees for radians, a 1-based number for a 0-based index, an operator's text for its code).
// RunFieldDialog copies the values in, runs the dialog modally and writes them back only on OK.
// The rows without a getter and setter (group boxes, texts, unbound radio buttons, lists and
// buttons) show something and edit nothing.
//
// The one thing to know: values travel as kxFieldValue: int32 for integers, check boxes (0 or 1)
// and combo rows, float for reals, kxString for texts and combo texts. A row's setter runs only
// when the whole dialog was confirmed and every number in it parsed. Main thread only.
#pragma once

#include "engine/core/String.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

class QWidget;
class kxSettingsDialog;

enum class kxFieldKind
{
    Group,      // a group box; the rows after it sit inside it up to the next group or EndGroup
    EndGroup,   // closes the open group box
    Label,      // a static text
    Integer,    // an edit box of a signed decimal
    Real,       // an edit box of a real number, shown with six significant digits
    Text,       // an edit box of wide text
    Check,      // a check box, 0 or 1
    ComboIndex, // a drop-down list of fixed rows: the selected row
    ComboText,  // an editable drop-down: its text; the rows come from the choice list
    Radio,      // radio buttons (their captions are the choices), bound to nothing
    List,       // a list box, bound to nothing
    Button,     // a push button, bound to nothing
};

using kxFieldValue = std::variant<int32_t, float, kxString>;
using kxChoiceList = std::function<std::vector<kxString>()>;

// The node-independent half of a row: what the dialog builds.
struct kxDialogField
{
    kxFieldKind kind = kxFieldKind::Label;
    int controlId = -1;  // the dialog template's control id; -1 for static parts
    kxString label;      // the text beside the control, or the caption of a check box or group
    kxChoiceList choices; // combo rows (ComboIndex, ComboText), radio captions
    bool sorted = false; // ComboText: rows in case-insensitive order
    // Fields sharing a line number above 0 stand on one line, the first one's label before them.
    int line = 0;
    // Integer and Real: accepted range, checked on OK like a failed parse.
    double minimum = -1.0e30;
    double maximum = 1.0e30;
};

template <typename Node>
struct kxFieldRow
{
    kxDialogField field;
    std::function<kxFieldValue(const Node&)> get;
    std::function<void(Node&, const kxFieldValue&)> set;
};

// What a dialog adds to its table for a node (a pose taken from the game camera, say): it builds
// its widgets below the table when the dialog opens and stores into the node after the rows did
// on OK.
class kxDialogExtra
{
public:
    virtual ~kxDialogExtra() = default;
    virtual void Build(kxSettingsDialog& dialog, QWidget* area) = 0;
    virtual void Store() = 0;
};

template <typename Node>
struct kxDialogTable
{
    kxString caption;
    std::vector<kxFieldRow<Node>> rows;
    std::function<std::unique_ptr<kxDialogExtra>(Node&)> extra;
};

// The node-independent part of RunFieldDialog: builds the dialog over the fields with the values
// in, runs it; true and the values out on OK.
bool RunSettingsDialog(QWidget* parent, const kxString& caption, const std::vector<kxDialogField>& fields,
                       std::vector<kxFieldValue>& values, kxDialogExtra* extra);

template <typename Node>
bool RunFieldDialog(QWidget* parent, const kxDialogTable<Node>& table, Node& node)
{
    std::vector<kxDialogField> fields;
    std::vector<kxFieldValue> values;
    for (const kxFieldRow<Node>& row : table.rows)
    {
        fields.push_back(row.field);
        values.push_back(row.get ? row.get(node) : kxFieldValue{});
    }
    std::unique_ptr<kxDialogExtra> extra = table.extra ? table.extra(node) : nullptr;
    if (!RunSettingsDialog(parent, table.caption, fields, values, extra.get()))
        return false;
    for (size_t i = 0; i < table.rows.size(); ++i)
        if (table.rows[i].set)
            table.rows[i].set(node, values[i]);
    if (extra)
        extra->Store();
    return true;
}

// --- Building rows ---

namespace kxFields
{

inline int32_t AsInt(const kxFieldValue& value)
{
    return std::holds_alternative<int32_t>(value) ? std::get<int32_t>(value) : 0;
}
inline float AsFloat(const kxFieldValue& value)
{
    return std::holds_alternative<float>(value) ? std::get<float>(value) : 0.0f;
}
inline kxString AsText(const kxFieldValue& value)
{
    return std::holds_alternative<kxString>(value) ? std::get<kxString>(value) : kxString();
}

template <typename Node>
kxFieldRow<Node> Static(kxFieldKind kind, int controlId, const char* label, kxChoiceList choices = {})
{
    kxFieldRow<Node> row;
    row.field.kind = kind;
    row.field.controlId = controlId;
    row.field.label = label;
    row.field.choices = std::move(choices);
    return row;
}

template <typename Node>
kxFieldRow<Node> Group(const char* caption)
{
    return Static<Node>(kxFieldKind::Group, -1, caption);
}

template <typename Node>
kxFieldRow<Node> EndGroup()
{
    return Static<Node>(kxFieldKind::EndGroup, -1, "");
}

// A row of any kind with its own conversion.
template <typename Node>
kxFieldRow<Node> Converted(kxFieldKind kind, int controlId, const char* label,
                           std::function<kxFieldValue(const Node&)> get,
                           std::function<void(Node&, const kxFieldValue&)> set, kxChoiceList choices = {})
{
    kxFieldRow<Node> row = Static<Node>(kind, controlId, label, std::move(choices));
    row.get = std::move(get);
    row.set = std::move(set);
    return row;
}

template <typename Node, typename Base>
kxFieldRow<Node> Integer(int controlId, const char* label, int32_t Base::*member)
{
    return Converted<Node>(
        kxFieldKind::Integer, controlId, label, [member](const Node& node) { return kxFieldValue(node.*member); },
        [member](Node& node, const kxFieldValue& value) { node.*member = AsInt(value); });
}

template <typename Node, typename Base>
kxFieldRow<Node> Real(int controlId, const char* label, float Base::*member)
{
    return Converted<Node>(
        kxFieldKind::Real, controlId, label, [member](const Node& node) { return kxFieldValue(node.*member); },
        [member](Node& node, const kxFieldValue& value) { node.*member = AsFloat(value); });
}

template <typename Node, typename Base>
kxFieldRow<Node> Text(int controlId, const char* label, kxString Base::*member)
{
    return Converted<Node>(
        kxFieldKind::Text, controlId, label, [member](const Node& node) { return kxFieldValue(node.*member); },
        [member](Node& node, const kxFieldValue& value) { node.*member = AsText(value); });
}

// A byte or int32 flag: shown ticked when not 0, stored as 1 or 0.
template <typename Node, typename Base, typename Flag>
kxFieldRow<Node> Check(int controlId, const char* caption, Flag Base::*member)
{
    return Converted<Node>(
        kxFieldKind::Check, controlId, caption,
        [member](const Node& node) { return kxFieldValue(int32_t(node.*member != 0 ? 1 : 0)); },
        [member](Node& node, const kxFieldValue& value) { node.*member = static_cast<Flag>(AsInt(value) != 0 ? 1 : 0); });
}

// The stored value is the row of a fixed list. A value outside the list selects no row; OK with
// no row selected keeps the stored value.
template <typename Node, typename Base>
kxFieldRow<Node> ComboIndex(int controlId, const char* label, kxChoiceList choices, int32_t Base::*member)
{
    return Converted<Node>(
        kxFieldKind::ComboIndex, controlId, label, [member](const Node& node) { return kxFieldValue(node.*member); },
        [member](Node& node, const kxFieldValue& value) {
            if (AsInt(value) >= 0)
                node.*member = AsInt(value);
        },
        std::move(choices));
}

// The stored value is the combo box's text; opening selects the first row that begins with it.
template <typename Node, typename Base>
kxFieldRow<Node> ComboText(int controlId, const char* label, kxChoiceList choices, kxString Base::*member,
                           bool sorted)
{
    kxFieldRow<Node> row = Converted<Node>(
        kxFieldKind::ComboText, controlId, label, [member](const Node& node) { return kxFieldValue(node.*member); },
        [member](Node& node, const kxFieldValue& value) { node.*member = AsText(value); }, std::move(choices));
    row.field.sorted = sorted;
    return row;
}

template <typename Node>
kxFieldRow<Node> OnLine(kxFieldRow<Node> row, int line)
{
    row.field.line = line;
    return row;
}

} // namespace kxFields
