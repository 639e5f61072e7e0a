#include "script/triggers/ScriptClean.h"

#include "engine/core/Format.h"
#include "engine/files/Stream.h"
#include "engine/net/NetMessages.h"
#include "engine/net/ServerScene.h"
#include "engine/scene/Scene.h"
#include "script/MissionHost.h"
#include "script/NodeFactory.h"
#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"

#include <algorithm>

// --- kxScriptClean ---

void kxScriptClean::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
    map.On(kxSerializeLoad_Type(),
           [](ThisClass& self, void* reader) { self.Load(*static_cast<kxSerializeLoad*>(reader)); });
    map.On(kxSerializeSave_Type(),
           [](ThisClass& self, void* writer) { self.Save(*static_cast<kxSerializeSave*>(writer)); });
}

void kxScriptClean::OnTrigger(const int32_t& senderId)
{
    // Reached again through its own links (a ring back to it), a clean would raise the broadcast
    // depth twice and lower it once: it cleans once.
    if (!IsEnabledFlag() || m_cleaning)
        return;
    // Senders 0 and 1 select one phase only when they are the host's replicated triggers, which
    // reach a network client. Anywhere else a trigger without a sender (a root node) runs both,
    // so that the raised broadcast depth is always lowered again.
    const bool replicated = GetMissionHost().HasNetClient() && !GetMissionHost().GetNetServerScene();
    const bool phaseA = !replicated || senderId != kPhaseB;
    const bool phaseB = !replicated || senderId != kPhaseA;
    // 1. to 2.
    ReplicateTrigger(GetId(), kPhaseA);
    if (phaseA)
        RunPhaseA();
    // 3. The linked nodes (a script link loads the next mission); they survive phase A. While
    // phase A holds the depth raised this node outlives them whatever they do.
    const bool deletionsWait = m_depthRaised;
    m_cleaning = true;
    if (!FireOwnLinks(0) && !deletionsWait)
        return; // a linked node took this one away
    m_cleaning = false;
    // 4. to 5.
    ReplicateTrigger(GetId(), kPhaseB);
    if (phaseB)
        RunPhaseB();
}

void kxScriptClean::RunPhaseA()
{
    kxScene* scene = GetMissionHost().GetGameScene();
    // a. The world and everything in it back to the start (cars, drivers, effects leave).
    if (cleanWorld)
    {
        uint8_t newMission = 1;
        if (kxScene* own = GetScene())
            own->Broadcast(kxGameReset_Type().id, &newMission, sizeof(newMission), 0);
    }
    if (!scene)
        return;
    // b. What answers kxTriggerDestroy: the nodes of the running mission.
    if (removeNodes)
    {
        std::vector<kxEntity*> found;
        scene->CollectEntities(found, kxTriggerDestroy_Type().id);
        for (kxEntity* entity : found)
            m_collected.push_back(entity->GetId());
    }
    // c. Every removal from here on waits until phase B has run.
    scene->BeginBroadcast();
    m_depthRaised = true;
    // d. All but this node and the nodes it links to.
    const std::vector<int32_t>& links = GetLinks();
    for (int32_t id : m_collected)
    {
        if (id == GetId() || std::find(links.begin(), links.end(), id) != links.end())
            continue;
        uint8_t destroy = 0;
        if (kxEntity* entity = FindEntityInScene(scene, id))
            entity->HandleMessage(kxTriggerDestroy_Type().id, &destroy, sizeof(destroy), 0);
    }
}

void kxScriptClean::RunPhaseB()
{
    kxScene* scene = GetMissionHost().GetGameScene();
    const std::vector<int32_t> links = GetLinks();
    // a. The linked nodes.
    for (int32_t id : m_collected)
    {
        if (id == GetId() || std::find(links.begin(), links.end(), id) == links.end())
            continue;
        uint8_t destroy = 0;
        if (kxEntity* entity = FindEntityInScene(scene, id))
            entity->HandleMessage(kxTriggerDestroy_Type().id, &destroy, sizeof(destroy), 0);
    }
    // b. and c. This node, and the removals carried out once the depth is back.
    const bool lower = m_depthRaised;
    m_depthRaised = false;
    if (removeNodes)
    {
        uint8_t destroy = 0;
        HandleMessage(kxTriggerDestroy_Type().id, &destroy, sizeof(destroy), 0);
    }
    // The node may be gone (its deletion waits for the depth, but nothing of it is read now).
    if (lower && scene)
        scene->EndBroadcast();
}

void kxScriptClean::Save(kxSerializeSave& writer)
{
    kxWriteStream& stream = writer.GetStream();
    stream.WriteByte(cleanWorld);
    stream.WriteByte(removeNodes);
    kxTrigger::Save(writer);
}

void kxScriptClean::Load(kxSerializeLoad& reader)
{
    kxStream& stream = reader.GetStream();
    cleanWorld = stream.ReadByte();
    removeNodes = stream.ReadByte();
    kxTrigger::Load(reader);
}

// --- kxScriptLink ---

void kxScriptLink::RegisterNetMessages()
{
    RegisterNetMessage(kxScriptLinkMessage_Type().id, sizeof(kxScriptLinkRecord), KX_NET_FROM_HOST);
}

void kxScriptLink::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
    map.On<&ThisClass::OnLinkMessage>(kxScriptLinkMessage_Type());
    map.On(kxSerializeLoad_Type(),
           [](ThisClass& self, void* reader) { self.Load(*static_cast<kxSerializeLoad*>(reader)); });
    map.On(kxSerializeSave_Type(),
           [](ThisClass& self, void* writer) { self.Save(*static_cast<kxSerializeSave*>(writer)); });
}

void kxScriptLink::OnTrigger(const int32_t& senderId)
{
    if (!IsEnabledFlag())
        return;
    kxMissionHost& host = GetMissionHost();
    // 1. The peers number the new nodes from the host's counter.
    if (kxServerScene* server = host.GetNetServerScene())
    {
        kxScriptLinkRecord record;
        record.nextId = GetScene() ? GetScene()->GetNextIdCounter() : server->GetNextIdCounter();
        record.senderId = senderId;
        server->SendFrame(GetId(), kxScriptLinkMessage_Type().id, &record, sizeof(record), 0);
    }
    // 2. and 3.
    LoadLinkedScript(FormatWide("Scripts\\%s.kxScript", scriptName));
    FireOwnLinks(0);
}

void kxScriptLink::OnLinkMessage(const kxScriptLinkRecord& record)
{
    // The host's ids count up from 1000 in the lower half; anything else would number the new
    // nodes over the client's own top-half ids.
    if (record.nextId <= 0)
    {
        RefusePeerFrame("script link numbering outside the host's ids");
        return;
    }
    // The linked script's nodes are made in this node's scene, the game's: numbered as the
    // host numbered them.
    kxScene* client = GetMissionHost().GetNetClientScene();
    kxScene* scene = GetScene();
    for (kxScene* numbering : {client, scene})
        if (numbering)
            numbering->SetNextIdCounter(record.nextId);
    int32_t sender = record.senderId;
    HandleMessage(kxTriggerMessage_Type().id, &sender, sizeof(sender), 0);
    // Ids the client hands out itself carry the top bit, clear of the host's.
    for (kxScene* numbering : {client, scene})
        if (numbering)
            numbering->SetNextIdCounter(static_cast<int32_t>(0x80000000u));
}

void kxScriptLink::Save(kxSerializeSave& writer)
{
    writer.WriteString(scriptName);
    kxTrigger::Save(writer);
}

void kxScriptLink::Load(kxSerializeLoad& reader)
{
    reader.ReadString(scriptName);
    kxTrigger::Load(reader);
}
