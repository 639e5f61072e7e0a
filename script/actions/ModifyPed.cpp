/*
 * Turns one trigger into a batch of changes on script pedestrians. OnTrigger first gathers ids,
 * then resolves each again and applies the animation and priority directly and the rest in one
 * kxPedScript message. The changed ids pile up in m_modified, from which the kxGetTriggerTarget
 * handler answers, so that other nodes can use this one as a source of subjects.
 */
#include "script/actions/ModifyPed.h"

#include "actors/PedestrianKind.h"
#include "actors/ScriptPed.h"
#include "engine/files/Stream.h"
#include "engine/scene/Scene.h"
#include "render/Skeleton.h"
#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"
#include "script/create/CreatePed.h"
#include "script/spawn/CreateCar.h"

#include <cmath>

namespace
{
// The priority flag and value are in the file from this data version on.
constexpr int32_t kPriorityVersion = 12;

// Null stands for both a missing entity and one of another type, since dynamic_cast passes null
// through.
kxScriptPed* FindPedestrian(kxScene* scene, int32_t id)
{
    return dynamic_cast<kxScriptPed*>(FindEntityInScene(scene, id));
}

// The ids of the script pedestrians among the subjects of the node.
void CollectPedestrians(kxScene* scene, int32_t nodeId, std::vector<int32_t>& pedestrians)
{
    std::vector<int32_t> subjects;
    if (!GetTriggerTargets(scene, nodeId, subjects, 0))
        return;
    // Appends without looking for duplicates: nodes that report 4, 7 and 7 give the list 4, 7, 7,
    // and pedestrian 7 gets the command twice.
    for (int32_t id : subjects)
        if (FindPedestrian(scene, id))
            pedestrians.push_back(id);
}
} // namespace

void kxModifyPed::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On(kxTriggerDestroy_Type(), [](ThisClass& self) { self.OnDestroy(); });
    map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
    map.On(kxGetTriggerTarget_Type(), [](ThisClass& self, void* query) {
        AnswerCreatedSubjects(self.GetScene(), self.m_modified, *static_cast<std::vector<int32_t>*>(query));
    });
    map.On(kxSerializeLoad_Type(),
           [](ThisClass& self, void* reader) { self.Load(*static_cast<kxSerializeLoad*>(reader)); });
    map.On(kxSerializeSave_Type(),
           [](ThisClass& self, void* writer) { self.Save(*static_cast<kxSerializeSave*>(writer)); });
}

void kxModifyPed::OnTrigger(const int32_t& senderId)
{
    if (!IsEnabledFlag())
        return;
    kxScene* scene = GetScene();
    std::vector<int32_t> pedestrians;
    for (int32_t node : pedestrianNodes)
        CollectPedestrians(scene, node, pedestrians);
    // The sender is asked only when the pedestrian nodes gave no script pedestrian at all. Health
    // plays no part in this choice; it is checked in the loop below.
    if (pedestrians.empty())
        CollectPedestrians(scene, senderId, pedestrians);

    // Looked up afresh each time: a command may set off what removes another pedestrian.
    for (int32_t id : pedestrians)
    {
        kxScriptPed* pedestrian = FindPedestrian(scene, id);
        if (!pedestrian || pedestrian->GetHealth() == 0.0f)
            continue;
        // Looked up through the first pedestrian that has a kind and then kept on the node for
        // later pedestrians and triggers. While the result is null, the lookup is tried again.
        if (!m_actionAnimation && pedestrian->GetKind())
            m_actionAnimation = PedActionAnimation(pedestrian->GetKind()->name, animationName);
        if (m_actionAnimation)
            pedestrian->GetSkeleton()->AttachAnimation(m_actionAnimation);
        if (setPriority)
            pedestrian->SetPriority(targetPriority);

        // Each value is copied whatever its flag says, so the flags travel with the values to tell
        // which of them count.
        kxPedScript script;
        script.setMode = setMode;
        script.mode = scriptMode;
        script.customAnimationOn = setAnimation;
        script.customAnimation = m_actionAnimation;
        script.setHealth = setHealth;
        script.health = health;
        script.setMaxHealth = setMaxHealth;
        script.maxHealth = maxHealth;
        // Asked for each pedestrian rather than once before the loop, as an earlier command may
        // change what the target node reports.
        script.targetId = PedTargetId(scene, targetNode);
        pedestrian->HandleMessage(kxPedScript_TypeId, &script, int32_t(sizeof script), 0);
        m_modified.push_back(id);
    }
    // The links fire even when no pedestrian was found or changed.
    FireOwnLinks(0);
}

void kxModifyPed::Save(kxSerializeSave& writer)
{
    kxWriteStream& stream = writer.GetStream();
    stream.WriteByte(setMode);
    stream.WriteInt32(scriptMode);
    stream.WriteByte(setAnimation);
    writer.WriteString(animationName);
    stream.WriteByte(setHealth);
    stream.WriteFloat(health);
    stream.WriteByte(setMaxHealth);
    stream.WriteFloat(maxHealth);
    writer.WriteRef(targetNode);
    writer.WriteRefList(pedestrianNodes);
    stream.WriteByte(setPriority);
    stream.WriteFloat(targetPriority);
    kxTrigger::Save(writer);
}

void kxModifyPed::Load(kxSerializeLoad& reader)
{
    kxStream& stream = reader.GetStream();
    setMode = stream.ReadByte();
    scriptMode = stream.ReadInt32();
    setAnimation = stream.ReadByte();
    reader.ReadString(animationName);
    setHealth = stream.ReadByte();
    health = stream.ReadFloat();
    setMaxHealth = stream.ReadByte();
    maxHealth = stream.ReadFloat();
    reader.ReadRef(targetNode);
    reader.ReadRefList(pedestrianNodes);
    // A version 11 file has neither field: reading them would eat into the base data. The defaults
    // then stay, and with the flag at 0 the priority is left alone.
    if (reader.GetDataVersion() >= kPriorityVersion)
    {
        setPriority = stream.ReadByte();
        targetPriority = stream.ReadFloat();
    }
    kxTrigger::Load(reader);
    // Health that is not a number would go straight into the pedestrians.
    if (!std::isfinite(health) || !std::isfinite(maxHealth))
        setHealth = setMaxHealth = 0;
    // Clearing the flag is enough, as OnTrigger reads the number only when the flag is set. For
    // health, one bad number switches off both health fields.
    if (!std::isfinite(targetPriority))
        setPriority = 0;
}
