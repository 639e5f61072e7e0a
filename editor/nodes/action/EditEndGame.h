// kxEditEndGame: the edit node of kxEndGame, which ends the game with or without success and
// with or without its message.
//
// The one thing to know: every value shown or changed is a field of the game node; the class
// adds none. Main thread only.
#pragma once

#include "editor/EditNode.h"
#include "script/actions/EndGame.h"

class kxEditEndGame : public kxEditNode<kxEditEndGame, kxEndGame>
{
    KX_EDIT_NODE_CLASS(kxEditEndGame, kxEndGame)
public:
    kxEditEndGame();
    void RefreshSummary() override;
    bool ShowSettings(QWidget* parent) override;
};
