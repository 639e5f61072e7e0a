// kxGuiButton, the clickable item of the GUI toolkit, and kxGuiImage, a picture with a caption
// that pulses while one of its linked items (the buttons beside it) has the focus.
//
// A button takes the focus while the pointer is over it (its caption pulses), plays the hover
// sound and the click (or refused) sound at the GUI sound group's volume, and sends
// kxItemClicked to its parent panel. Hover sounds share one toolkit-wide timer: one plays only
// while the timer is above 0.1 s, and screens advance it in their Animate (AdvanceHoverTimer).
//
// The one thing to know: the click is tested against the button's visible rectangle, so a
// button scrolled partly out of its window is clickable only on its visible part.
// Main thread only.
#pragma once

#include "frontend/gui/GuiItem.h"
#include "frontend/gui/GuiRegion.h"
#include "frontend/gui/GuiText.h"

#include <vector>

class kxGuiButton : public kxGuiItem
{
public:
    static constexpr float kHoverSoundGap = 0.1f;

    void Update(const kxGuiContext& context) override;
    void Render(const kxGuiContext& context) override;

    // Line index gets the text; an index past the last line (or below 0) appends one line.
    void SetLine(int32_t index, const kxString& text);
    void SetRefused(bool on) { refused = on; }
    // What a click does: the click sound (the refused sound while refused) and kxItemClicked to
    // the parent panel. A screen that gives the button a key of its own presses it with this, so
    // the key sounds as the click does.
    void Press();

    // The toolkit-wide hover-sound timer.
    static float hoverSoundTimer;
    static void AdvanceHoverTimer(float frameTime) { hoverSoundTimer += frameTime; }

    kxGuiText caption;
    kxGuiRegion region;
    kxColour lineColour{1.0f, 1.0f, 1.0f, 1.0f};
    kxString hoverSound{"MouseOver.wav"};
    kxString clickSound{"click.wav"};
    kxString refusedSound{"false.wav"};
    std::vector<kxGuiText> lines; // drawn centred in place of the caption when there are any
    bool refused = false;
};

class kxGuiImage : public kxGuiItem
{
public:
    void Update(const kxGuiContext& context) override;
    void Render(const kxGuiContext& context) override;
    // Not owned; must outlive the image's use of it.
    void AddLinkedItem(kxGuiItem* item) { linkedItems.push_back(item); }

    kxGuiText caption;
    kxGuiRegion region;
    std::vector<kxGuiItem*> linkedItems;
};
