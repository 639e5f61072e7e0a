// kxEditLoadSky: the edit node of kxLoadSky: the sky (a folder under "Skies") to load.
//
// The one thing to know: every value shown or changed is a field of the game node; the class
// adds none. Main thread only.
#pragma once

#include "editor/EditNode.h"
#include "script/triggers/LoadSky.h"

class kxEditLoadSky : public kxEditNode<kxEditLoadSky, kxLoadSky>
{
    KX_EDIT_NODE_CLASS(kxEditLoadSky, kxLoadSky)
public:
    kxEditLoadSky();
    void RefreshSummary() override;
    bool ShowSettings(QWidget* parent) override;
};
