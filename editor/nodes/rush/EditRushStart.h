// kxEditRushStart: the edit node of kxRushStart. Target links name the racer nodes; it has no
// dialog, and a double click does nothing.
//
// The one thing to know: every value shown or changed is a field of the game node; the class
// adds none. Main thread only.
#pragma once

#include "editor/EditNode.h"
#include "script/rush/RushStart.h"

class kxEditRushStart : public kxEditNode<kxEditRushStart, kxRushStart>
{
    KX_EDIT_NODE_CLASS(kxEditRushStart, kxRushStart)
public:
    kxEditRushStart();
    void RefreshSummary() override;
    bool ShowSettings(QWidget* parent) override;
};
