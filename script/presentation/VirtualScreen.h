// kxVirtualScreen: the 2-D overlay of the game screen for the presentation nodes, set to the
// 800 x 600 virtual screen they lay out on for as long as it lives.
//
// The nodes draw in the game screen's render passes; they find the overlay through the engine
// (none without a game screen or a video device: then they draw nothing). A caller that has set
// a virtual resolution already keeps it.
//
// The one thing to know: build one on the stack around the drawing of one pass. Main thread
// only.
#pragma once

class kxOverlay2D;
class kxGameScreen;

class kxVirtualScreen
{
public:
    // fullScreen: the overlay counts in back-buffer pixels instead (the screen image scales
    // itself).
    explicit kxVirtualScreen(bool fullScreen = false);
    ~kxVirtualScreen();
    kxVirtualScreen(const kxVirtualScreen&) = delete;
    kxVirtualScreen& operator=(const kxVirtualScreen&) = delete;

    // None without a game screen, a video device or the overlay renderer.
    kxOverlay2D* GetOverlay() const { return m_overlay; }
    kxGameScreen* GetScreen() const { return m_screen; }

private:
    kxGameScreen* m_screen = nullptr;
    kxOverlay2D* m_overlay = nullptr;
    bool m_own = false;
};
