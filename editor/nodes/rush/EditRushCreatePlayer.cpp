/*
 * Edits four fields of the racer node through a static dialog table built on first use and shared
 * by every node of this type. The rows hold pointers to members and no node, so RunFieldDialog is
 * given the node to edit each time.
 */
#include "editor/nodes/rush/EditRushCreatePlayer.h"

#include "editor/dialogs/FieldTable.h"

namespace
{

const kxDialogTable<kxEditRushCreatePlayer>& EditRushCreatePlayerDialog()
{
    using namespace kxFields;
    using Node = kxEditRushCreatePlayer;
    static const kxDialogTable<Node> table{kxString("Create Rush Player"),
                                         {
                                             Text<Node>(1097, "Name", &kxRushCreatePlayer::name),
                                             Check<Node>(1033, "Allow AI", &kxRushCreatePlayer::allowComputerRacers),
                                             Check<Node>(1034, "Allow Carselect", &kxRushCreatePlayer::useRacersCar),
                                             Integer<Node>(1098, "AI Name", &kxRushCreatePlayer::nameTextKey),
                                         }};
    return table;
}

} // namespace

kxEditRushCreatePlayer::kxEditRushCreatePlayer()
{
    Summary().SetLineCount(2);
    RefreshSummary();
    SetNoAcceptCheck(true);
}

// Sets the colours alone; neither the name nor the flags are written to the summary lines.
void kxEditRushCreatePlayer::RefreshSummary()
{
    UseActionColours();
}

bool kxEditRushCreatePlayer::ShowSettings(QWidget* parent)
{
    if (!RunFieldDialog(parent, EditRushCreatePlayerDialog(), *this))
        return false;
    RefreshSummary();
    return true;
}
