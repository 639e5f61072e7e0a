#include "editor/nodes/presentation/EditLoadSky.h"

#include "editor/dialogs/FieldTable.h"

namespace
{

const kxDialogSpec<kxEditLoadSky>& Dialog()
{
    using namespace kxFields;
    static const kxDialogSpec<kxEditLoadSky> spec{kxString("Load Sky"),
                                                  {Text<kxEditLoadSky>(1097, "", &kxLoadSky::skyName)}};
    return spec;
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
    if (!RunFieldDialog(parent, Dialog(), *this))
        return false;
    RefreshSummary();
    return true;
}
