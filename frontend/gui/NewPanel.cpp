/*
 * Runs a tree of GUI items under one scroll window. Each pass handles the panel itself first and
 * then walks the children, so nested panels recurse through the same calls. The focus stack in the
 * context is shared by the whole tree: clicks swap its top entry, and a press outside can pop it.
 */
#include "frontend/gui/NewPanel.h"

#include "frontend/gui/GuiServices.h"

kxNewPanel::kxNewPanel()
{
    m_isPanel = true;
}

void kxNewPanel::AddChild(kxGuiItem* item)
{
    if (item == nullptr)
        return;
    m_children.push_back(item);
    item->SetContainer(this);
}

kxGuiItem* kxNewPanel::GetChild(int32_t index) const
{
    if (index < 0 || index >= static_cast<int32_t>(m_children.size()))
        return nullptr;
    return m_children[static_cast<size_t>(index)];
}

void kxNewPanel::SetVisibleAll(bool on)
{
    SetVisible(on);
    for (kxGuiItem* child : m_children)
        child->SetVisible(on);
}

void kxNewPanel::SetActiveAll(bool on)
{
    SetActive(on);
    for (kxGuiItem* child : m_children)
        child->SetActive(on);
}

void kxNewPanel::Update(const kxGuiContext& context)
{
    if (!m_active || context.IsEmpty() || IsContainerDragging())
        return;
    // The base refreshes the region first; the tests below read its flags.
    kxGuiWindow::Update(context);
    // Only the top panel closes itself this way, and the size test keeps the last entry, since an
    // empty stack would stop the whole tree.
    if (region.pressedOutside && context.IsTop(this) && context.Size() > 1)
    {
        context.Pop();
        region.pressedOutside = false;
    }
    if (region.clicked && focusOnClick)
    {
        region.clicked = false;
        MoveFocus(context);
    }
    for (kxGuiItem* child : GetChildren())
        child->Update(context);
}

kxNewPanel* kxNewPanel::FindFocusPanel(const kxVector2& pointer)
{
    // Starts from this panel without testing its own rectangle, so the result is never null. Each
    // round goes down one level and ends when no sub-panel holds the pointer.
    kxNewPanel* found = this;
    for (bool descended = true; descended;)
    {
        descended = false;
        for (kxGuiItem* child : found->m_children)
        {
            auto* panel = child->IsPanel() ? dynamic_cast<kxNewPanel*>(child) : nullptr;
            if (panel != nullptr && RectContainsPoint(panel->GetClipRect(), pointer))
            {
                found = panel;
                descended = true;
                break;
            }
        }
    }
    return found;
}

void kxNewPanel::MoveFocus(const kxGuiContext& context)
{
    kxNewPanel* found = FindFocusPanel(GuiPointer());
    if (context.IsTop(found))
        return;
    // A hovered item above the panels goes first, then the panel that had the focus; an
    // emptied stack stays empty before the push.
    if (!context.IsEmpty() && !context.Top()->IsPanel())
        context.Pop();
    // With root, A and a hovered item on the stack, a click in B pops the item, then A, and pushes
    // B, leaving root and B.
    context.Pop();
    context.Push(found);
}

void kxNewPanel::Animate(const kxGuiContext& context)
{
    if (!m_active || context.IsEmpty())
        return;
    for (kxGuiItem* child : GetChildren())
        if (child->IsActive())
            child->Animate(context);
}

void kxNewPanel::RenderFrame(const kxGuiVisual& frame, float border) const
{
    const kxVector2 draw = GetDrawPosition();
    frame.Render({draw.x - border, draw.y - border}, {GetWidth() + 2.0f * border, GetHeight() + 2.0f * border});
}

void kxNewPanel::Render(const kxGuiContext& context)
{
    if (!m_visible || context.IsEmpty())
        return;
    // Drawn before BeginClip, whose viewport would cut off the border lying outside the window.
    if (frameShown)
        RenderFrame(frameLook, frameBorder);
    // On false the viewport was not moved, so there is nothing for EndClip to undo.
    if (!BeginClip())
        return;
    kxGuiWindow::Render(context);
    for (kxGuiItem* child : GetChildren())
        if (child->IsVisible())
            child->Render(context);
    EndClip();
}
