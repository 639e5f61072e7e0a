// The demo race set up headless for the demo-race test and the game-tick benchmark: the shipped
// "Scripts\Autoload.kxScript" read into a game scene on the demo city (the vehicle tests' world
// fixture), its mission started, the gates as wide as the shipped model makes them, the local
// player's human driver held (its scooter waits at the start); Start gives the computer racers
// their race drivers.
//
// The one thing to know: the race's nodes, drivers and players are deleted by the destructor
// before the world goes; the cars go with the world.
#pragma once

#include "app/DemoRace.h"
#include "engine/files/ResourceFactory.h"
#include "render/MeshInstance.h"
#include "script/race/Checkpoint.h"
#include "script/race/Finish.h"
#include "script/spawn/CreateCar.h"
#include "tests/script/ScriptTestSupport.h"
#include "tests/vehicles/VehicleTestSupport.h"
#include "tools/missionmaker/SampleMissions.h"
#include "vehicles/Player.h"
#include "vehicles/drivers/HumanDriver.h"

#include <fstream>
#include <iterator>

template <typename Kind>
std::vector<Kind*> FindAllInScene(kxScene& scene)
{
    std::vector<Kind*> found;
    for (const auto& [id, entity] : scene.GetEntities())
    {
        if (auto* kind = dynamic_cast<Kind*>(entity))
            found.push_back(kind);
    }
    return found;
}

class DemoRaceWorld
{
public:
    DemoRaceWorld()
    {
        if (!missionmaker::WriteSampleMissions(world.folder.Path()))
            return;
        std::ifstream file(world.folder.HostPath("Scripts/Autoload.kxScript"), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        SetGameCarServices(&carServices);
        std::vector<int32_t> roots;
        if (!ReadScriptBytes(world.gameScene, bytes, roots) || roots.empty())
            return;
        int32_t sender = 0;
        world.gameScene.Find(roots[0])->HandleMessage(kxTriggerMessage_TypeId, &sender, sizeof(sender), 0);

        // The models are looked up in "Models", as the engine sets it up.
        GetModelFactory().searchFolders = {kxString("Models")};
        const kxStaticMeshInstance gate(&world.video, kxString("Checkpoint.KXM"), kxString());
        gateExtent = gate.GetBox().halfExtents;
        for (kxCheckpoint* checkpoint : FindAllInScene<kxCheckpoint>(world.gameScene))
            checkpoint->gateExtent = gateExtent;

        const std::vector<kxHumanDriver*> humans = FindAllInScene<kxHumanDriver>(world.gameScene);
        if (humans.size() != 1 || !humans[0]->GetCar())
            return;
        humans[0]->Disable();
        host.localCarId = humans[0]->GetCar()->GetId();
    }

    // The computer racers get their drivers (armed by the services; none: no weapons) and the
    // race starts.
    void Start(kxGameServices* services)
    {
        raceDrivers = StartDemoRace(world.gameScene, world.world->GetGraphs(), services);
        const std::vector<kxFinish*> finishes = FindAllInScene<kxFinish>(world.gameScene);
        finish = finishes.size() == 1 ? finishes[0] : nullptr;
    }

    ~DemoRaceWorld()
    {
        GetModelFactory().searchFolders = modelFolders;
        SetGameCarServices(nullptr);
        for (kxTrigger* node : FindAllInScene<kxTrigger>(world.gameScene))
            world.gameScene.DeleteEntity(node);
        for (kxDriver* driver : FindAllInScene<kxDriver>(world.gameScene))
            world.gameScene.DeleteEntity(driver);
        for (kxPlayer* player : FindAllInScene<kxPlayer>(world.gameScene))
            world.gameScene.DeleteEntity(player);
    }

    // Every computer racer crossed the line for the last time.
    bool ComputersFinished() const
    {
        return finish && std::all_of(finish->GetRacers().begin(), finish->GetRacers().end(),
                                     [](const kxFinish::RacerRecord& row) { return row.human || row.finished; });
    }

    std::vector<kxString> modelFolders = GetModelFactory().searchFolders;
    VehicleWorld world{true};
    kxCarServices carServices = world.Services();
    ScopedMissionHost host;
    kxVector3 gateExtent;
    int32_t raceDrivers = 0;
    kxFinish* finish = nullptr;
};
