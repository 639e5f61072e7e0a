/*
 * Holds the editor's tools as a constant list of rows and turns it once into the shared table that
 * the view reads on a mouse press. BuildToolTable copies each row into its entry, looks up the
 * row's node class by name and keeps the factory it makes in a private list, while the entry gets
 * only a plain pointer to it. A row's position decides its tool number and LinkKindOfTool relies
 * on the same numbers, so the order of the rows matters as much as their content.
 */
#include "editor/ToolTable.h"

#include "editor/EditNodeFactory.h"
#include "editor/nodes/EditNodeTable.h"
#include "engine/core/Log.h"

#include <memory>
#include <vector>

namespace
{

// Rows are filled by position. controlId comes before iconId here but after it in ToolEntry, and
// both are int32_t, so two swapped numbers would still compile.
struct ToolRow
{
    const char* name;
    int32_t controlId;
    // Not a unique key: the normal and alternate link tools both use 173, and several later rows
    // share 283.
    int32_t iconId;
    const char* group;
    const char* editClass; // null for the select and link tools
};

// Tools 1 to 63.
constexpr ToolRow kTools[] = {
    {"Edit/Select arrow", 1059, 170, "Edit/Select:", nullptr},
    {"Make Normal Link", 1056, 173, "Edit/Select:", nullptr},
    {"Make Target Link", 1058, 172, "Edit/Select:", nullptr},
    {"Make Subject Link", 1061, 171, "Edit/Select:", nullptr},
    {"Make Alternate Link", 1063, 173, "Edit/Select:", nullptr},
    {"Text Note", 1062, 174, "Helpers:", "kxEditTextNote"},
    {"Dummy Trigger", 1033, 149, "Basic", "kxEditDummyTrigger"},
    {"Time Trigger", 1038, 156, "Basic", "kxEditTimeTrigger"},
    {"Count Trigger", 1054, 204, "Basic", "kxEditCountTrigger"},
    {"Reset Trigger", 1034, 205, "Basic", "kxEditResetTrigger"},
    {"Enable Trigger", 1069, 222, "Basic", "kxEditEnableTrigger"},
    {"Disable Trigger", 1047, 223, "Basic", "kxEditDisableTrigger"},
    {"Volume Trigger", 1043, 181, "Volume:", "kxEditVolumeTrigger"},
    {"Key Trigger", 1036, 206, "Basic", "kxEditKeyTrigger"},
    {"Random Trigger", 1042, 207, "Basic", "kxEditRandomTrigger"},
    {"Delay Trigger", 1041, 233, "Basic", "kxEditDelayTrigger"},
    {"Create Car", 1035, 225, "Car:", "kxEditCreateCarTrigger"},
    {"Create Human Driver", 1037, 203, "Player", "kxEditCreateDriverTrigger"},
    {"Create AI Driver", 1039, 201, "Car:", "kxEditCreateAIDriverTrigger"},
    {"Destroy AI Driver", 1049, 228, "Car:", "kxEditDestroyAIDriver"},
    {"Create Camera", 1040, 202, "Whatever", "kxEditCreateCameraTrigger"},
    {"Create Sound", 1070, 230, "HUD:", "kxEditCreateSound"},
    {"Destroy Sound", 1048, 226, "HUD:", "kxEditDestroySound"},
    {"Create Text Message", 1050, 227, "HUD:", "kxEditCreateTextMessage"},
    {"Destroy Entity", 1071, 234, "Entity:", "kxEditDestroyEntity"},
    {"Enter Event", 1045, 229, "Volume:", "kxEditEnterEvent"},
    {"Leave Event", 1052, 236, "Volume:", "kxEditLeaveEvent"},
    {"Entity Killed Event", 1053, 264, "Entity:", "kxEditEntityKilledEvent"},
    {"Create Pedestrian", 1064, 261, "Ped", "kxEditCreatePed"},
    {"Modify Ped", 1066, 278, "Ped", "kxEditModifyPed"},
    {"Screen Image", 1073, 239, "HUD:", "kxEditScreenImage"},
    {"Create Trigger Target", 1065, 240, "Whatever", "kxEditTriggerTarget"},
    {"HUD Link", 1074, 265, "HUD:", "kxEditHUDLink"},
    {"Near Event", 1075, 266, "Volume:", "kxEditNearEvent"},
    {"Time Scalar", 1076, 267, "HUD:", "kxEditTimeScalar"},
    {"Player-Car Trigger", 1077, 268, "Volume:", "kxEditPlayerCarTrigger"},
    {"Script Clean", 1078, 269, "Script:", "kxEditScriptClean"},
    {"Script Link", 1079, 270, "Script:", "kxEditScriptLink"},
    {"Give Item", 1080, 263, "Car:", "kxEditGiveItem"},
    {"Control Item", 1081, 271, "Car:", "kxEditControlItem"},
    {"Show Model", 1082, 272, "HUD:", "kxEditShowModel"},
    {"Cutscene Bars", 1083, 273, "HUD:", "kxEditCutSceneBars"},
    {"Hurt Entity", 1090, 274, "Entity:", "kxEditHurtEntity"},
    {"Create Character", 1085, 275, "Character:", "kxEditCreateCharacter"},
    {"Modify Character", 1086, 276, "Character:", "kxEditModCharacter"},
    {"Create AI Character", 1087, 277, "Character:", "kxEditCreateCharacterAI"},
    {"End Game", 1072, 231, "HUD:", "kxEditEndGame"},
    {"Compare Trigger", 1044, 1113, "Basic", "kxEditCompareTrigger"},
    {"Spawn Traffic", 1091, 279, "Spawn", "kxEditSpawnTraffic"},
    {"Spawn Pedestrians", 1089, 280, "Spawn", "kxEditSpawnPedestrians"},
    {"Load Sky", 1068, 281, "Spawn", "kxEditLoadSky"},
    {"Play Music", 1084, 282, "Spawn", "kxEditPlayMusic"},
    {"Spawn Boss", 1088, 283, "Spawn", "kxEditSpawnBoss"},
    {"Script Parameter", 1092, 281, "Script:", "kxEditScriptParameter"},
    {"MP Create Car", 1094, 282, "Multiplayer", "kxEditMPCreateCar"},
    {"MP Score Menu", 1093, 283, "Multiplayer", "kxEditMPScoreMenu"},
    {"Entity Cache", 1095, 283, "Entity:", "kxEditEntityCache"},
    {"MP Action", 1096, 283, "Multiplayer", "kxEditMPAction"},
    {"Checkpoint", 1046, 283, "Whatever", "kxEditCheckpoint"},
    {"Finish", 1051, 283, "Whatever", "kxEditFinish"},
    {"Create Rush player", 1097, 283, "Player", "kxEditRushCreatePlayer"},
    {"Rush end game", 1099, 283, "Whatever", "kxEditRushEndGame"},
    {"Rush start", 1098, 283, "Whatever", "kxEditRushStart"},
};
// Catches a missing or extra row (63 against 64 - 1), but not rows that changed places, which
// would silently renumber tools.
static_assert(std::size(kTools) == kToolCount - 1, "tools 1 to 63");

// Owns the factories. The plain pointers in the table stay valid while the vector grows, because
// growing moves the unique_ptrs and not the factories they hold.
std::vector<std::unique_ptr<EditNodeFactory>>& ToolFactories()
{
    static std::vector<std::unique_ptr<EditNodeFactory>> factories;
    return factories;
}

// Not reset after the first build, so the factory pointers in the table are not replaced by a
// second one.
bool g_built = false;

} // namespace

// Until BuildToolTable has run, the entries hold their defaults: the name None, index 0 and no
// factory.
std::array<ToolEntry, kToolCount>& GetToolTable()
{
    static std::array<ToolEntry, kToolCount> table;
    return table;
}

void BuildToolTable()
{
    if (g_built)
        return;
    g_built = true;
    std::array<ToolEntry, kToolCount>& table = GetToolTable();
    // Starts at 1 because entry 0 has no row and keeps its default name. Rows count from 0, so
    // tool 6 reads kTools[5], the Text Note.
    for (int tool = 1; tool < kToolCount; ++tool)
    {
        const ToolRow& row = kTools[tool - 1];
        ToolEntry& entry = table[size_t(tool)];
        entry.name = kxString(row.name);
        entry.iconId = row.iconId;
        entry.controlId = row.controlId;
        entry.group = row.group;
        // The select and link tools stop here with a null factory; that null is how the view tells
        // them from node tools.
        if (row.editClass == nullptr)
            continue;
        const kxEditClassEntry* editClass = FindEditNodeClass(row.editClass);
        if (editClass == nullptr)
        {
            // The tool stays in the table with its name, icon and group, but a press with it
            // places nothing, since the view finds no factory.
            kxLog::Warning("The tool %hs has no node class %hs", row.name, row.editClass);
            continue;
        }
        ToolFactories().push_back(editClass->makeFactory());
        entry.factory = ToolFactories().back().get();
    }
    // Runs from 0 so that the None entry is covered too, and skips the naming where no factory was
    // made.
    for (int tool = 0; tool < kToolCount; ++tool)
    {
        ToolEntry& entry = table[size_t(tool)];
        entry.index = tool;
        if (entry.factory != nullptr)
            entry.factory->SetName(entry.name);
    }
}

// The cases repeat the positions of the link rows in kTools, so moving those rows means changing
// both. The result is an int and not a LinkKind so that -1 can mean "no link tool"; callers test
// for that before casting.
int LinkKindOfTool(int tool)
{
    switch (tool)
    {
    case 2:
        return Normal;
    case 3:
        return Target;
    case 4:
        return Subject;
    case 5:
        return Alternate;
    default:
        return -1;
    }
}
