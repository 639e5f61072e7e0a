// kxEditDestroySound: the edit node of kxDestroySound. It has no settings.
//
// The one thing to know: every value shown or changed is a field of the game node; the class
// adds none. Main thread only.
#pragma once

#include "editor/EditNode.h"
#include "script/actions/DestroyEntity.h"

class kxEditDestroySound : public kxEditNode<kxEditDestroySound, kxDestroySound>
{
    KX_EDIT_NODE_CLASS(kxEditDestroySound, kxDestroySound)
public:
    kxEditDestroySound();
    void RefreshSummary() override;
};
