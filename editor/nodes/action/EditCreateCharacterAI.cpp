/*
 * Sets up a node with a fixed title and one blank summary line, whose dialog has no fields.
 */
#include "editor/nodes/action/EditCreateCharacterAI.h"

#include "editor/dialogs/FieldTable.h"

kxEditCreateCharacterAI::kxEditCreateCharacterAI()
{
    SetTitle(kxString("Create AI Character"));
    Summary().SetLineCount(1);
    RefreshSummary();
    SetNoAcceptCheck(true);
}

void kxEditCreateCharacterAI::RefreshSummary()
{
    Summary().SetLine(kxString(), 0);
    UseActionColours();
}

bool kxEditCreateCharacterAI::ShowSettings(QWidget* parent)
{
    // A placeholder dialog: OK and Cancel only.
    static const kxDialogTable<kxEditCreateCharacterAI> table{kxString("Dialog"), {}};
    if (!RunFieldDialog(parent, table, *this))
        return false;
    RefreshSummary();
    return true;
}
