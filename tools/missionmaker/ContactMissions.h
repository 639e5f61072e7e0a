// The contacts' missions: one race script per entry of the sample contact table
// (tools/datamaker/ContactSamples.h), "Scripts\Contact<k>_<name>.kxScript".
//
// Each is a Rush race of four racer slots on the demo race's grid ("Player 1" the human, then
// three computer racers, all on the cars the select screen registered), around the demo town's
// four inner blocks in one direction or the other. A mission that forces a car puts the player
// in it instead of the chosen one. The mission node carries the table's title and description
// keys, the respect and money needed, the AI mode, the play-once flag and the forced car. A win
// pays the table's respect, money and homies through the Rush end node; a loss ends the mission
// without changing anything, and both go back to the menus.
//
// The one thing to know: the scripts' names decide the order in which a contact lists them (the
// select screen lists "C*" before "B1*" ... "BCAB*"), and a mission's place in that list is the
// number of won missions it needs.
#pragma once

#include <string>

namespace missionmaker
{

// Writes every contact mission under folder, and "Scripts\Prologue.kxScript": the new player's
// first ride (on the scooter, to Big Al's garage at the end of its street, under the large
// arrow "Models\GarageArrow.KXM"), which pays the first money and marks the prologue as done;
// false when one cannot be written.
bool WriteContactMissions(const std::string& folder);
// The network games' missions, "Scripts\MP\Contact<k>_<name>.kxScript": the races of contact 1
// that need no respect, money or forced car, for four racers, any of them human.
bool WriteNetworkContactMissions(const std::string& folder);

} // namespace missionmaker
