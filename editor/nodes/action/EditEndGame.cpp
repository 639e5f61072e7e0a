/*
 * Edits two flags of the game node, silent and success, through one shared dialog table, and shows
 * both in the summary, which is rewritten after a confirmed dialog.
 */
#include "editor/nodes/action/EditEndGame.h"

#include "editor/dialogs/FieldTable.h"
#include "engine/core/Format.h"

namespace
{

const kxDialogTable<kxEditEndGame>& EditEndGameDialog()
{
    using namespace kxFields;
    // "Succes" is the box's caption as mission makers know it.
    static const kxDialogTable<kxEditEndGame> table{kxString("Dialog"),
                                                  {
                                                      Check<kxEditEndGame>(1033, "Silent", &kxEndGame::silent),
                                                      Check<kxEditEndGame>(1034, "Succes", &kxEndGame::success),
                                                  }};
    return table;
}

} // namespace

kxEditEndGame::kxEditEndGame()
{
    SetTitle(kxString("End Game Message"));
    Summary().SetLineCount(2);
    RefreshSummary();
}

void kxEditEndGame::RefreshSummary()
{
    Summary().SetLine(FormatWide("Silent : %s", BoolText(silent)), 0);
    Summary().SetLine(FormatWide("Success : %s", BoolText(success)), 1);
    UseActionColours();
}

bool kxEditEndGame::ShowSettings(QWidget* parent)
{
    // A false result returns before the refresh, leaving the summary as it was.
    if (!RunFieldDialog(parent, EditEndGameDialog(), *this))
        return false;
    RefreshSummary();
    return true;
}
