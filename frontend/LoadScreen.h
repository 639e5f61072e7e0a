// kxLoadScreen: the "Loading" screen every mission, race and script starts through.
//
// One step per frame, so the picture and its bar are redrawn between steps: ten engine steps
// (reset of the previous game and the scene's id counter set back to the first free id,
// pedestrian kinds, the vehicle catalogue, a default environment), then the world's loading
// steps (read once per program run; later games skip them in one update), then ten mission
// steps (decals expired, the first free entity id saved, a new kxScriptGame made current). When
// everything is loaded the mission script starts, the front-end music and the picture fade out
// over two seconds, and the game screen is pushed with a fade-in; the covered loading screen is
// removed once that fade has ended and deletes itself.
//
// In a network game every peer reports its progress to the host twice a second
// (kxLoadingMessage); the host relays the reports, sends kxLoadScript once every peer has
// loaded and kxStartGame once every peer has started its script. A peer silent for 10 s counts
// as ready, so nobody waits forever for a lost machine; a participant whose host has sent no
// record of the load (a relayed report, the script's or the game's start) for kHostSilenceSeconds
// leaves the game for the connect screen, as in the race, so a host that froze, or one that only
// keeps its connection open, strands nobody here. While its host is quiet a participant says so
// under the bar, and Escape leaves for the connect screen at once. The host relays each peer's latest
// report once per report interval, however often that peer reports: a client that reads
// nothing while it loads gets a bounded amount, whatever the others send.
//
// The one thing to know: the screen is made with new by its opener and owns itself from then
// on: Removed deletes it, and nothing may touch it afterwards. Main thread only.
#pragma once

#include "engine/core/TypeRecord.h"
#include "engine/scene/Entity.h"
#include "frontend/Menu.h"

#include <cstdint>
#include <functional>
#include <vector>

class kxNetClient;
class kxTexture;

KX_TYPE_RECORD(kxLoadingMessage)
KX_TYPE_RECORD(kxLoadScript)
KX_TYPE_RECORD(kxStartGame)

// A peer's report: how far it loaded and whether it started the script.
struct kxLoadingReport
{
    uint32_t peerKey = 0; // the host writes the key of the connection it came on
    float progress = 0.0f;
    uint8_t started = 0;
    uint8_t reserved[3] = {};
};
static_assert(sizeof(kxLoadingReport) == 12, "kxLoadingMessage carries 12 bytes");

// A row of the peer table: one player of the network game.
struct kxLoadPeer
{
    uint32_t key = 0;
    kxString name;
    float progress = 0.0f;
    uint8_t started = 0;
    float silence = 0.0f; // seconds since its last report
};

class kxLoadScreen : public kxMenu, public kxEntity
{
    KX_ENTITY_CLASS(kxLoadScreen, kxEntity)
public:
    static constexpr int32_t kEngineSteps = 10;
    static constexpr int32_t kMissionSteps = 10;
    static constexpr float kReportInterval = 0.5f;
    static constexpr float kSilentPeerSeconds = 10.0f;
    // Seconds a participant may get no record of the load from its host while this screen loads
    // before it closes the connection and leaves the game: far longer than the race's limit,
    // since a host relays nothing during a long loading step of its own, and a stall like that
    // between races must pass. Only updates that read from the host count: the records the
    // host sent while the participant itself stood still are read first.
    static constexpr float kHostSilenceSeconds = 60.0f;
    // Seconds of a quiet host after which a participant says that it waits for the host.
    static constexpr float kHostQuietShownSeconds = 2.0f;
    // Language key of that line: the seconds waited and the limit.
    static constexpr int32_t kWaitingForHostTextKey = 1100403;

    kxLoadScreen();
    ~kxLoadScreen() override;

    // A participant's Escape: leaves the game for the connect screen.
    void Input() override;
    void Update() override;
    void Open() override;
    void Removed() override;
    void Draw() override;

    // The update of one frame of dt seconds.
    void UpdateFrame(float dt);

    virtual void OnLoadingMessage(void* payload, int32_t size, int32_t senderKey);
    virtual void OnLoadScript(void* payload, int32_t size, int32_t senderKey);
    virtual void OnStartGame(void* payload, int32_t size, int32_t senderKey);

    // Registers the three records with the transport's list of what may arrive from a peer.
    static void RegisterNetMessages();

    float GetProgress() const { return m_progress; }
    bool ScriptStarted() const { return m_scriptStarted; }
    bool StartGameSet() const { return m_startGame; }
    // Seconds a participant has had no record of the load from its host (0 on the host).
    float HostQuietSeconds() const { return m_hostQuiet; }
    // The line under the bar while a participant waits for a quiet host; empty otherwise.
    kxString WaitingText() const;
    float GetMusicFade() const { return m_musicFade; }
    const kxString& GetBackgroundName() const { return m_backgroundName; }

    kxString scriptPath;
    kxString worldPath = u"Maps\\World.KXW";
    std::vector<kxLoadPeer> peers;
    // Runs once, right after the script started (the quick start's demo race).
    std::function<void()> afterScriptStart;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    void RunEngineStep(int32_t step);
    void RunMissionStep(int32_t step);
    // Restarts and starts the current game's script once; the game takes the network frames.
    void BeginScript();
    void SendReport();
    // The host: the latest report of each peer waits here for the next relay.
    void QueueRelay(const kxLoadingReport& report);
    void SendRelays(float dt);
    void FadeOutAndStart(float dt);
    // The host's decisions after a report arrived.
    void DecideAsHost();
    bool AnyPeerBusy(bool alsoWaitForStart) const;
    // A participant: counts how long the host has sent nothing of the load (in updates that read
    // from it) and leaves past the limit. False when it left.
    bool WatchHost(kxNetClient& client, float dt, bool polled);
    // A record of the load came from the host.
    void HeardFromHost(int32_t senderKey);
    // A participant leaves the game for the connect screen, its connection closed.
    void LeaveGame(const char* reason);

    kxTexture* m_bar = nullptr;
    float m_musicFade = 0.0f;
    float m_reportTimer = 0.0f;
    float m_relayTimer = 0.0f;
    std::vector<kxLoadingReport> m_relays;
    float m_progress = 0.0f;
    int32_t m_engineSteps = 0;
    int32_t m_missionSteps = 0;
    bool m_scriptStarted = false;
    bool m_startGame = false;
    float m_hostQuiet = 0.0f; // a participant: seconds without a record of the load from the host
    bool m_hostLost = false;  // a participant's host has gone: the connect screen is on its way
    bool m_abandoned = false; // the script does not exist: the menu took over
};
