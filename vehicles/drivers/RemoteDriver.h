// kxRemoteDriver: the driver of a car that a network peer controls.
//
// The Rush node makes one for each racer of another machine. It only owns that peer's player
// record and binds it to the car; the car itself follows the peer's kxCarInput and kxCarData
// messages (vehicles/CarNetMessages.h), which also fill this driver's aim fields.
//
// The one thing to know: the player record is made with the driver and lives until the game
// reset, like the driver. Main thread only.
#pragma once

#include "vehicles/drivers/Driver.h"

#include <cstdint>

class kxCar;
class kxScene;

class kxRemoteDriver : public kxDriver
{
    KX_ENTITY_CLASS(kxRemoteDriver, kxDriver)
public:
    // Makes the peer's player record and adds it to the scene.
    explicit kxRemoteDriver(kxScene& scene);
    ~kxRemoteDriver() override = default;

    // Into the scene under the id (a new id for 0); the player is bound to the driver and made
    // the owner of its car.
    bool Spawn(int32_t id);
};
