// kxEditDestroyEntity: the edit node of kxDestroyEntity. It has no settings; links from it go to any
// node (the target is not asked).
//
// The one thing to know: every value shown or changed is a field of the game node; the class
// adds none. Main thread only.
#pragma once

#include "editor/EditNode.h"
#include "script/actions/DestroyEntity.h"

class kxEditDestroyEntity : public kxEditNode<kxEditDestroyEntity, kxDestroyEntity>
{
    KX_EDIT_NODE_CLASS(kxEditDestroyEntity, kxDestroyEntity)
public:
    kxEditDestroyEntity();
    void RefreshSummary() override;
};
