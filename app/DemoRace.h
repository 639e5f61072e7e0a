// The demo race of the test quick start: once "Scripts\Autoload.kxScript" has started (its
// create-car nodes have put the local player's scooter and three computer racers on the grid
// and the checkpoints are active), every car that nobody drives gets a race driver and a
// rocket launcher, and every race finish starts its race.
//
// The mission script holds the cars, the course and the finish; the racing modes' own nodes
// make race drivers from racer descriptions, which this mission does not use, so the drivers
// are given here. The game screen (through the loading screen), the demo-race test and the
// game-tick benchmark call it.
//
// The one thing to know: run it after the script started and before the first tick: a car
// without a driver at that moment is taken as a computer racer.
#pragma once

#include <cstdint>

class kxGameServices;
class kxScene;
struct kxNodeGraphs;

// The number of race drivers given. Without services the racers carry no weapon.
int32_t StartDemoRace(kxScene& gameScene, kxNodeGraphs& graphs, kxGameServices* services);
