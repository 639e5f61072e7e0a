#include "editor/nodes/rush/EditRushStart.h"

kxEditRushStart::kxEditRushStart()
{
    Summary().SetLineCount(3);
    RefreshSummary();
    BindLinkList(racerNodes, Target);
}

void kxEditRushStart::RefreshSummary()
{
    UseActionColours();
}

bool kxEditRushStart::ShowSettings(QWidget*)
{
    // Nothing to set: the racers are its Target links.
    return false;
}
