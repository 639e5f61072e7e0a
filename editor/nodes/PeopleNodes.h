// The name lists of the pedestrian, item and control nodes, shared with the pedestrian create
// node: the stored game field is the row index.
#pragma once

#include "editor/nodes/RowHelpers.h"

// 0 "Idle" to 10 "AI Terrorist 1".
std::vector<kxString> PedModeNames();
// 0 "Nothing" to 10 "Rocket".
std::vector<kxString> GiveItemNames();
// 0 "Boost", 1 "Special", 2 "Weapon", 3 "Horn".
std::vector<kxString> ControlKindNames();
// 0 "Stop", 1 "Start".
std::vector<kxString> ControlActionNames();
