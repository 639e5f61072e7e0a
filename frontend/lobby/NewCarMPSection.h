// kxNewCarMPSection: the select screen's section in a network game, the session lobby.
//
// The connect screen (frontend/lobby/MPScreen.h) makes a game menu for a network game, whose
// select screen makes this section through its lobby factory, and hands it the session's
// transport (EnterLobbySection). Here the players type their names and choose cars, the host
// chooses contact and mission and names the session, everybody chats, participants declare
// themselves ready and the host starts the game when all are. The protocol of the session
// (admission, roster, chat relay, pings, kicks, lobby web service) is kxLobbySession's; this
// section owns one, shows its roster and chat and fills in the host's choices. When the host
// starts, every peer plans the same game from the start record (frontend/lobby/NetGameStart.h)
// and goes to the loading screen with the transport.
//
// Two pages share the lower half: the players page (roster, kick, session name, chat) and the
// setup page (the car, its colours, the player's name); the "<<" button switches them.
//
// The one thing to know: the section's own items (start, kick, page switch, chat field) name the
// section as their parent panel, the car and toggle buttons the select screen, as in the
// single-player section. A participant's copy of the host's contact and mission is clamped by
// the contact list. Main thread only.
#pragma once

#include "frontend/gui/GuiEditField.h"
#include "frontend/gui/GuiList.h"
#include "frontend/gui/GuiMessages.h"
#include "frontend/gui/GuiTable.h"
#include "frontend/lobby/LobbyMessages.h"
#include "frontend/lobby/LobbySession.h"
#include "frontend/select/SelectSection.h"

#include <array>
#include <memory>

class kxNewCarMPSection : public kxSelectSection
{
    KX_ENTITY_CLASS(kxNewCarMPSection, kxSelectSection)
public:
    static constexpr float kRestX = 300.0f;
    static constexpr float kStartX = 800.0f;

    explicit kxNewCarMPSection(kxNewSelectMenu* screen);
    ~kxNewCarMPSection() override;

    // Takes the session's transport; lobbyFlag: a host registered with the lobby web service.
    void Attach(kxLobbyTransport transport, bool lobbyFlag);
    // A participant cannot kick, start or rename the session: the kick button goes, the start
    // label says "not ready" in red, the session name field is inactive.
    void ApplyClientLayout();

    void Reset() override;
    void SelectCar(int32_t index, int32_t colour) override;
    void Refresh() override;
    void Update(const kxGuiContext& context) override;
    void Animate(const kxGuiContext& context) override;
    void Render(const kxGuiContext& context) override;

    // The start button: the host starts when every player is ready and the mission available;
    // a participant flips its ready flag.
    void PressStart();
    // Kicks the player of the roster's selected row (not the host's own).
    void Kick();
    // The players page or the setup page.
    void SwitchPage();
    // Sends the chat field's text and empties the field.
    void SendChat();
    // This player's name, car, colour and ready flag to the session.
    void SendPlayerInfo();
    // Leaves the session (the select screen leaves for the connect screen).
    void Leave();

    // The panel's item messages (its own items).
    virtual void OnItemClicked(const kxItemClickedData& data);
    virtual void OnItemStateChanged(const kxItemStateChangedData& data);

    kxLobbySession& GetSession();
    bool IsHost() const;
    bool IsReady() const { return m_ready; }
    bool IsSetupPageShown() const { return m_setupPage; }
    // The chat list's lines, oldest first.
    std::vector<kxString> GetChatLines() const;

    kxNewPanel playersPage;
    kxNewPanel setupPage;
    kxGuiTable roster{3};
    kxGuiButton kickButton;
    kxGuiButton pageButton;
    kxGuiImage chatPrompt;
    kxGuiList chatList;
    kxGuiTextField chatField;
    kxGuiImage sessionLabel;
    kxGuiEditField sessionField;
    std::array<kxGuiImage, 4> frames;

private:
    class Session;
    friend class Session;

    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    // The session's hooks.
    void FillHostRecord(kxLobbyHostRecord& record);
    void ShowRoster();
    void AddChatLine(const kxString& line);
    void TakeHostInfo(const kxLobbyHostRecord& record);
    void LeaveForConnectScreen();
    void StartLoad(const kxLobbyStartRecord& record);

    void ShowPages();
    // Green when ready (the host: when every player is), red otherwise.
    void ColourStartLabel(bool green);
    // The host's choices as last announced, to notice a change.
    struct Choice
    {
        int32_t contact = -1;
        int32_t mission = -1;
        kxString sessionName;
        bool operator==(const Choice&) const = default;
    };
    Choice CurrentChoice() const;

    std::unique_ptr<Session> m_session;
    bool m_setupPage = true;
    bool m_ready = false;
    bool m_left = false;
    Choice m_announced;
    kxVector2 m_boxTopLeft;
};

// The lobby entry the connect screen uses (SetLobbyEntry): a game menu for a network game whose
// select screen gets this section with the transport, made current.
bool EnterLobbySection(kxLobbyTransport transport, bool lobbyFlag);

// Installs the lobby section's factory with the select screen and the entry with the connect
// screen (the front end's start-up).
void InstallLobbySection();
