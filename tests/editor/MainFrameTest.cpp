// The main window's print commands: which are offered with and without a mission, and the print
// preview showing the active mission's pages and closing again.
#include "editor/Document.h"
#include "editor/EditNodeFactory.h"
#include "editor/MainFrame.h"
#include "editor/ToolTable.h"
#include "editor/View.h"
#include "tests/editor/EditorTestSupport.h"

#include <QMenu>
#include <QMenuBar>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>

#include <gtest/gtest.h>

#include <map>

namespace
{

using MainFrameTest = EditorWidgetTest;

std::map<QString, QAction*> FileMenuActions(CMainFrame& frame)
{
    std::map<QString, QAction*> actions;
    for (QAction* entry : frame.menuBar()->actions())
        if (entry->text() == QStringLiteral("&File") && entry->menu() != nullptr)
            for (QAction* action : entry->menu()->actions())
                actions[action->text()] = action;
    return actions;
}

TEST_F(MainFrameTest, PrintIsOfferedWithAMissionAndThePreviewShowsItsPagesAndCloses)
{
    CMainFrame frame;
    std::map<QString, QAction*> file = FileMenuActions(frame);
    for (const char* text : {"&Print...", "Print Pre&view", "P&rint Setup..."})
        ASSERT_TRUE(file.count(QString::fromLatin1(text))) << text;
    QAction* print = file[QStringLiteral("&Print...")];
    QAction* preview = file[QStringLiteral("Print Pre&view")];
    EXPECT_EQ(print->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    EXPECT_FALSE(print->isEnabled());
    EXPECT_FALSE(preview->isEnabled());
    EXPECT_TRUE(file[QStringLiteral("P&rint Setup...")]->isEnabled()) << "page setup needs no mission";
    EXPECT_FALSE(frame.PrintPreviewActive()) << "no mission, no preview";

    CChildFrame* child = frame.NewMission();
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(print->isEnabled());
    EXPECT_TRUE(preview->isEnabled());
    // A box far to the right and down makes the mission more than one page.
    child->Document()->PlaceNewNode(GetToolTable()[8].factory->CreateBare(), 3000, 3000);

    int shownPages = -1;
    bool seen = false;
    const bool accepted = WithModal<QPrintPreviewDialog>(
        [&shownPages](QPrintPreviewDialog& dialog) {
            if (auto* pages = dialog.findChild<QPrintPreviewWidget*>())
                shownPages = pages->pageCount();
            dialog.reject();
        },
        [&frame] { return frame.PrintPreviewActive(); }, &seen);
    EXPECT_TRUE(seen);
    EXPECT_FALSE(accepted);
    QPrinter& printer = frame.Printer();
    const QSize grid = child->View()->PrintPageGrid(QSize(printer.width(), printer.height()), printer.logicalDpiX());
    EXPECT_GT(grid.width() * grid.height(), 1);
    EXPECT_EQ(shownPages, grid.width() * grid.height());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the preview closed";
}

} // namespace
