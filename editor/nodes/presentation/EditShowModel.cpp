/*
 * Edits the model name and collision flag in a dialog, shows both in a two-line summary, and takes
 * the model's position and rotation from a placement pose instead. The constructor sizes the
 * summary before filling it and binds the node list to Subject links.
 */
#include "editor/nodes/presentation/EditShowModel.h"

#include "editor/dialogs/FieldTable.h"
#include "engine/core/Format.h"

namespace
{

const kxDialogTable<kxEditShowModel>& EditShowModelDialog()
{
    using namespace kxFields;
    static const kxDialogTable<kxEditShowModel> table{kxString("Show Model"),
                                                    {
                                                        Text<kxEditShowModel>(1100, "", &kxShowModel::modelName),
                                                        Check<kxEditShowModel>(1033, "Collision", &kxShowModel::collision),
                                                    }};
    return table;
}

} // namespace

kxEditShowModel::kxEditShowModel()
{
    // The default title the tool's name replaces.
    SetTitle(kxString("Reset Trigger"));
    Summary().SetLineCount(2);
    RefreshSummary();
    BindLinkList(nodeList, Subject);
    SetNoAcceptCheck(true);
}

void kxEditShowModel::RefreshSummary()
{
    Summary().SetLine(modelName, 0);
    Summary().SetLine(FormatWide("Collision = %s", BoolText(collision)), 1);
    UseActionColours();
}

bool kxEditShowModel::ShowSettings(QWidget* parent)
{
    if (!RunFieldDialog(parent, EditShowModelDialog(), *this))
        return false;
    RefreshSummary();
    return true;
}

// Both parts of the pose go straight into the game node's fields. The summary shows neither, so it
// needs no refresh.
void kxEditShowModel::SetPlacement(const kxTriggerSendOrientation& pose)
{
    position = pose.position;
    rotation = pose.orientation;
}
