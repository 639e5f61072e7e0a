// kxWindow: the game's one top-level window, as the engine sees it.
//
// The video device renders into it, the input and sound devices are bound to it, and its messages
// drive three things: the client size the video device follows when windowed, the characters typed
// into text fields and the console, and the request to quit. The platform layer (engine/platform/,
// over SDL) creates it through CreateEngineWindow and translates its events into message records
// that keep the classic ids (WM_CHAR 0x102, WM_SIZE 0x05, WM_MOVE 0x03, WM_CLOSE 0x10,
// WM_KEYDOWN 0x100), so window hooks keep one shape.
//
// The one thing to know: messages are routed to the *dispatch window* only while the window lock is
// held (during creation, Show, PumpMessages, and between BeginDispatch/EndDispatch); outside those
// spans they get default processing. The lock is re-entrant, so the mission editor can hold it for
// its whole nested run while the game keeps pumping. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/String.h"

class kxLock;

// Message ids that the hooks claim (the classic window-message numbers).
namespace kxWindowMessage
{
constexpr uint32_t Move = 0x03;
constexpr uint32_t Size = 0x05;
constexpr uint32_t Close = 0x10;
constexpr uint32_t KeyDown = 0x100;
constexpr uint32_t Char = 0x102;
}

struct kxWindowRect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

class kxWindow
{
public:
    kxWindow() = default;
    virtual ~kxWindow() = default;
    kxWindow(const kxWindow&) = delete;
    kxWindow& operator=(const kxWindow&) = delete;

    virtual void Show() = 0;
    // Handles every waiting message (as the dispatch window, under the window lock); never waits.
    virtual void PumpMessages() = 0;
    // True while this window is the foreground window (has the input focus); the engine sleeps a
    // little each frame while it is not.
    virtual bool IsForeground() const = 0;

    // Take the window lock and make this window the dispatch window / undo both.
    void BeginDispatch();
    void EndDispatch();

    // Client area in pixels (left/top are screen coordinates from move messages, 0 until the first).
    int32_t clientWidth = 0;
    int32_t clientHeight = 0;
    int32_t clientLeft = 0;
    int32_t clientTop = 0;
    int32_t clientRight = 0;
    int32_t clientBottom = 0;
    bool fullScreen = false;
    // The size of the picture the video device shows in the client area (its back buffer: the
    // pixels the front end and the pointer count in); 0 while it is the client area's own size.
    // Full screen keeps the desktop's mode and a window keeps the size chosen for the game, so
    // the picture is scaled to fit (see FitPicture).
    int32_t pictureWidth = 0;
    int32_t pictureHeight = 0;
};

// Where a picture lands in a client area: as large as fits with its shape kept, centred (the
// rest stays black). A picture size of 0 fills the client area.
struct kxPicturePlacement
{
    float left = 0.0f, top = 0.0f, width = 0.0f, height = 0.0f;
};
kxPicturePlacement FitPicture(int32_t pictureWidth, int32_t pictureHeight, int32_t clientWidth, int32_t clientHeight);

// A small object that claims some message ids; the first installed hook claiming a message
// handles it. Hooks are never deleted.
class kxWindowHook
{
public:
    virtual ~kxWindowHook() = default;
    virtual intptr_t Handle(kxWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam) = 0;
    std::vector<uint32_t> messages;
};

// The window lock (re-entrant) guarding the dispatch window.
kxLock& WindowLock();
// The window messages are routed to at this moment, or null.
kxWindow* DispatchWindow();

// Offers a translated message to the hook list (for the dispatch window); `handled` tells whether
// a hook claimed it (otherwise the caller applies default processing).
intptr_t RouteWindowMessage(uint32_t message, uintptr_t wparam, intptr_t lparam, bool& handled);

void AddWindowHook(kxWindowHook* hook);
void RemoveWindowHook(kxWindowHook* hook);

// The game window; the caller (the engine) owns it.
std::unique_ptr<kxWindow> CreateEngineWindow(const kxString& title, const kxWindowRect& rect, bool fullScreen);
