// Fixtures of the pedestrian tests: a data folder with generated pedestrian kinds, the headless
// video device, a physics world, a game scene, a hand-built path graph, and a stand-in target
// that answers the queries a script pedestrian asks of a car.
#pragma once

#include "actors/PedestrianKind.h"
#include "actors/SmartPed.h"
#include "engine/files/FileSource.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/Entity.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/NullVideo.h"
#include "tests/support/SceneFixtures.h"
#include "vehicles/EntityKilled.h"
#include "world/EntityQueries.h"

#include <string>
#include <vector>

inline constexpr float kPedTick = 1.0f / 75.0f;

// Writes the named sample kinds (or, for a name not among the samples, an empty folder).
void WritePedestrianKinds(kxTempFolder& folder, const std::vector<std::string>& names);

class PedestrianWorld
{
public:
    explicit PedestrianWorld(const std::vector<std::string>& kinds = {"Walker", "COP_Officer"});
    ~PedestrianWorld();

    kxPedServices Services();
    // Every pedestrian of the scene gets one tick (and one engine frame).
    void Tick();

    kxTempFolder folder;
    kxDataRootScope root{folder};
    CountingScene scene{1000};
    kxNullVideo video;
    kxPhysicsWorld physics;
    std::vector<PathNode> path;
    int32_t frame = 0;
};

// A grid of path nodes, spacing apart, each linked to its four neighbours.
std::vector<PathNode> GridPath(int columns, int rows, float spacing);

// Stands in for a car: answers kxOrientation and kxTargetMessage at its position and records
// kill reports.
class TargetStandIn : public kxEntity
{
    KX_ENTITY_CLASS(TargetStandIn, kxEntity)
public:
    kxVector3 position;
    float health = 100.0f;
    float radius = 20.0f;
    std::vector<kxEntityKilled> kills;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
};
