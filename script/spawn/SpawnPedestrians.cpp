/*
 * Keeps walkers around the viewers by moving a fixed set of pedestrians between a pool the node
 * owns and the scene. Loading reads the fields, bounds the pool size and fills the pool; a trigger
 * starts the updates and may place a first batch. An update rebuilds the viewer list first, then
 * uses it twice: to decide which placed walkers go back to the pool, and to find a node for a new
 * one. A walker changes owner only after the scene has accepted it or let it go.
 */
#include "script/spawn/SpawnPedestrians.h"

#include "actors/AmbientPed.h"
#include "actors/PedestrianKind.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/physics/PhysicsMessages.h"
#include "engine/scene/Scene.h"
#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"
#include "script/TriggerMessages.h"
#include "world/EntityQueries.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr uint32_t kProbeCollideBits = 0x1000;
constexpr float kSourceCameraWidening = 1.25f;
constexpr float kGameCameraWidening = 1.5f;
constexpr float kProbeScale = 3.0f;         // times the kind's half-size length
constexpr float kMinSideStep = 5.0f; // the walker's offset beside its path
constexpr float kMaxSideStep = 10.0f;
constexpr float kLaterFillNearScale = 0.75f; // of the spawn radius, for the camera sources
constexpr bool kManySpawnTries = false;      // the path graph's pick: 1000 random tries, not one per node
} // namespace

kxSpawnPedestrians::kxSpawnPedestrians() : kxSpawnerFields(3000.0f, 1000.0f, 3500.0f), m_probe(*this, kProbeCollideBits)
{
}

kxSpawnPedestrians::~kxSpawnPedestrians() = default;

void kxSpawnPedestrians::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnUpdate>(kxUpdate_Type());
    map.On<&ThisClass::OnTrigger>(kxTriggerMessage_Type());
    map.On(kxGetTriggerTarget_Type(), [](ThisClass& self, void* query) {
        auto& list = *static_cast<std::vector<int32_t>*>(query);
        for (kxAmbientPed* pedestrian : self.ActivePedestrians())
            list.push_back(pedestrian->GetId());
        for (kxAmbientPed* pedestrian : self.PooledPedestrians())
            list.push_back(pedestrian->GetId());
    });
    map.On(kxSerializeLoad_Type(),
           [](ThisClass& self, void* reader) { self.Load(*static_cast<kxSerializeLoad*>(reader)); });
    map.On(kxSerializeSave_Type(),
           [](ThisClass& self, void* writer) { self.Save(*static_cast<kxSerializeSave*>(writer)); });
    map.On(kxCollisionCull_Type(), [](ThisClass& self, kxCollisionCull& cull) { self.m_probe.OnCollisionCull(cull); });
}

std::vector<kxAmbientPed*> kxSpawnPedestrians::ActivePedestrians() const
{
    std::vector<kxAmbientPed*> list;
    // m_active can still hold walkers the scene has deleted since the last update, so this list
    // may be shorter than ActiveCount().
    for (const Placed& placed : m_active)
        if (StillPlaced(placed))
            list.push_back(placed.pedestrian);
    return list;
}

std::vector<kxAmbientPed*> kxSpawnPedestrians::PooledPedestrians() const
{
    std::vector<kxAmbientPed*> list;
    for (const auto& pedestrian : m_pool)
        list.push_back(pedestrian.get());
    return list;
}

bool kxSpawnPedestrians::StillPlaced(const Placed& placed) const
{
    // The pointer is only used once the scene confirms it still holds this very entity.
    return FindEntityInScene(placed.scene, placed.id) == static_cast<kxEntity*>(placed.pedestrian);
}

void kxSpawnPedestrians::BuildPool()
{
    if (m_poolBuilt)
        return;
    // Set before the early returns, so a call that finds no kinds or no scene still counts as the
    // one build, and a second Load does not add to the pool.
    m_poolBuilt = true;
    const std::vector<kxPedestrianKindPtr> kinds = PedestrianKindsWithFlags(kxPedestrianKind::Ordinary);
    if (kinds.empty())
        return;
    const kxPedServices services = GetSpawnerServices().pedestrians;
    if (!services.scene)
        return; // nowhere to place them: a game without the pedestrians' services
    const int32_t made = m_share.Take(poolSize, "kxSpawnPedestrians", GetId(), "walker", "walkers");
    for (int32_t i = 0; i < made; ++i)
        m_pool.push_back(std::make_unique<kxAmbientPed>(services, kinds[size_t(kxRand()) % kinds.size()]));
}

int32_t kxSpawnPedestrians::PoolTarget() const
{
    // A later Load may read a new poolSize while the pool stays as built, so the smaller number
    // counts: poolSize 40 with 25 held gives 25, poolSize 10 with 25 held gives 10.
    return std::min(poolSize, m_share.Held());
}

void kxSpawnPedestrians::RefreshViewers(bool firstFill)
{
    m_viewers.clear();
    // The limits are squared distances. With a spawnRadius of 3000 the far limit is 9,000,000; a
    // later fill's near limit is 2250 squared, 5,062,500, so new walkers start in the outer
    // quarter of the radius, while the first fill may come as close as innerRadius.
    const float farLimit = spawnRadius * spawnRadius;
    const float nearLimit =
        firstFill ? innerRadius * innerRadius : (spawnRadius * kLaterFillNearScale) * (spawnRadius * kLaterFillNearScale);
    kxScene* scene = GetScene();
    for (int32_t source : cameraSources)
    {
        std::vector<int32_t> subjects;
        GetTriggerTargets(scene, source, subjects, 0);
        for (int32_t id : subjects)
        {
            kxEntity* subject = FindEntityInScene(scene, id);
            if (!subject)
                continue;
            kxGetCameraQuery query;
            subject->HandleMessage(kxGetCamera_TypeId, &query, int32_t(sizeof query), 0);
            if (query.camera)
            {
                m_viewers.push_back(CameraViewer(*query.camera, kSourceCameraWidening, farLimit, nearLimit));
                continue;
            }
            kxOrientation pose;
            subject->HandleMessage(kxOrientation_TypeId, &pose, int32_t(sizeof pose), 0);
            m_viewers.push_back(PointViewer(pose.position, farLimit, nearLimit));
        }
    }
    // The game camera is used also when sources are set but none of their subjects is in the
    // scene. Its near limit is innerRadius in later fills too.
    if (!m_viewers.empty())
        return;
    if (const kxCamera* camera = GetSpawnerServices().camera)
        m_viewers.push_back(CameraViewer(*camera, kGameCameraWidening, farLimit, innerRadius * innerRadius));
}

bool kxSpawnPedestrians::SpawnOne()
{
    const kxSpawnerServices services = GetSpawnerServices();
    if (!services.path)
        return false;
    // A node in the viewer's band and, for a camera, inside its widened view: walkers appear at a
    // distance in what the viewer is about to see, where the keep rule holds on to them.
    const int32_t node =
        PickForViewers(*services.path, m_viewers, m_turn++, NodeGraph::PickAmbientSpawnNode, kManySpawnTries);
    if (node < 0 || m_pool.empty())
        return false;
    const PathNode& spot = (*services.path)[size_t(node)];
    if (spot.links.empty() || spot.links.front() < 0 || size_t(spot.links.front()) >= services.path->size())
        return false; // a node without a way on cannot be walked from
    const size_t pick = size_t(kxRand()) % m_pool.size();
    kxAmbientPed& pedestrian = *m_pool[pick];
    // Half the size's diagonal, tripled, is the radius to keep free: a size of (2, 4, 4) halves to
    // (1, 2, 2), length 3, and asks for 9.
    const kxVector3 halfSize = pedestrian.GetKind()->size * 0.5f;
    if (!m_probe.HasRoom(services.physics, spot.position, kProbeScale * std::sqrt(halfSize.LengthSquared())))
        return false;
    pedestrian.Spawn(kxPedNode{services.path, node}, RandomRange(kMinSideStep, kMaxSideStep));
    if (!pedestrian.GetScene())
        return false; // the scene refused it: it stays in the pool
    // The scene owns the walker from here, so the pool must let go without deleting. The reference
    // stays valid because release() leaves the object alive; the erase then drops only the empty
    // pointer.
    m_active.push_back({m_pool[pick].release(), pedestrian.GetId(), pedestrian.GetScene()});
    m_pool.erase(m_pool.begin() + std::ptrdiff_t(pick));
    return true;
}

void kxSpawnPedestrians::OnTrigger(const int32_t& senderId)
{
    (void)senderId;
    m_running = 1;
    if (fillAtStart)
    {
        RefreshViewers(true);
        // One attempt per walker wanted, and a failed one is not repeated: a target of 20 with 5
        // failures places 15, and later updates add at most one each.
        for (int32_t i = 0; i < PoolTarget(); ++i)
            SpawnOne();
    }
    FireOwnLinks(0);
}

void kxSpawnPedestrians::OnUpdate(const float& tick)
{
    (void)tick;
    if (!m_running)
        return;
    RefreshViewers(false);
    std::vector<Placed> kept;
    for (const Placed& placed : m_active)
    {
        if (!StillPlaced(placed))
            continue; // the scene deleted it
        kxAmbientPed* pedestrian = placed.pedestrian;
        if (KeptByAny(m_viewers, pedestrian->GetCentre(), keepRadius))
        {
            kept.push_back(placed);
            continue;
        }
        // Out of the scene first, then back under a unique_ptr; the other way round, scene and
        // pool would both own the walker for a moment.
        placed.scene->RemoveEntity(pedestrian);
        m_pool.emplace_back(pedestrian);
    }
    m_active = std::move(kept);
    if (int32_t(m_active.size()) < PoolTarget())
        SpawnOne();
}

void kxSpawnPedestrians::Save(kxSerializeSave& writer)
{
    SaveSpawnerFields(writer, cameraSources);
    kxTrigger::Save(writer);
}

void kxSpawnPedestrians::Load(kxSerializeLoad& reader)
{
    // The same order as in Save: spawner fields, then the base class.
    LoadSpawnerFields(reader, cameraSources);
    kxTrigger::Load(reader);
    // BuildPool takes its count from poolSize, so the bound has to come first.
    BoundPoolSize("kxSpawnPedestrians", GetId());
    BuildPool();
}
