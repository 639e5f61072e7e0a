// kxRushEndGame: the racing mode's end of a mission, which changes the player's progress.
//
// Triggered, it pays the mission's respect, money and homies changes into the player's profile
// (respect never below 0), counts a completed mission, files a race record and locks and unlocks
// vehicle classes; a mission marked play-once that was already won pays nothing. When the money
// has run out the profile starts again from nothing and the game-over script
// ("Scripts\GameOver.kxScript") replaces the mission; otherwise the game goes back to the menus.
// In a network game every machine changes its own profile (the node replicates itself with
// sender 1) and the game always goes back to the session's lobby, whatever the money: there
// is no game over in a session (the profile of a player who ran out still starts again).
// kxDeadSequence, the host's game over for its peers, is still understood but never sent.
//
// The profile is the settings store's, reached through the kxRushHost the program sets.
//
// The one thing to know: the game-over branch loads a script while this node runs; the scene's
// broadcast depth is raised around it, so the node goes only after its handler. Main thread only.
#pragma once

#include "engine/core/String.h"
#include "engine/core/TypeRecord.h"
#include "script/Trigger.h"

#include <cstdint>
#include <vector>

KX_TYPE_RECORD(kxDeadSequence)

// Host to peers: the host's next entity id and the sender to trigger the end node with.
struct kxDeadSequenceRecord
{
    int32_t nextId = 0;
    int32_t senderId = 0;
};
static_assert(sizeof(kxDeadSequenceRecord) == 8, "kxDeadSequence is 8 bytes on the wire");

struct kxRaceRecordEntry
{
    kxString mission;
    uint32_t won = 0;
};

// The player's progress as the end node changes it.
struct kxRushProgress
{
    int32_t respect = 0;
    int32_t money = 0;
    int32_t homies = 0;
    int32_t missionsWon = 0;
    std::vector<kxString> unlockedCars;
    uint8_t prologueDone = 0;
    int32_t selectedContact = 0;
    int32_t selectedMission = 0;
    std::vector<kxRaceRecordEntry> raceRecords;
};

// What the end node needs of the layers above (the settings store and the menus).
class kxRushHost
{
public:
    virtual ~kxRushHost() = default;
    // The profile as the settings store holds it.
    virtual kxRushProgress ReadProgress() = 0;
    // Puts the profile into the settings store; writes the settings file when save is set.
    virtual void WriteProgress(const kxRushProgress& progress, bool save) = 0;
    // The store's search for the first mission the new values reach and the old did not; when
    // found it becomes the selected contact and mission of the profile given.
    virtual bool FindNewlyUnlockedMission(kxRushProgress& progress, int32_t oldRespect, int32_t oldMoney,
                                          int32_t oldWon) = 0;
    // Leaves the game screen for the menus (the mission menu, or the multiplayer screens).
    virtual void LeaveForMenus() = 0;
    // The running mission is replaced by the script, which is started.
    virtual void LoadAndStartScript(const kxString& path) = 0;
    // The current game's play-once flag.
    virtual bool IsPlayOnce() = 0;
};

// The host set last; none: the node changes nothing outside the game.
kxRushHost* GetRushHost();
void SetRushHost(kxRushHost* host);

class kxRushEndGame : public kxTrigger
{
    KX_ENTITY_CLASS(kxRushEndGame, kxTrigger)
public:
    static constexpr const char16_t* kGameOverScript = u"Scripts\\GameOver.kxScript";

    // Registers kxDeadSequence with the transport: host to peers, 8 bytes.
    static void RegisterNetMessages();

    virtual void OnTrigger(const int32_t& senderId);
    virtual void OnDeadSequence(const kxDeadSequenceRecord& record);
    void Save(kxSerializeSave& writer) override;
    void Load(kxSerializeLoad& reader) override;

    // Steps of the trigger on a profile, without the game (tests): the rewards (true when
    // given), the reset of a player who ran out of money, the race record and the car lists.
    bool GiveRewards(kxRushProgress& progress, const kxString& mission, bool playOnce, bool runsGraph) const;
    static bool ResetIfBroke(kxRushProgress& progress);
    void RecordRace(kxRushProgress& progress, const kxString& mission) const;
    void ChangeCarLists(kxRushProgress& progress) const;

    int32_t respectChange = 0;
    int32_t moneyChange = 0;
    int32_t homiesChange = 0;
    std::vector<kxString> lockList;
    std::vector<kxString> unlockList;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    bool AnyChange() const;
};
