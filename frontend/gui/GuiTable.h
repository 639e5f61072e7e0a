// kxGuiTable: a scrolling table with a header row of columns (player lists, high scores), a
// kxGuiWindow.
//
// Rows carry a key (the screen's identifier, e.g. a player id) and one cell per column. The
// arrow keys walk the selection while the table holds the focus; the left button held over a
// selectable row selects it; each new selection is reported with kxItemStateChanged {id, row,
// 0}, a second click on the same row soon after with kxItemDoubleClicked (kxGuiDoubleClick). A press outside a
// focused table gives the focus back and clears the selection. A click on a sortable column's
// header sorts the rows by the numbers in that column, in the opposite direction each time.
//
// The one thing to know: the header row lies above the window's rectangle (the first column's
// height), outside the window's clip. Main thread only.
#pragma once

#include "frontend/gui/GuiText.h"
#include "frontend/gui/GuiWindow.h"

#include <cstdint>
#include <vector>

struct kxGuiTableCell
{
    kxGuiVisual look{kxColour(0.75f, 0.75f, 0.75f, 1.0f)};
    kxGuiText label;
    float x = 0.0f, y = 0.0f; // carried for the screens
};

struct kxGuiTableRow
{
    std::vector<kxGuiTableCell> cells; // one per column
    bool selectable = true;
    int32_t key = 0;

    // The row with cells of these texts (in the front end's default font).
    static kxGuiTableRow FromTexts(const std::vector<kxString>& texts, int32_t key = 0, kxFont* font = nullptr);
};

struct kxGuiTableColumn
{
    kxGuiVisual look{kxColour(0.0f, 1.0f, 1.0f, 1.0f)};
    kxGuiText label;
    float labelOffsetX = 0.0f, labelOffsetY = 0.0f;
    float width = 100.0f;
    float height = 20.0f;
    bool sortable = false;
};

class kxGuiTable : public kxGuiWindow
{
public:

    explicit kxGuiTable(int32_t columnCount = 2);

    void Update(const kxGuiContext& context) override;
    void Render(const kxGuiContext& context) override;

    // Cells past the column count are dropped.
    void AddRow(const kxGuiTableRow& row);
    void RemoveRow(int32_t index);
    // The first row with the key; nothing when there is none.
    void RemoveRowByKey(int32_t key);
    void Clear();
    kxGuiTableRow* GetRow(int32_t index);
    kxGuiTableRow* FindRowByKey(int32_t key);
    kxGuiTableColumn* GetColumn(int32_t index);
    int32_t GetRowCount() const { return static_cast<int32_t>(m_rows.size()); }
    int32_t GetColumnCount() const { return static_cast<int32_t>(m_columns.size()); }
    int32_t GetSelected() const { return m_selected; }
    void SetSelected(int32_t index) { m_selected = index; }
    void SetRowHeight(float height);
    void SelectNext();
    void SelectPrevious();
    void EnsureVisible(int32_t index) { ScrollRowIntoView(index, GetRowCount(), m_rowHeight); }
    // By the numbers at the start of the column's cell texts (0 for none), ascending and
    // descending in turn; the selection stays on its row.
    void Sort(int32_t column);
    // The header's height: the first column's, 0 without columns or with the header hidden.
    float HeaderHeight() const;

    kxGuiVisual frameLook{kxColour(1.0f, 0.0f, 1.0f, 1.0f)};
    kxGuiVisual selectionLook{kxColour(1.0f, 0.0f, 0.0f, 1.0f)};
    kxGuiVisual headerLook{kxColour(0.75f, 0.75f, 0.75f, 1.0f)};
    float frameBorder = 2.0f;
    bool headerShown = true;

private:
    static void RenderClipped(kxGuiText& label, const kxFloatRect& viewport, float left, float right,
                              const kxVector2& at);
    void Step(int32_t direction);
    void RowsChanged();
    int32_t RowUnderPointer() const;
    // The sortable column whose header the left button went down on this frame, or -1.
    int32_t ClickedColumn() const;

    kxGuiDoubleClick m_doubleClick;
    bool m_ascending = false;
    std::vector<kxGuiTableRow> m_rows;
    std::vector<kxGuiTableColumn> m_columns;
    int32_t m_selected = -1;
    float m_rowHeight = 30.0f;
};
