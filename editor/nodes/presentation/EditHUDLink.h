// kxEditHUDLink: the edit node of kxHUDLink, a HUD element pointing at the subjects of the nodes
// it is linked to by Subject links. It shows its image, style and mode; the dialog shows the colour
// in 0 to 255. It answers a pose from the game window and keeps nothing of it.
//
// The one thing to know: every value shown or changed is a field of the game node; the class
// adds none. Main thread only.
#pragma once

#include "editor/EditNode.h"
#include "script/presentation/HUDLink.h"

class kxEditHUDLink : public kxEditNode<kxEditHUDLink, kxHUDLink>
{
    KX_EDIT_NODE_CLASS(kxEditHUDLink, kxHUDLink)
public:
    static constexpr bool kPlaced = true;
    kxEditHUDLink();
    void RefreshSummary() override;
    bool ShowSettings(QWidget* parent) override;
    void SetPlacement(const kxTriggerSendOrientation& pose) override;
};

// The names of the HUD link's styles and modes, by their codes; every HUD link box shares them.
const std::vector<kxString>& HUDLinkStyleNames();
const std::vector<kxString>& HUDLinkModeNames();
