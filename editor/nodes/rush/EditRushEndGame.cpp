/*
 * Edits a run's three number changes through table rows and its two vehicle lists through text
 * boxes, one name a line. The table is static and shared, so its factory makes a new set of boxes
 * bound to the node being edited. A confirmed dialog leads to RefreshSummary, which sets colours
 * only.
 */
#include "editor/nodes/rush/EditRushEndGame.h"

#include "editor/nodes/TextBoxesExtra.h"

namespace
{

const kxDialogTable<kxEditRushEndGame>& EditRushEndGameDialog()
{
    using namespace kxFields;
    using Node = kxEditRushEndGame;
    // The vehicle lists show every entry, one a line, so a dialog confirmed unchanged keeps them.
    static const kxDialogTable<Node> table{kxString("Rush end game"),
                                         {
                                             Integer<Node>(1100, "Respect", &kxRushEndGame::respectChange),
                                             Integer<Node>(1101, "Money", &kxRushEndGame::moneyChange),
                                             Integer<Node>(1102, "Contacts", &kxRushEndGame::homiesChange),
                                         },
                                         [](Node& node) {
                                             auto extra = std::make_unique<kxTextBoxesExtra>();
                                             // NamesAsLines and NamesFromLines must stay inverse,
                                             // because storing replaces the whole list, not the
                                             // changed names alone.
                                             extra->AddBox(
                                                 1121, "Earn car", [&node] { return NamesAsLines(node.unlockList); },
                                                 [&node](const QString& text) { node.unlockList = NamesFromLines(text); });
                                             // Control 1122 belongs to lockList as 1121 does to
                                             // unlockList; crossing them would swap the cars
                                             // earned with those lost.
                                             extra->AddBox(
                                                 1122, "Lose car", [&node] { return NamesAsLines(node.lockList); },
                                                 [&node](const QString& text) { node.lockList = NamesFromLines(text); });
                                             return std::unique_ptr<kxDialogExtra>(std::move(extra));
                                         }};
    return table;
}

} // namespace

kxEditRushEndGame::kxEditRushEndGame()
{
    Summary().SetLineCount(2);
    RefreshSummary();
    SetNoAcceptCheck(true);
}

void kxEditRushEndGame::RefreshSummary()
{
    UseActionColours();
}

bool kxEditRushEndGame::ShowSettings(QWidget* parent)
{
    if (!RunFieldDialog(parent, EditRushEndGameDialog(), *this))
        return false;
    RefreshSummary();
    return true;
}
