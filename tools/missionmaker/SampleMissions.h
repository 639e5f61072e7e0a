// The sample missions the play data ships, built with the mission writer.
//
// "Scripts\Autoload.kxScript" is the mission the test quick start loads on the demo city: its
// mission node with the settings the mission list shows. Nodes join the samples as their
// classes are built.
#pragma once

#include <string>

namespace missionmaker
{

// Writes "Scripts/Autoload.kxScript" under folder; false when it cannot.
bool WriteSampleMissions(const std::string& folder);

} // namespace missionmaker
