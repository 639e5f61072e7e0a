#include "editor/nodes/presentation/EditCutSceneBars.h"

kxEditCutSceneBars::kxEditCutSceneBars()
{
    // The default title the tool's name replaces.
    SetTitle(kxString("Reset Trigger"));
    Summary().SetLineCount(1);
    RefreshSummary();
    SetNoAcceptCheck(true);
}

void kxEditCutSceneBars::RefreshSummary()
{
    Summary().SetLine(kxString(), 0);
    UseActionColours();
}
