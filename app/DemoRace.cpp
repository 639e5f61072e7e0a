#include "app/DemoRace.h"

#include "engine/core/Format.h"
#include "engine/scene/Scene.h"
#include "script/race/Finish.h"
#include "vehicles/Car.h"
#include "vehicles/drivers/RaceDriver.h"
#include "world/NodeGraphs.h"
#include "world/game/GameServices.h"

#include <vector>

int32_t StartDemoRace(kxScene& gameScene, kxNodeGraphs& graphs, kxGameServices* services)
{
    std::vector<kxCar*> idle;
    for (const auto& [id, entity] : gameScene.GetEntities())
    {
        auto* car = dynamic_cast<kxCar*>(entity);
        if (car && car->GetDriver() == nullptr)
            idle.push_back(car);
    }
    int32_t given = 0;
    for (kxCar* car : idle)
    {
        auto* driver = new kxRaceDriver();
        if (!driver->Spawn(gameScene, car, &graphs.road, &graphs.traffic, 0))
        {
            delete driver;
            continue;
        }
        ++given;
        car->SetNameLabel(FormatWide("Racer %d", given));
        if (!services)
            continue;
        if (kxMountedWeapon* rockets = services->AttachCarWeapon(*car, kxWeaponKind::Rocket, true, gameScene.NextId()))
            rockets->SetState(1);
    }
    // A copy: a restarted race may make or end nodes.
    for (kxFinish* finish : std::vector<kxFinish*>(kxFinish::List()))
        finish->RestartRace();
    return given;
}
