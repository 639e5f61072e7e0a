/*
 * Gives the mission root its look, its link rule and its dialog.
 */
#include "editor/nodes/mission/EditMission.h"

#include "editor/nodes/mission/MissionDialog.h"

// The row number is the stored AI mode, so reordering the names changes what existing missions
// show.
const char* const kxEditMission::kAIModeNames[5] = {"Equal Type", "Equal Color", "Equal Class", "Higher Class",
                                                    "Lower Class"};

kxEditMission::kxEditMission()
{
    NodeMarker = kRootMarker;
    SetTitle(u"Mission");
    SetSelectedColour(QColor(255, 0, 0));
    SetColour(QColor(128, 0, 0));
    SetTextColour(QColor(255, 255, 255));
    SetBodyTextColour(QColor(255, 255, 255));
}

bool kxEditMission::CanLinkTo(CGraphItem* target, LinkKind kind)
{
    // A null target, or an item that is not an edit node, gives null here and is refused.
    auto* node = dynamic_cast<kxEditNodeBase*>(target);
    return kind == Normal && node != nullptr && node->NodeMarker == 0;
}

bool kxEditMission::ShowSettings(QWidget* parent)
{
    return RunMissionDialog(*this, parent);
}
