// kxEditNearEvent: the edit node of kxNearEvent. Like the enter and leave events it takes Normal
// links only from a volume trigger, and its dialog chooses whether the subject is the volume's.
//
// The one thing to know: every value shown or changed is a field of the game node; the class
// adds none. Main thread only.
#pragma once

#include "editor/EditNode.h"
#include "script/events/NearEvent.h"

class kxEditNearEvent : public kxEditNode<kxEditNearEvent, kxNearEvent>
{
    KX_EDIT_NODE_CLASS(kxEditNearEvent, kxNearEvent)
public:
    kxEditNearEvent();
    void RefreshSummary() override;
    bool ShowSettings(QWidget* parent) override;
    bool CanAcceptLink(CGraphItem* source, LinkKind kind) override;
};
