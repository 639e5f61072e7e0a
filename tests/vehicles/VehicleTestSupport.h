// Fixtures of the vehicle tests: a data folder with the sample vehicles (and, for driving, the
// demo city), the headless video device, the game's physics world with gravity, a game scene,
// and the tick the game screen runs (collision pass, physics step, kxUpdate, kxFinalUpdate).
#pragma once

#include "engine/files/FileSource.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/scene/FrameMessages.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/NullVideo.h"
#include "tests/support/SceneFixtures.h"
#include "tools/worldmaker/DemoCity.h"
#include "vehicles/Car.h"
#include "vehicles/VehicleDesc.h"
#include "tests/support/GameTick.h"
#include "world/WorldScene.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Every entity of the scene (among those that update) of that class.
template <class T>
std::vector<T*> CollectOfClass(kxScene& scene)
{
    std::vector<kxEntity*> all;
    scene.CollectEntities(all, kxUpdate_TypeId);
    std::vector<T*> found;
    for (kxEntity* entity : all)
        if (entity->GetTypeId() == T::TypeId)
            found.push_back(static_cast<T*>(entity));
    return found;
}

// Writes the sample vehicles (and any further files) into the folder, adds the folder to the
// file sources and reads the vehicle catalogue from it afresh (models only with a video device).
void LoadSampleVehicles(kxTempFolder& folder, kxVideo* video = nullptr,
                        std::map<std::string, std::vector<uint8_t>> files = {});

// The sample vehicles in a fresh data folder and the catalogue read from it (emptied again at
// the end). With a city, the demo city is loaded into a world scene whose physics world the
// cars use; without one, a bare physics world with gravity.
class VehicleWorld
{
public:
    explicit VehicleWorld(bool withCity = false, const worldmaker::DemoCityOptions& city = {});
    ~VehicleWorld();

    const kxVehicleDesc& Desc(const char* name) const;
    kxCarServices Services();
    kxPhysicsWorld& Physics() { return world ? world->GetPhysicsWorld() : *bareWorld; }
    // A car of the sample vehicle, spawned at the point heading along local -Z; owned by the scene.
    kxCar* SpawnCar(const char* name, const kxVector3& at, const kxQuaternion& heading = kxQuaternion());
    // One game-screen tick.
    void Tick();
    void Run(float seconds);

    kxTempFolder folder;
    kxDataRootScope root{folder};
    CountingScene gameScene{1000};
    kxNullVideo video;
    std::unique_ptr<kxPhysicsWorld> bareWorld;
    std::unique_ptr<kxWorldScene> world;
};
