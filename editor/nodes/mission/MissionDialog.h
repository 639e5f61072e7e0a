// The "Mission" dialog of the mission root: the header of a mission, edited modally.
//
// MissionDialogValues is what the dialog shows, one member per control; it is filled from the
// root's settings and the vehicle files, and written back only when the dialog ends with OK:
// - the team records are rebuilt in team order (red, blue, green, gold) from the blocks that are
//   switched on; a block that is off loses its team name and its vehicles;
// - forced colours are shown one higher than stored (stored 0 shows as 1);
// - the vehicle lists hold the "Vehicles\*.KXC" names, and also every stored name that matches no
//   file, still selected, so opening a mission on a set-up without that vehicle and pressing OK
//   keeps it;
// - the AI mode is a fixed list, so it always holds one of its rows.
//
// The one thing to know: Cancel leaves the node as it was. Main thread only.
#pragma once

#include "engine/core/String.h"

#include <array>
#include <cstdint>
#include <vector>

class QWidget;
class kxEditMission;
struct kxMissionSettings;

struct MissionDialogValues
{
    struct TeamBlock
    {
        bool on = false;
        int32_t name = 0;
        std::vector<kxString> rows;     // the list's rows
        std::vector<bool> selected;     // one per row
    };
    struct ForcedCar
    {
        kxString carName;
        int32_t shownColour = 1;
    };

    bool pauseOnStart = false;
    bool allowStart = false;
    int32_t nameKey = 0;
    int32_t descriptionKey = 0;
    kxString internalName;
    kxString imageName;
    bool multiplay = false;
    std::array<TeamBlock, 4> teams;
    int32_t respect = 0;
    int32_t money = 0;
    int32_t contacts = 0;
    int32_t aiMode = 2;
    bool playOnce = true;
    std::array<ForcedCar, 4> forcedCars;
};

// The team block captions, in team order.
extern const char* const kMissionTeamNames[4];

// The vehicle description names for the team lists: "Vehicles\*.KXC" without the extension, in
// the order found.
std::vector<kxString> MissionVehicleNames();
MissionDialogValues MissionDialogFromSettings(const kxMissionSettings& settings, const std::vector<kxString>& vehicles);
void ApplyMissionDialog(const MissionDialogValues& values, kxMissionSettings& settings);

// Runs the dialog on the root; true when it ended with OK and the values were taken over.
bool RunMissionDialog(kxEditMission& root, QWidget* parent);
