/*
 * Makes a peer's player record on construction, then spawns with it.
 */
#include "vehicles/drivers/RemoteDriver.h"

kxRemoteDriver::kxRemoteDriver(kxScene& scene)
{
    MakeOwnPlayer(scene);
}

bool kxRemoteDriver::Spawn(int32_t id)
{
    return SpawnWithOwnPlayer(id);
}
