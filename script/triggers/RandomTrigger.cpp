/*
 * Draws links at random without repeating one: both the trigger and the target query pick an index
 * into a shrinking local list and erase what they picked. The trigger first narrows the list to
 * links that report themselves enabled, then sends to each one drawn. The query skips that filter
 * and collects the targets of its picks in the caller's list.
 */
#include "script/triggers/RandomTrigger.h"

#include "engine/core/Random.h"
#include "engine/scene/Scene.h"
#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"

void kxRandomTrigger::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
    map.On<&ThisClass::OnGetTargets>(kxGetTriggerTarget_Type());
    map.On(kxSerializeLoad_Type(),
           [](ThisClass& self, void* reader) { self.Load(*static_cast<kxSerializeLoad*>(reader)); });
    map.On(kxSerializeSave_Type(),
           [](ThisClass& self, void* writer) { self.Save(*static_cast<kxSerializeSave*>(writer)); });
}

void kxRandomTrigger::OnTrigger(const int32_t& senderId)
{
    if (!IsEnabledFlag())
        return;
    kxScene* scene = GetScene();
    std::vector<int32_t> candidates;
    for (int32_t link : GetLinks())
    {
        kxEntity* node = FindEntityInScene(scene, link);
        uint8_t enabled = 0;
        // A link is dropped if its node is not found, does not answer, or leaves the byte at 0.
        if (node && node->HandleMessage(kxTriggerEnabled_Type().id, &enabled, 1, 0) && enabled)
            candidates.push_back(link);
    }
    // With count 5 and three candidates the loop ends after three draws; a count of 0 or less
    // draws nothing.
    for (int32_t i = 0; i < count && !candidates.empty(); ++i)
    {
        // A random value of 7 with three candidates gives index 1, the second one. The loop
        // condition keeps the divisor above zero.
        const size_t k = static_cast<size_t>(kxRand()) % candidates.size();
        const int32_t chosen = candidates[k];
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(k));
        // A node triggered before may have taken this one away (then nothing is sent).
        TriggerNodeCounted(scene, GetId(), chosen, senderId);
    }
}

void kxRandomTrigger::OnGetTargets(void* list)
{
    auto& targets = *static_cast<std::vector<int32_t>*>(list);
    // A copy, because the draws erase from it and the node must keep its links.
    std::vector<int32_t> links = GetLinks();
    for (int32_t i = 0; i < count && !links.empty(); ++i)
    {
        const size_t k = static_cast<size_t>(kxRand()) % links.size();
        const int32_t chosen = links[k];
        links.erase(links.begin() + static_cast<std::ptrdiff_t>(k));
        GetTriggerTargets(GetScene(), chosen, targets, 0);
    }
}

void kxRandomTrigger::Save(kxSerializeSave& writer)
{
    writer.GetStream().WriteInt32(count);
    kxTrigger::Save(writer);
}

void kxRandomTrigger::Load(kxSerializeLoad& reader)
{
    count = reader.GetStream().ReadInt32();
    kxTrigger::Load(reader);
}
