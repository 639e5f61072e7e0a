// A Rush race made in the mission editor from an empty document and played to its end, the way a
// mission maker does it in the running game ("-F -M -TEST" on the shipped data).
//
// In the editor, opened by MISSIONEDITOR in the console: File New; the palette's tools place a
// Create Rush player, a Create Car, a Rush start, a Checkpoint, a Finish and a Rush end game in
// the view; the link tools draw the links the race needs; the dialogs are filled; the car and the
// checkpoint take their poses from the game window (Backspace with the box selected; the console
// closed as the editor opened, so the key reaches the game), which marks the mission unsaved; Ctrl+S
// saves the mission and Ctrl+R runs it. In the game: the countdown, the car driven off its place,
// I (to the checkpoint, the line of the one lap), Enter for the records and Enter again; the Rush
// end node writes the player's progress and leaves for the game menu.
//
// Offscreen windows never get the input focus, so the nested editor's idle passes never run a game
// frame by themselves. While a mission maker would have the game window in front, the test runs
// the frames those passes would run (kxEngine::Frame, one a pass).
#include "app/Program.h"

#include "editor/Document.h"
#include "editor/EditNodeBase.h"
#include "editor/EditorApp.h"
#include "editor/EditorState.h"
#include "editor/GraphItem.h"
#include "editor/MainFrame.h"
#include "editor/MissionEditorCommand.h"
#include "editor/ToolPalette.h"
#include "editor/ToolTable.h"
#include "editor/View.h"
#include "engine/Engine.h"
#include "engine/GUIConsole.h"
#include "engine/files/Stream.h"
#include "engine/input/KeyCodes.h"
#include "engine/net/ServerScene.h"
#include "engine/scene/Scene.h"
#include "frontend/Config.h"
#include "frontend/EditorBridge.h"
#include "frontend/GameMenu.h"
#include "script/race/Checkpoint.h"
#include "script/race/Finish.h"
#include "script/rush/RushCreatePlayer.h"
#include "script/rush/RushEndGame.h"
#include "script/spawn/CreateCar.h"
#include "tests/app/EditorFrame.h"
#include "tests/app/EditorStateScope.h"
#include "tests/app/ScriptedInputProgram.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/ScriptedInput.h"
#include "tools/playdata/PlayData.h"
#include "vehicles/Car.h"
#include "vehicles/VehicleDesc.h"
#include "world/game/GameScreen.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <fstream>
#include <iterator>

namespace
{

// Palette tools.
constexpr int kNormalLink = 2;
constexpr int kTargetLink = 3;
constexpr int kSubjectLink = 4;
constexpr int kAlternateLink = 5;
constexpr int kCreateCarTool = 17;
constexpr int kCheckpointTool = 59;
constexpr int kFinishTool = 60;
constexpr int kRushPlayerTool = 61;
constexpr int kRushEndTool = 62;
constexpr int kRushStartTool = 63;

constexpr int32_t kJumpKey = 23; // I, the testers' jump to the next checkpoint
// The countdown is 3 s at 75 ticks a second.
constexpr int kCountdownTicks = 3 * 75 + 30;
constexpr int kDriveTicks = 100;
constexpr int kUpdateLimit = 30000;

// What the run saw, for the checks after the program ended.
struct Observed
{
    bool editorBuilt = false;
    bool saved = false;
    bool ran = false;
    kxVector3 carPlacement;
    kxVector3 checkpointPlacement;
    kxVector3 cameraAtCarPlacement;
    kxString carVehicle;
    kxVector3 carStart;
    kxVector3 carAfterDriving;
    int32_t result = 0;
    bool gameMenu = false;
    bool ranAtGameMenu = true;
    std::string refusalAtGameMenu;
    int32_t respect = -1;
    int32_t money = -1;
    uint8_t prologueDone = 0;
    std::vector<kxString> unlockedBefore;
    uint8_t prologueBefore = 1;
    std::vector<kxString> unlockedCars;
    std::vector<kxString> classOneVehicles; // in catalogue order
    std::vector<uint8_t> settingsFile;    // "Misc\Config.RVS" at the game menu
    std::vector<uint8_t> settingsWritten; // the settings as the store writes them then
};
Observed g_seen;

// Game steps: each is asked once per input update until it answers that it is done.
using GameStep = std::function<bool(kxScriptedInput&)>;
std::deque<GameStep> g_gameSteps;
bool g_editorRequested = false;
std::string g_settingsPath;

kxScene* GameScene()
{
    kxGameScreen* screen = kxGameScreen::Get();
    return screen ? &screen->GetScene() : nullptr;
}

// The game's own node of a kind (the editor's boxes are nodes of the same classes, in the
// editor's scene).
template <typename Node>
Node* InGame(const std::vector<Node*>& list)
{
    for (Node* node : list)
        if (node->GetScene() == GameScene())
            return node;
    return nullptr;
}

kxCar* RaceCar()
{
    kxRushCreatePlayer* slot = InGame(kxRushCreatePlayer::List());
    kxScene* scene = GameScene();
    return slot && scene ? dynamic_cast<kxCar*>(scene->Find(slot->GetCarId())) : nullptr;
}

GameStep Wait(int updates)
{
    return [left = updates](kxScriptedInput&) mutable { return --left <= 0; };
}
GameStep TapKey(int32_t key)
{
    return [key](kxScriptedInput& input) {
        input.Tap(key);
        return true;
    };
}
GameStep HoldKey(int32_t key, int updates)
{
    return [key, left = updates, down = false](kxScriptedInput& input) mutable {
        if (!down)
            input.Press(key);
        down = true;
        if (--left > 0)
            return false;
        input.Release(key);
        return true;
    };
}
GameStep Do(std::function<void()> what)
{
    return [what](kxScriptedInput&) {
        what();
        return true;
    };
}

// Opens the editor once the quick start plays, then does the game steps the editor side asks for.
class RushMaker : public kxScriptedInput
{
public:
    void Update(float frameTime) override
    {
        if (++updates > kUpdateLimit)
            kxEngine::Get().SetRunning(false);
        if (!g_editorRequested && PlayingPlayerCar())
        {
            ConsoleCommandStep(step, u"missioneditor");
            g_editorRequested = ++step > 4;
        }
        else if (!g_gameSteps.empty() && g_gameSteps.front()(*this))
        {
            g_gameSteps.pop_front();
        }
        kxScriptedInput::Update(frameTime);
    }

    int updates = 0;
    int step = 0;
};

using RushMakerProgram = kxScriptedInputProgram<RushMaker>;

QAction* ActionWithShortcut(CMainFrame& frame, QKeySequence keys)
{
    for (QAction* action : frame.findChildren<QAction*>())
        if (action->shortcut() == keys)
            return action;
    return nullptr;
}

// The mission maker's hand on the mission view.
class ViewHand
{
public:
    explicit ViewHand(CRelationalEditorView& view) : m_view(view) {}

    void ChooseTool(int tool)
    {
        QAbstractButton* button = GetToolTable()[size_t(tool)].button;
        ASSERT_NE(button, nullptr) << tool;
        button->click();
        ASSERT_EQ(CToolPalette::Get().GetCurrentTool(), tool);
    }
    // A press and release of the left button at a logical point of the view.
    void Click(int32_t x, int32_t y) { Drag(x, y, x, y); }
    void Drag(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
    {
        Send(QEvent::MouseButtonPress, Qt::LeftButton, Device(x0, y0));
        Send(QEvent::MouseButtonRelease, Qt::LeftButton, Device(x1, y1));
    }
    void RightClick() { Send(QEvent::MouseButtonPress, Qt::RightButton, Device(5, 5)); }
    void DoubleClick(int32_t x, int32_t y)
    {
        Click(x, y);
        Send(QEvent::MouseButtonDblClick, Qt::LeftButton, Device(x, y));
        Send(QEvent::MouseButtonRelease, Qt::LeftButton, Device(x, y));
    }
    // Places a node with its tool; the box made.
    CGraphItem* Place(int tool, int32_t x, int32_t y)
    {
        ChooseTool(tool);
        const size_t before = m_view.GetDocument()->Boxes().size();
        Click(x, y);
        if (m_view.GetDocument()->Boxes().size() != before + 1)
            return nullptr;
        return m_view.GetDocument()->Boxes().back().get();
    }
    void Link(int tool, const CGraphItem& from, const CGraphItem& to)
    {
        ChooseTool(tool);
        const GraphPoint a = Inside(from);
        const GraphPoint b = Inside(to);
        Drag(a.x, a.y, b.x, b.y);
    }
    static GraphPoint Inside(const CGraphItem& box)
    {
        const GraphRect rect = box.GetRect();
        return {rect.left + 20, rect.top + 25};
    }

private:
    QPoint Device(int32_t x, int32_t y) const { return {x * m_view.Zoom() / 100, y * m_view.Zoom() / 100}; }
    void Send(QEvent::Type type, Qt::MouseButton button, QPoint at)
    {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, QPointF(at), m_view.viewport()->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(m_view.viewport(), &event);
    }

    CRelationalEditorView& m_view;
};

// Opens a box's dialog with a double click, lets fill set its controls, and confirms it.
bool FillDialog(ViewHand& hand, const CGraphItem& box, std::function<void(kxSettingsDialog&)> fill)
{
    bool seen = false;
    RunStepsWhenUp<kxSettingsDialog>(
        [fill](kxSettingsDialog& dialog) {
            fill(dialog);
            PressButton(dialog, 1);
        },
        &seen, 50);
    const GraphPoint at = ViewHand::Inside(box);
    hand.DoubleClick(at.x, at.y);
    return seen;
}

void SetText(kxSettingsDialog& dialog, int controlId, const char* text)
{
    if (auto* edit = qobject_cast<QLineEdit*>(dialog.Control(controlId)))
        edit->setText(QString::fromUtf8(text));
    else if (auto* combo = qobject_cast<QComboBox*>(dialog.Control(controlId)))
        combo->setCurrentText(QString::fromUtf8(text));
    else if (auto* box = dialog.findChild<QPlainTextEdit*>(QStringLiteral("c%1").arg(controlId)))
        box->setPlainText(QString::fromUtf8(text));
    else
        ADD_FAILURE() << "no text control " << controlId;
}

// Builds, saves and runs the mission in the nested editor, one step a pass of its event loop; the
// game runs (the game window in front) while a game step waits.
class MissionMaker
{
public:
    explicit MissionMaker(std::string savePath) : m_savePath(std::move(savePath))
    {
        m_steps = {[this] { Build(); }, [this] { PlaceCar(); }, [this] { PlaceCheckpoint(); },
                   [this] { SaveAndRun(); }};
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Pass(); });
        m_timer.start();
    }

private:
    void Pass()
    {
        if (m_busy || !kxEngine::Get().IsRunning())
            return;
        m_busy = true;
        if (!g_gameSteps.empty())
            kxEngine::Get().Frame();
        else if (m_next < m_steps.size())
            m_steps[m_next++]();
        else
            kxEngine::Get().SetRunning(false); // nothing more to do: the game's steps all ran
        m_busy = false;
    }

    void Build()
    {
        CMainFrame* frame = EditorMainFrame();
        ASSERT_NE(frame, nullptr);
        CChildFrame* child = frame->NewMission();
        ASSERT_NE(child, nullptr);
        child->showMaximized();
        m_view = child->View();
        m_document = m_view->GetDocument();
        CToolPalette::Get().ZoomText(QStringLiteral("50"));
        ViewHand hand(*m_view);

        // The console that took MISSIONEDITOR gave up the game window's keys as the editor
        // opened: the placement keys below reach the game, not the console's line.
        const kxGUIConsole* console = kxEngine::Get().GetConsole();
        ASSERT_NE(console, nullptr);
        EXPECT_FALSE(console->IsOpen());
        g_gameSteps.push_back(Wait(5));

        CGraphItem* root = m_document->GetRootBox();
        ASSERT_NE(root, nullptr);
        m_player = hand.Place(kRushPlayerTool, 400, 100);
        m_car = hand.Place(kCreateCarTool, 700, 100);
        m_start = hand.Place(kRushStartTool, 400, 300);
        m_checkpoint = hand.Place(kCheckpointTool, 1000, 100);
        m_finish = hand.Place(kFinishTool, 1000, 300);
        m_end = hand.Place(kRushEndTool, 1000, 500);
        m_lostEnd = hand.Place(kRushEndTool, 700, 500);
        for (CGraphItem* box : {m_player, m_car, m_start, m_checkpoint, m_finish, m_end, m_lostEnd})
            ASSERT_NE(box, nullptr);
        EXPECT_EQ(m_player->GetTitle(), kxString(u"Create Rush player"));
        EXPECT_EQ(m_end->GetTitle(), kxString(u"Rush end game"));

        // The race: the slot makes the car, the start gives it its driver and starts the finish's
        // race, the car's checkpoint is the line, and the race won or lost ends the Rush.
        hand.Link(kNormalLink, *root, *m_player);
        hand.Link(kNormalLink, *m_player, *m_car);
        hand.Link(kNormalLink, *root, *m_start);
        hand.Link(kTargetLink, *m_start, *m_car);
        hand.Link(kNormalLink, *m_start, *m_finish);
        hand.Link(kNormalLink, *m_car, *m_checkpoint);
        hand.Link(kNormalLink, *m_checkpoint, *m_finish);
        hand.Link(kSubjectLink, *m_finish, *m_car);
        hand.Link(kNormalLink, *m_finish, *m_end);
        hand.Link(kAlternateLink, *m_finish, *m_lostEnd);
        EXPECT_EQ(root->GatherLinkIds(Normal), (std::vector<int32_t>{m_player->GetNodeId(), m_start->GetNodeId()}));
        EXPECT_EQ(m_start->GatherLinkIds(Target), std::vector<int32_t>{m_car->GetNodeId()});
        EXPECT_EQ(m_finish->GatherLinkIds(Subject), std::vector<int32_t>{m_car->GetNodeId()});
        EXPECT_EQ(m_finish->GatherLinkIds(Normal), std::vector<int32_t>{m_end->GetNodeId()});
        EXPECT_EQ(m_finish->GatherLinkIds(Alternate), std::vector<int32_t>{m_lostEnd->GetNodeId()});

        hand.RightClick();
        EXPECT_EQ(CToolPalette::Get().GetCurrentTool(), kSelectTool);
        // The slot builds the car the node names, not the racer's own.
        EXPECT_TRUE(FillDialog(hand, *m_player, [](kxSettingsDialog& d) {
            static_cast<QCheckBox*>(d.Control(1034))->setChecked(false);
        }));
        EXPECT_TRUE(FillDialog(hand, *m_car, [](kxSettingsDialog& d) { SetText(d, 1099, "Hatch"); }));
        EXPECT_TRUE(FillDialog(hand, *m_finish, [](kxSettingsDialog& d) { SetText(d, 1119, "1"); }));
        EXPECT_TRUE(FillDialog(hand, *m_end, [](kxSettingsDialog& d) {
            SetText(d, 1100, "5");
            SetText(d, 1101, "150");
            SetText(d, 1121, "1");
        }));
        EXPECT_TRUE(FillDialog(hand, *m_lostEnd, [](kxSettingsDialog& d) { SetText(d, 1101, "-100"); }));
        EXPECT_EQ(dynamic_cast<kxEditNodeBase&>(*m_car).Summary().Line(0), kxString(u"Type: Hatch"));
        auto& end = dynamic_cast<kxRushEndGame&>(*m_end->GetGameNode());
        EXPECT_EQ(end.respectChange, 5);
        EXPECT_EQ(end.moneyChange, 150);
        EXPECT_EQ(end.unlockList, std::vector<kxString>{kxString(u"1")});
        g_seen.editorBuilt = true;
    }

    // Selects the box with the arrow, then holds Backspace in the game window.
    void PlaceFromTheGame(CGraphItem& box)
    {
        ViewHand hand(*m_view);
        const GraphPoint at = ViewHand::Inside(box);
        hand.Click(at.x, at.y);
        ASSERT_EQ(EditorState().selectedNodes, std::vector<int32_t>{box.GetNodeId()});
        g_gameSteps.push_back(HoldKey(kxDik::Back, 3));
        g_gameSteps.push_back(Wait(2));
    }

    void PlaceCar()
    {
        if (!g_seen.editorBuilt)
            return;
        g_gameSteps.push_back(Do([] {
            if (kxGameCamera* camera = kxGameScreen::Get()->GetGameCamera())
                g_seen.cameraAtCarPlacement = camera->GetCamera().GetPosition();
        }));
        PlaceFromTheGame(*m_car);
    }

    // The car's place is taken; the quick start's car jumps on to its next checkpoint, and the
    // checkpoint is placed where the camera followed it.
    void PlaceCheckpoint()
    {
        if (!g_seen.editorBuilt)
            return;
        g_seen.carPlacement = dynamic_cast<kxCreateCar&>(*m_car->GetGameNode()).position;
        g_gameSteps.push_back(TapKey(kJumpKey));
        g_gameSteps.push_back(Wait(75));
        PlaceFromTheGame(*m_checkpoint);
    }

    void SaveAndRun()
    {
        if (!g_seen.editorBuilt)
            return;
        g_seen.checkpointPlacement = dynamic_cast<kxCheckpoint&>(*m_checkpoint->GetGameNode()).position;
        CMainFrame* frame = EditorMainFrame();
        ASSERT_NE(frame, nullptr);
        // Ctrl+S: a new mission asks for its name, then says it was saved.
        bool named = false;
        bool told = false;
        RunStepsWhenUp<QDialog>(
            [this, &told](QDialog& dialog) {
                auto* files = qobject_cast<QFileDialog*>(&dialog);
                ASSERT_NE(files, nullptr);
                files->selectFile(QString::fromStdString(m_savePath));
                RunStepsWhenUp<QMessageBox>([](QMessageBox& box) { box.done(QMessageBox::Ok); }, &told, 50);
                dialog.accept();
            },
            &named, 50);
        QAction* save = ActionWithShortcut(*frame, QKeySequence(Qt::CTRL | Qt::Key_S));
        ASSERT_NE(save, nullptr);
        save->trigger();
        EXPECT_TRUE(named && told);
        g_seen.saved = !m_document->IsModified();

        QAction* run = ActionWithShortcut(*frame, QKeySequence(Qt::CTRL | Qt::Key_R));
        ASSERT_NE(run, nullptr);
        g_seen.unlockedBefore = GetConfig().unlockedCars;
        g_seen.prologueBefore = GetConfig().prologueDone;
        run->trigger();
        g_seen.ran = true;
        QueueTheRace();
    }

    void QueueTheRace()
    {
        g_gameSteps.push_back(Wait(kCountdownTicks));
        g_gameSteps.push_back(Do([] {
            if (kxCar* car = RaceCar())
            {
                g_seen.carStart = car->GetPosition();
                g_seen.carVehicle = car->GetDesc() ? car->GetDesc()->name : kxString();
            }
        }));
        g_gameSteps.push_back(HoldKey(kxKey::Up, kDriveTicks));
        g_gameSteps.push_back(Do([] {
            if (kxCar* car = RaceCar())
                g_seen.carAfterDriving = car->GetPosition();
        }));
        // I until the one lap is done (the line is the only checkpoint).
        g_gameSteps.push_back([count = 0](kxScriptedInput& input) mutable {
            kxFinish* finish = InGame(kxFinish::List());
            if (finish && finish->HasPlayerFinished() && finish->GetResult() != 0)
            {
                g_seen.result = finish->GetResult();
                return true;
            }
            if (++count % 8 == 0)
                input.Tap(kJumpKey);
            return count > 3000;
        });
        // The results, then the records, then the Rush end.
        g_gameSteps.push_back(Wait(75));
        g_gameSteps.push_back(TapKey(kxKey::Enter));
        g_gameSteps.push_back(Wait(75));
        g_gameSteps.push_back(TapKey(kxKey::Enter));
        g_gameSteps.push_back([this, count = 0](kxScriptedInput&) mutable {
            if (dynamic_cast<kxGameMenu*>(kxEngine::Get().GetCurrentMLP()))
            {
                const kxConfig& config = GetConfig();
                g_seen.gameMenu = true;
                // Run again with the menus over the game: refused, with the reason.
                g_seen.ranAtGameMenu = m_view->RunMission();
                g_seen.refusalAtGameMenu = m_view->RunRefusal().toStdString();
                g_seen.respect = config.respect;
                g_seen.money = config.money;
                g_seen.prologueDone = config.prologueDone;
                g_seen.unlockedCars = config.unlockedCars;
                for (const auto& desc : GetVehicleCatalogue())
                    if (desc->numbers.vehicleClass == 1)
                        g_seen.classOneVehicles.push_back(desc->name);
                // The race's end saves at once: the rewards, the prologue flag and the car list
                // are all in the file.
                kxMemoryWriteStream written;
                GetConfig().WriteTo(written);
                g_seen.settingsWritten = written.Bytes();
                std::ifstream file(g_settingsPath, std::ios::binary);
                g_seen.settingsFile.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
                return true;
            }
            return ++count > 2000;
        });
        // Back to the main menu, as a player leaves: the game menu goes with its car preview.
        g_gameSteps.push_back(TapKey(kxKey::Escape));
        g_gameSteps.push_back([count = 0](kxScriptedInput&) mutable {
            return !dynamic_cast<kxGameMenu*>(kxEngine::Get().GetCurrentMLP()) || ++count > 600;
        });
        g_gameSteps.push_back(Wait(60));
    }

    std::string m_savePath;
    std::vector<std::function<void()>> m_steps;
    size_t m_next = 0;
    bool m_busy = false;
    QTimer m_timer;
    CRelationalEditorView* m_view = nullptr;
    CRelationalEditorDoc* m_document = nullptr;
    CGraphItem* m_player = nullptr;
    CGraphItem* m_car = nullptr;
    CGraphItem* m_start = nullptr;
    CGraphItem* m_checkpoint = nullptr;
    CGraphItem* m_finish = nullptr;
    CGraphItem* m_end = nullptr;
    CGraphItem* m_lostEnd = nullptr;
};

float Distance(const kxVector3& a, const kxVector3& b)
{
    return std::sqrt((a - b).LengthSquared());
}

TEST(EditorRushMissionTest, ARushRaceBuiltInTheEditorRunsToItsEndAndPaysThePlayer)
{
    kxTempFolder folder;
    ASSERT_TRUE(playdata::WritePlayData(folder.Path()));
    kxDataRootScope scope(folder);
    g_seen = Observed();
    g_gameSteps.clear();
    g_editorRequested = false;
    kxEditorStateScope editorState;
    const std::string savePath = folder.HostPath("Scripts/EditorRush.kxScript");
    g_settingsPath = folder.HostPath("Misc/Config.RVS");
    MissionEditorCommand().runEditor = [&] {
        EnsureEditorQApplication(0, nullptr);
        MissionMaker maker(savePath);
        RunNestedMissionEditor();
    };

    {
        // Three ticks a frame: the game steps count ticks, the pictures matter little here.
        ScriptedClock clock(40);
        RushMakerProgram program;
        EXPECT_EQ(RunQuickStart(program), 0);
    }

    ASSERT_TRUE(g_seen.editorBuilt);
    EXPECT_TRUE(g_seen.saved);
    EXPECT_TRUE(folder.Exists("Scripts/EditorRush.kxScript"));
    ASSERT_TRUE(g_seen.ran);

    // Backspace put the car on the ground under the game camera, and the checkpoint elsewhere.
    EXPECT_GT(Distance(g_seen.carPlacement, kxVector3()), 1.0f);
    EXPECT_NEAR(g_seen.carPlacement.x, g_seen.cameraAtCarPlacement.x, 0.01f);
    EXPECT_NEAR(g_seen.carPlacement.z, g_seen.cameraAtCarPlacement.z, 0.01f);
    EXPECT_LT(g_seen.carPlacement.y, g_seen.cameraAtCarPlacement.y);
    EXPECT_GT(Distance(g_seen.checkpointPlacement, g_seen.carPlacement), 10.0f);

    // The car of the node's type stood where it was placed and drove off.
    EXPECT_EQ(g_seen.carVehicle, kxString(u"Hatch"));
    EXPECT_LT(Distance(g_seen.carStart, g_seen.carPlacement), 3.0f);
    EXPECT_GT(Distance(g_seen.carAfterDriving, g_seen.carStart), 5.0f);

    // The one racer won, and the Rush end paid as its node says and left for the game menu.
    EXPECT_EQ(g_seen.result, 1);
    EXPECT_TRUE(g_seen.gameMenu);
    EXPECT_FALSE(g_seen.ranAtGameMenu) << "the editor ran a mission under the game menu";
    EXPECT_NE(g_seen.refusalAtGameMenu.find("menus"), std::string::npos) << g_seen.refusalAtGameMenu;
    EXPECT_EQ(g_seen.respect, 5);
    EXPECT_EQ(g_seen.money, 150);
    EXPECT_EQ(g_seen.prologueBefore, 0);
    EXPECT_EQ(g_seen.prologueDone, 1) << "the first race ended is the prologue";
    const std::vector<kxString>& classOne = g_seen.classOneVehicles;
    EXPECT_FALSE(classOne.empty());
    std::vector<kxString> unlocked = g_seen.unlockedBefore;
    unlocked.insert(unlocked.end(), classOne.begin(), classOne.end());
    EXPECT_EQ(g_seen.unlockedCars, unlocked);

    // The settings file holds the rewards.
    EXPECT_FALSE(g_seen.settingsFile.empty());
    EXPECT_EQ(g_seen.settingsFile.size(), g_seen.settingsWritten.size());
    const auto [file, written] = std::mismatch(g_seen.settingsFile.begin(), g_seen.settingsFile.end(),
                                               g_seen.settingsWritten.begin(), g_seen.settingsWritten.end());
    EXPECT_EQ(file - g_seen.settingsFile.begin(), std::ptrdiff_t(g_seen.settingsFile.size()))
        << "the first byte that differs";
}

} // namespace
