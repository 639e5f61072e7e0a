// kxEditRushCreatePlayer: the edit node of kxRushCreatePlayer: the racer's name, whether computer
// drivers and car choice are allowed, and the computer driver's name number.
//
// The one thing to know: every value shown or changed is a field of the game node; the class
// adds none. Main thread only.
#pragma once

#include "editor/EditNode.h"
#include "script/rush/RushCreatePlayer.h"

class kxEditRushCreatePlayer : public kxEditNode<kxEditRushCreatePlayer, kxRushCreatePlayer>
{
    KX_EDIT_NODE_CLASS(kxEditRushCreatePlayer, kxRushCreatePlayer)
public:
    kxEditRushCreatePlayer();
    void RefreshSummary() override;
    bool ShowSettings(QWidget* parent) override;
};
