/*
 * Turns a source id into target ids: the source fills the vector sent as payload, or on a 0 answer
 * stands alone for itself.
 */
#include "vehicles/TargetSources.h"

#include "engine/scene/Entity.h"
#include "engine/scene/Scene.h"
#include "world/WorldMessages.h"

std::vector<int32_t> GetTargetCandidates(kxScene* scene, int32_t sourceId)
{
    std::vector<int32_t> candidates;
    kxEntity* source = FindEntityInScene(scene, sourceId);
    if (source && !source->HandleMessage(kxGetTriggerTarget_TypeId, &candidates, int32_t(sizeof candidates), 0))
        candidates.assign(1, sourceId);
    return candidates;
}
