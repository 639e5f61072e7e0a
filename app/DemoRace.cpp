#include "app/DemoRace.h"

#include "engine/core/Format.h"
#include "engine/scene/Scene.h"
#include "script/ScriptParameter.h"
#include "script/race/Finish.h"
#include "vehicles/Car.h"
#include "vehicles/Player.h"
#include "vehicles/drivers/HumanDriver.h"
#include "vehicles/drivers/RaceDriver.h"
#include "world/NodeGraphs.h"
#include "world/game/GameScreen.h"
#include "world/game/GameServices.h"

#include <vector>

namespace
{
// The player at the keys takes the name of the test start-up's human racer description, as a
// network game's players take theirs from the lobby: the race's standings and records show it.
void NameLocalPlayer(kxScene& gameScene)
{
    kxString name(u"Player 1");
    for (int32_t id : GlobalPlayerList())
    {
        auto* racer = dynamic_cast<kxRushCreatePlayerParameter*>(FindEntityInScene(&gameScene, id));
        if (racer && !racer->computerRacer && !racer->name.IsEmpty())
        {
            name = racer->name;
            break;
        }
    }
    for (const auto& [id, entity] : gameScene.GetEntities())
    {
        auto* player = dynamic_cast<kxPlayer*>(entity);
        kxCar* car = player ? player->FindCar() : nullptr;
        if (car && player->name.IsEmpty() && dynamic_cast<kxHumanDriver*>(car->GetDriver()))
            player->name = name;
    }
}
} // namespace

int32_t StartDemoRace(kxScene& gameScene, kxNodeGraphs& graphs, kxGameServices* services)
{
    NameLocalPlayer(gameScene);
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
