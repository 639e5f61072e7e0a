// The SDL platform layer as the rest of the program reaches it: the devices it creates, the
// one event pump, and how the program learns that it must end (signals, a lost display).
//
// Start-up creates the window with CreateEngineWindow (engine/Window.h) and the input device with
// CreateSDLInput; the OpenGL video device asks for the SDL window it renders into. Every SDL event
// is taken off the queue by PumpPlatformEvents, which feeds the input device's buffers and turns
// window events into window messages for the dispatch window. kxWindow::PumpMessages runs it as
// the dispatch window; the mission editor's Qt loop may call it the same way while it runs nested
// (inside kxWindow::BeginDispatch/EndDispatch). Main thread only.
#pragma once

#include <memory>

struct SDL_Window;
class kxInput;
class kxLanguage;
class kxWindow;

// A new SDL input device (not yet initialised; kxInput::Init opens its devices) whose key names
// come from the language (the engine's; it must outlive the device).
std::unique_ptr<kxInput> CreateSDLInput(kxLanguage* language);

// The SDL window behind an engine window, or null when it is not an SDL window.
SDL_Window* GetSDLWindow(const kxWindow* window);

// Takes every waiting SDL event off the queue: the input device's buffers, then the window
// messages (routed only while a dispatch window is set). Never waits.
void PumpPlatformEvents();

// How the program ends when the outside world tells it to; start-up calls this once, before the
// window. SIGTERM and SIGINT become stop signals (engine/core/StopSignal.h: the program shuts
// down as after EXIT; SDL leaves them alone). A lost display (the X server stopped, the session
// ended) cannot be shut down from: displayLost (may be null) is called once, on the thread that
// found out, to write what must not be lost (the log's last lines, the settings) without
// touching the window or the video device; then the process ends at once with exit code 1
// after a line on standard error.
void InstallStopHandlers(void (*displayLost)());
// A toolkit that opens a display connection of its own (the mission editor's Qt) may put the
// default handler of a lost connection back, which ends the process through the exit handlers
// with the frame still on the stack; this takes the handling back. Call it after such a start.
void ReclaimDisplayLostHandler();
// When the windowing system started without the X display or could not make the window: if the
// X display the environment names does not answer (the server ended during the start), the
// display is lost as above, and the process ends the same way. Otherwise (no X display named,
// another video driver asked for) nothing happens and the program goes on.
void EndIfDisplayUnreachable();

// What first asks the GL library of the X display (its loading with the first GL window, the
// context) runs inside one of these. The library reads its replies without checking them: when
// the X server ends meanwhile, the reply it waits for never comes and it reads through a null
// pointer, before Xlib learns that the connection broke. So, while a guard lives, the display's
// state is known at each fault: the guard's own connection to the display (made, with a round
// trip, when the guard is: a display already gone ends the process as above before the library
// is asked) shows the server's end. A fault with the display gone ends the process as a lost
// display does (the guard waits up to half a second for the server's end to reach its connection);
// any other fault goes to the handler that was there before, as without the guard.
// Nothing happens without an X display named, or with another video driver asked for.
class kxDisplayFaultGuard
{
public:
    kxDisplayFaultGuard();
    ~kxDisplayFaultGuard();
    kxDisplayFaultGuard(const kxDisplayFaultGuard&) = delete;
    kxDisplayFaultGuard& operator=(const kxDisplayFaultGuard&) = delete;

private:
    bool m_guarding = false;
};

// Watches the X display through a start's long steps, those that ask nothing of the display for
// seconds (the first start renders its fonts' atlases): Xlib learns of a lost connection only at
// the next request, and the window's event pump runs only in the main loop. While one lives, a
// thread of its own waits on a connection of its own to the display (made with a round trip when
// the watch is: a display already gone ends the process as above); the X server ends every
// connection as it ends, and then displayLost (may be null) is called on that thread, and the
// process ends as a lost display does, with the line on standard error and exit code 1. Only
// one thread ever ends the process: when the main thread finds the loss too, the other waits for
// it. So displayLost runs beside the main thread: it writes only what is safe from another thread
// (the log is), nothing the start may be changing. The destructor stops and joins the thread
// (main thread). Nothing happens without an X display named, or with another video driver asked for.
class kxDisplayWatch
{
public:
    explicit kxDisplayWatch(void (*displayLost)());
    ~kxDisplayWatch();
    kxDisplayWatch(const kxDisplayWatch&) = delete;
    kxDisplayWatch& operator=(const kxDisplayWatch&) = delete;

private:
    struct State;
    std::unique_ptr<State> m_state;
};
