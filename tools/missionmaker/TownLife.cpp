#include "tools/missionmaker/TownLife.h"

namespace missionmaker
{

kxSpawnPedestrians& AddWalkers(MissionGraph& graph, kxTrigger& start)
{
    // Walkers appear 300 to 1000 units from the camera in its widened view, and go once they are
    // out of that view and farther than 1100 units.
    kxSpawnPedestrians& walkers = graph.Add<kxSpawnPedestrians>();
    walkers.spawnRadius = 1000.0f;
    walkers.innerRadius = 300.0f;
    walkers.keepRadius = 1100.0f;
    walkers.poolSize = 32;
    MissionGraph::Link(start, walkers);
    return walkers;
}

TownLife AddTownLife(MissionGraph& graph, kxTrigger& start)
{
    TownLife life;
    life.pedestrians = &AddWalkers(graph, start);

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
