/*
 * Sends the same damage to the subjects of each source. OnTrigger settles the attacker and fills
 * one record before the loop, then walks the sources and sends a copy per subject, and fires the
 * links when all of it has gone out. Save and Load keep the four settings ahead of the kxTrigger
 * part.
 */
#include "script/items/HurtEntity.h"

#include "engine/scene/Scene.h"
#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"
#include "world/EntityQueries.h"

#include <algorithm>

void kxHurtEntity::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
    map.On(kxSerializeLoad_Type(),
           [](ThisClass& self, void* reader) { self.Load(*static_cast<kxSerializeLoad*>(reader)); });
    map.On(kxSerializeSave_Type(),
           [](ThisClass& self, void* writer) { self.Save(*static_cast<kxSerializeSave*>(writer)); });
}

void kxHurtEntity::OnTrigger(const int32_t& senderId)
{
    if (!IsEnabledFlag())
        return;
    kxScene* scene = GetScene();

    std::vector<int32_t> attackers;
    GetTriggerTargets(scene, attackerNode, attackers, 0);
    // Only the last reported attacker counts. With {12, 30} and 30 no longer in the scene, the
    // damage names nobody (0); 12 is not used instead.
    const bool hasAttacker = !attackers.empty() && FindEntityInScene(scene, attackers.back()) != nullptr;

    // Copied before any damage goes out, so a receiver that changes targets does not disturb the
    // loop.
    const std::vector<int32_t> sources = targets.empty() ? std::vector<int32_t>{senderId} : targets;

    kxDamageMessage damage = MakeDamageMessage();
    damage.attackerId = hasAttacker ? attackers.back() : 0;
    damage.direction = kxVector3::Zero;
    damage.hitObject = kxHitObject_None;
    damage.amount = damageAmount;
    damage.kind = damageKind;
    damage.flag = 1;

    for (int32_t source : sources)
    {
        std::vector<int32_t> subjects;
        if (GetTriggerTargets(scene, source, subjects, 0) == 0)
            continue;
        // Duplicates are dropped within one source, not across sources. If one source reports {5,
        // 5, 8} and the next {5}, entity 5 is hurt twice and 8 once.
        std::vector<int32_t> hurt;
        for (int32_t id : subjects)
        {
            if (std::find(hurt.begin(), hurt.end(), id) != hurt.end())
                continue;
            hurt.push_back(id);
            // Each subject gets its own copy: a receiver may write into the record.
            kxDamageMessage copy = damage;
            SendDamageMessage(scene, id, copy);
        }
    }
    // Reached even when no source had a subject, so the links of an enabled node fire on each
    // trigger.
    FireOwnLinks(0);
}

void kxHurtEntity::Save(kxSerializeSave& writer)
{
    writer.WriteRefList(targets);
    writer.WriteRef(attackerNode);
    writer.GetStream().WriteInt32(damageKind);
    writer.GetStream().WriteFloat(damageAmount);
    kxTrigger::Save(writer);
}

void kxHurtEntity::Load(kxSerializeLoad& reader)
{
    reader.ReadRefList(targets);
    reader.ReadRef(attackerNode);
    damageKind = reader.GetStream().ReadInt32();
    damageAmount = reader.GetStream().ReadFloat();
    kxTrigger::Load(reader);
}
