/*
 * Finds an entity by id and hands it a typed record to read or fill in place, returning the
 * entity's own answer.
 */
#include "effects/EntityQuery.h"

#include "engine/scene/Entity.h"
#include "engine/scene/Scene.h"
#include "world/WorldMessages.h"

namespace
{

template <typename Record>
int32_t SendTo(kxScene& scene, int32_t id, const TypeRecord& type, Record& record)
{
    // Runs once per record type, on its first send, even if that send finds no entity.
    static const bool registered = (RegisterTypeName(type), true);
    (void)registered;
    kxEntity* entity = id != 0 ? scene.Find(id) : nullptr;
    return entity ? entity->HandleMessage(type.id, &record, static_cast<int32_t>(sizeof(Record)), 0) : 0;
}

} // namespace

int32_t SendOrientation(kxScene& scene, int32_t id, kxOrientation& orientation)
{
    return SendTo(scene, id, kxOrientation_Type(), orientation);
}

int32_t SendDamageMessage(kxScene& scene, int32_t id, kxDamageMessage& damage)
{
    return SendTo(scene, id, kxDamageMessage_Type(), damage);
}
