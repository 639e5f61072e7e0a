/*
 * Moves a fixed stock of cars between the node and the scene: driven cars on road nodes near the
 * viewers, and parked cars at fixed slots. Loading builds the sets; after a trigger each update
 * rebuilds the viewer list, takes back distant traffic cars, tries to place one if too few are
 * out, then updates the parked slots from the same list. When a net server scene exists,
 * placements and removals also go out as records, and the record handlers repeat those moves on
 * the receiving side. A traffic car is placed there by its pool index, so the order of the pool
 * matters.
 */
#include "script/spawn/SpawnTraffic.h"

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/net/NetMessages.h"
#include "engine/net/ServerScene.h"
#include "engine/physics/PhysicsMessages.h"
#include "engine/scene/Scene.h"
#include "script/MissionHost.h"
#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"
#include "script/TriggerMessages.h"
#include "script/spawn/CreateCar.h"
#include "vehicles/Car.h"
#include "vehicles/EntityKilled.h"
#include "vehicles/Player.h"
#include "vehicles/VehicleDesc.h"
#include "vehicles/drivers/TrafficDriver.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr uint32_t kTrafficProbeCollideBits = 0x200;
constexpr float kTrafficProbeScale = 1.5f; // times the vehicle's half-size length
// Start value for the nearest squared distance, equal to 100000 units squared. With no viewer it
// stays, so with a smaller keepRadius parked cars leave the scene and none enters.
constexpr float kNoViewer = 10000000000.0f;
constexpr bool kThinSpawnTries = true; // the traffic graph's pick: a third as many tries as nodes
const kxVector3 kPeerPlaceVelocity(0.0f, 0.0f, -50.0f);

// One step of the parked cars' generator: its state, as a non-negative draw.
int64_t NextParkedDraw(uint32_t& state)
{
    // Unsigned arithmetic wraps at 32 bits, so equal states give equal draws on every machine.
    // Widening to 64 bits comes before llabs because the lowest int32 has no positive counterpart
    // in 32 bits. From state 0 the first draw is 1013904223, which picks entry 3 of a list of 10.
    state = state * 1664525u + 1013904223u;
    return std::llabs(int64_t(int32_t(state)));
}

// A record from the host (or the node's own): a peer's copy reaching the host is not followed.
template <class Record, void (kxSpawnTraffic::*Handler)(const Record&)>
void FollowRecord(kxSpawnTraffic& self, void* payload, int32_t size, int32_t flag)
{
    // Only a payload of exactly the record's size gets through. A flag of 0 passes on the host as
    // well; a nonzero flag is dropped there.
    if (size != int32_t(sizeof(Record)) || (flag != 0 && GetMissionHost().GetNetServerScene()))
        return;
    Record record;
    std::memcpy(&record, payload, sizeof record);
    (self.*Handler)(record);
}

template <class Record>
void SendToPeers(int32_t nodeId, int32_t typeId, const Record& record)
{
    // Without a server scene nothing is sent, so callers need not ask whether this machine hosts.
    if (kxServerScene* server = GetMissionHost().GetNetServerScene())
        server->SendFrame(nodeId, typeId, &record, int32_t(sizeof record), 0);
}

float CarProbeRadius(const kxCar& car)
{
    return kTrafficProbeScale * std::sqrt(car.GetDesc()->boxHalfExtents.LengthSquared());
}
} // namespace

kxSpawnTraffic::kxSpawnTraffic() : kxSpawnerFields(1500.0f, 1000.0f, 2000.0f), m_probe(*this, kTrafficProbeCollideBits)
{
}

kxSpawnTraffic::~kxSpawnTraffic() = default;

void kxSpawnTraffic::RegisterNetMessages()
{
    RegisterNetMessage(kxTrafficCarPool_TypeId, int32_t(sizeof(kxTrafficCarPoolMessage)), KX_NET_FROM_HOST);
    RegisterNetMessage(kxDelCarMessage_TypeId, int32_t(sizeof(kxDelCarRecord)), KX_NET_FROM_HOST);
    RegisterNetMessage(kxDelParked_TypeId, int32_t(sizeof(kxDelParkedRecord)), KX_NET_FROM_HOST);
    kxNetMessageRule rule;
    rule.senders = KX_NET_FROM_HOST;
    // Byte offset of the new entity's id: carId follows one 4-byte field in both kxAddCarRecord
    // and kxAddParkedRecord, so one rule object serves the two. Moving carId means changing this.
    rule.newIdOffsets = {4};
    rule.typeId = kxAddCarMessage_TypeId;
    rule.minSize = rule.maxSize = int32_t(sizeof(kxAddCarRecord));
    RegisterNetMessage(rule);
    rule.typeId = kxAddParked_TypeId;
    rule.minSize = rule.maxSize = int32_t(sizeof(kxAddParkedRecord));
    RegisterNetMessage(rule);
}

void kxSpawnTraffic::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnUpdate>(kxUpdate_Type());
    map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
    map.On(kxGetTriggerTarget_Type(), [](ThisClass& self, void* query) {
        auto& list = *static_cast<std::vector<int32_t>*>(query);
        for (kxCar* car : self.ActiveCars())
            list.push_back(car->GetId());
        for (const auto& car : self.m_pool)
            list.push_back(car->GetId());
    });
    map.On<&ThisClass::OnEntityKilled>(kxEntityKilled_Type());
    map.On(kxAddEntityListener_Type(), [](ThisClass& self, const kxEntityListener& request) {
        if (std::find(self.m_listeners.begin(), self.m_listeners.end(), request.listenerId) == self.m_listeners.end())
            self.m_listeners.push_back(request.listenerId);
    });
    map.On(kxDelEntityListener_Type(), [](ThisClass& self, const kxEntityListener& request) {
        std::erase(self.m_listeners, request.listenerId);
    });
    map.On(kxSerializeLoad_Type(),
           [](ThisClass& self, void* reader) { self.Load(*static_cast<kxSerializeLoad*>(reader)); });
    map.On(kxSerializeSave_Type(),
           [](ThisClass& self, void* writer) { self.Save(*static_cast<kxSerializeSave*>(writer)); });
    map.On(kxCollisionCull_Type(), [](ThisClass& self, kxCollisionCull& cull) { self.m_probe.OnCollisionCull(cull); });
    map.On(kxTrafficCarPool_Type(), [](ThisClass& self, void* payload, int32_t size, int32_t flag) {
        FollowRecord<kxTrafficCarPoolMessage, &ThisClass::OnTrafficCarPool>(self, payload, size, flag);
    });
    map.On(kxAddCarMessage_Type(), [](ThisClass& self, void* payload, int32_t size, int32_t flag) {
        FollowRecord<kxAddCarRecord, &ThisClass::OnAddCar>(self, payload, size, flag);
    });
    map.On(kxDelCarMessage_Type(), [](ThisClass& self, void* payload, int32_t size, int32_t flag) {
        FollowRecord<kxDelCarRecord, &ThisClass::OnDelCar>(self, payload, size, flag);
    });
    map.On(kxAddParked_Type(), [](ThisClass& self, void* payload, int32_t size, int32_t flag) {
        FollowRecord<kxAddParkedRecord, &ThisClass::OnAddParked>(self, payload, size, flag);
    });
    map.On(kxDelParked_Type(), [](ThisClass& self, void* payload, int32_t size, int32_t flag) {
        FollowRecord<kxDelParkedRecord, &ThisClass::OnDelParked>(self, payload, size, flag);
    });
}

bool kxSpawnTraffic::StillPlaced(const Placed& placed) const
{
    // The pointer is only used once the scene confirms it still holds this very entity.
    return FindEntityInScene(placed.scene, placed.id) == static_cast<kxEntity*>(placed.car);
}

std::vector<kxCar*> kxSpawnTraffic::ActiveCars() const
{
    std::vector<kxCar*> list;
    for (const Placed& placed : m_active)
        if (StillPlaced(placed))
            list.push_back(placed.car);
    return list;
}

bool kxSpawnTraffic::IsParked(int32_t slot) const
{
    const ParkingSlot& s = m_slots[size_t(slot)];
    // False has three causes: the slot's car is gone, the slot still owns it, or the scene no
    // longer holds it under that id. The slot must be in range; it is not checked here.
    return s.car && !s.ownedCar && FindEntityInScene(s.scene, s.id) == static_cast<kxEntity*>(s.car);
}

void kxSpawnTraffic::MakePooledCar(const kxVehicleDesc* desc, int32_t skin)
{
    auto car = std::make_unique<kxCar>(desc, skin, GetGameCarServices());
    car->SetTwoWheelerEffects(false);
    // The node listens to its own cars, which is how their deaths reach OnEntityKilled for
    // relaying.
    kxEntityListener listener{GetId()};
    car->HandleMessage(kxAddEntityListener_TypeId, &listener, int32_t(sizeof listener), 0);
    m_pool.push_back(std::move(car));
}

void kxSpawnTraffic::BuildPools()
{
    if (m_poolsBuilt)
        return;
    m_poolsBuilt = true;
    const auto& catalogue = GetVehicleCatalogue();
    std::vector<const kxVehicleDesc*> traffic, parked;
    for (const auto& desc : catalogue)
    {
        // The multiplier is a weight made by repetition: with 3 for one vehicle and 1 for another
        // the list has four entries and the first is drawn about three times in four; 0 leaves a
        // vehicle out.
        for (int32_t i = 0; i < desc->numbers.trafficMultiplier; ++i)
            traffic.push_back(desc.get());
        for (int32_t i = 0; i < desc->numbers.parkedMultiplier; ++i)
            parked.push_back(desc.get());
    }

    kxMissionHost& host = GetMissionHost();
    // A peer skips this and gets its pool car by car through OnTrafficCarPool, so m_poolMade stays
    // 0 there.
    if ((host.GetNetServerScene() || !host.HasNetClient()) && !traffic.empty())
    {
        m_poolMade = m_share.Take(poolSize, "kxSpawnTraffic", GetId(), "traffic car", "traffic cars");
        for (int32_t i = 0; i < m_poolMade; ++i)
        {
            const kxVehicleDesc* desc = traffic[size_t(kxRand()) % traffic.size()];
            const int32_t skin = desc->skins.empty() ? 0 : kxRand() % int32_t(desc->skins.size());
            MakePooledCar(desc, skin);
            // Sent one by one in pool order, because kxAddCarRecord later names a car by its index
            // in the pool.
            SendToPeers(GetId(), kxTrafficCarPool_TypeId, kxTrafficCarPoolMessage{desc->nameHash, skin});
        }
    }

    const kxSpawnerServices services = GetSpawnerServices();
    if (parked.empty() || !services.helpers)
        return;
    // The first slots, as far as the spawners' limit goes: every machine cuts the same ones.
    const auto parkedHelpers =
        std::count_if(services.helpers->begin(), services.helpers->end(),
                      [](const MissionHelper& helper) { return helper.name.StartsWith("PARKED"); });
    int32_t slotsLeft = m_share.Take(int32_t(std::min<std::ptrdiff_t>(parkedHelpers, kMaxSpawnerThings)),
                                     "kxSpawnTraffic", GetId(), "parked car", "parked cars");
    uint32_t state = kParkedSeed;
    for (const MissionHelper& helper : *services.helpers)
    {
        if (!helper.name.StartsWith("PARKED"))
            continue;
        if (slotsLeft-- <= 0)
            break;
        const kxVehicleDesc* desc = parked[size_t(NextParkedDraw(state) % int64_t(parked.size()))];
        // Drawn even for a vehicle without skins, so each slot uses exactly two draws and the
        // following slots do not shift in the sequence.
        const int64_t skinDraw = NextParkedDraw(state);
        const int32_t skin = desc->skins.empty() ? 0 : int32_t(skinDraw % int64_t(desc->skins.size()));
        ParkingSlot slot;
        slot.position = helper.position;
        const kxVector3 facing = helper.position - helper.aimPoint;
        // An aim point straight above or below the helper gives no heading, so the default
        // rotation is used.
        slot.rotation = facing.x == 0.0f && facing.z == 0.0f ? kxQuaternion() : kxTrafficDriver::FacingAlong(facing);
        slot.ownedCar = std::make_unique<kxCar>(desc, skin, GetGameCarServices());
        slot.ownedCar->SetBackgroundCar(true);
        slot.ownedCar->SetLightsOn(false);
        slot.ownedCar->SetTwoWheelerEffects(false);
        kxEntityListener listener{GetId()};
        slot.ownedCar->HandleMessage(kxAddEntityListener_TypeId, &listener, int32_t(sizeof listener), 0);
        // car and ownedCar together tell the slot's state: both set, the node owns the car; only
        // car set, it was handed to the scene; neither, it is gone.
        slot.car = slot.ownedCar.get();
        m_slots.push_back(std::move(slot));
    }
}

int32_t kxSpawnTraffic::PoolTarget() const
{
    // m_share also counts the parked cars, so the traffic cars need their own number. On a peer it
    // is 0, which keeps OnTrigger and OnUpdate from calling SpawnOne there.
    return std::min(poolSize, m_poolMade);
}

void kxSpawnTraffic::RefreshViewers()
{
    m_viewers.clear();
    const kxSpawnerServices services = GetSpawnerServices();
    const float farLimit = spawnRadius * spawnRadius;
    const float nearLimit = innerRadius * innerRadius;
    if (services.viewpoints)
        for (const PlayerStartRecord& viewpoint : *services.viewpoints)
            m_viewers.push_back(PointViewer(viewpoint.position, farLimit, nearLimit));
    if (m_viewers.empty() && services.camera)
        m_viewers.push_back(PointViewer(services.camera->GetPosition(), farLimit, nearLimit));
}

bool kxSpawnTraffic::SpawnOne()
{
    const kxSpawnerServices services = GetSpawnerServices();
    kxScene* scene = GetScene();
    if (!services.traffic || !scene || m_pool.empty())
        return false;
    const size_t pick = size_t(kxRand()) % m_pool.size();
    kxCar& car = *m_pool[pick];
    const float reach = CarProbeRadius(car);
    const int32_t node =
        PickForViewers(*services.traffic, m_viewers, m_turn++, NodeGraph::PickTrafficSpawnNode, kThinSpawnTries);
    if (node < 0)
        return false;
    const RoadNode& spot = (*services.traffic)[size_t(node)];
    // A car appearing in the player's picture would pop up out of nowhere.
    if (services.camera && services.camera->GetFrustum().TestBox(kxBox{spot.position, kxVector3(reach, reach, reach)}))
        return false;
    if (!m_probe.HasRoom(services.physics, spot.position, reach))
        return false;

    car.SetHealth(car.GetMaxHealth());
    if (!car.Spawn(scene, spot.position, kxQuaternion(), kxVector3(), 0))
        return false;
    auto* driver = new kxTrafficDriver(*scene);
    driver->AssignCar(&car);
    // Until both spawns have succeeded the pool keeps the car. If the driver fails, its player is
    // destroyed first, since it is reached through the driver, then the driver, and the car leaves
    // the scene but not the pool.
    if (!driver->Spawn(services.traffic, services.road, node, kxRand(), 0))
    {
        driver->GetPlayer()->Destroy();
        delete driver;
        scene->RemoveEntity(&car);
        return false;
    }
    m_active.push_back({m_pool[pick].release(), car.GetId(), scene});
    m_pool.erase(m_pool.begin() + std::ptrdiff_t(pick));
    // pick is the index before the erase, to match a receiver that has not yet taken the car out:
    // with A, B, C and pick 1 both sides take B and are left with A, C.
    SendToPeers(GetId(), kxAddCarMessage_TypeId,
                kxAddCarRecord{int32_t(pick), car.GetId(), car.GetPosition(), car.GetOrientation()});
    return true;
}

void kxSpawnTraffic::TakeBack(kxCar* car, kxScene* scene)
{
    // The driver was not stored at placement, so it is looked up through the car, and it goes
    // while the car is still in the scene. The car then joins the end of the pool, as in OnDelCar.
    if (auto* driver = dynamic_cast<kxEntity*>(car->GetDriver()))
        driver->Destroy();
    scene->RemoveEntity(car);
    m_pool.emplace_back(car);
}

void kxSpawnTraffic::OnTrigger(const int32_t& senderId)
{
    (void)senderId;
    m_running = 1;
    if (fillAtStart)
    {
        RefreshViewers();
        for (int32_t i = 0; i < PoolTarget(); ++i)
            SpawnOne();
    }
    FireOwnLinks(0);
}

void kxSpawnTraffic::OnUpdate(const float& tick)
{
    (void)tick;
    if (!m_running)
        return;
    RefreshViewers();
    // Cars the scene deleted do not return to the pool and no new ones are made for them, so the
    // stock shrinks; once the pool is empty SpawnOne returns false.
    std::vector<Placed> kept;
    for (const Placed& placed : m_active)
    {
        if (!StillPlaced(placed))
            continue; // the scene deleted it
        const kxCar* car = placed.car;
        const float reach = std::sqrt(car->GetDesc()->boxHalfExtents.LengthSquared());
        if (KeptByAny(m_viewers, kxBox{car->GetPosition(), kxVector3(reach, reach, reach)}, keepRadius))
        {
            kept.push_back(placed);
            continue;
        }
        SendToPeers(GetId(), kxDelCarMessage_TypeId, kxDelCarRecord{placed.id});
        TakeBack(placed.car, placed.scene);
    }
    m_active = std::move(kept);
    if (int32_t(m_active.size()) < PoolTarget())
        SpawnOne();
    UpdateParked();
}

void kxSpawnTraffic::UpdateParked()
{
    kxScene* scene = GetScene();
    for (int32_t i = 0; i < int32_t(m_slots.size()); ++i)
    {
        ParkingSlot& slot = m_slots[size_t(i)];
        if (!slot.car)
            continue;
        // The two radii leave a gap so that a car does not flicker in and out: with innerRadius
        // 1000 and keepRadius 2000, a car whose nearest viewer is 1500 away stays as it is.
        float nearest = kNoViewer;
        for (const SpawnPointQuery& viewer : m_viewers)
            nearest = std::min(nearest, (slot.position - viewer.centre).LengthSquared());
        const bool parked = IsParked(i);
        if (parked && nearest > keepRadius * keepRadius)
        {
            const kxDelParkedRecord record{i};
            SendToPeers(GetId(), kxDelParked_TypeId, record);
            OnDelParked(record);
        }
        else if (!parked && nearest < innerRadius * innerRadius && scene)
        {
            // The id is fixed before sending, so the host's car and the peers' copies enter under
            // the same number. The node then applies the record through the same handler that
            // peers use.
            const kxAddParkedRecord record{i, scene->NextId()};
            SendToPeers(GetId(), kxAddParked_TypeId, record);
            OnAddParked(record);
        }
    }
}

void kxSpawnTraffic::OnEntityKilled(kxEntityKilled& report)
{
    kxScene* scene = GetScene();
    // Goes over a copy of the list, because a listener may add or remove listeners while it
    // handles the report; each also gets its own report, so changes do not pass from one to the
    // next.
    for (int32_t listener : std::vector<int32_t>(m_listeners))
        if (FindEntityInScene(scene, listener))
        {
            kxEntityKilled copy = report;
            SendEntityKilled(scene, listener, copy);
        }
}

void kxSpawnTraffic::OnTrafficCarPool(const kxTrafficCarPoolMessage& message)
{
    if (int32_t(m_pool.size()) >= kMaxPoolSize)
        return;
    const int32_t index = FindVehicleIndex(message.vehicleHash, true);
    // Take comes after the index test, so an unknown vehicle uses up nothing of the spawners'
    // limit.
    if (index < 0 || m_share.Take(1, "kxSpawnTraffic", GetId(), "traffic car", "traffic cars") == 0)
        return;
    MakePooledCar(GetVehicleCatalogue()[size_t(index)].get(), message.skin);
}

void kxSpawnTraffic::OnAddCar(const kxAddCarRecord& message)
{
    kxScene* scene = GetScene();
    if (!scene || message.poolIndex < 0 || message.poolIndex >= int32_t(m_pool.size()) || scene->Find(message.carId))
        return;
    kxCar* car = m_pool[size_t(message.poolIndex)].get();
    if (!car->Spawn(scene, message.position, message.rotation, kPeerPlaceVelocity, message.carId))
        return;
    m_active.push_back({m_pool[size_t(message.poolIndex)].release(), message.carId, scene});
    m_pool.erase(m_pool.begin() + message.poolIndex);
}

void kxSpawnTraffic::OnDelCar(const kxDelCarRecord& message)
{
    for (size_t i = 0; i < m_active.size(); ++i)
    {
        // A copy, since the erase below would invalidate a reference.
        const Placed placed = m_active[i];
        if (placed.id != message.carId)
            continue;
        m_active.erase(m_active.begin() + std::ptrdiff_t(i));
        if (StillPlaced(placed))
        {
            placed.scene->RemoveEntity(placed.car);
            m_pool.emplace_back(placed.car);
        }
        return;
    }
}

void kxSpawnTraffic::OnAddParked(const kxAddParkedRecord& message)
{
    kxScene* scene = GetScene();
    if (!scene || message.slot < 0 || message.slot >= int32_t(m_slots.size()) || scene->Find(message.carId))
        return;
    ParkingSlot& slot = m_slots[size_t(message.slot)];
    if (!slot.ownedCar)
        return; // already in the scene, or gone
    if (!slot.ownedCar->Spawn(scene, slot.position, slot.rotation, kxVector3(), message.carId))
        return;
    // The scene owns the car now; slot.car stays as the node's pointer, to be checked by IsParked
    // before use.
    slot.ownedCar.release();
    slot.id = message.carId;
    slot.scene = scene;
}

void kxSpawnTraffic::OnDelParked(const kxDelParkedRecord& message)
{
    if (message.slot < 0 || message.slot >= int32_t(m_slots.size()))
        return;
    ParkingSlot& slot = m_slots[size_t(message.slot)];
    // Already out of the scene, or gone: a repeated record changes nothing.
    if (slot.ownedCar || !slot.car)
        return;
    if (!IsParked(message.slot))
    {
        slot.car = nullptr; // the scene deleted it
        return;
    }
    // Removed first, so that scene and slot do not own the car together. id and scene keep their
    // old values, which IsParked ignores while ownedCar is set.
    slot.car->RemoveFromScene();
    slot.ownedCar.reset(slot.car);
}

void kxSpawnTraffic::Save(kxSerializeSave& writer)
{
    SaveSpawnerFields(writer, spareNodes);
    kxTrigger::Save(writer);
}

void kxSpawnTraffic::Load(kxSerializeLoad& reader)
{
    LoadSpawnerFields(reader, spareNodes);
    kxTrigger::Load(reader);
    // BuildPools sizes the traffic pool from poolSize, so the bound comes first. The fields above
    // are read in the order Save wrote them.
    BoundPoolSize("kxSpawnTraffic", GetId());
    BuildPools();
}
