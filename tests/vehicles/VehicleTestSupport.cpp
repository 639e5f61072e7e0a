/*
 * Puts the sample vehicles on disk, loads the shared catalogue from them and runs a small game
 * world around it. A VehicleWorld loads the catalogue first and then makes one of two physics
 * worlds, which Physics() picks from for the cars and the tick. Cars point into the catalogue and
 * live in the physics world, so the destructor removes them before either goes.
 */
#include "tests/vehicles/VehicleTestSupport.h"

#include "engine/scene/FrameMessages.h"
#include "tools/vehiclemaker/SampleVehicles.h"

#include <gtest/gtest.h>

void LoadSampleVehicles(kxTempFolder& folder, kxVideo* video, std::map<std::string, std::vector<uint8_t>> files)
{
    vehiclemaker::AddVehicleSamples(files);
    for (const auto& [path, bytes] : files)
        folder.Write(path, bytes);
    AddFileSource(std::make_unique<kxFolderSource>(folder.Path()));
    // A load does nothing while a catalogue is already there, so an earlier one must be emptied
    // first.
    ClearVehicleCatalogue();
    LoadVehicleCatalogue(false, video);
}

VehicleWorld::VehicleWorld(bool withCity, const worldmaker::DemoCityOptions& city)
{
    std::map<std::string, std::vector<uint8_t>> files;
    if (withCity)
        files["Maps/World.KXW"] = worldmaker::MakeWorldFile(worldmaker::MakeDemoCity(city));
    LoadSampleVehicles(folder, &video, std::move(files));

    if (withCity)
    {
        world = std::make_unique<kxWorldScene>(&gameScene, &video, nullptr);
        world->SetPath(kxString("Maps\\World.KXW"));
        world->LoadAll();
        EXPECT_FALSE(world->Failed());
    }
    else
    {
        bareWorld = std::make_unique<kxPhysicsWorld>();
        bareWorld->CreateSpace({0.0f, 0.0f, 0.0f}, {10000.0f, 1000.0f, 10000.0f}, 4);
    }
    // Comes after both branches because Physics() needs one of the two worlds to exist.
    Physics().SetGravity({0.0f, -98.1f, 0.0f});
}

VehicleWorld::~VehicleWorld()
{
    // The cars leave and go before the world they live in.
    // (A car takes its horn with it, so the cars are picked out before any goes.)
    std::vector<kxEntity*> updated;
    gameScene.CollectEntities(updated, kxUpdate_TypeId);
    std::vector<kxEntity*> cars;
    for (kxEntity* entity : updated)
        if (entity->GetTypeId() == kxCar::TypeId)
            cars.push_back(entity);
    for (kxEntity* entity : cars)
        gameScene.DeleteEntity(entity);
    world.reset();
    ClearVehicleCatalogue();
}

const kxVehicleDesc& VehicleWorld::Desc(const char* name) const
{
    const int32_t index = FindVehicleByName(kxString(name), false);
    EXPECT_GE(index, 0) << name;
    return *GetVehicleCatalogue()[size_t(index)];
}

kxCarServices VehicleWorld::Services()
{
    kxCarServices services;
    services.physics = &Physics();
    services.video = &video;
    return services;
}

kxCar* VehicleWorld::SpawnCar(const char* name, const kxVector3& at, const kxQuaternion& heading)
{
    // The car gets the address of a catalogue entry, so the catalogue must not be cleared while
    // the car lives.
    kxCar* car = new kxCar(&Desc(name), 0, Services());
    EXPECT_TRUE(car->Spawn(&gameScene, at, heading, kxVector3::Zero, 0));
    return car;
}

void VehicleWorld::Tick()
{
    kxPhysicsWorld& physics = Physics();
    physics.Collide();
    physics.Step(kTick);
    float dt = kTick;
    gameScene.Broadcast(kxUpdate_TypeId, &dt, sizeof dt, 0);
    // A second pass: by now each entity has had its kxUpdate for this tick.
    gameScene.Broadcast(kxFinalUpdate_TypeId, &dt, sizeof dt, 0);
}

void VehicleWorld::Run(float seconds)
{
    // Adding a half rounds to the nearest tick: a quotient of 74.9999 gives 75 ticks, where plain
    // truncation would give 74.
    for (int32_t ticks = int32_t(seconds / kTick + 0.5f); ticks > 0; --ticks)
        Tick();
}
