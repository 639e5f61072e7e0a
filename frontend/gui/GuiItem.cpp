/*
 * Gives GUI items their common behaviour: a unique id, key bindings, positions and messages to the
 * parent panel. The base Update runs the key bindings, which turn key states into messages; these
 * and the click and state helpers all end in SendToParent, which makes sure the message type's
 * name is registered before it calls the panel's HandleMessage. Positions are worked out on demand
 * from the container's current scroll and clip, so nothing here needs refreshing after a scroll.
 * An item without a parent panel sends nothing and fires no bindings.
 */
#include "frontend/gui/GuiItem.h"

#include "frontend/gui/GuiMessages.h"
#include "frontend/gui/GuiServices.h"
#include "frontend/gui/GuiWindow.h"
#include "frontend/gui/NewPanel.h"

#include <algorithm>

namespace
{
// Never reset: ids stay unique for the life of the process.
uint32_t g_nextItemId = 0;

// Each record gets its own instantiation and with it its own static, whose initialiser runs on the
// first call only. The comma expression drops the result of RegisterTypeName and stores true.
template <const TypeRecord& (*Record)()>
void RegisterOnce()
{
    static const bool registered = (RegisterTypeName(Record()), true);
    (void)registered;
}

void RegisterMessageName(int32_t typeId)
{
    switch (typeId)
    {
    case kxItemClicked_TypeId: RegisterOnce<kxItemClicked_Type>(); break;
    case kxItemStateChanged_TypeId: RegisterOnce<kxItemStateChanged_Type>(); break;
    case kxItemDoubleClicked_TypeId: RegisterOnce<kxItemDoubleClicked_Type>(); break;
    case kxKeyUpMessage_TypeId: RegisterOnce<kxKeyUpMessage_Type>(); break;
    case kxKeyDownMessage_TypeId: RegisterOnce<kxKeyDownMessage_Type>(); break;
    case kxKeyPressedMessage_TypeId: RegisterOnce<kxKeyPressedMessage_Type>(); break;
    default: break;
    }
}
} // namespace

void kxGuiContext::Remove(const kxGuiItem* item) const
{
    if (focusStack == nullptr)
        return;
    // Searches from the top, so of the stack {A, B, A} only the last A goes. A reverse iterator's
    // base() lies one element past the one it refers to, hence the std::next before erasing.
    auto found = std::find(focusStack->rbegin(), focusStack->rend(), item);
    if (found != focusStack->rend())
        focusStack->erase(std::next(found).base());
}

kxGuiItem::kxGuiItem() : m_id(g_nextItemId++) {}

void kxGuiItem::Update(const kxGuiContext& context)
{
    ProcessKeyBindings(context);
}

void kxGuiItem::ProcessKeyBindings(const kxGuiContext& context)
{
    // An empty or null stack has size 0 and blocks the bindings too, not only a second entry.
    if (m_parentPanel == nullptr || context.Size() != 1)
        return;
    // The list may change under a handler (a screen rebinding its keys): walk a copy.
    const std::vector<kxGuiKeyBinding> bindings = keyBindings;
    for (const kxGuiKeyBinding& binding : bindings)
    {
        kxKeyMessageData message{m_id, binding.key};
        switch (binding.mode)
        {
        case kxGuiKeyBinding::OnRelease:
            if (GuiWasReleased(binding.key))
            {
                PlayGuiSound(binding.sound);
                SendToParent(kxKeyUpMessage_TypeId, &message, sizeof(message));
            }
            break;
        case kxGuiKeyBinding::OnPress:
            if (GuiWasPressed(binding.key))
            {
                PlayGuiSound(binding.sound);
                SendToParent(kxKeyDownMessage_TypeId, &message, sizeof(message));
            }
            break;
        case kxGuiKeyBinding::WhileHeld:
            if (GuiIsDown(binding.key))
            {
                SendToParent(kxKeyPressedMessage_TypeId, &message, sizeof(message));
                PlayGuiSound(binding.sound);
            }
            break;
        default: break;
        }
    }
}

kxVector2 kxGuiItem::GetAbsolutePosition() const
{
    const kxVector2& own = m_placement.position;
    const kxGuiWindow* container = m_placement.container;
    if (container == nullptr)
        return own;
    const kxVector2 origin = container->GetAbsolutePosition();
    const kxVector2 scroll = container->GetScrollOffset();
    return {origin.x + scroll.x + own.x, origin.y + scroll.y + own.y};
}

// Subtracting the clip cut moves the origin to the visible part of the container: with own y 90,
// scroll -60 and cut 10 the item is drawn at y 20.
kxVector2 kxGuiItem::GetDrawPosition() const
{
    const kxVector2& own = m_placement.position;
    const kxGuiWindow* container = m_placement.container;
    if (container == nullptr)
        return own;
    const kxVector2 scroll = container->GetScrollOffset();
    const kxVector2 cut = container->GetClipCut();
    return {own.x + scroll.x - cut.x, own.y + scroll.y - cut.y};
}

kxFloatRect kxGuiItem::GetVisibleRect() const
{
    const kxGuiWindow* container = m_placement.container;
    if (container == nullptr)
        return {};
    const kxVector2 absolute = GetAbsolutePosition();
    const kxFloatRect& clip = container->GetClipRect();
    kxFloatRect rect{absolute.x, absolute.y, absolute.x + GetWidth(), absolute.y + GetHeight()};
    // The std::max keeps the upper bound from falling below the lower one, which std::clamp
    // requires. With a clip from 100 to 200, an item from 180 to 230 gives 180 to 200, and one
    // from 250 to 280 collapses to 200 to 200. The x range is not clipped.
    rect.y0 = std::clamp(rect.y0, clip.y0, std::max(clip.y0, clip.y1));
    rect.y1 = std::clamp(rect.y1, rect.y0, std::max(rect.y0, clip.y1));
    return rect;
}

bool kxGuiItem::IsContainerDragging() const
{
    return m_placement.container != nullptr && m_placement.container->IsDragging();
}

// The payload is a local variable of the sending method, so a receiver that wants it after
// HandleMessage returns has to copy it.
void kxGuiItem::SendToParent(int32_t typeId, void* payload, int32_t size)
{
    if (m_parentPanel == nullptr)
        return;
    RegisterMessageName(typeId);
    m_parentPanel->HandleMessage(typeId, payload, size, 0);
}

void kxGuiItem::SendClicked()
{
    kxItemClickedData message{m_id};
    SendToParent(kxItemClicked_TypeId, &message, sizeof(message));
}

void kxGuiItem::SendStateChanged(int32_t index, bool confirmed)
{
    kxItemStateChangedData message;
    message.id = m_id;
    message.index = index;
    message.confirmed = confirmed ? 1 : 0;
    SendToParent(kxItemStateChanged_TypeId, &message, sizeof(message));
}

void kxGuiItem::SendDoubleClicked()
{
    kxItemDoubleClickedData message{m_id};
    SendToParent(kxItemDoubleClicked_TypeId, &message, sizeof(message));
}
