// kxEditCreateCharacterAI: the edit node of kxCreateCharacterAI, a placeholder: its dialog has only OK
// and Cancel and edits nothing.
//
// The one thing to know: every value shown or changed is a field of the game node; the class
// adds none. Main thread only.
#pragma once

#include "editor/EditNode.h"
#include "script/create/CreateCharacterAI.h"

class kxEditCreateCharacterAI : public kxEditNode<kxEditCreateCharacterAI, kxCreateCharacterAI>
{
    KX_EDIT_NODE_CLASS(kxEditCreateCharacterAI, kxCreateCharacterAI)
public:
    kxEditCreateCharacterAI();
    void RefreshSummary() override;
    bool ShowSettings(QWidget* parent) override;
};
