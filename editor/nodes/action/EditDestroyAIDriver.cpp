/*
 * Edits a single flag: the dialog writes the inherited keepCar, and a confirmed dialog refreshes
 * the summary line that shows it.
 */
#include "editor/nodes/action/EditDestroyAIDriver.h"

#include "editor/dialogs/FieldTable.h"
#include "engine/core/Format.h"

namespace
{

const kxDialogTable<kxEditDestroyAIDriver>& EditDestroyAIDriverDialog()
{
    using namespace kxFields;
    // Built once and shared by all nodes of the class; it holds a member pointer, and ShowSettings
    // supplies the node.
    static const kxDialogTable<kxEditDestroyAIDriver> table{
        kxString("Dialog"), {Check<kxEditDestroyAIDriver>(1033, "Keep Car", &kxDestroyAIDriver::keepCar)}};
    return table;
}

} // namespace

kxEditDestroyAIDriver::kxEditDestroyAIDriver()
{
    SetTitle(kxString("Destroy AIDriver"));
    Summary().SetLineCount(1);
    RefreshSummary();
}

void kxEditDestroyAIDriver::RefreshSummary()
{
    Summary().SetLine(FormatWide("Keep Car : %s", BoolText(keepCar)), 0);
    UseActionColours();
}

bool kxEditDestroyAIDriver::ShowSettings(QWidget* parent)
{
    if (!RunFieldDialog(parent, EditDestroyAIDriverDialog(), *this))
        return false;
    RefreshSummary();
    return true;
}
