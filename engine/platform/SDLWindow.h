// kxSDLWindow: the game window over an SDL2 window, and the translation of SDL events into the
// classic window messages that the window hooks claim.
//
// CreateEngineWindow builds one. The SDL window is made for OpenGL (the video device renders into
// it; Platform.h hands it over). Windowed, the rectangle is the client area itself, placed where
// start-up centred it; full screen uses an exclusive 800 x 600 display mode and hides the cursor.
// Events become messages as follows: text input gives one WM_CHAR per UTF-16 unit; Backspace, Tab,
// Enter and Escape key presses (repeats included) give WM_KEYDOWN and WM_CHAR 8, 9, 13, 27 as the
// classic translation did, other keys WM_KEYDOWN only; a size change gives WM_SIZE (width, height
// in the low and high words); a move gives WM_MOVE (signed left and top words); the close button
// and quit requests give WM_CLOSE.
//
// The one thing to know: nothing is routed outside a dispatch span, so a pump without one only
// feeds the input device and drops the window messages, as default processing would. Main thread.
#pragma once

#include "engine/Window.h"

#include <SDL_events.h>
#include <SDL_video.h>

#include <cstdint>
#include <vector>

class kxSDLWindow : public kxWindow
{
public:
    kxSDLWindow(const kxString& title, const kxWindowRect& rect, bool fullScreen);
    ~kxSDLWindow() override;

    void Show() override;
    void PumpMessages() override;
    bool IsForeground() const override;

    // Null when SDL could not create the window (logged).
    SDL_Window* GetSDLWindow() const { return m_window; }

    struct Message
    {
        uint32_t id = 0;
        uintptr_t wparam = 0;
        intptr_t lparam = 0;
    };
    // The window messages one SDL event stands for, in order (none for most events).
    static void TranslateEvent(const SDL_Event& event, std::vector<Message>& messages);

private:
    SDL_Window* m_window = nullptr;
};
