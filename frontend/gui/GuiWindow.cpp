/*
 * Clips, scrolls and draws a window and its scroll bar. Input and drawing meet in shared state:
 * Update turns wheel, button and track input into a scroll offset and an equivalent fraction, and
 * Render places the background and the bar from them. BeginClip stores the clip rectangle that the
 * next Update tests the pointer against, and the cut that Render subtracts from its positions.
 * Drawing therefore runs BeginClip, Render, EndClip, and the bar geometry used for the pointer has
 * to match the geometry used for drawing.
 */
#include "frontend/gui/GuiWindow.h"

#include "engine/input/Input.h"
#include "frontend/gui/GuiKeys.h"
#include "frontend/gui/GuiServices.h"

#include <algorithm>
#include <cmath>

namespace
{

kxGuiVisual Look(float r, float g, float b, float a = 1.0f)
{
    return kxGuiVisual(kxColour(r, g, b, a));
}
} // namespace

void kxGuiScrollPart::Render(const kxVector2& position, const kxVector2& size) const
{
    normal.Render(position, size);
    if (showHover && region.inside)
        hover.Render(position, size);
}

kxGuiWindow::kxGuiWindow()
{
    m_placement.size = {800.0f, 600.0f};
    look.SetColour(1.0f, 1.0f, 1.0f, 0.4f);
    thumb.normal = Look(0, 0, 1);
    thumb.hover = Look(0, 1, 0);
    track.normal = Look(1, 1, 0);
    track.hover = Look(0, 1, 1);
    upButton.normal = downButton.normal = Look(0, 0, 0);
    upButton.hover = downButton.hover = Look(1, 0, 0);
    upButton.region.autoRepeat = downButton.region.autoRepeat = true;
    m_clipRect = RectFromPositionSize(GetAbsolutePosition(), m_placement.size);
}

void kxGuiWindow::SetPosition(float x, float y)
{
    kxGuiItem::SetPosition(x, y);
    m_clipRect = RectFromPositionSize(GetAbsolutePosition(), m_placement.size);
}

void kxGuiWindow::SetSize(float width, float height)
{
    kxGuiItem::SetSize(width, height);
    m_clipRect = RectFromPositionSize(GetAbsolutePosition(), m_placement.size);
}

// Puts the content back at the top and decides whether the window scrolls, so the window's height
// should be set first. Content that fits is raised to the window's height: 400 in a window of 600
// is stored as 600, which makes the scroll range 0 and turns the step methods into no-ops.
void kxGuiWindow::SetContentSize(float width, float height)
{
    m_contentSize = {width, height};
    m_scrolling = false;
    m_scrollOffset = {};
    m_scrollFraction = 0.0f;
    if (GetHeight() < height)
    {
        m_scrolling = true;
        m_stepCount = height * 0.02f;
    }
    else
    {
        m_contentSize.y = GetHeight();
        m_dragging = false;
    }
}

// Steps and fractions need content taller than the window; otherwise there is nothing to
// scroll (and the fraction would divide by zero).
void kxGuiWindow::ScrollUp()
{
    const float range = m_contentSize.y - GetHeight();
    if (range <= 0.0f)
        return;
    // Offsets are zero or negative, so up means adding. With a range of 400, an offset of -30
    // would become 20 and is held at 0, the top.
    m_scrollOffset.y = std::min(m_scrollOffset.y + kScrollStep, 0.0f);
    m_scrollFraction = std::fabs(m_scrollOffset.y / range);
}

void kxGuiWindow::ScrollDown()
{
    const float range = m_contentSize.y - GetHeight();
    if (range <= 0.0f)
        return;
    // With content 1000 high in a window of 600 the range is 400: a step from -380 would reach
    // -430, stops at -400, and the fraction becomes 1.
    m_scrollOffset.y = std::max(m_scrollOffset.y - kScrollStep, -range);
    m_scrollFraction = std::fabs(m_scrollOffset.y / range);
}

void kxGuiWindow::ScrollToFraction(float fraction)
{
    const float range = m_contentSize.y - GetHeight();
    if (range <= 0.0f)
        return;
    // A drag can ask for less than 0 or more than 1 when the pointer is near an end of the bar;
    // the clamp keeps the offset within the range.
    m_scrollFraction = std::clamp(fraction, 0.0f, 1.0f);
    m_scrollOffset.y = -range * m_scrollFraction;
}

kxFloatRect kxGuiWindow::BarRect(float x, float y, float width, float height) const
{
    const kxVector2 origin = GetAbsolutePosition();
    kxFloatRect rect{origin.x + x, origin.y + y, origin.x + x + width, origin.y + y + height};
    // std::clamp needs its low bound not above its high one, hence the std::max for an inverted
    // clip rectangle. A part wholly outside the clip shrinks to zero height at the nearer edge.
    // Left and right are not limited.
    rect.y0 = std::clamp(rect.y0, m_clipRect.y0, std::max(m_clipRect.y0, m_clipRect.y1));
    rect.y1 = std::clamp(rect.y1, rect.y0, std::max(rect.y0, m_clipRect.y1));
    return rect;
}

kxFloatRect kxGuiWindow::UpButtonRect() const
{
    return BarRect(GetWidth() - m_barWidth, 0.0f, m_barWidth, m_buttonHeight);
}

kxFloatRect kxGuiWindow::DownButtonRect() const
{
    return BarRect(GetWidth() - m_barWidth, GetHeight() - m_buttonHeight, m_barWidth, m_buttonHeight);
}

kxFloatRect kxGuiWindow::TrackRect() const
{
    if (buttonsShown)
        return BarRect(GetWidth() - m_barWidth, m_buttonHeight, m_barWidth, GetHeight() - 2.0f * m_buttonHeight);
    return BarRect(GetWidth() - m_barWidth, 0.0f, m_barWidth, GetHeight());
}

kxFloatRect kxGuiWindow::ThumbRect() const
{
    // Travel is the distance the thumb's top can move. For height 600, thumb 40 and two buttons of
    // 20 it is 520, so a fraction of 0.5 puts the top at 20 + 260 = 280.
    const float travel = GetHeight() - m_thumbSize.y - (buttonsShown ? 2.0f * m_buttonHeight : 0.0f);
    const float top = (buttonsShown ? m_buttonHeight : 0.0f) + travel * m_scrollFraction;
    return BarRect(GetWidth() - m_barWidth, top, m_thumbSize.x, m_thumbSize.y);
}

void kxGuiWindow::Update(const kxGuiContext& context)
{
    if (!m_active || context.IsEmpty() || IsContainerDragging())
        return;
    ProcessKeyBindings(context);
    region.Refresh(m_clipRect);
    if (!m_scrolling)
        return;

    // Only the window on top of the focus stack takes the wheel, so nested windows do not scroll
    // together. A negative motion scrolls up.
    if (context.IsTop(this))
    {
        kxInput* input = GuiInput();
        const float wheel = input != nullptr ? input->GetMouseMotion()[2] : 0.0f;
        if (wheel < 0.0f)
            ScrollUp();
        else if (wheel > 0.0f)
            ScrollDown();
    }

    // Refreshed after the wheel step, because ThumbRect depends on the scroll fraction that step
    // may have changed.
    upButton.region.Refresh(UpButtonRect());
    downButton.region.Refresh(DownButtonRect());
    track.region.Refresh(TrackRect());
    thumb.region.Refresh(ThumbRect());
    // Clearing the flag marks the click as used, so nothing later takes it for a new one.
    if (buttonsShown && upButton.region.clicked)
    {
        upButton.region.clicked = false;
        ScrollUp();
    }
    if (buttonsShown && downButton.region.clicked)
    {
        downButton.region.clicked = false;
        ScrollDown();
    }

    const kxVector2 pointer = GuiPointer();
    const bool down = GuiIsDown(kMouseLeft);
    // A drag ends on release or when the pointer leaves the clip rectangle above or below. Moving
    // sideways off the bar does not end it.
    if (m_dragging && (!down || pointer.y < m_clipRect.y0 || pointer.y >= m_clipRect.y1))
        m_dragging = false;

    // A click on the track starts the drag and at once centres the thumb on the pointer; the
    // thumb's own region is not consulted.
    if ((track.region.clicked || m_dragging) && down)
    {
        m_dragging = true;
        const float buttons = buttonsShown ? m_buttonHeight : 0.0f;
        // The reverse of ThumbRect. With the window's top at 100, height 600, thumb 40 and buttons
        // 20, a pointer at 400 gives 360; less 100 that is 260 of a travel of 520, a fraction of
        // 0.5.
        const float thumbTop = pointer.y - m_thumbSize.y * 0.5f - buttons;
        const float travel = GetHeight() - m_thumbSize.y - 2.0f * buttons;
        // A window too short for the thumb to travel keeps the top in view.
        const float fraction = travel > 0.0f ? (thumbTop - GetAbsolutePosition().y) / travel : 0.0f;
        track.region.clicked = false;
        ScrollToFraction(fraction);
    }
}

kxVector2 kxGuiWindow::PointerPosition()
{
    return GuiPointer();
}

kxFloatRect kxGuiWindow::RowRect(int32_t index, float rowHeight) const
{
    const kxVector2 origin = GetAbsolutePosition();
    // With the origin at 100, an offset of -50 and rows 20 high, row 3 starts at 110. Rows
    // scrolled out of view shrink to zero height at a clip edge, as in BarRect.
    const float top = origin.y + m_scrollOffset.y + rowHeight * static_cast<float>(index);
    kxFloatRect rect{origin.x, top, origin.x + GetWidth() - ScrollBarSpace(), top + rowHeight};
    rect.y0 = std::clamp(rect.y0, m_clipRect.y0, std::max(m_clipRect.y0, m_clipRect.y1));
    rect.y1 = std::clamp(rect.y1, rect.y0, std::max(rect.y0, m_clipRect.y1));
    return rect;
}

void kxGuiWindow::ScrollRowIntoView(int32_t index, int32_t count, float rowHeight)
{
    if (index < 0 || index >= count)
        return;
    // In a window 100 high with rows of 20 and content of 400, row 10 starts at 200. Three steps
    // down bring its top to 50 and its bottom to 70, which fits, and the loop returns.
    for (;;)
    {
        const float top = m_scrollOffset.y + rowHeight * static_cast<float>(index);
        const float before = m_scrollOffset.y;
        if (top < 0.0f)
            ScrollUp();
        else if (top + rowHeight > GetHeight())
            ScrollDown();
        else
            return;
        // A row taller than the window, or no scrolling at all: no step brings it in.
        if (m_scrollOffset.y == before)
            return;
    }
}

kxFloatRect kxGuiWindow::ContainerClip() const
{
    return m_placement.container != nullptr ? m_placement.container->GetClipRect() : kxGuiScreenRect;
}

bool kxGuiWindow::BeginClip()
{
    // The container's clip rectangle has to be current, so a container begins its own clip before
    // its children draw.
    const kxFloatRect outer = ContainerClip();
    const kxVector2 origin = GetAbsolutePosition();
    kxFloatRect clip{origin.x, origin.y, origin.x + GetWidth(), origin.y + GetHeight()};
    clip.x0 = std::clamp(clip.x0, outer.x0, std::max(outer.x0, outer.x1));
    clip.x1 = std::clamp(clip.x1, outer.x0, std::max(outer.x0, outer.x1));
    clip.y0 = std::clamp(clip.y0, outer.y0, std::max(outer.y0, outer.y1));
    clip.y1 = std::clamp(clip.y1, outer.y0, std::max(outer.y0, outer.y1));
    m_clipRect = clip;
    // How much of the window's left and top is hidden. A window at x 90 in a container clipped at
    // 100 has a cut of 10, so its content is drawn from -10 and stays in place on the screen. Both
    // members are stored before the size test, so Update sees them even when this returns false.
    m_clipCut = {clip.x0 - origin.x, clip.y0 - origin.y};
    // The cast drops fractions: a width of 0.9 counts as 0.
    if (static_cast<int32_t>(clip.x1 - clip.x0) <= 0 || static_cast<int32_t>(clip.y1 - clip.y0) <= 0)
        return false;
    SetGuiViewport(clip);
    return true;
}

void kxGuiWindow::EndClip()
{
    SetGuiViewport(ContainerClip());
}

void kxGuiWindow::Render(const kxGuiContext& context)
{
    if (!m_visible || context.IsEmpty())
        return;
    // Positions here are relative to the viewport BeginClip has set, so it must have returned true
    // first.
    const kxVector2 cut = m_clipCut;
    if (fixedBackground)
        look.Render({-cut.x, -cut.y}, m_placement.size);
    else
        look.Render({m_scrollOffset.x - cut.x, m_scrollOffset.y - cut.y}, {GetWidth(), m_contentSize.y});
    if (!m_scrolling)
        return;

    // The parts lie at the window's right edge; the viewport starts at the clip rectangle.
    auto draw = [&](const kxGuiScrollPart& part, float y, float height) {
        part.Render({GetWidth() - m_barWidth - cut.x, y - cut.y}, {m_barWidth, height});
    };
    const float buttons = buttonsShown ? m_buttonHeight : 0.0f;
    draw(track, buttons, GetHeight() - 2.0f * buttons);
    // The same sum as in ThumbRect. Change both together, or the visible thumb and its pointer
    // region drift apart. The thumb is drawn after the track, which would otherwise cover it.
    const float travel = GetHeight() - m_thumbSize.y - 2.0f * buttons;
    draw(thumb, buttons + travel * m_scrollFraction, m_thumbSize.y);
    if (buttonsShown)
    {
        draw(upButton, 0.0f, m_buttonHeight);
        draw(downButton, GetHeight() - m_buttonHeight, m_buttonHeight);
    }
}
