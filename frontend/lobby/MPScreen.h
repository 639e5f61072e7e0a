// kxMPScreen: the multiplayer connect screen, where a player finds a session or opens one.
//
// It lists the open sessions ("hosts") of one of two sources, a kxMPHostFinder: Local hears the
// LAN beacons (kxMPScreen_Local), Live asks the lobby web service (kxMPScreen_Live). A double
// click on a row joins that host, the create button makes this machine a host; either way the
// finder builds the session's transport and hands it to the lobby (EnterLobby), and the screen
// is left. The mode button switches the source; the choice is stored in the settings at once.
// The console command CONNECT "address[:port]" joins a LAN host by address.
//
// Entry texts: column 0 the host's name, 1 the text at the start of its session block, 2 the
// players and the limit, "%d (%d)"; the block is read within its 64 bytes.
//
// The one thing to know: the program keeps one connect screen (GetMPScreen) for its whole run;
// every Open builds a fresh panel and a fresh finder. A finder is never deleted inside its own
// call: one retired by a mode switch goes at the next update, one whose session entered the
// lobby as soon as its call returns (with it its listening socket). Main thread only.
#pragma once

#include "frontend/lobby/MPHostFinder.h"
#include "frontend/Menu.h"
#include "frontend/gui/GuiButton.h"
#include "frontend/gui/GuiTable.h"
#include "frontend/gui/GuiText.h"
#include "frontend/gui/NewPanel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class kxMPScreen;

// The connect screen's panel: its item messages go back to the screen.
class kxMPPanel : public kxNewPanel
{
    KX_ENTITY_CLASS(kxMPPanel, kxNewPanel)
public:
    explicit kxMPPanel(kxMPScreen* screen = nullptr) : m_screen(screen) {}

    virtual void OnItemClicked(void* payload, int32_t size, int32_t flag);
    virtual void OnItemDoubleClicked(void* payload, int32_t size, int32_t flag);

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    kxMPScreen* m_screen;
};

class kxMPScreen : public kxMenu, public kxMPFinderOwner
{
public:
    kxMPScreen();
    ~kxMPScreen() override;

    void Open() override;
    void Input() override;
    void Update() override;
    void Draw() override;

    // The update of one frame of dt seconds.
    void UpdateFrame(float dt);
    // Makes the finder of the mode (true: Local), stores the mode and saves the settings at
    // once, empties the table and refreshes.
    void SetMode(bool local);
    bool IsLocal() const { return m_local; }

    // --- What the finder tells the screen ---
    // The table row of the entry with that index; nothing when the index is past the entries.
    void AddHostRow(int index) override;
    void RemoveHostRow(int index) override;
    // Rewrites the three cells of the entry's row.
    void UpdateHostRow(int index) override;
    // Hands the session to the lobby (the installed lobby entry) and leaves the screen.
    void EnterLobby(kxLobbyTransport transport, bool lobbyFlag) override;
    // Shows the line under the host list until the screen is opened again (what it says is in
    // the log already).
    void ShowNotice(const kxString& text) override;
    const kxString& GetNotice() const { return m_notice.GetText(); }
    // The finder joins the host of the row unless it is full (or there is no such row).
    void Join(int32_t index);
    // The main menu over the connect screen.
    void Back();

    // The panel's item messages.
    void OnItemClicked(uint32_t itemId);
    void OnItemDoubleClicked(uint32_t itemId);

    kxMPHostFinder* GetFinder() const { return m_finder.get(); }
    // Runs an operation of the finder; a finder whose session entered the lobby is deleted once
    // the outermost such call has returned.
    void CallFinder(const std::function<void(kxMPHostFinder&)>& call);
    kxGuiTable& GetHostTable() { return m_hosts; }
    kxGuiButton& GetCreateButton() { return m_create; }
    kxGuiButton& GetRefreshButton() { return m_refresh; }
    kxGuiButton& GetModeButton() { return m_mode; }
    kxGuiButton& GetBackButton() { return m_back; }
    kxMPPanel* GetPanel() const { return m_panel.get(); }

private:
    class ConnectCommand;

    void BuildControls();

    std::unique_ptr<kxMPPanel> m_panel;
    kxGuiButton m_create, m_refresh, m_mode, m_back;
    kxGuiTable m_hosts{3};
    kxGuiText m_notice;
    kxGuiFocusStack m_focus;
    std::unique_ptr<kxMPHostFinder> m_finder;
    std::unique_ptr<kxMPHostFinder> m_retiredFinder;
    bool m_local = true;
    int m_finderCalls = 0;
    bool m_dropFinder = false;
    bool m_endGameOnUpdate = false;
    std::unique_ptr<ConnectCommand> m_connect;
};

// The lobby a session enters from the connect screen (the select screen's lobby section). The
// program installs it; without one a session made on the connect screen is closed again.
using kxLobbyEntry = bool (*)(kxLobbyTransport transport, bool lobbyFlag);
void SetLobbyEntry(kxLobbyEntry entry);

// The program's connect screen, made at the first call; ReleaseMPScreen deletes it.
kxMPScreen* GetMPScreen();
void ReleaseMPScreen();
