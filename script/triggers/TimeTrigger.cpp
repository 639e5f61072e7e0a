/*
 * Counts a duration down and fires the links at its end, with the remaining time doubling as the
 * state: above 0 the node is running, at 0 it is idle. A trigger sets it, updates lower it and a
 * reset clears it. The text query derives the elapsed time from it instead of keeping a second
 * counter.
 */
#include "script/triggers/TimeTrigger.h"

#include "engine/core/Format.h"
#include "engine/scene/FrameMessages.h"
#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"

namespace
{
// The shortest countdown: a zero duration still waits for one tick.
constexpr float kShortestCountdown = 1e-9f;
} // namespace

kxString kxTimeTrigger::MinutesSecondsText(float seconds)
{
    const float t = seconds < 0.0f ? 0.0f : seconds;
    // The factor is one sixtieth and the cast drops the fraction: 125 seconds give 2 minutes and a
    // rest of 5, shown as "2:05".
    const int32_t minutes = static_cast<int32_t>(t * 0.016666668f);
    const int32_t rest = static_cast<int32_t>(t - 60.0f * static_cast<float>(minutes));
    return FormatWide(rest < 10 ? "%d:0%d" : "%d:%d", minutes, rest);
}

void kxTimeTrigger::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnTriggerReset>(kxTriggerReset_Type());
    map.On<&ThisClass::OnUpdate>(kxUpdate_Type());
    map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
    map.On<&ThisClass::OnTriggerText>(kxTriggerText_Type());
    map.On(kxSerializeLoad_Type(),
           [](ThisClass& self, void* reader) { self.Load(*static_cast<kxSerializeLoad*>(reader)); });
    map.On(kxSerializeSave_Type(),
           [](ThisClass& self, void* writer) { self.Save(*static_cast<kxSerializeSave*>(writer)); });
}

void kxTimeTrigger::OnTrigger(const int32_t& senderId)
{
    if (!IsEnabledFlag())
        return;
    ReplicateTrigger(GetId(), senderId);
    // A remaining time of 0 means idle to OnUpdate, so a zero or negative duration is raised to a
    // tiny positive one; otherwise the links would never fire.
    remaining = duration < kShortestCountdown ? kShortestCountdown : duration;
}

void kxTimeTrigger::OnUpdate(const float& tick)
{
    // Written as a negation so that NaN also counts as idle.
    if (!(remaining > 0.0f))
        return;
    remaining -= tick;
    if (remaining > 0.0f)
        return;
    // Cleared before firing: a linked node may trigger this one again, and clearing afterwards
    // would wipe out the new countdown. Nothing of the node is touched after the call either.
    remaining = 0.0f;
    FireOwnLinks(0);
}

void kxTimeTrigger::OnTriggerReset()
{
    remaining = 0.0f;
}

void kxTimeTrigger::OnTriggerText(kxTriggerTextRequest& request)
{
    // The mode indexes the three-element arrays below, so other values must leave here.
    if (!request.text || request.mode < 0 || request.mode > 2)
        return;
    const float elapsed = duration - remaining;
    if (duration <= 60.0f)
    {
        // At 2.5 seconds into a duration of 10, modes 0, 1 and 2 give "2.5", "7.5" and "2.5/10.0".
        const kxString texts[] = {FormatWide("%.1f", elapsed), FormatWide("%.1f", remaining),
                                  FormatWide("%.1f/%.1f", elapsed, duration)};
        *request.text = texts[request.mode];
        return;
    }
    const kxString texts[] = {MinutesSecondsText(elapsed), MinutesSecondsText(remaining),
                              FormatWide("%s/%s", MinutesSecondsText(elapsed), MinutesSecondsText(duration))};
    *request.text = texts[request.mode];
}

void kxTimeTrigger::Save(kxSerializeSave& writer)
{
    // Only the duration is stored; a countdown under way is not part of the saved data.
    writer.GetStream().WriteFloat(duration);
    kxTrigger::Save(writer);
}

void kxTimeTrigger::Load(kxSerializeLoad& reader)
{
    duration = reader.GetStream().ReadFloat();
    kxTrigger::Load(reader);
}
