// kxTimeTrigger: a node that fires its links when its countdown ends.
//
// Triggered while enabled, it replicates its triggering and starts (or restarts) counting the
// duration down on kxUpdate; at 0 it fires its own links. kxTriggerReset stops it without
// firing. The HUD link node reads the elapsed and remaining times through kxTriggerText:
// "%.1f" texts up to a duration of 60 seconds, minutes and seconds ("1:02") above.
//
// The one thing to know: a running countdown ends and fires even when the node was disabled
// meanwhile; only starting looks at the enabled flag. A zero duration fires on the next tick.
// Times are float seconds. Main thread only.
#pragma once

#include "script/Trigger.h"

class kxTimeTrigger : public kxTrigger
{
    KX_ENTITY_CLASS(kxTimeTrigger, kxTrigger)
public:
    // "m:ss" of a time in seconds (negative times count as 0).
    static kxString MinutesSecondsText(float seconds);

    virtual void OnTriggerReset();
    virtual void OnUpdate(const float& tick);
    virtual void OnTrigger(const int32_t& senderId);
    virtual void OnTriggerText(kxTriggerTextRequest& request);
    void Save(kxSerializeSave& writer) override;
    void Load(kxSerializeLoad& reader) override;

    float remaining = 0.0f;
    float duration = 0.0f;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
};
