/*
 * Runs the editor's main window: its menus and toolbar, the mission windows inside it, and the
 * commands that open, save, print and run a mission. Each mission window joins a view to a
 * document held by shared pointer, and several windows may hold the same one, so repaints, titles
 * and deleted boxes are passed on to the windows whose document pointer matches. Saving from a
 * menu or while closing goes through SaveDocument, which finishes its checks and questions before
 * it writes. The document's modified flag decides whether closing asks, so the order in which it
 * is set and cleared matters.
 */
#include "editor/MainFrame.h"

#include "editor/CarSettingsDialog.h"
#include "editor/Document.h"
#include "editor/EditorSettings.h"
#include "editor/MissionMessages.h"
#include "editor/QtText.h"
#include "editor/ToolPalette.h"
#include "editor/View.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPointer>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>

namespace
{

const QString kFilter = QStringLiteral("Mission files (*.kxScript)");
constexpr int kRecentCount = 4;

// Draws the text into a pixmap of 16 by 15 pixels, the icon size that BuildMenus gives the
// toolbar, for commands that have no standard icon.
QIcon TextIcon(const QString& text)
{
    QPixmap pixmap(16, 15);
    pixmap.fill(QColor(230, 230, 230));
    QPainter painter(&pixmap);
    QFont font;
    font.setPixelSize(10);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, 16, 15), Qt::AlignCenter, text);
    return QIcon(pixmap);
}

// Only a count of 1 takes the singular: 1 gives "1 box", while 0 and 3 give "0 boxes" and "3
// boxes".
QString CountOf(size_t count, const char* one, const char* many)
{
    return QStringLiteral("%1 %2").arg(count).arg(QString::fromLatin1(count == 1 ? one : many));
}

// A file holds only what links lead to from its roots. Before such a save the maker learns which
// boxes the file will not hold; false when the save is cancelled.
bool ConfirmBoxesLeftOut(QWidget* parent, CRelationalEditorDoc& document)
{
    // Worked out from the same root ids that SaveDocument uses for its limit check and for its
    // count after the save.
    const std::vector<CGraphItem*> leftOut = document.BoxesLeftOut(document.RootIds());
    if (leftOut.empty())
        return true;
    constexpr size_t kNamesShown = 10;
    QString names;
    for (size_t i = 0; i < leftOut.size() && i < kNamesShown; ++i)
        names += QStringLiteral("    %1\n").arg(NameOfBox(*leftOut[i]));
    // Keeps the message box to a readable height. With 12 boxes left out, ten names are listed and
    // then "and 2 more"; with exactly 10 this line does not appear.
    if (leftOut.size() > kNamesShown)
        names += QStringLiteral("    and %1 more\n").arg(leftOut.size() - kNamesShown);
    QMessageBox question(QMessageBox::Warning, QStringLiteral("Borough Pursuit"),
                         QStringLiteral("%1 will not be in the file: a mission file holds only the boxes that links "
                                        "lead to from the mission node, and no link leads to these:\n\n%2\nSave "
                                        "the mission without them?")
                             .arg(CountOf(leftOut.size(), "box", "boxes"), names),
                         QMessageBox::Save | QMessageBox::Cancel, parent);
    // Pressing Enter without reading must not drop boxes from the file, so Cancel is the default.
    // Closing the question with Escape counts as Cancel as well.
    question.setDefaultButton(QMessageBox::Cancel);
    return question.exec() == QMessageBox::Save;
}

// What the file now holds, and what it does not.
QString SavedMessage(const std::string& path, size_t total, size_t leftOut)
{
    const QString file = QFileInfo(QString::fromStdString(path)).fileName();
    if (leftOut == 0)
        return QStringLiteral("Mission saved: %1 in %2.").arg(CountOf(total, "box", "boxes"), file);
    // With 8 boxes of which 2 are left out, this reads "6 of its 8 boxes" and then "The 2 boxes
    // ... are". The last three texts go in through one arg call, which fills them in a single
    // pass, so a file name that itself contains something like %4 is not altered.
    return QStringLiteral("Mission saved: %1 of its %2 boxes in %3. The %4 that no link leads to from the mission "
                          "node %5 not in the file; they stay in this window, which keeps its unsaved mark.")
        .arg(total - leftOut)
        .arg(total)
        .arg(file, CountOf(leftOut, "box", "boxes"), QString::fromLatin1(leftOut == 1 ? "is" : "are"));
}

// A file read only in part says so when it opens: how much was read and where reading stopped.
void TellReadInPart(QWidget* parent, const CRelationalEditorDoc& document, const QString& name)
{
    // Empty when the file was read to its end, and then there is nothing to tell.
    const std::optional<CRelationalEditorDoc::PartialRead>& part = document.GetPartialRead();
    if (!part)
        return;
    QMessageBox::warning(parent, QStringLiteral("Borough Pursuit"),
                         QStringLiteral("%1 could be read only in part. %2, and nothing after it could be read: the %3 "
                                        "boxes before it are open. The file is unchanged; saving over it asks first.")
                             .arg(name, ReadStopText(part->stop))
                             .arg(part->boxes));
}

// Saving over a file read only in part loses what was not read: only the maker's yes does it.
bool ConfirmSaveOverPartialFile(QWidget* parent, const CRelationalEditorDoc& document, const std::string& path)
{
    if (!document.WouldSaveOverPartialFile(path))
        return true;
    // The value is taken without a test, so this relies on WouldSaveOverPartialFile answering true
    // only for a document that has a partial read.
    const CRelationalEditorDoc::PartialRead& part = *document.GetPartialRead();
    const auto answer = QMessageBox::question(
        parent, QStringLiteral("Borough Pursuit"),
        QStringLiteral("%1 was read only in part: the %2 boxes open here are what came before byte %3 of its %4 "
                       "bytes. Saving over it replaces the whole file with them, and the rest of it is lost. Save "
                       "over it anyway?")
            .arg(QString::fromStdString(path))
            .arg(part.boxes)
            .arg(part.stop.offset)
            .arg(part.stop.fileSize),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    // No is the default button, and any answer other than Yes stops the save before the file is
    // touched.
    return answer == QMessageBox::Yes;
}

} // namespace

// --- CChildFrame ---

CChildFrame::CChildFrame(std::shared_ptr<CRelationalEditorDoc> document, QWidget* parent)
    : QMdiSubWindow(parent), m_document(std::move(document)), m_view(new CRelationalEditorView(m_document.get(), this))
{
    // Closing the window destroys it instead of hiding it, which also gives up its share of the
    // document.
    setAttribute(Qt::WA_DeleteOnClose);
    setWidget(m_view);
    // The document's own edits set its modified flag; the other views of it show them.
    m_view->changed = [this] {
        // The frame is looked up at each call and not once in the constructor, because AddChild
        // builds the child before it puts it into the frame's area. Outside a CMainFrame the cast
        // gives null and no other view is repainted. This view is left out of the loop, as the
        // change came from it.
        if (auto* frame = qobject_cast<CMainFrame*>(window()))
            for (CChildFrame* child : frame->Children())
                if (child->Document() == m_document && child != this)
                    child->View()->viewport()->update();
    };
    // A box deleted in this view leaves the selections of the document's other views.
    m_view->Selection().beforeDelete = [this](CGraphItem* box) {
        // Runs from CGraphSelection::DeleteBox while the box still exists. Without it another view
        // of the same document would keep a pointer to a deleted box in its selection and use it
        // at its next drag or clear.
        if (auto* frame = qobject_cast<CMainFrame*>(window()))
            for (CChildFrame* child : frame->Children())
                if (child->Document() == m_document && child != this)
                    child->View()->Selection().Forget(box);
    };
    UpdateTitle();
}

CChildFrame::~CChildFrame() = default;

QString CChildFrame::DocumentName() const
{
    // A document that has no path yet is shown as "Mission"; otherwise only the file name is
    // shown, without its folder.
    const std::string& path = m_document->GetPath();
    return path.empty() ? QStringLiteral("Mission") : QFileInfo(QString::fromStdString(path)).fileName();
}

void CChildFrame::UpdateTitle()
{
    QString title = DocumentName();
    if (m_document->IsModified())
        title += QStringLiteral(" *");
    setWindowTitle(title);
}

void CChildFrame::closeEvent(QCloseEvent* event)
{
    // The last window of a document with unsaved edits asks first.
    auto* frame = qobject_cast<CMainFrame*>(window());
    // This window is counted too, so 1 means that it is the last one on the document. With two
    // windows on one document, closing the first asks nothing, since the edits live on in the
    // second.
    int views = 0;
    if (frame != nullptr)
        for (CChildFrame* child : frame->Children())
            views += child->Document() == m_document ? 1 : 0;
    if (frame != nullptr && views <= 1 && m_document->IsModified())
    {
        const auto answer = QMessageBox::question(this, QStringLiteral("Borough Pursuit"),
                                                  QStringLiteral("Save changes to %1?").arg(DocumentName()),
                                                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        // A save that fails, or that is cancelled in one of its own questions, keeps the window
        // open just as Cancel does; otherwise the edits would go with the window. A save that left
        // boxes out still returns true, so the window then closes.
        if (answer == QMessageBox::Cancel || (answer == QMessageBox::Save && !frame->SaveDocument(*m_document, false)))
        {
            event->ignore();
            return;
        }
    }
    QMdiSubWindow::closeEvent(event);
}

// --- CMainFrame ---

CMainFrame::CMainFrame() : m_area(new QMdiArea(this))
{
    setWindowTitle(QStringLiteral("RelationalEditor"));
    setCentralWidget(m_area);
    BuildMenus();
    statusBar()->showMessage(QStringLiteral("Ready"));
    for (const char* indicator : {"CAP", "NUM", "SCRL"})
        statusBar()->addPermanentWidget(new QLabel(QString::fromLatin1(indicator), this));
    connect(m_area, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow*) { UpdateMenus(); });
    // No window is open yet, so this first call disables the document commands and hides their
    // menus.
    UpdateMenus();
    resize(1000, 720);
}

CMainFrame::~CMainFrame()
{
    // The windows go with the frame's widgets, after this part of the frame: they must not call
    // back into it.
    m_area->disconnect(this);
    // AddChild ties each child's destroyed signal to UpdateMenus. Firing after this destructor, it
    // would read m_documentActions when that vector is already gone.
    for (CChildFrame* child : findChildren<CChildFrame*>())
        child->disconnect(this);
}

void CMainFrame::BuildMenus()
{
    // Registers an action as one that needs an open mission and hands it back, so that it can be
    // wrapped around the call that creates the action. UpdateMenus enables and disables exactly
    // the actions collected here; a new command that works on the active window belongs in it.
    auto documentAction = [this](QAction* action) {
        m_documentActions.push_back(action);
        return action;
    };
    QStyle* style = QApplication::style();

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    QAction* newAction = file->addAction(QStringLiteral("&New"), QKeySequence(Qt::CTRL | Qt::Key_N), this,
                                         [this] { NewMission(); });
    newAction->setIcon(style->standardIcon(QStyle::SP_FileIcon));
    QAction* openAction = file->addAction(QStringLiteral("&Open..."), QKeySequence(Qt::CTRL | Qt::Key_O), this,
                                          [this] { OpenWithDialog(); });
    openAction->setIcon(style->standardIcon(QStyle::SP_DialogOpenButton));
    QAction* saveAction = documentAction(
        file->addAction(QStringLiteral("&Save"), QKeySequence(Qt::CTRL | Qt::Key_S), this, [this] { SaveActive(); }));
    saveAction->setIcon(style->standardIcon(QStyle::SP_DialogSaveButton));
    documentAction(file->addAction(QStringLiteral("Save &As..."), this, [this] { SaveActiveAs(); }));
    file->addSeparator();
    documentAction(file->addAction(QStringLiteral("&Print..."), QKeySequence(Qt::CTRL | Qt::Key_P), this,
                                   [this] { PrintActive(); }));
    documentAction(file->addAction(QStringLiteral("Print Pre&view"), this, [this] { PrintPreviewActive(); }));
    file->addAction(QStringLiteral("P&rint Setup..."), this, [this] { PrintSetup(); });
    file->addSeparator();
    m_recentMenu = file->addMenu(QStringLiteral("Recent &Files"));
    // The menu has to exist by now, because FillRecentMenu clears and refills m_recentMenu.
    FillRecentMenu();
    file->addSeparator();
    // Goes through close, and so through closeEvent with its questions about unsaved missions.
    // Quitting the application directly would pass them by.
    file->addAction(QStringLiteral("E&xit"), this, [this] { close(); });

    m_editMenu = menuBar()->addMenu(QStringLiteral("&Edit"));
    // The clipboard commands have no handlers and stay disabled.
    for (auto [text, key] : {std::pair{"&Undo", Qt::Key_Z}, {"Cu&t", Qt::Key_X}, {"&Copy", Qt::Key_C}, {"&Paste", Qt::Key_V}})
        m_editMenu->addAction(QString::fromLatin1(text), QKeySequence(Qt::CTRL | key))->setEnabled(false);

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    QToolBar* tools = addToolBar(QStringLiteral("Toolbar"));
    tools->setIconSize(QSize(16, 15));
    tools->addAction(newAction);
    tools->addAction(openAction);
    tools->addAction(saveAction);
    tools->addSeparator();
    QAction* run = documentAction(new QAction(TextIcon(QStringLiteral("R")), QStringLiteral("Run"), this));
    run->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    run->setStatusTip(QStringLiteral("Run the active script"));
    connect(run, &QAction::triggered, this, [this] { RunMission(false); });
    // Run stands in no menu, and a shortcut works only through a visible widget that holds its
    // action. Adding it to the frame as well keeps Ctrl+R working while the toolbar is hidden.
    addAction(run);
    tools->addAction(run);
    tools->addSeparator();
    QAction* runSelection =
        documentAction(new QAction(TextIcon(QStringLiteral("S")), QStringLiteral("Run from the selected nodes"), this));
    connect(runSelection, &QAction::triggered, this, [this] { RunMission(true); });
    tools->addAction(runSelection);
    QAction* about = new QAction(TextIcon(QStringLiteral("?")), QStringLiteral("&About RelationalEditor..."), this);
    connect(about, &QAction::triggered, this, [this] {
        QMessageBox::about(this, QStringLiteral("About RelationalEditor"),
                           QStringLiteral("RelationalEditor: the Kerbside Rally mission editor."));
    });
    tools->addAction(about);
    // The palette floats on its own: closed, or behind the game window, it comes back from here.
    QAction* palette = view->addAction(QStringLiteral("Tool &Palette"), QKeySequence(Qt::CTRL | Qt::Key_T), this,
                                       [] { CToolPalette::Get().BringToFront(); });
    // A shortcut normally works only in the window that holds its action. This one also answers
    // while another top-level window of the application, such as the floating palette, has the
    // focus.
    palette->setShortcutContext(Qt::ApplicationShortcut);
    QAction* toolbarToggle = tools->toggleViewAction();
    toolbarToggle->setText(QStringLiteral("&Toolbar"));
    view->addAction(toolbarToggle);
    QAction* statusToggle = view->addAction(QStringLiteral("&Status Bar"));
    statusToggle->setCheckable(true);
    statusToggle->setChecked(true);
    connect(statusToggle, &QAction::toggled, this, [this](bool on) { statusBar()->setVisible(on); });

    m_miscMenu = menuBar()->addMenu(QStringLiteral("Misc"));
    documentAction(m_miscMenu->addAction(QStringLiteral("Car Settings"), this, [this] { ShowCarSettings(); }));

    m_windowMenu = menuBar()->addMenu(QStringLiteral("&Window"));
    // The new window gets the same shared document, not a copy, so edits made in either window
    // belong to one mission and are saved once.
    documentAction(m_windowMenu->addAction(QStringLiteral("&New Window"), this, [this] {
        if (CChildFrame* child = ActiveChild())
            AddChild(child->Document());
    }));
    documentAction(m_windowMenu->addAction(QStringLiteral("&Cascade"), m_area, &QMdiArea::cascadeSubWindows));
    documentAction(m_windowMenu->addAction(QStringLiteral("&Tile"), m_area, &QMdiArea::tileSubWindows));
    documentAction(m_windowMenu->addAction(QStringLiteral("&Arrange Icons"), m_area, &QMdiArea::tileSubWindows));
    auto* next = new QAction(this);
    next->setShortcuts({QKeySequence(Qt::Key_F6)});
    connect(next, &QAction::triggered, m_area, &QMdiArea::activateNextSubWindow);
    // The two window-switching actions appear in no menu; adding them to the frame is what makes
    // F6 and Shift+F6 work.
    addAction(next);
    auto* previous = new QAction(this);
    previous->setShortcuts({QKeySequence(Qt::SHIFT | Qt::Key_F6)});
    connect(previous, &QAction::triggered, m_area, &QMdiArea::activatePreviousSubWindow);
    addAction(previous);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->addAction(about);
}

void CMainFrame::UpdateMenus()
{
    // Depends only on whether some window is open, not on which one is active, so the commands
    // stay enabled while the focus is in another top-level window. ActiveChild follows the same
    // idea with its fallback.
    const bool open = !m_area->subWindowList().isEmpty();
    for (QAction* action : m_documentActions)
        action->setEnabled(open);
    m_editMenu->menuAction()->setVisible(open);
    m_miscMenu->menuAction()->setVisible(open);
    m_windowMenu->menuAction()->setVisible(open);
}

CChildFrame* CMainFrame::ActiveChild() const
{
    QMdiSubWindow* active = m_area->activeSubWindow();
    // QMdiArea reports no active window while a window outside the frame, such as the floating
    // palette, is the active one. The window created last then stands in, so a command still has a
    // mission to work on. With no window at all the result is null, which callers have to test.
    if (active == nullptr && !m_area->subWindowList().isEmpty())
        active = m_area->subWindowList().last();
    return qobject_cast<CChildFrame*>(active);
}

std::vector<CChildFrame*> CMainFrame::Children() const
{
    // Returned as a separate list, so a caller's loop does not run over the area's own list while
    // windows open or close.
    std::vector<CChildFrame*> children;
    for (QMdiSubWindow* window : m_area->subWindowList())
        if (auto* child = qobject_cast<CChildFrame*>(window))
            children.push_back(child);
    return children;
}

CChildFrame* CMainFrame::AddChild(std::shared_ptr<CRelationalEditorDoc> document)
{
    // Whatever marks the document modified (the view, a pose taken in the game window, a save)
    // shows in the titles of all its windows.
    document->modifiedChanged = [frame = QPointer<CMainFrame>(this), doc = document.get()] {
        // The document's pointer is captured plain and only compared: a shared pointer inside the
        // document's own callback would keep the document alive for good. The frame is held by
        // QPointer, which turns null when the frame is destroyed, so a late change does nothing. A
        // further window on the same document sets an equal callback again.
        if (frame)
            for (CChildFrame* child : frame->Children())
                if (child->Document().get() == doc)
                    child->UpdateTitle();
    };
    auto* child = new CChildFrame(std::move(document));
    m_area->addSubWindow(child);
    // When the last window goes, the document commands have to be disabled again.
    connect(child, &QObject::destroyed, this, [this] { UpdateMenus(); });
    child->showMaximized();
    child->View()->setFocus();
    UpdateMenus();
    return child;
}

CChildFrame* CMainFrame::NewMission()
{
    auto document = std::make_shared<CRelationalEditorDoc>();
    document->OnNewDocument();
    return AddChild(std::move(document));
}

CChildFrame* CMainFrame::FindMissionWindow(const std::string& hostPath) const
{
    const QFileInfo wanted(QString::fromStdString(hostPath));
    // A missing file has no canonical path to be compared by, so it matches no window; OpenMission
    // then goes on and reports the failed read.
    if (!wanted.exists())
        return nullptr;
    for (CChildFrame* child : Children())
    {
        const std::string& path = child->Document()->GetPath();
        // Comparing as QFileInfo, not as text, lets a relative and an absolute spelling of one
        // file match. Documents that have no path yet are passed over.
        if (!path.empty() && QFileInfo(QString::fromStdString(path)) == wanted)
            return child;
    }
    return nullptr;
}

CChildFrame* CMainFrame::OpenMission(const std::string& hostPath)
{
    // A file open already comes to the front: a second copy would lose one of the two sets of
    // edits at the next save.
    if (CChildFrame* open = FindMissionWindow(hostPath))
    {
        m_area->setActiveSubWindow(open);
        open->raise();
        open->View()->setFocus();
        return open;
    }
    // The window is made only after the read succeeded, so a file that cannot be opened leaves no
    // empty window behind and does not enter the recent list.
    auto document = std::make_shared<CRelationalEditorDoc>();
    if (!document->OnOpenDocument(hostPath))
    {
        // A file that stopped before its mission node says where and why.
        const std::optional<CRelationalEditorDoc::PartialRead>& part = document->GetPartialRead();
        QMessageBox::warning(this, QStringLiteral("Borough Pursuit"),
                             part ? QStringLiteral("%1 holds no mission: reading it stopped before its mission node. "
                                                   "%2.")
                                        .arg(QString::fromStdString(hostPath), ReadStopText(part->stop))
                                  : QStringLiteral("%1 holds no mission.").arg(QString::fromStdString(hostPath)));
        return nullptr;
    }
    AddRecentFile(hostPath);
    CChildFrame* child = AddChild(document);
    // Told after the window is open, so the boxes that were read are already there when the
    // warning speaks of them. For a file read in full it does nothing.
    TellReadInPart(this, *document, QString::fromStdString(hostPath));
    return child;
}

CChildFrame* CMainFrame::OpenDataMission(const kxString& path)
{
    // Unlike OpenMission, this shows no message on failure but only returns null, does not look
    // for a window that already has the mission, and leaves the recent list alone.
    auto document = std::make_shared<CRelationalEditorDoc>();
    if (!document->OnOpenDataPath(path))
        return nullptr;
    CChildFrame* child = AddChild(document);
    TellReadInPart(this, *document, ToQString(path));
    return child;
}

void CMainFrame::OpenWithDialog()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open"), QString(), kFilter);
    // An empty path means that the dialog was cancelled.
    if (!path.isEmpty())
        OpenMission(path.toStdString());
}

bool CMainFrame::SaveDocument(CRelationalEditorDoc& document, bool askName)
{
    // Nothing deeper than a file may nest, nor more boxes than it may hold, can be written: said
    // before anything is asked.
    if (const CRelationalEditorDoc::WriteLimit limit = document.LimitReached(document.RootIds(), {}))
    {
        QMessageBox::critical(this, QStringLiteral("Borough Pursuit"),
                              QStringLiteral("The mission could not be saved: %1 No file was written, and the mission "
                                             "keeps its unsaved changes.")
                                  .arg(limit.tooDeep ? NestedTooDeepText(*limit.tooDeep) : TooManyBoxesText()));
        return false;
    }
    // Asked before the file name, so a maker who cancels here to add the missing links has not had
    // to choose a file first.
    if (!ConfirmBoxesLeftOut(this, document))
        return false;
    std::string path = document.GetPath();
    // Save on a mission that has never had a path turns into Save As.
    if (askName || path.empty())
    {
        QFileDialog dialog(this, QStringLiteral("Save As"), QString::fromStdString(path), kFilter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // Added only to a name typed without a suffix: "harbour" becomes "harbour.kxScript".
        dialog.setDefaultSuffix(QStringLiteral("kxScript"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        path = dialog.selectedFiles().front().toStdString();
    }
    // Must follow the dialog, because the answer depends on the final path: saving under another
    // name leaves the partly read file alone.
    if (!ConfirmSaveOverPartialFile(this, document, path))
        return false;
    if (!document.SaveMission(path))
    {
        const QFileInfo target(QString::fromStdString(path));
        // The reason is worked out after the failure: a missing folder is named, and everything
        // else is put down to the disk.
        const QString why = target.absoluteDir().exists()
                                ? QStringLiteral("the disk refused it (full, or not writable)")
                                : QStringLiteral("the folder %1 does not exist").arg(target.absolutePath());
        QMessageBox::critical(this, QStringLiteral("Borough Pursuit"),
                              QStringLiteral("The mission could not be saved to %1: %2. The file there is as it "
                                             "was, and the mission keeps its unsaved changes.")
                                  .arg(QString::fromStdString(path), why));
        return false;
    }
    // Boxes the file does not hold are changes it has not got.
    const size_t leftOut = document.BoxesLeftOut(document.RootIds()).size();
    // Set after the save and before the titles are refreshed, so the star is seen on the windows
    // of this mission. The function still returns true, because a file was written.
    if (leftOut > 0)
        document.SetModified(true);
    AddRecentFile(path);
    // Save As can change the path without changing the modified flag, so the titles are refreshed
    // here and not left to modifiedChanged.
    for (CChildFrame* child : Children())
        child->UpdateTitle();
    QMessageBox::information(this, QStringLiteral("Borough Pursuit"),
                             SavedMessage(path, document.Boxes().size(), leftOut));
    return true;
}

bool CMainFrame::SaveActive()
{
    CChildFrame* child = ActiveChild();
    return child != nullptr && SaveDocument(*child->Document(), false);
}

bool CMainFrame::SaveActiveAs()
{
    CChildFrame* child = ActiveChild();
    return child != nullptr && SaveDocument(*child->Document(), true);
}

bool CMainFrame::SaveModifiedDocuments()
{
    // A document open in several windows is asked about only once.
    std::vector<CRelationalEditorDoc*> asked;
    for (CChildFrame* child : Children())
    {
        CRelationalEditorDoc* document = child->Document().get();
        if (!document->IsModified() || std::find(asked.begin(), asked.end(), document) != asked.end())
            continue;
        asked.push_back(document);
        const auto answer = QMessageBox::question(this, QStringLiteral("Borough Pursuit"),
                                                  QStringLiteral("Save changes to %1?").arg(child->DocumentName()),
                                                  QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        // Cancel, or a save that did not happen, ends the whole round at once, and the documents
        // after this one are not asked about.
        if (answer == QMessageBox::Cancel || (answer == QMessageBox::Save && !SaveDocument(*document, false)))
            return false;
        // Clears the mark after Discard, and also after a save that left boxes out, where
        // SaveDocument sets it again although the maker has agreed to it.
        document->SetModified(false);
    }
    return true;
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (!SaveModifiedDocuments())
    {
        event->ignore();
        return;
    }
    // Every question has been answered by now. With the flags cleared, closing the windows below
    // does not make CChildFrame::closeEvent ask again.
    for (CChildFrame* child : Children())
        child->Document()->SetModified(false);
    m_area->closeAllSubWindows();
    QMainWindow::closeEvent(event);
}

QStringList CMainFrame::RecentFiles() const
{
    return EditorSettings().value(QStringLiteral("Recent File List")).toStringList();
}

void CMainFrame::AddRecentFile(const std::string& hostPath)
{
    // Stored as an absolute path, so one file reached by two relative names takes one entry, and
    // the entry still opens when the working directory is different.
    const QString path = QFileInfo(QString::fromStdString(hostPath)).absoluteFilePath();
    QStringList files = RecentFiles();
    // Removing before prepending moves a known file to the front without a duplicate. With A, B,
    // C, D listed, opening E gives E, A, B, C, and opening B after that gives B, E, A, C.
    files.removeAll(path);
    files.prepend(path);
    while (files.size() > kRecentCount)
        files.removeLast();
    EditorSettings().setValue(QStringLiteral("Recent File List"), files);
    FillRecentMenu();
}

void CMainFrame::FillRecentMenu()
{
    m_recentMenu->clear();
    const QStringList files = RecentFiles();
    int number = 1;
    // The ampersand makes the number the entry's menu key, so 1 opens the newest file. The path is
    // captured by value because the list is gone by the time the entry is chosen.
    for (const QString& file : files)
        m_recentMenu->addAction(QStringLiteral("&%1 %2").arg(number++).arg(file), this,
                                [this, file] { OpenMission(file.toStdString()); });
    m_recentMenu->setEnabled(!files.isEmpty());
}

QPrinter& CMainFrame::Printer()
{
    // Created at first use and then kept, so the choices made in Print Setup also hold for
    // printing and for the preview.
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *m_printer;
}

bool CMainFrame::PrintActive()
{
    CChildFrame* child = ActiveChild();
    if (child == nullptr)
        return false;
    QPrintDialog dialog(&Printer(), this);
    // The page check comes after the dialog, because the printer, paper and resolution chosen
    // there decide how many pages the mission takes.
    if (dialog.exec() != QDialog::Accepted || !FitsOnPrintedPages(*child->View()))
        return false;
    if (!child->View()->Print(Printer()))
    {
        QMessageBox::critical(this, QStringLiteral("Borough Pursuit"),
                              QStringLiteral("The mission could not be printed."));
        return false;
    }
    return true;
}

bool CMainFrame::PrintPreviewActive()
{
    CChildFrame* child = ActiveChild();
    if (child == nullptr)
        return false;
    // Checked before the preview opens, with the settings the shared printer has at that moment.
    if (!FitsOnPrintedPages(*child->View()))
        return false;
    QPrintPreviewDialog preview(&Printer(), this);
    preview.setWindowTitle(QStringLiteral("Print Preview: %1").arg(child->windowTitle()));
    CRelationalEditorView* view = child->View();
    // The preview emits this signal whenever it needs its pages drawn, for example after a change
    // of orientation, so the drawing may run several times. With the view as context, the
    // connection ends if the view is destroyed.
    connect(&preview, &QPrintPreviewDialog::paintRequested, view, [view](QPrinter* printer) { view->Print(*printer); });
    return preview.exec() == QDialog::Accepted;
}

bool CMainFrame::FitsOnPrintedPages(const CRelationalEditorView& view)
{
    QPrinter& printer = Printer();
    // The page size in device pixels and the dots per inch both come from the current printer, so
    // the same mission may fit with one set-up and be refused with another.
    const QSize grid = view.PrintPageGrid(QSize(printer.width(), printer.height()), printer.logicalDpiX());
    if (CRelationalEditorView::Printable(grid))
        return true;
    QMessageBox::warning(this, QStringLiteral("Borough Pursuit"),
                         QStringLiteral("The mission is too large to print: at this zoom it takes %1 pages across "
                                        "and %2 down, and at most %3 pages are printed. Bring the far boxes nearer the "
                                        "others, or zoom out, then print again.")
                             .arg(grid.width())
                             .arg(grid.height())
                             .arg(CRelationalEditorView::kMostPrintedPages));
    return false;
}

bool CMainFrame::PrintSetup()
{
    QPageSetupDialog dialog(&Printer(), this);
    return dialog.exec() == QDialog::Accepted;
}

void CMainFrame::RunMission(bool fromSelection)
{
    CChildFrame* child = ActiveChild();
    if (child == nullptr)
        return;
    CRelationalEditorView* view = child->View();
    const bool ran = fromSelection ? view->RunFromSelection() : view->RunMission();
    // The refusal text and the count of boxes left out are read from the view only after the
    // attempt. The times are milliseconds: the short message stays for 5 seconds, and the longer
    // one about boxes left out for 10.
    if (!ran)
        QMessageBox::warning(this, QStringLiteral("Borough Pursuit"), view->RunRefusal());
    else if (view->RunLeftOut() == 0)
        statusBar()->showMessage(QStringLiteral("The mission runs in the game window."), 5000);
    else
        statusBar()->showMessage(
            QStringLiteral("The mission runs in the game window without %1 that no link leads to from %2.")
                .arg(CountOf(view->RunLeftOut(), "box", "boxes"),
                     QString::fromLatin1(fromSelection ? "the selected nodes" : "the mission node")),
            10000);
}

void CMainFrame::ShowCarSettings()
{
    // Modeless: each use opens one more window on the same catalogue.
    CCarSettingsDialog::Open(this);
}
