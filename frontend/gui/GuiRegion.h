// kxGuiRegion: the mouse state of one rectangle of a GUI toolkit item, refreshed once per frame
// by its owner.
//
// Rectangles are in pixels of the 800 x 600 front-end screen. The one thing to know: clicked and
// pressed-outside stay set until the owner consumes them (or the next refresh); an auto-repeat
// region clicks on the press, again after 1.5 s of holding and then every 0.15 s.
// Main thread only.
#pragma once

#include "engine/math/Math.h"

#include <cstdint>

struct kxGuiRegion
{
    static constexpr float kRepeatDelay = 1.5f;
    static constexpr float kRepeatInterval = 0.15f;

    // All flags and times back to 0.
    void Clear();
    // Reads the pointer and the left and right buttons for this frame.
    void Refresh(const kxFloatRect& rectangle);
    void Refresh(const kxVector2& position, const kxVector2& size) { Refresh(RectFromPositionSize(position, size)); }
    bool IsInside() const { return inside; }
    const kxFloatRect& GetRect() const { return rect; }
    static bool IsButtonDown();

    bool held = false;
    bool inside = false;
    kxFloatRect rect;
    float holdTime = 0.0f;
    float repeatTime = 0.0f;
    bool autoRepeat = false;
    bool clicked = false;
    bool pressedOutside = false;
    bool rightClicked = false;
};

// The double click of a list or table row, as people make one: the second press on the same
// row within kTime seconds of the first by the toolkit's clock (GuiClock), however briefly each
// press was held and however slow the frames in between; two presses that reach one frame
// together are a double click at once. A third press starts a new pair.
struct kxGuiDoubleClick
{
    static constexpr float kTime = 0.5f;

    // The presses on row this frame (at least 1) at time now; true when they make a double click.
    bool Press(int32_t row, int32_t presses, float now);

    int32_t lastRow = -1;
    float lastTime = 0.0f;
};
