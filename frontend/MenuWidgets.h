// The option pages' widgets: kxMenuChoice, kxMenuSlider, kxMenuKeyBinding, kxMenuBackButton and
// kxMenuLabel, all kxMenuItems (frontend/Menu.h).
//
// Every widget but the label is bound to an option object (frontend/OptionValue.h): it reads the
// value from the option and writes a new one only through the option's Set, so the option's
// change reaction sees the proposed value first and may rewrite it. The option in turn points
// back at its widget (kxOptionValue::widget), so other code can enable or disable it.
//
// The one thing to know: the values shown come from the option objects, which the settings store
// may have filled from a damaged file; a choice draws and hit-tests its value text only when the
// value indexes its list. The widgets are owned by their page and live for the whole program.
// Main thread only.
#pragma once

#include "frontend/BindingSet.h"
#include "frontend/Menu.h"
#include "frontend/OptionValue.h"

#include <cstdint>
#include <vector>

class kxSoundChannel;

// Steps through a list of texts; the option's value is the index of the shown text.
class kxMenuChoice : public kxMenuItem
{
public:
    kxMenuChoice(const kxString& caption, std::vector<kxString> texts, kxIntOption* option, kxFont* font = nullptr);
    ~kxMenuChoice() override;

    bool HitTest(kxPoint point) override;
    // Left and Right step backwards and forwards (with the key repeat).
    void HandleInput(kxPoint mouse) override;
    void Render() override;
    // Enter and a left click step forwards, a right click backwards.
    void Activate(kxMenuActivation source) override;

    // The next (previous) enabled text, written through the option when it differs from the
    // value; "Click.WAV" either way. A choice without wrap-around stops at its ends, silently.
    void Next();
    void Previous();

    void SetTextEnabled(int32_t index, bool on);
    // The index of the text drawn now: the shown index while disabled (when set), else the value;
    // -1 when that is no index of the list.
    int32_t DrawnIndex() const;

    std::vector<kxString> texts;
    kxIntOption* option;
    std::vector<bool> textEnabled;
    int32_t shownIndexWhenDisabled = -1;
    kxPoint valueOffset{250, 0};
    bool wrap = true;

private:
    void WriteStep(int32_t step);
};

// A bar for a value from 0 to 1, with a looping sound that follows the value while it moves.
class kxMenuSlider : public kxMenuItem
{
public:
    kxMenuSlider(const kxString& caption, kxFloatOption* option, kxFont* font = nullptr);
    ~kxMenuSlider() override;

    bool HitTest(kxPoint point) override;
    bool SetSelected(bool on) override;
    // Left and Right move the value by the frame time (the whole range in one second); the left
    // mouse button held over the bar sets it.
    void HandleInput(kxPoint mouse) override;
    void Update(float frameTime) override;
    void Render() override;
    void Activate(kxMenuActivation) override {}

    // Clamped to 0..1, written through the option; the slider sound plays.
    void SetValue(float value);

    kxFloatOption* option;
    kxPoint barOffset{250, 0};

    // The bar texture and the slider sound, shared by every slider (made by the first).
    static kxTexture* bar;
    static kxSoundChannel* sound;
    static float soundTime;

private:
    float BarWidth() const;
    float BarHeight() const;
};

// The two codes bound to an action, and the capture of a new one.
class kxMenuKeyBinding : public kxMenuItem
{
public:
    kxMenuKeyBinding(const kxString& caption, kxInputBinding* slot, kxFont* font = nullptr);
    ~kxMenuKeyBinding() override;

    bool HitTest(kxPoint point) override;
    void HandleInput(kxPoint mouse) override;
    void Render() override;
    // Starts or ends capturing.
    void Activate(kxMenuActivation source) override;

    bool IsCapturing() const { return m_capturing; }

    // A text no wider than the limit in the font: its first characters and "..." when it is cut.
    static kxString Shorten(const kxString& text, kxFont* font, float limit);

    kxInputBinding* slot;
    bool secondColumn = true;
    kxPoint primaryOffset{250, 0};
    kxPoint secondaryOffset{400, 0};

private:
    // The first input this frame that capturing takes: a pressed code, a mouse direction moved
    // more than 5 units, a controller axis pushed 0.9 of its range; -1 when none.
    int32_t CapturedCode() const;
    void Capture(int32_t code);
    int32_t& ChosenColumn() const;

    bool m_capturing = false;
};

// Goes back to the previous screen.
class kxMenuBackButton : public kxMenuItem
{
public:
    kxMenuBackButton(const kxString& caption, kxByteOption* option, kxFont* font = nullptr);
    ~kxMenuBackButton() override;
    void Activate(kxMenuActivation source) override;

    kxByteOption* option;
};

// A caption that cannot be selected; with an empty caption, a spacer row.
class kxMenuLabel : public kxMenuItem
{
public:
    kxMenuLabel(const kxString& caption, bool greyed, kxFont* font = nullptr);
    void Activate(kxMenuActivation) override {}
};

// Frees the sliders' shared bar texture and sound; called at shutdown before the devices go.
void ReleaseMenuWidgetResources();
