// kxSettingsDialog: the one modal settings dialog, built from a field table (FieldTable.h).
//
// The table's controls stand in one column, group boxes around their rows, with OK (the
// default) and Cancel at the top right. Values are exchanged the way the node dialogs always
// did: integers as signed decimal, reals with six significant digits, check boxes as 0 or 1,
// combo boxes by row or by text. On OK every number must parse whole (blanks around it allowed)
// and lie in its row's range; otherwise a message names the problem, the field gets the focus
// and the dialog stays open. Only then do the values go out.
//
// The one thing to know: parsing never consults the process locale (Qt sets it from the
// environment): "0.5" is one half everywhere. Main thread only.
#pragma once

#include "editor/QtText.h"
#include "editor/dialogs/FieldTable.h"

#include <QDialog>

#include <vector>

class QVBoxLayout;

class kxSettingsDialog : public QDialog
{
public:
    kxSettingsDialog(QWidget* parent, const kxString& caption, std::vector<kxDialogField> fields,
                     std::vector<kxFieldValue> values);

    // The widget of a control id (the QLineEdit, QCheckBox, QComboBox ... the table asked for);
    // null when the table has none. Radio rows answer their first button; the others follow
    // with the ids after it.
    QWidget* Control(int controlId) const;
    // The area below the table where an extra puts its widgets.
    QWidget* ExtraArea() const { return m_extraArea; }
    // After OK: the values in the table's order.
    const std::vector<kxFieldValue>& Values() const { return m_values; }

    void accept() override;

    // Number texts as the dialogs show and read them.
    static QString FormatReal(float value);
    static bool ParseReal(const QString& text, float& value);
    static bool ParseInteger(const QString& text, int32_t& value);

private:
    QWidget* Build(const kxDialogField& field, const kxFieldValue& value);
    // Reads field i back; false (with the message shown) when it does not parse.
    bool Read(size_t i, kxFieldValue& value);

    std::vector<kxDialogField> m_fields;
    std::vector<kxFieldValue> m_values;
    std::vector<QWidget*> m_widgets;
    std::vector<std::pair<int, QWidget*>> m_controls;
    QWidget* m_extraArea = nullptr;
};
