/*
 * Gives the node a title and one blank summary line; nothing here is editable.
 */
#include "editor/nodes/action/EditDestroySound.h"

kxEditDestroySound::kxEditDestroySound()
{
    SetTitle(kxString("Destroy Sound"));
    Summary().SetLineCount(1);
    RefreshSummary();
}

void kxEditDestroySound::RefreshSummary()
{
    Summary().SetLine(kxString(), 0);
    UseActionColours();
}
