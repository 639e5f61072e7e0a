// The main window's commands: print, which is offered with and without a mission, and the print
// preview showing the active mission's pages and closing again, or refusing a mission too large
// to print; saving, which says what the file holds and what it leaves out; the unsaved mark, the
// palette and Run.
#include "editor/Document.h"
#include "editor/EditNodeFactory.h"
#include "editor/MainFrame.h"
#include "editor/ToolTable.h"
#include "editor/View.h"
#include "script/NodeFactory.h"
#include "engine/scene/Entity.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/editor/MessageBoxAnswer.h"
#include "tools/missionmaker/SampleMissions.h"
#include "tests/support/FileFixtures.h"
#include "tools/missionmaker/ShowcaseMission.h"
#include "world/WorldMessages.h"

#include <QAbstractButton>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <tuple>
#include <vector>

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

// A mission whose boxes reach the coordinate limits would print on a million pages: the preview
// says so and makes none, and no page is printed; the sample missions preview on a few pages.
TEST_F(MainFrameTest, APreviewTooLargeToPrintIsRefusedWithAMessage)
{
    kxTempFolder folder;
    ASSERT_TRUE(missionmaker::WriteSampleMissions(folder.Path()));
    ASSERT_TRUE(missionmaker::WriteShowcaseMission(folder.Path()));
    ASSERT_TRUE(missionmaker::WriteBossMission(folder.Path()));
    CMainFrame frame;
    QPrinter& printer = frame.Printer();
    const QSize page(printer.width(), printer.height());
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path()))
        if (entry.path().extension() == ".kxScript")
        {
            CChildFrame* child = frame.OpenMission(entry.path().string());
            ASSERT_NE(child, nullptr) << entry.path();
            const QSize grid = child->View()->PrintPageGrid(page, printer.logicalDpiX());
            EXPECT_TRUE(CRelationalEditorView::Printable(grid))
                << entry.path() << ": " << grid.width() << " x " << grid.height() << " pages";
        }

    CChildFrame* child = frame.NewMission();
    child->Document()->PlaceNewNode(GetToolTable()[8].factory->CreateBare(), 1000000, 1000000);
    bool previewShown = false;
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [&previewShown] {
        if (auto* preview = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget()))
        {
            previewShown = true;
            preview->reject();
        }
    });
    closer.start();
    kxMessageBoxAnswer answer;
    EXPECT_FALSE(frame.PrintPreviewActive());
    EXPECT_FALSE(previewShown);
    EXPECT_EQ(answer.Count(), 1);
    EXPECT_TRUE(answer.Text().startsWith(QStringLiteral("The mission is too large to print: at this zoom it takes ")))
        << answer.Text().toStdString();
    EXPECT_TRUE(answer.Text().contains(QStringLiteral("at most 100 pages are printed"))) << answer.Text().toStdString();
}

// Answers the message boxes that come up, in turn, with the given buttons (OK past the list), and
// keeps their texts.
class AnsweredBoxes
{
public:
    explicit AnsweredBoxes(std::vector<QMessageBox::StandardButton> buttons) : m_buttons(std::move(buttons))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr)
                return;
            const size_t index = texts.size();
            texts.push_back(box->text().toStdString());
            const QMessageBox::StandardButton answer = index < m_buttons.size() ? m_buttons[index] : QMessageBox::Ok;
            if (QAbstractButton* button = box->button(answer))
                button->click();
            else
                box->done(answer);
        });
        m_timer.start();
    }

    std::vector<std::string> texts;

private:
    std::vector<QMessageBox::StandardButton> m_buttons;
    QTimer m_timer;
};

// A mission file holds only what links lead to from the mission node. Saving four boxes with one
// link among them names the two the file will not hold and lets the maker cancel; saved all the
// same, the message says what the file holds and the window keeps its unsaved mark; once every
// box is linked the save asks nothing.
TEST_F(MainFrameTest, SavingNamesTheBoxesTheFileLeavesOutAndSaysWhatItSaved)
{
    kxTempFolder folder;
    const std::string path = folder.HostPath("Loose.kxScript");
    CMainFrame frame;
    CChildFrame* child = frame.NewMission();
    child->showMaximized();
    CRelationalEditorDoc& document = *child->Document();
    CRelationalEditorView* view = child->View();
    auto device = [view](int32_t x, int32_t y) { return QPoint(x * view->Zoom() / 100, y * view->Zoom() / 100); };
    // A time trigger, a volume and a count trigger placed with the palette's tools.
    for (const auto& [tool, x, y] : {std::tuple{8, 400, 100}, {13, 400, 300}, {9, 400, 500}})
    {
        CToolPalette::Get().SetCurrentTool(tool);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, device(x, y));
    }
    ASSERT_EQ(document.Boxes().size(), 4u);
    CGraphItem* root = document.GetRootBox();
    CGraphItem* time = document.Boxes()[1].get();
    auto link = [&](CGraphItem* target) {
        CToolPalette::Get().SetCurrentTool(2);
        QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, device(105, 105));
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                            device(target->GetRect().left + 5, target->GetRect().top + 5));
    };
    link(time);
    ASSERT_EQ(root->GatherLinkIds(Normal), std::vector<int32_t>{time->GetNodeId()});
    document.SetPath(path);
    QAction* save = FileMenuActions(frame)[QStringLiteral("&Save")];
    ASSERT_NE(save, nullptr);

    const std::string question =
        "2 boxes will not be in the file: a mission file holds only the boxes that links lead to from the mission "
        "node, and no link leads to these:\n\n    Volume Trigger at (400, 300)\n    Count Trigger at (400, 500)\n\n"
        "Save the mission without them?";
    {
        AnsweredBoxes answers({QMessageBox::Cancel});
        EXPECT_FALSE(frame.SaveActive());
        EXPECT_EQ(answers.texts, std::vector<std::string>{question});
    }
    EXPECT_FALSE(std::filesystem::exists(path)) << "cancelled, nothing is written";
    EXPECT_EQ(child->windowTitle().toStdString(), "Mission *");

    {
        AnsweredBoxes answers({QMessageBox::Save});
        save->trigger();
        EXPECT_EQ(answers.texts,
                  (std::vector<std::string>{question, "Mission saved: 2 of its 4 boxes in Loose.kxScript. The 2 "
                                                      "boxes that no link leads to from the mission node are not "
                                                      "in the file; they stay in this window, which keeps its "
                                                      "unsaved mark."}));
    }
    CRelationalEditorDoc written;
    ASSERT_TRUE(written.OnOpenDocument(path));
    EXPECT_EQ(written.Boxes().size(), 2u);
    EXPECT_EQ(child->windowTitle().toStdString(), "Loose.kxScript *");

    // Every box linked: no question, and the whole mission in the file.
    link(document.Boxes()[2].get());
    link(document.Boxes()[3].get());
    ASSERT_EQ(root->GatherLinkIds(Normal).size(), 3u);
    {
        AnsweredBoxes answers({});
        save->trigger();
        EXPECT_EQ(answers.texts, std::vector<std::string>{"Mission saved: 4 boxes in Loose.kxScript."});
    }
    EXPECT_EQ(child->windowTitle().toStdString(), "Loose.kxScript");
    CRelationalEditorDoc whole;
    ASSERT_TRUE(whole.OnOpenDocument(path));
    EXPECT_EQ(whole.Boxes().size(), 4u);
}

// The unsaved mark of a mission follows its real changes, wherever they come from: a pose taken in
// the game window sets it, a save clears it, a link drag that made no link leaves it alone; the
// question on closing names the file without the mark; and a file opened again comes to the front
// instead of opening twice.
TEST_F(MainFrameTest, TheUnsavedMarkFollowsRealChangesAndAFileOpensOnce)
{
    kxTempFolder folder;
    const std::string path = folder.HostPath("Marked.kxScript");
    CMainFrame frame;
    CChildFrame* child = frame.NewMission();
    CRelationalEditorDoc& document = *child->Document();
    BuildToolTable();
    CGraphItem* volume = document.PlaceNewNode(GetToolTable()[13].factory->CreateBare(), 400, 100);
    CGraphItem* time = document.PlaceNewNode(GetToolTable()[8].factory->CreateBare(), 400, 300);
    document.GetRootBox()->AddLink(volume, Normal);
    document.GetRootBox()->AddLink(time, Normal);
    document.SetPath(path);
    auto saved = [&] {
        kxMessageBoxAnswer answer;
        return frame.SaveDocument(document, false);
    };
    ASSERT_TRUE(saved());
    EXPECT_EQ(child->windowTitle(), QStringLiteral("Marked.kxScript"));

    // The game window's placement key sends the selected node a pose.
    kxTriggerSendOrientation pose;
    pose.position = kxVector3(12.0f, 3.0f, -40.0f);
    ASSERT_NE(volume->GetGameNode()->HandleMessage(kxTriggerSendOrientation_TypeId, &pose, sizeof(pose), 0), 0);
    EXPECT_TRUE(document.IsModified());
    EXPECT_EQ(child->windowTitle(), QStringLiteral("Marked.kxScript *"));
    ASSERT_TRUE(saved());
    EXPECT_EQ(child->windowTitle(), QStringLiteral("Marked.kxScript"));

    // A normal link from a volume goes only to an enter or leave event: the drag to the time node
    // makes none, and changes nothing.
    CRelationalEditorView* view = child->View();
    child->showMaximized();
    auto device = [view](const GraphRect& rect) {
        return QPoint((rect.left + 5) * view->Zoom() / 100, (rect.top + 5) * view->Zoom() / 100);
    };
    CToolPalette::Get().SetCurrentTool(2);
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, device(volume->GetRect()));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, device(time->GetRect()));
    EXPECT_TRUE(volume->GatherLinkIds(Normal).empty());
    EXPECT_FALSE(document.IsModified());
    EXPECT_EQ(child->windowTitle(), QStringLiteral("Marked.kxScript"));

    // The same file opened again: its window, not a second copy.
    CChildFrame* again = frame.OpenMission(path);
    EXPECT_EQ(again, child);
    EXPECT_EQ(frame.MdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(frame.MdiArea()->activeSubWindow(), child);

    // Closing with unsaved changes asks about the file by its name.
    document.SetModified(true);
    kxMessageBoxAnswer answer; // answers OK: neither Save nor Cancel, so the changes go
    frame.close();
    EXPECT_EQ(answer.Text(), QStringLiteral("Save changes to Marked.kxScript?"));
}

// Answers the message boxes that open while it lives with the given buttons in turn (then OK),
// and keeps their texts.
class ButtonAnswers
{
public:
    explicit ButtonAnswers(std::vector<QMessageBox::StandardButton> buttons) : m_buttons(std::move(buttons))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            texts.push_back(box->text());
            const QMessageBox::StandardButton wanted =
                texts.size() <= m_buttons.size() ? m_buttons[texts.size() - 1] : QMessageBox::Ok;
            if (QAbstractButton* button = box->button(wanted))
                button->click();
            else
                box->done(0);
        });
        m_timer.start();
    }
    std::vector<QString> texts;

private:
    std::vector<QMessageBox::StandardButton> m_buttons;
    QTimer m_timer;
};

std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A sample mission with the class id of a node past its middle damaged: the editor opens the boxes
// before it, says how much it read and where it stopped, and saves over the file only when the
// maker says yes.
TEST_F(MainFrameTest, AFileReadOnlyInPartSaysSoAndIsSavedOverOnlyWithTheMakersYes)
{
    kxTempFolder folder;
    ASSERT_TRUE(missionmaker::WriteShowcaseMission(folder.Path()));
    const std::string path = folder.HostPath("Scripts/Showcase.kxScript");
    std::vector<uint8_t> bytes = FileBytes(path);
    size_t wholeBoxes = 0;
    {
        CRelationalEditorDoc whole;
        ASSERT_TRUE(whole.OnOpenDocument(path));
        wholeBoxes = whole.Boxes().size();
    }
    BuildNodeFactoryTable();
    size_t damaged = bytes.size() / 2;
    const auto isClassId = [&](size_t at) {
        int32_t value = 0;
        std::memcpy(&value, &bytes[at], 4);
        for (const auto& factory : GetNodeFactoryTable())
            if (factory->GetClassId() == value)
                return true;
        return false;
    };
    while (damaged + 4 <= bytes.size() && !isClassId(damaged))
        ++damaged;
    ASSERT_LE(damaged + 4, bytes.size());
    std::fill_n(bytes.begin() + std::ptrdiff_t(damaged), 4, uint8_t('?'));
    folder.Write("Scripts/Showcase.kxScript", bytes);

    CMainFrame frame;
    CChildFrame* child = nullptr;
    {
        ButtonAnswers answers({});
        child = frame.OpenMission(path);
        ASSERT_NE(child, nullptr);
        ASSERT_EQ(answers.texts.size(), 1u);
        const size_t boxes = child->Document()->Boxes().size();
        EXPECT_GT(boxes, 1u);
        EXPECT_LT(boxes, wholeBoxes);
        EXPECT_EQ(answers.texts[0],
                  QStringLiteral("%1 could be read only in part. At byte %2 of its %3 bytes stands a node of a kind "
                                 "this program does not know (the file is damaged, or was made by a newer editor), and "
                                 "nothing after it could be read: the %4 boxes before it are open. The file is "
                                 "unchanged; saving over it asks first.")
                      .arg(QString::fromStdString(path))
                      .arg(damaged)
                      .arg(bytes.size())
                      .arg(boxes));
    }
    const QString question = QStringLiteral("%1 was read only in part: the %2 boxes open here are what came before "
                                            "byte %3 of its %4 bytes. Saving over it replaces the whole file with "
                                            "them, and the rest of it is lost. Save over it anyway?")
                                 .arg(QString::fromStdString(path))
                                 .arg(child->Document()->Boxes().size())
                                 .arg(damaged)
                                 .arg(bytes.size());
    {
        ButtonAnswers answers({QMessageBox::No});
        EXPECT_FALSE(frame.SaveActive());
        ASSERT_FALSE(answers.texts.empty());
        EXPECT_EQ(answers.texts[0], question);
        EXPECT_EQ(FileBytes(path), bytes) << "the file stays until the maker says yes";
    }
    {
        ButtonAnswers answers({QMessageBox::Yes});
        EXPECT_TRUE(frame.SaveActive());
        ASSERT_FALSE(answers.texts.empty());
        EXPECT_EQ(answers.texts[0], question);
        EXPECT_NE(FileBytes(path), bytes);
    }
    // The file holds what the editor has now: saving again asks nothing more about it.
    ButtonAnswers answers({});
    EXPECT_TRUE(frame.SaveActive());
    for (const QString& text : answers.texts)
        EXPECT_FALSE(text.contains(QStringLiteral("read only in part"))) << text.toStdString();
    CRelationalEditorDoc reread;
    ASSERT_TRUE(reread.OnOpenDocument(path));
    EXPECT_EQ(reread.Boxes().size(), child->Document()->Boxes().size());
    EXPECT_FALSE(reread.GetPartialRead().has_value());
}

// Damage of other kinds than an unknown node opens what came before it too, and says where
// reading stopped and why: a cut last byte, a string length of 0x7FFFFFFF; damage before the
// mission node's links end opens nothing, but still says where and why.
TEST_F(MainFrameTest, ADamagedFileOpensWhatCameBeforeTheDamageAndSaysWhereAndWhy)
{
    kxTempFolder folder;
    ASSERT_TRUE(missionmaker::WriteShowcaseMission(folder.Path()));
    const std::string path = folder.HostPath("Scripts/Showcase.kxScript");
    const std::vector<uint8_t> whole = FileBytes(path);
    // A picture's name inside the file: its string length stands just before it.
    const std::string pictureName = "Showcase.KXT";
    const auto name = std::search(whole.begin(), whole.end(), pictureName.begin(), pictureName.end());
    ASSERT_NE(name, whole.end());
    const size_t lengthAt = size_t(name - whole.begin()) - 4;
    ASSERT_EQ(std::vector<uint8_t>(whole.begin() + std::ptrdiff_t(lengthAt), name), std::vector<uint8_t>({12, 0, 0, 0}));
    std::vector<uint8_t> hugeLength = whole;
    std::fill_n(hugeLength.begin() + std::ptrdiff_t(lengthAt), 3, uint8_t(0xFF));
    hugeLength[lengthAt + 3] = 0x7F;
    std::vector<uint8_t> rootCount = whole;
    ASSERT_EQ(std::vector<uint8_t>(whole.begin() + 15, whole.begin() + 19), std::vector<uint8_t>({1, 0, 0, 0}));
    rootCount[18] = 0x10; // the root count, far beyond the file

    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        QString why;     // what follows "At byte N of its M bytes "
        bool opens;      // the mission node came before the damage
    };
    const Case cases[] = {
        {"the last byte cut", std::vector<uint8_t>(whole.begin(), whole.end() - 1),
         QStringLiteral("At byte %1 of its %1 bytes the file ends in the middle of a node (it was cut short)")
             .arg(whole.size() - 1),
         true},
        {"a string length of 0x7FFFFFFF", hugeLength,
         QStringLiteral("At byte %1 of its %2 bytes stands a count of 2147483647, more than the %3 bytes after it "
                        "hold (the file is damaged or cut short)")
             .arg(lengthAt)
             .arg(whole.size())
             .arg(whole.size() - lengthAt - 4),
         true},
        {"a root count beyond the file", rootCount,
         QStringLiteral("At byte 15 of its %1 bytes stands a count of 268435457, more than the %2 bytes after it hold (the "
                        "file is damaged or cut short)")
             .arg(whole.size())
             .arg(whole.size() - 19),
         false},
    };
    size_t wholeBoxes = 0;
    {
        CRelationalEditorDoc document;
        ASSERT_TRUE(document.OnOpenDocument(path));
        wholeBoxes = document.Boxes().size();
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        folder.Write("Scripts/Showcase.kxScript", c.bytes);
        CMainFrame frame;
        ButtonAnswers answers({});
        CChildFrame* child = frame.OpenMission(path);
        ASSERT_EQ(answers.texts.size(), 1u);
        if (!c.opens)
        {
            EXPECT_EQ(child, nullptr);
            EXPECT_EQ(answers.texts[0], QStringLiteral("%1 holds no mission: reading it stopped before its mission "
                                                       "node. %2.")
                                            .arg(QString::fromStdString(path), c.why));
            continue;
        }
        ASSERT_NE(child, nullptr);
        const size_t boxes = child->Document()->Boxes().size();
        EXPECT_GT(boxes, 1u);
        EXPECT_LE(boxes, wholeBoxes);
        EXPECT_EQ(answers.texts[0], QStringLiteral("%1 could be read only in part. %2, and nothing after it could be "
                                                   "read: the %3 boxes before it are open. The file is unchanged; "
                                                   "saving over it asks first.")
                                        .arg(QString::fromStdString(path), c.why)
                                        .arg(boxes));
    }
}

// The palette comes back from the View menu (or Ctrl+T) after it was closed.
TEST_F(MainFrameTest, ThePaletteComesBackFromTheViewMenu)
{
    CMainFrame frame;
    frame.NewMission();
    QWidget* palette = CToolPalette::Get().GetWindow();
    ASSERT_NE(palette, nullptr);
    palette->close();
    EXPECT_FALSE(palette->isVisible());
    QAction* entry = nullptr;
    for (QAction* menu : frame.menuBar()->actions())
        if (menu->text() == QStringLiteral("&View") && menu->menu() != nullptr)
            for (QAction* action : menu->menu()->actions())
                if (action->text() == QStringLiteral("Tool &Palette"))
                    entry = action;
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
    entry->trigger();
    EXPECT_TRUE(palette->isVisible());
}

// Run in an editor without a game says why nothing runs.
TEST_F(MainFrameTest, RunWithoutAGameSaysWhy)
{
    CMainFrame frame;
    frame.NewMission();
    QAction* run = nullptr;
    for (QAction* action : frame.findChildren<QAction*>())
        if (action->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_R))
            run = action;
    ASSERT_NE(run, nullptr);
    kxMessageBoxAnswer answer;
    run->trigger();
    EXPECT_TRUE(answer.Text().startsWith(QStringLiteral("A mission runs only in the game"))) << answer.Text().toStdString();
}

} // namespace
