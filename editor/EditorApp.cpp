#include "editor/EditorApp.h"

#include "editor/Document.h"
#include "editor/EditorState.h"
#include "editor/MainFrame.h"
#include "editor/ToolPalette.h"
#include "engine/Engine.h"
#include "engine/Window.h"
#include "engine/core/StopSignal.h"
#include "engine/core/Timer.h"
#include "engine/files/FileSource.h"
#include "engine/platform/Platform.h"
#include "engine/sound/Audio.h"
#include "world/game/GameScreen.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QMdiArea>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace
{

// QApplication keeps a reference to argc and the argv array: both live as long as it does.
int g_argc = 0;
std::vector<std::string> g_argumentStrings;
std::vector<char*> g_argv;
std::unique_ptr<QApplication> g_application;

// While the game window is in the background the idle passes wait this long, so a waiting
// editor does not spin.
constexpr int kBackgroundIdleMs = 10;

// A modal window (a node's settings, a question, a file dialog) runs an event loop of its own
// inside the editor's, which cannot end before it: once the game has stopped, nobody is left to
// answer them.
void CloseModalWindows()
{
    while (QWidget* modal = QApplication::activeModalWidget())
    {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
        if (QApplication::activeModalWidget() == modal)
            return; // it refused; the next idle pass asks again
    }
}

// The palette floats at the left edge of the screen and the main window fills the rest: a
// maximised main window under it would hide the left part of the mission view.
void PlaceBesidePalette(QWidget& frame, QWidget& palette)
{
    const QScreen* screen = frame.screen();
    if (screen == nullptr)
        return;
    const QRect area = screen->availableGeometry();
    palette.adjustSize();
    palette.move(area.topLeft());
    const int paletteWidth = palette.frameGeometry().width();
    frame.setWindowState(frame.windowState() & ~Qt::WindowMaximized);
    frame.setGeometry(area.left() + paletteWidth, area.top(), std::max(area.width() - paletteWidth, 1), area.height());
}

} // namespace

void EnsureEditorQApplication(int argc, const char* const* argv)
{
    if (QApplication::instance() != nullptr)
        return;
    for (int i = 0; i < argc; ++i)
        g_argumentStrings.emplace_back(argv[i]);
    if (g_argumentStrings.empty())
        g_argumentStrings.emplace_back("kerbside");
    for (std::string& argument : g_argumentStrings)
        g_argv.push_back(argument.data());
    g_argv.push_back(nullptr);
    g_argc = int(g_argumentStrings.size());
    g_application = std::make_unique<QApplication>(g_argc, g_argv.data());
}

CRelationalEditorApp::CRelationalEditorApp(bool nested) : m_nested(nested) {}

CRelationalEditorApp::~CRelationalEditorApp()
{
    CToolPalette::Get().windowCreated = nullptr;
    if (m_frame)
    {
        // The user's own close of the main window has asked about unsaved missions already;
        // a game that stopped (EXIT, a stop signal) takes the editor down without questions.
        if (m_nested && !kxEngine::Get().IsRunning())
            for (CChildFrame* child : m_frame->Children())
                child->Document()->SetModified(false);
        m_frame->MdiArea()->closeAllSubWindows();
    }
    m_frame.reset();
    CToolPalette::Get().ReleaseWindow();
}

bool CRelationalEditorApp::InitInstance(const std::vector<std::string>& files)
{
    // 2. A standalone editor reads its data from the working folder.
    if (GetFileSources().empty())
        AddFileSource(std::make_unique<kxFolderSource>());
    // 3. The pedestrian names for the pedestrian dialogs.
    EditorState().pedestrianNames.clear();
    FindFiles(EditorState().pedestrianNames, kxString(u"Pedestrians\\*"), false, false);

    // 5-6. The main window, beside the palette once the first mission view has made it.
    m_frame = std::make_unique<CMainFrame>();
    CToolPalette::Get().windowCreated = [this](QWidget& palette) { PlaceBesidePalette(*m_frame, palette); };

    // 7. The first missions.
    if (m_nested)
    {
        const kxString autoLoad(u"Scripts\\AutoLoad.kxScript");
        if (FileExists(autoLoad))
            m_frame->OpenDataMission(autoLoad);
    }
    else if (files.empty())
        m_frame->NewMission();
    else
        for (const std::string& file : files)
            if (m_frame->OpenMission(file) == nullptr)
                return false;

    // 8. Maximised, or beside the palette when a mission view has made it already.
    if (QWidget* palette = CToolPalette::Get().GetWindow())
    {
        PlaceBesidePalette(*m_frame, *palette);
        m_frame->show();
        palette->show();
        palette->raise();
    }
    else
        m_frame->showMaximized();
    return true;
}

bool CRelationalEditorApp::OnIdle()
{
    kxEngine& engine = kxEngine::Get();
    // While the game waits in the background no frame runs to notice a stop signal.
    engine.StopOnSignal();
    if (!engine.IsRunning())
        return false;
    kxWindow* window = engine.GetWindow();
    kxAudio* audio = engine.GetAudio();
    if (window != nullptr && window->IsForeground())
    {
        if (audio != nullptr)
            audio->SetAudible(1.0f);
        engine.Frame();
    }
    else
    {
        if (audio != nullptr)
            audio->SetAudible(0.0f);
        engine.GetTimer().Reset();
    }
    // Qt's loop does not deliver the game window's events: they are pumped here, so its focus,
    // keys and close request still arrive.
    if (window != nullptr)
        window->PumpMessages();
    return engine.IsRunning();
}

bool CRelationalEditorApp::MayEndWithTheGame()
{
    // A stop signal ends the process without asking; the game's own EXIT or quit asks about the
    // unsaved missions as closing the editor does.
    if (StopSignalReceived() != 0)
        return true;
    m_asking = true;
    const bool answered = m_frame->SaveModifiedDocuments();
    m_asking = false;
    return answered;
}

int CRelationalEditorApp::Run()
{
    if (!m_nested)
    {
        // Closing the main window ends the program.
        return QApplication::exec();
    }
    QEventLoop loop;
    QObject::connect(m_frame.get(), &QObject::destroyed, &loop, &QEventLoop::quit);
    QTimer idle;
    idle.setInterval(0);
    // The timer also fires inside the loops of modal windows, so a stop reaches them too; it
    // runs until the loop has ended.
    QObject::connect(&idle, &QTimer::timeout, &loop, [this, &loop, &idle] {
        if (m_asking)
            return; // the question of a game that is ending is up
        if (m_frame->isVisible() && OnIdle())
        {
            kxWindow* window = kxEngine::Get().GetWindow();
            idle.setInterval(window != nullptr && window->IsForeground() ? 0 : kBackgroundIdleMs);
            return;
        }
        if (!kxEngine::Get().IsRunning())
        {
            idle.setInterval(kBackgroundIdleMs);
            if (!MayEndWithTheGame())
            {
                // Cancelled: the game goes on with the editor.
                kxEngine::Get().SetRunning(true);
                return;
            }
            CloseModalWindows();
            m_frame->hide();
        }
        loop.quit();
    });
    idle.start();
    loop.exec();
    idle.stop();
    return 0;
}

void ReleaseEditorQApplication()
{
    g_application.reset();
}

int RunStandaloneMissionEditor(int argc, const char* const* argv)
{
    EnsureEditorQApplication(argc, argv);
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] != '-')
            files.emplace_back(argv[i]);
    QApplication::setQuitOnLastWindowClosed(true);
    int result = 1; // a named file that holds no mission
    {
        CRelationalEditorApp app(false);
        if (app.InitInstance(files))
            result = app.Run();
    }
    // On every way out: left to the exit handlers, the QApplication would go after parts of Qt
    // it still needs.
    ReleaseEditorQApplication();
    return result;
}

void RunNestedMissionEditor()
{
    EnsureEditorQApplication(0, nullptr);
    // Qt's display connection came with the default handler of a lost display.
    ReclaimDisplayLostHandler();
    // The game's windows stay open when the editor's last window closes.
    QApplication::setQuitOnLastWindowClosed(false);
    CRelationalEditorApp app(true);
    if (!app.InitInstance({}))
        return;
    app.Run();
}
