#include "editor/nodes/mission/MissionDialog.h"

#include "editor/nodes/mission/EditMission.h"

bool RunMissionDialog(kxEditMission& root, QWidget* parent)
{
    return root.CGraphItem::ShowSettings(parent);
}
