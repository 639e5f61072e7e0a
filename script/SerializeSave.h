// kxSerializeSave: the writer of mission script files (".kxScript").
//
// Writes "KX2", int32 0, int32 format version 5, int32 data version (35 unless the caller sets
// another), the root count and the roots. Each node is written once, the first time a reference
// meets it: a fresh index (indexes count up in write order), the node's class id and its fields,
// which the node writes itself when it receives kxSerializeSave with the writer. Later
// references to it are its index alone; a reference to no node (id 0, or an id the scene does
// not hold) is a fresh index and class id 0. Strings are an int32 count and the low byte of
// each character.
//
// Used by the mission editor and the mission tools: build one writer per file, set its scene,
// write, destroy it.
//
// The one thing to know: the writer reads the nodes from the scene by id; a node that is not in
// the scene is written as no node. Each node nests inside the first node that refers to it, so a
// chain of links is written as deep as it is long; every level makes sure of stack room first
// (engine/core/StackRoom.h). Main thread only.
#pragma once

#include "engine/core/String.h"
#include "engine/files/Stream.h"

#include <cstdint>
#include <map>
#include <vector>

class kxScene;
struct kxColour;

// The node field layouts this program writes.
constexpr int32_t kxScriptDataVersion = 35;
// The container format.
constexpr int32_t kxScriptFormatVersion = 5;
// How deep node records may nest: the writer refuses a graph whose chains of first references
// go deeper, so that everything it writes reads back. No mission comes near it.
constexpr int32_t kxScriptMaxNesting = 100000;
// How many nodes one script may hold: the writer refuses a larger graph and the reader a larger
// file, so that what a file holds is loaded, played and ended in moments. A chain as deep as
// the nesting allows holds as many; no mission comes near it.
constexpr int32_t kxScriptMaxNodes = 100000;

class kxSerializeSave
{
public:
    kxSerializeSave();
    kxSerializeSave(const kxSerializeSave&) = delete;
    kxSerializeSave& operator=(const kxSerializeSave&) = delete;

    void SetScene(kxScene* scene) { m_scene = scene; }
    kxScene* GetScene() const { return m_scene; }
    void SetDataVersion(int32_t version) { m_dataVersion = version; }
    int32_t GetDataVersion() const { return m_dataVersion; }

    // Creates the file at a data path; true when it holds the whole graph (a file that could not
    // be created or written whole is logged by the stream).
    bool WriteFile(const kxString& path, const std::vector<int32_t>& roots);
    bool WriteRootFile(const kxString& path, int32_t rootId);
    // The same into an open stream. False, with a log line, when the graph nests deeper than
    // kxScriptMaxNesting or holds more than kxScriptMaxNodes nodes: what the stream holds then
    // is no script and must not be kept.
    bool WriteStream(kxWriteStream& stream, const std::vector<int32_t>& roots);
    // Whether the last write held that node (what its roots reach).
    bool HasWritten(int32_t nodeId) const { return m_nodeToIndex.count(nodeId) != 0; }
    // After a write refused for its depth: the first node that lay deeper than
    // kxScriptMaxNesting (0 when the write was not refused).
    int32_t GetTooDeepNode() const { return m_tooDeepNode; }
    // Whether the last write was refused for the number of its nodes (kxScriptMaxNodes).
    bool WasRefusedForSize() const { return m_tooMany; }

    // --- For the nodes' Save ---

    // Writes one node reference (and, the first time, the node); returns the id.
    int32_t WriteRef(int32_t nodeId);
    // A list of references: its count, then each reference.
    void WriteRefList(const std::vector<int32_t>& nodeIds);
    void WriteString(const kxString& text);
    // Four floats r, g, b, a.
    void WriteColour(const kxColour& colour);

    kxWriteStream& GetStream() { return *m_stream; }

private:
    std::map<int32_t, int32_t> m_nodeToIndex;
    int32_t m_nextIndex = 0;
    kxScene* m_scene = nullptr;
    kxWriteStream* m_stream = nullptr;
    int32_t m_dataVersion = kxScriptDataVersion;
    kxMemoryWriteStream m_noStream;
    int32_t m_depth = 0;
    int32_t m_tooDeepNode = 0;
    bool m_tooMany = false;
};
