#include "script/ScriptParameter.h"

#include "engine/scene/Scene.h"
#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"
#include "world/WorldMessages.h"
#include "world/game/GameScreen.h"

void kxScriptParameterImplBase::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
}

void ApplyScriptParameters(kxScene* scene, const kxString& name, const std::vector<int32_t>& nodeIds)
{
    std::vector<int32_t>& list = GlobalPlayerList();
    // By index: an object's Apply may append to the list (or prune it through a node of its own).
    for (size_t i = 0; i < list.size();)
    {
        auto* parameter = dynamic_cast<kxScriptParameterImplBase*>(FindEntityInScene(scene, list[i]));
        if (!parameter)
        {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (parameter->name == name)
            parameter->Apply(nodeIds);
        ++i;
    }
}

void kxScriptParameter::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
    map.On(kxSerializeLoad_Type(),
           [](ThisClass& self, void* reader) { self.Load(*static_cast<kxSerializeLoad*>(reader)); });
    map.On(kxSerializeSave_Type(),
           [](ThisClass& self, void* writer) { self.Save(*static_cast<kxSerializeSave*>(writer)); });
}

void kxScriptParameter::OnTrigger(const int32_t& senderId)
{
    if (!IsEnabledFlag())
        return;
    ReplicateTrigger(GetId(), senderId);
    // A copy: an object may rewrite or remove this node while it works on the links.
    const std::vector<int32_t> links = GetLinks();
    ApplyScriptParameters(GetScene(), name, links);
}

void kxScriptParameter::Save(kxSerializeSave& writer)
{
    writer.WriteString(name);
    kxTrigger::Save(writer);
}

void kxScriptParameter::Load(kxSerializeLoad& reader)
{
    reader.ReadString(name);
    kxTrigger::Load(reader);
}
