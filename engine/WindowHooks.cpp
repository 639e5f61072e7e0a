/*
 * Routes translated window messages to the first hook that claims them, and implements the
 * engine's hooks for typed characters, size, move and close. The lock, dispatch window, hook list
 * and resize handler sit in one shared record. A message reaches a hook only between BeginDispatch
 * and its matching EndDispatch; outside such a span routing reports it unhandled. The size and
 * move hooks each set one part of the client rectangle and recompute the right and bottom edges
 * from both parts.
 */
#include "engine/WindowHooks.h"
#include "engine/Window.h"

#include "engine/Engine.h"
#include "engine/core/Lock.h"
#include "engine/input/Input.h"

#include <algorithm>
#include <cmath>

namespace
{
struct Routing
{
    kxLock lock;
    kxWindow* dispatchWindow = nullptr;
    // The dispatch windows that BeginDispatch replaced, so a nested span restores the outer one.
    std::vector<kxWindow*> outerWindows;
    std::vector<kxWindowHook*> hooks;
    std::function<void(int32_t, int32_t)> resizeHandler;
};

// Built on first use, never destroyed: windows and hooks may outlive static destruction order.
Routing& GetRouting()
{
    static Routing* routing = new Routing;
    return *routing;
}

int32_t LowWord(intptr_t value)
{
    // The cast through int16_t carries the sign: 0xFFF6 gives -10, a window that starts left of
    // the screen origin.
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uintptr_t>(value) & 0xFFFFu));
}

int32_t HighWord(intptr_t value)
{
    return static_cast<int16_t>(static_cast<uint16_t>((static_cast<uintptr_t>(value) >> 16) & 0xFFFFu));
}
} // namespace

kxLock& WindowLock()
{
    return GetRouting().lock;
}

kxWindow* DispatchWindow()
{
    return GetRouting().dispatchWindow;
}

// The lock stays held on return, and EndDispatch on the same thread releases it. The replaced
// window is pushed even when null, so ending the outermost span restores null.
void kxWindow::BeginDispatch()
{
    Routing& routing = GetRouting();
    routing.lock.Lock();
    routing.outerWindows.push_back(routing.dispatchWindow);
    routing.dispatchWindow = this;
}

void kxWindow::EndDispatch()
{
    Routing& routing = GetRouting();
    kxLockGuard guard(routing.lock);
    if (routing.outerWindows.empty())
        return; // no span of this thread to end
    routing.dispatchWindow = routing.outerWindows.back();
    routing.outerWindows.pop_back();
    // Gives up the hold that BeginDispatch took; the guard's own hold goes at the closing brace.
    // For a single span the count runs 1, 2 with the guard, 1 here, then 0.
    routing.lock.Unlock();
}

intptr_t RouteWindowMessage(uint32_t message, uintptr_t wparam, intptr_t lparam, bool& handled)
{
    Routing& routing = GetRouting();
    kxLockGuard guard(routing.lock);
    handled = false;
    kxWindow* window = routing.dispatchWindow;
    if (!window)
        return 0;
    for (kxWindowHook* hook : routing.hooks)
    {
        if (std::find(hook->messages.begin(), hook->messages.end(), message) == hook->messages.end())
            continue;
        // Reported apart from the result, because 0 is also what an unclaimed message returns.
        handled = true;
        return hook->Handle(window, message, wparam, lparam);
    }
    return 0;
}

// Hooks are asked in the order they were added, so the earlier one wins an id that two claim. The
// list keeps the bare pointer, so a hook must stay alive until it is removed.
void AddWindowHook(kxWindowHook* hook)
{
    Routing& routing = GetRouting();
    kxLockGuard guard(routing.lock);
    if (hook)
        routing.hooks.push_back(hook);
}

void RemoveWindowHook(kxWindowHook* hook)
{
    Routing& routing = GetRouting();
    kxLockGuard guard(routing.lock);
    auto found = std::find(routing.hooks.begin(), routing.hooks.end(), hook);
    if (found != routing.hooks.end())
        routing.hooks.erase(found);
}

const std::vector<kxWindowHook*>& GetWindowHooks()
{
    return GetRouting().hooks;
}

void SetWindowResizeHandler(std::function<void(int32_t, int32_t)> handler)
{
    Routing& routing = GetRouting();
    kxLockGuard guard(routing.lock);
    routing.resizeHandler = std::move(handler);
}

kxCharHook::kxCharHook(kxInput* input) : input(input)
{
    messages = {kxWindowMessage::Char};
}

intptr_t kxCharHook::Handle(kxWindow*, uint32_t, uintptr_t wparam, intptr_t)
{
    const char16_t character = static_cast<char16_t>(wparam);
    switch (character)
    {
    // The message still counts as handled, so these characters get no default processing either.
    case 9:
    case 10:
    case 13:
    case 27:
    case 96:
    case 126:
        return 0;
    default:
        break;
    }
    if (input)
        input->TypeChar(character);
    return 0;
}

kxSizeHook::kxSizeHook()
{
    messages = {kxWindowMessage::Size};
}

intptr_t kxSizeHook::Handle(kxWindow* window, uint32_t, uintptr_t, intptr_t lparam)
{
    if (window->fullScreen)
        return 0;
    // Sizes are read unsigned, unlike positions: 0x02580320 gives 800 by 600.
    window->clientWidth = static_cast<int32_t>(static_cast<uintptr_t>(lparam) & 0xFFFFu);
    window->clientHeight = static_cast<int32_t>((static_cast<uintptr_t>(lparam) >> 16) & 0xFFFFu);
    window->clientRight = window->clientLeft + window->clientWidth;
    window->clientBottom = window->clientTop + window->clientHeight;
    // The client fields are already up to date when the handler runs; for a routed message the
    // window lock is held too.
    const auto& handler = GetRouting().resizeHandler;
    if (handler)
        handler(window->clientWidth, window->clientHeight);
    return 0;
}

kxMoveHook::kxMoveHook()
{
    messages = {kxWindowMessage::Move};
}

intptr_t kxMoveHook::Handle(kxWindow* window, uint32_t, uintptr_t, intptr_t lparam)
{
    window->clientLeft = LowWord(lparam);
    window->clientTop = HighWord(lparam);
    window->clientRight = window->clientLeft + window->clientWidth;
    window->clientBottom = window->clientTop + window->clientHeight;
    return 0;
}

kxCloseHook::kxCloseHook(kxEngine& engine) : engine(engine)
{
    messages = {kxWindowMessage::Close};
}

intptr_t kxCloseHook::Handle(kxWindow*, uint32_t, uintptr_t, intptr_t)
{
    engine.SetRunning(false);
    return 0;
}

kxPicturePlacement FitPicture(int32_t pictureWidth, int32_t pictureHeight, int32_t clientWidth, int32_t clientHeight)
{
    const float client[2] = {static_cast<float>(clientWidth), static_cast<float>(clientHeight)};
    // Without this, a zero picture size would divide by zero below.
    if (pictureWidth <= 0 || pictureHeight <= 0 || clientWidth <= 0 || clientHeight <= 0)
        return {0.0f, 0.0f, client[0], client[1]};
    // The smaller ratio is the one at which both sides fit: 800 by 600 in 1920 by 1080 gives
    // min(2.4, 1.8) = 1.8, so 1440 by 1080 at left 240, top 0.
    const float scale = std::min(client[0] / static_cast<float>(pictureWidth),
                                 client[1] / static_cast<float>(pictureHeight));
    const float width = static_cast<float>(pictureWidth) * scale, height = static_cast<float>(pictureHeight) * scale;
    // Only the corner is rounded down to whole pixels; width and height may keep a fraction.
    return {std::floor((client[0] - width) * 0.5f), std::floor((client[1] - height) * 0.5f), width, height};
}
