#include "frontend/LoadScreen.h"

#include "actors/PedestrianKind.h"

#include "engine/Engine.h"
#include "engine/Font.h"
#include "engine/Overlay.h"
#include "engine/core/Format.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/files/FileSource.h"
#include "engine/input/Input.h"
#include "engine/input/KeyCodes.h"
#include "engine/net/ClientScene.h"
#include "engine/net/NetClient.h"
#include "engine/net/NetMessages.h"
#include "engine/net/NetServer.h"
#include "engine/net/ServerScene.h"
#include "engine/sound/Audio.h"
#include "engine/sound/SoundChannel.h"
#include "frontend/FrontEnd.h"
#include "frontend/Options.h"
#include "frontend/lobby/NetGameStart.h"
#include "render/Texture.h"
#include "render/Video.h"
#include "world/game/GameScreen.h"
#include "world/game/GameServices.h"
#include "world/game/ScriptGame.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace
{
constexpr float kMusicFadeRate = 0.5f; // the music and the picture fade out over 2 s
constexpr int32_t kClientPollAfterSteps = 5;
// The bar sits centred on the bottom edge, 14 pixels up.
constexpr int32_t kBarPlacement = 0x10 | 4;
const kxVector2 kBarOffset{0.0f, -14.0f};
// The line that says a participant waits for its host sits above the bar.
constexpr float kWaitingTextRise = -60.0f;

kxString ChooseBackground()
{
    std::vector<kxString> names;
    FindFiles(names, u"Menu\\Loading?.KXT", false, true);
    if (names.empty())
        return u"Loading.KXT";
    return names[static_cast<size_t>(kxRand()) % names.size()];
}
} // namespace

void kxLoadScreen::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On(kxLoadingMessage_Type(), [](ThisClass& self, void* payload, int32_t size, int32_t flag) {
        self.OnLoadingMessage(payload, size, flag);
    });
    map.On(kxLoadScript_Type(),
           [](ThisClass& self, void* payload, int32_t size, int32_t flag) { self.OnLoadScript(payload, size, flag); });
    map.On(kxStartGame_Type(),
           [](ThisClass& self, void* payload, int32_t size, int32_t flag) { self.OnStartGame(payload, size, flag); });
}

void kxLoadScreen::RegisterNetMessages()
{
    // Reports go from every peer to the host and back out as relays; the host alone tells the
    // peers to start.
    RegisterNetMessage(kxLoadingMessage_TypeId, sizeof(kxLoadingReport), KX_NET_FROM_ANY);
    RegisterNetMessage(kxLoadScript_TypeId, 4, KX_NET_FROM_HOST);
    RegisterNetMessage(kxStartGame_TypeId, 1, KX_NET_FROM_HOST);
}

kxLoadScreen::kxLoadScreen() : kxMenu(u"Loading", ChooseBackground())
{
    RegisterTypeName(kxLoadingMessage_Type());
    RegisterTypeName(kxLoadScript_Type());
    RegisterTypeName(kxStartGame_Type());
    if (kxVideo* video = GetFrontEndDevices().video)
        m_bar = video->LoadTexture(u"LoadingBar.KXT");
    fade = 1.5f;
    if (kxGameScreen* screen = kxGameScreen::Get())
    {
        // A network game's opener hands the transports over again after construction.
        screen->SetNetworkClient(nullptr, nullptr);
        screen->SetNetworkServer(nullptr, nullptr);
        // The id counter goes back to the first free id with the previous game, at the reset
        // (RunEngineStep): a game left running under the menus goes on under this screen's fade
        // and hands out ids, and a load abandoned leaves it to be resumed.
    }
}

kxLoadScreen::~kxLoadScreen()
{
    if (kxGameScreen* screen = kxGameScreen::Get())
    {
        if (kxServerScene* host = screen->GetHostScene())
        {
            host->RemoveEntity(this);
            if (host->GetDefaultHandler() == this)
                host->SetDefaultHandler(nullptr);
        }
        if (kxClientScene* client = screen->GetClientScene())
        {
            client->RemoveEntity(this);
            if (client->GetDefaultHandler() == this)
                client->SetDefaultHandler(nullptr);
        }
    }
    // The program may end while this screen loads a network game: the game has let go of the
    // scenes by then, which still hold this screen.
    LeaveNetGameScenes(this);
    delete m_bar;
}

void kxLoadScreen::Open()
{
    kxMenu::Open();
    if (kxGameScreen* screen = kxGameScreen::Get())
    {
        if (kxServerScene* host = screen->GetHostScene())
            host->SetDefaultHandler(this);
        if (kxClientScene* client = screen->GetClientScene())
            client->SetDefaultHandler(this);
    }
}

void kxLoadScreen::Removed()
{
    kxMenu::Removed();
    delete this;
}

void kxLoadScreen::Update()
{
    UpdateFrame(FrontEndFrameTime());
}

void kxLoadScreen::UpdateFrame(float dt)
{
    // The menu's part: fade, items, and the picture with last frame's progress.
    UpdateMenu(dt);

    kxGameScreen* screen = kxGameScreen::Get();
    if (fade >= 1.0f && !m_abandoned && m_engineSteps == 0 && (screen == nullptr || !screen->GetNetworkClient()) &&
        !scriptPath.IsEmpty() && !FileExists(scriptPath))
    {
        // Nothing to play: the game is left as it was and the player goes back to the menu.
        kxLog::Warning("kxLoadScreen: the script %s does not exist", scriptPath);
        m_abandoned = true;
        if (kxMLP* menu = GetMainMenu())
            kxEngine::Get().PushMLPFadeIn(menu, true);
    }
    if (screen == nullptr || m_abandoned)
        return;
    screen->GetWorld().SetPath(worldPath);
    if (kxNetServer* server = screen->GetNetworkServer())
    {
        SendRelays(dt);
        server->Update(dt);
    }
    if (kxNetClient* client = screen->GetNetworkClient())
    {
        // Keep-alives say nothing of the load: the host's records are counted here instead.
        client->SetSilenceLimit(0.0f);
        const bool polled = m_engineSteps > kClientPollAfterSteps;
        client->Update(dt, polled);
        if (screen->GetNetworkServer() == nullptr && !WatchHost(*client, dt, polled))
            return;
        m_reportTimer -= dt;
        if (m_reportTimer <= 0.0f)
        {
            SendReport();
            m_reportTimer = kReportInterval;
        }
        for (kxLoadPeer& peer : peers)
            peer.silence += dt;
    }

    if (fade < 1.0f)
        return;

    if (m_engineSteps < kEngineSteps)
    {
        RunEngineStep(m_engineSteps);
        ++m_engineSteps;
        m_progress = static_cast<float>(m_engineSteps) * 0.01f;
        return;
    }
    if (!screen->IsLoaded())
    {
        m_progress = 0.1f + 0.8f * screen->RunLoadStep();
        return;
    }
    if (m_missionSteps < kMissionSteps)
    {
        RunMissionStep(m_missionSteps);
        ++m_missionSteps;
        m_progress = 0.9f + static_cast<float>(m_missionSteps) * 0.01f;
        return;
    }

    m_progress = 1.0f;
    if (screen->GetNetworkClient() == nullptr && !m_startGame)
    {
        BeginScript();
        m_startGame = true;
    }
    if (m_startGame)
        FadeOutAndStart(dt);
}

bool kxLoadScreen::WatchHost(kxNetClient& client, float dt, bool polled)
{
    // A participant whose host has gone would wait here for a start that never comes.
    if (client.IsConnected() && !m_startGame && polled)
    {
        m_hostQuiet += dt;
        if (m_hostQuiet > kHostSilenceSeconds)
        {
            const std::string reason = "the host has sent nothing of the load for " +
                                       std::to_string(static_cast<int>(kHostSilenceSeconds)) + " s";
            client.Drop(reason.c_str());
        }
    }
    if (client.IsConnected())
        return true;
    LeaveGame("the host has gone");
    return false;
}

void kxLoadScreen::LeaveGame(const char* reason)
{
    if (m_hostLost)
        return;
    m_hostLost = true;
    if (kxGameScreen* screen = kxGameScreen::Get(); screen != nullptr && screen->GetNetworkClient() != nullptr)
        screen->GetNetworkClient()->Close();
    LeaveNetGameForConnectScreen(reason);
}

void kxLoadScreen::HeardFromHost(int32_t senderKey)
{
    if (senderKey == 0)
        m_hostQuiet = 0.0f;
}

void kxLoadScreen::Input()
{
    kxGameScreen* screen = kxGameScreen::Get();
    const bool participant =
        screen != nullptr && screen->GetNetworkClient() != nullptr && screen->GetNetworkServer() == nullptr;
    kxInput* input = GetFrontEndDevices().input;
    if (!participant || m_hostLost || input == nullptr || !input->WasPressed(kxKey::Escape))
        return;
    kxLog::Print("kxLoadScreen: the player left the game while it loaded");
    LeaveGame("the player left");
}

kxString kxLoadScreen::WaitingText() const
{
    kxGameScreen* screen = kxGameScreen::Get();
    if (screen == nullptr || screen->GetNetworkServer() != nullptr || m_hostLost || m_startGame ||
        m_hostQuiet < kHostQuietShownSeconds)
        return {};
    const auto waited = static_cast<int32_t>(m_hostQuiet);
    const auto limit = static_cast<int32_t>(kHostSilenceSeconds);
    const kxString text = FrontEndText(kWaitingForHostTextKey);
    if (text.IsEmpty())
        return FormatWide("Waiting for the host: not a word for %d s; the game ends at %d s (Esc leaves now)", waited,
                          limit);
    return FormatWideW(text, waited, limit);
}

void kxLoadScreen::RunEngineStep(int32_t step)
{
    kxGameScreen& screen = *kxGameScreen::Get();
    switch (step)
    {
    case 0:
        screen.ResetGame();
        screen.SetLoaded(false);
        // Every mission numbers its objects from the same id. The previous game's camera outlives
        // its reset, under the first id the last mission gave out: it goes first, so that no
        // object of the next mission takes an id in use.
        if (kxGameCamera* camera = screen.GetGameCamera())
        {
            screen.SetGameCamera(nullptr);
            screen.GetWorld().renderCamera = nullptr;
            camera->GetEntity().Destroy();
        }
        screen.GetScene().SetNextIdCounter(screen.firstFreeId);
        break;
    case 2:
        LoadPedestrianKinds(screen.GetVideo(), &screen.GetWorld());
        break;
    case 3:
        screen.GetServices().LoadVehicleCatalogue();
        break;
    case 5:
        screen.ResetEnvironment();
        break;
    default:
        break;
    }
}

void kxLoadScreen::RunMissionStep(int32_t step)
{
    kxGameScreen& screen = *kxGameScreen::Get();
    switch (step)
    {
    case 0:
        screen.ClearDecalRing();
        break;
    case 1:
        screen.firstFreeId = screen.GetScene().GetNextIdCounter();
        break;
    case 2: {
        auto game = std::make_unique<kxScriptGame>(screen, scriptPath);
        kxScriptGame* made = game.get();
        if (screen.GetScene().AddEntity(made))
        {
            game.release(); // the scene's now; it leaves on the game's end
            screen.SetCurrentGame(made);
        }
        break;
    }
    default:
        break;
    }
}

void kxLoadScreen::BeginScript()
{
    if (m_scriptStarted)
        return;
    kxGameScreen* screen = kxGameScreen::Get();
    kxScriptGame* game = screen != nullptr ? screen->GetCurrentGame() : nullptr;
    if (game != nullptr)
    {
        game->Restart();
        game->StartScript();
        if (kxServerScene* host = screen->GetHostScene())
            host->SetDefaultHandler(game);
        if (kxClientScene* client = screen->GetClientScene())
            client->SetDefaultHandler(game);
        if (afterScriptStart)
            afterScriptStart();
    }
    m_scriptStarted = true;
}

void kxLoadScreen::SendReport()
{
    kxClientScene* client = kxGameScreen::Get()->GetClientScene();
    if (client == nullptr)
        return;
    kxLoadingReport report;
    report.progress = m_progress;
    report.started = m_scriptStarted ? 1 : 0;
    client->SendFrame(GetId(), kxLoadingMessage_TypeId, &report, sizeof(report));
}

void kxLoadScreen::FadeOutAndStart(float dt)
{
    m_musicFade = std::min(1.0f, m_musicFade + dt * kMusicFadeRate);
    const kxFrontEndDevices& devices = GetFrontEndDevices();
    if (g_kxMusicChannel != nullptr)
    {
        g_kxMusicChannel->SetVolume(1.0f - m_musicFade);
        if (devices.frontEndSounds != nullptr)
            devices.frontEndSounds->SetVolume(0.0f);
    }
    if (m_musicFade < 1.0f)
        return;
    if (g_kxMusicChannel != nullptr)
    {
        g_kxMusicChannel->Stop();
        GetSoundGroups().music.RemoveChild(g_kxMusicChannel);
        if (devices.audio != nullptr)
            devices.audio->ReleaseChannel(g_kxMusicChannel);
        g_kxMusicChannel = nullptr;
    }
    kxGameScreen* screen = kxGameScreen::Get();
    screen->GetEngine().PushMLPFadeIn(screen, true);
}

void kxLoadScreen::Draw()
{
    kxMenu::Draw();
    const kxFrontEndDevices& devices = GetFrontEndDevices();
    if (devices.overlay == nullptr)
        return;
    if (m_bar != nullptr)
    {
        float width = static_cast<float>(static_cast<int32_t>(m_bar->GetImageWidth() * m_progress));
        float height = static_cast<float>(static_cast<int32_t>(m_bar->GetImageHeight()));
        devices.overlay->DrawImageAligned(m_bar, {0.0f, 0.0f, width, height}, kBarPlacement, kBarOffset, kBarPlacement,
                                          {1.0f, 1.0f, 1.0f, 1.0f}, devices.overlay->GetAlphaShader());
    }
    const kxString waiting = WaitingText();
    if (!waiting.IsEmpty() && TextStyleB15 != nullptr)
        devices.overlay->DrawStringAligned(
            waiting, TextStyleB15, {-0.5f * TextStyleB15->StringWidth(waiting), kWaitingTextRise}, kBarPlacement,
            {1.0f, 1.0f, 1.0f, 1.0f}, devices.overlay->GetAlphaShader(), true);
    if (m_musicFade > 0.0f && devices.video != nullptr)
    {
        kxFloatRect whole{0.0f, 0.0f, static_cast<float>(devices.video->GetViewportWidth()),
                          static_cast<float>(devices.video->GetViewportHeight())};
        devices.overlay->FillRect(whole, {0.0f, 0.0f, 0.0f, m_musicFade}, devices.overlay->GetAlphaShader());
    }
}

// --- The network synchronisation ---

void kxLoadScreen::OnLoadingMessage(void* payload, int32_t size, int32_t senderKey)
{
    if (size < static_cast<int32_t>(sizeof(kxLoadingReport)))
        return;
    HeardFromHost(senderKey);
    kxLoadingReport report;
    std::memcpy(&report, payload, sizeof(report));
    // A client's own idea of its key is never trusted: the connection says who it is.
    if (senderKey != 0)
        report.peerKey = static_cast<uint32_t>(senderKey);
    for (kxLoadPeer& peer : peers)
        if (peer.key == report.peerKey)
        {
            peer.progress = report.progress;
            peer.started = report.started;
            peer.silence = 0.0f;
        }

    kxGameScreen* screen = kxGameScreen::Get();
    kxServerScene* host = screen != nullptr ? screen->GetHostScene() : nullptr;
    if (host == nullptr)
        return;
    if (senderKey != 0)
        QueueRelay(report);
    DecideAsHost();
}

void kxLoadScreen::QueueRelay(const kxLoadingReport& report)
{
    // One entry per connection's key, so the list is as long as the host has clients.
    for (kxLoadingReport& waiting : m_relays)
        if (waiting.peerKey == report.peerKey)
        {
            waiting = report;
            return;
        }
    m_relays.push_back(report);
}

void kxLoadScreen::SendRelays(float dt)
{
    m_relayTimer -= dt;
    kxServerScene* host = kxGameScreen::Get()->GetHostScene();
    if (m_relayTimer > 0.0f || m_relays.empty() || host == nullptr)
        return;
    for (kxLoadingReport& report : m_relays)
        host->SendFrame(GetId(), kxLoadingMessage_TypeId, &report, sizeof(report), 0);
    m_relays.clear();
    m_relayTimer = kReportInterval;
}

bool kxLoadScreen::AnyPeerBusy(bool alsoWaitForStart) const
{
    return std::any_of(peers.begin(), peers.end(), [&](const kxLoadPeer& peer) {
        bool busy = peer.progress < 1.0f || (alsoWaitForStart && peer.started == 0);
        return busy && peer.silence < kSilentPeerSeconds;
    });
}

void kxLoadScreen::DecideAsHost()
{
    kxServerScene* host = kxGameScreen::Get()->GetHostScene();
    if (!m_scriptStarted)
    {
        if (AnyPeerBusy(false))
            return;
        // The game's objects are numbered in the game scene: a participant numbers from the
        // same id, so the objects the script makes on both get the same ids.
        uint32_t nextId = static_cast<uint32_t>(kxGameScreen::Get()->GetScene().GetNextIdCounter());
        host->SendFrame(GetId(), kxLoadScript_TypeId, &nextId, sizeof(nextId), 0);
        BeginScript();
    }
    else if (!m_startGame)
    {
        if (AnyPeerBusy(true))
            return;
        uint8_t start = 0;
        host->SendFrame(GetId(), kxStartGame_TypeId, &start, sizeof(start), 0);
        m_startGame = true;
    }
}

void kxLoadScreen::OnLoadScript(void* payload, int32_t size, int32_t senderKey)
{
    // Only the host tells a peer to start; a client's copy reaching the host is ignored.
    if (senderKey != 0 || size < 4)
        return;
    HeardFromHost(senderKey);
    kxGameScreen* screen = kxGameScreen::Get();
    if (screen != nullptr && screen->GetClientScene() != nullptr)
    {
        uint32_t nextId = 0;
        std::memcpy(&nextId, payload, sizeof(nextId));
        screen->GetClientScene()->SetNextIdCounter(static_cast<int32_t>(nextId));
        // The host's own client hears this after the host has numbered from it already.
        if (screen->GetHostScene() == nullptr)
            screen->GetScene().SetNextIdCounter(static_cast<int32_t>(nextId));
    }
    BeginScript();
}

void kxLoadScreen::OnStartGame(void*, int32_t, int32_t senderKey)
{
    if (senderKey != 0)
        return;
    HeardFromHost(senderKey);
    m_startGame = true;
}
