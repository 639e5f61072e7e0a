/*
 * Builds bosses from a name and a pose through one routine, MakeBoss, shared by host and peers. A
 * trigger passes the limits, takes an id, sends it to the peers and then builds. A peer enters
 * through OnSpawnBossMessage, which applies no limits, since the host did so before sending, and
 * fires no links. The services are gathered afresh for each helicopter or boulder, and the pose
 * check made in Load gates both building and drawing.
 */
#include "script/spawn/SpawnBoss.h"

#include "effects/SharedEffects.h"
#include "effects/particles/ParticleMaker.h"
#include "engine/Engine.h"
#include "engine/core/Log.h"
#include "engine/math/ValueChecks.h"
#include "engine/net/NetMessages.h"
#include "engine/net/ServerScene.h"
#include "engine/scene/Scene.h"
#include "render/Video.h"
#include "script/MissionHost.h"
#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"
#include "vehicles/VehicleDesc.h"
#include "vehicles/bosses/ChopperBoss.h"
#include "vehicles/bosses/RockBoss.h"
#include "world/WorldMessages.h"
#include "world/game/GameScreen.h"
#include "world/game/GameServices.h"
#include "world/game/Tank.h"

#include <cstring>
#include <memory>

namespace
{
// Not owned: the pointer is read at each GetGameBossServices call, so the object must outlive its
// use as the override. Setting null brings back the running game's services.
const kxBossServices* g_bossServices = nullptr;

kxQuaternion ReadRotation(kxStream& stream)
{
    // Separate statements fix the order x, y, z, w; as arguments of one function call the reads
    // could run in any order.
    kxQuaternion q;
    q.x = stream.ReadFloat();
    q.y = stream.ReadFloat();
    q.z = stream.ReadFloat();
    q.w = stream.ReadFloat();
    return q;
}

// The catalogue's "T32", or a random entry; none with an empty catalogue.
const kxVehicleDesc* TankDescription()
{
    const int32_t index = FindVehicleByName(kxString("T32"), true);
    const auto& catalogue = GetVehicleCatalogue();
    return index >= 0 && index < int32_t(catalogue.size()) ? catalogue[size_t(index)].get() : nullptr;
}
} // namespace

kxBossServices GetGameBossServices()
{
    if (g_bossServices)
        return *g_bossServices;
    kxBossServices services;
    kxMissionHost& host = GetMissionHost();
    services.networkServer = host.GetNetServerScene();
    // True on the host (a server scene) and offline (neither server nor client), false on a pure
    // client.
    services.runsLogic = services.networkServer != nullptr || !host.HasNetClient();
    services.rockets = host.GetRocketPool();
    // Without a game screen these members keep their defaults, which is why the boulder branch of
    // MakeBoss tests physics first.
    if (kxGameScreen* screen = kxGameScreen::Get())
    {
        services.physics = &screen->GetWorld().GetPhysicsWorld();
        services.video = screen->GetVideo();
        services.gameParams = &screen->GetParams();
        services.worldParams = &screen->GetWorld();
        services.audio = screen->GetEngine().GetAudio();
        services.effectsGroup = screen->GetServices().GetGameSoundGroup();
    }
    if (kxSharedEffects* effects = kxSharedEffects::Get())
        services.smoke = &effects->GetSmokeMaker();
    return services;
}

void SetGameBossServices(const kxBossServices* services)
{
    g_bossServices = services;
}

kxSpawnBoss::kxSpawnBoss()
{
    RegisterTypeName(kxSpawnBossMessage_Type());
}

void kxSpawnBoss::RegisterNetMessages()
{
    kxNetMessageRule rule;
    rule.typeId = kxSpawnBossMessage_TypeId;
    // Equal bounds admit only messages of exactly 8 bytes.
    rule.minSize = rule.maxSize = int32_t(sizeof(kxSpawnBossMessage));
    rule.senders = KX_NET_FROM_HOST;
    // Byte 4 is where bossId starts, after the four bytes of senderId.
    rule.newIdOffsets = {4};
    RegisterNetMessage(rule);
    RegisterBossNetMessages();
}

void kxSpawnBoss::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
    map.On(kxGetTriggerTarget_Type(), [](ThisClass& self, void* query) {
        // The id is pushed unchecked, so an asker can receive 0 or the id of a boss that has left
        // the scene and has to look it up.
        static_cast<std::vector<int32_t>*>(query)->push_back(self.m_bossId);
    });
    map.On(kxSpawnBossMessage_Type(), [](ThisClass& self, void* payload, int32_t size, int32_t flag) {
        // The size is checked before the copy so that memcpy cannot read past a short payload.
        // Copying also avoids relying on the payload's alignment.
        if (size != int32_t(sizeof(kxSpawnBossMessage)))
            return;
        kxSpawnBossMessage message;
        std::memcpy(&message, payload, sizeof message);
        self.OnSpawnBossMessage(message, flag);
    });
    map.On<&ThisClass::OnNodeView>(kxTriggerRender_Type());
    map.On(kxSerializeLoad_Type(),
           [](ThisClass& self, void* reader) { self.Load(*static_cast<kxSerializeLoad*>(reader)); });
    map.On(kxSerializeSave_Type(),
           [](ThisClass& self, void* writer) { self.Save(*static_cast<kxSerializeSave*>(writer)); });
}

void kxSpawnBoss::OnTrigger(const int32_t& senderId)
{
    if (!IsEnabledFlag())
        return;
    kxScene* scene = GetScene();
    if (!scene)
        return;
    if (MayMakeBoss())
    {
        // The id is taken only once the limits agree, and the same number goes to the peers and to
        // MakeBoss.
        const int32_t bossId = scene->NextId();
        if (kxServerScene* server = GetMissionHost().GetNetServerScene())
        {
            kxSpawnBossMessage message{senderId, bossId};
            server->SendFrame(GetId(), kxSpawnBossMessage_TypeId, &message, int32_t(sizeof message), 0);
        }
        MakeBoss(bossId);
        m_refusalReported = false;
    }
    FireOwnLinks(0);
}

// The names are compared exactly and must stay in step with the branches of MakeBoss. A kind added
// only there would be turned down on the host by MayMakeBoss; one added only here would use up an
// id and a message without making anything.
int32_t kxSpawnBoss::BossTypeId() const
{
    if (bossName == kxString("Tank"))
        return kxTank::TypeId;
    if (bossName == kxString("Chopper"))
        return kxChopperBoss::TypeId;
    if (bossName == kxString("Rock"))
        return kxRockBoss::TypeId;
    return 0;
}

bool kxSpawnBoss::MayMakeBoss()
{
    const int32_t typeId = BossTypeId();
    // An unknown name or an unusable pose is refused without a log line here; Load has already
    // warned about the pose.
    if (typeId == 0 || m_unusable)
        return false;
    // Relies on OnTrigger having checked the scene for null. With eight helicopters held a ninth
    // is refused, yet a boulder can still be made, since only the one type is counted.
    const int32_t held = CountEntitiesOfTypes(*GetScene(), {typeId});
    return GameMayHoldMore(GetId(), "kxSpawnBoss", "boss", "bosses of its kind", held, kMaxMissionBosses,
                           m_refusalReported) &&
           FiringMayCreate(GetId(), "kxSpawnBoss");
}

void kxSpawnBoss::OnSpawnBossMessage(const kxSpawnBossMessage& message, int32_t flag)
{
    // Host to peers only: on the host a client's copy is ignored.
    if (flag != 0 && GetMissionHost().GetNetServerScene())
        return;
    kxScene* scene = GetScene();
    // An id already in the scene is ignored, so a message for boss 40 that arrives twice makes one
    // boss. Zero and negative ids are dropped too.
    if (!scene || message.bossId <= 0 || scene->Find(message.bossId))
        return;
    MakeBoss(message.bossId);
}

void kxSpawnBoss::MakeBoss(int32_t id)
{
    kxScene* scene = GetScene();
    // The pose is tested again because the peer path does not go through MayMakeBoss. m_bossId
    // changes only on success, so a failed build leaves the previous boss as the node's subject.
    if (!scene || m_unusable)
        return;
    if (bossName == kxString("Tank"))
    {
        auto tank = std::make_unique<kxTank>(TankDescription());
        // The scene is given the bare pointer while the unique_ptr still owns the tank, so a
        // refused tank is deleted on return. The two Spawn branches below use the same pattern.
        if (scene->AddEntityWithId(tank.get(), id))
        {
            tank.release(); // the scene holds it; whoever removes it deletes it
            m_bossId = id;
        }
        return;
    }
    const kxBossServices services = GetGameBossServices();
    if (bossName == kxString("Chopper"))
    {
        auto chopper = std::make_unique<kxChopperBoss>(services);
        if (chopper->Spawn(scene, position, rotation, targetNodes, id))
        {
            chopper.release(); // leaves through Destroy (kxGameReset)
            m_bossId = id;
        }
        return;
    }
    if (bossName == kxString("Rock"))
    {
        if (!services.physics)
        {
            kxLog::Warning("kxSpawnBoss: node %d has no physics world to roll its boulder in", GetId());
            return;
        }
        auto rock = std::make_unique<kxRockBoss>(services);
        if (rock->Spawn(scene, position, rotation, id))
        {
            rock.release(); // leaves through Destroy (kxGameReset)
            m_bossId = id;
        }
    }
}

void kxSpawnBoss::OnNodeView(const kxTriggerRenderPass& pass)
{
    (void)pass;
    kxGameScreen* screen = kxGameScreen::Get();
    kxVideo* video = screen ? screen->GetVideo() : nullptr;
    // An unusable position may hold numbers that are not finite, so nothing is drawn from it.
    if (!video || m_unusable)
        return;
    video->DrawLine(position, position + kxVector3{0.0f, 10.0f, 0.0f}, VideoColour{1.0f, 1.0f, 1.0f, 1.0f});
}

// The order of the fields must match Load. Targets are written in the list form, which Load
// expects from kTargetListVersion on.
void kxSpawnBoss::Save(kxSerializeSave& writer)
{
    kxWriteStream& stream = writer.GetStream();
    writer.WriteString(bossName);
    WriteVector(stream, position);
    WriteQuaternion(stream, rotation);
    writer.WriteRef(spareNode);
    writer.WriteRefList(targetNodes);
    kxTrigger::Save(writer);
}

void kxSpawnBoss::Load(kxSerializeLoad& reader)
{
    kxStream& stream = reader.GetStream();
    reader.ReadString(bossName);
    position = ReadVector(stream);
    rotation = ReadRotation(stream);
    reader.ReadRef(spareNode);
    targetNodes.clear();
    // Data of version 28 or lower holds one reference: target 17 becomes the list {17}, and a null
    // reference leaves the list empty.
    if (reader.GetDataVersion() >= kTargetListVersion)
        reader.ReadRefList(targetNodes);
    else
    {
        int32_t target = 0;
        if (reader.ReadRef(target) != 0)
            targetNodes.push_back(target);
    }
    kxTrigger::Load(reader);

    // The pose goes into the physics and the renderer.
    m_unusable = !IsFinite(position) || !IsUnitQuaternion(rotation);
    // The test comes after all fields and the base class are read, so a bad pose does not disturb
    // the reading of the stream. The node stays in the mission and still fires its links when
    // triggered.
    if (m_unusable)
        kxLog::Warning("kxSpawnBoss: node %d places its boss with numbers that are not usable; it makes no boss",
                       GetId());
}
