/*
 * Plans a network game from shared input, turns the plan into game scene entities, and moves the
 * network objects between the lobby, the running game and the connect screen. PlanNetGame's result
 * feeds CreateNetGameRacers, which LaunchNetGame calls after releasing the previous game and
 * handing over the new transport. While a game runs the transport is split: the game screen owns
 * client and server, and one static kxNetGameTransport here owns the scenes.
 * ReturnToLobbyAfterNetGame joins the halves for a resumed session; ReleaseNetGame drops both, the
 * screen's pointers before the scenes.
 */
#include "frontend/lobby/NetGameStart.h"

#include "engine/Engine.h"
#include "engine/core/Format.h"
#include "engine/core/Log.h"
#include "engine/net/ClientScene.h"
#include "engine/net/NetClient.h"
#include "engine/net/NetServer.h"
#include "engine/net/ServerScene.h"
#include "engine/scene/Scene.h"
#include "frontend/FrontEnd.h"
#include "frontend/GameMenu.h"
#include "frontend/LoadScreen.h"
#include "frontend/lobby/LobbyMessages.h"
#include "frontend/lobby/LobbyTransport.h"
#include "frontend/lobby/MPScreen.h"
#include "frontend/lobby/NewCarMPSection.h"
#include "frontend/select/NewSelectMenu.h"
#include "script/ScriptParameter.h"
#include "script/multiplayer/MPCreateCar.h"
#include "vehicles/VehicleDesc.h"
#include "world/game/GameScreen.h"
#include "world/game/ScriptGame.h"

#include <algorithm>
#include <memory>

uint32_t kxNetGameRandom::Next()
{
    m_state = m_state * 1664525u + 1013904223u;
    // The sign is removed in unsigned arithmetic, because negating the most negative int32_t would
    // overflow. A state of 0xFFFFFFFF reads as -1 and returns 1.
    const auto value = static_cast<int32_t>(m_state);
    return value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
}

// Spends one draw even when count is 1, so peers stay in step only while they make the same calls.
// With seed 0 the first Pick(4) gives 1013904223 % 4 = 3.
size_t kxNetGameRandom::Pick(size_t count)
{
    return static_cast<size_t>(Next() % count);
}

namespace
{
int32_t ColourCount(const kxVehicleDesc& desc)
{
    // At least 1, which also keeps the upper bound in ClampColour from falling below its lower
    // bound of 0.
    return std::max<int32_t>(1, static_cast<int32_t>(desc.skins.size()));
}

// A colour from a peer or the settings, kept within the car's colours.
int32_t ClampColour(const kxVehicleDesc& desc, int32_t colour)
{
    // With 5 skins a colour of 9 becomes 4 and -2 becomes 0.
    return std::clamp(colour, 0, ColourCount(desc) - 1);
}
} // namespace

std::vector<std::pair<int32_t, int32_t>> NetGameCandidates(const std::vector<int32_t>& rosterCars)
{
    const auto& catalogue = GetVehicleCatalogue();
    // Duplicate classes do no harm, as the list is only searched. Indexes of -1 add nothing, so a
    // roster without a known car yields no candidates.
    std::vector<int32_t> classes;
    for (int32_t index : rosterCars)
        if (index >= 0 && static_cast<size_t>(index) < catalogue.size())
            classes.push_back(catalogue[static_cast<size_t>(index)]->numbers.vehicleClass);

    std::vector<std::pair<int32_t, int32_t>> candidates;
    for (size_t car = 0; car < catalogue.size(); ++car)
    {
        const kxVehicleDesc& desc = *catalogue[car];
        if (std::find(classes.begin(), classes.end(), desc.numbers.vehicleClass) == classes.end())
            continue;
        for (int32_t colour = 0; colour < ColourCount(desc); ++colour)
            candidates.emplace_back(static_cast<int32_t>(car), colour);
    }
    return candidates;
}

kxNetGamePlan PlanNetGame(const kxNetGameStartInput& input)
{
    kxNetGamePlan plan;
    plan.lobbyName = input.sessionName;
    kxNetGameRandom random(input.seed);
    const auto& catalogue = GetVehicleCatalogue();

    // The script comes first, whatever else the mission offers.
    if (!input.scripts.empty())
        plan.script = input.scripts[random.Pick(input.scripts.size())];

    // The human racers' cars, unknown ones replaced by a pick among all cars.
    std::vector<int32_t> rosterCars;
    // Cars are settled in a pass of their own, before any racer is built, so that these draws come
    // ahead of the computer racers' draws. A known car costs no draw, so the peers must hold the
    // same hashes or their sequences part here.
    for (const kxNetGamePlayer& player : input.roster)
    {
        int32_t index = FindVehicleIndex(player.carHash, false);
        if (index < 0 && !catalogue.empty())
            index = static_cast<int32_t>(random.Pick(catalogue.size()));
        // Pushed even when it is still -1 (empty catalogue), which keeps rosterCars parallel to
        // the roster for the loop below.
        rosterCars.push_back(index);
    }

    for (size_t row = 0; row < input.roster.size(); ++row)
    {
        const kxNetGamePlayer& player = input.roster[row];
        // The key comparison is what makes plans differ between peers: it sets the local flag and
        // decides whose gearbox option applies. Other humans get 1 here, whatever they chose
        // themselves.
        const bool own = player.key == input.ownKey;
        kxNetGameRacer racer;
        racer.name = FormatWide("Player %d", static_cast<int32_t>(row + 1));
        racer.driverName = player.name;
        if (const int32_t index = rosterCars[row]; index >= 0)
        {
            const kxVehicleDesc& desc = *catalogue[static_cast<size_t>(index)];
            racer.carName = desc.name;
            racer.colour = ClampColour(desc, player.colour);
        }
        racer.automaticGearbox = own ? input.optionToggle : 1;
        racer.computerRacer = 0;
        racer.local = own ? 1 : 0;
        racer.key = player.key;
        plan.racers.push_back(racer);
    }

    // Built from the settled cars, so a replacement car's class counts too.
    const std::vector<std::pair<int32_t, int32_t>> offered = NetGameCandidates(rosterCars);
    std::vector<std::pair<int32_t, int32_t>> candidates = offered;
    // With two humans this adds "Player 3" driven by "AI 2" and "Player 4" driven by "AI 3". A
    // roster of four or more adds none.
    while (static_cast<int32_t>(plan.racers.size()) < kxNetGameRacers)
    {
        const auto position = static_cast<int32_t>(plan.racers.size());
        kxNetGameRacer racer;
        racer.name = FormatWide("Player %d", position + 1);
        racer.driverName = FormatWide("AI %d", position);
        if (candidates.empty())
            candidates = offered; // too few pairs: they are offered again, alike on every peer
        if (!candidates.empty())
        {
            const size_t pick = random.Pick(candidates.size());
            // The pair is copied out before the erase, which shifts the later pairs down. Erasing
            // it keeps two computer racers from sharing car and colour until the list is refilled.
            const auto [car, colour] = candidates[pick];
            candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(pick));
            racer.carName = catalogue[static_cast<size_t>(car)]->name;
            racer.colour = colour;
        }
        racer.automaticGearbox = 1;
        racer.computerRacer = 1;
        // Computer racers are driven on the host alone; their key stays 0.
        racer.local = input.host ? 1 : 0;
        plan.racers.push_back(racer);
    }
    return plan;
}

std::vector<int32_t> CreateNetGameRacers(kxScene& gameScene, const kxNetGamePlan& plan)
{
    // A reference to the global list: the last game's racers are deleted through it before it is
    // emptied, which also frees their ids for the new ones.
    std::vector<int32_t>& list = GlobalPlayerList();
    for (int32_t id : list)
        gameScene.DeleteEntityById(id);
    list.clear();

    std::vector<int32_t> ids;
    int32_t id = kxNetGameFirstRacerId;
    for (const kxNetGameRacer& racer : plan.racers)
    {
        auto description = std::make_unique<kxRushCreatePlayerParameter>();
        description->name = racer.name;
        description->displayName = racer.driverName;
        description->carName = racer.carName;
        description->skinIndex = racer.colour;
        description->automaticGearbox = racer.automaticGearbox;
        description->computerRacer = racer.computerRacer;
        description->local = racer.local;
        description->clientKey = racer.key;
        // The id advances even when adding fails, so the racers after a failed one keep the ids
        // they have on the other peers. The failed description is deleted by its unique_ptr.
        if (!gameScene.AddEntityWithId(description.get(), id++))
        {
            kxLog::Warning("Network start: racer %s has no free id", racer.name);
            continue;
        }
        // Ownership is given up only after the scene has accepted the entity.
        ids.push_back(description.release()->GetId());
    }
    list = ids;

    // The previous lobby normally holds the very id wanted here: four racers take 3 to 6, the
    // lobby takes 7.
    DeleteNetGameLobby(gameScene);
    auto lobby = std::make_unique<kxMPLobby>();
    lobby->lobbyName = plan.lobbyName;
    for (const kxNetGameRacer& racer : plan.racers)
        if (racer.computerRacer == 0)
            lobby->players.push_back({racer.key, racer.driverName, racer.carName});
    if (gameScene.AddEntityWithId(lobby.get(), NetGameLobbyId(plan)))
        lobby.release();
    else
        kxLog::Warning("Network start: the match's lobby has no free id");
    return ids;
}

int32_t NetGameLobbyId(const kxNetGamePlan& plan)
{
    // Counts the planned racers, not those actually added, so a failed racer does not move the
    // lobby's id.
    return kxNetGameFirstRacerId + static_cast<int32_t>(plan.racers.size());
}

void DeleteNetGameLobby(kxScene& gameScene)
{
    // Ids are collected first, because deleting an entity during the loop would change the
    // container being walked.
    std::vector<int32_t> lobbies;
    for (const auto& [id, entity] : gameScene.GetEntities())
        if (dynamic_cast<kxMPLobby*>(entity))
            lobbies.push_back(id);
    for (int32_t id : lobbies)
        gameScene.DeleteEntityById(id);
}

// Defaulted here rather than in the header, where the four pointed-to classes are only declared
// and unique_ptr could not delete them. Move assignment replaces the members one by one without
// running the destructor body below for the old ones.
kxNetGameTransport::kxNetGameTransport() = default;
kxNetGameTransport::kxNetGameTransport(kxNetGameTransport&&) noexcept = default;
kxNetGameTransport& kxNetGameTransport::operator=(kxNetGameTransport&&) noexcept = default;

// Both scenes are detached before client and server close, so neither keeps a pointer to a closed
// transport. Each member may be null: a participant has no server, and a moved-from object does
// nothing.
kxNetGameTransport::~kxNetGameTransport()
{
    if (clientScene)
        clientScene->SetTransport(nullptr);
    if (serverScene)
        serverScene->SetTransport(nullptr);
    if (client)
        client->Close();
    if (server)
        server->Shutdown();
}

namespace
{
// The scenes of the network game running now (the game screen holds its transports).
kxNetGameTransport& RunningNetGame()
{
    // Empty between games, so a scene held here is the sign that a network game is running.
    static kxNetGameTransport running;
    return running;
}

// A participant's game hears its host through the client scene's default handler. Records for
// the game go on to the game; the host's kxLogin means the host has taken the session back to
// its lobby after the game, and this peer follows it there with that record.
class NetGameLobbyWatch final : public kxEntity
{
public:
    kxString GetTypeName() const override { return kxString(u"NetGameLobbyWatch"); }
    int32_t GetTypeId() const override { return HashTypeName("NetGameLobbyWatch"); }
    int32_t HandleMessage(int32_t typeId, void* payload, int32_t size, int32_t flag) override
    {
        if (typeId == kxLogin_TypeId)
        {
            // The client scene is moved into the new lobby session, not destroyed, so it outlives
            // this call although the message came through it.
            kxNewCarMPSection* section = ReturnToLobbyAfterNetGame();
            if (section != nullptr)
                section->GetSession().HandleMessage(typeId, payload, size, flag);
            // Reported as handled even when no lobby came up, so the login record does not reach
            // the game.
            return 1;
        }
        kxGameScreen* screen = kxGameScreen::Get();
        kxEntity* game = screen != nullptr ? screen->GetCurrentGame() : nullptr;
        return game != nullptr ? game->HandleMessage(typeId, payload, size, flag) : 0;
    }
};

NetGameLobbyWatch& LobbyWatch()
{
    // Static, so the handler pointer given to a client scene stays valid however long that scene
    // lives.
    static NetGameLobbyWatch watch;
    return watch;
}
} // namespace

kxNewCarMPSection* ReturnToLobbyAfterNetGame()
{
    kxGameScreen* screen = kxGameScreen::Get();
    kxNetGameTransport& running = RunningNetGame();
    // Tested before anything is moved. The screen's client scene must be the one held here,
    // otherwise its connection belongs to something else.
    if (screen == nullptr || screen->GetNetworkClient() == nullptr || !running.clientScene ||
        screen->GetClientScene() != running.clientScene.get())
        return nullptr;

    // The transports go back to a lobby of the same session; the game screen and this file let go.
    kxLobbyTransport transport;
    // From here the local transport owns all four objects, and any early return closes the session
    // through its destructor.
    transport.client = screen->TakeNetworkClient();
    transport.clientScene = std::move(running.clientScene);
    transport.server = screen->TakeNetworkServer();
    transport.serverScene = std::move(running.serverScene);
    running = kxNetGameTransport();
    // Read before it is cleared, because the resumed session gets the old value.
    const bool lobbyFlag = screen->lobbyGame;
    screen->lobbyGame = false;

    auto* menu = new kxGameMenu(1); // it deletes itself once removed
    kxNewSelectMenu& select = menu->GetSelectScreen();
    select.SetSinglePlayer(false);
    select.SetHost(transport.IsHost());
    select.CreateSection();
    // Null when the select screen made no section or one of another kind.
    auto* section = dynamic_cast<kxNewCarMPSection*>(select.GetSection());
    if (section == nullptr)
    {
        kxLog::Warning("Network game: there is no lobby to go back to; the session ends");
        delete menu; // the transport closes as it goes
        return nullptr;
    }
    // The session must own the transport before the player info goes out, and the menu becomes
    // current only once its section is complete.
    section->GetSession().Resume(std::move(transport), lobbyFlag);
    section->SendPlayerInfo();
    section->ApplyClientLayout();
    kxEngine::Get().SwitchMLP(menu, true);
    return section;
}

namespace
{
void WatchForTheLobby()
{
    kxGameScreen* screen = kxGameScreen::Get();
    kxClientScene* client = screen != nullptr ? screen->GetClientScene() : nullptr;
    // A host scene marks the hosting peer, whose own client keeps its handler.
    if (client != nullptr && screen->GetHostScene() == nullptr)
        client->SetDefaultHandler(&LobbyWatch());
}
} // namespace

void LeaveNetGameForConnectScreen(const char* reason)
{
    kxMPScreen* connect = GetMPScreen();
    // A repeated report of the lost host does not push the connect screen again once it is
    // current.
    if (kxEngine::Get().GetCurrentMLP() == connect)
        return;
    kxLog::Warning("Network game: %hs; the game ends here", reason);
    SetGameResumable(false);
    kxEngine::Get().PushMLPFadeIn(connect, true);
}

// Compares the object as well as the id, since another entity may hold the same id in a scene. A
// host's loading screen sits in both scenes, so both are searched.
void LeaveNetGameScenes(kxEntity* entity)
{
    kxNetGameTransport& running = RunningNetGame();
    if (running.serverScene && running.serverScene->Find(entity->GetId()) == entity)
        running.serverScene->RemoveEntity(entity);
    if (running.clientScene && running.clientScene->Find(entity->GetId()) == entity)
        running.clientScene->RemoveEntity(entity);
}

// The screen gives up its client, server and raw scene pointers before the scenes are deleted by
// the assignment below. The comparisons leave alone a transport that is not this game's.
void ReleaseNetGame()
{
    kxNetGameTransport& running = RunningNetGame();
    if (kxGameScreen* screen = kxGameScreen::Get())
    {
        DeleteNetGameLobby(screen->GetScene());
        if (running.clientScene && screen->GetClientScene() == running.clientScene.get())
            screen->SetNetworkClient(nullptr, nullptr);
        if (running.serverScene && screen->GetHostScene() == running.serverScene.get())
            screen->SetNetworkServer(nullptr, nullptr);
    }
    running = kxNetGameTransport();
    SetLocalClientKey(0);
}

kxLoadScreen* LaunchNetGame(const kxNetGamePlan& plan, const std::vector<kxNetGamePlayer>& roster, int32_t sessionValue,
                            kxNetGameTransport transport, bool lobbyFlag)
{
    // On this early return the transport parameter is destroyed, which closes the connection
    // passed in.
    kxGameScreen* screen = kxGameScreen::Get();
    if (screen == nullptr)
    {
        kxLog::Warning("Network start: there is no game screen");
        return nullptr;
    }
    // A network game still running here ends first: its objects use the scenes that go now.
    if (RunningNetGame().clientScene || RunningNetGame().serverScene)
        screen->EndGame();
    // Must precede the handover below: it empties the static transport and resets the local client
    // key to 0.
    ReleaseNetGame();

    auto* loading = new kxLoadScreen(); // it deletes itself once the game screen covers it
    loading->scriptPath = plan.script;
    loading->worldPath = u"Maps\\World.KXW";
    for (const kxNetGamePlayer& player : roster)
        loading->peers.push_back({static_cast<uint32_t>(player.key), player.name, 0.0f, 0, 0.0f});
    loading->afterScriptStart = &WatchForTheLobby;

    // Every peer's loading screen answers under the same id, the session value.
    if (transport.serverScene)
    {
        // Set directly before AddEntity, so the loading screen takes exactly this id. On a host it
        // joins both scenes under the same id.
        transport.serverScene->SetNextIdCounter(sessionValue);
        transport.serverScene->AddEntity(loading);
    }
    if (transport.clientScene)
    {
        transport.clientScene->SetNextIdCounter(sessionValue);
        transport.clientScene->AddEntity(loading);
    }

    // The game's objects are the game scene's: what the peers send them is found there. The
    // host's own client hears the host's replies to its peers and must leave them alone.
    if (transport.serverScene)
        transport.serverScene->SetEntityScene(&screen->GetScene());
    else if (transport.clientScene)
        transport.clientScene->SetEntityScene(&screen->GetScene());
    // LAN finders drop this host once they have heard no beacon for 10 s.
    if (transport.server)
        transport.server->SetBeaconEnabled(false);
    // The screen takes client and server but only raw scene pointers. Moving the rest into the
    // static transport afterwards leaves the scenes at the same addresses, so those pointers hold.
    screen->SetNetworkClient(std::move(transport.client), transport.clientScene.get());
    screen->SetNetworkServer(std::move(transport.server), transport.serverScene.get());
    screen->lobbyGame = lobbyFlag;
    RunningNetGame() = std::move(transport);

    CreateNetGameRacers(screen->GetScene(), plan);
    // Both flags are needed, because on the host the computer racers are local too and carry key
    // 0.
    for (const kxNetGameRacer& racer : plan.racers)
        if (racer.local && !racer.computerRacer)
            SetLocalClientKey(racer.key);
    // The racers were added under explicit ids, which left the counter alone; later entities are
    // numbered from firstFreeId.
    screen->GetScene().SetNextIdCounter(screen->firstFreeId);
    kxEngine::Get().PushMLPFadeIn(loading, true);
    return loading;
}
