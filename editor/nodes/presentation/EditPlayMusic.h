// kxEditPlayMusic: the edit node of kxPlayMusic: the track, its volume on a 0 to 100 slider and
// the immediate-stop flag (which the mission file does not keep).
//
// The one thing to know: every value shown or changed is a field of the game node; the class
// adds none. Main thread only.
#pragma once

#include "editor/EditNode.h"
#include "script/presentation/PlayMusic.h"

class kxEditPlayMusic : public kxEditNode<kxEditPlayMusic, kxPlayMusic>
{
    KX_EDIT_NODE_CLASS(kxEditPlayMusic, kxPlayMusic)
public:
    kxEditPlayMusic();
    void RefreshSummary() override;
    bool ShowSettings(QWidget* parent) override;
};
