// CRelationalEditorApp: the mission editor application, standalone ("-ME") or nested in the game.
//
// Standalone, it runs instead of the game: nothing of the engine starts except a folder file
// source on the working folder, the main window opens with a new mission (or the files named on
// the command line), and closing it ends the program. Run and "run from the selected nodes" do
// nothing then.
//
// Nested, the console's MISSIONEDITOR runs it inside the running game, on the game thread, under
// the game window's lock: Qt's event loop runs inside that console command, and an idle timer
// runs one engine frame per pass while the game window is in front (sound on), or resets the
// game's timer while it is not (sound off), so no time piles up while the editor has the focus.
// "Scripts\AutoLoad.kxScript" opens at start when it exists. The loop ends when the main window
// closes (the game goes on) or when the engine's running flag clears (EXIT, the game's quit),
// which asks about unsaved missions as closing the editor does (Cancel keeps the game running);
// a stop signal ends it without questions.
//
// The one thing to know: there is one QApplication per process, made by the first start; a
// finished editor is not started again. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

class CMainFrame;

class CRelationalEditorApp
{
public:
    explicit CRelationalEditorApp(bool nested);
    ~CRelationalEditorApp();

    // The pedestrian list, the main window, the first documents. False when the window cannot be
    // made or a named file holds no mission.
    bool InitInstance(const std::vector<std::string>& files);
    // One idle pass of the nested editor; false once the engine stopped.
    bool OnIdle();
    // Runs the event loop until the main window closes (or, nested, the engine stops).
    int Run();

    CMainFrame* MainFrame() const { return m_frame.get(); }
    bool IsNested() const { return m_nested; }

private:
    // Nested, once the game's running flag cleared: asks about each unsaved mission; false when
    // the user cancelled, and the game should go on.
    bool MayEndWithTheGame();

    bool m_nested;
    bool m_asking = false;
    std::unique_ptr<CMainFrame> m_frame;
};

// The QApplication of the process, made on first use from the program's arguments.
void EnsureEditorQApplication(int argc, const char* const* argv);

// "-ME": the editor instead of the game; the process exit code.
int RunStandaloneMissionEditor(int argc, const char* const* argv);
// The nested run inside the game (MISSIONEDITOR, first time).
void RunNestedMissionEditor();
// Ends the process's QApplication, if any, while the rest of the program still stands: left to
// the exit handlers it would go after parts of Qt it needs. The game calls it at its shutdown.
void ReleaseEditorQApplication();
