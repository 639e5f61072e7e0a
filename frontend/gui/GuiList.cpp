/*
 * Keeps a column of equally high rows with at most one selected, and turns keys and pointer input
 * into selection changes. Arrow keys go through Step and Select, which skip unselectable rows; the
 * pointer path in Update picks a row with RowUnderPointer and calls SetSelected directly.
 * SetSelected only stores the index and plays the sound, so its callers send the state message
 * themselves. Changes to the rows or their height also update the content height the window
 * scrolls by.
 */
#include "frontend/gui/GuiList.h"

#include "frontend/gui/GuiKeys.h"
#include "frontend/gui/GuiServices.h"

#include <algorithm>

namespace
{

// The remainder takes the sign of the dividend, so -1 % 5 is -1 and needs the count added to
// become 4. The count must not be zero; Select returns early for an empty list.
int32_t Wrap(int32_t index, int32_t count)
{
    const int32_t wrapped = index % count;
    return wrapped < 0 ? wrapped + count : wrapped;
}
} // namespace

kxGuiListRow::kxGuiListRow(const kxString& text, kxFont* font, bool selectable_)
    : label(text, font), selectable(selectable_)
{
    enabledColour = label.GetBaseColour();
    disabledColour = enabledColour;
    disabledColour.a = 0.6f;
}

kxGuiList::kxGuiList() = default;

void kxGuiList::InsertRow(const kxGuiListRow& row, int32_t index)
{
    if (index < 0 || index >= GetRowCount())
        m_rows.push_back(row);
    else
        m_rows.insert(m_rows.begin() + index, row);
    SetContentHeight(static_cast<float>(m_rows.size()) * m_rowHeight);
}

// Removing row 2 while row 4 is selected moves the selection to 3, the same row's new index. No
// message is sent, even when the selection is lost.
void kxGuiList::RemoveRow(int32_t index)
{
    if (index < 0 || index >= GetRowCount())
        return;
    m_rows.erase(m_rows.begin() + index);
    if (m_selected == index)
        m_selected = -1;
    else if (m_selected > index)
        --m_selected;
    SetContentHeight(static_cast<float>(m_rows.size()) * m_rowHeight);
}

// The pointer goes into the vector's storage, so inserting or removing rows can invalidate it;
// fetch it again afterwards.
kxGuiListRow* kxGuiList::GetRow(int32_t index)
{
    if (index < 0 || index >= GetRowCount())
        return nullptr;
    return &m_rows[static_cast<size_t>(index)];
}

void kxGuiList::SetRowHeight(float height)
{
    m_rowHeight = height;
    SetContentHeight(static_cast<float>(m_rows.size()) * m_rowHeight);
}

// With 5 rows, index 7 becomes 2; a negative index is stored unchanged. The sound plays only for a
// changed index and when more than kClickSoundGap seconds have built up since the last one, which
// keeps a quick drag over many rows from playing it for each.
void kxGuiList::SetSelected(int32_t index, bool withSound)
{
    if (!m_rows.empty() && index >= 0)
        index %= GetRowCount();
    if (withSound && !clickSound.IsEmpty() && m_active && m_visible && index != m_selected &&
        m_soundTimer > kClickSoundGap)
    {
        PlayGuiSound(clickSound);
        m_soundTimer = 0.0f;
    }
    m_selected = index;
}

// True means the search can stop, not that the selection changed: an empty list and an already
// selected row also return true, without a message.
bool kxGuiList::Select(int32_t index)
{
    if (m_rows.empty())
    {
        m_selected = -1;
        return true;
    }
    index = Wrap(index, GetRowCount());
    if (!m_rows[static_cast<size_t>(index)].selectable)
        return false;
    if (index != m_selected)
    {
        SetSelected(index, true);
        SendStateChanged(index, false);
    }
    return true;
}

void kxGuiList::Step(int32_t direction)
{
    const int32_t count = GetRowCount();
    if (count == 0)
    {
        m_selected = -1;
        return;
    }
    // Without a selection the walk starts just outside the end it walks from.
    const int32_t from = m_selected >= 0 ? m_selected : (direction > 0 ? -1 : count);
    // Going up to count lets the walk come back to its starting row, so a lone selectable row is
    // found again and stays selected. With 5 rows and no selection, stepping back starts from 5
    // and tries 4 first.
    for (int32_t k = 1; k <= count; ++k)
        if (Select(from + direction * k))
            break;
    EnsureVisible(m_selected);
}

void kxGuiList::SelectNext()
{
    Step(1);
}

void kxGuiList::SelectPrevious()
{
    Step(-1);
}

int32_t kxGuiList::RowUnderPointer() const
{
    return SelectableRowAtPointer(GetRowCount(), m_rowHeight,
                                  [this](int32_t i) { return m_rows[static_cast<size_t>(i)].selectable; });
}

void kxGuiList::Update(const kxGuiContext& context)
{
    if (!m_active || IsContainerDragging())
        return;
    kxGuiWindow::Update(context);
    m_soundTimer += context.frameTime;

    // Pop drops whatever lies on top, so the list must check that it is the top entry before
    // giving the focus back.
    if (region.pressedOutside && context.IsTop(this))
    {
        context.Pop();
        region.pressedOutside = false;
    }
    if (context.IsTop(this))
    {
        bool moved = false;
        if (GuiIsPressedRepeat(kUp, kRepeatDelay, kRepeatInterval))
        {
            SelectPrevious();
            moved = true;
        }
        if (GuiIsPressedRepeat(kDown, kRepeatDelay, kRepeatInterval))
        {
            SelectNext();
            moved = true;
        }
        if (moved)
            EnsureVisible(m_selected);
    }

    // A click selects the row under it and reports it; dragging with the button held reports
    // each further row it selects.
    const int32_t row = RowUnderPointer();
    // A click reports its row even if that row was already selected, while the drag branch below
    // reports only a change. The selection is stored first, so a handler that asks the list
    // already sees the new row.
    if (row >= 0 && region.clicked)
    {
        SetSelected(row, true);
        SendStateChanged(row, false);
    }
    else if (row >= 0 && region.held && row != m_selected)
    {
        SetSelected(row, true);
        SendStateChanged(row, false);
    }

    // A click that hits no selectable row still gets past this point and takes the focus.
    if (!region.clicked)
        return;
    region.clicked = false;
    if (!context.IsTop(this))
        context.Push(this);
    if (m_doubleClick.Press(row, std::max(1, GuiPressCount(kMouseLeft)), GuiClock()))
        SendDoubleClicked();
}

void kxGuiList::Render(const kxGuiContext& context)
{
    if (!m_visible)
        return;
    const kxVector2 draw = GetDrawPosition();
    // The frame is drawn before clipping starts because it reaches outside the list: with a border
    // of 2, a list 200 wide gets a frame 204 wide, starting 2 pixels further left.
    if (frameShown)
        frameLook.Render({draw.x - frameBorder, draw.y - frameBorder},
                         {GetWidth() + 2.0f * frameBorder, GetHeight() + 2.0f * frameBorder});
    if (!BeginClip())
        return;
    kxGuiWindow::Render(context);
    const kxVector2 rowSize{GetWidth() - ScrollBarSpace(), m_rowHeight};
    // Inside the clip, rows are placed relative to the list's own visible area, so its position is
    // left out and only its scroll and cut count.
    kxVector2 at{m_scrollOffset.x - m_clipCut.x, m_scrollOffset.y - m_clipCut.y};
    for (int32_t i = 0; i < GetRowCount(); ++i, at.y += m_rowHeight)
    {
        kxGuiListRow& row = m_rows[static_cast<size_t>(i)];
        if (i == m_selected)
            selectionLook.Render(at, rowSize);
        if (row.look.GetTexture() != nullptr)
            row.look.Render(at, rowSize);
        row.label.Render(at);
        const kxColour& colour = row.selectable ? row.enabledColour : row.disabledColour;
        row.label.SetColour(colour.r, colour.g, colour.b, colour.a);
    }
    EndClip();
}
