// kxFinish: the race controller of a mission.
//
// A reset (kxTriggerReset: a reset node, the racing modes' start or RestartRace) builds the
// racer table from the subjects of the racer sources and starts the race clock at -3 seconds.
// The finish line is a checkpoint linked to this node: each time it fires, every car it names
// completes a lap (kxTriggerFinish {racer, sender}, replicated to the peers so that every
// machine counts). Each tick the racers are ranked by checkpoints passed and distance to their
// next checkpoint, the ones behind get catch-up boost, and wrecked or timed-out racers drop
// out. The local player's race and lap times go into the mission's record tables. Once no
// human racer is still racing the race is decided; the player's confirmation then opens the
// high-score panel (when records exist) and a further one (or the panel's OK button) fires the
// node's own links (a human racer won) or its lost links. In a network game a player who
// finished watches the human racers still on the track. In the last render pass it draws the
// race HUD (lap, place, standings with their time gaps) and then the result screen, with the
// prize model turning over it when a human racer won.
//
// The one thing to know: racers are cars reached through the world's kxGameCar interface by
// entity id; subjects that are not cars get no row. Every node registers itself in the finish
// list while it lives. Without a video device there is no drawing; the race runs the same.
// Main thread only.
#pragma once

#include "engine/core/String.h"
#include "engine/math/Camera.h"
#include "script/Trigger.h"

#include <cstdint>
#include <memory>
#include <vector>

class kxGameCar;
class kxStaticMeshInstance;
class kxTexture;
struct kxRenderPass;
struct kxTriggerFinishRecord;

class kxFinish : public kxTrigger
{
    KX_ENTITY_CLASS(kxFinish, kxTrigger)
public:
    // The data version from which the bonus model and text are in the file.
    static constexpr int32_t kBonusGate = 34;
    static constexpr size_t kRaceRecords = 10;
    static constexpr size_t kLapRecords = 5;

    struct HistoryEntry
    {
        float time;
        int32_t progress;
        float distance;
    };
    struct RacerRecord
    {
        int32_t entityId = 0;
        int32_t lapsCompleted = 0;
        float lapStart = 0.0f;
        std::vector<float> lapTimes;
        int32_t progress = 0;
        float distance = 0.0f;
        int32_t place = 0;
        uint8_t finished = 0;
        uint8_t outOfTime = 0;
        uint8_t wrecked = 0;
        uint8_t human = 0;
        std::vector<HistoryEntry> history;
        kxString name; // the car's racer name when last seen, shown once the car has gone
    };

    // How long before the race time now a racer with this history was where another racer is now
    // (at that progress, at the entry nearest that distance); false when the history never
    // reached that progress. (Counted from now, not from the history's last entry: a racer that
    // has finished and stands adds no entries, and its gap would shrink as the other drew on.)
    // Time before the start counts as none: on the grid through the countdown every gap is 0.
    static bool TimeSincePassed(const std::vector<HistoryEntry>& history, int32_t progress, float distance, float now,
                                float& seconds);

    // The finish nodes alive, in order of making.
    static std::vector<kxFinish*>& List();
    // Registers the race records with the transport (host to clients).
    static void RegisterNetMessages();

    kxFinish();
    ~kxFinish() override;

    // A reset without the 3-second lead-in.
    void RestartRace();

    virtual void OnGetTargets(void* list);
    virtual void OnTriggerReset();
    virtual void OnLapCrossing(const kxTriggerFinishRecord& record);
    virtual void OnTrigger(const int32_t& senderId);
    virtual void OnUserInput();
    virtual void OnUpdate(const float& tick);
    virtual void OnRender(const kxRenderPass& pass);
    virtual void OnEnterHighScores();
    // Closes the high-score panel it opened and leaves the finish list at once (the node itself
    // may wait for a broadcast to end before it goes), so a race started meanwhile, by the next
    // mission say, never restarts this one.
    void OnTriggerDestroy() override;
    void Save(kxSerializeSave& writer) override;
    void Load(kxSerializeLoad& reader) override;

    const std::vector<RacerRecord>& GetRacers() const { return m_racers; }
    float GetRaceClock() const { return m_raceClock; }
    bool IsRaceRunning() const { return m_raceRunning != 0; }
    bool HasPlayerFinished() const { return m_playerFinished != 0; }
    int32_t GetResult() const { return m_result; }
    const kxString& GetMessage() const { return m_message; }
    // Network games: the row the camera follows after the player finished; -1 for none.
    int32_t GetSpectatedRow() const { return m_spectated; }
    float GetMessageTimer() const { return m_messageTimer; }
    // Where the turning prize showed on the 800 x 600 result screen in the last frame that drew
    // it (pixels from the top-left corner); empty when the last result drawn had no prize.
    const kxFloatRect& GetPrizeRect() const { return m_prizeRect; }

    std::vector<int32_t> lostLinks;
    std::vector<int32_t> lapLinks;
    std::vector<int32_t> racerSources;
    int32_t lapCount = 1;
    kxString bonusModelName;
    int32_t bonusText = 0;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    kxGameCar* CarOf(int32_t entityId) const;
    RacerRecord* RowOf(int32_t entityId);
    void ClearSoundFlag(int32_t senderId);
    void ShowMessage(int32_t key);
    // Takes the car out of the race (driver gone, controls locked).
    void TakeOutOfRace(kxGameCar& car, bool unassignFirst);
    // Decides the race once no human racer is still racing.
    void DecideIfOver();
    void RecordPlayerTimes(RacerRecord& row, bool finished, int32_t senderId);
    void RankRacers(float tick);
    // A network player who finished watches the racers still on the track.
    void Spectate(float tick);
    void DrawStandings(const RacerRecord& player);
    void DrawResults(const RacerRecord& player);
    void DrawPrize();
    // The screen rectangle the prize model covers at its place, whichever way it has turned.
    kxFloatRect PrizeRect() const;
    // The gap of a row to the local player's row as shown beside it: "+" and how long ago the
    // player was where a racer behind is now, "-" and how long ago a racer ahead was where the
    // player is now; empty for the player's own row or without history.
    kxString GapText(const RacerRecord& row, const RacerRecord& player) const;

    std::unique_ptr<kxTexture> m_hudTexture;
    std::unique_ptr<kxTexture> m_finishTop;
    std::unique_ptr<kxTexture> m_finishBottom;
    std::unique_ptr<kxStaticMeshInstance> m_bonusModel;
    std::vector<RacerRecord> m_racers;
    float m_raceClock = 0.0f;
    int32_t m_finishedCount = 0;
    int32_t m_currentRacer = 0;
    uint8_t m_stopAll = 0;
    uint8_t m_raceRunning = 0;
    uint8_t m_playerFinished = 0;
    int32_t m_result = 0;
    kxString m_message;
    float m_messageTimer = 0.0f;
    float m_spectateDelay = 5.0f;
    int32_t m_spectated = -1;
    kxCamera m_prizeCamera;
    float m_bonusAngle = 0.0f;
    kxFloatRect m_prizeRect;
    bool m_panelOpen = false;
};
