/*
 * Makes edit nodes and hands each out by its game node for the reader or by its box for a tool.
 */
#include "editor/EditNodeFactory.h"

#include "editor/GraphItem.h"
#include "engine/scene/Entity.h"

std::unique_ptr<kxEntity> EditNodeFactory::Create() const
{
    kxEntity* gameNode = nullptr;
    CGraphItem* box = MakeNode(gameNode);
    if (!m_name.IsEmpty())
        box->SetTitle(m_name);
    if (m_document != nullptr)
        m_document->AddReadBox(box);
    // Node and box are one object, so this pointer owns both.
    return std::unique_ptr<kxEntity>(gameNode);
}

std::unique_ptr<CGraphItem> EditNodeFactory::CreateBare() const
{
    kxEntity* gameNode = nullptr;
    std::unique_ptr<CGraphItem> box(MakeNode(gameNode));
    if (!m_name.IsEmpty())
        box->SetTitle(m_name);
    return box;
}
