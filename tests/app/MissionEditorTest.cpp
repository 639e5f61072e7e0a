// MISSIONEDITOR in the running game ("-F -M -TEST" on the shipped data): the first opens the
// editor nested in the game, later ones only switch the editor mode, and EXIT ends an open editor
// together with the game, asking first about unsaved missions.
#include "app/Program.h"

#include "editor/Document.h"
#include "editor/EditorApp.h"
#include "editor/EditorState.h"
#include "editor/MainFrame.h"
#include "editor/MissionEditorCommand.h"
#include "editor/nodes/create/EditCreateCameraTrigger.h"
#include "engine/Engine.h"
#include "engine/GUIConsole.h"
#include "engine/Window.h"
#include "engine/input/KeyCodes.h"
#include "frontend/EditorBridge.h"
#include "tests/app/EditorFrame.h"
#include "tests/app/EditorStateScope.h"
#include "tests/app/ScriptedInputProgram.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/ScriptedInput.h"
#include "tools/playdata/PlayData.h"
#include "world/game/GameScreen.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{

// What the typer types, and what it calls after each command.
struct TypingPlan
{
    std::vector<std::u16string> commands;
    std::function<void(size_t)> afterCommand;
    // Called at every update once the commands are typed, while the race plays.
    std::function<void(kxScriptedInput&)> afterTyping;
};
TypingPlan g_plan;
// Set while the nested editor runs: the typer waits meanwhile.
bool g_editorOpen = false;
// Set when the typer stopped the run itself: the plan's last command never ran.
bool g_typerGaveUp = false;

// Passes MISSIONEDITOR on to the program's editor and tells the plan what it left behind.
class RecordingBridge : public kxEditorBridge
{
public:
    void OpenMissionEditor() override
    {
        MissionEditorCommand().OpenMissionEditor();
        ++commandsRun;
        if (g_plan.afterCommand)
            g_plan.afterCommand(commandsRun);
    }
    kxScene* GetEditorScene() override { return MissionEditorCommand().GetEditorScene(); }
    std::vector<int32_t> GetEditorSelection() override { return MissionEditorCommand().GetEditorSelection(); }
    size_t commandsRun = 0;
};
RecordingBridge g_bridge;

// Types the plan's console commands one after the other once the race plays. Each stage waits for
// what the game shows, not for a count of frames: after the nested editor's window closes, the game
// window may take a while to have the keyboard back, and a key sent meanwhile is lost.
class EditorTyper : public kxScriptedInput
{
public:
    // The program has installed its editor bridge by now; the recording one stands before it.
    EditorTyper() : commands(g_plan.commands)
    {
        g_bridge.commandsRun = 0;
        SetEditorBridge(&g_bridge);
    }

    void Update(float frameTime) override
    {
        if (++updates > 20000)
        {
            g_typerGaveUp = true;
            kxEngine::Get().SetRunning(false);
        }
        if (!g_editorOpen && PlayingPlayerCar() && next < commands.size())
            TypeNext();
        else if (!g_editorOpen && PlayingPlayerCar() && g_plan.afterTyping)
            g_plan.afterTyping(*this);
        kxScriptedInput::Update(frameTime);
    }

    std::vector<std::u16string> commands;
    size_t next = 0;
    int updates = 0;

private:
    enum class Stage
    {
        OpenConsole, // the console key until the console is open (it stays open after a command)
        Type,        // the command until the input line holds it
        Run,         // Enter until the line is taken
    };

    void TypeNext()
    {
        kxGUIConsole* console = kxEngine::Get().GetConsole();
        if (console == nullptr)
            return;
        const kxString command(commands[next]);
        kxString& line = console->GetInputLine().text;
        // A key that got no answer is sent again after a few updates.
        const bool again = waited++ % 10 == 0;
        // Whatever closed the console meanwhile, typing starts again from opening it.
        if (stage != Stage::OpenConsole && !console->IsOpen())
            Enter(Stage::OpenConsole);
        lastState = "stage " + std::to_string(static_cast<int>(stage)) + ", console " +
                    (console->IsOpen() ? "open" : "closed") + ", line \"" + line.ToUtf8() + "\"";
        switch (stage)
        {
        case Stage::OpenConsole:
            if (console->IsOpen())
                Enter(Stage::Type);
            else if (again)
                Tap(kxKey::Grave);
            break;
        case Stage::Type:
            if (line == command)
                Enter(Stage::Run);
            else if (!line.IsEmpty() && again)
                line = kxString(); // a stray or half-taken line is typed again whole
            else if (line.IsEmpty() && again)
                for (char16_t c : commands[next])
                    TypeChar(c);
            break;
        case Stage::Run:
            if (line.IsEmpty())
            {
                ++next;
                Enter(Stage::OpenConsole);
            }
            else if (again)
                Tap(kxKey::Enter);
            break;
        }
    }

    void Enter(Stage to)
    {
        stage = to;
        waited = 0;
    }

    Stage stage = Stage::OpenConsole;
    int waited = 0;

public:
    std::string lastState; // where the typist was, for a run it gave up
};

using EditorProgram = kxScriptedInputProgram<EditorTyper>;

class MissionEditorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(playdata::WritePlayData(folder.Path()));
    }
    void TearDown() override
    {
        g_plan = TypingPlan();
        g_typerGaveUp = false;
    }

    kxEditorStateScope editorState;
    kxTempFolder folder;
};

TEST_F(MissionEditorTest, TheFirstCommandOpensTheEditorAndLaterOnesOnlyToggleTheMode)
{
    kxDataRootScope scope(folder);
    int runs = 0;
    bool modeWhileOpen = false;
    bool foreground = false;
    int framesWhileOpen = -1;
    int frameAtOpen = 0;
    MissionEditorCommand().runEditor = [&] {
        ++runs;
        modeWhileOpen = EditorState().editorMode;
        frameAtOpen = kxEngine::Get().GetFrameCounter();
        EnsureEditorQApplication(0, nullptr); // the timers below need its event loop
        // Some idle passes, then the editor's window closes as a user would close it.
        QTimer::singleShot(500, [&] {
            kxWindow* window = kxEngine::Get().GetWindow();
            foreground = window && window->IsForeground();
            framesWhileOpen = kxEngine::Get().GetFrameCounter() - frameAtOpen;
            if (CMainFrame* frame = EditorMainFrame())
                frame->close();
        });
        g_editorOpen = true;
        RunNestedMissionEditor();
        g_editorOpen = false;
    };

    std::vector<bool> modes;
    int runsAfterFirst = -1;
    g_plan.commands = {u"missioneditor", u"missioneditor", u"missioneditor", u"exit"};
    g_plan.afterCommand = [&](size_t done) {
        modes.push_back(EditorState().editorMode);
        if (done == 1)
            runsAfterFirst = runs;
    };
    EditorProgram program;
    EXPECT_EQ(RunQuickStart(program), 0);
    EXPECT_FALSE(g_typerGaveUp) << "the closing EXIT ended the run; the typist was at "
                                << (program.input != nullptr ? program.input->lastState : std::string("?"));

    EXPECT_EQ(runs, 1) << "the editor runs once per process";
    EXPECT_EQ(runsAfterFirst, 1);
    EXPECT_TRUE(modeWhileOpen);
    ASSERT_GE(modes.size(), 3u);
    EXPECT_EQ(modes[0], true);
    EXPECT_EQ(modes[1], false) << "a MISSIONEDITOR after the editor closed switches the mode off";
    EXPECT_EQ(modes[2], true);
    // The game advances from the editor's idle passes only while its window is in front.
    if (foreground)
        EXPECT_GT(framesWhileOpen, 0);
    else
        EXPECT_EQ(framesWhileOpen, 0);
}

// The game window's keys give a selected camera node its poses: "=" alone the start pose, and the
// end pose, not given yet, follows it (a still camera where the game camera stood, not a flight to
// the origin under the town); Insert with "=" then gives the end pose alone, from another camera.
TEST_F(MissionEditorTest, TheGameWindowsKeysGiveACameraNodeItsStartThenItsEndPose)
{
    kxDataRootScope scope(folder);
    std::unique_ptr<CRelationalEditorDoc> document;
    kxCreateCamera* camera = nullptr;
    // The editor's part: a mission with a camera node, selected; the mode stays on as the editor
    // returns, so the game places the selection.
    MissionEditorCommand().runEditor = [&] {
        document = std::make_unique<CRelationalEditorDoc>();
        ASSERT_TRUE(document->OnNewDocument());
        CGraphItem* box = document->PlaceNewNode(std::make_unique<kxEditCreateCameraTrigger>(), 300, 100);
        camera = dynamic_cast<kxCreateCamera*>(box->GetGameNode());
        EditorState().selectedNodes = {box->GetNodeId()};
    };
    struct Seen
    {
        kxVector3 start, end;
    };
    std::vector<Seen> seen;
    int frame = 0;
    g_plan.commands = {u"missioneditor"};
    g_plan.afterTyping = [&](kxScriptedInput& input) {
        if (camera == nullptr)
            return; // the console runs the command a little later
        ++frame;
        switch (frame)
        {
        case 10:
            input.Press(kxDik::Equals);
            break;
        case 14:
            input.Release(kxDik::Equals);
            break;
        case 16:
            seen.push_back({camera->startPosition, camera->endPosition});
            input.Tap(kxDik::C); // the next game camera stands elsewhere
            break;
        case 30:
            input.Press(kxDik::Insert);
            input.Press(kxDik::Equals);
            break;
        case 34:
            input.Release(kxDik::Equals);
            input.Release(kxDik::Insert);
            break;
        case 36:
            seen.push_back({camera->startPosition, camera->endPosition});
            kxEngine::Get().DispatchCommandLine(u"EXIT");
            break;
        default:
            break;
        }
    };
    EditorProgram program;
    EXPECT_EQ(RunQuickStart(program), 0);
    EXPECT_FALSE(g_typerGaveUp) << "the typist was at "
                                << (program.input != nullptr ? program.input->lastState : std::string("?"));
    ASSERT_NE(camera, nullptr);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[0].start == kxVector3()) << "the game camera's place";
    EXPECT_EQ(seen[0].end, seen[0].start) << "a still camera";
    EXPECT_EQ(seen[1].start, seen[0].start) << "the start stays";
    EXPECT_FALSE(seen[1].end == seen[0].end) << "the end pose from the other camera";
    EXPECT_TRUE(document->IsModified());
}

// EXIT with an unsaved mission asks as closing the editor does: Cancel keeps the game and the
// editor running, Discard lets both end.
TEST_F(MissionEditorTest, ExitInTheGameAsksAboutUnsavedWorkThenClosesTheOpenEditor)
{
    kxDataRootScope scope(folder);
    bool editorReturned = false;
    std::vector<QString> questions;
    bool runningAfterCancel = false;
    QTimer answerer;
    MissionEditorCommand().runEditor = [&] {
        EnsureEditorQApplication(0, nullptr);
        answerer.setInterval(10);
        QObject::connect(&answerer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr)
                return;
            questions.push_back(box->text());
            const bool first = questions.size() == 1;
            box->button(first ? QMessageBox::Cancel : QMessageBox::Discard)->click();
            if (first)
                QTimer::singleShot(300, [&] {
                    runningAfterCancel = kxEngine::Get().IsRunning() && EditorMainFrame() != nullptr;
                    kxEngine::Get().DispatchCommandLine(u"EXIT");
                });
        });
        answerer.start();
        QTimer::singleShot(300, [] {
            if (CMainFrame* frame = EditorMainFrame())
                frame->NewMission()->Document()->SetModified(true);
            kxEngine::Get().DispatchCommandLine(u"EXIT");
        });
        RunNestedMissionEditor();
        answerer.stop();
        editorReturned = true;
    };
    g_plan.commands = {u"missioneditor"};
    g_plan.afterCommand = nullptr;
    EditorProgram program;
    EXPECT_EQ(RunQuickStart(program), 0);
    EXPECT_TRUE(editorReturned);
    EXPECT_EQ(questions, (std::vector<QString>{QStringLiteral("Save changes to Mission?"),
                                               QStringLiteral("Save changes to Mission?")}));
    EXPECT_TRUE(runningAfterCancel) << "Cancel keeps the game and the editor";
    EXPECT_FALSE(kxEngine::Get().IsRunning());
}

} // namespace
