/*
 * Delivers typed records to entities through HandleMessage, passing the record's address, size and
 * type id. The by-id senders share one template that looks the receiver up in the scene, while the
 * extended damage sender is given its receiver directly and may try two types in turn. The
 * receiver works on the caller's own record, so what it fills in is there when the send returns.
 */
#include "world/EntityQueries.h"

#include "engine/scene/Entity.h"
#include "engine/scene/Scene.h"

// Each constructor registers its type's name behind a function-local static: once per run.
namespace
{
// An answer of 0 does not tell a missing entity from a receiver that returned 0. The size sent
// comes from the static type of the record, so it must be passed as exactly that type.
template <typename Record>
int32_t SendById(kxScene* scene, int32_t id, int32_t typeId, Record& record, int32_t flag)
{
    kxEntity* target = FindEntityInScene(scene, id);
    if (!target)
        return 0;
    return target->HandleMessage(typeId, &record, int32_t(sizeof(Record)), flag);
}
} // namespace

kxOrientation::kxOrientation() : position(), rotation()
{
    // The comma expression runs the registration and yields true. The static is initialised on the
    // first construction only, so later records skip the call.
    static const bool registered = (RegisterTypeName(kxOrientation_Type()), true);
    (void)registered;
}

kxGetGeometry::kxGetGeometry() : object(nullptr)
{
    static const bool registered = (RegisterTypeName(kxGetGeometry_Type()), true);
    (void)registered;
}

kxTargetMessage::kxTargetMessage()
    : object(nullptr), position(), rotation(), velocity(), health(0.0f), maxHealth(0.0f), radius(0.0f), priority(0.0f)
{
    static const bool registered = (RegisterTypeName(kxTargetMessage_Type()), true);
    (void)registered;
}

kxVolumeEnter::kxVolumeEnter() : anchorId(0), entityId(0)
{
    static const bool registered = (RegisterTypeName(kxVolumeEnter_Type()), true);
    (void)registered;
}

kxVolumeLeave::kxVolumeLeave() : anchorId(0), entityId(0)
{
    static const bool registered = (RegisterTypeName(kxVolumeLeave_Type()), true);
    (void)registered;
}

kxDamageMessage MakeDamageMessage()
{
    static const bool registered = (RegisterTypeName(kxDamageMessage_Type()), true);
    (void)registered;
    return kxDamageMessage{};
}

kxExtDamageMessage MakeExtDamageMessage()
{
    static const bool registered =
        (RegisterTypeName(kxExtDamageMessage_Type()), RegisterTypeName(kxDamageMessage_Type()), true);
    (void)registered;
    return kxExtDamageMessage{};
}

int32_t SendOrientation(kxScene* scene, int32_t id, kxOrientation& record, int32_t flag)
{
    return SendById(scene, id, kxOrientation_TypeId, record, flag);
}

int32_t SendGetGeometry(kxScene* scene, int32_t id, kxGetGeometry& record, int32_t flag)
{
    return SendById(scene, id, kxGetGeometry_TypeId, record, flag);
}

int32_t SendTargetMessage(kxScene* scene, int32_t id, kxTargetMessage& record, int32_t flag)
{
    return SendById(scene, id, kxTargetMessage_TypeId, record, flag);
}

int32_t SendDamageMessage(kxScene* scene, int32_t id, kxDamageMessage& record, int32_t flag)
{
    return SendById(scene, id, kxDamageMessage_TypeId, record, flag);
}

int32_t SendVolumeEnter(kxScene* scene, int32_t id, kxVolumeEnter& record, int32_t flag)
{
    return SendById(scene, id, kxVolumeEnter_TypeId, record, flag);
}

int32_t SendVolumeLeave(kxScene* scene, int32_t id, kxVolumeLeave& record, int32_t flag)
{
    return SendById(scene, id, kxVolumeLeave_TypeId, record, flag);
}

int32_t SendExtDamageMessage(kxEntity* receiver, kxExtDamageMessage& record, int32_t flag)
{
    if (!receiver)
        return 0;
    // A non-zero answer ends the send here, so a receiver that took the extended record does not
    // get the same damage again in its plain form.
    if (int32_t answer = receiver->HandleMessage(kxExtDamageMessage_TypeId, &record, int32_t(sizeof record), flag))
        return answer;
    // Points into the caller's record and gives the size of the plain part alone, so a handler for
    // the plain type sees just its own layout.
    return receiver->HandleMessage(kxDamageMessage_TypeId, &record.damage, int32_t(sizeof record.damage), flag);
}
