/*
 * Runs the end of the game as one fixed sequence on a trigger. Steps that need the game screen are
 * skipped when there is none, while the credits and the links go ahead regardless.
 */
#include "script/actions/EndGame.h"

#include "engine/net/NetServer.h"
#include "script/MissionHost.h"
#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"
#include "world/game/GameScreen.h"
#include "world/game/GameServices.h"

void kxEndGame::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
    map.On(kxSerializeLoad_Type(),
           [](ThisClass& self, void* reader) { self.Load(*static_cast<kxSerializeLoad*>(reader)); });
    map.On(kxSerializeSave_Type(),
           [](ThisClass& self, void* writer) { self.Save(*static_cast<kxSerializeSave*>(writer)); });
}

void kxEndGame::OnTrigger(const int32_t& senderId)
{
    ReplicateTrigger(GetId(), senderId);
    kxGameScreen* screen = kxGameScreen::Get();
    // Only a machine that runs a server has one here; elsewhere this step does nothing.
    if (screen && screen->GetNetworkServer())
        screen->GetNetworkServer()->Shutdown();
    GetMissionHost().ShowCredits();
    if (screen)
        screen->GetServices().SetGameResumable(false);
    PassOnLinks(senderId, 0);
}

void kxEndGame::Save(kxSerializeSave& writer)
{
    writer.GetStream().WriteByte(success);
    writer.GetStream().WriteByte(silent);
    kxTrigger::Save(writer);
}

void kxEndGame::Load(kxSerializeLoad& reader)
{
    // Both bytes must be read, used or not, or the base data after them would be read from the
    // wrong place.
    success = reader.GetStream().ReadByte();
    silent = reader.GetStream().ReadByte();
    kxTrigger::Load(reader);
}
