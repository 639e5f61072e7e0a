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
    static const kxDialogSpec<kxEditModCharacter> spec{kxString("Dialog"), {}};
    if (!RunFieldDialog(parent, spec, *this))
        return false;
    RefreshSummary();
    return true;
}
