/*
 * Keeps rows and columns of text, draws them inside a scrolling window and turns mouse and keys
 * into selection, sorting and messages to the owner. Update lets kxGuiWindow go first, then
 * settles focus, arrow keys, header clicks and row clicks in that order, since each step may
 * change the selection or row order the next one reads. Selection is a plain row index, so code
 * that removes or reorders rows has to correct it. Changes to the row count or height must end in
 * RowsChanged, or the scroll range no longer matches the rows.
 */
#include "frontend/gui/GuiTable.h"

#include "engine/core/Format.h"
#include "frontend/gui/GuiKeys.h"
#include "frontend/gui/GuiServices.h"

#include <algorithm>

namespace
{

float CellNumber(const kxGuiTableRow& row, int32_t column)
{
    // A row may hold fewer cells than there are columns; a missing cell sorts as 0.
    if (column < 0 || column >= static_cast<int32_t>(row.cells.size()))
        return 0.0f;
    return row.cells[static_cast<size_t>(column)].label.GetText().ToFloat(0);
}
} // namespace

kxGuiTableRow kxGuiTableRow::FromTexts(const std::vector<kxString>& texts, int32_t key, kxFont* font)
{
    kxGuiTableRow row;
    row.key = key;
    for (const kxString& text : texts)
    {
        kxGuiTableCell cell;
        cell.label = kxGuiText(text, font);
        row.cells.push_back(cell);
    }
    return row;
}

kxGuiTable::kxGuiTable(int32_t columnCount)
{
    for (int32_t i = 0; i < std::max(columnCount, 0); ++i)
    {
        kxGuiTableColumn column;
        column.label.SetText(FormatWide("Header %d", i + 1));
        m_columns.push_back(column);
    }
}

void kxGuiTable::RowsChanged()
{
    // Ten rows at the default height of 30 give a content height of 300.
    SetContentHeight(static_cast<float>(m_rows.size()) * m_rowHeight);
}

void kxGuiTable::AddRow(const kxGuiTableRow& row)
{
    m_rows.push_back(row);
    std::vector<kxGuiTableCell>& cells = m_rows.back().cells;
    // Extra cells are cut from the stored copy, not from the caller's row. A short row stays
    // short, which the drawing loop allows for.
    if (cells.size() > m_columns.size())
        cells.resize(m_columns.size());
    RowsChanged();
}

void kxGuiTable::RemoveRow(int32_t index)
{
    if (index < 0 || index >= GetRowCount())
        return;
    m_rows.erase(m_rows.begin() + index);
    // Rows behind the removed one move up, so the old index could name a different row. The owner
    // gets no message about the lost selection.
    m_selected = -1;
    RowsChanged();
}

void kxGuiTable::RemoveRowByKey(int32_t key)
{
    auto found = std::find_if(m_rows.begin(), m_rows.end(), [key](const kxGuiTableRow& row) { return row.key == key; });
    if (found != m_rows.end())
        RemoveRow(static_cast<int32_t>(found - m_rows.begin()));
}

void kxGuiTable::Clear()
{
    m_rows.clear();
    m_selected = -1;
    RowsChanged();
}

kxGuiTableRow* kxGuiTable::GetRow(int32_t index)
{
    if (index < 0 || index >= GetRowCount())
        return nullptr;
    // The pointer leads into the vector: adding or removing rows can invalidate it, and after a
    // sort it may show another row's contents.
    return &m_rows[static_cast<size_t>(index)];
}

kxGuiTableRow* kxGuiTable::FindRowByKey(int32_t key)
{
    auto found = std::find_if(m_rows.begin(), m_rows.end(), [key](const kxGuiTableRow& row) { return row.key == key; });
    return found != m_rows.end() ? &*found : nullptr;
}

kxGuiTableColumn* kxGuiTable::GetColumn(int32_t index)
{
    if (index < 0 || index >= GetColumnCount())
        return nullptr;
    return &m_columns[static_cast<size_t>(index)];
}

void kxGuiTable::SetRowHeight(float height)
{
    m_rowHeight = height;
    RowsChanged();
}

float kxGuiTable::HeaderHeight() const
{
    return headerShown && !m_columns.empty() ? m_columns.front().height : 0.0f;
}

void kxGuiTable::Step(int32_t direction)
{
    const int32_t count = GetRowCount();
    if (count == 0)
        return;
    // Without a valid selection the walk starts one step before the wanted end. With 5 rows, going
    // down starts at 4 and (4 + 1 + 5) % 5 gives row 0; going up starts at 0 and (0 - 1 + 5) % 5
    // gives row 4.
    int32_t row = m_selected >= 0 && m_selected < count ? m_selected : (direction > 0 ? count - 1 : 0);
    // At most one full round, ending on the starting row. If no row is selectable the selection
    // stays and nothing is sent; if the selected row is the sole selectable one, it is reported
    // again.
    for (int32_t k = 0; k < count; ++k)
    {
        row = (row + direction + count) % count;
        if (m_rows[static_cast<size_t>(row)].selectable)
        {
            m_selected = row;
            SendStateChanged(row, false);
            return;
        }
    }
}

void kxGuiTable::SelectNext()
{
    Step(1);
}

void kxGuiTable::SelectPrevious()
{
    Step(-1);
}

void kxGuiTable::Sort(int32_t column)
{
    // The direction flips even when there is too little to sort. It starts as false, so the first
    // call sorts ascending.
    m_ascending = !m_ascending;
    if (m_rows.size() < 2)
        return;
    // Neighbours are swapped until a pass makes no swap: 3, 1, 2 becomes 1, 2, 3 in the first pass
    // and the second ends the loop. The strict comparison leaves equal numbers in their order and
    // keeps them from swapping forever.
    for (bool swapped = true; swapped;)
    {
        swapped = false;
        for (size_t i = 0; i + 1 < m_rows.size(); ++i)
        {
            const float upper = CellNumber(m_rows[i], column);
            const float lower = CellNumber(m_rows[i + 1], column);
            if (m_ascending ? upper > lower : upper < lower)
            {
                std::swap(m_rows[i], m_rows[i + 1]);
                const int32_t a = static_cast<int32_t>(i), b = a + 1;
                // The selection follows its row through each swap, so no message is needed.
                if (m_selected == a || m_selected == b)
                    m_selected = m_selected == a ? b : a;
                swapped = true;
            }
        }
    }
}

int32_t kxGuiTable::RowUnderPointer() const
{
    return SelectableRowAtPointer(GetRowCount(), m_rowHeight,
                                  [this](int32_t i) { return m_rows[static_cast<size_t>(i)].selectable; });
}

int32_t kxGuiTable::ClickedColumn() const
{
    if (!headerShown || m_columns.empty() || !GuiWasPressed(kMouseLeft))
        return -1;
    // The header stands above the window, where it is drawn: it does not scroll with the rows.
    const kxVector2 origin = GetAbsolutePosition();
    const kxFloatRect outer = ContainerClip();
    const kxVector2 pointer = GuiPointer();
    const float top = origin.y - m_columns.front().height;
    float left = origin.x;
    for (int32_t i = 0; i < GetColumnCount(); ++i)
    {
        const kxGuiTableColumn& column = m_columns[static_cast<size_t>(i)];
        kxFloatRect rect{left, top, left + column.width, top + column.height};
        // Clamping to the container's clip keeps a header scrolled out of view from taking clicks.
        // The max calls keep the upper bound from falling below the lower one, which std::clamp
        // requires.
        rect.y0 = std::clamp(rect.y0, outer.y0, std::max(outer.y0, outer.y1));
        rect.y1 = std::clamp(rect.y1, rect.y0, std::max(rect.y0, outer.y1));
        if (column.sortable && RectContainsPoint(rect, pointer))
            return i;
        left += column.width;
    }
    return -1;
}

void kxGuiTable::Update(const kxGuiContext& context)
{
    if (!m_active || IsContainerDragging())
        return;
    kxGuiWindow::Update(context);

    if (region.clicked && !context.IsTop(this))
        context.Push(this);
    // The flag is consumed here, and the selection is dropped without a state message.
    if (region.pressedOutside && context.IsTop(this))
    {
        context.Pop();
        region.pressedOutside = false;
        m_selected = -1;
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
        // One scroll after both keys is enough, as it goes by the final selection.
        if (moved)
            EnsureVisible(m_selected);
    }

    // Sorting comes before the row lookup, so the row found below belongs to the new order.
    const int32_t column = ClickedColumn();
    if (column >= 0)
        Sort(column);

    // A press on a selectable row selects it, however briefly the button was down; the button
    // held and dragged reports each further row it reaches.
    const int32_t row = RowUnderPointer();
    // A click reports the row even if it is already selected. Holding on row 2 then stays silent
    // until the pointer reaches row 3, which is reported once.
    if (row >= 0 && (region.clicked || (region.held && row != m_selected)))
    {
        m_selected = row;
        SendStateChanged(row, false);
    }

    if (!region.clicked)
        return;
    region.clicked = false;
    // A click off the selectable rows passes -1, which breaks a pending pair. The max keeps the
    // count at the minimum of one that Press expects. The selection message has already gone out,
    // so the owner knows the row when the double click, which carries just the item id, arrives.
    if (m_doubleClick.Press(row, std::max(1, GuiPressCount(kMouseLeft)), GuiClock()))
        SendDoubleClicked();
}

// A cell's text stays in its column: the viewport narrows to the column's left and right
// (relative to the viewport's origin) while the label draws; the caller puts the viewport back.
void kxGuiTable::RenderClipped(kxGuiText& label, const kxFloatRect& viewport, float left, float right,
                               const kxVector2& at)
{
    // For a viewport starting at 100, a column from 50 to 150 gives a clip from 150 to 250, and a
    // label at 50 is drawn at 100 + 50 - 150 = 0. A column starting at -20 is clipped at 100 and
    // its label drawn at -20, so the hidden part stays hidden.
    const kxFloatRect clip{std::max(viewport.x0, viewport.x0 + left), viewport.y0,
                           std::min(viewport.x1, viewport.x0 + right), viewport.y1};
    // A clip narrower or lower than one whole pixel is skipped before the viewport is touched.
    if (static_cast<int32_t>(clip.x1 - clip.x0) <= 0 || static_cast<int32_t>(clip.y1 - clip.y0) <= 0)
        return;
    SetGuiViewport(clip);
    label.Render({viewport.x0 + at.x - clip.x0, at.y});
}

void kxGuiTable::Render(const kxGuiContext& context)
{
    if (!m_visible)
        return;
    const kxVector2 draw = GetDrawPosition();
    // The border lies outside the window on both sides: a width of 200 with a border of 2 gives a
    // frame of 204.
    const kxVector2 frameSize{GetWidth() + 2.0f * frameBorder, GetHeight() + 2.0f * frameBorder};
    frameLook.Render({draw.x - frameBorder, draw.y - frameBorder}, frameSize);
    const float header = HeaderHeight();
    if (header > 0.0f)
    {
        frameLook.Render({draw.x - frameBorder, draw.y - frameBorder - header}, frameSize);
        headerLook.Render({draw.x, draw.y - header}, {GetWidth(), header});
        const kxFloatRect outer = ContainerClip();
        float left = draw.x;
        for (kxGuiTableColumn& column : m_columns)
        {
            RenderClipped(column.label, outer, left, left + column.width,
                          {left + column.labelOffsetX, draw.y - header + column.labelOffsetY});
            left += column.width;
        }
        SetGuiViewport(outer);
    }
    // Frame and header are drawn before this test because they lie outside the window's own clip.
    if (!BeginClip())
        return;
    kxGuiWindow::Render(context);
    const kxVector2 rowSize{GetWidth() - ScrollBarSpace(), m_rowHeight};
    // Positions from here on are relative to m_clipRect, so the part cut from the window's left
    // and top is subtracted from the scroll offset.
    kxVector2 at{m_scrollOffset.x - m_clipCut.x, m_scrollOffset.y - m_clipCut.y};
    for (int32_t i = 0; i < GetRowCount(); ++i, at.y += m_rowHeight)
    {
        kxGuiTableRow& row = m_rows[static_cast<size_t>(i)];
        if (i == m_selected)
            selectionLook.Render(at, rowSize);
        float left = at.x;
        for (size_t c = 0; c < row.cells.size() && c < m_columns.size(); ++c)
        {
            // The last column ends where the scroll bar's space begins, however wide it is set.
            const float right = std::min(left + m_columns[c].width, rowSize.x - m_clipCut.x);
            RenderClipped(row.cells[c].label, m_clipRect, left, right, {left, at.y});
            left += m_columns[c].width;
        }
    }
    // The cells left the viewport narrowed to a column; it goes back to the full clip before the
    // clip ends.
    SetGuiViewport(m_clipRect);
    EndClip();
}
