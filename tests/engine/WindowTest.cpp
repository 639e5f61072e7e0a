// The game window over SDL (offscreen video driver): SDL events translated into window messages,
// routing to the dispatch window's hooks, the four engine hooks, the window lock and its nesting.
#include "engine/Engine.h"
#include "engine/WindowHooks.h"
#include "engine/core/Lock.h"
#include "engine/input/KeyCodes.h"
#include "engine/platform/Platform.h"
#include "engine/platform/SDLKeyCodes.h"
#include "engine/platform/SDLWindow.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/ScriptedInput.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <memory>
#include <thread>

namespace
{
using Message = kxSDLWindow::Message;

// Claims the message ids it is given and keeps what reaches it, so a test can tell which hook a
// message went to. The lparam is not kept; each recorded entry has 0 there.
class RecordingHook : public kxWindowHook
{
public:
    explicit RecordingHook(std::vector<uint32_t> ids) { messages = std::move(ids); }
    intptr_t Handle(kxWindow* window, uint32_t message, uintptr_t wparam, intptr_t) override
    {
        seen.push_back({message, wparam, 0});
        lastWindow = window;
        // Differs from the 0 that RouteWindowMessage returns when nothing is routed, so the return
        // value alone shows that a hook ran.
        return 7;
    }
    std::vector<Message> seen;
    kxWindow* lastWindow = nullptr;
};

// Sets the installed hooks aside for one test and puts them back afterwards.
class HookListScope
{
public:
    // Works from its own copy of the list, because RemoveWindowHook changes the installed list
    // while the loop runs.
    HookListScope() : m_saved(GetWindowHooks())
    {
        for (kxWindowHook* hook : m_saved)
            RemoveWindowHook(hook);
    }
    ~HookListScope()
    {
        // Takes out whatever the test left behind, asking for the front again each time since the
        // list shrinks. The saved hooks then go back in their old order, which matters because the
        // first hook that claims a message wins.
        while (!GetWindowHooks().empty())
            RemoveWindowHook(GetWindowHooks().front());
        for (kxWindowHook* hook : m_saved)
            AddWindowHook(hook);
    }

private:
    std::vector<kxWindowHook*> m_saved;
};

SDL_Event WindowEvent(SDL_WindowEventID id, int32_t data1 = 0, int32_t data2 = 0)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = id;
    event.window.data1 = data1;
    event.window.data2 = data2;
    return event;
}

SDL_Event KeyDown(SDL_Keycode key, SDL_Scancode scancode, bool repeat = false)
{
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = scancode;
    return event;
}

// The text goes into the event's fixed-size array, so a string longer than that array would be cut
// short.
SDL_Event TextInput(const char* utf8)
{
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    SDL_strlcpy(event.text.text, utf8, sizeof(event.text.text));
    return event;
}

// Returns a list because one event can give no message, one or several.
std::vector<Message> Translate(const SDL_Event& event)
{
    std::vector<Message> messages;
    kxSDLWindow::TranslateEvent(event, messages);
    return messages;
}

// The offscreen driver loads EGL and the Mesa driver for an OpenGL window and unloads them when
// the video system stops; the leak checker can then no longer name the library behind their
// one-time allocations (and so cannot apply its suppressions). Keeping them loaded avoids that.
void KeepGraphicsLibrariesLoaded()
{
    // Has to run while the libraries are still loaded: RTLD_NOLOAD loads nothing new and only
    // finds those already present, and RTLD_NODELETE then marks them to stay.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const char* name = info->dlpi_name;
            if (name && (std::strstr(name, "libEGL") || std::strstr(name, "mesa") || std::strstr(name, "_dri.so") ||
                         std::strstr(name, "libGL") || std::strstr(name, "libglapi") || std::strstr(name, "libLLVM") ||
                         std::strstr(name, "gallium")))
                dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            // Zero tells dl_iterate_phdr to go on to the next library.
            return 0;
        },
        nullptr);
}

// Drives a real SDL window from end to end: a test pushes SDL events, PumpMessages translates
// them, and the four hooks pass the results to the window, the input, the resize handler or the
// engine.
class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The rectangle is left, top, right, bottom: 912 - 112 gives a client width of 800 and 684
        // - 84 a height of 600.
        window = std::make_unique<kxSDLWindow>(kxString(u"Kerbside Rally"), kxWindowRect{112, 84, 912, 684}, false);
        if (!window->GetSDLWindow())
            GTEST_SKIP() << "no SDL video: " << SDL_GetError();
        KeepGraphicsLibrariesLoaded();
        // Creating the window can queue events of its own. They are dropped here, before the hooks
        // go in, so that a test sees the events it pushes.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        input.Init(window.get(), false);
        // Starts as running so that the close test can see the flag go down.
        engine.SetRunning(true);
        AddWindowHook(&charHook);
        AddWindowHook(&sizeHook);
        AddWindowHook(&moveHook);
        AddWindowHook(&closeHook);
    }
    // The handler is global and a test's lambda may refer to its locals, so it must not stay
    // installed after the test.
    void TearDown() override { SetWindowResizeHandler(nullptr); }

    // SDL_PushEvent returns 1 when the event was queued, 0 when it was filtered out and a negative
    // value on error. A failed assertion here leaves only Push, not the calling test.
    void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

    // Declared first, so it is built before the other members and destroyed after them; the list
    // is emptied before any of them can add a hook.
    HookListScope hookScope;
    std::unique_ptr<kxSDLWindow> window;
    kxScriptedInput input;
    kxEngine engine;
    kxCharHook charHook{&input};
    kxSizeHook sizeHook;
    kxMoveHook moveHook;
    kxCloseHook closeHook{engine};
};
} // namespace

TEST(WindowTranslation, TextBecomesOneCharacterPerUtf16Unit)
{
    // Seven UTF-8 bytes give four messages: one for a, one for C3 A9 (U+00E9), and two for F0 9F
    // 98 80 (U+1F600), which needs the surrogate pair D83D DE00.
    const std::vector<Message> messages = Translate(TextInput("a\xC3\xA9\xF0\x9F\x98\x80"));
    ASSERT_EQ(messages.size(), 4u);
    const uintptr_t units[] = {u'a', 0xE9, 0xD83D, 0xDE00};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(messages[i].id, kxWindowMessage::Char);
        EXPECT_EQ(messages[i].wparam, units[i]);
    }
}

TEST(WindowTranslation, KeysGiveKeyDownAndTheClassicControlCharacters)
{
    struct Case
    {
        SDL_Keycode key;
        SDL_Scancode scancode;
        bool repeat;
        uintptr_t virtualKey;
        uintptr_t character; // 0 = no WM_CHAR
    };
    // Letters and function keys give no character here. The text of a letter comes in a separate
    // SDL_TEXTINPUT event, so a second character from the key press would double it.
    const Case cases[] = {
        {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, false, 8, 8},
        {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, true, 8, 8},
        {SDLK_RETURN, SDL_SCANCODE_RETURN, false, 13, 13},
        {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, false, 13, 13},
        {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, false, 27, 27},
        {SDLK_TAB, SDL_SCANCODE_TAB, false, 9, 9},
        {SDLK_a, SDL_SCANCODE_A, false, 'A', 0},
        {SDLK_F5, SDL_SCANCODE_F5, false, 0x74, 0},
    };
    for (const Case& c : cases)
    {
        const std::vector<Message> messages = Translate(KeyDown(c.key, c.scancode, c.repeat));
        ASSERT_EQ(messages.size(), c.character ? 2u : 1u) << c.key;
        EXPECT_EQ(messages[0].id, kxWindowMessage::KeyDown);
        EXPECT_EQ(messages[0].wparam, c.virtualKey);
        // Bits 16 to 22 of lparam carry the scan code. Masking with 0x7F leaves out the bit that
        // marks extended keys in DirectInput codes, so keypad Enter, 0x9C, compares as 0x1C, the
        // same as Return.
        EXPECT_EQ((messages[0].lparam >> 16) & 0x7F, DikFromScancode(c.scancode) & 0x7F);
        if (c.character)
        {
            EXPECT_EQ(messages[1].id, kxWindowMessage::Char);
            EXPECT_EQ(messages[1].wparam, c.character);
        }
    }
}

TEST(WindowTranslation, WindowEventsBecomeSizeMoveAndClose)
{
    std::vector<Message> size = Translate(WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 1024, 768));
    ASSERT_EQ(size.size(), 1u);
    EXPECT_EQ(size[0].id, kxWindowMessage::Size);
    // Width sits in the low 16 bits and height in the high 16.
    EXPECT_EQ(size[0].lparam, (768 << 16) | 1024);

    std::vector<Message> move = Translate(WindowEvent(SDL_WINDOWEVENT_MOVED, -8, -16));
    ASSERT_EQ(move.size(), 1u);
    EXPECT_EQ(move[0].id, kxWindowMessage::Move);
    // Each coordinate is cut to 16 bits: -8 becomes FFF8 in the low half and -16 becomes FFF0 in
    // the high half. The unsigned constant keeps a 64-bit lparam from being sign-extended.
    EXPECT_EQ(move[0].lparam, static_cast<intptr_t>(0xFFF0FFF8u));

    EXPECT_EQ(Translate(WindowEvent(SDL_WINDOWEVENT_CLOSE))[0].id, kxWindowMessage::Close);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_EQ(Translate(quit)[0].id, kxWindowMessage::Close);
    EXPECT_TRUE(Translate(WindowEvent(SDL_WINDOWEVENT_EXPOSED)).empty());
}

TEST(WindowRouting, FirstClaimingHookWinsAndNothingRoutesWithoutADispatchWindow)
{
    HookListScope scope;
    RecordingHook first({kxWindowMessage::Char, kxWindowMessage::Size});
    RecordingHook second({kxWindowMessage::Char, kxWindowMessage::Close});
    AddWindowHook(&first);
    AddWindowHook(&second);

    // Starts as true so that the check below proves the call itself clears it.
    bool handled = true;
    EXPECT_EQ(RouteWindowMessage(kxWindowMessage::Char, 'a', 0, handled), 0);
    EXPECT_FALSE(handled);
    EXPECT_TRUE(first.seen.empty());

    class : public kxWindow
    {
    public:
        void Show() override {}
        void PumpMessages() override {}
        bool IsForeground() const override { return true; }
    } window;
    // From here until EndDispatch this window is the target of routed messages.
    window.BeginDispatch();
    EXPECT_EQ(RouteWindowMessage(kxWindowMessage::Char, 'a', 0, handled), 7);
    EXPECT_TRUE(handled);
    RouteWindowMessage(kxWindowMessage::Close, 0, 0, handled);
    // Neither hook lists Move, so handled must be reset to false after the Close that was claimed.
    RouteWindowMessage(kxWindowMessage::Move, 0, 0, handled);
    EXPECT_FALSE(handled);
    window.EndDispatch();

    // Char was routed twice but counts once, since the first time there was no dispatch window.
    // The second hook also lists Char, yet it sees only Close.
    ASSERT_EQ(first.seen.size(), 1u);
    EXPECT_EQ(first.lastWindow, &window);
    ASSERT_EQ(second.seen.size(), 1u);
    EXPECT_EQ(second.seen[0].id, kxWindowMessage::Close);
    EXPECT_EQ(DispatchWindow(), nullptr);
}

TEST(WindowLock, DispatchSpansNestAndExcludeOtherThreads)
{
    class Plain : public kxWindow
    {
    public:
        void Show() override {}
        // Opens and closes a span of its own, as a nested pump does.
        void PumpMessages() override
        {
            BeginDispatch();
            EndDispatch();
        }
        bool IsForeground() const override { return true; }
    } game, editor;

    // Spans nest like a stack: each end brings back the window of the span around it, here editor
    // and then game again.
    game.BeginDispatch();
    EXPECT_EQ(DispatchWindow(), &game);
    editor.BeginDispatch();
    EXPECT_EQ(DispatchWindow(), &editor);
    editor.EndDispatch();
    EXPECT_EQ(DispatchWindow(), &game);
    // A pump inside the span leaves the span's window in place.
    game.PumpMessages();
    EXPECT_EQ(DispatchWindow(), &game);

    std::atomic<bool> started{false};
    std::atomic<bool> entered{false};
    // Needs no atomic, because it is read only after join, which orders the thread's write before
    // the read.
    kxWindow* seenByThread = nullptr;
    std::thread other([&] {
        started = true;
        editor.BeginDispatch();
        entered = true;
        seenByThread = DispatchWindow();
        editor.EndDispatch();
    });
    // Waits until the thread is running, so that it has reached the point of asking for the lock.
    while (!started)
        std::this_thread::yield();
    // The other thread cannot enter while this one holds the lock.
    EXPECT_FALSE(entered);
    EXPECT_EQ(DispatchWindow(), &game);
    // Ends the outermost span and so frees the lock. It must come before join, or the two threads
    // would wait for each other.
    game.EndDispatch();
    other.join();
    EXPECT_TRUE(entered);
    EXPECT_EQ(seenByThread, &editor);
    EXPECT_EQ(DispatchWindow(), nullptr);

    // An end without a beginning changes nothing.
    game.EndDispatch();
    EXPECT_EQ(DispatchWindow(), nullptr);
}

TEST(WindowHooks, CharHookDropsControlAndConsoleCharacters)
{
    kxScriptedInput input;
    input.Init(nullptr, false);
    kxTextTarget target;
    input.PushTextTarget(&target);
    kxCharHook hook(&input);
    class : public kxWindow
    {
    public:
        void Show() override {}
        void PumpMessages() override {}
        bool IsForeground() const override { return true; }
    } window;
    // The literal is split after the escape character because a following e would be read as
    // another hex digit, giving 0x1BE. Tab, newline, return, escape, backquote and tilde are
    // dropped and the seven letters remain.
    for (char16_t c : std::u16string_view(u"a\tb\nc\rd\x1B"
                                          u"e`f~g"))
        hook.Handle(&window, kxWindowMessage::Char, c, 0);
    EXPECT_EQ(target.text, kxString(u"abcdefg"));
}

TEST(WindowHooks, SizeHookIgnoresFullScreen)
{
    class : public kxWindow
    {
    public:
        void Show() override {}
        void PumpMessages() override {}
        bool IsForeground() const override { return true; }
    } window;
    window.fullScreen = true;
    window.clientWidth = 800;
    window.clientHeight = 600;
    int resizes = 0;
    SetWindowResizeHandler([&](int32_t, int32_t) { ++resizes; });
    kxSizeHook hook;
    // Calls the hook directly, so no dispatch span is needed. The message asks for 1024 x 768, and
    // the 800 x 600 set above must survive.
    hook.Handle(&window, kxWindowMessage::Size, 0, (768 << 16) | 1024);
    EXPECT_EQ(window.clientWidth, 800);
    EXPECT_EQ(resizes, 0);
    // The handler refers to the local counter, so it is removed before the counter goes away.
    SetWindowResizeHandler(nullptr);
}

TEST_F(WindowTest, CreatedWithItsClientSizeAndShown)
{
    EXPECT_EQ(window->clientWidth, 800);
    EXPECT_EQ(window->clientHeight, 600);
    EXPECT_FALSE(window->fullScreen);
    EXPECT_EQ(GetSDLWindow(window.get()), window->GetSDLWindow());
    window->Show();
    EXPECT_EQ(DispatchWindow(), nullptr);
}

TEST_F(WindowTest, TypedCharactersReachTheFirstTextTarget)
{
    kxTextTarget field, console;
    input.PushTextTarget(&field);
    // The target pushed last gets the characters, and the earlier one stays empty.
    input.PushTextTarget(&console);
    Push(TextInput("hi`~!"));
    Push(KeyDown(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE));
    Push(KeyDown(SDLK_RETURN, SDL_SCANCODE_RETURN));
    window->PumpMessages();
    // Backquote and tilde are filtered out, the backspace removes the exclamation mark, and the
    // return adds nothing, which leaves two characters and the cursor after them.
    EXPECT_EQ(console.text, kxString(u"hi"));
    EXPECT_EQ(console.cursor, 2);
    EXPECT_TRUE(field.text.IsEmpty());
}

TEST_F(WindowTest, MessagesOutsideADispatchSpanAreDropped)
{
    kxTextTarget target;
    input.PushTextTarget(&target);
    Push(TextInput("x"));
    // Pumps SDL without BeginDispatch, so there is no dispatch window to route the character to.
    PumpPlatformEvents();
    EXPECT_TRUE(target.text.IsEmpty());
}

TEST_F(WindowTest, CloseClearsTheRunningFlagAndKeepsTheWindow)
{
    Push(WindowEvent(SDL_WINDOWEVENT_CLOSE));
    window->PumpMessages();
    EXPECT_FALSE(engine.IsRunning());
    // Closing only asks the engine to stop; the SDL window lives on until its owner is destroyed.
    EXPECT_NE(window->GetSDLWindow(), nullptr);
}

TEST_F(WindowTest, MoveAndSizeFollowTheWindow)
{
    int32_t resizedTo[2] = {};
    SetWindowResizeHandler([&](int32_t width, int32_t height) {
        resizedTo[0] = width;
        resizedTo[1] = height;
    });
    Push(WindowEvent(SDL_WINDOWEVENT_MOVED, -8, -16));
    Push(WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 640, 480));
    window->PumpMessages();
    EXPECT_EQ(window->clientLeft, -8);
    EXPECT_EQ(window->clientTop, -16);
    EXPECT_EQ(window->clientWidth, 640);
    EXPECT_EQ(window->clientHeight, 480);
    // Right and bottom follow from both events together: -8 + 640 = 632 and -16 + 480 = 464.
    EXPECT_EQ(window->clientRight, 632);
    EXPECT_EQ(window->clientBottom, 464);
    EXPECT_EQ(resizedTo[0], 640);
    EXPECT_EQ(resizedTo[1], 480);
}

TEST(WindowHooks, EachEngineRoutesToItselfAndTakesItsHooksAlong)
{
    // Empties the list first, so the four hooks counted below are the rig's own.
    HookListScope scope;
    {
        EngineRig rig;
        ASSERT_EQ(GetWindowHooks().size(), 4u);
        kxTextTarget target;
        rig.input.PushTextTarget(&target);
        bool handled = false;
        rig.window->BeginDispatch();
        RouteWindowMessage(kxWindowMessage::Char, u'x', 0, handled);
        RouteWindowMessage(kxWindowMessage::Close, 0, 0, handled);
        rig.window->EndDispatch();
        EXPECT_EQ(target.text, kxString(u"x"));
        EXPECT_FALSE(rig.engine.IsRunning());
    }
    // The rig is gone at the end of the inner block, and its hooks must have left the list with
    // it, or later messages would reach destroyed objects.
    EXPECT_TRUE(GetWindowHooks().empty());
}
