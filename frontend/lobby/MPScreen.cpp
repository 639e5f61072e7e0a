/*
 * Turns the player's clicks, keys and console command into calls on the current host finder, and
 * the finder's answers into table rows, a notice or a lobby session. Panel messages arrive with a
 * control id, the screen picks the action and runs it through CallFinder, and the finder calls
 * back into the row methods, which read its entries. Table row i shows finder entry i, so both
 * must be emptied, extended and shortened in step. A finder can ask for its own end while one of
 * its methods is still running, so its deletion is put off by a call counter and a retired slot.
 */
#include "frontend/lobby/MPScreen.h"

#include "engine/net/ClientScene.h"
#include "engine/net/NetClient.h"
#include "engine/net/NetServer.h"
#include "engine/net/ServerScene.h"
#include "engine/ConsoleCommand.h"
#include "engine/Engine.h"
#include "engine/Font.h"
#include "engine/core/Format.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "frontend/Config.h"
#include "frontend/FrontEnd.h"
#include "frontend/Options.h"
#include "frontend/gui/GuiMessages.h"
#include "frontend/lobby/LobbyMessages.h"
#include "frontend/lobby/LobbyTransport.h"
#include "frontend/lobby/MPScreenLive.h"
#include "frontend/lobby/MPScreenLocal.h"
#include "frontend/lobby/NetGameStart.h"
#include "frontend/lobby/NetSettings.h"
#include "world/game/GameScreen.h"

#include <cstring>

namespace
{
constexpr int32_t kKeyEscape = 1;
constexpr int32_t kBackTextKey = 50000;
constexpr int32_t kHeaderTextKey = 1100300;
constexpr float kHostRowHeight = 14.0f;

kxLobbyEntry g_lobbyEntry = nullptr;
std::unique_ptr<kxMPScreen> g_mpScreen;

// The host list's three texts of an entry: name, the session block's text, players (limit).
std::vector<kxString> HostRowTexts(const kxMPHostEntry& entry)
{
    // Three players of at most eight give "3 (8)" in the last column.
    const kxLobbyInfoBlock info = kxLobbyInfoBlock::Read(entry.record.block);
    return {entry.record.name, kxString(info.text.c_str()), FormatWide("%d (%d)", info.players, info.limit)};
}

// The game screen's interface font of that size, or the front end's default font.
kxFont* InterfaceFont(int32_t size)
{
    // Sizes other than 10, 12 and 15 take the 20 style. The style pointers may be null, in which
    // case the front end's font stands in; that one may be null as well, so BuildControls tests
    // the result before measuring with it.
    kxFont* font = nullptr;
    switch (size)
    {
    case 10: font = TextStyleB10; break;
    case 12: font = TextStyleB12; break;
    case 15: font = TextStyleB15; break;
    default: font = TextStyleB20; break;
    }
    return font != nullptr ? font : GetFrontEndDevices().font;
}

// The host list lies in the box the screen's picture draws for it: a dark glass over the picture,
// the header a shade darker, the chosen row lit.
void StyleHostTable(kxGuiTable& table)
{
    table.frameLook.SetVisible(false);
    table.look.SetColour(0.0f, 0.0f, 0.0f, 0.45f);
    table.headerLook.SetColour(0.0f, 0.0f, 0.0f, 0.7f);
    table.selectionLook.SetColour(1.0f, 1.0f, 1.0f, 0.3f);
    table.thumb.normal.SetColour(1.0f, 1.0f, 1.0f, 0.5f);
    table.thumb.hover.SetColour(1.0f, 1.0f, 1.0f, 0.7f);
    table.track.normal.SetColour(1.0f, 1.0f, 1.0f, 0.15f);
    table.track.hover.SetColour(1.0f, 1.0f, 1.0f, 0.25f);
    for (kxGuiScrollPart* part : {&table.upButton, &table.downButton})
    {
        part->normal.SetColour(0.0f, 0.0f, 0.0f, 0.8f);
        part->hover.SetColour(1.0f, 1.0f, 1.0f, 0.3f);
    }
}

void PlaceButton(kxGuiButton& button, float x, float y, float width, float height)
{
    button.SetPosition(x, y);
    button.SetSize(width, height);
}

void SetButtonImage(kxGuiButton& button, const kxString& fileName)
{
    button.look.SetTexture(fileName);
}
} // namespace

void SetLobbyEntry(kxLobbyEntry entry)
{
    g_lobbyEntry = entry;
}

// --- The panel ---

void kxMPPanel::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On(kxItemClicked_Type(),
           [](ThisClass& self, void* payload, int32_t size, int32_t flag) { self.OnItemClicked(payload, size, flag); });
    map.On(kxItemDoubleClicked_Type(), [](ThisClass& self, void* payload, int32_t size, int32_t flag) {
        self.OnItemDoubleClicked(payload, size, flag);
    });
}

void kxMPPanel::OnItemClicked(void* payload, int32_t size, int32_t)
{
    // A payload shorter than the message struct is ignored. The bytes are copied into a local, so
    // the payload needs no particular alignment.
    if (m_screen == nullptr || size < static_cast<int32_t>(sizeof(kxItemClickedData)))
        return;
    kxItemClickedData data;
    std::memcpy(&data, payload, sizeof(data));
    m_screen->OnItemClicked(data.id);
}

void kxMPPanel::OnItemDoubleClicked(void* payload, int32_t size, int32_t)
{
    if (m_screen == nullptr || size < static_cast<int32_t>(sizeof(kxItemDoubleClickedData)))
        return;
    kxItemDoubleClickedData data;
    std::memcpy(&data, payload, sizeof(data));
    m_screen->OnItemDoubleClicked(data.id);
}

// --- The CONNECT command ---

class kxMPScreen::ConnectCommand : public kxConsoleCommand
{
public:
    explicit ConnectCommand(kxMPScreen& screen) : kxConsoleCommand(u"CONNECT"), m_screen(screen) {}
    ~ConnectCommand() = default;

    void Execute(const kxString& argument) override
    {
        // The command stays registered for as long as the screen object lives, not just while it
        // shows, so it has to do nothing when another screen is current or when the finder has
        // gone after a session entered the lobby.
        if (kxEngine::Get().GetCurrentMLP() != &m_screen || m_screen.GetFinder() == nullptr)
            return;
        kxString address;
        int port = 0;
        if (!SplitHostAndPort(argument.Trim(), GetNetSettings().gamePort, &address, &port))
        {
            kxLog::Print("CONNECT: give an address, optionally with :port (1 to 65535)");
            return;
        }
        m_screen.CallFinder([&](kxMPHostFinder& finder) { finder.ConnectTo(address, port); });
    }

private:
    kxMPScreen& m_screen;
};

// --- The screen ---

kxMPScreen::kxMPScreen() : kxMenu(u"MPMenu", u"MPJoin.KXT"), m_connect(std::make_unique<ConnectCommand>(*this))
{
    RegisterCommand(m_connect.get());
}

// The command and the finders hold references to this screen, so they go first, while its table
// and other members still exist.
kxMPScreen::~kxMPScreen()
{
    UnregisterCommand(m_connect.get());
    m_finder.reset();
    m_retiredFinder.reset();
}

// Called at each Open, so nothing of an earlier visit stays in the controls. The panel receives
// the addresses of controls that are members of the screen, and those members have to stay in
// place while the panel lives.
void kxMPScreen::BuildControls()
{
    m_panel = std::make_unique<kxMPPanel>(this);
    m_panel->SetPosition(0.0f, 0.0f);
    m_panel->SetSize(800.0f, 600.0f);
    // The screen's picture ("MPJoin.KXT") is the panel's background: the panel itself draws no
    // frame and no fill over it.
    m_panel->frameShown = false;
    m_panel->look.SetVisible(false);

    m_create = kxGuiButton();
    m_refresh = kxGuiButton();
    m_mode = kxGuiButton();
    m_back = kxGuiButton();
    PlaceButton(m_create, 450.0f, 50.0f, 80.0f, 80.0f);
    SetButtonImage(m_create, u"MPCreate.KXT");
    PlaceButton(m_refresh, 620.0f, 50.0f, 80.0f, 80.0f);
    SetButtonImage(m_refresh, u"MPRefresh.KXT");
    PlaceButton(m_mode, 535.0f, 50.0f, 80.0f, 80.0f);

    const kxString backText = FrontEndText(kBackTextKey);
    kxFont* backFont = InterfaceFont(20);
    const float backWidth = backFont != nullptr ? backFont->StringWidth(backText) : 0.0f;
    // The left edge depends on the caption's width in the current language: a caption 60 wide puts
    // the button at x = 690, and without a font the width counts as 0 and x is 750.
    PlaceButton(m_back, 750.0f - backWidth, 550.0f, 200.0f, 30.0f);
    m_back.caption.SetText(backText);
    m_back.caption.SetFont(backFont);
    m_back.look.SetVisible(false); // only the caption shows

    m_hosts = kxGuiTable(3);
    m_hosts.SetPosition(100.0f, 200.0f);
    m_hosts.SetSize(600.0f, 280.0f);
    m_hosts.SetRowHeight(kHostRowHeight);
    StyleHostTable(m_hosts);
    const float widths[3] = {280.0f, 200.0f, 110.0f};
    for (int32_t column = 0; column < 3; ++column)
    {
        kxGuiTableColumn* header = m_hosts.GetColumn(column);
        header->width = widths[column];
        // The headers use consecutive language keys: 1100300, 1100301 and 1100302 for columns 0 to
        // 2.
        header->label.SetText(FrontEndText(kHeaderTextKey + column));
        header->label.SetFont(InterfaceFont(15));
    }

    // Starts empty, which clears the notice of the previous visit. It is not among the panel's
    // children below; Draw renders it by itself.
    m_notice = kxGuiText(kxString(), InterfaceFont(15));
    m_notice.SetColour(1.0f, 0.3f, 0.2f, 1.0f);
    m_notice.SetShadow(true);

    for (kxGuiItem* item : std::initializer_list<kxGuiItem*>{&m_create, &m_refresh, &m_mode, &m_back, &m_hosts})
    {
        m_panel->AddChild(item);
        item->SetParentPanel(m_panel.get());
    }
}

void kxMPScreen::Open()
{
    BuildControls();
    m_focus.clear();
    m_focus.push_back(m_panel.get());
    // Only marks the work: the previous game and its transport are ended by the first UpdateFrame
    // after this, and the flag makes that happen once per Open.
    m_endGameOnUpdate = true;
    kxMenu::Open();
    // Comes last because the new finder refreshes at once and may report rows, which need the
    // table and fonts set up by BuildControls. A finder left from an earlier visit is retired
    // here.
    SetMode(GetConfig().multiplayerMode != 0);
}

void kxMPScreen::SetMode(bool local)
{
    m_local = local;
    // A pending drop was meant for the finder being replaced. Left set, it would delete the new
    // finder as soon as the outermost CallFinder returns.
    m_dropFinder = false;
    // The old finder may be the caller (its own reply handler): it goes at the next update.
    m_retiredFinder = std::move(m_finder);
    if (local)
        m_finder = std::make_unique<kxMPScreen_Local>(*this);
    else
        m_finder = std::make_unique<kxMPScreen_Live>(*this);
    SetButtonImage(m_mode, local ? u"MPConnect_Local.KXT" : u"MPConnect_Live.KXT");
    GetConfig().multiplayerMode = local ? 1 : 0;
    GetConfig().Save();
    // The old finder's rows have to go before Refresh, since the new finder counts its entries
    // from 0 and each row must match the entry of the same index.
    m_hosts.Clear();
    m_finder->Refresh();
}

void kxMPScreen::Input()
{
    kxMenu::Input();
    if (m_panel)
        m_panel->Update({&m_focus, FrontEndFrameTime()});
    kxInput* input = GetFrontEndDevices().input;
    if (input != nullptr && input->WasPressed(kKeyEscape))
        Back();
}

void kxMPScreen::Update()
{
    UpdateFrame(FrontEndFrameTime());
}

// The order matters: a retired finder goes first, then the ended game gives up its network
// objects, and the current finder runs last because its update may enter the lobby and so lose the
// finder.
void kxMPScreen::UpdateFrame(float dt)
{
    m_retiredFinder.reset();
    if (m_endGameOnUpdate)
    {
        m_endGameOnUpdate = false;
        // A network game that just ended still holds its transport; it closes here.
        if (kxGameScreen* game = kxGameScreen::Get())
            game->EndGame();
        ReleaseNetGame();
    }
    UpdateMenu(dt);
    if (m_panel)
        m_panel->Animate({&m_focus, dt});
    kxGuiButton::AdvanceHoverTimer(dt);
    CallFinder([dt](kxMPHostFinder& finder) { finder.Update(dt); });
}

void kxMPScreen::Draw()
{
    kxMenu::Draw();
    if (m_panel)
        m_panel->Render({&m_focus, FrontEndFrameTime()});
    // The table ends at y = 200 + 280 = 480, so the line at 500 stands just below it.
    if (!m_notice.GetText().IsEmpty())
        m_notice.Render({100.0f, 500.0f});
}

void kxMPScreen::ShowNotice(const kxString& text)
{
    m_notice.SetText(text);
}

// The finder must have stored the entry before it calls this, because the texts are read from its
// list. The row is appended, which matches the index only when the entry is the last one.
void kxMPScreen::AddHostRow(int index)
{
    if (m_finder == nullptr || index < 0 || static_cast<size_t>(index) >= m_finder->Entries().size())
        return;
    const kxMPHostEntry& entry = m_finder->Entries()[static_cast<size_t>(index)];
    m_hosts.AddRow(kxGuiTableRow::FromTexts(HostRowTexts(entry), index, InterfaceFont(12)));
}

void kxMPScreen::UpdateHostRow(int index)
{
    if (m_finder == nullptr || index < 0 || static_cast<size_t>(index) >= m_finder->Entries().size())
        return;
    kxGuiTableRow* row = m_hosts.GetRow(index);
    if (row == nullptr)
        return;
    const std::vector<kxString> texts = HostRowTexts(m_finder->Entries()[static_cast<size_t>(index)]);
    // The existing row is kept and only its cell texts are replaced; the shorter of the two lists
    // sets the number of cells written.
    for (size_t column = 0; column < texts.size() && column < row->cells.size(); ++column)
        row->cells[column].label.SetText(texts[column]);
}

void kxMPScreen::RemoveHostRow(int index)
{
    // The index is checked against the table, not the entries, because the finder erases the entry
    // before it calls. When the last of three hosts expires, index 2 arrives with only two entries
    // left, while the table still has three rows.
    if (index < 0 || index >= m_hosts.GetRowCount())
        return;
    m_hosts.RemoveRow(index);
}

void kxMPScreen::EnterLobby(kxLobbyTransport transport, bool lobbyFlag)
{
    if (g_lobbyEntry == nullptr)
    {
        kxLog::Warning("Multiplayer: there is no lobby to enter");
        return; // the transport closes as it goes
    }
    // The finder has done its work: its listening socket would take the beacons other players
    // on this machine wait for. It goes once its call has returned.
    if (g_lobbyEntry(std::move(transport), lobbyFlag))
        m_dropFinder = true;
}

// Finder operations that may enter the lobby have to run through here. Example: Update raises the
// count to 1, a reply inside it enters the lobby and sets the drop flag, and on return the count
// is 0 and the finder is deleted. Had a second call been nested inside, its return would bring the
// count from 2 to 1 and the finder would stay until the outer one ended. The table is emptied
// along with the finder, as its rows have no entries behind them any more.
void kxMPScreen::CallFinder(const std::function<void(kxMPHostFinder&)>& call)
{
    if (m_finder == nullptr)
        return;
    ++m_finderCalls;
    call(*m_finder);
    --m_finderCalls;
    if (m_finderCalls == 0 && m_dropFinder)
    {
        m_dropFinder = false;
        m_finder.reset();
        m_hosts.Clear();
    }
}

void kxMPScreen::Join(int32_t index)
{
    if (m_finder == nullptr || index < 0 || static_cast<size_t>(index) >= m_finder->Entries().size())
        return;
    const kxLobbyInfoBlock info = kxLobbyInfoBlock::Read(m_finder->Entries()[static_cast<size_t>(index)].record.block);
    // Judged by the last record received: 7 of 8 goes on to the finder, 8 of 8 stops here, and so
    // does 0 of 0.
    if (info.players >= info.limit)
        return; // a full host cannot be joined
    CallFinder([index](kxMPHostFinder& finder) { finder.Join(index); });
}

// Without a main menu nothing happens. The finder is left in place; the next Open replaces it.
void kxMPScreen::Back()
{
    if (kxMLP* menu = GetMainMenu())
    {
        kxEngine::Get().PushMLPFadeIn(menu, true);
        PlayMenuSound(u"Back.WAV"); // as the option pages' back entries sound
    }
}

void kxMPScreen::OnItemClicked(uint32_t itemId)
{
    // After a session has entered the lobby there is no finder, and clicks are ignored until a new
    // one is made.
    if (m_finder == nullptr)
        return;
    if (itemId == m_refresh.GetId())
    {
        // The finders clear their entries in Refresh without reporting removed rows, so the table
        // has to be emptied here first.
        m_hosts.Clear();
        CallFinder([](kxMPHostFinder& finder) { finder.Refresh(); });
    }
    else if (itemId == m_create.GetId())
        CallFinder([](kxMPHostFinder& finder) { finder.Create(); });
    else if (itemId == m_mode.GetId())
        SetMode(!m_local);
    else if (itemId == m_back.GetId())
        Back();
}

void kxMPScreen::OnItemDoubleClicked(uint32_t itemId)
{
    if (itemId != m_hosts.GetId())
        return;
    // The message names only the table, so the row is taken from its selection; a negative value
    // means that none is selected.
    const int32_t row = m_hosts.GetSelected();
    if (row >= 0)
        Join(row);
}

kxMPScreen* GetMPScreen()
{
    if (!g_mpScreen)
        g_mpScreen = std::make_unique<kxMPScreen>();
    return g_mpScreen.get();
}

// Pointers from earlier GetMPScreen calls are invalid after this, and a later call makes a new
// screen.
void ReleaseMPScreen()
{
    g_mpScreen.reset();
}
