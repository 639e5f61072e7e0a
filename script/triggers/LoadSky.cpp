/*
 * Switches the running game's environment to the stored sky name when a trigger arrives, then lets
 * the mission graph carry on.
 */
#include "script/triggers/LoadSky.h"

#include "engine/core/Format.h"
#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"
#include "world/Environment.h"
#include "world/game/GameScreen.h"

void kxLoadSky::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
    map.On(kxSerializeLoad_Type(),
           [](ThisClass& self, void* reader) { self.Load(*static_cast<kxSerializeLoad*>(reader)); });
    map.On(kxSerializeSave_Type(),
           [](ThisClass& self, void* writer) { self.Save(*static_cast<kxSerializeSave*>(writer)); });
}

void kxLoadSky::OnTrigger(const int32_t& senderId)
{
    if (!IsEnabledFlag())
        return;
    ReplicateTrigger(GetId(), senderId);
    if (kxGameScreen* screen = kxGameScreen::Get())
    {
        screen->ResetEnvironment();
        screen->GetEnvironment().LoadArea(screen->GetVideo(), FormatWide("Skies\\%s", skyName),
                                          screen->GetWorldParams());
        screen->cubeMapRequest = true;
    }
    // This stands outside the screen check, so the linked nodes still run when there is no game
    // screen whose sky could change.
    FireOwnLinks(0);
}

void kxLoadSky::Save(kxSerializeSave& writer)
{
    // The name goes before the base class's data. Load reads in the same order, so a change to one
    // needs the same change in the other.
    writer.WriteString(skyName);
    kxTrigger::Save(writer);
}

void kxLoadSky::Load(kxSerializeLoad& reader)
{
    reader.ReadString(skyName);
    kxTrigger::Load(reader);
}
