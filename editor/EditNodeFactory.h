// EditNodeFactory: makes the edit node of one class, for the file reader and for a palette tool.
//
// The reader (kxSerializeLoad) calls Create for a class id met in a file; a tool press in a view
// calls CreateBare. Because the class id is the GAME class's id while the node made is an edit
// node, a file comes into the editor as editable boxes and still reads in the game with the
// game's own factories. There is one factory per edit class; editor/nodes/EditNodeTable.h makes
// them by class.
//
// The one thing to know: Create hands the new box to the factory's document (which owns it once
// the reader has put the node into the document's scene), so a document must point the
// factories at itself before each read. CreateBare's box belongs to the caller until a view
// places it. Main thread only.
#pragma once

#include "script/NodeFactory.h"

#include <memory>

class CGraphItem;
class kxEntity;

// Where Create puts the boxes it makes (the mission document).
class kxEditNodeSink
{
public:
    virtual ~kxEditNodeSink() = default;
    // A box made for the reader; the reader puts its game node into the sink's scene next.
    virtual void AddReadBox(CGraphItem* box) = 0;
};

class EditNodeFactory : public NodeFactory
{
public:
    explicit EditNodeFactory(const TypeRecord& gameType) : NodeFactory(gameType) {}

    // A new node for the reader: titled with the factory's name when it has one, its box handed
    // to the document; answers its game node.
    std::unique_ptr<kxEntity> Create() const override;
    // A new node for a tool, titled with the factory's name when it has one, in no document.
    std::unique_ptr<CGraphItem> CreateBare() const;

    void SetDocument(kxEditNodeSink* document) { m_document = document; }
    kxEditNodeSink* GetDocument() const { return m_document; }
    void SetName(const kxString& name) { m_name = name; }
    const kxString& GetName() const { return m_name; }

protected:
    // A new node of the class: its box and its game node are one object.
    virtual CGraphItem* MakeNode(kxEntity*& gameNode) const = 0;

private:
    kxEditNodeSink* m_document = nullptr;
    kxString m_name;
};

template <typename EditClass>
class kxEditNodeFactoryOf : public EditNodeFactory
{
public:
    kxEditNodeFactoryOf() : EditNodeFactory(EditClass::GameClass::Type()) {}

protected:
    CGraphItem* MakeNode(kxEntity*& gameNode) const override
    {
        auto* node = new EditClass();
        gameNode = node->GetGameNode();
        return node;
    }
};
