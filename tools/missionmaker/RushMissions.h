// Rush races for the mission writer, and the sample missions of the racing and multiplayer
// modes.
//
// AddRushRacers puts one racer slot per grid place into a mission: a create-car node at the
// place (its vehicle kept, or the racer's own when the slot takes the racer's car), the Rush
// create-player node of the slot ("Player 1", "Player 2", ...) that applies the racer's
// description to it, optionally a rocket launcher for the car, and the Rush start node that
// gives every car its driver and counts down. The mission node fires the slots, then the start.
//
// The one thing to know: the slots take the racers that the code starting the mission
// registered; a slot without a racer of its name makes no car.
#pragma once

#include "engine/math/Math.h"
#include "tools/missionmaker/MissionWriter.h"

#include <cstdint>
#include <string>
#include <vector>

class kxCreateCar;
class kxRushCreatePlayer;
class kxRushStart;
class kxStartTrigger;

namespace missionmaker
{

struct RushGridPlace
{
    std::string vehicle;
    kxVector3 position;
    kxQuaternion rotation;
    bool usesRacersCar = false;
    int32_t nameTextKey = 0; // the car's label when a computer racer takes the slot
    std::string rider;       // the body of the car's rider ("Players\\<name>"); none when empty
    int32_t skin = 0;        // the car's colour when the slot does not take its racer's car
    float boostLevel = 1.0f; // the car's boost meter at the start
};

struct RushRacers
{
    std::vector<kxCreateCar*> cars; // in slot order
    std::vector<kxRushCreatePlayer*> slots;
    kxRushStart* start = nullptr;
};

// Seconds the game-over mission shows its message before the prologue begins.
inline constexpr float kGameOverSeconds = 5.0f;

// The computer racers' labels: "Racer 1", "Racer 2", ... from this key on.
inline constexpr int32_t kRacerNameText = 60070;

// A mission node that allows starting, named, with a sky-load node it fires.
kxStartTrigger& AddMissionNode(MissionGraph& graph, const char* name, const char* sky);

RushRacers AddRushRacers(MissionGraph& graph, kxTrigger& mission, const std::vector<RushGridPlace>& grid, bool armed);

// Writes "Scripts/RushDemo.kxScript" (three racers around the demo town; the end node pays the
// winner), "Scripts/Deathmatch.kxScript" (a network match with the score menu; the same as
// "Scripts/MP/Contact1_CDeathmatch.kxScript" in the lobby's list) and
// "Scripts/GameOver.kxScript" (the player told the game is over, then the prologue) under folder;
// false when it cannot.
bool WriteRushMissions(const std::string& folder);

} // namespace missionmaker
