// kxRushStart: the racing mode's start: a driver for every racer and the count down to the off.
//
// Triggered, it makes a driver for each car its racer nodes answer, by the car's racer
// description: a remote driver for a racer on another machine, a race driver for a computer
// racer, and the player record with the human driver (bound to the game camera, the game's
// local player from then on) for the racer at this machine's keys. The drivers wait while the
// countdown runs from 3 seconds, with "3.WAV", "2.WAV" and "1.WAV" as it passes each whole
// second and the big numbers of texts 60002, 60001 and 60000 on the screen; at 0 "0.WAV" plays,
// the drivers go, the links fire, and the start text (60003) shows for a second. The race
// finishes among its links are reset when the countdown starts, so their race clock (which
// starts 3 seconds below 0) reaches the start with it. StartNow starts at once, without
// countdown or sounds.
//
// The one thing to know: the drivers are kept by id (a driver gone meanwhile is skipped when
// the race starts); the countdown goes on falling after the start, and the start text shows
// until it passes -1. Every live node is in List() in the order of making. Main thread only.
#pragma once

#include "script/Trigger.h"

#include <cstdint>
#include <vector>

struct kxNodeGraphs;
struct kxRenderPass;

class kxRushStart : public kxTrigger
{
    KX_ENTITY_CLASS(kxRushStart, kxTrigger)
public:
    static constexpr float kCountdownSeconds = 3.0f;
    static constexpr int32_t kCountdownTextKey = 60000; // + whole seconds left; + 3 for the start

    // The nodes alive, in the order of making.
    static std::vector<kxRushStart*>& List();
    // The road graphs the race drivers find their way on: these when set (tools and tests),
    // else the running game's world.
    static void SetRoadGraphs(kxNodeGraphs* graphs);

    kxRushStart();
    ~kxRushStart() override;

    // Triggers the node from outside the script, then starts the race at once: no countdown,
    // no sounds; the start text shows for the next second.
    void StartNow();

    virtual void OnTrigger(const int32_t& senderId);
    virtual void OnUpdate(const float& tick);
    virtual void OnRender(const kxRenderPass& pass);
    void Save(kxSerializeSave& writer) override;
    void Load(kxSerializeLoad& reader) override;

    // The text key shown for the countdown value; 0 for none.
    static int32_t CountdownTextKey(float countdown);

    float GetCountdown() const { return m_countdown; }
    const std::vector<int32_t>& GetDrivers() const { return m_drivers; }

    std::vector<int32_t> racerNodes;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    void MakeDriver(int32_t carId);
    void ResetLinkedRaces(bool withoutLeadIn);
    void Go();

    float m_countdown = -1.0f;
    std::vector<int32_t> m_drivers;
};
