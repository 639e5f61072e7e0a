// kxEditDestroyAIDriver: the edit node of kxDestroyAIDriver: takes the computer drivers off their cars,
// keeping the cars or not.
//
// The one thing to know: every value shown or changed is a field of the game node; the class
// adds none. Main thread only.
#pragma once

#include "editor/EditNode.h"
#include "script/actions/DestroyEntity.h"

class kxEditDestroyAIDriver : public kxEditNode<kxEditDestroyAIDriver, kxDestroyAIDriver>
{
    KX_EDIT_NODE_CLASS(kxEditDestroyAIDriver, kxDestroyAIDriver)
public:
    kxEditDestroyAIDriver();
    void RefreshSummary() override;
    bool ShowSettings(QWidget* parent) override;
};
