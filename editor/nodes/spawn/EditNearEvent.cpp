/*
 * Edits the flag that picks the event's subject, shows it as True or False, and filters incoming
 * links by their source's type.
 */
#include "editor/nodes/spawn/EditNearEvent.h"

#include "editor/dialogs/FieldTable.h"
#include "engine/core/Format.h"
#include "script/triggers/VolumeTrigger.h"

namespace
{

const kxDialogTable<kxEditNearEvent>& EditNearEventDialog()
{
    using namespace kxFields;
    static const kxDialogTable<kxEditNearEvent> table{
        kxString("Enter/Leave Event"),
        {Check<kxEditNearEvent>(1101, "Refer to Target", &kxVolumeEvent::subjectMode)}};
    return table;
}

} // namespace

kxEditNearEvent::kxEditNearEvent()
{
    Summary().SetLineCount(1);
    RefreshSummary();
}

void kxEditNearEvent::RefreshSummary()
{
    // Any nonzero mode reads as True, so 2 shows the same as 1.
    Summary().SetLine(FormatWide("Refer target = %s", subjectMode != 0 ? u"True" : u"False"), 0);
    UseActionColours();
}

bool kxEditNearEvent::ShowSettings(QWidget* parent)
{
    if (!RunFieldDialog(parent, EditNearEventDialog(), *this))
        return false;
    RefreshSummary();
    return true;
}

// Kinds other than Normal pass unchecked, even with a null source. A Normal link needs a source
// whose game node has exactly the volume trigger's type id; a null source or node is refused.
bool kxEditNearEvent::CanAcceptLink(CGraphItem* source, LinkKind kind)
{
    if (kind != Normal)
        return true;
    // Only a volume reports to an event.
    kxEntity* node = source ? source->GetGameNode() : nullptr;
    return node && node->GetTypeId() == kxVolumeTrigger::TypeId;
}
