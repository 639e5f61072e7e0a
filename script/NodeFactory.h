// NodeFactory and the node factory table: which node classes a mission script may name, and the
// loaders that read scripts into the running game.
//
// The table lists every node class the game reads from a script, in one fixed order (the order
// in which readers get the factories); BuildNodeFactoryTable fills it once. A factory makes one
// node of its class; its class id is the class's type id, the id scripts store.
// Three loaders use the table: the script game's (kxScriptLoader below, for
// kxScriptGame::LoadScript), LoadScriptIntoGame (a header read for the mission list) and
// LoadLinkedScript (a further script started at once, for the script-link node).
//
// The one thing to know: every slot of the fixed order has its class's factory
// (NodeFactory.cpp); a script naming a class outside the table meets "Unknown ClassID". The
// table lives until the program ends. Main thread only.
#pragma once

#include "engine/core/String.h"
#include "engine/core/TypeRecord.h"
#include "world/game/MissionScripts.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class kxEntity;
class kxScene;
class kxSerializeLoad;

class NodeFactory
{
public:
    explicit NodeFactory(const TypeRecord& type) : m_classId(type.id), m_className(type.name) {}
    virtual ~NodeFactory() = default;

    // A new node of the class, outside any scene.
    virtual std::unique_ptr<kxEntity> Create() const = 0;

    int32_t GetClassId() const { return m_classId; }
    const kxString& GetClassName() const { return m_className; }

private:
    int32_t m_classId;
    kxString m_className;
};

template <typename Node>
class kxNodeFactoryOf : public NodeFactory
{
public:
    kxNodeFactoryOf() : NodeFactory(Node::Type()) {}
    std::unique_ptr<kxEntity> Create() const override { return std::make_unique<Node>(); }
};

// The class names of the table's 59 slots, in the table's order.
std::span<const char* const> NodeFactoryTableOrder();
// The factories built (empty before BuildNodeFactoryTable).
const std::vector<std::unique_ptr<NodeFactory>>& GetNodeFactoryTable();
// Fills the table when it is empty (and registers the node records that travel over the
// network); does nothing when it holds entries.
void BuildNodeFactoryTable();
// Builds the table and prepares a reader for the scene with every factory, in table order.
void SetUpScriptReader(kxSerializeLoad& reader, kxScene* scene);

// The header of a mission (full graph 0) read into the game scene: the root ids, the first being
// the mission node with its settings. Nothing for a missing file. The caller deletes the nodes.
std::vector<int32_t> LoadScriptIntoGame(const kxString& path);
// Reads a further script into the game scene and triggers its roots (sender 0), marking the
// mission as played when its mission node allows starting. Nothing for a missing file.
void LoadLinkedScript(const kxString& path);

// What the script game reads its missions with.
class kxScriptLoader : public kxMissionScripts
{
public:
    void BuildNodeFactoryTable() override;
    void ReadScript(kxScene& scene, const kxString& path, std::vector<int32_t>& rootIds) override;
};
