// The start of a network game, planned alike on every peer.
//
// When the host starts, each peer's lobby receives one pair {session value, seed} and plans the
// game from what every peer holds the same: the roster (the same rows in admission order), the
// chosen mission's script names, the vehicle catalogue and that pair. PlanNetGame chooses the
// script, one racer per roster row and computer racers up to four; CreateNetGameRacers adds the
// racer descriptions to the game scene under ids counted from kxNetGameFirstRacerId, so they get
// the same ids everywhere, and lists them in the global player list. After them comes the
// match's lobby entity (kxMPLobby: the session's name and its human players), which starts the
// multiplayer match nodes of a mission such as the deathmatch.
//
// The one thing to know: nothing here may draw from kxRand() or depend on this machine. Every
// choice comes from kxNetGameRandom, in a fixed order: the script, then the cars of human racers
// whose car the catalogue does not know (in roster order), then the computer racers' cars.
// Only the three flags of each racer differ between peers (whose racer is driven here). Main
// thread only.
#pragma once

#include "engine/core/String.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class kxClientScene;
class kxEntity;
class kxLoadScreen;
class kxNewCarMPSection;
class kxNetClient;
class kxNetServer;
class kxScene;
class kxServerScene;

// Racers in a network game; computer racers fill the places the roster leaves.
constexpr int32_t kxNetGameRacers = 4;
// The first id of the racer descriptions in the game scene, as in every other game start.
constexpr int32_t kxNetGameFirstRacerId = 3;
// The first id the game scene hands out while a network session's lobby shows: the racers and
// the match's lobby entity take the ids before it, on every peer alike, so nothing the lobby
// visit makes in the game scene (however many things, on whichever peer) may hold one of them.
constexpr int32_t kxNetLobbyFirstFreeId = kxNetGameFirstRacerId + kxNetGameRacers + 1;

// The generator every peer runs from the seed: x = x * 1664525 + 1013904223 (wrapping).
class kxNetGameRandom
{
public:
    explicit kxNetGameRandom(int32_t seed) : m_state(static_cast<uint32_t>(seed)) {}

    // Advances and returns the magnitude of the new state taken as a signed number (the
    // magnitude of the most negative number is 0x80000000, not a negative index).
    uint32_t Next();
    // Next() modulo count; count must not be 0.
    size_t Pick(size_t count);

private:
    uint32_t m_state;
};

// One roster row as the start needs it.
struct kxNetGamePlayer
{
    int32_t key = 0;
    kxString name;
    int32_t carHash = 0; // HashVehicleName of the chosen car
    int32_t colour = 0;  // index into the car's colours (skins)
};

// What one peer knows when it plans.
struct kxNetGameStartInput
{
    int32_t seed = 0;
    std::vector<kxNetGamePlayer> roster;
    std::vector<kxString> scripts; // the chosen mission row's script names
    int32_t ownKey = 0;            // this peer's client key
    kxString sessionName;          // the host's, as every peer shows it
    bool host = false;
    uint8_t optionToggle = 1; // this player's option toggle (automatic gearbox)
};

// One racer description to make.
struct kxNetGameRacer
{
    kxString name;       // "Player %d"
    kxString driverName; // the player's name, or "AI %d"
    kxString carName;
    int32_t colour = 0;
    uint8_t automaticGearbox = 1; // the first flag
    uint8_t computerRacer = 0;    // the second flag
    uint8_t local = 0;            // the third flag: driven on this peer
    int32_t key = 0;

    friend bool operator==(const kxNetGameRacer&, const kxNetGameRacer&) = default;
};

struct kxNetGamePlan
{
    kxString script; // empty when the mission has no script
    std::vector<kxNetGameRacer> racers;
    kxString lobbyName; // the session's name, which the match shows beside its score
};

// The (car, colour) pairs from which computer racers take their cars: every catalogue car
// whose class equals the class of at least one of the given catalogue indexes, with all its
// colours, in catalogue order and colour order. A car without skins offers colour 0.
std::vector<std::pair<int32_t, int32_t>> NetGameCandidates(const std::vector<int32_t>& rosterCars);

// The plan of steps 2, 3, 7, 8 and 9 of the network start, from the vehicle catalogue. When
// the candidates run out while computer racers are still wanted they are offered again, the
// same on every peer; with an empty catalogue no racer gets a car name.
kxNetGamePlan PlanNetGame(const kxNetGameStartInput& input);

// Adds one kxRushCreatePlayerParameter per racer to the scene under ids from
// kxNetGameFirstRacerId and appends their ids to the global player list, which is emptied
// first; then the match's lobby entity under the next id (the last game's lobby goes first):
// the plan's lobby name, and per human racer its client key, player name and car. The scene's
// id counter is left where it was. The racers' ids.
std::vector<int32_t> CreateNetGameRacers(kxScene& gameScene, const kxNetGamePlan& plan);
// The id of the plan's lobby entity: the one after its racers'.
int32_t NetGameLobbyId(const kxNetGamePlan& plan);
// Takes the last network game's lobby entity out of the scene (a new game menu clears the last
// game's racers and lobby alike).
void DeleteNetGameLobby(kxScene& gameScene);

// The network objects the game takes over from the lobby. A participant has no server.
struct kxNetGameTransport
{
    kxNetGameTransport();
    kxNetGameTransport(kxNetGameTransport&&) noexcept;
    kxNetGameTransport& operator=(kxNetGameTransport&&) noexcept;
    ~kxNetGameTransport();

    std::unique_ptr<kxNetClient> client;
    std::unique_ptr<kxClientScene> clientScene;
    std::unique_ptr<kxNetServer> server;
    std::unique_ptr<kxServerScene> serverScene;
};

// Steps 4 to 11 of the network start on this peer: the loading screen for the plan's script on
// "Maps\World.KXW" with one peer row per roster row, added to the network scenes under the
// session value (the same id on every peer); the transports and the lobby flag handed to the
// game screen, which runs them from now on; the racers and the lobby made, this peer's client
// key given to the match nodes; the host's beacon switched off; the loading screen pushed. The scenes are kept here until the next network game or
// ReleaseNetGame, so the lobby that started the game may go. The loading screen, or null
// (nothing changed, a log line) without a game screen.
kxLoadScreen* LaunchNetGame(const kxNetGamePlan& plan, const std::vector<kxNetGamePlayer>& roster, int32_t sessionValue,
                            kxNetGameTransport transport, bool lobbyFlag);

// The end of a network game that goes back to its session's lobby (the racing mode's end, on the
// host and on every peer): the game screen's transports and this file's scenes go to a new
// game menu whose lobby section resumes the session (kxLobbySession::Resume), made current.
// A participant's game also goes there by itself when its host's first lobby record arrives.
// The section, or null (nothing changed) when no network game runs here.
kxNewCarMPSection* ReturnToLobbyAfterNetGame();

// A participant whose host has gone (its connection closed or failed) while the game loads or
// runs, or whose player left while it loaded: the game can no longer be resumed and the connect
// screen comes up, which ends the game and closes what is left of its transport (kxMPScreen's
// first update). `reason` goes into the log line. Nothing when the connect screen is already in
// front.
void LeaveNetGameForConnectScreen(const char* reason = "the host has gone");

// Takes the entity out of the last network game's scenes while they are still there (a loading
// screen that goes after its game has let go of the scenes, as the program ends while it loads).
void LeaveNetGameScenes(kxEntity* entity);

// Closes the last network game's transports (the game screen lets go of them) and deletes its
// scenes and its match's lobby entity; nothing when there is none. The game must have ended (kxGameScreen::EndGame): its
// entities use the scenes.
void ReleaseNetGame();
