#include "tools/missionmaker/RushMissions.h"

#include "engine/core/Format.h"
#include "script/items/GiveItem.h"
#include "script/rush/RushCreatePlayer.h"
#include "script/rush/RushStart.h"
#include "script/spawn/CreateCar.h"

namespace missionmaker
{

RushRacers AddRushRacers(MissionGraph& graph, kxTrigger& mission, const std::vector<RushGridPlace>& grid, bool armed)
{
    RushRacers racers;
    int32_t slot = 0;
    for (const RushGridPlace& place : grid)
    {
        kxCreateCar& car = graph.Add<kxCreateCar>();
        car.carName = kxString(place.vehicle.c_str());
        car.position = place.position;
        car.rotation = place.rotation;
        if (armed)
        {
            kxGiveItem& launcher = graph.Add<kxGiveItem>();
            launcher.itemKind = kxGiveItem::Rocket;
            launcher.targets = {car.GetId()};
            MissionGraph::Link(car, launcher);
        }
        kxRushCreatePlayer& player = graph.Add<kxRushCreatePlayer>();
        player.name = FormatWide("Player %d", ++slot);
        player.useRacersCar = place.usesRacersCar ? 1 : 0;
        player.nameTextKey = place.nameTextKey;
        MissionGraph::Link(player, car);
        MissionGraph::Link(mission, player);
        racers.cars.push_back(&car);
        racers.slots.push_back(&player);
    }
    racers.start = &graph.Add<kxRushStart>();
    for (const kxCreateCar* car : racers.cars)
        racers.start->racerNodes.push_back(car->GetId());
    MissionGraph::Link(mission, *racers.start);
    return racers;
}

} // namespace missionmaker
