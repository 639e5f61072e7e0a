/*
 * Runs the lobby panel of a network game by joining a kxLobbySession to the widgets that show and
 * edit it. The nested Session turns the protocol's callbacks into calls on the section, which fill
 * the roster, the chat list and the host's choices. In the other direction SendPlayerInfo,
 * SendChat, Kick and PressStart pass the local player's actions to the session. Animate drives the
 * session each frame and stops as soon as m_left is set, which happens on leaving and on starting
 * a game. EnterLobbySection fixes the order of set-up: create the section, attach the transport,
 * apply the participant's layout, then make the menu current.
 */
#include "frontend/lobby/NewCarMPSection.h"

#include "engine/net/ClientScene.h"
#include "engine/net/NetClient.h"
#include "engine/net/NetServer.h"
#include "engine/Engine.h"
#include "engine/Overlay.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/net/ServerScene.h"
#include "frontend/Config.h"
#include "frontend/GameMenu.h"
#include "frontend/Options.h"
#include "frontend/gui/GuiMessages.h"
#include "frontend/gui/GuiServices.h"
#include "frontend/lobby/MPScreen.h"
#include "frontend/lobby/NetGameStart.h"
#include "frontend/select/NewSelectMenu.h"
#include "render/Texture.h"
#include "vehicles/VehicleDesc.h"
#include "world/game/GameScreen.h"

#include <algorithm>
#include <string>

namespace
{
constexpr int32_t kHostStartText = 50006;
constexpr int32_t kPreviousCarText = 50002;
constexpr int32_t kNextCarText = 50003;
constexpr int32_t kKickText = 50043;
// The first of three consecutive ids, one for each roster column: columns 0, 1 and 2 read 50150,
// 50151 and 50152.
constexpr int32_t kRosterHeaderText = 50150;
constexpr int32_t kPlayerNameText = 50300;
constexpr int32_t kSessionNameText = 50301;
constexpr int32_t kUnknownCarText = 50302;
constexpr int32_t kReadyText = 50303;
constexpr int32_t kNotReadyText = 50304;
constexpr int32_t kSessionInfoText = 1100317;
// Multiplied by the frame time to give the share of the remaining way covered in one frame: a
// frame of 0.02 covers 0.2 of it.
constexpr float kSlideRate = 10.0f;
constexpr float kBoxRate = 8.0f;
constexpr int32_t kChatLinesKept = 100;
const char16_t* const kFramePictures[4] = {u"MS_Main3.kxt", u"MS_Main1.kxt", u"MS_Main2.kxt", u"MS_Main4.kxt"};

// 8-bit text of the settings' session name, cut to what the host record holds.
std::string NarrowText(const kxString& text, size_t limit)
{
    // The cut comes after narrowing, so the limit counts 8-bit units of the result and not
    // characters of the original text.
    std::string narrow = text.ToNarrow();
    if (narrow.size() > limit)
        narrow.resize(limit);
    return narrow;
}

// The hash comes from a roster entry and so possibly from another peer. One that is not in this
// machine's catalogue gives the "unknown car" text, and the negative index never reaches the
// catalogue.
kxString CarText(uint32_t carHash)
{
    const int32_t index = FindVehicleIndex(static_cast<int32_t>(carHash), false);
    if (index < 0)
        return FrontEndText(kUnknownCarText);
    return FrontEndText(GetVehicleCatalogue()[static_cast<size_t>(index)]->numbers.textKey);
}
} // namespace

// --- The session, with the section's hooks ---

class kxNewCarMPSection::Session : public kxLobbySession
{
public:
    // The section owns this object through m_session, so the reference stays valid for as long as
    // the session exists.
    explicit Session(kxNewCarMPSection& section) : m_section(section) {}

protected:
    void FillHostRecord(kxLobbyHostRecord& record) override { m_section.FillHostRecord(record); }
    void OnRosterChanged() override { m_section.ShowRoster(); }
    void OnChatLine(const kxString& line) override { m_section.AddChatLine(line); }
    void OnHostInfo(const kxLobbyHostRecord& record) override { m_section.TakeHostInfo(record); }
    // The reason is dropped: whatever ended the session, the section takes the same way out.
    void OnLeave(kxLobbyLeaveReason) override { m_section.LeaveForConnectScreen(); }
    void OnStartLoad(const kxLobbyStartRecord& record) override { m_section.StartLoad(record); }

private:
    kxNewCarMPSection& m_section;
};

// --- Construction ---

kxNewCarMPSection::kxNewCarMPSection(kxNewSelectMenu* screen)
    : kxSelectSection(screen, false), m_session(std::make_unique<Session>(*this))
{
    // The panel begins at kStartX, and Animate slides it to kRestX from there.
    SetPosition(kStartX, 0.0f);
    SetSize(500.0f, 600.0f);

    SetUpFrames(frames, kFramePictures);

    // Start, page switch and the chat report to the section; cars and toggle to the screen.
    SetUpButton(startButton, FrontEndText(kHostStartText), TextStyleB20, {360.0f, 480.0f}, {100.0f, 30.0f}, 0.0f);
    // Centres the caption in the button's width of 100: a caption 60 wide starts at 50 - 30 = 20.
    // The offset depends on the text, so ApplyClientLayout works it out again when it changes the
    // caption.
    startButton.caption.SetOffsetCentred(50.0f - startButton.caption.GetWidth() * 0.5f, 0.0f, 30.0f);
    startButton.SetParentPanel(this);
    SetUpButton(toggleButton, kxString(), TextStyleB15, {200.0f, 480.0f}, {150.0f, 40.0f}, 10.0f);
    SetUpButton(pageButton, kxString(u"<<"), TextStyleB20, {450.0f, 200.0f}, {50.0f, 50.0f}, 0.0f);
    // The button ends at the screen's right edge: its caption sits in the middle of it.
    pageButton.caption.SetOffsetCentred(25.0f - pageButton.caption.GetWidth() * 0.5f, 0.0f, 50.0f);
    pageButton.SetParentPanel(this);

    chatList.SetPosition(10.0f, 80.0f);
    chatList.SetSize(440.0f, 60.0f);
    chatList.SetRowHeight(12.0f);
    chatList.SetParentPanel(this);
    // Light chat lines on dark glass, inside the section's frame (no frame of its own).
    chatList.frameLook.SetVisible(false);
    chatList.look.SetColour(0.0f, 0.0f, 0.0f, 0.5f);
    chatList.track.normal.SetTexture(kxString(u"chatbar_basic.kxt"));
    chatList.track.hover.SetColour(1.0f, 1.0f, 1.0f, 0.15f);
    chatList.thumb.normal.SetTexture(kxString(u"chatslider_basic.kxt"));
    chatList.thumb.hover.SetColour(1.0f, 1.0f, 1.0f, 0.3f);
    chatPrompt.caption = kxGuiText(kxString(u">>"), TextStyleB15);
    chatPrompt.look.SetVisible(false);
    chatPrompt.SetPosition(10.0f, 145.0f);
    chatPrompt.SetSize(30.0f, 30.0f);
    chatPrompt.SetParentPanel(this);
    chatField.font = TextStyleB15;
    // The field takes no more than the session's own chat limit, so what is typed here fits a chat
    // message.
    chatField.maxLength = kxLobbyChatLimit;
    chatField.SetPosition(30.0f, 150.0f);
    chatField.SetSize(400.0f, 30.0f);
    chatField.SetParentPanel(this);

    SetUpLabelledField(nameLabel, nameField, FrontEndText(kPlayerNameText), 105.0f, 400.0f, 110.0f, screen, this);

    for (kxGuiItem* item : std::initializer_list<kxGuiItem*>{&startButton, &toggleButton, &pageButton, &chatList,
                                                            &chatPrompt, &chatField, &nameLabel, &nameField})
        AddChild(item);

    // The players page: roster, kick, session name.
    playersPage.SetPosition(10.0f, 200.0f);
    playersPage.SetSize(420.0f, 400.0f);
    playersPage.look.SetVisible(false);
    playersPage.frameShown = false;
    roster.SetPosition(10.0f, 30.0f);
    roster.SetSize(420.0f, 160.0f);
    roster.SetRowHeight(14.0f);
    const float widths[3] = {210.0f, 120.0f, 140.0f};
    for (int32_t column = 0; column < 3; ++column)
    {
        kxGuiTableColumn* header = roster.GetColumn(column);
        header->width = widths[column];
        header->label = kxGuiText(FrontEndText(kRosterHeaderText + column), TextStyleB10);
    }
    roster.SetParentPanel(this);
    // The rows stand on the section's frame: a dark band behind the headers, the chosen row lit,
    // and no box of its own over the session name below the rows.
    roster.frameLook.SetVisible(false);
    roster.look.SetVisible(false);
    roster.headerLook.SetColour(0.0f, 0.0f, 0.0f, 0.6f);
    roster.selectionLook.SetColour(1.0f, 1.0f, 1.0f, 0.3f);
    SetUpButton(kickButton, FrontEndText(kKickText), TextStyleB15, {20.0f, 280.0f}, {100.0f, 30.0f}, 10.0f);
    kickButton.SetParentPanel(this);
    SetUpLabelledField(sessionLabel, sessionField, FrontEndText(kSessionNameText), 160.0f, 430.0f, 200.0f, this, this);
    // The saved name is the host's first proposal. On a participant TakeHostInfo replaces it with
    // the name the host announces.
    sessionField.SetText(GetConfig().sessionName);
    sessionField.SetParentPanel(this);
    for (kxGuiItem* item : std::initializer_list<kxGuiItem*>{&roster, &kickButton, &sessionLabel, &sessionField})
        playersPage.AddChild(item);
    AddChild(&playersPage);

    // The setup page: the car and its colours.
    setupPage.SetPosition(10.0f, 200.0f);
    setupPage.SetSize(500.0f, 280.0f);
    setupPage.look.SetVisible(false);
    setupPage.frameShown = false;
    SetUpButton(previousCarButton, FrontEndText(kPreviousCarText), TextStyleB15, {170.0f, 200.0f}, {30.0f, 30.0f},
                10.0f);
    SetUpButton(nextCarButton, FrontEndText(kNextCarText), TextStyleB15, {340.0f, 200.0f}, {30.0f, 30.0f}, 10.0f);
    descriptionLabel.caption = kxGuiText(kxString(), TextStyleB15);
    descriptionLabel.look.SetVisible(false);
    descriptionLabel.SetSize(100.0f, 30.0f);
    descriptionLabel.SetPosition(160.0f, 205.0f);
    descriptionLabel.SetParentPanel(screen);
    for (kxGuiItem* item : std::initializer_list<kxGuiItem*>{&previousCarButton, &nextCarButton, &descriptionLabel})
        setupPage.AddChild(item);
    AddChild(&setupPage);

    BuildColourRows();
    // ShowPages asks IsHost, which goes through m_session. That works here because the session is
    // made in the initialiser list, before this body runs.
    ShowPages();
}

// Closing happens in the destructor's body, while the roster, the chat list and the other members
// still exist, so a hook that closing reaches finds its widgets alive.
kxNewCarMPSection::~kxNewCarMPSection()
{
    // A host's session kicks everyone, shuts its server down and leaves the lobby service.
    m_session->Close();
}

// The payload arrives as a bare pointer with a size. A message shorter than the structure is
// ignored, because the cast would otherwise read past its end.
void kxNewCarMPSection::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On(kxItemClicked_Type(), [](ThisClass& self, void* payload, int32_t size, int32_t) {
        if (size >= static_cast<int32_t>(sizeof(kxItemClickedData)))
            self.OnItemClicked(*static_cast<kxItemClickedData*>(payload));
    });
    map.On(kxItemStateChanged_Type(), [](ThisClass& self, void* payload, int32_t size, int32_t) {
        if (size >= static_cast<int32_t>(sizeof(kxItemStateChangedData)))
            self.OnItemStateChanged(*static_cast<kxItemStateChangedData*>(payload));
    });
}

void kxNewCarMPSection::Attach(kxLobbyTransport transport, bool lobbyFlag)
{
    // This has to come before SendPlayerInfo, which returns without sending while the session is
    // not attached.
    m_session->Attach(std::move(transport), lobbyFlag);
    // The present choice counts as announced already, so Animate sends host info only once the
    // contact, mission or session name differs from it.
    m_announced = CurrentChoice();
    SendPlayerInfo(); // goes to the host once it has told this peer its key
}

// EnterLobbySection calls this after Attach, so IsHost is asked of a session that has its
// transport. ShowPages repeats the part about the kick button and the session name, because a page
// switch would undo it.
void kxNewCarMPSection::ApplyClientLayout()
{
    if (IsHost())
        return;
    kickButton.SetVisible(false);
    kickButton.SetActive(false);
    startButton.caption.SetText(FrontEndText(kReadyText));
    startButton.caption.SetOffsetCentred(50.0f - startButton.caption.GetWidth() * 0.5f, 0.0f, 30.0f);
    ColourStartLabel(false);
    sessionField.SetActive(false);
}

kxLobbySession& kxNewCarMPSection::GetSession()
{
    return *m_session;
}

bool kxNewCarMPSection::IsHost() const
{
    return m_session->IsHost();
}

std::vector<kxString> kxNewCarMPSection::GetChatLines() const
{
    std::vector<kxString> lines;
    // The cast only serves to call the list's accessors from a const method; the loop reads the
    // rows and changes nothing.
    auto& list = const_cast<kxGuiList&>(chatList);
    for (int32_t i = 0; i < list.GetRowCount(); ++i)
        lines.push_back(list.GetRow(i)->label.GetText());
    return lines;
}

// --- The section operations ---

void kxNewCarMPSection::Reset()
{
    SetPosition(kStartX, 0.0f);
    infoBoxSize = {};
    // Set to true so that the flip in SwitchPage ends on false, the players page, whichever page
    // was shown before. SwitchPage also applies the visibility through ShowPages.
    m_setupPage = true;
    SwitchPage(); // the players page first
    if (IsHost())
        m_session->AnnounceHostInfo();
}

// The session is told after the base class has made its choice, so SendPlayerInfo reads the new
// car. A selection made before Attach is not sent from here; Attach sends the player's data
// itself.
void kxNewCarMPSection::SelectCar(int32_t index, int32_t colour)
{
    kxSelectSection::SelectCar(index, colour);
    SendPlayerInfo();
}

// Applies the selected mission's car rule to this player and tells the session when that changes
// the car. TakeHostInfo relies on it after each host record, so it must cope with being called
// when nothing has changed.
void kxNewCarMPSection::Refresh()
{
    SetToggle(toggleState != 0);
    // The chosen mission's car rule for this player's slot: its roster row (0 when none).
    const int row = m_session->FindRow(m_session->OwnKey());
    // Rows 0 to 3 are their own slot; row -1 (not in the roster) and rows from 4 up use slot 0,
    // which keeps the index within 0 to 3.
    const size_t slot = row >= 0 && row < 4 ? static_cast<size_t>(row) : 0;
    const kxMissionRecord* mission = GetScreen() ? GetScreen()->GetContacts().GetSelectedRecord() : nullptr;
    // The car and colour are noted before the rule is applied and compared afterwards. Without
    // this, each host record a participant receives would make it send its player data again.
    const kxVehicleDesc* before = m_preview->GetShownDesc();
    const int32_t colourBefore = m_preview->GetCurrentColour();
    // A vehicle hash of 0 means that the mission leaves this slot's car free. A car forced by the
    // mission chosen before is then released, and the player's own choice comes back.
    if (mission && mission->forcedCars[slot].vehicleHash != 0)
        LockGarage(static_cast<int32_t>(mission->forcedCars[slot].vehicleHash), mission->forcedCars[slot].colour);
    else if (m_preview->HasForcedCar())
        UnlockGarage();
    if (m_preview->GetShownDesc() != before || m_preview->GetCurrentColour() != colourBefore)
        SendPlayerInfo();
}

void kxNewCarMPSection::Update(const kxGuiContext& context)
{
    kxNewPanel::Update(context);
    // The same conditions as in Render: the colour row takes input only on the setup page and with
    // no forced car, so it never reacts while it is not drawn.
    if (m_setupPage && !m_preview->HasForcedCar())
        if (ColourRow* row = GetColourRow(m_preview->GetCurrentIndex()))
            row->panel.Update(context);
    const kxVector2 pointer = GuiPointer();
    const bool overName = RectContainsPoint(nameField.GetVisibleRect(), pointer) ||
                          RectContainsPoint(nameLabel.GetVisibleRect(), pointer);
    // The field pulses as a hint while the pointer is over it or its label, and stops once it is
    // the context's top item.
    nameField.look.SetPulsing(overName && !context.IsTop(&nameField));
    const bool overSession = RectContainsPoint(sessionField.GetVisibleRect(), pointer) ||
                             RectContainsPoint(sessionLabel.GetVisibleRect(), pointer);
    sessionField.look.SetPulsing(overSession && !context.IsTop(&sessionField));
}

void kxNewCarMPSection::Animate(const kxGuiContext& context)
{
    const float dt = context.frameTime;
    // The session first: a start or a departure leaves the rest of this update undone.
    m_session->Update(dt);
    // The session's update can reach StartLoad or LeaveForConnectScreen through the hooks, and
    // both set m_left. After StartLoad the transport belongs to the game, so the lobby must not go
    // on working with the session.
    if (m_left)
        return;

    kxNewPanel::Animate(context);
    // This uses the corner worked out in the previous frame, since m_boxTopLeft is only brought up
    // to date further down.
    m_preview->SetPlacement(m_boxTopLeft.x, m_boxTopLeft.y);
    m_preview->Render(dt);
    kxVector2 at = GetPosition();
    if (at.x > kRestX - 2.0f)
    {
        // The target lies 2 short of the rest position because an approach by shares of the
        // distance would only creep towards 300 itself. With a frame of 0.02 the first step goes
        // from 800 to 800 - 0.2 * 502 = 699.6. The maximum then holds the panel at exactly 300,
        // also after a very long frame.
        at.x = std::max(Lerp(at.x, kRestX - 2.0f, dt * kSlideRate), kRestX);
        SetPosition(at.x, at.y);
    }
    // The preview box starts to open when the panel is within 5 of its rest position, that is
    // below 305.
    if (at.x < kRestX + 5.0f)
    {
        // The box grows around a fixed centre, so its corner is derived from the centre and the
        // present size. With the panel at 300, 0 the centre is at 320 plus half the preview width,
        // and 300 down.
        const kxVector2 centre{at.x + 20.0f + kPreviewWidth * 0.5f, at.y + 210.0f + 90.0f};
        if (infoBoxSize.x < kPreviewWidth)
            infoBoxSize = {Lerp(infoBoxSize.x, kPreviewWidth, dt * kBoxRate),
                           Lerp(infoBoxSize.y, kPreviewHeight, dt * kBoxRate)};
        m_boxTopLeft = {centre.x - infoBoxSize.x * 0.5f, centre.y - infoBoxSize.y * 0.5f};
    }

    if (IsHost())
    {
        // A change of contact, mission or session name goes out once within the delay.
        const Choice choice = CurrentChoice();
        // The choices are polled, so the contact list and the session name field need no
        // notification of their own. Storing the new choice at once makes the comparison fail for
        // one frame per change.
        if (!(choice == m_announced))
        {
            m_announced = choice;
            m_session->AnnounceHostInfo();
        }
        // An empty roster has nobody who is not ready, so the list of waiting players alone would
        // call it ready; hence the separate test.
        const bool allReady = !m_session->Roster().empty() && m_session->PlayersNotReady().empty();
        ColourStartLabel(allReady);
        // This only marks the button as refused. PressStart still gets the click and tests the
        // conditions again, which is how the host learns whom the start waits for.
        startButton.SetRefused(!allReady || !GetScreen() || !GetScreen()->GetContacts().IsSelectedMissionAvailable());
    }
}

void kxNewCarMPSection::Render(const kxGuiContext& context)
{
    // The panel is drawn first, so the preview and the colour row end up on top of it. The players
    // page needs nothing beyond the panel.
    kxNewPanel::Render(context);
    if (context.IsEmpty() || !m_setupPage)
        return;
    RenderProfile();
    kxOverlay* overlay = GuiOverlay();
    kxTexture* target = m_preview->GetRenderTarget();
    // The whole picture is scaled into the box, so the car grows with the box while it opens. At
    // size zero there is nothing to draw yet.
    if (overlay && target && infoBoxSize.x > 0.0f && infoBoxSize.y > 0.0f)
        overlay->DrawImageScaled(target, {0.0f, 0.0f, target->GetImageWidth(), target->GetImageHeight()},
                                 {m_boxTopLeft.x, m_boxTopLeft.y, m_boxTopLeft.x + infoBoxSize.x,
                                  m_boxTopLeft.y + infoBoxSize.y},
                                 kxColour(1.0f, 1.0f, 1.0f, 1.0f), overlay->GetAlphaShader());
    if (m_preview->HasForcedCar())
        return;
    if (ColourRow* row = GetColourRow(m_preview->GetCurrentIndex()))
    {
        const kxVector2 at = setupPage.GetAbsolutePosition();
        // Aligns the row's right edge 425 from the page's left (440 less a margin of 15): a panel
        // 100 wide starts at 325. The position follows the page, so it is set again on each draw
        // while the section slides in.
        row->panel.SetPosition(at.x + 440.0f - 15.0f - row->panel.GetWidth(), at.y + 15.0f);
        row->panel.Render(context);
    }
}

// --- The buttons and fields ---

void kxNewCarMPSection::OnItemClicked(const kxItemClickedData& data)
{
    if (data.id == startButton.GetId())
        PressStart();
    else if (data.id == kickButton.GetId())
        Kick();
    else if (data.id == pageButton.GetId())
        SwitchPage();
}

// Only a confirmed entry is sent, not each keystroke. The session name has no case here because
// Animate compares its text on the host.
void kxNewCarMPSection::OnItemStateChanged(const kxItemStateChangedData& data)
{
    if (data.id == chatField.GetId() && data.confirmed)
        SendChat();
    else if (data.id == nameField.GetId() && data.confirmed)
        SendPlayerInfo();
}

void kxNewCarMPSection::PressStart()
{
    // A participant's press never starts anything. It flips the flag, recolours the label at once
    // and sends the new state to the session.
    if (!IsHost())
    {
        m_ready = !m_ready;
        ColourStartLabel(m_ready);
        SendPlayerInfo();
        return;
    }
    const std::vector<kxString> waiting = m_session->PlayersNotReady();
    const bool available = GetScreen() && GetScreen()->GetContacts().IsSelectedMissionAvailable();
    if (!available || !waiting.empty() || m_session->Roster().empty())
    {
        // The button sounded refused; the chat list tells the host whom the start waits for.
        for (const kxString& name : waiting)
            AddChatLine(name + u": " + FrontEndText(kNotReadyText));
        kxLog::Print("kxNewCarMPSection: no start yet: %hs",
                     available ? "a player is not ready" : "the chosen mission is not open to this profile");
        return;
    }
    kxGameScreen* game = kxGameScreen::Get();
    // The value is the next id of the running game's scene or, without a game screen, the first
    // entity id. StartLoad passes it on to LaunchNetGame from the start record.
    const int32_t sessionValue = game ? game->GetScene().NextId() : kxGameMenu::kFirstEntityId;
    // The mask keeps the low 15 bits, so the second value lies between 0 and 32767; 40000 would
    // become 7232.
    m_session->StartGame(sessionValue, kxRand() & 0x7FFF);
}

void kxNewCarMPSection::Kick()
{
    // The table's row number serves as the session's roster index. That holds because ShowRoster
    // adds one row per player in the session's order; sorting or filtering the table would break
    // it.
    const int32_t row = roster.GetSelected();
    if (row < 0)
        return;
    m_session->Kick(row); // refused for the host's own row
}

void kxNewCarMPSection::SwitchPage()
{
    m_setupPage = !m_setupPage;
    ShowPages();
}

void kxNewCarMPSection::ShowPages()
{
    const bool setup = m_setupPage;
    setupPage.SetVisibleAll(setup);
    setupPage.SetActiveAll(setup);
    // The name and chat items are children of the section and not of a page, so the calls on the
    // pages do not reach them and they are switched one by one.
    for (kxGuiItem* item : std::initializer_list<kxGuiItem*>{&nameLabel, &nameField})
    {
        item->SetVisible(setup);
        item->SetActive(setup);
    }
    playersPage.SetVisibleAll(!setup);
    playersPage.SetActiveAll(!setup);
    for (kxGuiItem* item : std::initializer_list<kxGuiItem*>{&chatList, &chatField, &chatPrompt})
    {
        item->SetVisible(!setup);
        item->SetActive(!setup);
    }
    // This has to come last: showing the players page would otherwise give a participant the kick
    // button and the session name field back.
    if (!IsHost())
    {
        kickButton.SetVisible(false);
        kickButton.SetActive(false);
        sessionField.SetActive(false);
    }
}

// Nothing is added to the chat list here; the session delivers lines through OnChatLine. The field
// is emptied even when there is nothing to send.
void kxNewCarMPSection::SendChat()
{
    const kxString text = chatField.GetText();
    chatField.SetText(kxString());
    if (!text.IsEmpty())
        m_session->SendChat(text);
}

void kxNewCarMPSection::SendPlayerInfo()
{
    if (!m_session->IsAttached())
        return;
    if (IsHost())
        m_ready = true; // the host is always ready
    // The shown car is sent and not the chosen one, so a car forced by the mission reaches the
    // others as well. With no car shown the hash is 0.
    const kxVehicleDesc* car = m_preview->GetShownDesc();
    m_session->SetOwnPlayer(nameField.GetText(), car ? static_cast<uint32_t>(car->nameHash) : 0u,
                            m_preview->GetCurrentColour(), m_ready);
}

void kxNewCarMPSection::Leave()
{
    if (m_left)
        return;
    // The flag is set before closing. If Close reports a departure through OnLeave,
    // LeaveForConnectScreen finds the flag and returns.
    m_left = true;
    m_session->Close();
}

// --- The session's hooks ---

kxNewCarMPSection::Choice kxNewCarMPSection::CurrentChoice() const
{
    Choice choice;
    if (GetScreen())
    {
        choice.contact = GetScreen()->GetContacts().GetCurrentContact();
        choice.mission = GetScreen()->GetContacts().GetSelectedMission();
    }
    choice.sessionName = sessionField.GetText();
    return choice;
}

void kxNewCarMPSection::FillHostRecord(kxLobbyHostRecord& record)
{
    const Choice choice = CurrentChoice();
    // A session name of 70 units goes out as its first 63.
    record.sessionName = NarrowText(choice.sessionName, 63);
    record.infoText = NarrowText(FrontEndText(kSessionInfoText), 15);
    if (GetScreen())
    {
        // Participants get the host's progress along with the choice, and TakeHostInfo puts it
        // into their screen before selecting the contact.
        const kxContactProfile& profile = GetScreen()->GetProfile();
        record.money = profile.money;
        record.respect = profile.respect;
        record.homies = profile.homies;
        record.missionsWon = profile.missionsWon;
        record.carouselState = GetScreen()->GetContacts().GetSlideState();
    }
    record.contact = choice.contact;
    // A mission of -1, none selected, goes out as 0. CurrentChoice keeps the -1, so this does not
    // disturb the comparison with m_announced.
    record.mission = std::max(0, choice.mission);
}

void kxNewCarMPSection::ShowRoster()
{
    // Clear drops the rows, so the selected row number is kept and set again while it still
    // exists: row 3 is not restored when only rows 0 to 2 are left.
    const int32_t selected = roster.GetSelected();
    roster.Clear();
    for (const kxLobbyPlayer& player : m_session->Roster())
        roster.AddRow(kxGuiTableRow::FromTexts(
            {player.name, CarText(player.car), FrontEndText(player.ready ? kReadyText : kNotReadyText)}, player.key,
            TextStyleB10));
    if (selected < roster.GetRowCount())
        roster.SetSelected(selected);
}

void kxNewCarMPSection::AddChatLine(const kxString& line)
{
    chatList.InsertRow(kxGuiListRow(line, TextStyleB10, false));
    // The oldest line is row 0: the 101st line pushes it out, and the list then scrolls to the
    // newest.
    while (chatList.GetRowCount() > kChatLinesKept)
        chatList.RemoveRow(0);
    chatList.EnsureVisible(chatList.GetRowCount() - 1);
}

void kxNewCarMPSection::TakeHostInfo(const kxLobbyHostRecord& record)
{
    sessionField.SetText(kxString(record.sessionName.c_str()));
    if (GetScreen())
    {
        // The profile first: the contacts a participant may see are those the host's homies
        // open.
        GetScreen()->SetProfile({record.respect, record.money, record.homies, record.missionsWon});
        GetScreen()->GetContacts().SelectContact(record.contact, kxContactList::kResting, record.mission);
    }
    // This comes after the selection because it reads the selected mission to lock or release this
    // player's car.
    Refresh();
}

void kxNewCarMPSection::LeaveForConnectScreen()
{
    if (m_left)
        return;
    // Set before the screen leaves, so if the screen calls this section's Leave on its way out,
    // that returns at once.
    m_left = true;
    if (GetScreen())
        GetScreen()->Leave();
}

// Saves the choices, builds the game plan from the session's state and then hands the transport to
// the game. The plan comes first, while the session still has its transport.
void kxNewCarMPSection::StartLoad(const kxLobbyStartRecord& record)
{
    // 1. The choices go into the settings store, written with its next save.
    kxConfig& config = GetConfig();
    config.playerName = nameField.GetText();
    config.sessionName = sessionField.GetText();
    kxString car;
    int32_t colour = 0;
    // The stored car and colour stay as they were when no car is selected.
    if (GetSelectedCar(car, colour))
    {
        config.selectedCar = car;
        config.selectedCarColour = colour;
    }
    const kxMissionRecord* mission = nullptr;
    if (GetScreen())
    {
        config.selectedContact = GetScreen()->GetContacts().GetCurrentContact();
        config.selectedMission = std::max(0, GetScreen()->GetContacts().GetSelectedMission());
        mission = GetScreen()->GetContacts().GetSelectedRecord();
    }
    config.optionToggle = toggleState;

    // 2, 3, 7 to 9: the plan every peer makes alike.
    kxNetGameStartInput input;
    input.seed = record.seed;
    for (const kxLobbyPlayer& player : m_session->Roster())
        input.roster.push_back({player.key, player.name, static_cast<int32_t>(player.car), player.colour});
    if (mission)
        input.scripts = mission->scriptFiles;
    input.ownKey = m_session->OwnKey();
    input.sessionName = sessionField.GetText();
    input.host = IsHost();
    input.optionToggle = toggleState;
    const kxNetGamePlan plan = PlanNetGame(input);

    // 4 to 6, 10, 11: the game takes the transport.
    const bool lobbyFlag = m_session->IsRegistered();
    kxLobbyTransport transport = m_session->Detach();
    kxNetGameTransport game;
    game.client = std::move(transport.client);
    game.clientScene = std::move(transport.clientScene);
    game.server = std::move(transport.server);
    game.serverScene = std::move(transport.serverScene);
    // Stops the rest of Animate, and keeps a later Leave from closing a session whose transport
    // now belongs to the game.
    m_left = true;
    kxLog::Print("Network start: %s for %d players, session value %d", plan.script,
                 static_cast<int32_t>(input.roster.size()), record.sessionValue);
    LaunchNetGame(plan, input.roster, record.sessionValue, std::move(game), lobbyFlag);
}

void kxNewCarMPSection::ColourStartLabel(bool green)
{
    if (green)
        startButton.caption.SetColour(0.0f, 1.0f, 0.0f, 1.0f);
    else
        startButton.caption.SetColour(1.0f, 0.0f, 0.0f, 1.0f);
}

// --- Entering the lobby ---

bool EnterLobbySection(kxLobbyTransport transport, bool lobbyFlag)
{
    // Read now because the transport is moved into the section further down.
    const bool host = transport.IsHost();
    auto* menu = new kxGameMenu(1); // it deletes itself once removed
    kxNewSelectMenu& screen = menu->GetSelectScreen();
    // The mode and role are set before CreateSection, so the screen knows them when it makes its
    // section.
    screen.SetSinglePlayer(false);
    screen.SetHost(host);
    screen.CreateSection();
    auto* section = dynamic_cast<kxNewCarMPSection*>(screen.GetSection());
    // The cast gives null when the screen made no section or one of another type. The menu was
    // never made current, so it cannot remove itself and is deleted here.
    if (section == nullptr)
    {
        delete menu;
        return false;
    }
    section->Attach(std::move(transport), lobbyFlag);
    section->ApplyClientLayout();
    // The switch comes last, so the menu becomes current with its session attached and the layout
    // for its role in place.
    kxEngine::Get().SwitchMLP(menu, true);
    return true;
}

// Both registrations belong together: EnterLobbySection fails unless the select screen's factory
// makes this type of section.
void InstallLobbySection()
{
    kxNewSelectMenu::SetLobbySectionFactory(
        [](kxNewSelectMenu& screen) -> kxSelectSection* { return new kxNewCarMPSection(&screen); });
    SetLobbyEntry(&EnterLobbySection);
}
