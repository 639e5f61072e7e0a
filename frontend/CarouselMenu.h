// kxCarouselMenu: the menus with numbered captions that slide in, and its two screens kxMainMenu
// (resume, single player, multiplayer, options, credits, quit) and kxOptionsMenu (Video, Audio,
// Controls, back); also kxCreditsScreen, the picture shown until a key is pressed.
//
// A carousel draws itself, like a kxMenu, into a render target of the shared menu pool and shows
// it with its fade. Its captions slide in from the left one after another at every Open; the
// current one grows and flashes; the picture of the current entry ("menuimage_%d_%d.KXT")
// cross-fades into the window the background ("Menu.KXT") leaves clear at (486, 175), and the
// effect strip ("MenuEffect.KXT") drifts across the screen. Up and Down (with repeat), Enter and
// the mouse choose and run entries; only enabled entries are drawn, hit and reached.
//
// The one thing to know: the screens are made once by BuildFrontEnd and live for the whole
// program; each Open starts the animation again, and the caption images are made on the video
// device from the caption font at the first update after Open. Main thread only.
#pragma once

#include "engine/MLP.h"
#include "frontend/Menu.h"
#include "render/Video.h"

#include <cstdint>
#include <memory>
#include <vector>

class kxDepthStencil;
class kxFontAtlas;
class kxTexture;

struct kxCarouselEntry
{
    // The caption's font (built at Open from the caption's characters) and the caption drawn
    // with it into an image of its own.
    std::unique_ptr<kxFontAtlas> font;
    kxTexture* caption = nullptr;
    kxTexture* picture = nullptr;
    float scale = 1.0f;
    float glow = 0.0f;
    float x = 0.0f; // offset from the entry's place; slides from far left to 0
    bool enabled = true;

    float CaptionWidth() const;
    float CaptionHeight() const;
};

struct kxPictureFade
{
    int32_t entry;
    float alpha;
};

class kxCarouselMenu : public kxMLP, public kxVideoListener
{
public:
    // Menu number 0 is the main menu, 1 the options menu: it picks the caption texts and pictures.
    kxCarouselMenu(const kxString& menuName, const kxString& backgroundName, int32_t menuNumber, int32_t entryCount,
                   float yOrigin);
    ~kxCarouselMenu() override;

    void Input() override;
    // UpdateCarousel with the engine's frame time.
    void Update() override;
    void Render() override;
    void Open() override;
    void Close() override;
    void Removed() override;
    // A reset device keeps the caption images but not what was drawn into them: they are drawn
    // again at the next update.
    void OnDeviceLost(kxVideo* video) override;
    void OnDeviceReset(kxVideo* video) override;

    // The animation steps and the drawing into the render target.
    void UpdateCarousel(float dt);
    virtual void Draw();
    // Runs the current entry.
    virtual void Activate() = 0;

    // Makes an entry current and starts its picture fading in; "MenuOver.WAV" unless silent.
    void Select(int32_t index, bool silent);
    void EnableAllEntries();

    int32_t GetCurrent() const { return m_current; }
    int32_t GetEntryCount() const { return static_cast<int32_t>(m_entries.size()); }
    kxCarouselEntry& GetEntry(int32_t index) { return m_entries[static_cast<size_t>(index)]; }
    const std::vector<kxPictureFade>& GetPictureFades() const { return m_pictures; }
    // Where entry i's caption sits before scaling.
    kxFloatRect EntryRect(int32_t index) const;

    // The effect strip's x, shared by every carousel.
    static float stripX;

private:
    void StepEntry(int32_t step);
    void MakeCaptionImages();
    void ReleaseEntries();

    kxString m_backgroundName;
    kxTexture* m_background = nullptr;
    std::vector<kxCarouselEntry> m_entries;
    std::vector<kxPictureFade> m_pictures; // oldest first
    int32_t m_current = 0;
    // The entry the pointer was last seen on (-1: none); only moving onto another takes the
    // selection from the keys.
    int32_t m_pointedEntry = -1;
    kxPointerWatch m_pointer;
    int32_t m_menuNumber;
    float m_yOrigin;
    kxTexture* m_cursor = nullptr;
    kxTexture* m_strip = nullptr;
    kxVideo* m_listenedVideo = nullptr; // the device this menu listens to while open
    int32_t m_renderTargetUsers = 0;
    kxTexture* m_renderTarget = nullptr;
    kxDepthStencil* m_depthStencil = nullptr;
};

enum kxMainMenuEntry : int32_t
{
    kxMainMenu_Resume = 0,
    kxMainMenu_SinglePlayer,
    kxMainMenu_Multiplayer,
    kxMainMenu_Options,
    kxMainMenu_Credits,
    kxMainMenu_Quit,
    kxMainMenu_EntryCount,
};

class kxMainMenu : public kxCarouselMenu
{
public:
    kxMainMenu();
    // Escape resumes the game when there is one to resume.
    void Input() override;
    void Activate() override;
};

class kxOptionsMenu : public kxCarouselMenu
{
public:
    kxOptionsMenu();
    // Escape goes back to the main menu.
    void Input() override;
    void Activate() override;
};

// A full-screen picture; Enter, Space or Escape returns to the main menu.
class kxCreditsScreen : public kxMenu
{
public:
    kxCreditsScreen();
    void Input() override;
};

// 1 when the player chose single player last, 0 for multiplayer (read after the prologue).
extern uint8_t g_kxSinglePlayerChosen;
