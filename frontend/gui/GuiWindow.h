// kxGuiWindow: the GUI toolkit item that holds content: it clips what is drawn inside it to its
// own rectangle (intersected with its container's clip rectangle), scrolls its content
// vertically with a scroll bar (up and down buttons, a track, a draggable thumb) and the mouse
// wheel, and draws a background. Panels (frontend/gui/NewPanel.h), lists and tables are windows.
//
// Scrolling: the offset y runs from -(content height - window height) (the bottom) to 0 (the
// top); a step (button, wheel notch) moves 50 pixels. The clip rectangle is computed by
// BeginClip on every draw and read by the next Update, so a window that was never drawn tests
// the pointer against its own rectangle.
//
// The one thing to know: BeginClip moves the overlay's origin to the clip rectangle's top-left;
// everything between it and EndClip draws relative to that corner (see GetDrawPosition).
// Main thread only.
#pragma once

#include "frontend/gui/GuiItem.h"
#include "frontend/gui/GuiRegion.h"

// One piece of the scroll bar.
struct kxGuiScrollPart
{
    kxGuiRegion region;
    bool showHover = true;
    kxGuiVisual normal;
    kxGuiVisual hover; // over the normal look while the pointer is inside

    void Render(const kxVector2& position, const kxVector2& size) const;
};

class kxGuiWindow : public kxGuiItem
{
public:
    static constexpr float kScrollStep = 50.0f;

    kxGuiWindow();

    void Update(const kxGuiContext& context) override;
    void Render(const kxGuiContext& context) override;

    // The clip rectangle becomes the window's rectangle at once.
    void SetPosition(float x, float y) override;
    void SetSize(float width, float height) override;
    void SetContentSize(float width, float height);
    void SetContentHeight(float height) { SetContentSize(m_contentSize.x, height); }

    void ScrollUp();
    void ScrollDown();
    // Offset y from a fraction 0 (top) .. 1 (bottom).
    void ScrollToFraction(float fraction);

    const kxVector2& GetScrollOffset() const { return m_scrollOffset; }
    float GetScrollFraction() const { return m_scrollFraction; }
    float GetContentHeight() const { return m_contentSize.y; }
    const kxVector2& GetContentSize() const { return m_contentSize; }
    bool IsDragging() const { return m_dragging; }
    bool IsScrolling() const { return m_scrolling; }
    const kxFloatRect& GetClipRect() const { return m_clipRect; }
    const kxVector2& GetClipCut() const { return m_clipCut; }
    // The bar's width while the content is taller than the window, else 0.
    float ScrollBarSpace() const { return m_scrolling ? m_barWidth : 0.0f; }

    // Computes the clip rectangle and sets it as the overlay viewport; false (and nothing
    // changed) when it has no whole pixel of width or height.
    bool BeginClip();
    // The viewport back to the container's clip rectangle (the whole screen without one).
    void EndClip();

    // The scroll-bar pieces' rectangles (screen coordinates), as Update refreshes them.
    kxFloatRect UpButtonRect() const;
    kxFloatRect DownButtonRect() const;
    kxFloatRect TrackRect() const;
    kxFloatRect ThumbRect() const;

    kxGuiRegion region;
    bool fixedBackground = true;
    kxGuiScrollPart thumb, track, upButton, downButton;
    bool buttonsShown = true;
    float dragTolerance = 1.0e9f;
    bool frameShown = true;

protected:
    // Row `index` of rows `rowHeight` high under the window's scroll offset, (width - bar) wide,
    // top and bottom limited to the clip rectangle; screen coordinates.
    kxFloatRect RowRect(int32_t index, float rowHeight) const;
    // Scrolls a step at a time until row `index` (of `count`) lies inside the window; gives up
    // when a step no longer moves the content.
    void ScrollRowIntoView(int32_t index, int32_t count, float rowHeight);
    // The first of `count` rows under the pointer for which `selectable` (index) holds, or -1.
    template <typename Selectable>
    int32_t SelectableRowAtPointer(int32_t count, float rowHeight, Selectable selectable) const
    {
        const kxVector2 pointer = PointerPosition();
        for (int32_t i = 0; i < count; ++i)
            if (selectable(i) && RectContainsPoint(RowRect(i, rowHeight), pointer))
                return i;
        return -1;
    }
    static kxVector2 PointerPosition();
    kxFloatRect ContainerClip() const;
    // The rectangle relative to the window's absolute position, top and bottom limited to the
    // clip rectangle, in screen coordinates.
    kxFloatRect BarRect(float x, float y, float width, float height) const;

    bool m_scrolling = false;
    float m_scrollFraction = 0.0f;
    bool m_dragging = false;
    float m_stepCount = 0.0f;
    kxVector2 m_scrollOffset;
    kxVector2 m_contentSize{800.0f, 600.0f};
    float m_barWidth = 20.0f;
    float m_buttonHeight = 20.0f;
    kxVector2 m_thumbSize{20.0f, 40.0f};
    kxVector2 m_clipCut;
    kxFloatRect m_clipRect;
};
