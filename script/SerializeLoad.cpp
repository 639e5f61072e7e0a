#include "script/SerializeLoad.h"

#include "engine/core/Log.h"
#include "engine/core/StackRoom.h"
#include "engine/files/FileSource.h"
#include "engine/scene/Entity.h"
#include "engine/scene/Scene.h"
#include "script/NodeFactory.h"
#include "script/SerializeSave.h"
#include "script/TriggerMessages.h"

#include <algorithm>

kxSerializeLoad::kxSerializeLoad() : m_noStream(std::make_unique<kxNullStream>(kxString()))
{
    static const bool registered = (RegisterTypeName(kxSerializeLoad_Type()), true);
    (void)registered;
    m_stream = m_noStream.get();
}

kxSerializeLoad::~kxSerializeLoad() = default;

void kxSerializeLoad::RegisterFactory(const NodeFactory& factory)
{
    m_factories.try_emplace(factory.GetClassId(), &factory);
}

bool kxSerializeLoad::ReadFile(const kxString& path, std::vector<int32_t>& roots, uint8_t fullGraph)
{
    std::unique_ptr<kxStream> stream = OpenStream(path);
    return ReadStream(*stream, roots, fullGraph);
}

bool kxSerializeLoad::ReadStream(kxStream& stream, std::vector<int32_t>& roots, uint8_t fullGraph)
{
    m_fullGraph = fullGraph;
    m_indexToId.clear();
    m_nodesRead = 0;
    m_depth = 0;
    m_stop.reset();
    if (!m_scene)
    {
        kxLog::Print("kxSerializeLoad: no scene to read %s into", stream.GetName());
        return false;
    }

    // 1. The header: too short or the wrong magic is not a script at all.
    if (stream.GetSize() < 10 || !ReadKX2Magic(stream))
        return false;
    stream.ReadInt32(); // always 0
    const int32_t format = stream.ReadInt32();
    m_dataVersion = stream.ReadInt32();
    if (stream.Failed())
    {
        stream.Fail(); // a header cut short
        return false;
    }
    if (format != kxScriptFormatVersion)
    {
        kxLog::Print("%s is not a serialisation dump", stream.GetName());
        return false;
    }

    // 2. The roots, and through them every node. A header read takes the first root only: the
    // mission node reads just its settings then, so what follows it cannot be parsed.
    m_stream = &stream;
    const int32_t count = ReadCount(4);
    std::vector<int32_t> rootIds(static_cast<size_t>(fullGraph ? count : std::min(count, 1)), 0);
    for (int32_t& root : rootIds)
        ReadRef(root);

    // 3. A read that came up short without a stop of its own met the end of the file inside a
    // node. Whatever stopped it, the nodes before the stop are kept.
    if (!m_stop && stream.Failed())
        StopReading(kxScriptStopReason::CutShort, stream.GetSize());
    m_stream = m_noStream.get();
    if (m_stop)
    {
        m_stop->nodesRead = m_nodesRead;
        kxLog::Print("%s could be read only in part: at byte %d of its %d bytes %hs; the nodes before it are kept (%d)",
                     stream.GetName(), m_stop->offset, m_stop->fileSize, DescribeScriptStop(*m_stop).c_str(),
                     m_nodesRead);
    }
    roots = std::move(rootIds);
    return true;
}

int32_t kxSerializeLoad::ReadRef(int32_t& slot)
{
    if (Stopped())
        return 0;

    // 1. An index met before names its node.
    const int32_t index = m_stream->ReadInt32();
    if (m_stream->Failed())
        return 0;
    if (const auto known = m_indexToId.find(index); known != m_indexToId.end())
    {
        slot = known->second;
        return slot;
    }

    // 2. A new index: the class id, 0 for no node.
    const int32_t classId = m_stream->ReadInt32();
    if (m_stream->Failed())
        return 0;
    if (classId == 0)
    {
        slot = 0;
        return 0;
    }

    // 3. Without the class's fields the rest of the file cannot be parsed: stop here.
    const auto factory = m_factories.find(classId);
    if (factory == m_factories.end())
    {
        kxLog::Warning("Unknown ClassID while reading %s", m_stream->GetName());
        StopReading(kxScriptStopReason::UnknownKind, m_stream->Tell() - 4);
        return 0;
    }
    if (m_depth >= kMaxDepth)
    {
        StopReading(kxScriptStopReason::TooDeep, m_stream->Tell() - 4);
        return 0;
    }
    if (m_nodesRead >= kMaxNodes)
    {
        StopReading(kxScriptStopReason::TooMany, m_stream->Tell() - 4);
        return 0;
    }

    // 4. The node takes its id before its fields are read, so references back to it resolve.
    const int32_t id = m_scene->NextId();
    std::unique_ptr<kxEntity> created = factory->second->Create();
    if (!created || !m_scene->InsertEntity(created.get(), id))
    {
        // Refused (logged by the scene); its fields cannot be skipped.
        StopReading(kxScriptStopReason::Refused, m_stream->Tell() - 4);
        return 0;
    }
    kxEntity* node = created.release(); // the scene's now
    m_indexToId[index] = id;
    ++m_nodesRead;
    slot = id;

    // 5. Its fields, with the references among them: a chain of links nests as deep as it is
    // long, so each level makes sure of its stack first.
    ++m_depth;
    CallWithStackRoom([&] { node->HandleMessage(kxSerializeLoad_TypeId, this, sizeof(*this), 0); });
    --m_depth;

    if (FindEntityInScene(m_scene, id) == node)
        m_scene->NotifyAdded(node);
    return id;
}

void kxSerializeLoad::ReadString(kxString& text)
{
    text.Clear();
    const int32_t count = ReadCount(1);
    if (count == 0)
        return;
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    m_stream->ReadBytes(bytes.data(), count);
    text.Resize(count);
    for (int32_t k = 0; k < count; ++k)
        text[k] = static_cast<char16_t>(static_cast<int16_t>(static_cast<int8_t>(bytes[static_cast<size_t>(k)])));
}

int32_t kxSerializeLoad::ReadCount(int32_t bytesPerItem)
{
    const int32_t at = m_stream->Tell();
    const int32_t count = m_stream->ReadInt32();
    if (Stopped())
        return 0;
    const int32_t bytesLeft = m_stream->Remaining();
    if (count >= 0 && (bytesPerItem <= 0 || count <= bytesLeft / bytesPerItem))
        return count;
    StopReading(kxScriptStopReason::BadCount, at);
    m_stop->count = count;
    m_stop->bytesLeft = bytesLeft;
    return 0;
}

void kxSerializeLoad::StopReading(kxScriptStopReason reason, int32_t offset)
{
    m_stop = kxScriptStop{reason, offset, m_stream->GetSize()};
    // Whatever the nodes still read comes from the end of the file: zeros and empty lists.
    m_stream->Seek(0, 2);
}

void kxSerializeLoad::ReadColour(kxColour& colour)
{
    colour.r = m_stream->ReadFloat();
    colour.g = m_stream->ReadFloat();
    colour.b = m_stream->ReadFloat();
    colour.a = m_stream->ReadFloat();
}

void kxSerializeLoad::ReadRefList(std::vector<int32_t>& nodeIds)
{
    nodeIds.assign(static_cast<size_t>(ReadCount(4)), 0);
    for (int32_t& id : nodeIds)
        ReadRef(id);
}

std::string DescribeScriptStop(const kxScriptStop& stop)
{
    switch (stop.reason)
    {
    case kxScriptStopReason::UnknownKind:
        return "stands a node of a kind this program does not know (the file is damaged, or was made by a newer "
               "editor)";
    case kxScriptStopReason::TooDeep:
        return "stands a node nested deeper than the " + std::to_string(kxScriptMaxNesting) +
               " levels a mission file may hold (a chain of links longer than that)";
    case kxScriptStopReason::TooMany:
        return "stands a node past the " + std::to_string(kxScriptMaxNodes) +
               " nodes a mission file may hold, and no node after it is made";
    case kxScriptStopReason::BadCount:
        if (stop.count < 0)
            return "stands a count of " + std::to_string(stop.count) + ", and no count is below 0 (the file is damaged)";
        return "stands a count of " + std::to_string(stop.count) + ", more than the " + std::to_string(stop.bytesLeft) +
               " bytes after it hold (the file is damaged or cut short)";
    case kxScriptStopReason::CutShort:
        return "the file ends in the middle of a node (it was cut short)";
    case kxScriptStopReason::Refused:
        return "stands a node the game could not take in";
    }
    return {};
}

kxQuaternion ReadQuaternion(kxStream& stream)
{
    kxQuaternion q;
    q.x = stream.ReadFloat();
    q.y = stream.ReadFloat();
    q.z = stream.ReadFloat();
    q.w = stream.ReadFloat();
    return q;
}
