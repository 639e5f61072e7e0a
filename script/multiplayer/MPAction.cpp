/*
 * Delivers a small action record on the host and on its peers. OnTrigger fills the record once,
 * offers it to each receiver node, and falls back to that node's subjects when the node does not
 * take it; SendToPeers repeats each delivery over the network. RegisterNetMessages tells the
 * transport the record's size and direction.
 */
#include "script/multiplayer/MPAction.h"

#include "engine/files/Stream.h"
#include "engine/net/NetMessages.h"
#include "engine/net/ServerScene.h"
#include "engine/scene/Scene.h"
#include "script/MissionHost.h"
#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"

namespace
{
// Without a server scene nothing is sent, and OnTrigger still delivers the record on this machine.
void SendToPeers(int32_t target, kxMPActionRecord& record)
{
    if (kxServerScene* server = GetMissionHost().GetNetServerScene())
        server->SendFrame(target, kxMPActionMessage_Type().id, &record, sizeof(record), 0);
}
} // namespace

void kxMPAction::RegisterNetMessages()
{
    RegisterNetMessage(kxMPActionMessage_Type().id, sizeof(kxMPActionRecord), KX_NET_FROM_HOST);
}

void kxMPAction::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
    map.On(kxSerializeLoad_Type(),
           [](ThisClass& self, void* reader) { self.Load(*static_cast<kxSerializeLoad*>(reader)); });
    map.On(kxSerializeSave_Type(),
           [](ThisClass& self, void* writer) { self.Save(*static_cast<kxSerializeSave*>(writer)); });
}

void kxMPAction::OnTrigger(const int32_t& senderId)
{
    if (!IsEnabledFlag())
        return;
    kxScene* scene = GetScene();
    kxMPActionRecord record;
    record.action = action;
    record.value = value;
    std::vector<int32_t> subjects;
    // Without a subject node, or when it reports nothing, subjectId keeps its default of 0.
    if (subjectNode && GetTriggerTargets(scene, subjectNode, subjects, 0) && !subjects.empty())
        record.subjectId = subjects.back();

    const std::vector<int32_t> receivers = targets.empty() ? std::vector<int32_t>{senderId} : targets;
    for (int32_t id : receivers)
    {
        kxEntity* target = FindEntityInScene(scene, id);
        if (!target)
            continue;
        // The handler gets a copy, so what it writes there does not change the record sent to the
        // peers.
        kxMPActionRecord copy = record;
        // The return value decides the route: a node that takes the message ends the work for this
        // receiver, and its subjects are not asked for.
        if (target->HandleMessage(kxMPActionMessage_Type().id, &copy, sizeof(copy), 0))
        {
            SendToPeers(id, record);
            continue;
        }
        std::vector<int32_t> targetSubjects;
        GetTriggerTargets(scene, id, targetSubjects, 0);
        for (int32_t subject : targetSubjects)
        {
            // Sent before the local lookup, so the peers get the record even for a subject that is
            // not in the scene here.
            SendToPeers(subject, record);
            if (kxEntity* entity = FindEntityInScene(scene, subject))
            {
                // Filled again for each subject, since the one before may have written into it.
                copy = record;
                entity->HandleMessage(kxMPActionMessage_Type().id, &copy, sizeof(copy), 0);
            }
        }
    }
    FireOwnLinks(0);
}

void kxMPAction::Save(kxSerializeSave& writer)
{
    kxWriteStream& stream = writer.GetStream();
    if (writer.GetDataVersion() >= kTargetListGate)
        writer.WriteRefList(targets);
    else
        writer.WriteRef(targets.empty() ? 0 : targets.front());
    writer.WriteRef(subjectNode);
    stream.WriteInt32(action);
    stream.WriteInt32(value);
    kxTrigger::Save(writer);
}

void kxMPAction::Load(kxSerializeLoad& reader)
{
    kxStream& stream = reader.GetStream();
    targets.clear();
    if (reader.GetDataVersion() >= kTargetListGate)
        reader.ReadRefList(targets);
    else
    {
        int32_t one = 0;
        // Added only when the reference was read, so targets can stay empty and the node then
        // falls back to its sender.
        if (reader.ReadRef(one))
            targets.push_back(one);
    }
    subjectNode = 0;
    reader.ReadRef(subjectNode);
    action = stream.ReadInt32();
    value = stream.ReadInt32();
    kxTrigger::Load(reader);
}
