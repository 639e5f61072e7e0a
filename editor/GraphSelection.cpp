/*
 * Keeps the boxes and links that a view has selected and turns clicks, bands and drags into edits
 * of the document. The box list and the flag inside each box change together, and selecting,
 * clearing or deleting ends by rewriting the shared node list from the box list. Links are
 * remembered as node ids and a kind, and are looked up in the scene again when they are deleted.
 * Boxes are held as plain pointers that the document owns, so a pointer has to leave the list
 * before its box is deleted.
 */
#include "editor/GraphSelection.h"

#include "editor/Document.h"
#include "editor/EditNodeBase.h"
#include "editor/EditorState.h"
#include "engine/net/ServerScene.h"

#include <QApplication>
#include <QMessageBox>

#include <algorithm>

namespace
{

bool IsRoot(CGraphItem* box, CRelationalEditorDoc* document)
{
    // Gives null for a box that is not built on kxEditNodeBase; such a box is the root only if the
    // document names it so.
    auto* node = dynamic_cast<kxEditNodeBase*>(box);
    return (node != nullptr && node->NodeMarker == kxEditNodeBase::kRootMarker) ||
           (document != nullptr && box == document->GetRootBox());
}

} // namespace

CGraphSelection::CGraphSelection()
    : beep([] { QApplication::beep(); }), rootRefused([] {
          QMessageBox::critical(nullptr, QStringLiteral("Error: There must always be a mission node"),
                                QStringLiteral("Root mission node cannot be deleted"));
      })
{
}

std::vector<int32_t> CGraphSelection::SelectedNodeIds() const
{
    std::vector<int32_t> ids;
    for (CGraphItem* box : m_boxes)
        if (box->GetGameNode() != nullptr)
            ids.push_back(box->GetNodeId());
    return ids;
}

void CGraphSelection::PublishSelection()
{
    EditorState().selectedNodes = SelectedNodeIds();
}

void CGraphSelection::SelectBox(CGraphItem* box, bool exclusive)
{
    if (box == nullptr)
        return;
    // A plain click on a box that is already selected leaves the whole selection as it is, so a
    // group can then be dragged by any of its boxes.
    if (std::find(m_boxes.begin(), m_boxes.end(), box) == m_boxes.end())
    {
        if (exclusive)
        {
            m_links.clear();
            ClearSelection();
        }
        m_boxes.push_back(box);
        box->SetSelected(true);
    }
    // Published even when nothing changed here, because another view may have written its own
    // selection to the shared list since.
    PublishSelection();
}

void CGraphSelection::ClearSelection()
{
    for (CGraphItem* box : m_boxes)
        box->SetSelected(false);
    m_boxes.clear();
    PublishSelection();
}

CGraphItem* CGraphSelection::HitBox(int32_t x, int32_t y, bool exclusive)
{
    if (m_document != nullptr)
        for (const auto& box : m_document->Boxes())
            if (box->HitTest(x, y))
            {
                SelectBox(box.get(), exclusive);
                return box.get();
            }
    // A miss empties both selections, whatever exclusive says.
    m_links.clear();
    ClearSelection();
    return nullptr;
}

bool CGraphSelection::HitLinkAt(int32_t x, int32_t y, bool exclusive)
{
    if (m_document != nullptr)
        for (const auto& box : m_document->Boxes())
        {
            int32_t targetId = 0;
            LinkKind kind = Normal;
            if (box->HitLink(m_document->GetNodeScene(), x, y, targetId, kind))
            {
                if (exclusive)
                    m_links.clear();
                m_links.push_back({box->GetNodeId(), targetId, kind});
                return true;
            }
        }
    m_links.clear();
    ClearSelection();
    return false;
}

bool CGraphSelection::ClickSelect(int32_t x, int32_t y, bool exclusive)
{
    if (HitBox(x, y, exclusive) != nullptr)
        return true;
    return HitLinkAt(x, y, exclusive);
}

void CGraphSelection::BandSelect(int32_t left, int32_t top, int32_t right, int32_t bottom, bool exclusive)
{
    if (exclusive)
    {
        m_links.clear();
        ClearSelection();
    }
    if (m_document == nullptr)
        return;
    // Only boxes that lie wholly in the band are taken. They are added with exclusive false, since
    // true would make each box throw out the one before it.
    for (const auto& box : m_document->Boxes())
        if (box->LiesInRect({left, top, right, bottom}, true))
            SelectBox(box.get(), false);
}

void CGraphSelection::MoveSelected(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    for (CGraphItem* box : m_boxes)
        box->Drag(x0, y0, x1, y1);
    if (!m_boxes.empty() && m_document != nullptr && (x0 != x1 || y0 != y1))
        m_document->SetModified(true);
}

void CGraphSelection::LinkFromSelection(int32_t x, int32_t y, LinkKind kind)
{
    // 1. Exactly one source.
    if (m_boxes.size() != 1)
        return;
    // Taken before HitBox, which replaces the selection with the target or, on a miss, empties it.
    CGraphItem* source = m_boxes.front();
    // 2. The target, which becomes the only selection.
    CGraphItem* target = HitBox(x, y, true);
    // 3. Silent refusals.
    if (target == nullptr || target == source || !source->HasLinkKind(kind))
        return;
    // 4. The rules of the two boxes.
    if (!source->CanLinkTo(target, kind) || (!source->NoAcceptCheck() && !target->CanAcceptLink(source, kind)))
    {
        if (beep)
            beep();
        return;
    }
    // 5. Duplicates are refused silently.
    if (!source->IsNewLink(target, kind))
        return;
    // 6.
    source->AddLink(target, kind);
    if (m_document != nullptr)
        m_document->SetModified(true);
}

void CGraphSelection::DeleteSelectedLinks()
{
    if (m_document != nullptr)
        for (const SelectedLink& link : m_links)
        {
            // Either end may have gone since the link was selected; such a link is skipped.
            CGraphItem* source = FindGraphItem(m_document->GetNodeScene(), link.sourceId);
            CGraphItem* target = FindGraphItem(m_document->GetNodeScene(), link.targetId);
            if (source != nullptr && target != nullptr)
            {
                source->RemoveLink(target, LinkKind(link.kind));
                m_document->SetModified(true);
            }
        }
    m_links.clear();
}

void CGraphSelection::DeleteBox(CGraphItem* box)
{
    if (IsRoot(box, m_document))
    {
        if (rootRefused)
            rootRefused();
        return;
    }
    if (m_document == nullptr || !m_document->HasBox(box))
        return;
    // Called while the box still exists and before the document drops it, so no other view is left
    // with its pointer.
    if (beforeDelete)
        beforeDelete(box);
    m_document->DeleteBox(box);
}

void CGraphSelection::DeleteSelectedBoxes()
{
    // The loop needs a copy, because m_boxes is emptied before the first deletion. A refused root
    // box survives, but deselected.
    const std::vector<CGraphItem*> boxes = m_boxes;
    for (CGraphItem* box : boxes)
        box->SetSelected(false);
    m_boxes.clear();
    for (CGraphItem* box : boxes)
        DeleteBox(box);
    PublishSelection();
}

void CGraphSelection::DeleteSelection()
{
    // Links go first: both of their end boxes must still be found, and those may be among the
    // boxes deleted next.
    DeleteSelectedLinks();
    DeleteSelectedBoxes();
}

void CGraphSelection::Forget(CGraphItem* box)
{
    // Only the pointer is dropped; the flag inside the box is left alone because the box is about
    // to go.
    const auto found = std::find(m_boxes.begin(), m_boxes.end(), box);
    if (found != m_boxes.end())
        m_boxes.erase(found);
}
