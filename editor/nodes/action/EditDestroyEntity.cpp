/*
 * Gives the node a title and one blank summary line, with its accept check turned off.
 */
#include "editor/nodes/action/EditDestroyEntity.h"

kxEditDestroyEntity::kxEditDestroyEntity()
{
    SetTitle(kxString("Destroy Entity"));
    Summary().SetLineCount(1);
    RefreshSummary();
    SetNoAcceptCheck(true);
}

void kxEditDestroyEntity::RefreshSummary()
{
    Summary().SetLine(kxString(), 0);
    UseActionColours();
}
