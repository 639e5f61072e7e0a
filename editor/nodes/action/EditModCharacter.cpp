/*
 * Sets up a box with a title and a single summary line and runs a dialog whose table holds no
 * fields. OK still rewrites the summary and returns true; Cancel returns false before that.
 */
#include "editor/nodes/action/EditModCharacter.h"

#include "editor/dialogs/FieldTable.h"

kxEditModCharacter::kxEditModCharacter()
{
    SetTitle(kxString("Modify Character"));
    Summary().SetLineCount(1);
    RefreshSummary();
    SetNoAcceptCheck(true);
}

void kxEditModCharacter::RefreshSummary()
{
    Summary().SetLine(kxString(), 0);
    UseActionColours();
}

bool kxEditModCharacter::ShowSettings(QWidget* parent)
{
    // A placeholder dialog: OK and Cancel only.
    static const kxDialogTable<kxEditModCharacter> table{kxString("Dialog"), {}};
    if (!RunFieldDialog(parent, table, *this))
        return false;
    RefreshSummary();
    return true;
}
