// kxEditRushEndGame: the edit node of kxRushEndGame: the respect, money and contacts changes of a
// Rush run, and the vehicles it unlocks and takes away, one a line. Its summary lines stay empty.
//
// The one thing to know: every value shown or changed is a field of the game node; the class
// adds none. Main thread only.
#pragma once

#include "editor/EditNode.h"
#include "script/rush/RushEndGame.h"

class kxEditRushEndGame : public kxEditNode<kxEditRushEndGame, kxRushEndGame>
{
    KX_EDIT_NODE_CLASS(kxEditRushEndGame, kxRushEndGame)
public:
    kxEditRushEndGame();
    void RefreshSummary() override;
    bool ShowSettings(QWidget* parent) override;
};
