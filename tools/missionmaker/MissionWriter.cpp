/*
 * Turns a node graph held in memory into script bytes or a file on disk. SaveFile has LayOutBoxes
 * place the nodes that lack an editor box, then Save serialises the graph from the root ids, and
 * the bytes are written out. Boxes and links are read from two unrelated kinds of node, kxTrigger
 * and kxVolumeTrigger, a difference the helpers hide. The layout is stored in the nodes
 * themselves, so a second SaveFile of the same graph keeps the first one's boxes; Save alone adds
 * none.
 */
#include "tools/missionmaker/MissionWriter.h"

#include "script/StartTrigger.h"
#include "script/triggers/VolumeTrigger.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>

namespace missionmaker
{

namespace
{

// The editor box bytes of a node, or null for a node without one.
const uint8_t* NodeBoxOf(kxEntity* node)
{
    if (auto* trigger = dynamic_cast<kxTrigger*>(node))
        return trigger->GetNodeBox();
    if (auto* volume = dynamic_cast<kxVolumeTrigger*>(node))
        return volume->nodeBox;
    return nullptr;
}

void SetNodeBoxOf(kxEntity* node, const uint8_t (&box)[kxTrigger::kNodeBoxSize])
{
    if (auto* trigger = dynamic_cast<kxTrigger*>(node))
        trigger->SetNodeBox(box);
    else if (auto* volume = dynamic_cast<kxVolumeTrigger*>(node))
        std::memcpy(volume->nodeBox, box, sizeof(box));
}

// The nodes a node's links name, as the editor draws them.
std::vector<int32_t> LinkedIds(kxEntity* node)
{
    // A volume trigger's watched and followed nodes count as links here too, so they can set a
    // node's column.
    std::vector<int32_t> ids;
    if (auto* trigger = dynamic_cast<kxTrigger*>(node))
        ids = trigger->GetLinks();
    else if (auto* volume = dynamic_cast<kxVolumeTrigger*>(node))
        for (const auto* list : {&volume->enterLinks, &volume->leaveLinks, &volume->watchNodes, &volume->followNodes})
            ids.insert(ids.end(), list->begin(), list->end());
    return ids;
}

} // namespace

void MissionGraph::LayOutBoxes(const std::vector<int32_t>& roots)
{
    // Breadth first: emplace refuses an id already seen, so a node keeps its shortest distance
    // from a root and looping links still come to an end. Ids the scene does not hold are passed
    // over.
    std::map<int32_t, int> depth;
    std::deque<int32_t> open;
    for (int32_t root : roots)
        if (m_scene.Find(root) && depth.emplace(root, 0).second)
            open.push_back(root);
    int deepest = 0;
    while (!open.empty())
    {
        const int32_t id = open.front();
        open.pop_front();
        for (int32_t linked : LinkedIds(m_scene.Find(id)))
            if (m_scene.Find(linked) && depth.emplace(linked, depth[id] + 1).second)
            {
                deepest = std::max(deepest, depth[id] + 1);
                open.push_back(linked);
            }
    }
    std::map<int, int> rows;
    for (const auto& node : m_nodes)
    {
        const uint8_t* bytes = NodeBoxOf(node.get());
        // One non-zero byte marks a box as set; such a node stays where it is and uses up no row.
        if (bytes == nullptr || std::any_of(bytes, bytes + kxTrigger::kNodeBoxSize, [](uint8_t b) { return b != 0; }))
            continue;
        const auto found = depth.find(node->GetId());
        const int column = found != depth.end() ? found->second : deepest + 1;
        const int row = rows[column]++;
        const bool mission = dynamic_cast<kxStartTrigger*>(node.get()) != nullptr;
        // Left, top, right, bottom: an ordinary node in column 2, row 1 gets 400, 90, 550, 127.
        const int32_t left = 20 + column * 190;
        const int32_t top = 20 + row * 70;
        const int32_t box[4] = {left, top, left + (mission ? 120 : 150), top + (mission ? 60 : 37)};
        uint8_t boxBytes[kxTrigger::kNodeBoxSize];
        std::memcpy(boxBytes, box, sizeof(boxBytes));
        SetNodeBoxOf(node.get(), boxBytes);
    }
}

std::vector<uint8_t> MissionGraph::Save(const std::vector<int32_t>& roots, int32_t dataVersion)
{
    kxMemoryWriteStream stream;
    kxSerializeSave writer;
    writer.SetScene(&m_scene);
    writer.SetDataVersion(dataVersion);
    if (!writer.WriteStream(stream, roots))
        return {}; // nested deeper than a reader takes
    return stream.Bytes();
}

bool MissionGraph::SaveFile(const std::string& hostPath, const std::vector<int32_t>& roots)
{
    LayOutBoxes(roots);
    const std::vector<uint8_t> bytes = Save(roots);
    // Leaving before the file is opened keeps an existing script from being truncated when the
    // graph cannot be saved.
    if (bytes.empty())
        return false;
    const std::filesystem::path path(hostPath);
    std::error_code error;
    // The error is not checked here: without its folder the file fails to open, and the stream's
    // state then makes the result false.
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

} // namespace missionmaker
