/*
 * Runs the sliding caption menus from opening to removal. Open loads the textures and fonts and
 * puts the captions at their starting places; Input then changes the selection and calls Activate,
 * which each concrete menu supplies to hand over to the next screen. Update advances the animation
 * and draws the menu into its render target, and Render shows that target with the mouse cursor on
 * top. Close frees the pictures and captions, while the render target stays until Removed has been
 * called as often as Open.
 */
#include "frontend/CarouselMenu.h"

#include "engine/Engine.h"
#include "engine/Overlay.h"
#include "engine/core/Format.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/files/FileSource.h"
#include "engine/input/Input.h"
#include "frontend/Config.h"
#include "frontend/GameMenu.h"
#include "frontend/FrontEnd.h"
#include "frontend/LoadScreen.h"
#include "frontend/gui/GuiKeys.h"
#include "frontend/lobby/MPScreen.h"
#include "frontend/Options.h"
#include "render/FontAtlas.h"
#include "render/Overlay2D.h"
#include "render/Texture.h"
#include "render/Video.h"
#include "world/game/GameScreen.h"

#include <algorithm>
#include <cmath>

uint8_t g_kxSinglePlayerChosen = 1;
float kxCarouselMenu::stripX = 0.0f;

namespace
{
// Text keys go up in tens per menu: entry 3 of menu 1 uses 700 + 10 + 3 = 713. An eleventh entry
// would run into the next menu's keys.
constexpr int32_t kCaptionKeyBase = 700;
constexpr int32_t kCaptionFaceKey = 555662;
constexpr int32_t kCaptionPointSize = 32;
constexpr float kCaptionOutline = 2.0f;
// Caption images leave room round the text for the outline and the descenders.
constexpr int32_t kCaptionMargin = 4;
constexpr float kPictureX = 486.0f;
constexpr float kPictureY = 175.0f;
constexpr size_t kMaxPictureFades = 5;
constexpr float kSlideSpeed = 400.0f;
// Left of this offset a caption moves at constant speed; from here on it eases towards 0.
constexpr float kSlideEnd = -30.0f;
constexpr float kStripSpeed = 25.0f;

// The menus' own Input methods hide this name, so they have to call it as ::Input().
kxInput* Input()
{
    return GetFrontEndDevices().input;
}

// The share of the remaining distance to cover in this frame. With k = 10, a dt of 0.02 gives 0.2;
// a dt of 0.25 would give 2.5 and is held at 1, so a long frame lands on the target instead of
// shooting past it.
float Rate(float k, float dt)
{
    return std::clamp(k * dt, 0.0f, 1.0f);
}

// Where a strip starts again: somewhere left of the screen.
float StripRestart()
{
    return -800.0f - static_cast<float>(kxRand() % 1000);
}

kxFloatRect WholeScreen()
{
    kxVideo* video = GetFrontEndDevices().video;
    if (video == nullptr)
        return {0.0f, 0.0f, 800.0f, 600.0f};
    return {0.0f, 0.0f, static_cast<float>(video->GetViewportWidth()), static_cast<float>(video->GetViewportHeight())};
}

// A missing texture or overlay draws nothing, which lets callers pass textures that failed to load
// or were already released.
void DrawWhole(kxTexture* texture, const kxFloatRect& at, const kxColour& colour, kxShader* shader)
{
    kxOverlay* overlay = GetFrontEndDevices().overlay;
    if (overlay == nullptr || texture == nullptr)
        return;
    overlay->DrawImageScaled(texture, {0.0f, 0.0f, texture->GetImageWidth(), texture->GetImageHeight()}, at, colour,
                             shader);
}

kxShader* AlphaShader()
{
    kxOverlay* overlay = GetFrontEndDevices().overlay;
    return overlay != nullptr ? overlay->GetAlphaShader() : nullptr;
}

// Clearing the caller's pointer makes a repeated release harmless: Close and the destructor both
// release the same textures.
void Release(kxTexture*& texture)
{
    delete texture;
    texture = nullptr;
}
} // namespace

// Without a caption image the entry's rectangle is empty, so the mouse can't hit it before
// MakeCaptionImages has run.
float kxCarouselEntry::CaptionWidth() const
{
    return caption != nullptr ? caption->GetImageWidth() : 0.0f;
}

float kxCarouselEntry::CaptionHeight() const
{
    return caption != nullptr ? caption->GetImageHeight() : 0.0f;
}

// --- kxCarouselMenu ---

kxCarouselMenu::kxCarouselMenu(const kxString& menuName, const kxString& backgroundName, int32_t menuNumber,
                               int32_t entryCount, float yOrigin)
    : m_backgroundName(backgroundName), m_entries(static_cast<size_t>(entryCount)), m_menuNumber(menuNumber),
      m_yOrigin(yOrigin)
{
    name = menuName;
    if (kxVideo* video = GetFrontEndDevices().video)
        m_cursor = video->LoadTexture(u"Mouse.KXT");
    stripX = StripRestart();
}

kxCarouselMenu::~kxCarouselMenu()
{
    // Close has normally cleared this pointer; the test covers a menu destroyed while it is still
    // open.
    if (m_listenedVideo != nullptr)
        m_listenedVideo->RemoveListener(this);
    ReleaseEntries();
    Release(m_background);
    Release(m_strip);
    Release(m_cursor);
    GiveBackMenuRenderTarget(m_renderTarget, m_depthStencil);
}

// Main menu entry 2 at rest sits at x = 20 + 0 + 60 = 80 and y = 90 + 158 = 248. The scale is left
// out, so the mouse area doesn't grow with the current caption.
kxFloatRect kxCarouselMenu::EntryRect(int32_t index) const
{
    const kxCarouselEntry& entry = m_entries[static_cast<size_t>(index)];
    const float x0 = 10.0f * static_cast<float>(index) + entry.x + 60.0f;
    const float y0 = 45.0f * static_cast<float>(index) + m_yOrigin;
    return {x0, y0, x0 + entry.CaptionWidth(), y0 + entry.CaptionHeight()};
}

// Doesn't check whether the entry is enabled; callers do that where it matters. An entry chosen
// again while its old picture is still fading gets a second record, each with its own alpha.
void kxCarouselMenu::Select(int32_t index, bool silent)
{
    m_current = index;
    m_pictures.push_back({index, 0.0f});
    if (!silent)
        PlayMenuSound(u"MenuOver.WAV");
}

void kxCarouselMenu::EnableAllEntries()
{
    for (kxCarouselEntry& entry : m_entries)
        entry.enabled = true;
}

void kxCarouselMenu::StepEntry(int32_t step)
{
    const int32_t count = GetEntryCount();
    int32_t index = m_current;
    for (int32_t tried = 0; tried < count; ++tried)
    {
        // The second + count is for stepping up from the top, where the remainder is negative:
        // with six entries, (-1 % 6 + 6) % 6 = 5. After count steps the index is back where it
        // began, so the loop ends on the current entry if no other is enabled.
        index = ((index + step) % count + count) % count;
        if (m_entries[static_cast<size_t>(index)].enabled)
            break;
    }
    Select(index, false);
}

void kxCarouselMenu::Input()
{
    // An empty menu has to leave here, because the code below indexes m_entries with m_current.
    kxInput* input = ::Input();
    if (input == nullptr || m_entries.empty())
        return;
    // 1. The current entry is an enabled one (at least one always is).
    for (int32_t tried = 0; tried < GetEntryCount() && !m_entries[static_cast<size_t>(m_current)].enabled; ++tried)
        m_current = (m_current + 1) % GetEntryCount();
    // 2. Up and Down.
    if (input->IsPressedRepeat(kxKey::Up, kRepeatDelay, kRepeatInterval))
        StepEntry(-1);
    if (input->IsPressedRepeat(kxKey::Down, kRepeatDelay, kRepeatInterval))
        StepEntry(1);
    // 3. Enter.
    if (input->WasPressed(kxKey::Enter) || input->WasPressed(kxKey::KeypadEnter))
    {
        // Returning at once keeps a click in the same frame from running a second entry.
        Activate();
        return;
    }
    // 4. The mouse: moving onto an entry makes it current, a click runs the entry under it. A
    // pointer that stirs on the entry it already points at leaves the entry the keys chose: key
    // taps jumped back to it at every nudge. A click shorter than a frame comes as a press and its
    // release in one step, and counts as one.
    const int32_t* mouse = input->GetMousePosition();
    const bool moved = m_pointer.Moved(input->GetMouseMotion(), mouse);
    if (!moved && !input->WasDown(kMouseLeft))
        return;
    const float mx = static_cast<float>(mouse[0]);
    const float my = static_cast<float>(mouse[1]);
    // Rows are 45 apart but caption images are 56 high (48 + 2 * 4), so neighbouring rectangles
    // overlap by 11. The loop stops at its first hit, which gives the shared part to the upper
    // entry.
    for (int32_t i = 0; i < GetEntryCount(); ++i)
    {
        if (!m_entries[static_cast<size_t>(i)].enabled)
            continue;
        const kxFloatRect rect = EntryRect(i);
        if (mx < rect.x0 || mx >= rect.x1 || my < rect.y0 || my >= rect.y1)
            continue;
        // Say the pointer rests on entry 2 and the keys have moved on to entry 4. A nudge within
        // entry 2 finds i equal to m_pointedEntry and leaves 4 selected; a click selects 2 after
        // all, so that Activate runs the entry under the pointer.
        const bool clicked = input->WasPressed(kMouseLeft);
        if (i != m_current && (i != m_pointedEntry || clicked))
            Select(i, false);
        // Stored only after the test above, which needs the entry from the previous hit.
        m_pointedEntry = i;
        if (clicked)
            Activate();
        return;
    }
    // Forgetting the entry lets the pointer select it again when it leaves and comes back.
    m_pointedEntry = -1;
}

void kxCarouselMenu::Update()
{
    UpdateCarousel(FrontEndFrameTime());
}

void kxCarouselMenu::UpdateCarousel(float dt)
{
    // 1. The fade.
    fade = std::min(1.0f, fade + dt);
    // 2. The effect strip drifts while this menu is in front.
    if (kxEngine::Get().GetCurrentMLP() == this)
    {
        // stripX is shared, so two carousels updated in the same frame would move the strip twice
        // without the test for the front menu.
        stripX += kStripSpeed * dt;
        if (stripX > 1000.0f)
            stripX = StripRestart();
    }
    // 3-4. The newest picture fades in over the older ones; at most five fade at once, and a
    // fully shown picture is the only one left.
    if (!m_pictures.empty())
    {
        // Only the newest picture gains alpha, by a share of what is missing: from 0.5, a dt of
        // 0.02 adds 0.5 * 0.06 and gives 0.53. The older ones keep the alpha they had when they
        // were replaced.
        float& alpha = m_pictures.back().alpha;
        alpha += (1.0f - alpha) * Rate(3.0f, dt);
        if (alpha <= 0.99f)
        {
            if (m_pictures.size() > kMaxPictureFades)
                m_pictures.erase(m_pictures.begin());
        }
        else
            m_pictures.erase(m_pictures.begin(), m_pictures.end() - 1);
    }
    // 5-6. The captions slide in; the current one grows and flashes once it has arrived.
    for (int32_t i = 0; i < GetEntryCount(); ++i)
    {
        kxCarouselEntry& entry = m_entries[static_cast<size_t>(i)];
        // Each caption crosses kSlideEnd once per Open, so its sound plays once. Entry 0 starts at
        // -200 and needs 170 / 400 = 0.425 seconds to get there.
        if (entry.x < kSlideEnd)
        {
            entry.x += kSlideSpeed * dt;
            if (entry.x >= kSlideEnd)
                PlayMenuSound(u"MenuBar.WAV");
        }
        else
            entry.x += std::clamp(-entry.x * Rate(5.0f, dt), -kSlideSpeed * dt, kSlideSpeed * dt);

        if (i == m_current && entry.x > kSlideEnd)
        {
            entry.scale += (1.15f - entry.scale) * Rate(10.0f, dt);
            // glow runs from 0 towards 2 and is shown folded at 1, so one steady climb makes the
            // caption flash up and fade again.
            entry.glow += (2.0f - entry.glow) * Rate(5.0f, dt);
        }
        else if (i != m_current)
        {
            entry.scale += (1.0f - entry.scale) * Rate(10.0f, dt);
            // A caption that loses the selection in the second half of its flash is folded to the
            // same brightness on the rising side, 1.6 to 0.4. It can then fade to 0 without
            // flashing a second time.
            if (entry.glow > 1.0f)
                entry.glow = 2.0f - entry.glow;
            entry.glow -= entry.glow * Rate(5.0f, dt);
        }
    }
    // 7. Drawn into the render target, which is not cleared: the background covers it.
    MakeCaptionImages();
    // The caption images have to be made before this call, because Draw leaves out an entry that
    // has none.
    DrawIntoMenuTarget(m_renderTarget, m_depthStencil, [this] { Draw(); });
}

void kxCarouselMenu::Draw()
{
    const kxFloatRect screen = WholeScreen();
    kxShader* alpha = AlphaShader();
    // 1. The pictures, oldest first, under the background's window.
    for (const kxPictureFade& fadeIn : m_pictures)
    {
        // The list holds entry numbers rather than textures, so a fade whose picture has been
        // released is simply passed over.
        kxTexture* picture = m_entries[static_cast<size_t>(fadeIn.entry)].picture;
        if (picture == nullptr)
            continue;
        DrawWhole(picture,
                  {kPictureX, kPictureY, kPictureX + picture->GetImageWidth(), kPictureY + picture->GetImageHeight()},
                  {1.0f, 1.0f, 1.0f, fadeIn.alpha}, alpha);
    }
    // 2. The background.
    DrawWhole(m_background, screen, {1.0f, 1.0f, 1.0f, 1.0f}, alpha);
    // 3. A covered carousel that is still drawn keeps its clock running.
    if (kxEngine::Get().GetCurrentMLP() != this)
        activeTime += FrontEndFrameTime();
    // 4. The effect strip.
    if (m_strip != nullptr)
        DrawWhole(m_strip, {stripX, 0.0f, stripX + m_strip->GetImageWidth(), m_strip->GetImageHeight()},
                  {1.0f, 1.0f, 1.0f, 1.0f}, kxOverlay2D::AddShader);
    // 5. The captions, scaled about their place, then once more added on with the flash.
    for (int32_t i = 0; i < GetEntryCount(); ++i)
    {
        const kxCarouselEntry& entry = m_entries[static_cast<size_t>(i)];
        if (!entry.enabled || entry.caption == nullptr)
            continue;
        const kxFloatRect place = EntryRect(i);
        const float w = entry.CaptionWidth();
        const float h = entry.CaptionHeight();
        const float s = entry.scale;
        const kxFloatRect at{place.x0 - (s - 1.0f) * w / 2.0f, place.y0 - (s - 1.0f) * h / 2.0f, place.x0 + s * w,
                             place.y0 + s * h};
        DrawWhole(entry.caption, at, {1.0f, 1.0f, 1.0f, 1.0f}, alpha);
        // Both 0.4 and 1.6 give a glow of 0.4 and an added strength of 0.2; the peak, at 1, is
        // 0.5.
        const float glow = entry.glow > 1.0f ? 2.0f - entry.glow : entry.glow;
        DrawWhole(entry.caption, at, {1.0f, 1.0f, 1.0f, 0.5f * glow}, kxOverlay2D::AddShader);
    }
}

void kxCarouselMenu::Render()
{
    ShowMenuTarget(m_renderTarget, fade);
    kxInput* input = ::Input();
    if (m_cursor == nullptr || input == nullptr)
        return;
    const int32_t* mouse = input->GetMousePosition();
    const float x = static_cast<float>(mouse[0]);
    const float y = static_cast<float>(mouse[1]);
    // Drawn after the menu's target and not into it, so the cursor doesn't take part in the menu's
    // fade.
    DrawWhole(m_cursor, {x, y, x + m_cursor->GetImageWidth(), y + m_cursor->GetImageHeight()},
              {1.0f, 1.0f, 1.0f, 1.0f}, AlphaShader());
}

void kxCarouselMenu::Open()
{
    kxVideo* video = GetFrontEndDevices().video;
    // 1. The effect strip.
    if (video != nullptr && m_strip == nullptr)
        m_strip = video->LoadTexture(u"MenuEffect.KXT");
    // m_listenedVideo guards against registering twice when Open runs again without a Close in
    // between.
    if (video != nullptr && m_listenedVideo == nullptr)
    {
        video->AddListener(this);
        m_listenedVideo = video;
    }
    // 2. The render target.
    if (m_renderTargetUsers == 0)
        TakeMenuRenderTarget(m_renderTarget, m_depthStencil);
    // Counts Opens against Removed calls. If the menu is opened again before its earlier showing
    // is removed, the count is 2, and the first Removed leaves the target in place.
    ++m_renderTargetUsers;
    // 3. The entries start far left, later ones further.
    ReleaseEntries();
    for (int32_t i = 0; i < GetEntryCount(); ++i)
    {
        kxCarouselEntry& entry = m_entries[static_cast<size_t>(i)];
        if (video != nullptr)
        {
            const kxString text = FrontEndText(kCaptionKeyBase + 10 * m_menuNumber + i);
            // The font is built from this text's characters, so MakeCaptionImages must look up the
            // same key when it draws with it.
            entry.font.reset(CreateFontWithCharacters(video, text, FrontEndText(kCaptionFaceKey), kCaptionPointSize,
                                                      true, kCaptionOutline, kxColour(1.0f, 1.0f, 1.0f, 1.0f),
                                                      kxColour(0.0f, 0.0f, 0.0f, 1.0f)));
            // File names count from 1: entry 0 of menu 1 loads "menuimage_2_1.KXT". The pointer is
            // overwritten here, so the ReleaseEntries call above has to free the old picture
            // first.
            entry.picture = video->LoadTexture(FormatWide("menuimage_%d_%d.KXT", m_menuNumber + 1, i + 1));
        }
        entry.scale = 1.0f;
        entry.glow = 0.0f;
        // The first entries start at -200, -280 and about -349. All slide at the same speed, so
        // the extra distance makes them arrive one after another, entry 1 about 0.2 seconds after
        // entry 0.
        entry.x = -200.0f - 80.0f * std::pow(static_cast<float>(i), 0.9f);
    }
    // 4. Entry 0 is current and its picture starts to fade in.
    m_current = 0;
    // With no entry remembered, the first mouse movement over any caption can select it.
    m_pointedEntry = -1;
    // Fades from an earlier showing are still in the list. They draw the newly loaded pictures,
    // and entry 0 fades in over them.
    m_pictures.push_back({0, 0.0f});
    // The menu's own background.
    if (video != nullptr && m_background == nullptr)
        m_background = video->LoadTexture(m_backgroundName);
}

void kxCarouselMenu::MakeCaptionImages()
{
    const kxFrontEndDevices& devices = GetFrontEndDevices();
    if (devices.video == nullptr || devices.overlay == nullptr)
        return;
    for (int32_t i = 0; i < GetEntryCount(); ++i)
    {
        kxCarouselEntry& entry = m_entries[static_cast<size_t>(i)];
        // Finished captions are skipped, so calling this on every update costs little. An entry
        // whose texture couldn't be created still has a null caption and is tried again at the
        // next update.
        if (entry.caption != nullptr || entry.font == nullptr)
            continue;
        const kxString text = FrontEndText(kCaptionKeyBase + 10 * m_menuNumber + i);
        TextureDesc desc;
        desc.format = kxFormat_A8R8G8B8;
        // The width is rounded up before the margins are added: a text 120.3 wide gives 121 + 8 =
        // 129. The margin on the left and top is the offset passed to DrawStringAligned below.
        desc.imageWidth = desc.width =
            static_cast<int32_t>(std::ceil(entry.font->StringWidth(text))) + 2 * kCaptionMargin;
        desc.imageHeight = desc.height = kCaptionPointSize * 3 / 2 + 2 * kCaptionMargin;
        desc.levels = 1;
        desc.renderTarget = true;
        entry.caption = devices.video->CreateTexture(desc);
        if (entry.caption == nullptr)
            continue;
        // Nothing may leave the loop body between this call and PopRenderTarget, or the caption
        // would stay the active target. The failure check therefore comes before it.
        devices.video->PushRenderTarget(entry.caption);
        devices.video->BeginScene();
        // Cleared to full transparency, so only the text and its outline cover what lies behind
        // the caption.
        devices.video->Clear(kxClear_Target | kxClear_Depth, VideoColour{0.0f, 0.0f, 0.0f, 0.0f}, 1.0f, 0);
        devices.overlay->DrawStringAligned(text, entry.font.get(),
                                           {static_cast<float>(kCaptionMargin), static_cast<float>(kCaptionMargin)}, 0,
                                           {1.0f, 1.0f, 1.0f, 1.0f}, devices.overlay->GetAlphaShader(), false);
        devices.video->EndScene();
        devices.video->PopRenderTarget();
    }
}

void kxCarouselMenu::ReleaseEntries()
{
    // The entries themselves stay, with their enabled flags and positions; only what they own is
    // freed, so this can be called repeatedly.
    for (kxCarouselEntry& entry : m_entries)
    {
        entry.font.reset();
        Release(entry.caption);
        Release(entry.picture);
    }
}

void kxCarouselMenu::OnDeviceLost(kxVideo*)
{
    // The fonts are kept, because MakeCaptionImages needs them to draw the captions again once the
    // pointers are null.
    for (kxCarouselEntry& entry : m_entries)
        Release(entry.caption);
}

// Nothing to do here: the next update finds the captions missing and makes them.
void kxCarouselMenu::OnDeviceReset(kxVideo*)
{
}

void kxCarouselMenu::Close()
{
    if (m_listenedVideo != nullptr)
    {
        m_listenedVideo->RemoveListener(this);
        // Cleared so that the next Open registers again, with the video device in use at that
        // time.
        m_listenedVideo = nullptr;
    }
    PlayMenuSound(u"Menu.WAV");
    // The null pointers make a later Open load these textures again. The cursor isn't released
    // here, since only the constructor loads it.
    Release(m_background);
    Release(m_strip);
    ReleaseEntries();
}

void kxCarouselMenu::Removed()
{
    // A Removed without a matching Open is ignored, which keeps the count from going below zero.
    if (m_renderTargetUsers <= 0 || --m_renderTargetUsers > 0)
        return;
    GiveBackMenuRenderTarget(m_renderTarget, m_depthStencil);
}

// --- kxMainMenu ---

kxMainMenu::kxMainMenu() : kxCarouselMenu(u"Main", u"Menu.KXT", 0, kxMainMenu_EntryCount, 158.0f) {}

void kxMainMenu::Input()
{
    kxCarouselMenu::Input();
    kxInput* input = ::Input();
    if (input == nullptr)
        return;
    // Select accepts disabled entries, so the test for one that can be resumed has to be made
    // here. Select comes before Activate because Activate runs whatever entry is current.
    if (GetEntry(kxMainMenu_Resume).enabled && input->WasPressed(kxKey::Escape))
    {
        Select(kxMainMenu_Resume, true);
        Activate();
    }
}

namespace
{
// The prologue mission, which a new player plays before the first mission of either kind.
void StartPrologue()
{
    const kxString script = u"Scripts\\Prologue.kxScript";
    // Checked before the load screen is made, so a missing script leaves the player in the menu
    // with a line in the log.
    if (!FileExists(script))
    {
        kxLog::Print("Main menu: %s not found!", script);
        return;
    }
    auto* loading = new kxLoadScreen(); // deletes itself once the game screen covers it
    // Both paths are filled in before the screen is handed to the engine.
    loading->worldPath = u"Maps\\World.KXW";
    loading->scriptPath = script;
    kxEngine::Get().PushMLPFadeIn(loading, true);
}
} // namespace

void kxMainMenu::Activate()
{
    kxEngine& engine = kxEngine::Get();
    switch (GetCurrent())
    {
    case kxMainMenu_Resume:
        // Without a game screen the entry does nothing and the menu stays.
        if (kxGameScreen* game = kxGameScreen::Get())
        {
            engine.PushMLPFadeIn(game, true);
            // Takes the volume from the player's option, replacing whatever the group was set to
            // while the menu was in front.
            GetSoundGroups().gameSounds.SetVolume(GetOptions().effectsVolume.value);
        }
        break;
    case kxMainMenu_SinglePlayer:
    case kxMainMenu_Multiplayer:
        // Stored before the branch below, because the prologue takes the place of either choice
        // and the choice must still be known afterwards.
        g_kxSinglePlayerChosen = GetCurrent() == kxMainMenu_SinglePlayer ? 1 : 0;
        if (GetConfig().prologueDone == 0)
            StartPrologue();
        else if (g_kxSinglePlayerChosen)
            engine.SwitchMLP(new kxGameMenu(0), true); // deletes itself once removed
        else
            engine.PushMLPFadeIn(GetMPScreen(), true);
        break;
    case kxMainMenu_Options:
        engine.PushMLPFadeIn(GetOptionsMenu(), true);
        break;
    case kxMainMenu_Credits:
        engine.PushMLPFadeIn(GetCreditsScreen(), true);
        break;
    case kxMainMenu_Quit:
        // Only tells the engine to stop running; no screen is pushed or removed here.
        engine.SetRunning(false);
        break;
    default:
        break;
    }
}

// --- kxOptionsMenu ---

kxOptionsMenu::kxOptionsMenu() : kxCarouselMenu(u"Options", u"Menu.KXT", 1, 4, 203.0f) {}

void kxOptionsMenu::Input()
{
    kxCarouselMenu::Input();
    kxInput* input = ::Input();
    if (input == nullptr)
        return;
    if (input->WasPressed(kxKey::Escape))
    {
        // Entry 3 is the way back: Activate uses the current entry as an index into its pages, and
        // the main menu is the fourth.
        Select(3, true);
        Activate();
    }
}

void kxOptionsMenu::Activate()
{
    // The order must match the captions, and the length must match the entry count passed to the
    // constructor. A page that is null is ignored, so the menu stays in front.
    kxMLP* const pages[] = {GetVideoPage(), GetAudioPage(), GetControlsPage(), GetMainMenu()};
    const int32_t index = GetCurrent();
    if (index >= 0 && index < 4 && pages[index] != nullptr)
        kxEngine::Get().PushMLPFadeIn(pages[index], true);
}

// --- kxCreditsScreen ---

kxCreditsScreen::kxCreditsScreen() : kxMenu(u"Credits", u"Credits.KXT") {}

void kxCreditsScreen::Input()
{
    kxMenu::Input();
    kxInput* input = ::Input();
    if (input == nullptr)
        return;
    // Tested after kxMenu::Input, so the base class has handled its own input before the screen
    // changes.
    if (input->WasPressed(kxKey::Enter) || input->WasPressed(kxKey::KeypadEnter) || input->WasPressed(kxKey::Space) ||
        input->WasPressed(kxKey::Escape))
        kxEngine::Get().PushMLPFadeIn(GetMainMenu(), true);
}
