#include "tools/missionmaker/TownLife.h"

namespace missionmaker
{

TownLife AddTownLife(MissionGraph& graph, kxTrigger& start)
{
    TownLife life;
    // Walkers appear 300 to 1000 units from the camera in its widened view, and go once they are
    // out of that view and farther than 1100 units.
    life.pedestrians = &graph.Add<kxSpawnPedestrians>();
    life.pedestrians->spawnRadius = 1000.0f;
    life.pedestrians->innerRadius = 300.0f;
    life.pedestrians->keepRadius = 1100.0f;
    life.pedestrians->poolSize = 32;
    MissionGraph::Link(start, *life.pedestrians);

    // Traffic starts 700 to 1100 units away; parked cars stand within 700 units and stay until
    // the viewer is 1300 away.
    life.traffic = &graph.Add<kxSpawnTraffic>();
    life.traffic->spawnRadius = 1100.0f;
    life.traffic->innerRadius = 700.0f;
    life.traffic->keepRadius = 1300.0f;
    life.traffic->poolSize = 12;
    MissionGraph::Link(start, *life.traffic);
    return life;
}

} // namespace missionmaker
