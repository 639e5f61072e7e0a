// The sample missions the play data ships, built with the mission writer.
//
// "Scripts\Autoload.kxScript" is the mission the test quick start loads on the demo city: its
// mission node with the settings the mission list shows, which starts a create-car node for the
// scooter "Scooter1" at the city's first start point, which hands the car to a create-human-driver
// node: the local player drives it through the game camera. Nodes join the samples as their
// classes are built.
#pragma once

#include <string>

namespace missionmaker
{

// Writes "Scripts/Autoload.kxScript" under folder; false when it cannot.
bool WriteSampleMissions(const std::string& folder);

} // namespace missionmaker
