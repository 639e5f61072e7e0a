/*
 * Runs the clickable button and the captioned picture. On each Update a button compares the
 * pointer with its visible rectangle, pushes itself on the shared focus stack when the pointer
 * enters, pops itself when it leaves, and passes a click to Press. Pictures only read that stack
 * to decide whether to pulse.
 */
#include "frontend/gui/GuiButton.h"

#include "frontend/gui/GuiServices.h"

#include <algorithm>

// Starts well above the gap, so the first hover is heard at once.
float kxGuiButton::hoverSoundTimer = 10.0f;

void kxGuiButton::SetLine(int32_t index, const kxString& text)
{
    if (index < 0 || index >= static_cast<int32_t>(lines.size()))
    {
        lines.emplace_back(text, caption.GetFont());
        return;
    }
    lines[static_cast<size_t>(index)].SetText(text);
}

void kxGuiButton::Update(const kxGuiContext& context)
{
    if (!m_active || IsContainerDragging() || !m_visible)
        return;
    ProcessKeyBindings(context);
    // Read before the push below, so a newly entered button starts to pulse on its next Update.
    const bool top = context.IsTop(this);
    caption.SetPulsing(top);
    region.Refresh(GetVisibleRect());
    if (region.inside)
    {
        if (!top)
        {
            context.Push(this);
            if (!hoverSound.IsEmpty() && hoverSoundTimer > kHoverSoundGap)
            {
                PlayGuiSound(hoverSound);
                hoverSoundTimer = 0.0f;
            }
        }
    }
    else if (top)
    {
        // Popped only while this button is on top, so another item's entry is never removed.
        context.Pop();
    }
    if (region.clicked)
    {
        region.clicked = false;
        Press();
    }
}

void kxGuiButton::Press()
{
    PlayGuiSound(refused ? refusedSound : clickSound);
    SendClicked();
}

void kxGuiButton::Render(const kxGuiContext&)
{
    if (!m_visible)
        return;
    const kxVector2 draw = GetDrawPosition();
    look.Render(draw, m_placement.size);
    if (lines.empty())
    {
        caption.Render(draw);
        return;
    }
    float y = draw.y;
    for (kxGuiText& line : lines)
    {
        const float x = draw.x + GetWidth() * 0.5f - line.GetWidth() * 0.5f;
        line.SetColour(lineColour.r, lineColour.g, lineColour.b, lineColour.a);
        line.Render({x, y});
        // The line step is cut to whole pixels: a font height of 16 gives 20.8, so 20.
        y += static_cast<float>(static_cast<int32_t>(GuiFontHeight(line.GetFont()) * 1.3f));
    }
}

void kxGuiImage::Update(const kxGuiContext& context)
{
    ProcessKeyBindings(context);
    // Pulsing is switched off first and on again only if the top item is linked.
    caption.SetPulsing(false);
    region.Refresh(GetVisibleRect());
    const kxGuiItem* top = context.Top();
    if (top != nullptr && std::find(linkedItems.begin(), linkedItems.end(), top) != linkedItems.end())
        caption.SetPulsing(true);
}

void kxGuiImage::Render(const kxGuiContext&)
{
    if (!m_visible)
        return;
    const kxVector2 draw = GetDrawPosition();
    look.Render(draw, m_placement.size);
    caption.Render(draw);
}
