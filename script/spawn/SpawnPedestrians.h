// kxSpawnPedestrians: the mission node that keeps the streets around the viewers populated with
// walking pedestrians from a fixed pool.
//
// At load it builds its pool of ambient pedestrians (actors/AmbientPed.h), each of a random
// ordinary kind. Triggered, it starts running and, with fill at start, tries to place the whole
// pool at once; then every update it takes back the pedestrians no viewer keeps (out of every
// viewer's spawn frustum and beyond the keep radius) and places at most one more. A pedestrian
// is placed on a path node with a link that lies in a viewer's band (and, for a camera, inside
// its widened spawn frustum, so that the keep rule holds on to it), beyond every viewer's near
// distance, and only when the room probe finds the spot free.
//
// Viewers are the cameras of the subjects of the camera-source nodes (a subject without a
// camera gives a viewer by its position alone) or, without any, the game camera.
//
// The one thing to know: pooled pedestrians belong to the node, placed ones to the game scene;
// a placed pedestrian that the scene deleted (a game reset) is simply forgotten. No pedestrian
// is created or deleted after the load, and all spawners together make no more than
// kMaxSpawnerThings: a node past it makes a smaller pool or none, and says so. Main thread only.
#pragma once

#include "script/Trigger.h"
#include "script/spawn/SpawnerServices.h"

#include <cstdint>
#include <memory>
#include <vector>

class kxAmbientPed;
class kxScene;

class kxSpawnPedestrians : public kxTrigger, public kxSpawnerFields
{
    KX_ENTITY_CLASS(kxSpawnPedestrians, kxTrigger)
public:

    kxSpawnPedestrians();
    ~kxSpawnPedestrians() override;

    virtual void OnTrigger(const int32_t& senderId);
    virtual void OnUpdate(const float& tick);
    void Save(kxSerializeSave& writer) override;
    void Load(kxSerializeLoad& reader) override;

    // Builds the pool once (Load does it): pool size pedestrians of random ordinary kinds, as
    // many as the spawners' limit leaves (kMaxSpawnerThings).
    void BuildPool();
    // The pedestrians the node places at most: its pool size, or what the limit let it make.
    int32_t PoolTarget() const;
    // The viewer records of the node (firstFill: the first fill's nearer minimum).
    void RefreshViewers(bool firstFill);
    // Places one pooled pedestrian when a free node is found; true when one was placed.
    bool SpawnOne();

    int32_t PooledCount() const { return int32_t(m_pool.size()); }
    int32_t ActiveCount() const { return int32_t(m_active.size()); }
    std::vector<kxAmbientPed*> ActivePedestrians() const;
    std::vector<kxAmbientPed*> PooledPedestrians() const;
    const std::vector<SpawnPointQuery>& GetViewers() const { return m_viewers; }
    bool IsRunning() const { return m_running != 0; }

    std::vector<int32_t> cameraSources;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    struct Placed
    {
        kxAmbientPed* pedestrian;
        int32_t id;
        kxScene* scene;
    };
    bool StillPlaced(const Placed& placed) const;

    std::vector<std::unique_ptr<kxAmbientPed>> m_pool;
    std::vector<Placed> m_active;
    std::vector<SpawnPointQuery> m_viewers;
    kxRoomProbe m_probe;
    kxSpawnerShare m_share; // the pedestrians it made
    uint32_t m_turn = 0;    // the viewer the next placement serves
    bool m_poolBuilt = false;
    uint8_t m_running = 0;
};
