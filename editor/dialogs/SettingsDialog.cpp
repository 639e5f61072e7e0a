/*
 * Builds a modal dialog from a table of field descriptions and, on OK, reads the widgets back into
 * a list of values. RunSettingsDialog drives it: it constructs the dialog, lets an optional extra
 * add widgets, runs it, and copies the values out only when it was accepted. The constructor asks
 * Build for the input widgets; accept calls Read row by row, and one refusal keeps the dialog
 * open. m_fields, m_values and m_widgets run in parallel by index, which lets Read cast widget i
 * by the kind of field i. m_controls is a separate lookup by control id.
 */
#include "editor/dialogs/SettingsDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

// The length is passed along, so the conversion does not search for a terminating zero.
QString ToQString(const kxString& text)
{
    return QString::fromUtf16(text.CStr(), text.Length());
}

// size() counts UTF-16 units, not characters: a character outside the basic plane counts as two,
// which is what the 16-bit constructor needs.
kxString FromQString(const QString& text)
{
    return kxString(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<int>(text.size()));
}

// Six digits hide the float's rounding noise (0.1f shows as 0.1), but they also round: 1234567
// shows as 1.23457e+06, which reads back as 1234570.
QString kxSettingsDialog::FormatReal(float value)
{
    return QLocale::c().toString(static_cast<double>(value), 'g', 6);
}

// The value is written only on success, so a caller's default survives text such as "1.5x" or an
// empty field.
bool kxSettingsDialog::ParseReal(const QString& text, float& value)
{
    bool ok = false;
    const double parsed = QLocale::c().toDouble(text.trimmed(), &ok);
    if (ok)
        value = static_cast<float>(parsed);
    return ok;
}

// Text outside the 32-bit range fails like any other bad text: 2147483648 leaves the value alone
// and returns false.
bool kxSettingsDialog::ParseInteger(const QString& text, int32_t& value)
{
    bool ok = false;
    const int parsed = QLocale::c().toInt(text.trimmed(), &ok);
    if (ok)
        value = parsed;
    return ok;
}

namespace
{

// A field without a provider gives an empty list. Build calls this, so the provider runs anew for
// each dialog.
std::vector<kxString> Choices(const kxDialogField& field)
{
    return field.choices ? field.choices() : std::vector<kxString>{};
}

// Names that differ only in case count as equal; the stable sort in Build then keeps them in the
// provider's order.
bool LessNoCase(const kxString& a, const kxString& b)
{
    return ToQString(a).compare(ToQString(b), Qt::CaseInsensitive) < 0;
}

// These are the kinds for which Build makes a QLineEdit. Read casts to QLineEdit on the strength
// of this test, so the two must agree.
bool IsEdit(kxFieldKind kind)
{
    return kind == kxFieldKind::Integer || kind == kxFieldKind::Real || kind == kxFieldKind::Text;
}

} // namespace

kxSettingsDialog::kxSettingsDialog(QWidget* parent, const kxString& caption, std::vector<kxDialogField> fields,
                                   std::vector<kxFieldValue> values)
    : QDialog(parent), m_fields(std::move(fields)), m_values(std::move(values))
{
    setWindowTitle(ToQString(caption));
    setModal(true);
    // A short value list is filled with default values and a long one is cut, so that m_values[i]
    // exists for every field.
    m_values.resize(m_fields.size());

    auto* outer = new QHBoxLayout(this);
    auto* column = new QVBoxLayout;
    outer->addLayout(column, 1);

    QFormLayout* form = new QFormLayout;
    column->addLayout(form);
    QGroupBox* group = nullptr;
    QHBoxLayout* lineLayout = nullptr;
    // Zero means that no shared line is open; only line numbers above zero can join.
    int openLine = 0;

    for (size_t i = 0; i < m_fields.size(); ++i)
    {
        const kxDialogField& field = m_fields[i];
        if (field.kind == kxFieldKind::Group || field.kind == kxFieldKind::EndGroup)
        {
            // Both kinds end the current box and the current shared line. A Group directly after
            // another therefore needs no EndGroup between them.
            group = nullptr;
            openLine = 0;
            form = new QFormLayout;
            if (field.kind == kxFieldKind::Group)
            {
                group = new QGroupBox(ToQString(field.label), this);
                group->setLayout(form);
                column->addWidget(group);
            }
            else
                column->addLayout(form);
            // Null for EndGroup. The entry is still pushed, or the later widgets would slip out of
            // step with m_fields.
            m_widgets.push_back(group);
            continue;
        }
        QWidget* widget = Build(field, m_values[i]);
        m_widgets.push_back(widget);
        // These kinds bring their own text, so the form gets no caption beside them; a Check would
        // otherwise show its label twice.
        const bool captioned = field.kind == kxFieldKind::Check || field.kind == kxFieldKind::Button ||
                               field.kind == kxFieldKind::Label || field.kind == kxFieldKind::Radio;
        if (field.line > 0 && field.line == openLine && lineLayout)
        {
            lineLayout->addWidget(widget);
            continue;
        }
        openLine = field.line;
        if (field.line > 0)
        {
            lineLayout = new QHBoxLayout;
            lineLayout->addWidget(widget);
            if (captioned || field.label.IsEmpty())
                form->addRow(lineLayout);
            else
                form->addRow(ToQString(field.label), lineLayout);
        }
        else if (captioned || field.label.IsEmpty())
            form->addRow(widget);
        else
            form->addRow(ToQString(field.label), widget);
    }

    // Made even when no extra is used, so ExtraArea is valid once the constructor is done; left
    // empty, it adds no margins.
    m_extraArea = new QWidget(this);
    m_extraArea->setLayout(new QVBoxLayout);
    m_extraArea->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_extraArea);
    column->addStretch(1);

    auto* buttons = new QVBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    // Same "c" plus number scheme as in Build, but the two buttons are not entered in m_controls,
    // so Control does not find them.
    ok->setObjectName(QStringLiteral("c1"));
    cancel->setObjectName(QStringLiteral("c2"));
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    outer->addLayout(buttons);
    // accept is virtual, so the click runs the checks in this class before QDialog closes
    // anything.
    connect(ok, &QPushButton::clicked, this, [this] { accept(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
}

// Makes the widget for one field, loads the value into it and registers it under its control id.
// The dialog is the parent, so Qt deletes the widget with it.
QWidget* kxSettingsDialog::Build(const kxDialogField& field, const kxFieldValue& value)
{
    QWidget* widget = nullptr;
    switch (field.kind)
    {
    case kxFieldKind::Integer:
        widget = new QLineEdit(QString::number(kxFields::AsInt(value)), this);
        break;
    case kxFieldKind::Real:
        widget = new QLineEdit(FormatReal(kxFields::AsFloat(value)), this);
        break;
    case kxFieldKind::Text:
        widget = new QLineEdit(ToQString(kxFields::AsText(value)), this);
        break;
    case kxFieldKind::Check: {
        auto* box = new QCheckBox(ToQString(field.label), this);
        box->setChecked(kxFields::AsInt(value) != 0);
        widget = box;
        break;
    }
    case kxFieldKind::ComboIndex: {
        auto* combo = new QComboBox(this);
        for (const kxString& row : Choices(field))
            combo->addItem(ToQString(row));
        const int32_t index = kxFields::AsInt(value);
        // A stored index outside the list selects nothing: 7 with three rows becomes -1, and Read
        // returns -1 unless the user picks a row.
        combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
        widget = combo;
        break;
    }
    case kxFieldKind::ComboText: {
        auto* combo = new QComboBox(this);
        combo->setEditable(true);
        // Text typed by the user is accepted as the value but does not become a new row.
        combo->setInsertPolicy(QComboBox::NoInsert);
        std::vector<kxString> rows = Choices(field);
        // Sorting also affects the match below: a full name then comes before longer names that
        // begin with it, so "Car" is found before "Cargo".
        if (field.sorted)
            std::stable_sort(rows.begin(), rows.end(), LessNoCase);
        for (const kxString& row : rows)
            combo->addItem(ToQString(row));
        // The first row that begins with the stored text; else the text stands as it is.
        const QString text = ToQString(kxFields::AsText(value));
        // Adding the first row selects it by itself. Without this reset the test for "nothing
        // found" below would fail and row 0 would replace the stored text.
        combo->setCurrentIndex(-1);
        // Every string starts with the empty string, so an empty value would otherwise pick the
        // first row.
        if (!text.isEmpty())
            for (int i = 0; i < combo->count(); ++i)
                if (combo->itemText(i).startsWith(text, Qt::CaseInsensitive))
                {
                    combo->setCurrentIndex(i);
                    break;
                }
        if (combo->currentIndex() < 0)
            combo->setEditText(text);
        widget = combo;
        break;
    }
    case kxFieldKind::Radio: {
        auto* box = new QWidget(this);
        auto* layout = new QHBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* buttons = new QButtonGroup(box);
        // The buttons take consecutive ids: 1050 with three captions gives 1050, 1051 and 1052.
        // The table must leave those ids free.
        int id = field.controlId;
        for (const kxString& caption : Choices(field))
        {
            auto* radio = new QRadioButton(ToQString(caption), box);
            buttons->addButton(radio);
            layout->addWidget(radio);
            m_controls.emplace_back(id++, radio);
        }
        // Returns early so that the container is not registered under the first button's id.
        return box;
    }
    case kxFieldKind::List:
        widget = new QListWidget(this);
        break;
    case kxFieldKind::Button:
        widget = new QPushButton(ToQString(field.label), this);
        break;
    // The constructor handles Group and EndGroup itself and does not send them here; they are
    // listed to cover the remaining kinds.
    case kxFieldKind::Label:
    case kxFieldKind::Group:
    case kxFieldKind::EndGroup:
        widget = new QLabel(ToQString(field.label), this);
        break;
    }
    // A negative id leaves the widget unnamed and out of reach of Control.
    if (field.controlId >= 0)
    {
        widget->setObjectName(QStringLiteral("c%1").arg(field.controlId));
        m_controls.emplace_back(field.controlId, widget);
    }
    return widget;
}

// Searches in the order of creation, so the first widget wins if an id occurs twice.
QWidget* kxSettingsDialog::Control(int controlId) const
{
    for (const auto& [id, widget] : m_controls)
        if (id == controlId)
            return widget;
    return nullptr;
}

// Edits are checked and may be refused; the other kinds always succeed. A refused number may
// already have been written to value, which is why accept passes in a copy.
bool kxSettingsDialog::Read(size_t i, kxFieldValue& value)
{
    const kxDialogField& field = m_fields[i];
    QWidget* widget = m_widgets[i];
    if (IsEdit(field.kind))
    {
        const QString text = static_cast<QLineEdit*>(widget)->text();
        if (field.kind == kxFieldKind::Text)
        {
            value = FromQString(text);
            return true;
        }
        double number = 0.0;
        bool ok = false;
        if (field.kind == kxFieldKind::Integer)
        {
            int32_t parsed = 0;
            ok = ParseInteger(text, parsed);
            number = parsed;
            value = parsed;
        }
        else
        {
            float parsed = 0.0f;
            ok = ParseReal(text, parsed);
            number = parsed;
            value = parsed;
        }
        // The number tested is the narrowed one that would be stored. Both limits are allowed, and
        // a NaN fails the comparisons and is refused.
        if (ok && number >= field.minimum && number <= field.maximum)
            return true;
        QString message = field.kind == kxFieldKind::Integer ? QStringLiteral("Please enter an integer.")
                                                             : QStringLiteral("Please enter a number.");
        // Here ok means that the text parsed but lay outside the range, so the limits are named
        // instead of the type.
        if (ok)
            message = QStringLiteral("Please enter a number between %1 and %2.")
                          .arg(QLocale::c().toString(field.minimum, 'g', 6), QLocale::c().toString(field.maximum, 'g', 6));
        QMessageBox::warning(this, windowTitle(), message);
        // Done after the message box has closed, so that the focus lands in the field and typing
        // replaces the bad text.
        widget->setFocus();
        static_cast<QLineEdit*>(widget)->selectAll();
        return false;
    }
    switch (field.kind)
    {
    case kxFieldKind::Check:
        value = int32_t(static_cast<QCheckBox*>(widget)->isChecked() ? 1 : 0);
        break;
    case kxFieldKind::ComboIndex:
        value = int32_t(static_cast<QComboBox*>(widget)->currentIndex());
        break;
    case kxFieldKind::ComboText:
        value = FromQString(static_cast<QComboBox*>(widget)->currentText());
        break;
    // Radio, list, button and label rows keep the value they came in with; their widgets can be
    // reached through Control.
    default:
        break;
    }
    return true;
}

void kxSettingsDialog::accept()
{
    // Reading goes into a copy, so a bad third field does not leave the first two changed in
    // m_values. The loop stops at the first refusal, which means one message per click.
    std::vector<kxFieldValue> values = m_values;
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (!Read(i, values[i]))
            return;
    m_values = std::move(values);
    QDialog::accept();
}

// True only after OK; on Cancel the caller's values stay untouched. The dialog lives on the stack,
// so widget pointers an extra got from it are invalid after the return.
bool RunSettingsDialog(QWidget* parent, const kxString& caption, const std::vector<kxDialogField>& fields,
                       std::vector<kxFieldValue>& values, kxDialogExtra* extra)
{
    kxSettingsDialog dialog(parent, caption, fields, values);
    // Must follow the constructor, because only then can the extra find the table's widgets
    // through Control, and precede exec, which blocks until the dialog closes.
    if (extra)
        extra->Build(dialog, dialog.ExtraArea());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    values = dialog.Values();
    return true;
}
