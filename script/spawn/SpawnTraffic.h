// kxSpawnTraffic: the mission node that fills the roads around the viewers with traffic from a
// fixed pool of cars, and the kerbs with parked cars.
//
// At load it builds (on the host or offline) its pool of traffic cars, each vehicle drawn by the
// catalogue's traffic weights, and (on every machine) one parked car for each "PARKED" mission
// helper of the world, drawn by the parked weights with a generator that starts from the same
// seed on every load, so every machine builds the same parked cars without a message.
// Triggered, it runs: every update it takes back the traffic cars far from every viewer, places
// at most one more with a traffic driver (vehicles/drivers/TrafficDriver.h) on a free traffic
// node in a viewer's band, out of the game camera's view, and puts parked cars into the scene
// or takes them out by their distance to the nearest viewer. Viewers are the game's viewpoints
// (the racers' cars) or, without any, the game camera.
//
// When hosting it tells the peers of the pool, every placement and removal and every parked car
// with its five records below; peers only follow them. It relays the deaths of its cars to its
// own listeners.
//
// The one thing to know: pooled and parked cars out of the scene belong to the node, cars in the
// scene to the scene; one the scene deleted (a game reset, a wreck) is simply forgotten, the
// node keeps no pointer it has not checked against the scene. No car is created or deleted
// after the load, and all spawners together make no more than kMaxSpawnerThings: a node past it
// makes a smaller pool and fewer parked cars, or none, and says so. Main thread only.
#pragma once

#include "engine/core/TypeRecord.h"
#include "script/Trigger.h"
#include "script/spawn/SpawnerServices.h"

#include <cstdint>
#include <memory>
#include <vector>

class kxCar;
class kxScene;
struct kxEntityKilled;
struct kxVehicleDesc;

KX_TYPE_RECORD(kxTrafficCarPool)
KX_TYPE_RECORD(kxAddCarMessage)
KX_TYPE_RECORD(kxDelCarMessage)
KX_TYPE_RECORD(kxAddParked)
KX_TYPE_RECORD(kxDelParked)

// Host to peers: a pooled car of this vehicle and skin, in pool order.
struct kxTrafficCarPoolMessage
{
    int32_t vehicleHash = 0;
    int32_t skin = 0;
};
// Host to peers: the pooled car at the index is placed under the id.
struct kxAddCarRecord
{
    int32_t poolIndex = 0;
    int32_t carId = 0;
    kxVector3 position;
    kxQuaternion rotation;
};
// Host to peers: the placed car with the id goes back to the pool.
struct kxDelCarRecord
{
    int32_t carId = 0;
};
// Host to peers (and the node itself): the slot's parked car enters the scene under the id.
struct kxAddParkedRecord
{
    int32_t slot = 0;
    int32_t carId = 0;
};
// Host to peers (and the node itself): the slot's parked car leaves the scene.
struct kxDelParkedRecord
{
    int32_t slot = 0;
};
static_assert(sizeof(kxTrafficCarPoolMessage) == 8 && sizeof(kxAddCarRecord) == 36 && sizeof(kxDelCarRecord) == 4 &&
                  sizeof(kxAddParkedRecord) == 8 && sizeof(kxDelParkedRecord) == 4,
              "the traffic records have their wire sizes");

class kxSpawnTraffic : public kxTrigger, public kxSpawnerFields
{
    KX_ENTITY_CLASS(kxSpawnTraffic, kxTrigger)
public:
    static constexpr uint32_t kParkedSeed = 0;

    kxSpawnTraffic();
    ~kxSpawnTraffic() override;

    virtual void OnTrigger(const int32_t& senderId);
    virtual void OnUpdate(const float& tick);
    virtual void OnEntityKilled(kxEntityKilled& report);
    void Save(kxSerializeSave& writer) override;
    void Load(kxSerializeLoad& reader) override;

    // Builds the traffic pool (host or offline) and the parked cars; Load does it, once.
    void BuildPools();
    // The traffic cars the node places at most: its pool size, or what the spawners' limit
    // (kMaxSpawnerThings) let it make.
    int32_t PoolTarget() const;
    void RefreshViewers();
    // Places one pooled car with a traffic driver; true when one was placed.
    bool SpawnOne();

    void OnTrafficCarPool(const kxTrafficCarPoolMessage& message);
    void OnAddCar(const kxAddCarRecord& message);
    void OnDelCar(const kxDelCarRecord& message);
    void OnAddParked(const kxAddParkedRecord& message);
    void OnDelParked(const kxDelParkedRecord& message);

    // Registers the five records with the transport: host to peers, fixed sizes.
    static void RegisterNetMessages();

    struct ParkingSlot
    {
        kxVector3 position;
        kxQuaternion rotation;
        kxCar* car = nullptr;            // none once the scene deleted it
        std::unique_ptr<kxCar> ownedCar; // while out of the scene
        int32_t id = 0;
        kxScene* scene = nullptr;
    };

    int32_t PooledCount() const { return int32_t(m_pool.size()); }
    const kxCar* PooledCar(int32_t index) const { return m_pool[size_t(index)].get(); }
    std::vector<kxCar*> ActiveCars() const;
    const std::vector<ParkingSlot>& GetParkingSlots() const { return m_slots; }
    bool IsParked(int32_t slot) const;
    const std::vector<SpawnPointQuery>& GetViewers() const { return m_viewers; }
    const std::vector<int32_t>& GetListeners() const { return m_listeners; }

    std::vector<int32_t> spareNodes;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    struct Placed
    {
        kxCar* car;
        int32_t id;
        kxScene* scene;
    };
    bool StillPlaced(const Placed& placed) const;
    void MakePooledCar(const kxVehicleDesc* desc, int32_t skin);
    void TakeBack(kxCar* car, kxScene* scene);
    void UpdateParked();

    std::vector<SpawnPointQuery> m_viewers;
    kxRoomProbe m_probe;
    std::vector<ParkingSlot> m_slots;
    std::vector<std::unique_ptr<kxCar>> m_pool;
    std::vector<Placed> m_active;
    std::vector<int32_t> m_listeners;
    kxSpawnerShare m_share; // the traffic and parked cars it made
    int32_t m_poolMade = 0;
    uint32_t m_turn = 0; // the viewer the next placement serves
    bool m_poolsBuilt = false;
    uint8_t m_running = 0;
};
