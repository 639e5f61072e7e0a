// CGraphSelection: which boxes and links a mission view has selected, and the edits that follow
// from the selection: clicking, rubber-band selection, moving, linking with the link rules, and
// deleting.
//
// Every view owns one, bound to its document. Coordinates are logical; exclusive is true for a
// plain click and false with Ctrl. After every change of the box selection the process-wide
// selected-node list (editor/EditorState.h) is rebuilt from it, so the game screen places the
// nodes selected last, whichever view that was.
//
// The one thing to know: the first box in the document's order wins a hit, although later boxes
// are drawn over it; and the mission root (marker 4, or the document's root box) is never
// deleted. Main thread only.
#pragma once

#include "editor/GraphItem.h"

#include <functional>
#include <vector>

class CRelationalEditorDoc;
class QWidget;

class CGraphSelection
{
public:
    CGraphSelection();

    void SetDocument(CRelationalEditorDoc* document) { m_document = document; }
    CRelationalEditorDoc* GetDocument() const { return m_document; }

    CGraphItem* HitBox(int32_t x, int32_t y, bool exclusive);
    void SelectBox(CGraphItem* box, bool exclusive);
    void ClearSelection();
    bool HitLinkAt(int32_t x, int32_t y, bool exclusive);
    bool ClickSelect(int32_t x, int32_t y, bool exclusive);
    void BandSelect(int32_t left, int32_t top, int32_t right, int32_t bottom, bool exclusive);
    void MoveSelected(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    // A link of the kind from the one selected box to the box at (x, y), by the link rules.
    void LinkFromSelection(int32_t x, int32_t y, LinkKind kind);
    void DeleteBox(CGraphItem* box);
    void DeleteSelectedBoxes();
    void DeleteSelectedLinks();
    void DeleteSelection();
    // Drops a box that another view deleted.
    void Forget(CGraphItem* box);

    const std::vector<CGraphItem*>& SelectedBoxes() const { return m_boxes; }
    const std::vector<SelectedLink>& SelectedLinks() const { return m_links; }
    // The node ids of the selected boxes, in selection order.
    std::vector<int32_t> SelectedNodeIds() const;

    // How a refused link and a refused deletion are told (a beep and a message box by default;
    // tests count them).
    std::function<void()> beep;
    std::function<void()> rootRefused;
    // Told of every box about to be deleted (the other views of the document forget it).
    std::function<void(CGraphItem*)> beforeDelete;

private:
    void PublishSelection();

    std::vector<CGraphItem*> m_boxes;
    std::vector<SelectedLink> m_links;
    CRelationalEditorDoc* m_document = nullptr;
};
