// kxNewPanel: a scroll window with child items that is also an entity: it passes Update, Animate
// and Render to its children, draws a frame around itself, can move the focus to the deepest
// sub-panel under a click, and its receiver takes the messages of the items that name it as
// their parent panel (the screen's handlers are bound in a subclass's message map).
//
// A screen is, or holds, a kxNewPanel subclass; it gives each of its items the panel as parent
// panel, adds the items as children and calls the three operations on the root once per frame
// with its focus stack, into which it has pushed the root before the first Update (an empty
// stack keeps the whole tree still and undrawn).
//
// The one thing to know: children are not owned; they are the screen's members and must stay
// where they are while they are children. A child's handler may rebuild the panel, so the
// panel walks a copy of its children list. Main thread only.
#pragma once

#include "engine/scene/Entity.h"
#include "frontend/gui/GuiWindow.h"

#include <vector>

class kxNewPanel : public kxGuiWindow, public kxEntity
{
    KX_ENTITY_CLASS(kxNewPanel, kxEntity)
public:
    kxNewPanel();

    void Update(const kxGuiContext& context) override;
    void Animate(const kxGuiContext& context) override;
    void Render(const kxGuiContext& context) override;
    // Builds the panel's content; nothing in the base.
    virtual void Populate() {}

    // The item's id (the entity's id is kxEntity::GetId).
    uint32_t GetId() const { return kxGuiItem::GetId(); }

    // Appends and makes the panel the item's container (the parent panel is set apart).
    void AddChild(kxGuiItem* item);
    kxGuiItem* GetChild(int32_t index) const;
    std::vector<kxGuiItem*> GetChildren() const { return m_children; }
    // The panel's own flag and each direct child's.
    void SetVisibleAll(bool on);
    void SetActiveAll(bool on);

    // The deepest panel under the pointer, from this one down through the first sub-panel (in
    // list order) whose clip rectangle holds it.
    kxNewPanel* FindFocusPanel(const kxVector2& pointer);

    kxGuiVisual frameLook{kxColour(1.0f, 1.0f, 0.0f, 1.0f)};
    float frameBorder = 2.0f;
    bool focusOnClick = false;

protected:
    // The frame look around the window, in the container's viewport.
    void RenderFrame(const kxGuiVisual& frame, float border) const;

private:
    void MoveFocus(const kxGuiContext& context);

    std::vector<kxGuiItem*> m_children;
};
