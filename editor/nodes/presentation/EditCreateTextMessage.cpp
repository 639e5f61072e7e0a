/*
 * Edits a text message node through a table that ties each dialog control to a field of the game
 * node. The constructor and an accepted dialog both rewrite the summary from those fields.
 */
#include "editor/nodes/presentation/EditCreateTextMessage.h"

#include "editor/dialogs/FieldTable.h"
#include "engine/core/Format.h"

namespace
{

const kxDialogTable<kxEditCreateTextMessage>& EditCreateTextMessageDialog()
{
    using namespace kxFields;
    // Built on the first call and shared by every node; the node being edited is passed to
    // RunFieldDialog.
    static const kxDialogTable<kxEditCreateTextMessage> table{
        kxString("Create Text Message"),
        {
            Text<kxEditCreateTextMessage>(1100, "Icon Name", &kxCreateTextMessage::text),
            Integer<kxEditCreateTextMessage>(1101, "Key", &kxCreateTextMessage::messageKey),
            Check<kxEditCreateTextMessage>(1033, "Absolute", &kxCreateTextMessage::flag),
        }};
    return table;
}

} // namespace

kxEditCreateTextMessage::kxEditCreateTextMessage()
{
    Summary().SetLineCount(3);
    RefreshSummary();
}

void kxEditCreateTextMessage::RefreshSummary()
{
    Summary().SetLine(FormatWide("Icon: %s", text), 0);
    Summary().SetLine(FormatWide("Key: %d", messageKey), 1);
    Summary().SetLine(FormatWide("Absolute: %s", BoolText(flag)), 2);
    UseActionColours();
}

bool kxEditCreateTextMessage::ShowSettings(QWidget* parent)
{
    if (!RunFieldDialog(parent, EditCreateTextMessageDialog(), *this))
        return false;
    RefreshSummary();
    return true;
}
