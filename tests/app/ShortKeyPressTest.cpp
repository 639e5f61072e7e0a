// Short key taps on the shipped program and its own SDL input device, fed through SDL's event
// pump as the window system's keys come: a press and release pushed in one frame are pumped
// together after it and handed to the same tick of the next frame. Each tap must act once,
// whether the game reads its key as a press or as held: the console key in long frames (a quarter
// of a second, many ticks a frame) and in frames shorter than a tick (most frames run no tick,
// the tap waits for one); then, in long frames, the camera keys, the testers' free camera, Pause,
// the mission editor's ground placement from the game window (with the editor's mode on and a
// camera node selected), and last Escape, which brings up the main menu over the race, and Down,
// which moves its choice, once for one tap and twice for two taps inside one frame. Then taps on
// a machine whose frames take a second, each press read in one frame and its release in the
// next, as the window system's events came on a busy machine: one move of the menu's choice per
// tap, and one letter per tap in the console with one line run.
#include "app/Program.h"

#include "editor/Document.h"
#include "editor/EditorState.h"
#include "editor/MissionEditorCommand.h"
#include "editor/nodes/create/EditCreateCameraTrigger.h"
#include "engine/Engine.h"
#include "engine/GUIConsole.h"
#include "frontend/CarouselMenu.h"
#include "frontend/FrontEnd.h"
#include "script/create/CreateCamera.h"
#include "tests/app/EditorStateScope.h"
#include "tests/app/ScriptedInputProgram.h"
#include "tests/support/ScriptedInput.h"
#include "tests/support/FileFixtures.h"
#include "tools/playdata/PlayData.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

void PushKey(SDL_Scancode scancode, bool down)
{
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    event.common.timestamp = SDL_GetTicks();
    SDL_PushEvent(&event);
}

void Tap(SDL_Scancode scancode)
{
    PushKey(scancode, true);
    PushKey(scancode, false);
}

// The game camera's mode while a game plays; -1 without one.
int32_t CameraMode()
{
    kxGameScreen* screen = PlayingGameScreen();
    kxGameCamera* camera = screen != nullptr ? screen->GetGameCamera() : nullptr;
    return camera != nullptr ? camera->GetMode() : -1;
}

kxCarouselMenu* MenuOverTheRace()
{
    return static_cast<kxCarouselMenu*>(GetMainMenu());
}

// The entry `steps` enabled entries below `from`, round the end as Down goes.
int32_t EnabledEntryAfter(kxCarouselMenu& menu, int32_t from, int steps)
{
    int32_t entry = from;
    for (int step = 0; step < steps; ++step)
        do
            entry = (entry + 1) % menu.GetEntryCount();
        while (!menu.GetEntry(entry).enabled && entry != from);
    return entry;
}

TEST(ShortKeyPressTest, KeysTappedInsideOneFrameEachActOnce)
{
    kxTempFolder folder;
    ASSERT_TRUE(playdata::WritePlayData(folder.Path()));
    kxDataRootScope scope(folder);
    kxEditorStateScope editorState;

    // The editor's part, as MISSIONEDITOR runs it: a mission with a camera node, selected; the
    // mode stays on as the editor returns, so the game window's keys place the selection.
    std::unique_ptr<CRelationalEditorDoc> document;
    kxCreateCamera* cameraNode = nullptr;
    MissionEditorCommand().runEditor = [&] {
        document = std::make_unique<CRelationalEditorDoc>();
        if (!document->OnNewDocument())
            return;
        CGraphItem* box = document->PlaceNewNode(std::make_unique<kxEditCreateCameraTrigger>(), 300, 100);
        cameraNode = dynamic_cast<kxCreateCamera*>(box->GetGameNode());
        EditorState().selectedNodes = {box->GetNodeId()};
    };

    // One tap (or several inside the same frame): its key, the frame length, the frames from the
    // tap until `done` is read, an optional step before the tap, and whether the taps did what
    // they must.
    struct TapCase
    {
        std::string what;
        SDL_Scancode key;
        uint32_t frameMilliseconds;
        int frames;
        std::function<void()> before;
        std::function<bool()> done;
        int taps = 1;
    };
    std::vector<TapCase> cases;
    for (uint32_t frameMilliseconds : {250u, 4u})
        for (int tap = 0; tap < 6; ++tap)
        {
            const bool open = tap % 2 == 0;
            cases.push_back({"console key in " + std::to_string(frameMilliseconds) + " ms frames, tap " +
                                 std::to_string(tap + 1),
                             SDL_SCANCODE_GRAVE, frameMilliseconds, frameMilliseconds > 100 ? 4 : 12, nullptr,
                             [open] { return kxEngine::Get().GetConsole()->IsOpen() == open; }});
        }
    const auto cameraCase = [](const char* what, SDL_Scancode key, int32_t mode) {
        return TapCase{what, key, 250, 4, nullptr, [mode] { return CameraMode() == mode; }};
    };
    cases.push_back(cameraCase("F2, the second camera", SDL_SCANCODE_F2, 1));
    cases.push_back(cameraCase("F4, the fourth camera", SDL_SCANCODE_F4, 3));
    cases.push_back(cameraCase("F1, the first camera", SDL_SCANCODE_F1, 0));
    cases.push_back(cameraCase("X, the testers' free camera", SDL_SCANCODE_X, kxGameScreen::kFreeCameraMode));
    cases.push_back(cameraCase("F1 out of the free camera", SDL_SCANCODE_F1, 0));
    const auto pauseCase = [](const char* what, bool paused) {
        return TapCase{what, SDL_SCANCODE_PAUSE, 250, 4, nullptr,
                       [paused] { return PlayingGameScreen() != nullptr && PlayingGameScreen()->paused == paused; }};
    };
    cases.push_back(pauseCase("Pause", true));
    cases.push_back(pauseCase("Pause again", false));
    cases.push_back({"Backspace places the editor's selection on the ground", SDL_SCANCODE_BACKSPACE, 250, 4,
                     [] { kxEngine::Get().DispatchCommandLine(u"MISSIONEDITOR"); },
                     [&] { return cameraNode != nullptr && !(cameraNode->startPosition == kxVector3()); }});
    cases.push_back({"Escape brings up the main menu", SDL_SCANCODE_ESCAPE, 250, 11, nullptr,
                     [] { return MenuOverTheRace() != nullptr && kxEngine::Get().GetCurrentMLP() == MenuOverTheRace(); }});
    int32_t entryBefore = -1;
    cases.push_back({"Down moves the menu's choice", SDL_SCANCODE_DOWN, 250, 4,
                     [&] { entryBefore = MenuOverTheRace() != nullptr ? MenuOverTheRace()->GetCurrent() : -1; },
                     [&] { return entryBefore >= 0 && MenuOverTheRace()->GetCurrent() != entryBefore; }});
    // Each tap is a press of its own: the second waits for the next step, and the choice moves on
    // by two enabled entries.
    int32_t entryAfterTwo = -1;
    cases.push_back({"Down twice inside one frame moves the choice twice", SDL_SCANCODE_DOWN, 250, 4,
                     [&] { entryAfterTwo = EnabledEntryAfter(*MenuOverTheRace(), MenuOverTheRace()->GetCurrent(), 2); },
                     [&] { return MenuOverTheRace()->GetCurrent() == entryAfterTwo; }, 2});

    kxProgram program;
    std::vector<std::string> failed;
    size_t next = 0;
    int frames = 0;
    int wait = 0;
    bool racing = false;
    bool tapped = false;
    {
        ScriptedClock clock(40);
        clock.OnReading([&](double) {
            if (++frames > 20000 || next == cases.size())
            {
                kxEngine::Get().SetRunning(false);
                return;
            }
            const TapCase& now = cases[next];
            clock.SetFrameMilliseconds(now.frameMilliseconds);
            // The taps begin once the race plays; its start waits for a key.
            if (!racing)
            {
                kxGameScreen* screen = PlayingGameScreen();
                if (screen != nullptr && screen->holding)
                    Tap(SDL_SCANCODE_SPACE);
                racing = screen != nullptr && !screen->holding;
                return;
            }
            if (!tapped)
            {
                if (now.before)
                    now.before();
                for (int tap = 0; tap < now.taps; ++tap)
                    Tap(now.key);
                tapped = true;
                wait = now.frames;
                return;
            }
            if (--wait > 0)
                return;
            if (!now.done())
                failed.push_back(now.what);
            tapped = false;
            ++next;
        });
        EXPECT_EQ(RunQuickStart(program), 0);
    }
    EXPECT_EQ(next, cases.size()) << "the taps stopped at: " << (next < cases.size() ? cases[next].what : "");
    EXPECT_TRUE(failed.empty()) << "taps that did not act: " << testing::PrintToString(failed);
}

// Frames of a second or more (SLEEPTIME 1 on a busy machine, their lengths uneven), with the
// program's own input device fed as the window system's pump feeds it: each key's press is read
// at the end of one frame and its release at the end of the next, both stamped with the time
// they were read, so the key looks held for the frame between. The race runs on under the menu
// and reads the keys at every tick, and so does the console over the race. Down on the menu
// moves the choice one entry per tap; the console's line, typed one letter per tap, comes out as
// typed and Enter runs it once: SLEEPTIME 0.
TEST(ShortKeyPressTest, KeysReadOneFrameApartInSecondLongFramesActOnce)
{
    kxTempFolder folder;
    ASSERT_TRUE(playdata::WritePlayData(folder.Path()));
    kxDataRootScope scope(folder);
    kxScriptedInputProgram<kxScriptedInput> program;
    kxEngine& engine = kxEngine::Get();

    // What each long frame's pump brings: a key going down (with the letter it types) or up; or
    // the test looks at what the keys did.
    struct Step
    {
        int32_t key = -1;
        bool down = false;
        char16_t letter = 0;
        std::function<void()> check;
    };
    std::vector<Step> steps;
    const auto tap = [&steps](int32_t key, char16_t letter = 0) {
        steps.push_back({key, true, letter, nullptr});
        steps.push_back({key, false, 0, nullptr});
    };
    const auto check = [&steps](std::function<void()> what) { steps.push_back({-1, false, 0, std::move(what)}); };

    // After each tap of Down: the menu's choice, and the one a step down from the choice before.
    std::vector<int32_t> entries, expected;
    int32_t entry = -1;
    const auto lookAtTheMenu = [&] {
        kxCarouselMenu* menu = MenuOverTheRace();
        if (menu == nullptr || engine.GetCurrentMLP() != menu)
            return;
        if (entry >= 0)
        {
            entries.push_back(menu->GetCurrent());
            expected.push_back(EnabledEntryAfter(*menu, entry, 1));
        }
        entry = menu->GetCurrent();
    };
    for (int i = 0; i < 4; ++i)
    {
        check(lookAtTheMenu);
        tap(kxKey::Down);
    }
    check(lookAtTheMenu);
    tap(kxDik::Escape); // back to the race
    check([] {});
    tap(kxDik::Grave);
    check([] {});
    std::vector<kxString> historyBefore, historyAfter;
    check([&] { historyBefore = engine.GetConsole()->GetHistory(); });
    const std::u16string line = u"sleeptime 0";
    for (const char16_t c : line)
    {
        const int32_t key = c == u' '   ? kxDik::Space
                            : c == u'0' ? kxDik::Key0
                            : c == u's' ? kxDik::S
                            : c == u'l' ? kxDik::L
                            : c == u'e' ? kxDik::E
                            : c == u'p' ? kxDik::P
                            : c == u't' ? kxDik::T
                            : c == u'i' ? kxDik::I
                                        : kxDik::M;
        tap(key, c);
    }
    tap(kxDik::Return);

    bool racing = false;
    bool overTheRace = false;
    bool slow = false;
    size_t next = 0;
    int frames = 0;
    int framesAfterSteps = 0;
    float sleepTimeAtTheEnd = 1.0f;
    {
        ScriptedClock clock(40);
        clock.OnReading([&](double seconds) {
            kxScriptedInput* input = program.input;
            if (input == nullptr)
                return;
            // What the pump read since the last frame, stamped with the time it read it.
            if (slow && next < steps.size())
            {
                const Step& step = steps[next++];
                if (step.check)
                    step.check();
                else
                {
                    input->PostKeyAt(step.key, step.down, seconds);
                    if (step.letter != 0)
                        input->TypeChar(step.letter);
                }
            }
            input->BeginFrame(seconds);
            if (slow && next >= steps.size() && (engine.GetSleepTime() < 1.0f || ++framesAfterSteps > 5))
            {
                // The line has run (or never will): what the console keeps, before it goes.
                historyAfter = engine.GetConsole()->GetHistory();
                sleepTimeAtTheEnd = engine.GetSleepTime();
                engine.SetRunning(false);
            }
            else if (++frames > 20000)
                engine.SetRunning(false);
            else if (!racing)
            {
                kxGameScreen* screen = PlayingGameScreen();
                if (screen != nullptr && screen->holding)
                    input->Tap(kxDik::Space);
                racing = screen != nullptr && !screen->holding;
            }
            else if (!overTheRace)
            {
                overTheRace = true;
                input->Tap(kxDik::Escape);
            }
            else if (!slow && MenuOverTheRace() != nullptr && engine.GetCurrentMLP() == MenuOverTheRace() &&
                     MenuOverTheRace()->fade >= 1.0f)
            {
                slow = true;
                engine.SetSleepTime(1.0f);
            }
            // Frames of a second and more, uneven as on a busy machine.
            if (slow)
                clock.SetFrameMilliseconds(frames % 2 == 0 ? 1000 : 1300);
        });
        EXPECT_EQ(RunQuickStart(program), 0);
    }
    engine.SetSleepTime(-1.0f);

    ASSERT_TRUE(slow) << "the menu never came over the race";
    ASSERT_EQ(next, steps.size()) << "the taps stopped after " << next << " of " << steps.size() << " steps";
    EXPECT_EQ(entries, expected) << "the menu's choice after each tap of Down, and one entry on from the one before";
    ASSERT_EQ(historyAfter.size(), historyBefore.size() + 1) << "the console ran other lines than the one typed";
    EXPECT_EQ(historyAfter.front().ToUtf8(), kxString(line.c_str()).ToUtf8());
    EXPECT_LT(sleepTimeAtTheEnd, 1.0f) << "SLEEPTIME 0 did not run";
}

} // namespace
