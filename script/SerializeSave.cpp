/*
 * Writes the node graph reachable from a set of roots, depth first. WriteStream resets the walk's
 * state and writes the header, then WriteRef sends each new node a save message. The node's
 * handler calls back into WriteRef and the other helpers, so the recursion runs through the nodes
 * themselves. Two refusal marks end the walk early and decide the result.
 */
#include "script/SerializeSave.h"

#include "engine/core/Log.h"
#include "engine/core/StackRoom.h"
#include "engine/scene/Entity.h"
#include "engine/scene/Scene.h"
#include "script/TriggerMessages.h"

kxSerializeSave::kxSerializeSave()
{
    static const bool registered = (RegisterTypeName(kxSerializeSave_Type()), true);
    (void)registered;
    m_stream = &m_noStream;
}

bool kxSerializeSave::WriteFile(const kxString& path, const std::vector<int32_t>& roots)
{
    kxFileWriteStream file(path);
    const bool whole = WriteStream(file, roots);
    // Close comes first so that it also runs after a refused graph.
    return file.Close() && whole;
}

bool kxSerializeSave::WriteRootFile(const kxString& path, int32_t rootId)
{
    return WriteFile(path, std::vector<int32_t>{rootId});
}

bool kxSerializeSave::WriteStream(kxWriteStream& stream, const std::vector<int32_t>& roots)
{
    // Cleared here, not at the end, so HasWritten and the refusal getters answer until the next
    // write.
    m_nodeToIndex.clear();
    m_nextIndex = 0;
    m_depth = 0;
    m_tooDeepNode = 0;
    m_tooMany = false;
    m_stream = &stream;
    WriteKX2Magic(stream);
    stream.WriteInt32(0);
    stream.WriteInt32(kxScriptFormatVersion);
    stream.WriteInt32(m_dataVersion);
    stream.WriteInt32(static_cast<int32_t>(roots.size()));
    for (int32_t root : roots)
        WriteRef(root);
    stream.Flush();
    m_stream = &m_noStream;
    if (m_tooDeepNode != 0)
        kxLog::Print("kxSerializeSave: the links of %s nest deeper than %d nodes (node %d lies deeper); no script "
                     "written",
                     stream.GetPath(), kxScriptMaxNesting, m_tooDeepNode);
    if (m_tooMany)
        kxLog::Print("kxSerializeSave: %s would hold more than %d nodes; no script written", stream.GetPath(),
                     kxScriptMaxNodes);
    return m_tooDeepNode == 0 && !m_tooMany;
}

int32_t kxSerializeSave::WriteRef(int32_t nodeId)
{
    // After a refusal no further node is entered, and the open levels unwind.
    if (m_tooDeepNode != 0 || m_tooMany)
        return nodeId;
    if (const auto known = m_nodeToIndex.find(nodeId); known != m_nodeToIndex.end())
    {
        m_stream->WriteInt32(known->second);
        return nodeId;
    }
    // With roots 7, 0, 7 and a node 7 without links, the indexes written are 0, 1, 0; only the
    // first two are followed by a class id.
    const int32_t index = m_nextIndex++;
    m_stream->WriteInt32(index);

    kxEntity* node = nodeId != 0 ? FindEntityInScene(m_scene, nodeId) : nullptr;
    if (!node)
    {
        m_stream->WriteInt32(0); // no node; the index stays used up
        return nodeId;
    }
    if (m_depth >= kxScriptMaxNesting)
    {
        m_tooDeepNode = nodeId;
        return nodeId;
    }
    // Null references are not in the map, so they don't count, just as in the reader.
    if (int32_t(m_nodeToIndex.size()) >= kxScriptMaxNodes)
    {
        m_tooMany = true;
        return nodeId;
    }
    // Entered before the fields are written, so a link back to this node becomes an index instead
    // of endless nesting.
    m_nodeToIndex[nodeId] = index;
    m_stream->WriteInt32(node->GetTypeId());
    ++m_depth;
    CallWithStackRoom([&] { node->HandleMessage(kxSerializeSave_TypeId, this, sizeof(*this), 0); });
    --m_depth;
    return nodeId;
}

void kxSerializeSave::WriteString(const kxString& text)
{
    m_stream->WriteString(text);
}

void kxSerializeSave::WriteColour(const kxColour& colour)
{
    GetStream().WriteFloat(colour.r);
    GetStream().WriteFloat(colour.g);
    GetStream().WriteFloat(colour.b);
    GetStream().WriteFloat(colour.a);
}

void kxSerializeSave::WriteRefList(const std::vector<int32_t>& nodeIds)
{
    GetStream().WriteInt32(static_cast<int32_t>(nodeIds.size()));
    for (int32_t id : nodeIds)
        WriteRef(id);
}
