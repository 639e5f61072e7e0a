/*
 * Carries a text through saving and loading, and otherwise acts as a plain relay that hands an
 * incoming trigger to its links while enabled.
 */
#include "script/presentation/TextNote.h"

#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"

kxTextNote::kxTextNote() : text(u"Text") {}

void kxTextNote::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
    map.On(kxSerializeLoad_Type(),
           [](ThisClass& self, void* reader) { self.Load(*static_cast<kxSerializeLoad*>(reader)); });
    map.On(kxSerializeSave_Type(),
           [](ThisClass& self, void* writer) { self.Save(*static_cast<kxSerializeSave*>(writer)); });
}

void kxTextNote::OnTrigger(const int32_t& senderId)
{
    if (!IsEnabledFlag())
        return;
    ReplicateTrigger(GetId(), senderId);
    PassOnLinks(senderId, 0);
}

void kxTextNote::Save(kxSerializeSave& writer)
{
    writer.WriteString(text);
    kxTrigger::Save(writer);
}

// Reads the text before the base class's data, the order in which Save writes them; both must
// change together.
void kxTextNote::Load(kxSerializeLoad& reader)
{
    reader.ReadString(text);
    kxTrigger::Load(reader);
}
