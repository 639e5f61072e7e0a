// kxCreateHumanDriver: the mission node that makes this machine's player the driver of a car
// (and of an on-foot character).
//
// Triggered, it takes the last subject of each source node (a car or a character; a later
// source overrides an earlier one), falls back to its sender's last subject for what it still
// lacks (a car taken that way loses its computer driver first), and when it found a body makes a
// player record and a kxHumanDriver bound to it and to the game camera, makes the record the
// game's local player and snaps the camera onto it. It fires its own links in every case, and
// answers kxGetTriggerTarget with the local player record.
//
// A player and its driver count as one thing against what one firing may make
// (FiringMayCreate), and none is made while the game holds kMaxMissionPlayers player records; the
// refusal is a log line (once per node until it makes one again) and the links fire all the same.
//
// The one thing to know: the node keeps only the last driver it made, by id; a reset destroys
// that driver. Main thread only.
#pragma once

#include "script/Trigger.h"

#include <cstdint>
#include <vector>

class kxCreateHumanDriver : public kxTrigger
{
    KX_ENTITY_CLASS(kxCreateHumanDriver, kxTrigger)
public:
    // The player records the game holds at most for this node to make one more: the quick
    // start's four, the racers' and a mission's own are far fewer.
    static constexpr int32_t kMaxMissionPlayers = 64;

    kxCreateHumanDriver() = default;

    virtual void OnTrigger(const int32_t& senderId);
    virtual void OnReset();
    void Save(kxSerializeSave& writer) override;
    void Load(kxSerializeLoad& reader) override;

    int32_t GetDriverId() const { return m_driverId; }

    std::vector<int32_t> sources;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    // The id of the local player record, 0 without a game.
    static int32_t LocalPlayerId();

    int32_t m_driverId = 0;
    bool m_refusalReported = false;
};
