// kxGuiList: a scrolling list of one-line rows (mission lists, host lists), a kxGuiWindow.
//
// While the list holds the focus the arrow keys move the selection (skipping rows that cannot
// be selected, wrapping at the ends); the mouse selects a row by a click or by dragging over
// the rows. Each new selection is reported with kxItemStateChanged {id, row, 0}; a second click
// on the same row soon after with kxItemDoubleClicked (kxGuiDoubleClick). A click on the list takes the focus;
// a press elsewhere gives it back (the selection stays).
//
// Main thread only.
#pragma once

#include "frontend/gui/GuiText.h"
#include "frontend/gui/GuiWindow.h"

#include <vector>

struct kxGuiListRow
{
    kxGuiListRow() = default;
    kxGuiListRow(const kxString& text, kxFont* font, bool selectable);

    kxGuiVisual look; // drawn behind the row only when it has a texture
    kxGuiText label;
    float indent = 10.0f; // carried for the screens
    float extra = 0.0f;
    bool selectable = true;
    kxColour disabledColour; // the label colour with alpha 0.6
    kxColour enabledColour;  // the label colour
};

class kxGuiList : public kxGuiWindow
{
public:
    static constexpr float kClickSoundGap = 0.25f;

    kxGuiList();

    void Update(const kxGuiContext& context) override;
    void Render(const kxGuiContext& context) override;

    // Before row `index`; -1 or past the end appends.
    void InsertRow(const kxGuiListRow& row, int32_t index = -1);
    // The selection follows its row (none when the row goes); nothing for an index past the rows.
    void RemoveRow(int32_t index);
    kxGuiListRow* GetRow(int32_t index);
    int32_t GetRowCount() const { return static_cast<int32_t>(m_rows.size()); }
    int32_t GetSelected() const { return m_selected; }
    void SetRowHeight(float height);
    float GetRowHeight() const { return m_rowHeight; }
    // Sets the selection (wrapped into the rows; negative means none), with the click sound.
    void SetSelected(int32_t index, bool withSound);
    // Selects a selectable row and reports it when it is new; false for a row that cannot be
    // selected.
    bool Select(int32_t index);
    void SelectNext();
    void SelectPrevious();
    void EnsureVisible(int32_t index) { ScrollRowIntoView(index, GetRowCount(), m_rowHeight); }

    kxString clickSound{"click.wav"};
    kxGuiVisual frameLook{kxColour(0.0f, 1.0f, 1.0f, 1.0f)};
    kxGuiVisual selectionLook{kxColour(1.0f, 0.0f, 0.0f, 1.0f)};
    float frameBorder = 2.0f;

private:
    void Step(int32_t direction);
    // The selectable row under the pointer, or -1.
    int32_t RowUnderPointer() const;

    kxGuiDoubleClick m_doubleClick;
    std::vector<kxGuiListRow> m_rows;
    int32_t m_selected = -1;
    float m_rowHeight = 30.0f;
    float m_soundTimer = 1.0f;
};
