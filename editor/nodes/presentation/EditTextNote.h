// kxEditTextNote: the edit node of kxTextNote, a comment in the graph, drawn in the trigger
// colours. The note keeps Windows line breaks as the files do.
//
// The one thing to know: every value shown or changed is a field of the game node; the class
// adds none. Main thread only.
#pragma once

#include "editor/EditNode.h"
#include "script/presentation/TextNote.h"

class kxEditTextNote : public kxEditNode<kxEditTextNote, kxTextNote>
{
    KX_EDIT_NODE_CLASS(kxEditTextNote, kxTextNote)
public:
    kxEditTextNote();
    void RefreshSummary() override;
    bool ShowSettings(QWidget* parent) override;
};
