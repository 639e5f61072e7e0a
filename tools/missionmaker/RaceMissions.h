// Race courses for the mission writer: checkpoints in a ring with the race finish at the line.
//
// AddCheckpointRace adds one checkpoint per position, linked in order; the last is the line:
// it fires the race finish (which counts the lap) and the first checkpoint again (the next
// lap). The racers nodes, whose subjects are the racing cars (create-car nodes in a mission),
// are linked to the first checkpoint and are the finish's racer sources.
//
// The one thing to know: the finish starts its race on a reset; a mission sends one from a
// reset node, the racing modes call RestartRace.
#pragma once

#include "script/race/Checkpoint.h"
#include "script/race/Finish.h"
#include "tools/missionmaker/MissionWriter.h"

#include <vector>

namespace missionmaker
{

struct RaceCourse
{
    std::vector<kxCheckpoint*> checkpoints; // in driving order; the last is the line
    kxFinish* finish = nullptr;
};

RaceCourse AddCheckpointRace(MissionGraph& graph, kxTrigger& racers, const std::vector<kxVector3>& positions,
                             int32_t laps);
// The same with several racers nodes (one create-car node per racer), each linked to the first
// checkpoint and each a racer source of the finish.
RaceCourse AddCheckpointRace(MissionGraph& graph, const std::vector<kxTrigger*>& racers,
                             const std::vector<kxVector3>& positions, int32_t laps);

} // namespace missionmaker
