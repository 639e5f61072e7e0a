// kxEditShowModel: the edit node of kxShowModel: a model shown on the subjects of the nodes linked
// by Subject links, or at the pose taken from the game window.
//
// The one thing to know: every value shown or changed is a field of the game node; the class
// adds none. Main thread only.
#pragma once

#include "editor/EditNode.h"
#include "script/presentation/ShowModel.h"

class kxEditShowModel : public kxEditNode<kxEditShowModel, kxShowModel>
{
    KX_EDIT_NODE_CLASS(kxEditShowModel, kxShowModel)
public:
    static constexpr bool kPlaced = true;
    kxEditShowModel();
    void RefreshSummary() override;
    bool ShowSettings(QWidget* parent) override;
    void SetPlacement(const kxTriggerSendOrientation& pose) override;
};
