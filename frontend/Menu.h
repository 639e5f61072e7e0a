// kxMenu: the simple menu screen, and its element family kxMenuElement -> kxMenuControl ->
// kxMenuItem.
//
// A menu is a screen that owns a vertical list of elements, keeps one selected, moves the
// selection with the keyboard (Up, Down, hot keys), the mouse (pointing, wheel) and draws itself
// once per frame into a 1024 x 1024 render target, which Render shows over the whole screen with
// the screen's fade as alpha. The option pages, the credits, the loading screen and the connect
// screen are menus; the widgets derive from kxMenuItem.
//
// The one thing to know: render targets come from a pool shared by every menu. A menu takes a
// pair (target and depth surface) at its first Open and gives it back at its last Removed, so a
// menu opened twice during a cross-fade holds one pair; pairs are freed only at shutdown
// (ReleaseMenuDeviceResources). Devices (input, video, overlay, sound, frame time) come from GetFrontEndDevices().
#pragma once

#include "engine/MLP.h"
#include "engine/core/String.h"
#include "engine/math/Math.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class kxDepthStencil;
class kxFont;
class kxTexture;

// Where an activation came from.
enum kxMenuActivation : int32_t
{
    kxActivate_Enter = 0,
    kxActivate_LeftButton = 1,
    kxActivate_RightButton = 2,
    kxActivate_OtherButton = 3, // mouse buttons 257 and 258
};

// Bits of kxMenuElement::elementFlags.
enum kxMenuElementFlags : uint32_t
{
    kxElement_Forced = 1u << 0, // set only while a hot key selects the element
    kxElement_TakesInput = 1u << 1,
};

// Bits of kxMenuControl::state.
enum kxMenuControlState : uint32_t
{
    kxControl_Selected = 1u << 0,
    kxControl_Enabled = 1u << 1,
    kxControl_FullColour = 1u << 2, // drawn in its own colour even when disabled
    kxControl_Selectable = 1u << 4,
};

// A rectangle of the menu.
class kxMenuElement
{
public:
    kxMenuElement() = default;
    virtual ~kxMenuElement() = default;
    kxMenuElement(const kxMenuElement&) = delete;
    kxMenuElement& operator=(const kxMenuElement&) = delete;

    // Moves the rectangle (keeping its size) so its top-left is the point, or its top centre
    // when centring; returns the new bottom.
    virtual int32_t SetPosition(kxPoint point, bool centre);
    virtual bool HitTest(kxPoint point) = 0;
    virtual bool SetSelected(bool on) = 0;
    virtual void HandleInput(kxPoint mouse) = 0;
    virtual void Update(float frameTime) = 0;
    virtual void Render() = 0;
    virtual void Activate(kxMenuActivation source) = 0;

    kxRect rect;
    uint32_t elementFlags = kxElement_TakesInput;
    // The menu the element was added to; null before.
    class kxMenu* menu = nullptr;
};

// State flags, key-repeat timing and colour.
class kxMenuControl : public kxMenuElement
{
public:
    // A half-open test of the caption rectangle (shifted like the drawn caption when selected).
    // A click on a disabled control plays "False.WAV".
    bool HitTest(kxPoint point) override;
    // Refused unless enabled and either selectable or forced.
    bool SetSelected(bool on) override;
    // Mouse buttons on the control and Enter activate it.
    void HandleInput(kxPoint mouse) override;
    // Disabling deselects first.
    virtual void SetEnabled(bool on);

    bool IsSelected() const { return (state & kxControl_Selected) != 0; }
    bool IsEnabled() const { return (state & kxControl_Enabled) != 0; }

    kxRect caption;
    uint32_t state = kxControl_Enabled | kxControl_Selectable;
    float repeatDelay = 0.25f;
    float repeatInterval = 0.05f;
    kxColour colour{1.0f, 1.0f, 1.0f, 1.0f};
};

// A text caption with a pulsing highlight.
class kxMenuItem : public kxMenuControl
{
public:
    // With no font the default menu font (the overlay's font) is used.
    explicit kxMenuItem(const kxString& caption, kxFont* font = nullptr);

    int32_t SetPosition(kxPoint point, bool centre) override;
    // Sizes the caption rectangle and moves the pulse.
    void Update(float frameTime) override;
    void Render() override;
    void Activate(kxMenuActivation) override {}

    // The colour the caption is drawn in now (dimmed when disabled; see PulsedColour).
    kxColour CaptionColour() const;
    // An enabled line's colour at the pulse: from the base colour at full pulse to the menus'
    // gold at the blink's low point, at the base's alpha.
    kxColour PulsedColour(const kxColour& base) const;

    bool pulseRising = false;
    float pulse = 1.0f;
    kxFont* font = nullptr;
    kxString text;
    kxPoint selectedOffset{-2, 2};
};

// Whether the pointer moved on the menu since the last input step: the device saw motion and
// the pointer's menu point (mapped from the window as clicks are) changed. A pointer at rest
// takes no choice, whatever the window's size or a new picture size does to its point.
class kxPointerWatch
{
public:
    bool Moved(const float* motion, const int32_t* position);

private:
    int32_t m_last[2] = {-1, -1};
};

class kxMenu : public kxMLP
{
public:
    kxMenu(const kxString& menuName, const kxString& backgroundName);
    ~kxMenu() override;

    void Input() override;
    // UpdateMenu with the engine's frame time.
    void Update() override;
    void Render() override;
    void Open() override;
    void Close() override;
    void Removed() override;

    // The fade grows by dt up to 1, the items update, and the menu draws into its target.
    void UpdateMenu(float dt);

    virtual void Draw();
    virtual void DrawBackground();
    virtual void DrawItems();
    virtual void DrawCursor();

    // The menu owns the element from now on.
    void AddItem(std::unique_ptr<kxMenuElement> item);
    void AddHotKey(int32_t keyCode, int32_t itemIndex);

    // Selects the element at the index (taken modulo the count); false when it refuses.
    bool Select(int32_t index);
    void SelectNext();
    void SelectPrevious();

    void ShowCursor(bool on) { m_showCursor = on; }
    void EnableKeyboard(bool on) { m_keyboard = on; }
    void EnableMouse(bool on) { m_mouse = on; }

    int32_t GetSelected() const { return m_selected; }
    int32_t GetItemCount() const { return static_cast<int32_t>(m_items.size()); }
    kxMenuElement* GetItem(int32_t index) const { return m_items[static_cast<size_t>(index)].get(); }
    kxTexture* GetRenderTarget() const { return m_renderTarget; }

    // The index that becomes the selection at every Open.
    int32_t rememberedIndex = 0;
    // The screen this menu covered at its last Open (the engine forgets its previous screen once
    // that screen has faded out; a back button still needs it).
    kxMLP* openedFrom = nullptr;

protected:
    kxString m_backgroundName;
    kxTexture* m_background = nullptr;

private:
    struct HotKey
    {
        int32_t keyCode;
        kxMenuElement* item;
    };
    // Moves the selection by step until an element accepts, trying each element once.
    void SelectStep(int32_t step);
    void DrawIntoRenderTarget();

    int32_t m_selected = -1;
    std::vector<HotKey> m_hotKeys;
    std::vector<std::unique_ptr<kxMenuElement>> m_items;
    bool m_showCursor = true;
    bool m_keyboard = true;
    bool m_mouse = true;
    int32_t m_renderTargetUsers = 0;
    kxTexture* m_renderTarget = nullptr;
    kxDepthStencil* m_depthStencil = nullptr;
    kxPointerWatch m_pointer;
};

// Plays a front-end sound ("MenuMove.WAV", "False.WAV", ...) at the front-end sound group's
// volume; nothing without a sound device.
void PlayMenuSound(const kxString& name);

// The menu render-target pool, shared with the carousel menus: a pair (1024 x 1024 target whose
// image is the back buffer's size, and its depth surface) taken from the pool or made; given back
// to the pool (last given back is taken first).
void TakeMenuRenderTarget(kxTexture*& target, kxDepthStencil*& depthStencil);
void GiveBackMenuRenderTarget(kxTexture*& target, kxDepthStencil*& depthStencil);
// Runs draw with the pair bound, inside a scene of its own (the target is not cleared).
void DrawIntoMenuTarget(kxTexture* target, kxDepthStencil* depthStencil, const std::function<void()>& draw);
// The target's image scaled over the whole screen with the fade as alpha.
void ShowMenuTarget(kxTexture* target, float fade);
// The shared cursor ("Mouse.KXT") at the mouse position.
void DrawMenuCursor();

// The number of render-target pairs waiting in the menu pool.
int32_t MenuRenderTargetPoolSize();
// Deletes the pooled pairs and the cursor; called at shutdown before the video device goes (and
// by tests that replace the device). Pairs still held by open menus are not touched.
void ReleaseMenuDeviceResources();
