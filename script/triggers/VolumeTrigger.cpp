/*
 * Turns a trigger message into sphere detectors in the scene, then relays what those detectors
 * report. Messages reach the handlers through the map: a trigger collects the ids to watch and
 * opens the volumes, and each detector is given this node's id as its receiver, so its enter and
 * leave reports come back here and go out along the matching link list. Detectors are remembered
 * by id alone, so every use has to look them up in the scene again. The rest answers position
 * queries, draws the markers and streams the node's settings.
 */
#include "script/triggers/VolumeTrigger.h"

#include "effects/EntityDetector.h"
#include "engine/scene/FrameMessages.h"
#include "engine/scene/Scene.h"
#include "render/MeshInstance.h"
#include "script/MissionHost.h"
#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"
#include "script/Trigger.h"
#include "world/EntityQueries.h"
#include "world/WorldMessages.h"
#include "world/game/GameScreen.h"

#include <algorithm>
#include <cstring>

void kxVolumeTrigger::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnTriggerDestroy>(kxTriggerDestroy_Type());
    map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
    map.On<&ThisClass::OnGetTargets>(kxGetTriggerTarget_Type());
    map.On<&ThisClass::OnTriggerOrientation>(kxTriggerOrientation_Type());
    map.On<&ThisClass::OnVolumeEnter>(kxVolumeEnter_Type());
    map.On<&ThisClass::OnVolumeLeave>(kxVolumeLeave_Type());
    map.On<&ThisClass::OnNodeView>(kxTriggerRender_Type());
    map.On(kxSerializeLoad_Type(),
           [](ThisClass& self, void* reader) { self.Load(*static_cast<kxSerializeLoad*>(reader)); });
    map.On(kxSerializeSave_Type(),
           [](ThisClass& self, void* writer) { self.Save(*static_cast<kxSerializeSave*>(writer)); });
}

void kxVolumeTrigger::OnTrigger(const int32_t& senderId)
{
    if (!enabled)
        return;
    kxScene* scene = GetScene();

    // 1. What the volumes watch.
    std::vector<int32_t> watched;
    // Targets of all watch nodes gather in one list, which every volume opened by this firing
    // shares.
    for (int32_t node : watchNodes)
        GetTriggerTargets(scene, node, watched, 0);
    // The test is on the node list, not on what it yielded: watch nodes that report nothing leave
    // the list empty and do not bring the sender in.
    if (watchNodes.empty())
        GetTriggerTargets(scene, senderId, watched, 0);

    // 2. and 3. One volume per follow node with a subject, or one fixed volume.
    kxPhysicsWorld* physics = GetMissionHost().GetPhysicsWorld();
    if (followNodes.empty())
    {
        OpenVolume(physics, 0, watched);
        return;
    }
    for (int32_t node : std::vector<int32_t>(followNodes))
    {
        std::vector<int32_t> subjects;
        GetTriggerTargets(scene, node, subjects, 0);
        // With subjects 12 and 40 the volume is anchored to 40; a node without subjects opens
        // none.
        if (!subjects.empty())
            OpenVolume(physics, subjects.back(), watched);
    }
}

void kxVolumeTrigger::OpenVolume(kxPhysicsWorld* physics, int32_t anchorId, const std::vector<int32_t>& watched)
{
    kxScene* scene = GetScene();
    // The order matters: the scene is checked before it is dereferenced for the count, and the
    // per-firing check is reached only when the game-wide one has passed. The count covers the
    // detectors of the whole scene, not just this node's.
    if (!scene ||
        !GameMayHoldMore(GetId(), "kxVolumeTrigger", "volume", "volumes",
                         CountEntitiesOfTypes(*scene, {kxEntityDetector::TypeId}), kMaxMissionVolumes,
                         m_refusalReported) ||
        !FiringMayCreate(GetId(), "kxVolumeTrigger"))
        return;
    // Cleared only after both checks pass, so a later refusal is logged again.
    m_refusalReported = false;
    auto* detector = new kxEntityDetector(physics, anchorId, position, radius, autoDestroy, watched);
    detector->SetReceiverId(GetId());
    GetScene()->AddEntity(detector);
    m_detectors.push_back(detector->GetId());
}

void kxVolumeTrigger::OnGetTargets(void* list)
{
    kxScene* scene = GetScene();
    // Ids of vanished detectors are dropped only here, so between queries the list can still hold
    // them. The caller's list is then overwritten, not extended.
    std::erase_if(m_detectors, [scene](int32_t id) { return FindEntityInScene(scene, id) == nullptr; });
    *static_cast<std::vector<int32_t>*>(list) = m_detectors;
}

void kxVolumeTrigger::OnTriggerOrientation(kxTriggerOrientationRecord& record)
{
    // The rotation stays as the asker preset it.
    record.position = position;
}

std::vector<kxVector3> kxVolumeTrigger::GetMarkerPlaces() const
{
    if (followNodes.empty())
        return {position};
    std::vector<kxVector3> places;
    for (int32_t node : followNodes)
    {
        kxEntity* follow = FindEntityInScene(GetScene(), node);
        kxTriggerOrientationRecord pose;
        // Preset to the origin without rotation, because a node may fill in only part of the
        // record, as this class does.
        pose.position = {0.0f, 0.0f, 0.0f};
        pose.rotation = {0.0f, 0.0f, 0.0f, 1.0f};
        if (!follow || !follow->HandleMessage(kxTriggerOrientation_Type().id, &pose, int32_t(sizeof pose), 0))
            continue;
        kxMatrix4 frame;
        MatrixFromQuaternionAndPosition(frame, pose.rotation, pose.position);
        // The position is an offset in the node's frame: (0, 0, 5) under an unrotated node at
        // (100, 0, 0) gives (100, 0, 5).
        places.push_back(position.Transform(frame));
    }
    return places;
}

void kxVolumeTrigger::OnNodeView(const kxRenderPass& pass)
{
    if (!m_marker)
    {
        // Weak, so that this static does not itself keep the mesh alive.
        static std::weak_ptr<kxStaticMeshInstance> shared;
        m_marker = shared.lock();
        kxGameScreen* screen = kxGameScreen::Get();
        kxVideo* video = screen ? screen->GetVideo() : nullptr;
        if (!m_marker && video)
        {
            m_marker = std::make_shared<kxStaticMeshInstance>(video, kxString("Models\\UnitSphere.KXM"), kxString());
            m_marker->SetParent(&screen->GetWorld());
            shared = m_marker;
        }
        // Without a video device nothing is drawn, and the next call tries again.
        if (!m_marker)
            return;
    }
    for (const kxVector3& place : GetMarkerPlaces())
    {
        kxMatrix4 transform = kxMatrix4::Identity;
        transform.m[0][0] = transform.m[1][1] = transform.m[2][2] = radius;
        transform.m[3][0] = place.x;
        transform.m[3][1] = place.y;
        transform.m[3][2] = place.z;
        m_marker->DrawAt(transform, pass.pass, 0);
    }
}

void kxVolumeTrigger::OnVolumeEnter(const kxVolumeEnter& report)
{
    Forward(enterLinks, kxVolumeEnter_Type().id, &report);
}

void kxVolumeTrigger::OnVolumeLeave(const kxVolumeLeave& report)
{
    Forward(leaveLinks, kxVolumeLeave_Type().id, &report);
}

void kxVolumeTrigger::Forward(const std::vector<int32_t>& links, int32_t messageType, const void* report)
{
    // Copies: a link's handler may take this node, or the report's sender, away.
    const std::vector<int32_t> targets = links;
    // Fetched before the loop, which then uses only locals and stays valid if a handler destroys
    // this node.
    kxScene* scene = GetScene();
    uint8_t payload[8];
    std::memcpy(payload, report, sizeof(payload));
    for (int32_t id : targets)
    {
        // Looked up at its turn, since an earlier handler may have removed it.
        kxEntity* node = FindEntityInScene(scene, id);
        if (!node)
            continue;
        // A fresh copy for each target, so changes one handler makes to the message do not reach
        // the next.
        uint8_t copy[8];
        std::memcpy(copy, payload, sizeof(copy));
        node->HandleMessage(messageType, copy, sizeof(copy), 0);
    }
}

// The fields carry no tags, so Load must read them in exactly this order and with these sizes. The
// enabled flag and the open detectors are not written.
void kxVolumeTrigger::Save(kxSerializeSave& writer)
{
    kxWriteStream& stream = writer.GetStream();
    stream.WriteInt32(shape);
    stream.WriteFloat(position.x);
    stream.WriteFloat(position.y);
    stream.WriteFloat(position.z);
    stream.WriteFloat(radius);
    stream.WriteByte(autoDestroy);
    stream.Write(nodeBox, sizeof(nodeBox));
    writer.WriteRefList(enterLinks);
    writer.WriteRefList(leaveLinks);
    writer.WriteRefList(watchNodes);
    writer.WriteRefList(followNodes);
}

void kxVolumeTrigger::Load(kxSerializeLoad& reader)
{
    kxStream& stream = reader.GetStream();
    shape = stream.ReadInt32();
    position.x = stream.ReadFloat();
    position.y = stream.ReadFloat();
    position.z = stream.ReadFloat();
    radius = stream.ReadFloat();
    autoDestroy = stream.ReadByte();
    stream.ReadBytes(nodeBox, sizeof(nodeBox));
    reader.ReadRefList(enterLinks);
    reader.ReadRefList(leaveLinks);
    reader.ReadRefList(watchNodes);
    reader.ReadRefList(followNodes);
}
