// kxEditPlayerCarTrigger: the edit node of kxPlayerCarTrigger, a relay of volume reports. A Normal link
// goes to an enter or a leave event and lands in the enter or the leave list by the event's class;
// a Subject link lands in the node's own link list. The lists are bound, so its links are drawn,
// hit and checked for duplicates like every other box's.
//
// The one thing to know: every value shown or changed is a field of the game node; the class
// adds none. Main thread only.
#pragma once

#include "editor/EditNode.h"
#include "script/events/PlayerCarTrigger.h"

class kxEditPlayerCarTrigger : public kxEditNode<kxEditPlayerCarTrigger, kxPlayerCarTrigger>
{
    KX_EDIT_NODE_CLASS(kxEditPlayerCarTrigger, kxPlayerCarTrigger)
public:
    kxEditPlayerCarTrigger();
    void RefreshSummary() override;
    bool ShowSettings(QWidget* parent) override;
    bool CanLinkTo(CGraphItem* target, LinkKind kind) override;
    void AddLink(CGraphItem* target, LinkKind kind) override;
    void RemoveLink(CGraphItem* target, LinkKind kind) override;
};
