/*
 * Ties each boss record's type id to its sizeof and host-only direction, so a changed record
 * layout is followed here.
 */
#include "vehicles/bosses/BossServices.h"

#include "engine/net/NetMessages.h"

void RegisterBossNetMessages()
{
    RegisterNetMessage(kxChopperData_TypeId, int32_t(sizeof(kxChopperData)), KX_NET_FROM_HOST);
    RegisterNetMessage(kxChopperRocket_TypeId, int32_t(sizeof(kxChopperRocket)), KX_NET_FROM_HOST);
    RegisterNetMessage(kxRockData_TypeId, int32_t(sizeof(kxRockData)), KX_NET_FROM_HOST);
}
