// The sample missions the play data ships, built with the mission writer.
//
// "Scripts\Autoload.kxScript" is the mission the test quick start loads on the demo city: a
// demo race in the Rush mode. Its mission node fires four racer slots on a grid in a street of
// the town: the local player's scooter "Scooter1" at the back (the slot of the racer "Player 1"
// takes the racer's own car) and three computer racers on the grid's cars, each armed with a
// rocket launcher; the Rush start then gives every car its driver and counts down from three.
// All four head for the first of four checkpoints at the junctions around the four inner
// blocks; the last is the line of a three-lap race finish. Whether the player wins or loses,
// the finish's links lead to a script clean and a script link that load the mission again. The
// checkpoints' model, "Models\Checkpoint.KXM" (a gate whose width sets the pass radius), ships
// with the missions.
//
// The one thing to know: the demo-race test and the game-tick benchmark read the course back
// from the shipped file; DemoRaceCourse gives the corners it turns at in driving order, and
// RaceGates its checkpoints.
#pragma once

#include "engine/math/Math.h"
#include "tools/missionmaker/MissionWriter.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace missionmaker
{

// The demo race's laps, and the junctions it turns at in driving order (the last is the line's).
inline constexpr int32_t kDemoRaceLaps = 3;
std::vector<kxVector3> DemoRaceCourse();
// The gates of a race that turns at the corners, given in driving order, the line's last: each
// gate stands kGatePastCorner along the street the race turns into at its corner (the line's in
// the street to the first corner). The arrow on the HUD points at the next gate, so it shows each
// turn as soon as the gate before it is passed, well before its junction. Each stands nearer its
// corner than the next junction of its street, so the road node nearest a gate is its corner: the
// racers drive corner to corner and on from the last corner of their route straight at the gate.
inline constexpr float kGatePastCorner = 240.0f;
std::vector<kxVector3> RaceGates(const std::vector<kxVector3>& corners);
// Where the grid's front row stands (the racers face +Z from there).
kxVector3 DemoRaceGridFront();
// Seconds each checkpoint adds to a racer's checkpoint time.
inline constexpr float kDemoCheckpointTime = 90.0f;

// The checkpoint gate's model: posts 70 units apart under a bar.
std::vector<uint8_t> CheckpointModelBytes();
// The prize the result screen turns when the player wins: a cup 5 units tall (a third of the
// prize camera's view at its distance) in the yellow of "Arrow.KXT", and the language key of
// its caption.
std::vector<uint8_t> PrizeModelBytes();
inline constexpr int32_t kDemoPrizeText = 60060;

// Writes the bytes as a file at a host path, its folders made; false when it cannot.
bool WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

// A game message is drawn only as the subtitle of cut-scene bars: after the text node, bars that
// come on with it and go again after a few seconds, so that the player reads what it says.
void AddSubtitleBars(MissionGraph& graph, kxTrigger& text);

// Writes "Scripts/Autoload.kxScript", "Models/Checkpoint.KXM", "Models/Bonus.KXM", the missions
// of tools/missionmaker/ChaseMission.h and GuardMission.h and the Rush and multiplayer missions
// (tools/missionmaker/RushMissions.h) and the contacts' missions (ContactMissions.h) under
// folder; false when it cannot.
bool WriteSampleMissions(const std::string& folder);

} // namespace missionmaker
