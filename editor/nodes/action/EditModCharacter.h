// kxEditModCharacter: the edit node of kxModifyCharacter, a placeholder: its dialog has only OK and
// Cancel and edits nothing.
//
// The one thing to know: every value shown or changed is a field of the game node; the class
// adds none. Main thread only.
#pragma once

#include "editor/EditNode.h"
#include "script/create/CreateCharacter.h"

class kxEditModCharacter : public kxEditNode<kxEditModCharacter, kxModifyCharacter>
{
    KX_EDIT_NODE_CLASS(kxEditModCharacter, kxModifyCharacter)
public:
    kxEditModCharacter();
    void RefreshSummary() override;
    bool ShowSettings(QWidget* parent) override;
};
