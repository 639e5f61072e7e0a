// What the volume node's family shares with the other event nodes (the near event): the
// "Enter/Leave Event" dialog over a subject mode, and the rule that an event node takes Normal
// links only from volume nodes.
#pragma once

#include "editor/nodes/RowHelpers.h"

namespace kxRows
{

// One check box, "Refer to Target": the subject mode 1 when set, 0 when clear.
template <typename Event>
kxDialogTable<Event> EnterLeaveEventDialog()
{
    return {"Enter/Leave Event", {kxFields::Check<Event>(1101, "Refer to Target", &Event::subjectMode)}, {}};
}

// Normal links come only from volume nodes; the other kinds from any node.
bool AcceptsNormalOnlyFromVolume(kxEntity& node, int32_t sourceTypeId, LinkKind kind);

} // namespace kxRows
