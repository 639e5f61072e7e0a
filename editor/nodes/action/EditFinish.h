// kxEditFinish: the edit node of kxFinish, the race's finish line: the lap count and the bonus.
// Subject links name the racer sources, Target links the nodes fired for a racer crossing the
// line, Alternate links the nodes fired when the race is lost. Its two summary lines stay empty.
//
// The one thing to know: every value shown or changed is a field of the game node; the class
// adds none. Main thread only.
#pragma once

#include "editor/EditNode.h"
#include "script/race/Finish.h"

class kxEditFinish : public kxEditNode<kxEditFinish, kxFinish>
{
    KX_EDIT_NODE_CLASS(kxEditFinish, kxFinish)
public:
    kxEditFinish();
    void RefreshSummary() override;
    bool ShowSettings(QWidget* parent) override;
};
