// kxEditCreateTextMessage: the edit node of kxCreateTextMessage: an on-screen message by language key,
// with its icon.
//
// The one thing to know: every value shown or changed is a field of the game node; the class
// adds none. Main thread only.
#pragma once

#include "editor/EditNode.h"
#include "script/create/CreateTextMessage.h"

class kxEditCreateTextMessage : public kxEditNode<kxEditCreateTextMessage, kxCreateTextMessage>
{
    KX_EDIT_NODE_CLASS(kxEditCreateTextMessage, kxCreateTextMessage)
public:
    kxEditCreateTextMessage();
    void RefreshSummary() override;
    bool ShowSettings(QWidget* parent) override;
};
