#include "tools/missionmaker/RaceMissions.h"

namespace missionmaker
{

RaceCourse AddCheckpointRace(MissionGraph& graph, kxTrigger& racers, const std::vector<kxVector3>& positions,
                             int32_t laps)
{
    return AddCheckpointRace(graph, std::vector<kxTrigger*>{&racers}, positions, laps);
}

RaceCourse AddCheckpointRace(MissionGraph& graph, const std::vector<kxTrigger*>& racers,
                             const std::vector<kxVector3>& positions, int32_t laps)
{
    RaceCourse course;
    for (const kxVector3& position : positions)
    {
        kxCheckpoint& checkpoint = graph.Add<kxCheckpoint>();
        checkpoint.position = position;
        if (!course.checkpoints.empty())
            MissionGraph::Link(*course.checkpoints.back(), checkpoint);
        course.checkpoints.push_back(&checkpoint);
    }
    course.finish = &graph.Add<kxFinish>();
    course.finish->lapCount = laps;
    for (const kxTrigger* source : racers)
        course.finish->racerSources.push_back(source->GetId());
    if (course.checkpoints.empty())
        return course;
    for (kxTrigger* source : racers)
        MissionGraph::Link(*source, *course.checkpoints.front());
    MissionGraph::Link(*course.checkpoints.back(), *course.finish);
    // The next lap through the finish's lap links, which fire only for a racer with laps to go:
    // a racer that has finished is given no checkpoint to pass (and no "Checkpoint!" over its
    // result).
    course.finish->lapLinks.push_back(course.checkpoints.front()->GetId());
    return course;
}

} // namespace missionmaker
