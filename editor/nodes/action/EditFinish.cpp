/*
 * Edits the lap count and bonus fields of a finish node through a shared dialog table, and ties
 * three link kinds to three separate inherited lists.
 */
#include "editor/nodes/action/EditFinish.h"

#include "editor/dialogs/FieldTable.h"

namespace
{

const kxDialogTable<kxEditFinish>& EditFinishDialog()
{
    using namespace kxFields;
    static const kxDialogTable<kxEditFinish> table{kxString("Finish"),
                                                 {
                                                     Integer<kxEditFinish>(1119, "LapCount", &kxFinish::lapCount),
                                                     Text<kxEditFinish>(1120, "Bonus name", &kxFinish::bonusModelName),
                                                     Integer<kxEditFinish>(1121, "Bonus text", &kxFinish::bonusText),
                                                 }};
    return table;
}

} // namespace

kxEditFinish::kxEditFinish()
{
    Summary().SetLineCount(2);
    RefreshSummary();
    // The lists belong to the game class, a base already constructed when this body runs, so they
    // can be bound here.
    BindLinkList(racerSources, Subject);
    BindLinkList(lapLinks, Target);
    BindLinkList(lostLinks, Alternate);
    SetNoAcceptCheck(true);
}

void kxEditFinish::RefreshSummary()
{
    // Sets only the colours; a value changed in the dialog does not appear in the summary through
    // this method.
    UseActionColours();
}

bool kxEditFinish::ShowSettings(QWidget* parent)
{
    if (!RunFieldDialog(parent, EditFinishDialog(), *this))
        return false;
    RefreshSummary();
    return true;
}
