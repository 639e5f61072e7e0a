/*
 * Ties menu lines to option objects, so that input on a line changes a setting and the line draws
 * the setting's present value. A widget enters itself in its option when constructed and takes
 * itself out when destroyed; in between, input goes through HandleInput or Activate to the
 * option's Set, and Render reads the value back without keeping a copy. The sliders share one bar
 * texture and one sound, and the key-binding lines share the chosen column held in the options. A
 * line that captures a key also switches off its page's own input until it is done.
 */
#include "frontend/MenuWidgets.h"

#include "engine/Engine.h"
#include "engine/Font.h"
#include "engine/Overlay.h"
#include "engine/input/Input.h"
#include "engine/sound/Audio.h"
#include "engine/sound/SoundChannel.h"
#include "frontend/Options.h"
#include "frontend/gui/GuiKeys.h"
#include "render/Texture.h"
#include "render/Video.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t kKeyLeft = 203;
constexpr int32_t kKeyRight = 205;
constexpr int32_t kKeyDelete = 211;
// Keys, mouse buttons and the buttons of up to nine controllers: what a capture looks at.
constexpr int32_t kLastCapturedCode = 1510;
// Mouse motion must exceed this in one step to be captured as a binding, so the small movement
// that comes with pressing a key does not count.
constexpr float kMouseCaptureThreshold = 5.0f;
constexpr float kAxisCaptureThreshold = 0.9f;
constexpr float kNameWidthLimit = 150.0f;
// The same factors that kxMenuItem::CaptionColour applies to a disabled caption, so a white
// caption and its value grey alike.
const kxColour kDisabledText{127.0f / 255.0f, 127.0f / 255.0f, 152.0f / 255.0f, 1.0f};
const kxColour kCapturingText{64.0f / 255.0f, 128.0f / 255.0f, 160.0f / 255.0f, 1.0f};

kxInput* WidgetInput()
{
    return GetFrontEndDevices().input;
}

bool PointInside(const kxRect& rect, kxPoint point)
{
    return rect.left <= point.x && point.x < rect.right && rect.top <= point.y && point.y < rect.bottom;
}

// The rectangle a text of the font takes at a point.
kxRect TextRect(kxFont* font, const kxString& text, kxPoint at)
{
    // Without a font the rectangle is empty, and PointInside then rejects every point.
    if (font == nullptr)
        return {at.x, at.y, at.x, at.y};
    return {at.x, at.y, at.x + static_cast<int32_t>(font->StringWidth(text)), at.y + font->GetPointSize()};
}

void DrawText(const kxString& text, kxFont* font, kxPoint at, const kxColour& colour)
{
    kxOverlay* overlay = GetFrontEndDevices().overlay;
    if (overlay == nullptr)
        return;
    overlay->DrawStringAligned(text, font, {static_cast<float>(at.x), static_cast<float>(at.y)}, 0, colour,
                               overlay->GetAlphaShader(), true);
}

// Does not tell the two directions apart, which is enough for switching between two columns.
bool LeftOrRightRepeating(const kxMenuControl& control)
{
    kxInput* input = WidgetInput();
    return input != nullptr && (input->IsPressedRepeat(kKeyLeft, control.repeatDelay, control.repeatInterval) ||
                                input->IsPressedRepeat(kKeyRight, control.repeatDelay, control.repeatInterval));
}

// The option objects outlive the pages: a widget that goes leaves its option without one.
void Unbind(kxOptionValue& option, const kxMenuItem* widget)
{
    // Another widget may have bound itself to the same option since; the check keeps this one from
    // clearing that newer link.
    if (option.widget == widget)
        option.widget = nullptr;
}

kxString KeyName(int32_t code)
{
    kxInput* input = WidgetInput();
    return input != nullptr ? input->GetKeyName(code) : kxString(u"None");
}
} // namespace

// --- kxMenuChoice ---

kxMenuChoice::kxMenuChoice(const kxString& caption, std::vector<kxString> choiceTexts, kxIntOption* choiceOption,
                           kxFont* itemFont)
    : kxMenuItem(caption, itemFont), texts(std::move(choiceTexts)), option(choiceOption),
      textEnabled(texts.size(), true)
{
    // The option must not be null and has to outlive the widget, whose destructor uses it again.
    option->widget = this;
    int32_t value = option->value;
    // Reports the present value once without changing it. The widget link is set first, so a
    // reaction that looks for the widget finds this line.
    option->OnChange(value);
}

kxMenuChoice::~kxMenuChoice()
{
    Unbind(*option, this);
}

int32_t kxMenuChoice::DrawnIndex() const
{
    int32_t index = option->value;
    if (!IsEnabled() && shownIndexWhenDisabled != -1)
        index = shownIndexWhenDisabled;
    return index >= 0 && index < static_cast<int32_t>(texts.size()) ? index : -1;
}

void kxMenuChoice::SetTextEnabled(int32_t index, bool on)
{
    // An index outside the list is ignored. Switching off the text in use does not change the
    // option; it only makes later steps pass over it.
    if (index >= 0 && index < static_cast<int32_t>(textEnabled.size()))
        textEnabled[static_cast<size_t>(index)] = on;
}

bool kxMenuChoice::HitTest(kxPoint point)
{
    if (kxMenuItem::HitTest(point))
        return true;
    // The value text is a second target beside the caption, measured at its own width, so the gap
    // between the two does not react.
    const int32_t value = option->value;
    if (value < 0 || value >= static_cast<int32_t>(texts.size()))
        return false;
    const kxRect valueRect =
        TextRect(font, texts[static_cast<size_t>(value)], {caption.left + valueOffset.x, caption.top + valueOffset.y});
    if (!PointInside(valueRect, point))
        return false;
    if (IsEnabled())
        return true;
    kxInput* input = WidgetInput();
    if (input != nullptr && (input->WasPressed(kMouseLeft) || input->WasPressed(kMouseLeft + 1)))
        PlayMenuSound(u"False.WAV");
    return false;
}

void kxMenuChoice::HandleInput(kxPoint mouse)
{
    // The base deals with clicks and Enter, which arrive through Activate; the arrow keys are read
    // here because they carry a direction.
    kxMenuItem::HandleInput(mouse);
    kxInput* input = WidgetInput();
    if (texts.empty() || input == nullptr)
        return;
    if (input->IsPressedRepeat(kKeyLeft, repeatDelay, repeatInterval))
        Previous();
    if (input->IsPressedRepeat(kKeyRight, repeatDelay, repeatInterval))
        Next();
}

void kxMenuChoice::Activate(kxMenuActivation source)
{
    if (texts.empty())
        return;
    // Enter and the left button go forward and the right button goes back; the further mouse
    // buttons do nothing.
    if (source == kxActivate_Enter || source == kxActivate_LeftButton)
        Next();
    else if (source == kxActivate_RightButton)
        Previous();
}

void kxMenuChoice::Next()
{
    const int32_t count = static_cast<int32_t>(texts.size());
    // At the last text of a list that does not wrap, nothing happens and no click is heard.
    if (count == 0 || (!wrap && option->value == count - 1))
        return;
    WriteStep(1);
}

void kxMenuChoice::Previous()
{
    if (texts.empty() || (!wrap && option->value == 0))
        return;
    WriteStep(-1);
}

// The list must not be empty, since both the clamp and the remainder need a count above zero; Next
// and Previous check that first.
void kxMenuChoice::WriteStep(int32_t step)
{
    const int32_t count = static_cast<int32_t>(texts.size());
    // A value from outside the list steps from the nearest end.
    int32_t candidate = std::clamp(option->value, 0, count - 1);
    for (int32_t tried = 0; tried < count; ++tried)
    {
        // The second remainder handles steps below zero: with 4 texts, going back from 0 gives -1,
        // then 3 after adding the count.
        candidate = ((candidate + step) % count + count) % count;
        // Stops at the first text that is switched on. If none is, the loop ends after a full
        // round back at its starting index.
        if (textEnabled[static_cast<size_t>(candidate)])
            break;
    }
    // Set is left out when the round ends on the value already held, so the option is not written
    // for nothing.
    if (candidate != option->value)
        option->Set(candidate);
    PlayMenuSound(u"Click.WAV");
}

void kxMenuChoice::Render()
{
    kxMenuItem::Render();
    const int32_t index = DrawnIndex();
    if (index < 0 || option->value == -1)
        return;
    kxColour colour = kDisabledText;
    // A disabled value follows the pulse in its alpha, as the caption does, so both recover
    // together after a blink is cut short.
    colour.a = pulse;
    if (IsEnabled() || (state & kxControl_FullColour) != 0)
        colour = PulsedColour({1.0f, 1.0f, 1.0f, 1.0f});
    const kxPoint offset = IsSelected() ? selectedOffset : kxPoint{};
    DrawText(texts[static_cast<size_t>(index)], font,
             {caption.left + valueOffset.x + offset.x, caption.top + valueOffset.y + offset.y}, colour);
}

// --- kxMenuSlider ---

kxTexture* kxMenuSlider::bar = nullptr;
// One channel serves all sliders. The first slider built with an audio device creates it, and
// ReleaseMenuWidgetResources ends it.
kxSoundChannel* kxMenuSlider::sound = nullptr;
// Both the sound's volume and its state: 1 after a change, falling to 0 when idle. Exactly 0 means
// that the next change has to start the sound.
float kxMenuSlider::soundTime = 0.0f;

kxMenuSlider::kxMenuSlider(const kxString& caption, kxFloatOption* sliderOption, kxFont* itemFont)
    : kxMenuItem(caption, itemFont), option(sliderOption)
{
    option->widget = this;
    float value = option->value;
    option->OnChange(value);
    const kxFrontEndDevices& devices = GetFrontEndDevices();
    if (bar == nullptr && devices.video != nullptr)
        bar = devices.video->LoadTexture(u"Slider.KXT");
    if (sound == nullptr && devices.audio != nullptr)
    {
        sound = devices.audio->CreateSound(u"Slider.WAV", false, false, false);
        // Joined to the front-end sound group here, and taken out of it again before the channel
        // is released.
        if (sound != nullptr && devices.frontEndSounds != nullptr)
            devices.frontEndSounds->AddChild(sound);
    }
}

kxMenuSlider::~kxMenuSlider()
{
    Unbind(*option, this);
}

float kxMenuSlider::BarWidth() const
{
    // Without the texture the width is 0, which leaves the bar with no area to hit and makes
    // HandleInput skip its division by the width.
    return bar != nullptr ? bar->GetImageWidth() : 0.0f;
}

float kxMenuSlider::BarHeight() const
{
    return bar != nullptr ? bar->GetImageHeight() : 0.0f;
}

bool kxMenuSlider::HitTest(kxPoint point)
{
    // Returning before the base test means a click on a disabled slider is silent, unlike one on
    // other disabled lines.
    if (!IsEnabled())
        return false;
    if (kxMenuItem::HitTest(point))
        return true;
    const int32_t left = caption.left + barOffset.x;
    const int32_t top = caption.top + barOffset.y;
    const kxRect barRect{left, top, left + static_cast<int32_t>(BarWidth()), top + static_cast<int32_t>(BarHeight())};
    return PointInside(barRect, point);
}

bool kxMenuSlider::SetSelected(bool on)
{
    if (!IsEnabled())
        return false;
    // Leaving the line cuts the sound at once instead of letting it fade. The check above comes
    // first because the channel is shared and a disabled slider must not silence another.
    if (!on && sound != nullptr)
        sound->Stop();
    return kxMenuItem::SetSelected(on);
}

// Does not call the base, so neither Enter nor a click goes to Activate; a slider changes only by
// held arrows or by dragging.
void kxMenuSlider::HandleInput(kxPoint mouse)
{
    kxInput* input = WidgetInput();
    if (input == nullptr || !IsEnabled())
        return;
    const float dt = FrontEndFrameTime();
    // Moves for as long as the key is down, at a speed independent of the frame rate: a frame time
    // of 0.02 takes 0.50 to 0.48.
    if (input->IsDown(kKeyLeft))
        SetValue(option->value - dt);
    if (input->IsDown(kKeyRight))
        SetValue(option->value + dt);
    const float width = BarWidth();
    if (input->IsDown(kMouseLeft) && width > 0.0f)
    {
        const int32_t left = caption.left + 240;
        const int32_t top = caption.top - 5;
        // The area that takes a drag is 20 wider and 10 taller than the bar, which leaves some
        // slack around it.
        const kxRect grip{left, top, left + static_cast<int32_t>(width) + 20, top + static_cast<int32_t>(BarHeight()) + 10};
        // The share of the bar to the left of the pointer: 50 into a bar 200 wide gives 0.25.
        // Points beyond an end give values outside 0 to 1, which SetValue clamps.
        if (PointInside(grip, mouse))
            SetValue(static_cast<float>(mouse.x - (caption.left + barOffset.x)) / width);
    }
}

void kxMenuSlider::SetValue(float value)
{
    option->Set(std::clamp(value, 0.0f, 1.0f));
    if (sound != nullptr)
    {
        // Reads the value back from the option after Set. Pitch runs from 1 to 2 and pan from -1
        // to 1, so 0.25 gives pitch 1.25 and pan -0.5.
        sound->SetPitch(option->value + 1.0f);
        sound->SetPan(2.0f * option->value - 1.0f);
        // Starts the sound only from silence; otherwise each frame of a held key would start it
        // afresh.
        if (soundTime == 0.0f)
            sound->Play(true);
    }
    soundTime = 1.0f;
}

void kxMenuSlider::Update(float frameTime)
{
    kxMenuItem::Update(frameTime);
    if (soundTime <= 0.0f)
        return;
    // A slider that stops moving is heard fading out over a tenth of a second.
    if (sound != nullptr)
        sound->SetVolume(soundTime);
    // The lower bound makes the time land on exactly 0, the value that both the stop below and the
    // start in SetValue compare with.
    soundTime = std::max(0.0f, soundTime - 10.0f * frameTime);
    if (soundTime == 0.0f && sound != nullptr)
        sound->Stop();
}

void kxMenuSlider::Render()
{
    kxMenuItem::Render();
    kxOverlay* overlay = GetFrontEndDevices().overlay;
    if (overlay == nullptr || bar == nullptr)
        return;
    // The same width is used for source and destination, so the bar is cut off at the value rather
    // than squeezed.
    const float width = BarWidth() * std::clamp(option->value, 0.0f, 1.0f);
    const float height = BarHeight();
    const float left = static_cast<float>(caption.left + barOffset.x);
    const float top = static_cast<float>(caption.top + barOffset.y);
    const float alpha = IsEnabled() ? 1.0f : 0.5f;
    // The whole bar faintly, so that a slider at 0 still shows where it runs; then the value.
    const float full = BarWidth();
    overlay->DrawImageScaled(bar, {0.0f, 0.0f, full, height}, {left, top, left + full, top + height},
                             {1.0f, 1.0f, 1.0f, alpha * 0.25f}, overlay->GetAlphaShader());
    overlay->DrawImageScaled(bar, {0.0f, 0.0f, width, height}, {left, top, left + width, top + height},
                             {1.0f, 1.0f, 1.0f, alpha}, overlay->GetAlphaShader());
}

// Call while the audio device still exists, because the channel is handed back to it. Clearing the
// statics lets a slider built later load everything again.
void ReleaseMenuWidgetResources()
{
    delete kxMenuSlider::bar;
    kxMenuSlider::bar = nullptr;
    if (kxMenuSlider::sound != nullptr)
    {
        // Taken out of its group before the release, so the group is not left holding a channel
        // that is gone.
        if (kxVolumeGroup* parent = kxMenuSlider::sound->GetParent())
            parent->RemoveChild(kxMenuSlider::sound);
        if (kxAudio* audio = GetFrontEndDevices().audio)
            audio->ReleaseChannel(kxMenuSlider::sound);
    }
    kxMenuSlider::sound = nullptr;
    kxMenuSlider::soundTime = 0.0f;
}

// --- kxMenuKeyBinding ---

kxMenuKeyBinding::kxMenuKeyBinding(const kxString& caption, kxInputBinding* bindingSlot, kxFont* itemFont)
    : kxMenuItem(caption, itemFont), slot(bindingSlot)
{
    slot->widget = this;
}

kxMenuKeyBinding::~kxMenuKeyBinding()
{
    Unbind(*slot, this);
}

// Returns a reference into the options, so callers can assign through it. As all binding lines
// share it, the column stays the same when the selection moves up or down.
int32_t& kxMenuKeyBinding::ChosenColumn() const
{
    return GetOptions().chosenColumn;
}

bool kxMenuKeyBinding::HitTest(kxPoint point)
{
    // A hit on the caption leaves the chosen column alone; only a hit on one of the names changes
    // it.
    if (kxMenuItem::HitTest(point))
        return true;
    if (!IsEnabled())
        return false;
    const kxBindingRecord& record = slot->value;
    if (PointInside(TextRect(font, record.primaryName, {caption.left + primaryOffset.x, caption.top + primaryOffset.y}),
               point))
    {
        // Choosing the column is a side effect of the test. A click therefore has its column set
        // before Activate starts the capture, and merely pointing at a name chooses it too.
        ChosenColumn() = 0;
        return true;
    }
    if (secondColumn &&
        PointInside(TextRect(font, record.secondaryName, {caption.left + secondaryOffset.x, caption.top + secondaryOffset.y}),
               point))
    {
        ChosenColumn() = 1;
        return true;
    }
    return false;
}

void kxMenuKeyBinding::HandleInput(kxPoint mouse)
{
    kxInput* input = WidgetInput();
    if (input == nullptr)
        return;
    // While capturing, all input goes to the search for a code, so Delete, Enter and the arrows
    // can be bound instead of doing their usual work. With nothing found, the line keeps waiting.
    if (m_capturing)
    {
        const int32_t code = CapturedCode();
        if (code != -1)
            Capture(code);
        return;
    }
    // This call may start a capture. The branch above has already been passed by then, so the
    // press that starts it is not taken as the new binding.
    kxMenuItem::HandleInput(mouse);
    // The column is shared with other lines, so a line with a single column must pull it back to
    // 0.
    if (!secondColumn)
        ChosenColumn() = 0;
    else if (LeftOrRightRepeating(*this))
    {
        ChosenColumn() = ChosenColumn() == 0 ? 1 : 0;
        PlayMenuSound(u"Click.WAV");
    }
    if (input->WasPressed(kKeyDelete))
    {
        kxBindingRecord record = slot->value;
        // Only the chosen column is emptied, with -1 meaning unbound; the other keeps its code and
        // name. The record is replaced as a whole through one Set.
        if (ChosenColumn() == 0)
            record = {-1, KeyName(-1), record.secondary, record.secondaryName};
        else
            record = {record.primary, record.primaryName, -1, KeyName(-1)};
        PlayMenuSound(u"Click.WAV");
        slot->Set(record);
    }
}

// Returns the first match, looking at keys and buttons before mouse motion and at controllers
// last, or -1 for none. Needs an input device, which HandleInput has checked.
int32_t kxMenuKeyBinding::CapturedCode() const
{
    kxInput& input = *WidgetInput();
    for (int32_t code = 0; code <= kLastCapturedCode; ++code)
        if (input.WasPressed(code))
            return code;
    const float* motion = input.GetMouseMotion();
    for (int32_t axis = 0; axis < 3; ++axis)
    {
        // Every axis has two codes, one for each direction, the negative first: axis 1 moved in
        // the positive direction gives MouseAxisFirst + 3.
        if (motion[axis] < -kMouseCaptureThreshold)
            return kxInputCode::MouseAxisFirst + 2 * axis;
        if (motion[axis] > kMouseCaptureThreshold)
            return kxInputCode::MouseAxisFirst + 2 * axis + 1;
    }
    for (int32_t d = 0; d < input.GetJoystickCount(); ++d)
    {
        // Each controller has its own block of codes, so the same axis on two devices gives two
        // different bindings.
        const int32_t first = kxInputCode::ControllerFirst + kxInputCode::ControllerStride * d;
        const float* axes = input.GetJoystickState(d);
        for (int32_t m = 0; m < 3; ++m)
        {
            if (axes[m] <= -kAxisCaptureThreshold)
                return first + kxInputCode::ControllerMainAxes + 2 * m;
            if (axes[m] >= kAxisCaptureThreshold)
                return first + kxInputCode::ControllerMainAxes + 2 * m + 1;
        }
        // The two further axes are read by a separate call and numbered from their own base, with
        // the same pairing of directions.
        for (int32_t j = 0; j < 2; ++j)
        {
            const float value = input.GetJoystickAxis(d, j);
            if (value <= -kAxisCaptureThreshold)
                return first + kxInputCode::ControllerFurtherAxes + 2 * j;
            if (value >= kAxisCaptureThreshold)
                return first + kxInputCode::ControllerFurtherAxes + 2 * j + 1;
        }
    }
    return -1;
}

void kxMenuKeyBinding::Capture(int32_t code)
{
    kxBindingRecord record = slot->value;
    if (ChosenColumn() == 0)
        record.primary = code;
    else
        record.secondary = code;
    // One code cannot fill both columns, and the first wins: with 30 as primary, capturing 30 for
    // the second column leaves that one unbound.
    if (record.primary == record.secondary)
        record.secondary = -1;
    record.primaryName = KeyName(record.primary);
    record.secondaryName = KeyName(record.secondary);
    // Stored directly, without Set, because the Activate below sends the record through Set and
    // ends the capture. The change is thus reported once.
    slot->value = record;
    Activate(kxActivate_Enter);
}

void kxMenuKeyBinding::Activate(kxMenuActivation)
{
    // Works as a switch: the first activation starts a capture and the next one ends it, whatever
    // the source.
    m_capturing = !m_capturing;
    kxBindingRecord record = slot->value;
    slot->Set(record);
    PlayMenuSound(u"Click.WAV");
    // While capturing, the page neither navigates nor shows the cursor: Escape and Enter are
    // keys to bind like any other.
    if (auto* page = dynamic_cast<kxMenu*>(kxEngine::Get().GetCurrentMLP()))
    {
        // The page still passes input to its selected element with both switched off, so the
        // capture goes on receiving it. The call that ends the capture switches everything back
        // on.
        page->EnableKeyboard(!m_capturing);
        page->EnableMouse(!m_capturing);
        page->ShowCursor(!m_capturing);
    }
}

kxString kxMenuKeyBinding::Shorten(const kxString& text, kxFont* measure, float limit)
{
    if (measure == nullptr || measure->StringWidth(text) <= limit)
        return text;
    kxString kept = text;
    // Drops one character at a time from the end. The limit applies to the kept text alone, so the
    // dots can take the result beyond it, and a very small limit leaves only the dots.
    while (kept.Length() > 0 && measure->StringWidth(kept) > limit)
        kept = kept.Mid(0, kept.Length() - 1);
    return kept + kxString(u"...");
}

void kxMenuKeyBinding::Render()
{
    kxMenuItem::Render();
    const kxBindingRecord& record = slot->value;
    const int32_t chosen = ChosenColumn();
    const kxPoint shift = IsSelected() ? kxPoint{-2, 2} : kxPoint{};
    auto column = [&](int32_t index, const kxString& name, kxPoint offset) {
        kxColour colour{1.0f, 1.0f, 1.0f, 1.0f};
        // The column being captured has a steady colour of its own. Otherwise the chosen column
        // blinks, which shows only on the selected line, as the pulse rests at 1 elsewhere.
        if (m_capturing && index == chosen)
            colour = kCapturingText;
        else if (!m_capturing && index == chosen)
            colour = PulsedColour(colour);
        kxPoint at{caption.left + offset.x, caption.top + offset.y};
        // Only the chosen name shifts along with a selected caption, which marks the column that
        // Enter would bind.
        if (index == chosen)
            at = {at.x + shift.x, at.y + shift.y};
        DrawText(Shorten(name, font, kNameWidthLimit), font, at, colour);
    };
    column(0, record.primaryName, primaryOffset);
    if (secondColumn)
        column(1, record.secondaryName, secondaryOffset);
}

// --- kxMenuBackButton ---

kxMenuBackButton::kxMenuBackButton(const kxString& caption, kxByteOption* backOption, kxFont* itemFont)
    : kxMenuItem(caption, itemFont), option(backOption)
{
    option->widget = this;
}

kxMenuBackButton::~kxMenuBackButton()
{
    Unbind(*option, this);
}

void kxMenuBackButton::Activate(kxMenuActivation)
{
    kxEngine& engine = kxEngine::Get();
    // The engine's previous screen comes first; once the engine has forgotten it, the one noted
    // when this menu was opened is used.
    kxMLP* previous = engine.GetPreviousMLP();
    if (previous == nullptr && menu != nullptr)
        previous = menu->openedFrom;
    if (previous != nullptr)
    {
        option->Set(0);
        if ((engine.GetFlags() & kxEngine_Transitions) != 0)
            engine.PushMLPFadeIn(previous, true);
        PlayMenuSound(u"Back.WAV");
    }
    // Reached with or without a screen to return to, so the option ends at 1 after each
    // activation.
    option->Set(1);
}

// --- kxMenuLabel ---

kxMenuLabel::kxMenuLabel(const kxString& caption, bool greyed, kxFont* itemFont) : kxMenuItem(caption, itemFont)
{
    // Being disabled makes the label refuse selection, so the arrow keys pass over it; even a hot
    // key's forced flag does not override this.
    state &= ~kxControl_Enabled;
    // Keeps a plain label in its own colour, which would otherwise be dimmed like that of any
    // disabled line.
    if (!greyed)
        state |= kxControl_FullColour;
}
