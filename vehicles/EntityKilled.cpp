/*
 * Delivers a death report or a listener request to one entity, looked up by id at the moment of
 * the call. The senders differ only in record and message type; SendById does the work for all of
 * them.
 */
#include "vehicles/EntityKilled.h"

#include "engine/scene/Entity.h"
#include "engine/scene/Scene.h"

namespace
{
template <typename Record>
int32_t SendById(kxScene* scene, int32_t id, const TypeRecord& type, Record& record)
{
    // Registered once per run, so that logs and the network name the type.
    RegisterTypeName(type);
    kxEntity* target = FindEntityInScene(scene, id);
    if (!target)
        return 0;
    // The record travels by address, so whatever the receiver writes into it is seen by the
    // caller.
    return target->HandleMessage(type.id, &record, int32_t(sizeof(Record)), 0);
}
} // namespace

int32_t SendEntityKilled(kxScene* scene, int32_t id, kxEntityKilled& report)
{
    return SendById(scene, id, kxEntityKilled_Type(), report);
}

int32_t SendAddEntityListener(kxScene* scene, int32_t id, int32_t listenerId)
{
    kxEntityListener request{listenerId};
    return SendById(scene, id, kxAddEntityListener_Type(), request);
}

int32_t SendDelEntityListener(kxScene* scene, int32_t id, int32_t listenerId)
{
    kxEntityListener request{listenerId};
    return SendById(scene, id, kxDelEntityListener_Type(), request);
}
