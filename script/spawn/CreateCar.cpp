/*
 * Builds a car, with a rider if one is named, at the node's pose when triggered, provided the
 * place is free and the game may hold another car. OnTrigger builds and tests the car outside the
 * scene, takes the ids, tells the network peers and hands the car to SpawnCar; a peer reaches
 * SpawnCar through OnCreateCarMessage with the host's ids and without the tests. m_placed
 * remembers where the last car built stood, so that later triggers can test the place before
 * building. Spawned cars are kept by id, for answering other nodes and for DestroyNode. A cache
 * shared by the nodes supplies the preview models.
 */
#include "script/spawn/CreateCar.h"

#include "actors/AnimatedDriver.h"
#include "engine/Engine.h"
#include "engine/core/Log.h"
#include "engine/math/ValueChecks.h"
#include "engine/net/NetMessages.h"
#include "engine/net/ServerScene.h"
#include "engine/physics/PhysicsMessages.h"
#include "engine/physics/PhysicsShapes.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Scene.h"
#include "render/MeshInstance.h"
#include "script/MissionHost.h"
#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"
#include "vehicles/Player.h"
#include "vehicles/VehicleDesc.h"
#include "world/game/GameScreen.h"
#include "world/game/GameServices.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <map>
#include <utility>

namespace
{
// The data version from which each field is in the file: read when the version is above it.
constexpr int32_t kHealthGate = 2;
constexpr int32_t kRiderGate = 7;
constexpr int32_t kCarPriorityGate = 10;
constexpr int32_t kSkinGate = 25;
constexpr int32_t kSpotLightGate = 27;
constexpr int32_t kBoostGate = 29; // 30 and later

// The room test looks for vehicle chassis boxes only.
constexpr uint32_t kRoomProbeCollideBits = 0x200;

// Not owned. It is read again at each GetGameCarServices call, so the object must live until
// another pointer or null is set.
const kxCarServices* g_carServices = nullptr;

// Kept until ReleaseCarPreviews; never destroyed at exit, when the video device is gone.
struct PreviewCache
{
    kxVideo* video = nullptr;
    // The key is the catalogue index and the skin index after clamping.
    std::map<std::pair<int32_t, int32_t>, std::unique_ptr<kxStaticMeshInstance>> models;
};
PreviewCache& Previews()
{
    static PreviewCache* cache = new PreviewCache;
    return *cache;
}

// Null for a name that is not in the catalogue. The catalogue owns the description, and OnTrigger
// compares these pointers to tell whether the vehicle is still the same.
const kxVehicleDesc* LookUpVehicle(const kxString& name)
{
    const int32_t index = FindVehicleByName(name, true);
    const auto& catalogue = GetVehicleCatalogue();
    return index >= 0 && index < int32_t(catalogue.size()) ? catalogue[size_t(index)].get() : nullptr;
}
} // namespace

kxCarServices GetGameCarServices()
{
    // Services that were set replace the game's as a whole; the two are not mixed. With neither
    // these nor a game screen the caller gets a default record, which is why HasRoomFor checks for
    // physics.
    if (g_carServices)
        return *g_carServices;
    kxCarServices services;
    if (kxGameScreen* screen = kxGameScreen::Get())
    {
        services.physics = &screen->GetWorld().GetPhysicsWorld();
        services.networkServer = GetMissionHost().GetNetServerScene();
        services.video = screen->GetVideo();
        services.worldParams = &screen->GetWorld();
        services.audio = screen->GetEngine().GetAudio();
        services.effectsGroup = screen->GetServices().GetGameSoundGroup();
        services.explosions = GetMissionHost().GetExplosionPool();
    }
    return services;
}

void SetGameCarServices(const kxCarServices* services)
{
    g_carServices = services;
}

// The model is built at the first request and belongs to the cache: the pointer holds until a
// request comes with another video device or ReleaseCarPreviews is called. Null when there is no
// device, the index is outside the catalogue or the vehicle has no chassis mesh.
kxStaticMeshInstance* GetCarPreviewModel(int32_t catalogueIndex, int32_t skinIndex, kxVideo* video,
                                         kxShaderParams* world)
{
    const auto& catalogue = GetVehicleCatalogue();
    if (!video || catalogueIndex < 0 || catalogueIndex >= int32_t(catalogue.size()))
        return nullptr;
    const kxVehicleDesc& desc = *catalogue[size_t(catalogueIndex)];
    if (desc.chassisMeshes.empty())
        return nullptr;
    PreviewCache& cache = Previews();
    // The cached models were built with the earlier device, so a new one empties the cache.
    if (cache.video != video)
    {
        cache.models.clear();
        cache.video = video;
    }
    const int32_t skinCount = int32_t(desc.skins.size());
    // Clamped before it becomes part of the key, so out-of-range skins share an entry: with 3
    // skins, 5 becomes 2 and -1 becomes 0. Without any skins the index is 0 and the model gets an
    // empty skin name.
    const int32_t skin = skinIndex < 0 ? 0 : std::min(skinIndex, std::max(0, skinCount - 1));
    std::unique_ptr<kxStaticMeshInstance>& model = cache.models[{catalogueIndex, skin}];
    if (!model)
        model = std::make_unique<kxStaticMeshInstance>(video, desc.chassisMeshes[0],
                                                       desc.skins.empty() ? kxString() : desc.skins[size_t(skin)].text);
    // Repeated on each request that brings a world, because a cached model may last have been
    // drawn under a different one.
    if (world)
        model->SetParent(world);
    return model.get();
}

int32_t CarPreviewModelCount()
{
    return int32_t(Previews().models.size());
}

void ReleaseCarPreviews()
{
    Previews().models.clear();
    Previews().video = nullptr;
}

// Ids whose entity has left the scene are dropped from the node's own list first, then the answer
// replaces whatever the query held. The order of making is kept, which matters to
// kxCreateAIDriver: it takes the last id.
void AnswerCreatedSubjects(kxScene* scene, std::vector<int32_t>& created, std::vector<int32_t>& query)
{
    std::erase_if(created, [scene](int32_t id) { return FindEntityInScene(scene, id) == nullptr; });
    query = created;
}

kxCreateCar::kxCreateCar()
{
    RegisterTypeName(kxCreateCarMessage_Type());
}

kxCreateCar::~kxCreateCar() = default;

void kxCreateCar::RegisterNetMessages()
{
    kxNetMessageRule rule;
    rule.typeId = kxCreateCarMessage_TypeId;
    // Equal limits admit exactly one length.
    rule.minSize = rule.maxSize = int32_t(sizeof(kxCreateCarMessage));
    rule.senders = KX_NET_FROM_HOST;
    // Byte offsets of carId and riderId, which follow the 4-byte senderId; these are the two ids
    // the host has newly taken.
    rule.newIdOffsets = {4, 8};
    RegisterNetMessage(rule);
}

void kxCreateCar::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On(kxTriggerPreCache_Type(), [](ThisClass& self) { self.OnPreCache(); });
    map.On(kxTriggerDestroy_Type(), [](ThisClass& self) { self.DestroyNode(); });
    map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
    map.On(kxCreateCarMessage_Type(), [](ThisClass& self, void* payload, int32_t size, int32_t flag) {
        // The size is checked before the copy, so a payload of another length is never read as
        // this message.
        if (size != int32_t(sizeof(kxCreateCarMessage)))
            return;
        kxCreateCarMessage message;
        // Copied into a local instead of cast, so the payload's alignment does not matter.
        std::memcpy(&message, payload, sizeof message);
        self.OnCreateCarMessage(message, flag);
    });
    map.On(kxGetTriggerTarget_Type(), [](ThisClass& self, void* query) {
        AnswerCreatedSubjects(self.GetScene(), self.m_createdCars, *static_cast<std::vector<int32_t>*>(query));
    });
    // The pose answered is the node's own, not that of a car it made, which may have driven away.
    map.On(kxTriggerOrientation_Type(), [](ThisClass& self, kxTriggerOrientationRecord& pose) {
        pose.position = self.position;
        pose.rotation = self.rotation;
    });
    map.On<&ThisClass::OnPreview>(kxTriggerRender_Type());
    map.On<&ThisClass::OnCollisionCull>(kxCollisionCull_Type());
    map.On(kxSerializeLoad_Type(),
           [](ThisClass& self, void* reader) { self.Load(*static_cast<kxSerializeLoad*>(reader)); });
    map.On(kxSerializeSave_Type(),
           [](ThisClass& self, void* writer) { self.Save(*static_cast<kxSerializeSave*>(writer)); });
}

void kxCreateCar::OnTrigger(const int32_t& senderId)
{
    if (!IsEnabledFlag())
        return;
    kxScene* scene = GetScene();
    if (!scene)
        return;
    // A node that Load found unusable is treated like one with an unknown vehicle: it builds
    // nothing, but its links still fire.
    const kxVehicleDesc* desc = m_unusable ? nullptr : LookUpVehicle(carName);
    // The place is tested before a car is built when the node has built one of the vehicle at
    // this pose already: a node triggered again and again where its car still stands builds
    // nothing.
    const bool placeKnown =
        desc && desc == m_placed.desc && position == m_placed.position && rotation == m_placed.rotation;
    // On the first trigger the place is not known, so a car is built to learn where its body
    // stands, then tested. If a second trigger finds that car still there, HasRoomFor fails here
    // and nothing is built. A changed pose or vehicle makes the place unknown again.
    if (desc && (!placeKnown || HasRoomFor(*desc)) && MayMakeCar())
    {
        std::unique_ptr<kxCar> car = MakeCar(*desc);
        // Stored before the room test, which reads the body pose from it, and kept even if this
        // car is then refused, so the next trigger can test without building.
        m_placed = {desc, position, rotation, car->GetChassisBox().GetPosition(),
                    car->GetChassisBox().GetOrientation()};
        // When either test fails the unique_ptr deletes the car, and no id has been taken or
        // message sent.
        if (HasRoomFor(*desc) && FiringMayCreate(GetId(), "kxCreateCar"))
        {
            // Both ids are fixed before the message goes out, so that car and rider have the same
            // ids on every machine.
            const int32_t carId = scene->NextId();
            const int32_t riderId = scene->NextId(); // taken even without a rider, as the peers expect
            if (kxServerScene* server = GetMissionHost().GetNetServerScene())
            {
                kxCreateCarMessage message{senderId, carId, riderId};
                server->SendFrame(GetId(), kxCreateCarMessage_TypeId, &message, int32_t(sizeof message), 0);
            }
            SpawnCar(std::move(car), carId, riderId);
        }
    }
    // The links fire whether or not a car was made.
    FireOwnLinks(0);
}

void kxCreateCar::OnCreateCarMessage(const kxCreateCarMessage& message, int32_t flag)
{
    // Host to peers only: on the host a client's copy is ignored.
    if (flag != 0 && GetMissionHost().GetNetServerScene())
        return;
    kxScene* scene = GetScene();
    // An id already in use means the message is dropped, so the same message arriving twice does
    // not make a second car.
    if (!scene || scene->Find(message.carId) || scene->Find(message.riderId))
        return;
    // The host made its tests; a peer builds what it was told, so the games stay alike.
    const kxVehicleDesc* desc = m_unusable ? nullptr : LookUpVehicle(carName);
    if (desc)
        SpawnCar(MakeCar(*desc), message.carId, message.riderId);
}

// Counts the cars in the whole scene, not just this node's, and leaves out background cars. The
// refusal flag is the one HasRoomFor uses too.
bool kxCreateCar::MayMakeCar()
{
    int32_t missionCars = 0;
    for (const auto& [id, entity] : GetScene()->GetEntities())
        if (entity->GetTypeId() == kxCar::TypeId && !static_cast<const kxCar*>(entity)->IsBackgroundCar())
            ++missionCars;
    return GameMayHoldMore(GetId(), "kxCreateCar", "car", "cars", missionCars, kMaxMissionCars, m_refusalReported);
}

std::unique_ptr<kxCar> kxCreateCar::MakeCar(const kxVehicleDesc& desc)
{
    auto car = std::make_unique<kxCar>(&desc, skinIndex, GetGameCarServices());
    // MayMakeCar counts only cars that are not background cars, so this is what makes the car
    // count towards the limit once it is in the scene.
    car->SetBackgroundCar(false);
    car->SetSpotLightAllowed(spotLightAllowed != 0);
    // Placed already, outside the scene, so that the height it stands at is known.
    car->PlaceAt(position, rotation, kxVector3());
    return car;
}

// Places a box where the car would stand and has the physics world collide it; the pairs come back
// to this node as cull messages, and OnCollisionCull counts the real overlaps in m_roomHits.
// m_placed must already hold the body pose for this vehicle at the node's current pose, which
// OnTrigger sees to. Without physics there is nothing to test against and the answer is yes.
bool kxCreateCar::HasRoomFor(const kxVehicleDesc& desc)
{
    const kxCarServices services = GetGameCarServices();
    if (!services.physics)
        return true;
    // The chassis box where the car built last stood (its body, which the box rides on with an
    // offset), of the size kxCar gives it, scaled.
    const kxVector3 carHalf = desc.boxHalfExtents;
    // Each half size is raised to at least 0.5 before scaling, so a chassis with a half height of
    // 0.3 is tested as 0.5 times kRoomTestScale.
    const kxVector3 half =
        kxVector3(std::max(carHalf.x, 0.5f), std::max(carHalf.y, 0.5f), std::max(carHalf.z, 0.5f)) * kRoomTestScale;
    // The probe is kept between tests and rebuilt only when a vehicle of another size needs it.
    if (!m_roomProbe || m_roomProbe->GetBoxSize() != half)
    {
        m_roomProbe = std::make_unique<kxPhysicsBox>(half);
        // As the owner, this node gets the cull messages for the probe; without that the hits
        // would not be counted.
        m_roomProbe->SetOwner(this);
        m_roomProbe->SetCategoryBits(0);
        m_roomProbe->SetCollideBits(kRoomProbeCollideBits);
        m_roomProbe->AddFlags(kxPhysicsObject::FlagNonSolid | kxPhysicsObject::FlagTestsNonSolid);
    }
    m_roomProbe->SetGeomOffset(desc.boxCentre - kxCar::kCentreOfMass);
    m_roomProbe->SetPosition(m_placed.bodyPosition);
    m_roomProbe->SetOrientation(m_placed.bodyOrientation);
    m_roomHits = 0;
    m_probing = m_roomProbe.get();
    services.physics->CollideObject(m_roomProbe.get());
    m_probing = nullptr;
    if (m_roomHits == 0)
    {
        // A free place rearms the warning, so a node triggered repeatedly at a blocked place logs
        // it once and not at each trigger.
        m_refusalReported = false;
        return true;
    }
    if (!m_refusalReported)
        kxLog::Warning("kxCreateCar: node %d makes no car: its place is taken by another car", GetId());
    m_refusalReported = true;
    return false;
}

void kxCreateCar::OnCollisionCull(kxCollisionCull& cull)
{
    // The probe makes no contact; a pair counts when the boxes really overlap, not only their
    // bounds.
    cull.keep = 0;
    // m_probing is set only during the CollideObject call in HasRoomFor, so pairs reported at
    // another time are not counted.
    if (m_probing && cull.thisObject == m_probing &&
        kxPhysicsWorld::Touches(nullptr, cull.thisObject, cull.otherObject))
        ++m_roomHits;
}

// Shared by the host and its peers; the caller supplies the ids. When Spawn fails the unique_ptr
// deletes the car, and neither a list entry nor a rider is made.
void kxCreateCar::SpawnCar(std::unique_ptr<kxCar> car, int32_t carId, int32_t riderId)
{
    kxMatrix4 turn;
    MatrixFromQuaternion(turn, rotation);
    // The start velocity is given in the node's own frame and turned into the world. The factor
    // also reverses it: 100 along an axis becomes 36 the opposite way.
    const kxVector3 velocity = startVelocity.Rotated(turn) * -0.36f;
    if (!car->Spawn(GetScene(), position, rotation, velocity, carId))
        return;
    kxCar* spawned = car.release(); // the scene holds it; it leaves through Destroy

    spawned->SetMaxHealth(maxHealth);
    spawned->SetHealth(health);
    spawned->SetTargetPriority(targetPriority);
    spawned->SwitchHornSpecial(specialOn != 0);
    spawned->SetLightsOn(headlightsOn != 0);
    spawned->SetAutoGearbox(automaticGearbox != 0);
    spawned->SetGentleContact(gentleContact != 0);
    spawned->SetBoostLevel(boostLevel);
    // Entered only once the car is in the scene, so the list holds no id of a failed spawn.
    m_createdCars.push_back(carId);

    if (riderBody.IsEmpty())
        return;
    std::unique_ptr<kxAnimatedDriver> rider = MakeRider(*spawned, riderBody);
    // The rider leaves the scene with the car, which deletes it.
    if (rider && GetScene()->AddEntityWithId(rider.get(), riderId))
        spawned->SetAttachedEntityId(rider.release()->GetId());
}

// Nodes with the same vehicle and skin draw one shared model, each with its own transform. Without
// a game screen there is no video device, so no model comes back and nothing is drawn.
void kxCreateCar::OnPreview(const kxTriggerRenderPass& pass)
{
    if (m_unusable)
        return;
    kxGameScreen* screen = kxGameScreen::Get();
    kxStaticMeshInstance* model =
        GetCarPreviewModel(FindVehicleByName(carName, false), skinIndex, screen ? screen->GetVideo() : nullptr,
                           screen ? &screen->GetWorld() : nullptr);
    if (!model)
        return;
    kxMatrix4 transform;
    MatrixFromQuaternionAndPosition(transform, rotation, position);
    model->DrawAt(transform, pass.pass, 0);
}

// The car is only constructed, never placed or spawned, and is held until DestroyNode. Nothing is
// built when one is already held or the node has cars on its list.
void kxCreateCar::OnPreCache()
{
    if (!m_createdCars.empty() || m_precacheCar)
        return;
    if (const kxVehicleDesc* desc = LookUpVehicle(carName))
        m_precacheCar = std::make_unique<kxCar>(desc, skinIndex, GetGameCarServices());
}

void kxCreateCar::DestroyNode()
{
    kxScene* scene = GetScene();
    for (int32_t id : m_createdCars)
    {
        kxEntity* entity = FindEntityInScene(scene, id);
        if (!entity || entity->GetTypeId() != kxCar::TypeId)
            continue;
        kxCar* car = static_cast<kxCar*>(entity);
        // A car with a driver is removed by way of the driver; only one without is destroyed
        // directly. The cast gives null for a missing driver, so that case takes the second
        // branch.
        if (kxEntity* driver = dynamic_cast<kxEntity*>(car->GetDriver()))
            driver->Destroy();
        else
            car->Destroy();
    }
    m_createdCars.clear();
    m_precacheCar.reset();
    // Called last, when the lists and the held car have been dealt with, since the node itself is
    // on its way out.
    OnDestroy();
}

// Writes all the fields in the newest layout, in the order Load reads them. automaticGearbox and
// gentleContact are not written.
void kxCreateCar::Save(kxSerializeSave& writer)
{
    kxWriteStream& stream = writer.GetStream();
    writer.WriteString(carName);
    WriteVector(stream, position);
    WriteQuaternion(stream, rotation);
    WriteVector(stream, startVelocity);
    stream.WriteFloat(health);
    stream.WriteFloat(maxHealth);
    stream.WriteByte(specialOn);
    stream.WriteByte(headlightsOn);
    writer.WriteString(riderBody);
    stream.WriteFloat(targetPriority);
    stream.WriteInt32(skinIndex);
    stream.WriteByte(spotLightAllowed);
    stream.WriteFloat(boostLevel);
    kxTrigger::Save(writer);
}

void kxCreateCar::Load(kxSerializeLoad& reader)
{
    kxStream& stream = reader.GetStream();
    const int32_t version = reader.GetDataVersion();
    reader.ReadString(carName);
    position = ReadVector(stream);
    rotation = ReadQuaternion(stream);
    startVelocity = ReadVector(stream);
    // Each field is read only if the data is new enough and otherwise keeps its value. Version 26,
    // for example, brings health, rider, priority and skin, but not the spot light flag or the
    // boost level.
    if (version > kHealthGate)
    {
        health = stream.ReadFloat();
        maxHealth = stream.ReadFloat();
        specialOn = stream.ReadByte();
        headlightsOn = stream.ReadByte();
    }
    if (version > kRiderGate)
        reader.ReadString(riderBody);
    if (version > kCarPriorityGate)
        targetPriority = stream.ReadFloat();
    if (version > kSkinGate)
        skinIndex = stream.ReadInt32();
    if (version > kSpotLightGate)
        spotLightAllowed = stream.ReadByte();
    if (version > kBoostGate)
        boostLevel = stream.ReadFloat();
    kxTrigger::Load(reader);

    // The pose goes into the physics and the renderer, the numbers into the car.
    const float numbers[] = {health, maxHealth, targetPriority, boostLevel};
    // Checked after everything is read, so bad numbers do not upset the stream position for what
    // follows. One value that is not finite, or a rotation that is not a unit quaternion, rules
    // out the whole node: OnTrigger, OnCreateCarMessage and OnPreview all test the flag. Each Load
    // sets it afresh.
    m_unusable = !IsFinite(position) || !IsUnitQuaternion(rotation) || !IsFinite(startVelocity) ||
                 !std::all_of(std::begin(numbers), std::end(numbers), [](float value) { return std::isfinite(value); });
    if (m_unusable)
        kxLog::Warning("kxCreateCar: node %d places its car with numbers that are not usable; it creates no car",
                       GetId());
}
