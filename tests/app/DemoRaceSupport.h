// The demo race set up headless for the demo-race test and the game-tick benchmark: the quick
// start's four racers registered, the shipped "Scripts\Autoload.kxScript" read into a game scene
// on the demo city (the vehicle tests' world fixture), its mission started (the Rush start has
// made the drivers and counts down), the gates as wide as the shipped model makes them; Start
// runs the countdown to the off and then holds the local player's human driver (its scooter
// waits at the start).
//
// The one thing to know: the race's nodes, drivers and players are deleted by the destructor
// before the world goes; the cars go with the world.
#pragma once

#include "engine/core/Random.h"
#include "engine/files/ResourceFactory.h"
#include "render/MeshInstance.h"
#include "script/race/Checkpoint.h"
#include "script/race/Finish.h"
#include "script/rush/RushStart.h"
#include "script/ScriptParameter.h"
#include "script/spawn/CreateCar.h"
#include "tests/script/ScriptTestSupport.h"
#include "tests/vehicles/VehicleTestSupport.h"
#include "tools/missionmaker/SampleMissions.h"
#include "vehicles/Player.h"
#include "vehicles/drivers/HumanDriver.h"
#include "vehicles/drivers/RaceDriver.h"
#include "world/game/GameScreen.h"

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
        // The race draws from the program's one random sequence: it starts where a fresh
        // program's does, whatever the tests before it in this process drew.
        kxSeedRand(1);
        if (!missionmaker::WriteSampleMissions(world.folder.Path()))
            return;
        std::ifstream file(world.folder.HostPath("Scripts/Autoload.kxScript"), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        SetGameCarServices(&carServices);
        kxRushStart::SetRoadGraphs(&world.world->GetGraphs());
        // The quick start's racers: "Player 1" at the keys, three computer racers.
        for (int32_t i = 1; i <= 4; ++i)
        {
            auto* racer = new kxRushCreatePlayerParameter();
            racer->name = racer->displayName = FormatWide("Player %d", i);
            racer->carName = u"Scooter1";
            racer->computerRacer = i != 1 ? 1 : 0;
            world.gameScene.AddEntity(racer);
            GlobalPlayerList().push_back(racer->GetId());
        }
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
        const std::vector<kxFinish*> finishes = FindAllInScene<kxFinish>(world.gameScene);
        finish = finishes.size() == 1 ? finishes[0] : nullptr;
    }

    // The countdown runs out and the race starts; the player's human driver is held. Without a
    // game screen the mission's launchers go nowhere: the services (none: no weapons) arm the
    // computer racers.
    void Start(kxGameServices* services)
    {
        const std::vector<kxRushStart*> starts = FindAllInScene<kxRushStart>(world.gameScene);
        while (starts.size() == 1 && starts[0]->GetCountdown() > 0.0f)
            world.Tick();
        const std::vector<kxHumanDriver*> humans = FindAllInScene<kxHumanDriver>(world.gameScene);
        if (humans.size() == 1 && humans[0]->GetCar())
        {
            humans[0]->Disable();
            host.localCarId = humans[0]->GetCar()->GetId();
        }
        const std::vector<kxRaceDriver*> drivers = FindAllInScene<kxRaceDriver>(world.gameScene);
        raceDrivers = static_cast<int32_t>(drivers.size());
        if (!services)
            return;
        for (kxRaceDriver* driver : drivers)
        {
            if (kxMountedWeapon* rockets =
                    services->AttachCarWeapon(*driver->GetCar(), kxWeaponKind::Rocket, true, world.gameScene.NextId()))
                rockets->SetState(1);
        }
    }

    ~DemoRaceWorld()
    {
        GetModelFactory().searchFolders = modelFolders;
        SetGameCarServices(nullptr);
        kxRushStart::SetRoadGraphs(nullptr);
        for (int32_t id : GlobalPlayerList())
            world.gameScene.DeleteEntityById(id);
        GlobalPlayerList().clear();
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
