// The window's message routing and the four engine hooks (character, size, move, close).
//
// engine/Window.h declares the routing (window lock, dispatch window, hook list); this header
// adds the engine's own hooks, which each engine object installs in Init and removes when it goes,
// and the resize handler the video device registers. The platform layer (engine/platform/SDLWindow.h) turns SDL events into
// the classic message ids and hands them to RouteWindowMessage.
//
// Dispatch spans nest: BeginDispatch remembers the window it replaces and EndDispatch puts it
// back, so a pump inside the mission editor's span (which brackets its whole nested run) leaves
// the game window as the dispatch window when it returns.
//
// The one thing to know: each hook is handed what it acts on (the input device, the engine object)
// and reaches nothing else, so tests bind hooks to their own engine or input device.
#pragma once

#include "engine/Window.h"

#include <cstdint>
#include <functional>
#include <vector>

class kxEngine;
class kxInput;

// The hooks installed so far, in order (for inspection and tests).
const std::vector<kxWindowHook*>& GetWindowHooks();

// Called by the size hook with the new client size while windowed. The program sets none: its
// video device shows the back buffer scaled into any client area, so the back buffer keeps its
// size when the window's changes.
void SetWindowResizeHandler(std::function<void(int32_t width, int32_t height)> handler);

// WM_CHAR: the character (wparam, one UTF-16 unit) goes to the input device's text entry, except
// tab, line feed, carriage return, escape, grave accent and tilde.
class kxCharHook : public kxWindowHook
{
public:
    explicit kxCharHook(kxInput* input);
    intptr_t Handle(kxWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam) override;
    kxInput* input; // null: the character is dropped (no input device yet)
};

// WM_SIZE (lparam: width in the low word, height in the high word): windowed only, the new client
// size, right and bottom, then the resize handler.
class kxSizeHook : public kxWindowHook
{
public:
    kxSizeHook();
    intptr_t Handle(kxWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam) override;
};

// WM_MOVE (lparam: left and top as signed 16-bit words): the client position.
class kxMoveHook : public kxWindowHook
{
public:
    kxMoveHook();
    intptr_t Handle(kxWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam) override;
};

// WM_CLOSE: clears the engine's running flag; the window stays.
class kxCloseHook : public kxWindowHook
{
public:
    explicit kxCloseHook(kxEngine& engine);
    intptr_t Handle(kxWindow* window, uint32_t message, uintptr_t wparam, intptr_t lparam) override;
    kxEngine& engine;
};
