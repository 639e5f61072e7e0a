/*
 * Turns the polled pointer and mouse buttons into flags for one rectangle, and pairs row presses
 * into double clicks. Refresh sets the flags from the current frame but carries the hold timers
 * over from earlier ones, so auto-repeat keeps time only if the owner refreshes once per frame.
 * The double-click detector shares no state with the region; its caller feeds it rows and times.
 */
#include "frontend/gui/GuiRegion.h"

#include "frontend/gui/GuiKeys.h"
#include "frontend/gui/GuiServices.h"

#include <cmath>

namespace
{
constexpr int32_t kMouseRight = 256;
} // namespace

void kxGuiRegion::Clear()
{
    // The rectangle and the repeat setting outlive the reset; the rest returns to its default.
    const kxFloatRect kept = rect;
    const bool repeat = autoRepeat;
    *this = kxGuiRegion();
    rect = kept;
    autoRepeat = repeat;
}

bool kxGuiRegion::IsButtonDown()
{
    return GuiIsDown(kMouseLeft);
}

void kxGuiRegion::Refresh(const kxFloatRect& rectangle)
{
    // The pointer counts in whole pixels.
    const kxVector2 pointer = GuiPointer();
    const kxVector2 point{std::floor(pointer.x), std::floor(pointer.y)};
    const bool down = GuiIsDown(kMouseLeft);
    const bool pressed = GuiWasPressed(kMouseLeft);
    const bool right = GuiWasPressed(kMouseRight);

    if (RectContainsPoint(rectangle, point))
    {
        rightClicked = right;
        inside = true;
        pressedOutside = false;
        clicked = pressed;
        held = down;
        if (autoRepeat && held)
        {
            const float frameTime = GuiFrameTime();
            const float before = holdTime;
            // With 0.5 s frames the hold reads 0.5, 1.0, 1.5 and 2.0; the fourth frame is the
            // first beyond the delay and clicks.
            holdTime += frameTime;
            if (holdTime > kRepeatDelay)
            {
                // The first repeat fires as the delay runs out, the later ones an interval apart.
                if (before <= kRepeatDelay)
                {
                    clicked = true;
                    repeatTime = 0.0f;
                }
                else
                {
                    repeatTime += frameTime;
                    if (repeatTime >= kRepeatInterval)
                    {
                        clicked = true;
                        repeatTime = 0.0f;
                    }
                }
            }
        }
    }
    else
    {
        pressedOutside = pressed;
        inside = false;
        held = false;
        clicked = false;
        rightClicked = false;
    }
    // Leaving the rectangle with the button down keeps the timers, so a hold resumes where it
    // stopped on return; letting go resets them.
    if (!down)
    {
        holdTime = 0.0f;
        repeatTime = 0.0f;
    }
    rect = rectangle;
}

bool kxGuiDoubleClick::Press(int32_t row, int32_t presses, float now)
{
    const bool doubled =
        row >= 0 && (presses >= 2 || (row == lastRow && now - lastTime <= kTime && now >= lastTime));
    // Presses on row 3 at 10.0 and 10.4 pair up; one at 10.6 then finds -1 here and counts as a
    // first press.
    lastRow = doubled ? -1 : row;
    lastTime = now;
    return doubled;
}
