/*
 * Carries the player's progress between the racing mode and the settings store, and ends or
 * replaces the running game. Progress travels as a copy: ReadProgress fills it, the caller changes
 * it, FindNewlyUnlockedMission may move its selection, and WriteProgress puts it back. The other
 * methods look up the current game screen on each call and do without it when there is none.
 */
#include "frontend/RushProgressHost.h"

#include "engine/Engine.h"
#include "frontend/Config.h"
#include "frontend/CarouselMenu.h"
#include "frontend/FrontEnd.h"
#include "frontend/GameMenu.h"
#include "frontend/lobby/MPScreen.h"
#include "frontend/lobby/NetGameStart.h"
#include "world/game/GameScreen.h"
#include "world/game/ScriptGame.h"

kxRushProgress kxRushProgressHost::ReadProgress()
{
    const kxConfig& config = GetConfig();
    kxRushProgress progress;
    progress.respect = config.respect;
    progress.money = config.money;
    progress.homies = config.homies;
    progress.missionsWon = config.missionsWon;
    progress.unlockedCars = config.unlockedCars;
    progress.prologueDone = config.prologueDone;
    progress.selectedContact = config.selectedContact;
    progress.selectedMission = config.selectedMission;
    // The store's record name becomes the mission of the progress entry; WriteProgress maps it
    // back.
    for (const kxRaceRecord& record : config.raceRecords)
        progress.raceRecords.push_back({record.name, record.won});
    return progress;
}

void kxRushProgressHost::WriteProgress(const kxRushProgress& progress, bool save)
{
    kxConfig& config = GetConfig();
    config.respect = progress.respect;
    config.money = progress.money;
    config.homies = progress.homies;
    config.missionsWon = progress.missionsWon;
    config.unlockedCars = progress.unlockedCars;
    config.prologueDone = progress.prologueDone;
    config.selectedContact = progress.selectedContact;
    config.selectedMission = progress.selectedMission;
    // The list is replaced as a whole, so a record absent from the given progress is gone from the
    // store too.
    config.raceRecords.clear();
    for (const kxRaceRecordEntry& record : progress.raceRecords)
        config.raceRecords.push_back({record.mission, record.won});
    // Without save the new values stay in memory until something else saves the store.
    if (save)
        config.Save();
}

bool kxRushProgressHost::FindNewlyUnlockedMission(kxRushProgress& progress, int32_t oldRespect, int32_t oldMoney,
                                                  int32_t oldWon)
{
    kxConfig& config = GetConfig();
    if (!config.FindNewlyUnlockedMission(oldRespect, oldMoney, oldWon, progress.respect, progress.money,
                                         progress.missionsWon))
        return false;
    // The found mission is copied into the caller's progress, or a later WriteProgress would put
    // the old selection back over it. When nothing is found the progress stays untouched.
    progress.selectedContact = config.selectedContact;
    progress.selectedMission = config.selectedMission;
    return true;
}

void kxRushProgressHost::LeaveForMenus()
{
    // Comes before the screen test, so the game stops being resumable even when there is no screen
    // to leave.
    SetGameResumable(false);
    kxGameScreen* screen = kxGameScreen::Get();
    if (screen == nullptr)
        return;
    // A network game goes back to its session's lobby, with every peer still in it.
    if (screen->GetNetworkClient() != nullptr && ReturnToLobbyAfterNetGame() != nullptr)
        return;
    if (g_kxSinglePlayerChosen)
        screen->GetEngine().PushMLPFadeIn(new kxGameMenu(0), true); // deletes itself once removed
    else
        screen->GetEngine().PushMLPFadeIn(GetMPScreen(), true);
}

void kxRushProgressHost::LoadAndStartScript(const kxString& path)
{
    kxGameScreen* screen = kxGameScreen::Get();
    kxScriptGame* game = screen != nullptr ? screen->GetCurrentGame() : nullptr;
    if (game == nullptr)
        return;
    // The script must be loaded before it is started; with no current game neither step happens.
    game->LoadScript(path);
    game->StartScript();
}

bool kxRushProgressHost::IsPlayOnce()
{
    kxGameScreen* screen = kxGameScreen::Get();
    kxScriptGame* game = screen != nullptr ? screen->GetCurrentGame() : nullptr;
    return game != nullptr && game->missionFlag != 0;
}
