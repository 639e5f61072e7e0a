// kxSerializeLoad: the reader of mission script files (".kxScript"), the object graphs of nodes.
//
// A file is "KX2", int32 0, int32 format version 5, int32 data version, int32 root count and
// the root references. A reference is an int32 index; an index seen before names the node
// already made for it, a new one is followed by the int32 class id (0: no node) and the node's
// fields, which the node reads itself when it receives kxSerializeLoad with the reader. So
// shared nodes are made once and cycles read back as cycles. Strings are an int32 count and
// one byte per character, widened with sign extension (bytes 0x80 to 0xFF come back as 0xFF80
// to 0xFFFF). The data version tells the nodes which fields the file holds; every version is
// accepted.
//
// Used by the script loaders (script/NodeFactory.h) and the mission editor: build one reader per
// file, set its scene, register the factories, ReadFile, destroy it. Nodes are created by their
// factories and put into the scene under new ids before their fields are read.
//
// The one thing to know: a damaged file never sizes anything, and never costs what came before
// the damage. Reading stops at the first thing it cannot go past: a class id no factory knows
// (the format has no lengths to skip it by), a count or string length that is negative or larger
// than the bytes left, the end of the file inside a node, a node nested deeper than the writer
// writes, or a node past the most one file may hold. The nodes read before it stay, and GetStop tells the caller where reading
// stopped and why (it is logged as well). Nesting is as deep as the longest chain of links, so
// each level is read with stack room made for it (engine/core/StackRoom.h): any depth the writer
// writes reads back. Main thread only.
#pragma once

#include "engine/core/String.h"
#include "engine/files/Stream.h"
#include "script/SerializeSave.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class kxScene;
class NodeFactory;
struct kxColour;

// Why a read stopped before the end of its file.
enum class kxScriptStopReason
{
    UnknownKind, // a class id no factory knows
    TooDeep,     // a node nested deeper than kxScriptMaxNesting
    TooMany,     // a node past the kxScriptMaxNodes a file may hold
    BadCount,    // a count or string length below 0 or larger than the bytes after it
    CutShort,    // the file ends inside a node
    Refused,     // the scene would not take a node
};

// Where a read stopped, and why.
struct kxScriptStop
{
    kxScriptStopReason reason = kxScriptStopReason::UnknownKind;
    int32_t offset = 0;    // the byte reading stopped at (the class id, the count, the file's end)
    int32_t fileSize = 0;  // -1 when the stream does not know it
    int32_t count = 0;     // BadCount: the count read
    int32_t bytesLeft = 0; // BadCount: the bytes after it
    int32_t nodesRead = 0; // the nodes made before it
};

// What stands at the stop, worded to follow "At byte N of its M bytes ", e.g. "the file ends in
// the middle of a node (it was cut short)".
std::string DescribeScriptStop(const kxScriptStop& stop);

class kxSerializeLoad
{
public:
    // How deep references may nest (each link chain of a script nests one level per node); the
    // writer writes nothing deeper.
    static constexpr int kMaxDepth = kxScriptMaxNesting;
    // How many nodes one file may make; reading stops at the node past them, which is not made.
    static constexpr int kMaxNodes = kxScriptMaxNodes;

    kxSerializeLoad();
    ~kxSerializeLoad();
    kxSerializeLoad(const kxSerializeLoad&) = delete;
    kxSerializeLoad& operator=(const kxSerializeLoad&) = delete;

    void SetScene(kxScene* scene) { m_scene = scene; }
    kxScene* GetScene() const { return m_scene; }
    // The first factory registered for a class id stays.
    void RegisterFactory(const NodeFactory& factory);

    // Reads the file at a data path. fullGraph 0 reads the first root alone and asks the nodes
    // that can to read only their own header fields. On a script, roots becomes the root node ids
    // (0 for a root that made no node) and the answer is true, also when reading stopped part way
    // (GetStop; a root not reached is 0). A missing file, one under 10 bytes or without the magic
    // answers false in silence; a format other than 5 logs "%s is not a serialisation dump"; a
    // header cut short logs "%s contains errors". roots is untouched whenever the answer is false.
    bool ReadFile(const kxString& path, std::vector<int32_t>& roots, uint8_t fullGraph);
    // The same over an open stream (its name stands for the path in messages).
    bool ReadStream(kxStream& stream, std::vector<int32_t>& roots, uint8_t fullGraph);

    // After a read that answered true: whether it stopped before the end of the file, so that
    // only the nodes before the stop were made, and where and why it stopped.
    bool ReadInPart() const { return m_stop.has_value(); }
    const std::optional<kxScriptStop>& GetStop() const { return m_stop; }

    // --- For the nodes' Load ---

    // Reads one node reference, stores the node id in the slot and returns it; 0 for a null
    // reference. Returns 0 and leaves the slot alone when no node can be made (unknown class,
    // damaged file, reading stopped).
    int32_t ReadRef(int32_t& slot);
    // A list written by WriteRefList; its count is bounded by the bytes left.
    void ReadRefList(std::vector<int32_t>& nodeIds);
    // Reads one string.
    void ReadString(kxString& text);
    // Reads four floats r, g, b, a.
    void ReadColour(kxColour& colour);
    // Reads an int32 count of items that each take at least bytesPerItem bytes of the file; a
    // negative count or one the rest of the file cannot hold stops reading there and gives 0.
    int32_t ReadCount(int32_t bytesPerItem);

    kxStream& GetStream() { return *m_stream; }
    int32_t GetDataVersion() const { return m_dataVersion; }
    uint8_t GetFullGraph() const { return m_fullGraph; }

private:
    // Reading goes on to the end of the file, reading zeros, once it stopped; nodes then keep
    // their start values.
    bool Stopped() const { return m_stop.has_value() || m_stream->Failed(); }
    // Stops at offset: notes where and why, and moves to the end of the file.
    void StopReading(kxScriptStopReason reason, int32_t offset);

    std::map<int32_t, const NodeFactory*> m_factories;
    std::map<int32_t, int32_t> m_indexToId;
    uint8_t m_fullGraph = 1;
    kxScene* m_scene = nullptr;
    kxStream* m_stream = nullptr;
    int32_t m_dataVersion = 0;

    // Stands in as the stream outside ReadStream, so nodes never meet a missing stream.
    std::unique_ptr<kxStream> m_noStream;
    int32_t m_nodesRead = 0;
    int m_depth = 0;
    std::optional<kxScriptStop> m_stop;
};

// A quaternion as nodes write it: four little-endian floats x, y, z, w (the counterpart of
// WriteQuaternion).
kxQuaternion ReadQuaternion(kxStream& stream);
