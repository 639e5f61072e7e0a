// kxCarSpecial: a car's special, the horn or siren every car carries (vehicles/weapons/CarHorn.h)
// and the pickup special a car may mount (the rock, vehicles/weapons/CarRock.h); and
// kxSpecialMessage, the one-byte on/off record a special replicates with.
//
// The car attaches and detaches a special, hands the horn slot its two buttons (held, pressed)
// and switches it with SendOn/SendOff. kxCarSpecialImpl is the base of the kinds: it keeps the
// car and the on flag and turns kxSpecialMessage into TurnOn (byte 1) or TurnOff (anything else).
//
// The one thing to know: a special never switches where it is asked to. SendOn/SendOff send the
// record to the network peers when the game hosts, then hand the same record to the special
// itself, so host and peers run the same handler. On the host, records that arrive from a client
// (a non-zero flag) are ignored, like the weapons' fire records.
#pragma once

#include "engine/core/TypeRecord.h"
#include "engine/scene/Entity.h"

#include <cstdint>

class kxCar;

KX_TYPE_RECORD(kxSpecialMessage)

struct kxSpecialMessage
{
    uint8_t on = 0; // 1 on, anything else off
};
static_assert(sizeof(kxSpecialMessage) == 1, "kxSpecialMessage is 1 byte on the wire");

// Registers kxSpecialMessage with the transport at its exact size, from the host only.
void RegisterSpecialNetMessages();

class kxCarSpecial : public kxEntity
{
    KX_ENTITY_CLASS(kxCarSpecial, kxEntity)
public:
    // Mounted on the car, or (none) taken off. sameType: the car's previous special was of this
    // kind.
    virtual void Attach(kxCar* car, bool sameType)
    {
        (void)sameType;
        m_car = car;
    }
    // The horn slot's buttons: held (the horn key is down), pressed (went down this tick).
    virtual void OnButtons(bool held, bool pressed)
    {
        (void)held;
        (void)pressed;
    }
    virtual void TurnOn() {}
    virtual void TurnOff() {}

    kxCar* GetCar() const { return m_car; }
    // kxSpecialMessage {1} / {0}: to the peers when hosting, then to this special.
    void SendOn() { Send(1); }
    void SendOff() { Send(0); }

private:
    void Send(uint8_t on);

    kxCar* m_car = nullptr;
};

class kxCarSpecialImpl : public kxCarSpecial
{
    KX_ENTITY_CLASS(kxCarSpecialImpl, kxCarSpecial)
public:
    bool IsOn() const { return m_on != 0; }
    // TurnOn for {1}, TurnOff for anything else; a client's record is ignored on the host.
    virtual void OnSpecialMessage(const kxSpecialMessage& message, int32_t flag);

protected:
    uint8_t m_on = 0;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
};
