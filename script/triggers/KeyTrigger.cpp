/*
 * Waits for one of a set of keys and then fires its links once. A triggering only arms the node;
 * the firing comes from a later kxUserInput message, when OnUserInput finds a key that meets the
 * mode. Firing or a reset disarms it, so another triggering is needed before it can fire again.
 */
#include "script/triggers/KeyTrigger.h"

#include "engine/input/Input.h"
#include "engine/scene/FrameMessages.h"
#include "script/MissionHost.h"
#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"

namespace
{
bool KeyHit(kxInput& input, int32_t mode, int32_t code)
{
    switch (mode)
    {
    case kxKeyTrigger::Pressed:
        return input.WasPressed(code);
    case kxKeyTrigger::Released:
        return input.WasReleased(code);
    case kxKeyTrigger::Held:
        // Held at any moment of the step: a tap shorter than a frame fires it too.
        return input.WasDown(code);
    // An unknown mode matches no key, so the node stays armed without firing.
    default:
        return false;
    }
}
} // namespace

void kxKeyTrigger::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnUserInput>(kxUserInput_Type());
    map.On<&ThisClass::OnTriggerReset>(kxTriggerReset_Type());
    map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
    map.On(kxSerializeLoad_Type(),
           [](ThisClass& self, void* reader) { self.Load(*static_cast<kxSerializeLoad*>(reader)); });
    map.On(kxSerializeSave_Type(),
           [](ThisClass& self, void* writer) { self.Save(*static_cast<kxSerializeSave*>(writer)); });
}

void kxKeyTrigger::OnTrigger()
{
    if (IsEnabledFlag())
        armed = 1;
}

void kxKeyTrigger::OnTriggerReset()
{
    armed = 0;
}

void kxKeyTrigger::OnUserInput()
{
    // Only the armed state is tested here, so a node disabled after it was armed can still fire.
    if (!armed)
        return;
    kxInput* input = GetMissionHost().GetInput();
    if (!input)
        return;
    for (int32_t code : keyCodes)
    {
        if (!KeyHit(*input, mode, code))
            continue;
        // Disarmed first: a linked node may take this one away.
        armed = 0;
        FireOwnLinks(0);
        // Leaving at once limits the firing to one even when several keys match, and avoids
        // touching keyCodes after a linked node may have removed this one.
        return;
    }
}

void kxKeyTrigger::Save(kxSerializeSave& writer)
{
    kxWriteStream& stream = writer.GetStream();
    stream.WriteInt32(mode);
    stream.WriteInt32(static_cast<int32_t>(keyCodes.size()));
    for (int32_t code : keyCodes)
        stream.WriteInt32(code);
    kxTrigger::Save(writer);
}

void kxKeyTrigger::Load(kxSerializeLoad& reader)
{
    kxStream& stream = reader.GetStream();
    mode = stream.ReadInt32();
    // The list is sized from the stored count and replaces earlier keys; the armed state is not
    // part of the file.
    keyCodes.assign(static_cast<size_t>(reader.ReadCount(4)), 0);
    for (int32_t& code : keyCodes)
        code = stream.ReadInt32();
    kxTrigger::Load(reader);
}
