// kxGuiItem: the base of every item of the front end's GUI toolkit, with its placement, look,
// flags, id and key bindings; kxGuiContext, what the three item operations are given.
//
// A screen owns a tree of items rooted in a kxNewPanel (frontend/gui/NewPanel.h) and a focus
// stack. Once per frame it calls Update (input), Animate (time) and Render (drawing, inside the
// screen's 2-D overlay pass) on the root; panels pass the calls on to their children. Items
// report what the user did with the messages of frontend/gui/GuiMessages.h, sent to their parent
// panel's entity receiver.
//
// Placement: positions are pixels of the 800 x 600 front-end screen, relative to the content
// origin of the container window (a kxGuiWindow); a root has no container. The draw position is
// relative to the container's clip viewport (the overlay's origin while the container draws).
//
// The focus stack decides who hears the keyboard and the wheel: only its top entry gets the
// arrow keys of lists, tables and edit fields, Enter of edit fields and the wheel of windows;
// key bindings fire only while the stack holds exactly one entry (nothing hovered or edited).
//
// The one thing to know: items are value types (screens keep them as members and copy them; a
// copy keeps the id) but the focus stack, panels and images hold raw item pointers: keep items
// that are on a stack or in a panel in storage that does not move. Main thread only.
#pragma once

#include "engine/core/String.h"
#include "engine/math/Math.h"
#include "frontend/gui/GuiVisual.h"

#include <cstdint>
#include <vector>

class kxGuiItem;
class kxGuiWindow;
class kxNewPanel;

using kxGuiFocusStack = std::vector<kxGuiItem*>;

struct kxGuiContext
{
    kxGuiFocusStack* focusStack = nullptr; // last entry = top
    float frameTime = 0.0f;                // seconds; read by Animate

    bool IsEmpty() const { return focusStack == nullptr || focusStack->empty(); }
    size_t Size() const { return focusStack != nullptr ? focusStack->size() : 0; }
    kxGuiItem* Top() const { return IsEmpty() ? nullptr : focusStack->back(); }
    bool IsTop(const kxGuiItem* item) const { return !IsEmpty() && focusStack->back() == item; }
    void Push(kxGuiItem* item) const
    {
        if (focusStack != nullptr)
            focusStack->push_back(item);
    }
    // Drops the top entry; nothing on an empty stack.
    void Pop() const
    {
        if (!IsEmpty())
            focusStack->pop_back();
    }
    // Drops the item's own (topmost) entry wherever it lies.
    void Remove(const kxGuiItem* item) const;
};

struct kxGuiPlacement
{
    kxGuiWindow* container = nullptr;
    kxString name{"undef"};
    kxVector2 position;
    kxVector2 size;
};

struct kxGuiKeyBinding
{
    enum Mode : int32_t
    {
        OnRelease = 0,
        OnPress = 1,
        WhileHeld = 2,
    };
    int32_t mode = OnPress;
    int32_t key = -1; // an input code: DirectInput scan codes, 255 left and 256 right button
    kxString sound;   // a 2-D sound, may be empty
};

class kxGuiItem
{
public:
    kxGuiItem();
    kxGuiItem(const kxGuiItem&) = default;
    kxGuiItem& operator=(const kxGuiItem&) = default;
    virtual ~kxGuiItem() = default;

    // Input; the base runs the key bindings.
    virtual void Update(const kxGuiContext& context);
    virtual void Animate(const kxGuiContext&) {}
    virtual void Render(const kxGuiContext&) {}

    void SetParentPanel(kxNewPanel* panel) { m_parentPanel = panel; }
    kxNewPanel* GetParentPanel() const { return m_parentPanel; }
    bool IsActive() const { return m_active; }
    bool IsInactive() const { return !m_active; }
    void SetActive(bool on) { m_active = on; }
    bool IsVisible() const { return m_visible; }
    bool IsInvisible() const { return !m_visible; }
    void SetVisible(bool on) { m_visible = on; }
    bool IsPanel() const { return m_isPanel; }
    uint32_t GetId() const { return m_id; }

    void AddKeyBinding(int32_t mode, int32_t key, const kxString& sound) { keyBindings.push_back({mode, key, sound}); }

    // --- Placement ---
    const kxVector2& GetPosition() const { return m_placement.position; }
    virtual void SetPosition(float x, float y) { m_placement.position = {x, y}; }
    const kxVector2& GetSize() const { return m_placement.size; }
    virtual void SetSize(float width, float height) { m_placement.size = {width, height}; }
    float GetWidth() const { return m_placement.size.x; }
    float GetHeight() const { return m_placement.size.y; }
    kxGuiWindow* GetContainer() const { return m_placement.container; }
    void SetContainer(kxGuiWindow* container) { m_placement.container = container; }
    const kxString& GetName() const { return m_placement.name; }
    void SetName(const kxString& name) { m_placement.name = name; }
    // Container's absolute position + its scroll offset + own position.
    kxVector2 GetAbsolutePosition() const;
    // Own position + container's scroll offset - container's clip cut.
    kxVector2 GetDrawPosition() const;
    // The absolute rectangle with top and bottom limited to the container's clip rectangle;
    // empty without a container.
    kxFloatRect GetVisibleRect() const;
    // True while the container's scroll thumb is being dragged.
    bool IsContainerDragging() const;

    // HandleMessage on the parent panel's receiver (flag 0); nothing without a parent panel.
    void SendToParent(int32_t typeId, void* payload, int32_t size);
    void SendClicked();
    void SendStateChanged(int32_t index, bool confirmed);
    void SendDoubleClicked();

    kxGuiVisual look;
    std::vector<kxGuiKeyBinding> keyBindings;

protected:
    // Fires the key bindings (see Update).
    void ProcessKeyBindings(const kxGuiContext& context);

    kxGuiPlacement m_placement;
    bool m_active = true;
    bool m_visible = true;
    kxNewPanel* m_parentPanel = nullptr;
    bool m_isPanel = false;
    uint32_t m_id;
};
