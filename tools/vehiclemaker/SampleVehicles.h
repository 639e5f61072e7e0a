// The sample vehicles of the demo: "Scooter1" (a two-wheeler), two cars of different weight and
// power ("Hatch", light and quick to rev; "Muscle", heavy and strong), a police car ("Police",
// with COP_RED and COP_BLUE markers), and the slow cars the contact missions' computer racers
// drive ("Taxi", "Van" and "Pickup"). Each has its ".KXC" description and a folder
// with intact and damaged chassis, LOD, wreck and skin files, engine, skid, gear and horn
// sounds and the four camera files; the shared debris model and crash sounds come with them.
//
// The one thing to know: the numbers are chosen so that a car's drive force at full throttle
// meets its air and rolling drag at the description's top speed, in its top gear, with every
// lower gear past the rev limit there (SampleTopSpeed finds that speed from the numbers).
#pragma once

#include "vehicles/VehicleDesc.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vehiclemaker
{

struct SampleVehicle
{
    std::string name;
    kxVehicleNumbers numbers;
    bool twoWheeler = false;
    bool police = false;
    float wheelRadius = 3.5f;
    // A car's cabin along its length (front along -Z, the body from -20 to 20): a hatchback's
    // runs almost to the tail, a muscle car's sits behind a long bonnet.
    float cabinFront = -6.0f, cabinRear = 10.0f;
};

std::vector<SampleVehicle> SampleVehicles();

// The speed (units per second) at which the drive force at full throttle, in the gear that gives
// the most, equals the drag; found by bisection over the description's own numbers.
float SampleTopSpeed(const kxVehicleNumbers& numbers, float wheelRadius);

// Adds every sample vehicle's files ("Vehicles/...", "Models/Damage.KXM", "Audio/Crash*.WAV") and
// the weapons' (AddWeaponSamples).
void AddVehicleSamples(std::map<std::string, std::vector<uint8_t>>& files);
// The car weapons' part of it: the rocket, missile, shockwave, minigun, flame-blade, mine,
// grenade, tracer, shell and rock-debris models under "Models", and the weapon, explosion, hit
// and shell sounds under "Audio".
void AddWeaponSamples(std::map<std::string, std::vector<uint8_t>>& files);

// Writes them into a data folder; false when a file cannot be written.
bool WriteVehicleSamples(const std::string& folder);

} // namespace vehiclemaker
