/*
 * Runs a timed change of the shared game speed from one value, the elapsed time. A trigger sets it
 * to 0, each update advances it and turns it into a weight through Factor, and the weight blends
 * the scale between 1.0 and the target. Once it reaches the total the node is idle, so no separate
 * running flag exists.
 */
#include "script/triggers/TimeScalar.h"

#include "engine/core/Log.h"
#include "engine/files/Stream.h"
#include "engine/scene/FrameMessages.h"
#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"
#include "world/game/GameScreen.h"

#include <algorithm>
#include <cmath>

float GetGameTimeScale()
{
    kxGameScreen* screen = kxGameScreen::Get();
    return screen ? screen->gameTimeScale : 1.0f;
}

void SetGameTimeScale(float scale)
{
    if (kxGameScreen* screen = kxGameScreen::Get())
        screen->gameTimeScale = scale;
}

kxTimeScalar::~kxTimeScalar()
{
    // Only a running node restores the scale; an idle one going away would otherwise cancel a run
    // of another node.
    if (IsRunning())
        SetGameTimeScale(1.0f);
}

void kxTimeScalar::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnTriggerReset>(kxTriggerReset_Type());
    map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
    map.On<&ThisClass::OnUpdate>(kxUpdate_Type());
    map.On(kxSerializeLoad_Type(),
           [](ThisClass& self, void* reader) { self.Load(*static_cast<kxSerializeLoad*>(reader)); });
    map.On(kxSerializeSave_Type(),
           [](ThisClass& self, void* writer) { self.Save(*static_cast<kxSerializeSave*>(writer)); });
}

float kxTimeScalar::SafeTarget() const
{
    // Tested before the clamp, since NaN compares false with both bounds and would pass through
    // it.
    if (!std::isfinite(targetScale))
        return 1.0f;
    return std::clamp(targetScale, kMinimumScale, kMaximumScale);
}

float kxTimeScalar::Factor() const
{
    // A fade-in of 0 skips this branch, so the division never sees zero.
    if (elapsed < fadeIn)
        return elapsed / fadeIn;
    if (elapsed - fadeIn < wait)
        return 1.0f;
    const float out = elapsed - fadeIn - wait;
    // With the default times, 10.75 seconds elapsed gives out = 0.25 and a factor of 0.5.
    if (out < fadeOut)
        return 1.0f - out / fadeOut;
    return 0.0f;
}

void kxTimeScalar::OnTrigger(const int32_t&)
{
    if (IsEnabledFlag())
        elapsed = 0.0f;
}

void kxTimeScalar::OnTriggerReset()
{
    if (!IsRunning())
        return;
    SetGameTimeScale(1.0f);
    // Exactly at the turn, beforeTurn is false in the next update, so the links stay silent.
    elapsed = fadeIn + wait;
}

void kxTimeScalar::OnUpdate(const float& tick)
{
    // A run already under way ends even when the node has been disabled meanwhile.
    if (!IsRunning())
        return;
    // The tick is game time; the run counts real seconds.
    const float turn = fadeIn + wait;
    const bool beforeTurn = elapsed < turn;
    // At scale 0.5 a tick of 0.1 game seconds counts as 0.2 real seconds.
    elapsed += tick / GetGameTimeScale();
    if (beforeTurn && elapsed >= turn && !FireOwnLinks(0))
        return; // a linked node took this one away
    // Target 0.2 at factor 0.5 gives 0.6. The tick that ends the run has factor 0 and so leaves
    // the scale at 1.0.
    const float scale = 1.0f + (SafeTarget() - 1.0f) * std::clamp(Factor(), 0.0f, 1.0f);
    SetGameTimeScale(scale);
    kxLog::Print("Timer = %.2f", elapsed);
    kxLog::Print("Fadein = %.2f", fadeIn);
    kxLog::Print("Wait = %.2f", wait);
    kxLog::Print("Fadeout = %.2f", fadeOut);
    kxLog::Print("%.2f", scale);
}

void kxTimeScalar::Save(kxSerializeSave& writer)
{
    kxWriteStream& stream = writer.GetStream();
    stream.WriteFloat(targetScale);
    stream.WriteFloat(fadeIn);
    stream.WriteFloat(wait);
    stream.WriteFloat(fadeOut);
    kxTrigger::Save(writer);
}

void kxTimeScalar::Load(kxSerializeLoad& reader)
{
    kxStream& stream = reader.GetStream();
    targetScale = stream.ReadFloat();
    fadeIn = stream.ReadFloat();
    wait = stream.ReadFloat();
    fadeOut = stream.ReadFloat();
    // Needs the three durations read above; it makes a loaded node idle.
    elapsed = Total();
    kxTrigger::Load(reader);
}
