// kxTimeScalar: the mission node of slow-motion moments. It eases the game screen's time scale
// (the factor the screen multiplies each frame time by before its fixed-step update) from 1.0
// to a target, holds it there, and eases it back to 1.0, firing its links as the way back
// begins.
//
// A run lasts fade-in + wait + fade-out seconds of real time: each tick's length is divided by
// the scale in force, so the run takes as long on the clock whatever the game's speed. A
// trigger starts a run from the beginning (also during one); a reset jumps to the fade-out
// without firing. Only the machine that runs the mission graph changes its time scale: the
// node does not replicate its triggering.
//
// The one thing to know: the game screen's scale is shared by the whole game, so a node that
// goes during a run (a new script loads) puts it back to 1.0; and a target at or below 0 would
// stop the ticks, and with them the run, for good, so targets are kept within kMinimumScale ..
// kMaximumScale. Main thread only.
#pragma once

#include "script/Trigger.h"

class kxTimeScalar : public kxTrigger
{
    KX_ENTITY_CLASS(kxTimeScalar, kxTrigger)
public:
    static constexpr float kMinimumScale = 0.01f;
    static constexpr float kMaximumScale = 100.0f;

    ~kxTimeScalar() override;

    virtual void OnTriggerReset();
    virtual void OnTrigger(const int32_t& senderId);
    virtual void OnUpdate(const float& tick);
    void Save(kxSerializeSave& writer) override;
    void Load(kxSerializeLoad& reader) override;

    float Total() const { return fadeIn + wait + fadeOut; }
    bool IsRunning() const { return elapsed < Total(); }
    // The scale a run eases towards: the target kept where the game still ticks.
    float SafeTarget() const;

    float elapsed = 11.0f; // seconds of real time since the start; at the total: idle
    float targetScale = 1.0f;
    float fadeIn = 0.5f;
    float wait = 10.0f;
    float fadeOut = 0.5f;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
    // 0 .. 1: how far the scale stands from 1.0 towards the target at the elapsed time.
    float Factor() const;
};

// The game screen's time scale; 1.0 without a game screen.
float GetGameTimeScale();
void SetGameTimeScale(float scale);
