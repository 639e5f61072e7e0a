/*
 * Asks the current game to play the message for messageKey, then passes the trigger on even when
 * there is no game screen or no current game.
 */
#include "script/create/CreateTextMessage.h"

#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"
#include "world/game/GameScreen.h"
#include "world/game/ScriptGame.h"

void kxCreateTextMessage::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
    map.On(kxSerializeLoad_Type(),
           [](ThisClass& self, void* reader) { self.Load(*static_cast<kxSerializeLoad*>(reader)); });
    map.On(kxSerializeSave_Type(),
           [](ThisClass& self, void* writer) { self.Save(*static_cast<kxSerializeSave*>(writer)); });
}

void kxCreateTextMessage::OnTrigger(const int32_t& senderId)
{
    // A disabled node returns before replicating, so neither the peers nor its links hear of the
    // trigger.
    if (!IsEnabledFlag())
        return;
    ReplicateTrigger(GetId(), senderId);
    kxGameScreen* screen = kxGameScreen::Get();
    if (kxScriptGame* game = screen ? screen->GetCurrentGame() : nullptr)
        game->PlayMessageVoice(0, messageKey);
    PassOnLinks(senderId, 0);
}

void kxCreateTextMessage::Save(kxSerializeSave& writer)
{
    writer.WriteString(text);
    writer.GetStream().WriteInt32(messageKey);
    writer.GetStream().WriteByte(flag);
    kxTrigger::Save(writer);
}

// The order has to match Save. No version check guards these fields, so one added later needs its
// own for older files to load.
void kxCreateTextMessage::Load(kxSerializeLoad& reader)
{
    reader.ReadString(text);
    messageKey = reader.GetStream().ReadInt32();
    flag = reader.GetStream().ReadByte();
    kxTrigger::Load(reader);
}
