/*
 * Gives the missions' spawners the game objects they work on, a common limit on what they may
 * build, and the tests for where to spawn and what to keep. GetSpawnerServices collects pointers
 * afresh on each call, from an override or else from the running screen. Records built by
 * CameraViewer and PointViewer feed the distance and frustum tests, while kxRoomProbe tests a
 * point against physics. File-level variables hold the override, the pedestrian maker and the
 * total that the shares add to.
 */
#include "script/spawn/SpawnerServices.h"

#include "engine/core/Log.h"
#include "engine/physics/PhysicsMessages.h"
#include "engine/physics/PhysicsWorld.h"
#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"
#include "world/WorldScene.h"
#include "world/game/GameScreen.h"
#include "world/game/GameServices.h"
#include "world/game/ScriptGame.h"

#include <algorithm>

namespace
{
const kxSpawnerServices* g_services = nullptr;
kxPedServicesMaker g_pedMaker = nullptr;
// Equals the sum of m_held over all living shares, because Take and GiveBack change both by the
// same amount.
int32_t g_spawnerThings = 0;
} // namespace

int32_t SpawnerThingsHeld()
{
    return g_spawnerThings;
}

kxSpawnerShare::~kxSpawnerShare()
{
    GiveBack(m_held);
}

// With 250 things held, a request for 10 is granted 6, which brings the total to 256 and logs the
// shortfall. The next request gets 0 and stays silent because m_reported is set. A negative
// request counts as 0.
int32_t kxSpawnerShare::Take(int32_t wanted, const char* nodeName, int32_t nodeId, const char* thing,
                             const char* things)
{
    wanted = std::max(wanted, 0);
    const int32_t granted = std::min(wanted, std::max(kMaxSpawnerThings - g_spawnerThings, 0));
    m_held += granted;
    g_spawnerThings += granted;
    if (granted < wanted && !m_reported)
    {
        m_reported = true;
        if (granted == 0)
            kxLog::Warning("%hs: node %d makes no %hs: the missions' spawners hold %d walkers and cars", nodeName,
                           nodeId, thing, g_spawnerThings);
        else
            kxLog::Warning("%hs: node %d makes %d of its %d %hs: the missions' spawners hold %d walkers and cars",
                           nodeName, nodeId, granted, wanted, things, g_spawnerThings);
    }
    return granted;
}

void kxSpawnerShare::GiveBack(int32_t count)
{
    // Clamping to this share's own holding keeps a surplus or repeated return from freeing places
    // that other shares still occupy.
    count = std::clamp(count, 0, m_held);
    m_held -= count;
    g_spawnerThings -= count;
}

kxSpawnerServices GetSpawnerServices()
{
    // An override is returned as it stands, null members included, and the pedestrian maker is not
    // called.
    if (g_services)
        return *g_services;
    kxSpawnerServices services;
    kxGameScreen* screen = kxGameScreen::Get();
    if (!screen)
        return services;
    kxWorldScene& world = screen->GetWorld();
    services.physics = &world.GetPhysicsWorld();
    services.path = &world.GetGraphs().path;
    services.traffic = &world.GetGraphs().traffic;
    services.road = &world.GetGraphs().road;
    services.helpers = &world.GetMissionHelpers();
    if (kxScriptGame* game = screen->GetCurrentGame())
        services.viewpoints = &game->playerStarts;
    if (kxGameCamera* camera = screen->GetGameCamera())
        services.camera = &camera->GetCamera();
    if (g_pedMaker)
        services.pedestrians = g_pedMaker();
    return services;
}

// Keeps the pointer, not a copy, so the record must live until another call replaces it; null goes
// back to the running game.
void SetSpawnerServices(const kxSpawnerServices* services)
{
    g_services = services;
}

void SetSpawnedPedestrianServices(kxPedServicesMaker maker)
{
    g_pedMaker = maker;
}

SpawnPointQuery CameraViewer(const kxCamera& camera, float widening, float farLimit, float nearLimit)
{
    SpawnPointQuery viewer = PointViewer(camera.GetPosition(), farLimit, nearLimit);
    viewer.frustumTest = 1;
    kxCamera wide = camera;
    wide.SetFieldOfView(camera.GetFieldOfView() * widening);
    // The copy is updated after its angle changes and before its frustum is read, so the frustum
    // follows the widened view.
    wide.Update();
    viewer.frustum = wide.GetFrustum();
    viewer.secondFrustum = camera.GetFrustum();
    return viewer;
}

SpawnPointQuery PointViewer(const kxVector3& centre, float farLimit, float nearLimit)
{
    SpawnPointQuery viewer;
    viewer.centre = centre;
    viewer.farLimit = farLimit;
    viewer.nearLimit = nearLimit;
    return viewer;
}

bool BeyondNearOfAll(const std::vector<SpawnPointQuery>& viewers, const kxVector3& point)
{
    for (const SpawnPointQuery& viewer : viewers)
    {
        const float dx = point.x - viewer.centre.x, dz = point.z - viewer.centre.z;
        // nearLimit is compared with a squared distance, so a limit of 400 means 20 units. A point
        // exactly on the limit is rejected, as is one whose distance is NaN; without viewers every
        // point passes.
        if (!(dx * dx + dz * dz > viewer.nearLimit))
            return false;
    }
    return true;
}

bool KeptByAny(const std::vector<SpawnPointQuery>& viewers, const kxBox& bounds, float keepRadius)
{
    for (const SpawnPointQuery& viewer : viewers)
    {
        if ((viewer.frustumTest & 0xFF) != 0 && viewer.frustum.TestBox(bounds))
            return true;
        // Unlike nearLimit, keepRadius is a plain distance and is squared here. This test also
        // keeps close objects that are outside the frustum.
        if ((bounds.centre - viewer.centre).LengthSquared() < keepRadius * keepRadius)
            return true;
    }
    return false;
}

void kxSpawnerFields::SaveSpawnerFields(kxSerializeSave& writer, const std::vector<int32_t>& nodes) const
{
    kxWriteStream& stream = writer.GetStream();
    writer.WriteRefList(nodes);
    stream.WriteFloat(spawnRadius);
    stream.WriteFloat(innerRadius);
    stream.WriteFloat(keepRadius);
    stream.WriteInt32(poolSize);
    stream.WriteInt32(spareNumber);
    stream.WriteByte(fillAtStart);
    stream.WriteByte(spareFlag);
}

// Reads in exactly the order SaveSpawnerFields writes. The pool size is stored as read;
// BoundPoolSize limits it in a call of its own.
void kxSpawnerFields::LoadSpawnerFields(kxSerializeLoad& reader, std::vector<int32_t>& nodes)
{
    kxStream& stream = reader.GetStream();
    reader.ReadRefList(nodes);
    spawnRadius = stream.ReadFloat();
    innerRadius = stream.ReadFloat();
    keepRadius = stream.ReadFloat();
    poolSize = stream.ReadInt32();
    spareNumber = stream.ReadInt32();
    fillAtStart = stream.ReadByte();
    spareFlag = stream.ReadByte();
}

void kxSpawnerFields::BoundPoolSize(const char* nodeName, int32_t nodeId)
{
    if (poolSize >= 0 && poolSize <= kMaxPoolSize)
        return;
    const int32_t bounded = std::clamp(poolSize, 0, kMaxPoolSize);
    kxLog::Warning("%s: node %d asks for a pool of %d; using %d", nodeName, nodeId, poolSize, bounded);
    poolSize = bounded;
}

bool kxRoomProbe::HasRoom(kxPhysicsWorld* physics, const kxVector3& point, float radius)
{
    if (!physics)
        return true;
    if (!m_sphere || m_radius != radius)
    {
        m_sphere = std::make_unique<kxPhysicsSphere>(radius);
        m_sphere->SetOwner(&m_owner);
        m_sphere->SetCategoryBits(0);
        m_sphere->SetCollideBits(m_collideBits);
        m_sphere->AddFlags(kxPhysicsObject::FlagNonSolid | kxPhysicsObject::FlagTestsNonSolid);
        m_radius = radius;
    }
    // OnCollisionCull raises m_hits while CollideObject runs, so the count is cleared before that
    // call and read after it.
    m_hits = 0;
    m_sphere->SetPosition(point);
    physics->CollideObject(m_sphere.get());
    return m_hits == 0;
}

void kxRoomProbe::OnCollisionCull(kxCollisionCull& cull)
{
    cull.keep = 0;
    ++m_hits;
}
