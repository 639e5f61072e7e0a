// kxTextBoxesExtra: multi-line text boxes below a settings dialog's field table, for the node
// fields that hold more than one line (a note's text, a list of names one per line).
//
// Each box is bound through a getter that gives its text when the dialog opens and a setter that
// takes it on OK; texts travel with "\n" between lines (Qt's form), and the binding converts
// where a field keeps another form. The box is found by its object name "c" and the control id,
// as the table's controls are.
//
// The one thing to know: the getters run when the dialog is built and the setters only after
// the dialog was confirmed; both act on the node the dialog was opened for. Main thread only.
#pragma once

#include "editor/dialogs/FieldTable.h"

#include <QString>

#include <functional>
#include <vector>

class QPlainTextEdit;

class kxTextBoxesExtra : public kxDialogExtra
{
public:
    void AddBox(int controlId, const char* label, std::function<QString()> get, std::function<void(const QString&)> set);

    void Build(kxSettingsDialog& dialog, QWidget* area) override;
    void Store() override;

private:
    struct Box
    {
        int controlId;
        const char* label;
        std::function<QString()> get;
        std::function<void(const QString&)> set;
        QPlainTextEdit* edit = nullptr; // while the dialog lives
        QString confirmed;
    };
    std::vector<Box> m_boxes;
};

// A text with Windows line breaks ("\r\n", as files keep it) and the box's form ("\n").
QString TextWithBoxBreaks(const kxString& text);
kxString TextWithFileBreaks(const QString& text);

// A list of names, one a line; reading back drops blank lines and the blanks around each name.
QString NamesAsLines(const std::vector<kxString>& names);
std::vector<kxString> NamesFromLines(const QString& text);
