#include "vehicles/CarNetMessages.h"

#include "engine/net/NetMessages.h"

void RegisterVehicleNetMessages()
{
    RegisterNetMessage(kxCarInit_TypeId, int32_t(sizeof(kxCarInit)), KX_NET_FROM_HOST);
    RegisterNetMessage(kxCarSetWeapon_TypeId, int32_t(sizeof(kxCarSetWeapon)), KX_NET_FROM_HOST);
}
