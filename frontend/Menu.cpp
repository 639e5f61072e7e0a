/*
 * Runs a menu page from input to screen. Each step, Input settles which element is selected and
 * hands that element the input, Update advances the elements and draws the page into an off-screen
 * target, and Render shows that target and then puts the cursor on top. Open has to come first,
 * since it fetches the target and the background; Close drops the background, and the last Removed
 * returns the target. The target pool and the cursor texture are shared across menus and last
 * until ReleaseMenuDeviceResources.
 */
#include "frontend/Menu.h"

#include "engine/Engine.h"
#include "engine/Font.h"
#include "engine/Overlay.h"
#include "engine/input/Input.h"
#include "engine/sound/Audio.h"
#include "frontend/Options.h"
#include "frontend/gui/GuiKeys.h"
#include "render/Texture.h"
#include "render/VertexBuffer.h"
#include "render/Video.h"

#include <algorithm>

namespace
{
// Keys and mouse buttons share one range of codes, so WasPressed and IsPressedRepeat take either
// kind.
constexpr int32_t kKeyEnter = 28;
constexpr int32_t kKeyPadEnter = 156;
constexpr int32_t kKeyUp = 200;
constexpr int32_t kKeyDown = 208;
constexpr int32_t kMouseRight = 256;
constexpr int32_t kMouseThird = 257;
constexpr int32_t kMouseFourth = 258;
// Side length of the targets and depth surfaces made here. As they all have this size, a pooled
// one can serve whichever menu asks next.
constexpr int32_t kRenderTargetSize = 1024;
// Where the selected line's blink turns back up.
constexpr float kSelectedPulseLow = 0.25f;
// The first repeat waits longer than the later ones, so a short tap moves the selection by one
// line only.
constexpr float kKeyRepeatDelay = 0.25f;
constexpr float kKeyRepeatInterval = 0.05f;

// Released render targets and their depth surfaces, last released first. Shared with the
// carousel menus; kept until shutdown.
struct RenderTargetPool
{
    // Both vectors work as stacks from the back and own their contents; taking an entry out passes
    // ownership to the taker.
    std::vector<kxTexture*> targets;
    std::vector<kxDepthStencil*> depthStencils;
};

// Built on first use, so the pool does not depend on the order in which statics of different
// source files are initialised.
RenderTargetPool& Pool()
{
    static RenderTargetPool pool;
    return pool;
}

// The cursor drawn by every menu, loaded by the first one and kept until shutdown.
kxTexture* g_cursor = nullptr;

// Asked for afresh at each use rather than stored, so a replaced device is picked up; the callers
// handle null.
kxInput* MenuInput()
{
    return GetFrontEndDevices().input;
}

bool WasPressed(int32_t code)
{
    kxInput* input = MenuInput();
    return input != nullptr && input->WasPressed(code);
}

kxPoint MousePosition()
{
    kxInput* input = MenuInput();
    if (input == nullptr)
        return {};
    const int32_t* position = input->GetMousePosition();
    return {position[0], position[1]};
}

// Left and top edges belong to the rectangle, right and bottom do not: from 10 to 20, x = 10 and
// 19 are inside and 20 is outside. Touching rectangles never share a point, and an empty one holds
// none.
bool Inside(const kxRect& rect, kxPoint point)
{
    return rect.left <= point.x && point.x < rect.right && rect.top <= point.y && point.y < rect.bottom;
}

kxFloatRect WholeScreen(kxVideo& video)
{
    return {0.0f, 0.0f, static_cast<float>(video.GetViewportWidth()), static_cast<float>(video.GetViewportHeight())};
}
} // namespace

void PlayMenuSound(const kxString& name)
{
    const kxFrontEndDevices& devices = GetFrontEndDevices();
    if (devices.audio == nullptr)
        return;
    // Without a front-end sound group the sound still plays, at full volume.
    float volume = devices.frontEndSounds != nullptr ? devices.frontEndSounds->GetVolume() : 1.0f;
    devices.audio->PlaySound2D(name, volume, nullptr);
}

int32_t MenuRenderTargetPoolSize()
{
    return static_cast<int32_t>(Pool().targets.size());
}

void ReleaseMenuDeviceResources()
{
    delete g_cursor;
    // Null makes DrawMenuCursor skip drawing and lets the next menu constructed load the texture
    // again.
    g_cursor = nullptr;
    RenderTargetPool& pool = Pool();
    for (kxTexture* target : pool.targets)
        delete target;
    for (kxDepthStencil* surface : pool.depthStencils)
        delete surface;
    // The entries now dangle, so the lists must be emptied before another Take could hand one out.
    pool.targets.clear();
    pool.depthStencils.clear();
}

// Leaves both arguments untouched when there is no video device. kxMenu starts its pointers at
// null and the drawing helpers test for that, so such a menu simply draws nothing.
void TakeMenuRenderTarget(kxTexture*& target, kxDepthStencil*& depthStencil)
{
    kxVideo* video = GetFrontEndDevices().video;
    if (video == nullptr)
        return;
    RenderTargetPool& pool = Pool();
    if (!pool.targets.empty())
    {
        // Overwrites whatever the caller's pointer held, so the caller must not own a target
        // already; kxMenu::Open ensures this with its user count.
        target = pool.targets.back();
        pool.targets.pop_back();
    }
    else
    {
        // The texture is a fixed square, but its image has the back buffer's size; ShowMenuTarget
        // scales only that image part to the screen.
        TextureDesc desc;
        desc.format = kxFormat_R8G8B8;
        desc.imageWidth = video->GetBackBufferWidth();
        desc.imageHeight = video->GetBackBufferHeight();
        desc.width = kRenderTargetSize;
        desc.height = kRenderTargetSize;
        desc.renderTarget = true;
        target = video->CreateTexture(desc);
    }
    if (!pool.depthStencils.empty())
    {
        depthStencil = pool.depthStencils.back();
        pool.depthStencils.pop_back();
    }
    else
        depthStencil = video->CreateDepthStencil({kRenderTargetSize, kRenderTargetSize}, kxFormat_D24S8, false, target);
}

// Nulls the caller's pointers, so a second call does nothing. kxMenu relies on this, because both
// Removed and the destructor come here.
void GiveBackMenuRenderTarget(kxTexture*& target, kxDepthStencil*& depthStencil)
{
    if (target != nullptr)
    {
        Pool().targets.push_back(target);
        Pool().depthStencils.push_back(depthStencil);
    }
    target = nullptr;
    depthStencil = nullptr;
}

// Calls draw before returning, so a lambda capturing this or locals by reference is fine. When the
// video device or the target is missing, draw is not called at all.
void DrawIntoMenuTarget(kxTexture* target, kxDepthStencil* depthStencil, const std::function<void()>& draw)
{
    kxVideo* video = GetFrontEndDevices().video;
    if (video == nullptr || target == nullptr)
        return;
    // The previous target and depth surface come back through the pops below, which must run in
    // the reverse order of the pushes.
    video->PushRenderTarget(target);
    video->PushDepthStencil(depthStencil);
    video->BeginScene();
    draw();
    video->EndScene();
    video->PopDepthStencil();
    video->PopRenderTarget();
}

// The fade applies to the finished picture, so overlapping parts of a page do not show through
// each other while it fades.
void ShowMenuTarget(kxTexture* target, float fade)
{
    const kxFrontEndDevices& devices = GetFrontEndDevices();
    if (devices.overlay == nullptr || devices.video == nullptr || target == nullptr)
        return;
    kxFloatRect image{0.0f, 0.0f, target->GetImageWidth(), target->GetImageHeight()};
    devices.overlay->DrawImageScaled(target, image, WholeScreen(*devices.video), {1.0f, 1.0f, 1.0f, fade},
                                     devices.overlay->GetAlphaShader());
}

bool kxPointerWatch::Moved(const float* motion, const int32_t* position)
{
    const bool moved = (motion[0] != 0.0f || motion[1] != 0.0f) &&
                       (position[0] != m_last[0] || position[1] != m_last[1]);
    // Remembered even when the answer is false, so a point that shifts without device motion is
    // not reported later. From (100, 50), a shift to (110, 50) with zero motion gives false; later
    // motion that leaves the point at (110, 50) also gives false.
    m_last[0] = position[0];
    m_last[1] = position[1];
    return moved;
}

// --- kxMenuElement ---

int32_t kxMenuElement::SetPosition(kxPoint point, bool centre)
{
    // The size has to be read before an edge changes, because it is worked out from the old edges.
    int32_t width = rect.right - rect.left;
    int32_t height = rect.bottom - rect.top;
    // The half width rounds down: centring a width of 51 on x = 100 gives left = 75 and right =
    // 126.
    rect.left = centre ? point.x - width / 2 : point.x;
    rect.top = point.y;
    rect.right = rect.left + width;
    rect.bottom = rect.top + height;
    return rect.bottom;
}

// --- kxMenuControl ---

bool kxMenuControl::HitTest(kxPoint point)
{
    kxRect test = caption;
    if (IsSelected())
    {
        // The same shift as the default selectedOffset of kxMenuItem; the two have to agree for
        // the tested area to lie over the drawn text.
        test.left -= 2;
        test.right -= 2;
        test.top += 2;
        test.bottom += 2;
    }
    if (!Inside(test, point))
        return false;
    if (IsEnabled())
        return true;
    // Testing a point has a side effect: each call made over a disabled control in the step of a
    // click plays the sound.
    if (WasPressed(kMouseLeft) || WasPressed(kMouseRight))
        PlayMenuSound(u"False.WAV");
    return false;
}

// The refusal holds for deselecting too, so a disabled control keeps whatever Selected bit it has.
bool kxMenuControl::SetSelected(bool on)
{
    bool selectable = (state & kxControl_Selectable) != 0 || (elementFlags & kxElement_Forced) != 0;
    if (!IsEnabled() || !selectable)
        return false;
    state = on ? (state | kxControl_Selected) : (state & ~kxControl_Selected);
    return true;
}

void kxMenuControl::SetEnabled(bool on)
{
    // Must come before the Enabled bit is cleared, since SetSelected refuses a disabled control
    // and the highlight would stay. Enabling again does not bring the selection back.
    if (!on)
        SetSelected(false);
    state = on ? (state | kxControl_Enabled) : (state & ~kxControl_Enabled);
}

void kxMenuControl::HandleInput(kxPoint mouse)
{
    kxInput* input = MenuInput();
    if (input == nullptr)
        return;
    // Held buttons repeat, so keeping one down over a control goes on stepping its value. Enter
    // and the further buttons act once per press.
    bool left = input->IsPressedRepeat(kMouseLeft, repeatDelay, repeatInterval);
    bool right = input->IsPressedRepeat(kMouseRight, repeatDelay, repeatInterval);
    bool third = input->WasPressed(kMouseThird) || input->WasPressed(kMouseFourth);
    // The left button wins when both report in the same step.
    if ((left || right) && HitTest(mouse))
        Activate(left ? kxActivate_LeftButton : kxActivate_RightButton);
    // Needs no hit test: like Enter, these buttons act on the selected control wherever the
    // pointer is.
    if (third)
        Activate(kxActivate_OtherButton);
    if (input->WasPressed(kKeyEnter) || input->WasPressed(kKeyPadEnter))
        Activate(kxActivate_Enter);
}

// --- kxMenuItem ---

kxMenuItem::kxMenuItem(const kxString& caption, kxFont* itemFont) : font(itemFont), text(caption)
{
    // The default menu font is the overlay's.
    if (font == nullptr)
        font = GetFrontEndDevices().font;
    // The element's rectangle gets a fixed height of 24, independent of the font. In this
    // constructor, caption means the text parameter and not the rectangle member of that name.
    rect.bottom = rect.top + 24;
}

// Places the caption rectangle first and the element's own rectangle from it. Centring uses the
// text width that Update last measured. The bottom returned is that of the element: placed at y =
// 100 with the default height, it returns 124 whatever the font size.
int32_t kxMenuItem::SetPosition(kxPoint point, bool centre)
{
    int32_t width = caption.right - caption.left;
    int32_t height = caption.bottom - caption.top;
    caption.left = centre ? point.x - width / 2 : point.x;
    caption.top = point.y;
    caption.right = caption.left + width;
    caption.bottom = caption.top + height;
    return kxMenuElement::SetPosition({caption.left, caption.top}, centre);
}

void kxMenuItem::Update(float frameTime)
{
    if (font != nullptr)
    {
        // Measured at every update, so a changed text or font also changes the area that HitTest
        // covers.
        caption.right = caption.left + static_cast<int32_t>(font->StringWidth(text));
        caption.bottom = caption.top + font->GetPointSize();
    }
    if (IsSelected())
    {
        // A continuous blink between 0.25 and 1.0.
        if (pulseRising)
        {
            // At 2 per unit of frame time, the span of 0.75 takes 0.375 each way, so a full blink
            // lasts 0.75.
            pulse += 2.0f * frameTime;
            if (pulse >= 1.0f)
            {
                pulse = 1.0f;
                pulseRising = false;
            }
        }
        else
        {
            pulse -= 2.0f * frameTime;
            if (pulse <= kSelectedPulseLow)
            {
                // Landing exactly on the limit keeps a long frame from overshooting: from 0.3, a
                // frame of 0.1 would reach 0.1 but stops at 0.25 and turns.
                pulse = kSelectedPulseLow;
                pulseRising = true;
            }
        }
    }
    else if (pulse < 1.0f)
        pulse = std::min(1.0f, pulse + 4.0f * frameTime);
}

// The selected line blinks between its own colour and gold, always at full strength: a blink
// of its alpha down to a quarter faded it into the dark page, as grey as a disabled line.
kxColour kxMenuItem::PulsedColour(const kxColour& base) const
{
    const kxColour gold{242.0f / 255.0f, 182.0f / 255.0f, 48.0f / 255.0f, base.a};
    // Maps pulse 1.0 to 0, 0.625 to 0.5 and 0.25 to 1. The clamp matters because pulse is a public
    // field.
    const float t = std::clamp((1.0f - pulse) / (1.0f - kSelectedPulseLow), 0.0f, 1.0f);
    return {base.r + (gold.r - base.r) * t, base.g + (gold.g - base.g) * t, base.b + (gold.b - base.b) * t, base.a};
}

kxColour kxMenuItem::CaptionColour() const
{
    if (IsEnabled() || (state & kxControl_FullColour) != 0)
        return PulsedColour(colour);
    // Blue is dimmed less than red and green, so white turns into a bluish grey of about 0.50,
    // 0.50, 0.60. The pulse scales the alpha, so a line disabled in mid-blink rises back to full
    // strength.
    return {colour.r * (127.0f / 255.0f), colour.g * (127.0f / 255.0f), colour.b * (152.0f / 255.0f), colour.a * pulse};
}

void kxMenuItem::Render()
{
    kxOverlay* overlay = GetFrontEndDevices().overlay;
    if (overlay == nullptr)
        return;
    kxPoint offset = IsSelected() ? selectedOffset : kxPoint{};
    kxVector2 at{static_cast<float>(caption.left + offset.x), static_cast<float>(caption.top + offset.y)};
    overlay->DrawStringAligned(text, font, at, 0, CaptionColour(), overlay->GetAlphaShader(), true);
}

// --- kxMenu ---

kxMenu::kxMenu(const kxString& menuName, const kxString& backgroundName) : m_backgroundName(backgroundName)
{
    name = menuName;
    kxVideo* video = GetFrontEndDevices().video;
    // A menu built before there is a video device leaves the loading to a later one.
    if (g_cursor == nullptr && video != nullptr)
        g_cursor = video->LoadTexture(u"Mouse.KXT");
}

kxMenu::~kxMenu()
{
    // A menu destroyed while still holding its pair gives it back, so it is not lost.
    GiveBackMenuRenderTarget(m_renderTarget, m_depthStencil);
    delete m_background;
}

void kxMenu::AddItem(std::unique_ptr<kxMenuElement> item)
{
    // Set before the move below, after which item is null.
    item->menu = this;
    m_items.push_back(std::move(item));
}

// Items have to be added before their hot keys, as an index with no element yet is ignored.
void kxMenu::AddHotKey(int32_t keyCode, int32_t itemIndex)
{
    if (itemIndex < 0 || itemIndex >= GetItemCount())
        return;
    // Keeps the element rather than its index. The address stays valid when the vector grows,
    // since the vector moves only the owning pointers.
    m_hotKeys.push_back({keyCode, m_items[static_cast<size_t>(itemIndex)].get()});
}

bool kxMenu::Select(int32_t index)
{
    int32_t count = GetItemCount();
    if (count == 0)
    {
        // An empty menu counts as success with no selection, so callers check m_selected before
        // using it as an index.
        m_selected = -1;
        return true;
    }
    // The remainder keeps the sign of the index, hence the correction: with 5 items, -1 becomes 4
    // and 7 becomes 2.
    index %= count;
    if (index < 0)
        index += count;
    // The new element must accept before the old one is released, so a refusal leaves the
    // selection as it was.
    if (!m_items[static_cast<size_t>(index)]->SetSelected(true))
        return false;
    // Without this exit, selecting the current element again would play the sound and then
    // deselect it as the previous one.
    if (index == m_selected)
        return true;
    int32_t previous = m_selected;
    m_selected = index;
    PlayMenuSound(u"MenuMove.WAV");
    if (previous >= 0 && previous < count)
        m_items[static_cast<size_t>(previous)]->SetSelected(false);
    return true;
}

// A refused Select leaves m_selected alone, so the distance grows instead. With 4 items, 3
// selected and item 0 refusing, a step of 1 tries 4, which wraps to 0, and then 5, which wraps to
// 1. The last try is the current element itself.
void kxMenu::SelectStep(int32_t step)
{
    int32_t count = GetItemCount();
    for (int32_t tried = 1; tried <= count; ++tried)
        if (Select(m_selected + step * tried))
            return;
}

void kxMenu::SelectNext()
{
    SelectStep(1);
}

void kxMenu::SelectPrevious()
{
    SelectStep(-1);
}

// The selection is settled before the selected element sees the input, so one click can both
// select a line and activate it.
void kxMenu::Input()
{
    kxInput* input = MenuInput();
    if (input == nullptr)
        return;
    kxPoint mouse = MousePosition();
    if (m_mouse)
    {
        const float* motion = input->GetMouseMotion();
        bool clicked = input->WasPressed(kMouseLeft) || input->WasPressed(kMouseRight) ||
                       input->WasPressed(kMouseThird) || input->WasPressed(kMouseFourth);
        // Called on every step with the mouse enabled, outside the condition below, so that the
        // remembered point stays current when a click alone decides.
        const bool moved = m_pointer.Moved(motion, input->GetMousePosition());
        if (moved || clicked)
            for (int32_t i = 0; i < GetItemCount(); ++i)
                if (m_items[static_cast<size_t>(i)]->HitTest(mouse))
                {
                    Select(i);
                    break;
                }
        if (motion[2] < 0.0f)
            SelectPrevious();
        else if (motion[2] > 0.0f)
            SelectNext();
    }
    if (m_keyboard)
    {
        for (const HotKey& hotKey : m_hotKeys)
        {
            if (!input->WasPressed(hotKey.keyCode))
                continue;
            auto found = std::find_if(m_items.begin(), m_items.end(), [&](const std::unique_ptr<kxMenuElement>& item) {
                return item.get() == hotKey.item;
            });
            int32_t index = static_cast<int32_t>(found - m_items.begin());
            // Lets a hot key reach an element the arrows skip for not being selectable. A disabled
            // kxMenuControl still refuses.
            hotKey.item->elementFlags |= kxElement_Forced;
            bool selected = Select(index);
            hotKey.item->elementFlags &= ~kxElement_Forced;
            if (selected && m_selected >= 0)
            {
                m_items[static_cast<size_t>(m_selected)]->Activate(kxActivate_Enter);
                // Leaving here keeps the same key press from reaching HandleInput as well, where
                // an Enter hot key would activate the element twice.
                return;
            }
        }
        if (input->IsPressedRepeat(kKeyUp, kKeyRepeatDelay, kKeyRepeatInterval))
            SelectPrevious();
        if (input->IsPressedRepeat(kKeyDown, kKeyRepeatDelay, kKeyRepeatInterval))
            SelectNext();
    }
    if (m_selected >= 0 && m_selected < GetItemCount())
    {
        kxMenuElement& item = *m_items[static_cast<size_t>(m_selected)];
        if ((item.elementFlags & kxElement_TakesInput) != 0)
            item.HandleInput(mouse);
    }
}

void kxMenu::Update()
{
    UpdateMenu(FrontEndFrameTime());
}

void kxMenu::UpdateMenu(float dt)
{
    fade = std::min(1.0f, fade + dt);
    // The elements move on before the page is drawn, so the target shows this frame's pulse and
    // text sizes.
    for (const std::unique_ptr<kxMenuElement>& item : m_items)
        item->Update(dt);
    DrawIntoRenderTarget();
}

void kxMenu::DrawIntoRenderTarget()
{
    // Draw is virtual, so a derived menu's own page content lands in the target too.
    DrawIntoMenuTarget(m_renderTarget, m_depthStencil, [this] { Draw(); });
}

void kxMenu::Render()
{
    ShowMenuTarget(m_renderTarget, fade);
    // Drawn straight to the screen after the page, so the cursor stays on top and does not fade
    // with it.
    DrawCursor();
}

void kxMenu::Draw()
{
    // The target keeps its last frame, so the background has to be painted first, over the old
    // picture and under the items.
    DrawBackground();
    DrawItems();
}

void kxMenu::DrawBackground()
{
    const kxFrontEndDevices& devices = GetFrontEndDevices();
    if (devices.overlay == nullptr || devices.video == nullptr || m_background == nullptr)
        return;
    kxFloatRect image{0.0f, 0.0f, m_background->GetImageWidth(), m_background->GetImageHeight()};
    devices.overlay->DrawImageScaled(m_background, image, WholeScreen(*devices.video), {1.0f, 1.0f, 1.0f, 1.0f},
                                     devices.overlay->GetAlphaShader());
}

void kxMenu::DrawItems()
{
    for (const std::unique_ptr<kxMenuElement>& item : m_items)
        item->Render();
}

void kxMenu::DrawCursor()
{
    if (m_showCursor)
        DrawMenuCursor();
}

void DrawMenuCursor()
{
    kxOverlay* overlay = GetFrontEndDevices().overlay;
    if (overlay == nullptr || g_cursor == nullptr)
        return;
    kxPoint mouse = MousePosition();
    float width = g_cursor->GetImageWidth();
    float height = g_cursor->GetImageHeight();
    kxFloatRect at{static_cast<float>(mouse.x), static_cast<float>(mouse.y), mouse.x + width, mouse.y + height};
    overlay->DrawImageScaled(g_cursor, {0.0f, 0.0f, width, height}, at, {1.0f, 1.0f, 1.0f, 1.0f},
                             overlay->GetAlphaShader());
}

void kxMenu::Open()
{
    openedFrom = kxEngine::Get().GetPreviousMLP();
    kxVideo* video = GetFrontEndDevices().video;
    if (video != nullptr && m_background == nullptr)
        m_background = video->LoadTexture(m_backgroundName);
    if (!m_items.empty())
    {
        // Set directly instead of through Select, so opening a page makes no selection sound.
        m_selected = rememberedIndex;
        if (m_selected >= 0 && m_selected < GetItemCount())
            m_items[static_cast<size_t>(m_selected)]->SetSelected(true);
    }
    // Only the first of overlapping opens takes a pair: two Opens count to 2, the first Removed
    // leaves 1, and the second reaches 0 and returns it.
    if (m_renderTargetUsers == 0)
        TakeMenuRenderTarget(m_renderTarget, m_depthStencil);
    ++m_renderTargetUsers;
}

// Keeps the render target, which a fading page still needs, until Removed. The background is
// loaded again by the next Open.
void kxMenu::Close()
{
    delete m_background;
    m_background = nullptr;
    PlayMenuSound(u"Menu.WAV");
    if (m_selected >= 0 && m_selected < GetItemCount())
        m_items[static_cast<size_t>(m_selected)]->SetSelected(false);
}

void kxMenu::Removed()
{
    // A Removed without a matching Open is ignored, so the count cannot go below zero.
    if (m_renderTargetUsers <= 0)
        return;
    if (--m_renderTargetUsers > 0)
        return;
    GiveBackMenuRenderTarget(m_renderTarget, m_depthStencil);
}
