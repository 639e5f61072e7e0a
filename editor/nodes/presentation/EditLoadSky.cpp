/*
 * Shows the sky's name as a one-line summary and edits it in a one-row dialog; RefreshSummary runs
 * at construction and again after a confirmed dialog.
 */
#include "editor/nodes/presentation/EditLoadSky.h"

#include "editor/dialogs/FieldTable.h"

namespace
{

const kxDialogTable<kxEditLoadSky>& EditLoadSkyDialog()
{
    using namespace kxFields;
    static const kxDialogTable<kxEditLoadSky> table{kxString("Load Sky"),
                                                  {Text<kxEditLoadSky>(1097, "", &kxLoadSky::skyName)}};
    return table;
}

} // namespace

kxEditLoadSky::kxEditLoadSky()
{
    Summary().SetLineCount(1);
    RefreshSummary();
}

void kxEditLoadSky::RefreshSummary()
{
    Summary().SetLine(skyName, 0);
    UseActionColours();
}

bool kxEditLoadSky::ShowSettings(QWidget* parent)
{
    // A dialog that returns false leaves the summary as it was.
    if (!RunFieldDialog(parent, EditLoadSkyDialog(), *this))
        return false;
    RefreshSummary();
    return true;
}
