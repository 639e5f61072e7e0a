/*
 * Building is split from triggering: OnTrigger checks the enabled flag and the limits, picks an id
 * and fills a message, and OnCreatePedMessage builds from it, called directly here or through the
 * message map for a received frame. Load fills the fields and sets m_unusable, which both the
 * building and the preview consult. Each successful build adds its id to m_created, which answers
 * target queries and tells DestroyNode what to remove. The free functions supply what a build
 * needs: services, target id and action animation.
 */
#include "script/create/CreatePed.h"

#include "actors/PedestrianKind.h"
#include "actors/ScriptPed.h"
#include "engine/core/Format.h"
#include "engine/core/Log.h"
#include "engine/files/Stream.h"
#include "engine/math/ValueChecks.h"
#include "engine/net/NetMessages.h"
#include "engine/net/ServerScene.h"
#include "engine/scene/Scene.h"
#include "render/Animation.h"
#include "render/Skeleton.h"
#include "script/MissionHost.h"
#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"
#include "script/spawn/CreateCar.h"

#include <cmath>
#include <cstring>
#include <map>
#include <memory>

namespace
{
// The target priority is in the file from the data version after this one.
constexpr int32_t kPriorityGate = 11;

kxPedServicesSource g_pedServices = nullptr;
} // namespace

void SetScriptPedServices(kxPedServicesSource source)
{
    g_pedServices = source;
}

kxPedServices GetScriptPedServices(kxScene* scene)
{
    // The source is asked again on every call, so a pedestrian gets the services as they are when
    // it is built. A scene set by the source is kept; only an empty one is replaced by the
    // caller's.
    kxPedServices services = g_pedServices ? g_pedServices() : kxPedServices();
    if (!services.scene)
        services.scene = scene;
    return services;
}

int32_t PedTargetId(kxScene* scene, int32_t nodeId)
{
    std::vector<int32_t> subjects;
    // A failed query and an empty list both give 0. With subjects 5, 9 and 12 the result is 12.
    return GetTriggerTargets(scene, nodeId, subjects, 0) && !subjects.empty() ? subjects.back() : 0;
}

kxAnimation* PedActionAnimation(const kxString& kindName, const kxString& name)
{
    if (name.IsEmpty())
        return nullptr;
    // Never freed: pedestrians hold the animations by pointer for as long as they walk.
    static auto* loaded = new std::map<kxString, std::unique_ptr<kxAnimation>>;
    const kxString path = FormatWide("Pedestrians\\%s\\%s", kindName, name);
    // Indexing the map inserts an empty entry on first use, and the reference lets the lines below
    // fill it in place. The full path is the key, so nodes naming the same kind and animation
    // share one object.
    std::unique_ptr<kxAnimation>& animation = (*loaded)[path];
    if (!animation)
        animation = std::make_unique<kxAnimation>(path, true);
    return animation.get();
}

kxCreatePed::kxCreatePed()
{
    RegisterTypeName(kxCreatePedMessage_Type());
}

void kxCreatePed::RegisterNetMessages()
{
    kxNetMessageRule rule;
    rule.typeId = kxCreatePedMessage_TypeId;
    rule.minSize = rule.maxSize = int32_t(sizeof(kxCreatePedMessage));
    rule.senders = KX_NET_FROM_HOST;
    // Offset 4 is where pedestrianId sits, after the four bytes of senderId. Reordering the
    // message's fields means changing this too.
    rule.newIdOffsets = {4};
    RegisterNetMessage(rule);
}

void kxCreatePed::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On(kxTriggerDestroy_Type(), [](ThisClass& self) { self.DestroyNode(); });
    map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
    map.On(kxGetTriggerTarget_Type(), [](ThisClass& self, void* query) {
        AnswerCreatedSubjects(self.GetScene(), self.m_created, *static_cast<std::vector<int32_t>*>(query));
    });
    map.On(kxTriggerOrientation_Type(), [](ThisClass& self, kxTriggerOrientationRecord& pose) {
        pose.position = self.position;
        pose.rotation = self.rotation;
    });
    map.On<&ThisClass::OnPreview>(kxTriggerRender_Type());
    map.On(kxCreatePedMessage_Type(), [](ThisClass& self, void* payload, int32_t size, int32_t flag) {
        // The size is checked before the copy, so a payload of 7 or 9 bytes is dropped and memcpy
        // reads exactly the 8 it needs. Copying into a local also avoids relying on the payload's
        // alignment.
        if (size != int32_t(sizeof(kxCreatePedMessage)))
            return;
        kxCreatePedMessage message;
        std::memcpy(&message, payload, sizeof message);
        self.OnCreatePedMessage(message, flag);
    });
    map.On(kxSerializeLoad_Type(),
           [](ThisClass& self, void* reader) { self.Load(*static_cast<kxSerializeLoad*>(reader)); });
    map.On(kxSerializeSave_Type(),
           [](ThisClass& self, void* writer) { self.Save(*static_cast<kxSerializeSave*>(writer)); });
}

void kxCreatePed::OnTrigger(const int32_t& senderId)
{
    // A disabled node also leaves its links unfired, unlike one that is refused by a limit below.
    if (!IsEnabledFlag())
        return;
    kxScene* scene = GetScene();
    if (!scene)
        return;
    const int32_t held = CountEntitiesOfTypes(*scene, {kxScriptPed::TypeId});
    if (!GameMayHoldMore(GetId(), "kxCreatePed", "pedestrian", "pedestrians", held, kMaxMissionPedestrians,
                         m_refusalReported) ||
        !FiringMayCreate(GetId(), "kxCreatePed"))
    {
        FireOwnLinks(0);
        return;
    }
    const kxCreatePedMessage message{senderId, scene->NextId()};
    // Flag 0 marks the local call and lets it past the host check in OnCreatePedMessage. The same
    // message then goes to the peers, so the id has to be chosen before anything is built.
    OnCreatePedMessage(message, 0);
    m_refusalReported = false;
    if (kxServerScene* server = GetMissionHost().GetNetServerScene())
        server->SendFrame(GetId(), kxCreatePedMessage_TypeId, &message, int32_t(sizeof message), 0);
    FireOwnLinks(0);
}

void kxCreatePed::OnCreatePedMessage(const kxCreatePedMessage& message, int32_t flag)
{
    // Host to peers only: on the host a client's copy is ignored.
    if (flag != 0 && GetMissionHost().GetNetServerScene())
        return;
    kxScene* scene = GetScene();
    // An id that is already in the scene ends the build, so a repeated message makes neither a
    // second pedestrian nor a second entry in m_created.
    if (!scene || m_unusable || scene->Find(message.pedestrianId))
        return;
    const kxPedestrianKindPtr kind = FindPedestrianKind(kindName);
    if (!kind)
        return;
    // Once found, the animation stays with the node, and a later change of animationName does not
    // replace it. The folder comes from the name of the kind that was found, not from the node's
    // own kindName.
    if (!m_actionAnimation)
        m_actionAnimation = PedActionAnimation(kind->name, animationName);

    auto pedestrian = std::make_unique<kxScriptPed>(GetScriptPedServices(scene), kind);
    if (m_actionAnimation)
        pedestrian->GetSkeleton()->AttachAnimation(m_actionAnimation);
    // The target is resolved once per build; a later change in the target node's subjects does not
    // reach this pedestrian through here.
    const int32_t targetId = PedTargetId(scene, targetNode);
    pedestrian->SetPosition(position);
    pedestrian->SetRotation(rotation);
    // The pose is set before this call so that the pedestrian enters the scene already in place.
    // If the add fails, the unique_ptr still owns the object and deletes it; release must
    // therefore stay after the check.
    if (!scene->AddEntityWithId(pedestrian.get(), message.pedestrianId))
        return;
    kxScriptPed* added = pedestrian.release(); // the scene holds it; it leaves through Destroy
    added->SetPriority(targetPriority);

    // The command is handed over after the add, when the pedestrian is already in the scene under
    // its id. With an empty animation name customAnimation is null while customAnimationOn is
    // still 1.
    kxPedScript script;
    script.setMode = 1;
    script.mode = scriptMode;
    script.customAnimationOn = 1;
    script.customAnimation = m_actionAnimation;
    script.setHealth = 1;
    script.health = health;
    script.setMaxHealth = 1;
    script.maxHealth = maxHealth;
    script.targetId = targetId;
    added->HandleMessage(kxPedScript_TypeId, &script, int32_t(sizeof script), 0);
    m_created.push_back(message.pedestrianId);
}

void kxCreatePed::OnPreview(const kxTriggerRenderPass& pass)
{
    if (m_unusable || PedestrianKinds().empty())
        return;
    if (const kxPedestrianKindPtr kind = FindPedestrianKind(kindName))
    {
        kxMatrix4 transform;
        MatrixFromQuaternionAndPosition(transform, rotation, position);
        kind->DrawPreview(transform, pass.pass);
    }
}

void kxCreatePed::DestroyNode()
{
    kxScene* scene = GetScene();
    // Ids are kept instead of pointers because a pedestrian can leave the scene before its node
    // does; such an id is simply not found and is skipped.
    for (int32_t id : m_created)
        if (kxEntity* pedestrian = FindEntityInScene(scene, id))
            pedestrian->Destroy();
    m_created.clear();
    OnDestroy();
}

void kxCreatePed::Save(kxSerializeSave& writer)
{
    kxWriteStream& stream = writer.GetStream();
    writer.WriteString(kindName);
    WriteVector(stream, position);
    WriteQuaternion(stream, rotation);
    stream.WriteInt32(scriptMode);
    writer.WriteString(animationName);
    stream.WriteFloat(health);
    stream.WriteFloat(maxHealth);
    writer.WriteRef(targetNode);
    stream.WriteFloat(targetPriority);
    kxTrigger::Save(writer);
}

void kxCreatePed::Load(kxSerializeLoad& reader)
{
    kxStream& stream = reader.GetStream();
    reader.ReadString(kindName);
    position = ReadVector(stream);
    rotation = ReadQuaternion(stream);
    scriptMode = stream.ReadInt32();
    reader.ReadString(animationName);
    health = stream.ReadFloat();
    maxHealth = stream.ReadFloat();
    reader.ReadRef(targetNode);
    // A file of version 11 has no priority, so the field keeps its default of 0.35; version 12 is
    // the first that is read. Reading it from an older file would consume bytes of the kxTrigger
    // part that follows.
    if (reader.GetDataVersion() > kPriorityGate)
        targetPriority = stream.ReadFloat();
    kxTrigger::Load(reader);

    // The check comes after the last read, so bad numbers do not leave the stream half read. The
    // node stays in the graph and still fires its links when triggered.
    m_unusable = !IsFinite(position) || !IsUnitQuaternion(rotation) || !std::isfinite(health) ||
                 !std::isfinite(maxHealth) || !std::isfinite(targetPriority);
    if (m_unusable)
        kxLog::Warning("kxCreatePed: node %d places its pedestrian with numbers that are not usable; it creates no "
                       "pedestrian",
                       GetId());
}
