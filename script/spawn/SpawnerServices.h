// What the pedestrian and traffic spawners work with: the game's physics space, the world's node
// graphs and mission helpers, the viewpoints of the racers, the game camera, and the services the
// pooled pedestrians are built with; plus the viewer records and the room probe they share.
//
// By default everything comes from the running game screen; tests set their own with
// SetSpawnerServices. The front end gives the pedestrians' services (effects, weapons) through
// SetSpawnedPedestrianServices, since this layer cannot reach them itself.
//
// The one thing to know: the node graphs and the camera must outlive a spawner's update; the
// spawners ask again for them on every update. Main thread only.
#pragma once

#include "actors/SmartPed.h"
#include "engine/core/TypeRecord.h"
#include "engine/math/Camera.h"
#include "engine/physics/PhysicsShapes.h"
#include "world/NodeGraphs.h"
#include "world/WorldRecords.h"
#include "world/game/Game.h"

#include <cstdint>
#include <memory>
#include <vector>

class kxEntity;
class kxPhysicsWorld;
class kxScene;
struct kxCollisionCull;
class kxSerializeLoad;
class kxSerializeSave;

KX_TYPE_RECORD(kxGetCamera)

// The payload of kxGetCamera: an entity that shows the game through a camera answers it.
struct kxGetCameraQuery
{
    kxCamera* camera = nullptr;
};

struct kxSpawnerServices
{
    kxPhysicsWorld* physics = nullptr;
    std::vector<PathNode>* path = nullptr;
    std::vector<RoadNode>* traffic = nullptr;
    std::vector<RoadNode>* road = nullptr;
    const std::vector<MissionHelper>* helpers = nullptr;
    const std::vector<PlayerStartRecord>* viewpoints = nullptr;
    const kxCamera* camera = nullptr; // the game camera; none without one
    kxPedServices pedestrians;
};

kxSpawnerServices GetSpawnerServices();
void SetSpawnerServices(const kxSpawnerServices* services);
using kxPedServicesMaker = kxPedServices (*)();
void SetSpawnedPedestrianServices(kxPedServicesMaker maker);

// A viewer's record for one camera: centre at the camera, the spawn frustum from a copy whose
// field of view is widened by the factor, the view frustum the camera's own.
SpawnPointQuery CameraViewer(const kxCamera& camera, float widening, float farLimit, float nearLimit);
// A viewer without a camera: distances only.
SpawnPointQuery PointViewer(const kxVector3& centre, float farLimit, float nearLimit);
// Whether the point lies beyond every viewer's near distance (horizontally).
bool BeyondNearOfAll(const std::vector<SpawnPointQuery>& viewers, const kxVector3& point);
// A spawn node for the viewers in turn: the graph's pick for the viewer the turn names (its band
// and, with a frustum, inside its spawn frustum), taken only when it is beyond every other
// viewer's near distance too. Asking for all viewers at once would want a node within reach of
// each of them, and viewers far apart would get nothing. The flag goes to the graph's pick. -1
// when none.
template <class Node, class Pick>
int32_t PickForViewers(const std::vector<Node>& graph, const std::vector<SpawnPointQuery>& viewers, uint32_t turn,
                       Pick pick, bool flag)
{
    if (viewers.empty())
        return -1;
    const int32_t node = pick(graph, std::vector<SpawnPointQuery>{viewers[turn % viewers.size()]}, flag);
    return node >= 0 && BeyondNearOfAll(viewers, graph[size_t(node)].position) ? node : -1;
}
// Whether some viewer keeps an object with these bounds: its spawn frustum holds them, or the
// object is nearer than keepRadius to its centre (3-D).
bool KeptByAny(const std::vector<SpawnPointQuery>& viewers, const kxBox& bounds, float keepRadius);

// The settings both spawners keep in their files, in file order after their node list: the
// radii, the pool size, the fill-at-start flag and two spares the game does not use.
struct kxSpawnerFields
{
    static constexpr int32_t kMaxPoolSize = 1024; // a larger count in a file is cut to this

    kxSpawnerFields(float spawn, float inner, float keep) : spawnRadius(spawn), innerRadius(inner), keepRadius(keep) {}

    // The node list, then the settings (the node's base fields follow).
    void SaveSpawnerFields(kxSerializeSave& writer, const std::vector<int32_t>& nodes) const;
    // The same back; the pool size, the number of objects made at once, is bounded (the node's
    // name and id go into the warning).
    void LoadSpawnerFields(kxSerializeLoad& reader, std::vector<int32_t>& nodes);
    void BoundPoolSize(const char* nodeName, int32_t nodeId);

    float spawnRadius;
    float innerRadius;
    float keepRadius;
    int32_t poolSize = 64;
    int32_t spareNumber = 0;
    uint8_t fillAtStart = 1;
    uint8_t spareFlag = 1;
};

// What the spawner nodes of the missions hold at once, all of them together: walkers and cars,
// pooled, placed or parked. The fullest town of the sample missions holds 60 (32 walkers, 12
// traffic cars and 16 parked ones); a mission of many spawners, each asking for a pool of
// hundreds, would otherwise build them all when it is read.
constexpr int32_t kMaxSpawnerThings = 256;

// What all spawner nodes hold now (the sum of their shares).
int32_t SpawnerThingsHeld();

// A spawner node's share of kMaxSpawnerThings, given back when the share goes (with its node).
class kxSpawnerShare
{
public:
    kxSpawnerShare() = default;
    ~kxSpawnerShare();
    kxSpawnerShare(const kxSpawnerShare&) = delete;
    kxSpawnerShare& operator=(const kxSpawnerShare&) = delete;

    // Takes up to wanted more things of what is left and answers how many the node may make.
    // Fewer than wanted is said in the log, once per share: "nodeName: node N makes K of its W
    // things: the missions' spawners hold H walkers and cars" (or "makes no thing").
    int32_t Take(int32_t wanted, const char* nodeName, int32_t nodeId, const char* thing, const char* things);
    // Gives one back (a thing the node made that is gone, or was never made).
    void GiveBack(int32_t count);
    int32_t Held() const { return m_held; }

private:
    int32_t m_held = 0;
    bool m_reported = false;
};

// A sphere collided once against the game's physics space to see whether a spawn point is free.
// The owner forwards its kxCollisionCull here; no contact is ever made.
class kxRoomProbe
{
public:
    kxRoomProbe(kxEntity& owner, uint32_t collideBits) : m_owner(owner), m_collideBits(collideBits) {}

    // True when nothing of the collide bits lies within the radius of the point (always
    // without a physics world).
    bool HasRoom(kxPhysicsWorld* physics, const kxVector3& point, float radius);
    void OnCollisionCull(kxCollisionCull& cull);
    int32_t GetHits() const { return m_hits; }

private:
    kxEntity& m_owner;
    uint32_t m_collideBits;
    std::unique_ptr<kxPhysicsSphere> m_sphere;
    float m_radius = 0.0f;
    int32_t m_hits = 0;
};
