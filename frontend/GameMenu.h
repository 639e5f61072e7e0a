// kxGameMenu: the screen that holds the mission select screen (frontend/select/NewSelectMenu.h)
// between the main menu and a mission, and the front end's four profile commands.
//
// It is made fresh whenever the player goes to mission selection: from the main menu's single-
// player entry, from the multiplayer screens, and at the end of a mission. Its construction
// clears the racer descriptions of the previous game out of the game scene and restarts the
// scene's ids at 3. While it is on the engine's stack it offers the console commands
//   QUID n      money + n, saved at once
//   RESPECK n   respect + n, saved at once
//   CAR         every catalogue vehicle unlocked, saved at once
//   SHOWRACES   one log line per race record: "<name>: Won" or "<name>: Lost"
// (a text that is no number adds 0; sums stop at the int32 limits).
//
// The one thing to know: the opener makes it with new and it owns itself from then on:
// Removed deletes it, and nothing may touch it afterwards. Main thread only.
#pragma once

#include "engine/MLP.h"
#include "frontend/gui/GuiItem.h"

#include <cstdint>
#include <memory>

class kxNewSelectMenu;

class kxGameMenu : public kxMLP
{
public:
    static constexpr int32_t kFirstEntityId = 3;

    // network: 0 single player, other values a network game.
    explicit kxGameMenu(int32_t network);
    ~kxGameMenu() override;

    void Input() override;
    void Update() override;
    void Render() override;
    void Open() override;
    void Removed() override;

    kxNewSelectMenu& GetSelectScreen() { return *m_selectScreen; }
    kxGuiFocusStack& GetFocusStack() { return m_focusStack; }

    // The commands' effects on the settings store (the console objects call them).
    static void AddMoney(const kxString& argument);
    static void AddRespect(const kxString& argument);
    static void UnlockEveryCar();
    static void ShowRaces();

private:
    kxGuiFocusStack m_focusStack;
    int32_t m_network = 0;
    std::unique_ptr<kxNewSelectMenu> m_selectScreen;
};

// Makes a new game menu for single player and makes it current with a fade-in over the
// current screen (the end of a mission).
void PushGameMenu();
