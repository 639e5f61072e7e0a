// The town's life for the sample missions: a pedestrian spawner and a traffic spawner, both
// started by the given node, with radii and pools sized for the demo city (a town about 2600
// units across, seen by a camera that trails the player's vehicle).
#pragma once

#include "script/spawn/SpawnPedestrians.h"
#include "script/spawn/SpawnTraffic.h"
#include "tools/missionmaker/MissionWriter.h"

namespace missionmaker
{

struct TownLife
{
    kxSpawnPedestrians* pedestrians = nullptr;
    kxSpawnTraffic* traffic = nullptr;
};

TownLife AddTownLife(MissionGraph& graph, kxTrigger& start);

// The walkers of the town life alone, without its traffic.
kxSpawnPedestrians& AddWalkers(MissionGraph& graph, kxTrigger& start);

} // namespace missionmaker
