#include "engine/platform/SDLWindow.h"

#include "engine/core/Lock.h"
#include "engine/core/Log.h"
#include "engine/platform/Platform.h"
#include "engine/platform/SDLInput.h"
#include "engine/platform/SDLKeyCodes.h"

#include <SDL.h>

namespace
{
// How many engine windows exist; the first brings SDL's video up, the last takes it down.
int g_windowCount = 0;

intptr_t PackWords(int32_t low, int32_t high)
{
    return static_cast<intptr_t>((static_cast<uint32_t>(low) & 0xFFFFu) | (static_cast<uint32_t>(high) & 0xFFFFu)
                                                                              << 16);
}

// The classic virtual-key code of a key, for WM_KEYDOWN; 0 for keys nobody asks about.
uintptr_t VirtualKey(SDL_Keycode key)
{
    if (key >= SDLK_a && key <= SDLK_z)
        return static_cast<uintptr_t>(key - SDLK_a + 'A');
    if ((key >= SDLK_0 && key <= SDLK_9) || key == SDLK_SPACE || key == SDLK_BACKSPACE || key == SDLK_TAB ||
        key == SDLK_RETURN || key == SDLK_ESCAPE)
        return static_cast<uintptr_t>(key);
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return static_cast<uintptr_t>(0x70 + (key - SDLK_F1));
    switch (key)
    {
    case SDLK_KP_ENTER:
        return 13;
    case SDLK_LEFT:
        return 0x25;
    case SDLK_UP:
        return 0x26;
    case SDLK_RIGHT:
        return 0x27;
    case SDLK_DOWN:
        return 0x28;
    default:
        return 0;
    }
}

// The character the classic translation made of a key press that gives no text.
char16_t ControlCharacter(SDL_Keycode key)
{
    switch (key)
    {
    case SDLK_BACKSPACE:
        return 8;
    case SDLK_TAB:
        return 9;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return 13;
    case SDLK_ESCAPE:
        return 27;
    default:
        return 0;
    }
}
} // namespace

std::unique_ptr<kxWindow> CreateEngineWindow(const kxString& title, const kxWindowRect& rect, bool fullScreen)
{
    return std::make_unique<kxSDLWindow>(title, rect, fullScreen);
}

SDL_Window* GetSDLWindow(const kxWindow* window)
{
    const kxSDLWindow* sdlWindow = dynamic_cast<const kxSDLWindow*>(window);
    return sdlWindow ? sdlWindow->GetSDLWindow() : nullptr;
}

void PumpPlatformEvents()
{
    if (SDL_WasInit(SDL_INIT_EVENTS) == 0)
        return;
    std::vector<kxSDLWindow::Message> messages;
    SDL_Event event;
    while (SDL_PollEvent(&event))
    {
        if (kxSDLInput* input = kxSDLInput::Active())
            input->HandleEvent(event);
        messages.clear();
        kxSDLWindow::TranslateEvent(event, messages);
        for (const kxSDLWindow::Message& message : messages)
        {
            bool handled = false;
            RouteWindowMessage(message.id, message.wparam, message.lparam, handled);
        }
    }
    // The keys' times are SDL's milliseconds; the updates until the next pump hand them out.
    if (kxSDLInput* input = kxSDLInput::Active())
        input->BeginFrame(SDL_GetTicks() / 1000.0);
}

kxSDLWindow::kxSDLWindow(const kxString& title, const kxWindowRect& rect, bool fullScreen)
{
    if (g_windowCount++ == 0)
    {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)
            kxLog::Verbose("kxWindow: Windowing system inited");
        else
            kxLog::Warning("kxWindow: Windowing system failed (%hs)", SDL_GetError());
        // Without its X server SDL goes on to the drivers that need none and show nothing (its
        // offscreen one among them): a display that ended before the start reached it leaves
        // nothing to run for.
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver == nullptr || SDL_strcmp(driver, "x11") != 0)
            EndIfDisplayUnreachable();
    }
    this->fullScreen = fullScreen;

    int width = rect.right - rect.left;
    int height = rect.bottom - rect.top;
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL;
    int x = rect.left, y = rect.top;
    if (fullScreen)
    {
        // The desktop's own mode: changing the screen's mode is what X servers without mode
        // switching get wrong (a cropped, magnified picture). The window covers the desktop
        // from the start (without a window manager nothing else would size it), and the video
        // device scales its picture onto it.
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        x = y = 0;
        SDL_DisplayMode desktop;
        if (SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w > 0 && desktop.h > 0)
        {
            width = desktop.w;
            height = desktop.h;
        }
    }
    else
    {
        flags |= SDL_WINDOW_RESIZABLE;
    }

    BeginDispatch();
    const std::string utf8Title = title.ToUtf8();
    {
        // The first GL window loads the GL library, which asks the display for what it offers.
        kxDisplayFaultGuard guard;
        m_window = SDL_CreateWindow(utf8Title.c_str(), x, y, width, height, flags);
        if (!m_window) // no OpenGL at all (a bare headless machine): a plain window still takes events
            m_window = SDL_CreateWindow(utf8Title.c_str(), x, y, width, height, flags & ~SDL_WINDOW_OPENGL);
    }
    EndDispatch();

    if (!m_window)
    {
        kxLog::Warning("kxWindow: Could not create the window (%hs)", SDL_GetError());
        EndIfDisplayUnreachable();
        return;
    }
    SDL_GetWindowSize(m_window, &clientWidth, &clientHeight);
    clientRight = clientLeft + clientWidth;
    clientBottom = clientTop + clientHeight;
    if (fullScreen)
        SDL_ShowCursor(SDL_DISABLE);
}

kxSDLWindow::~kxSDLWindow()
{
    if (m_window)
        SDL_DestroyWindow(m_window);
    if (--g_windowCount == 0)
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void kxSDLWindow::Show()
{
    BeginDispatch();
    if (m_window)
        SDL_ShowWindow(m_window);
    EndDispatch();
}

void kxSDLWindow::PumpMessages()
{
    BeginDispatch();
    PumpPlatformEvents();
    EndDispatch();
}

bool kxSDLWindow::IsForeground() const
{
    return m_window && (SDL_GetWindowFlags(m_window) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

void kxSDLWindow::TranslateEvent(const SDL_Event& event, std::vector<Message>& messages)
{
    switch (event.type)
    {
    case SDL_TEXTINPUT: {
        const kxString text = kxString::FromUtf8(event.text.text);
        for (int i = 0; i < text.Length(); ++i)
            messages.push_back({kxWindowMessage::Char, static_cast<uintptr_t>(text[i]), 1});
        break;
    }
    case SDL_KEYDOWN: {
        const SDL_Keysym& key = event.key.keysym;
        // lparam as the classic message had it: repeat count, scan code, extended bit, and
        // whether the key was already down.
        const int32_t dik = DikFromScancode(key.scancode);
        const intptr_t lparam =
            static_cast<intptr_t>(1u | static_cast<uint32_t>(dik & 0x7F) << 16 | ((dik & 0x80) ? 1u << 24 : 0u) |
                                  (event.key.repeat ? 1u << 30 : 0u));
        messages.push_back({kxWindowMessage::KeyDown, VirtualKey(key.sym), lparam});
        if (const char16_t character = ControlCharacter(key.sym))
            messages.push_back({kxWindowMessage::Char, character, lparam});
        break;
    }
    case SDL_WINDOWEVENT:
        switch (event.window.event)
        {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            messages.push_back({kxWindowMessage::Size, 0, PackWords(event.window.data1, event.window.data2)});
            break;
        case SDL_WINDOWEVENT_MOVED:
            messages.push_back({kxWindowMessage::Move, 0, PackWords(event.window.data1, event.window.data2)});
            break;
        case SDL_WINDOWEVENT_CLOSE:
            messages.push_back({kxWindowMessage::Close, 0, 0});
            break;
        default:
            break;
        }
        break;
    case SDL_QUIT:
        messages.push_back({kxWindowMessage::Close, 0, 0});
        break;
    default:
        break;
    }
}
