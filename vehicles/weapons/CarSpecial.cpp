/*
 * Switches a special through a one-byte record: Send offers it to the peers, then runs it through
 * this special's own message map, which ends in TurnOn or TurnOff.
 */
#include "vehicles/weapons/CarSpecial.h"

#include "engine/net/NetMessages.h"
#include "engine/net/ServerScene.h"
#include "vehicles/Car.h"

void RegisterSpecialNetMessages()
{
    RegisterNetMessage(kxSpecialMessage_TypeId, int32_t(sizeof(kxSpecialMessage)), KX_NET_FROM_HOST);
}

void kxCarSpecial::Send(uint8_t on)
{
    kxSpecialMessage message;
    message.on = on;
    // With no car, or a car whose game is not hosting, only the local handling below takes place.
    if (m_car)
        if (kxServerScene* host = m_car->GetNetworkServer())
            host->SendFrame(GetId(), kxSpecialMessage_TypeId, &message, int32_t(sizeof message), 0);
    // Flag 0 is what OnSpecialMessage accepts; any other value would be ignored.
    HandleMessage(kxSpecialMessage_TypeId, &message, int32_t(sizeof message), 0);
}

void kxCarSpecialImpl::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On(kxSpecialMessage_Type(), [](ThisClass& self, void* payload, int32_t size, int32_t flag) {
        if (size < int32_t(sizeof(kxSpecialMessage)))
            return;
        self.OnSpecialMessage(*static_cast<const kxSpecialMessage*>(payload), flag);
    });
}

void kxCarSpecialImpl::OnSpecialMessage(const kxSpecialMessage& message, int32_t flag)
{
    // A client may not switch the host's specials.
    if (flag != 0)
        return;
    if (message.on == 1)
        TurnOn();
    else
        TurnOff();
}
