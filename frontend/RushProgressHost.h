// kxRushProgressHost: what the racing mode's end node asks of the front end: the player's
// progress in the settings store, the search for a newly reached mission, the game-over script
// and the way back to the menus.
//
// Leaving a single-player mission brings a new game menu (mission selection, frontend/GameMenu.h)
// over the game with a fade-in; leaving a network game brings every peer back to the session's
// lobby (frontend/lobby/NetGameStart.h), the session still open; a game that was neither (or
// whose lobby cannot be made) goes to the multiplayer connect screen.
//
// The one thing to know: the front end sets it as the script layer's Rush host while the game
// screen lives (frontend/FrontEnd.cpp). Main thread only.
#pragma once

#include "script/rush/RushEndGame.h"

class kxRushProgressHost : public kxRushHost
{
public:
    kxRushProgress ReadProgress() override;
    void WriteProgress(const kxRushProgress& progress, bool save) override;
    bool FindNewlyUnlockedMission(kxRushProgress& progress, int32_t oldRespect, int32_t oldMoney,
                                  int32_t oldWon) override;
    void LeaveForMenus() override;
    void LoadAndStartScript(const kxString& path) override;
    bool IsPlayOnce() override;
};
