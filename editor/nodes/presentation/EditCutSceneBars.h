// kxEditCutSceneBars: the edit node of kxCutSceneBars, the letterbox bars. It has no settings.
//
// The one thing to know: every value shown or changed is a field of the game node; the class
// adds none. Main thread only.
#pragma once

#include "editor/EditNode.h"
#include "script/presentation/CutSceneBars.h"

class kxEditCutSceneBars : public kxEditNode<kxEditCutSceneBars, kxCutSceneBars>
{
    KX_EDIT_NODE_CLASS(kxEditCutSceneBars, kxCutSceneBars)
public:
    kxEditCutSceneBars();
    void RefreshSummary() override;
};
