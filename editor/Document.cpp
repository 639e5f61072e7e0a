#include "editor/Document.h"

#include "editor/EditorState.h"
#include "editor/GraphLimits.h"
#include "editor/ToolTable.h"
#include "editor/nodes/mission/EditMission.h"
#include "engine/Engine.h"
#include "engine/core/Log.h"
#include "engine/net/ServerScene.h"
#include "engine/files/FileSource.h"
#include "engine/files/PathResolver.h"
#include "engine/files/ReplacingFileWriteStream.h"
#include "engine/files/Stream.h"
#include "script/SerializeLoad.h"
#include "script/SerializeSave.h"
#include "world/game/GameScreen.h"

#include <algorithm>
#include <filesystem>

namespace
{

// The documents alive, in the order they were made.
std::vector<CRelationalEditorDoc*>& LiveDocuments()
{
    static std::vector<CRelationalEditorDoc*> documents;
    return documents;
}

// The file dialogs of a nested editor may have moved the working folder off the game's.
void RestoreGameFolder()
{
    if (kxGameScreen::Get() != nullptr)
        kxEngine::Get().RestoreWorkingDirectory();
}

} // namespace

CRelationalEditorDoc::CRelationalEditorDoc() : m_scene(std::make_unique<kxServerScene>())
{
    EditorState().currentScene = m_scene.get();
    LiveDocuments().push_back(this);
}

CRelationalEditorDoc::~CRelationalEditorDoc()
{
    std::erase(LiveDocuments(), this);
    if (EditorState().currentScene == m_scene.get())
    {
        EditorState().currentScene = nullptr;
        EditorState().selectedNodes.clear();
    }
    // The nodes leave the scene with their boxes (a deleted entity detaches itself).
    m_root = nullptr;
    m_boxes.clear();
}

void MarkNodeSceneEdited(const kxScene* scene)
{
    for (CRelationalEditorDoc* document : LiveDocuments())
        if (scene != nullptr && document->GetNodeScene() == scene)
            document->SetModified(true);
}

void CRelationalEditorDoc::SetModified(bool modified)
{
    if (m_modified == modified)
        return;
    m_modified = modified;
    if (modifiedChanged)
        modifiedChanged();
}

kxScene* CRelationalEditorDoc::GetNodeScene()
{
    return m_scene.get();
}

void CRelationalEditorDoc::AddBox(std::unique_ptr<CGraphItem> box)
{
    m_scene->AddEntity(box->GetGameNode());
    m_boxes.push_back(std::move(box));
}

bool CRelationalEditorDoc::OnNewDocument()
{
    auto root = std::make_unique<kxEditMission>();
    const GraphSize size = root->GetSize();
    root->SetRect(100, 100, 100 + size.width, 100 + size.height);
    m_root = root.get();
    AddBox(std::move(root));
    SetModified(false);
    return true;
}

void CRelationalEditorDoc::AddReadBox(CGraphItem* box)
{
    m_readBoxes.push_back(box);
}

bool CRelationalEditorDoc::OnOpenDocument(const std::string& hostPath)
{
    RestoreGameFolder();
    kxFileStream stream(kxString::FromUtf8(hostPath), hostPath);
    if (!stream.IsOpen() || !ReadMission(stream))
    {
        kxLog::Print("%hs holds no mission", hostPath.c_str());
        return false;
    }
    m_path = hostPath;
    if (m_partialRead)
        m_partialRead->path = m_path;
    return true;
}

bool CRelationalEditorDoc::OnOpenDataPath(const kxString& path)
{
    std::unique_ptr<kxStream> stream = OpenStream(path);
    if (!stream || !ReadMission(*stream))
    {
        kxLog::Print("%s holds no mission", path.CStr());
        return false;
    }
    m_path = kxPathResolver(GetDataRoot()).ResolveExisting(path.ToUtf8());
    if (m_partialRead)
        m_partialRead->path = m_path;
    return true;
}

bool CRelationalEditorDoc::ReadMission(kxStream& stream)
{
    // Every tool's factory makes its boxes for this document; the root has a factory of its own.
    BuildToolTable();
    kxEditNodeFactoryOf<kxEditMission> missionFactory;
    missionFactory.SetDocument(this);
    kxSerializeLoad reader;
    reader.SetScene(m_scene.get());
    for (ToolEntry& entry : GetToolTable())
        if (entry.factory != nullptr)
        {
            entry.factory->SetDocument(this);
            reader.RegisterFactory(*entry.factory);
        }
    reader.RegisterFactory(missionFactory);

    std::vector<int32_t> roots;
    m_readBoxes.clear();
    const bool read = reader.ReadStream(stream, roots, 1);
    // A damaged file's nodes were deleted by the reader; a good one's are the document's now.
    // The document's scene is fresh, so every node the reader made took its place in it. A box
    // whose sides the file gives in the wrong order (right left of left, bottom above top) is
    // put right side round, as a resized box is.
    if (read)
        for (CGraphItem* box : m_readBoxes)
        {
            const GraphRect rect = box->GetRect();
            const GraphRect round = RightSideRound(rect);
            if (!(round == rect))
                box->SetRect(round.left, round.top, round.right, round.bottom);
            m_boxes.emplace_back(box);
        }
    m_readBoxes.clear();

    m_partialRead.reset();
    if (read && reader.ReadInPart())
        m_partialRead = PartialRead{{}, *reader.GetStop(), m_boxes.size()};
    m_root = read && !roots.empty() ? FindGraphItem(m_scene.get(), roots.front()) : nullptr;
    if (m_root == nullptr)
    {
        // A file without a root leaves nothing to edit.
        m_boxes.clear();
        return false;
    }
    m_furtherRoots.assign(roots.begin() + 1, roots.end());
    SetModified(false);
    return true;
}

bool CRelationalEditorDoc::WouldSaveOverPartialFile(const std::string& hostPath) const
{
    if (!m_partialRead || m_partialRead->path.empty())
        return false;
    std::error_code error;
    return std::filesystem::equivalent(hostPath, m_partialRead->path, error);
}

std::vector<int32_t> CRelationalEditorDoc::RootIds()
{
    std::vector<int32_t> ids;
    if (m_root == nullptr)
        return ids;
    ids.push_back(m_root->GetNodeId());
    for (int32_t id : m_furtherRoots)
        if (id == 0 || m_scene->Find(id) != nullptr)
            ids.push_back(id);
    return ids;
}

bool CRelationalEditorDoc::WriteGraph(kxReplacingFileWriteStream& stream, const std::vector<int32_t>& rootIds)
{
    if (stream.Failed())
        return false;
    kxSerializeSave writer;
    writer.SetScene(m_scene.get());
    writer.SetDataVersion(kDataVersion);
    // The old file is replaced only by a whole new one.
    return writer.WriteStream(stream, rootIds) && stream.Commit();
}

bool CRelationalEditorDoc::SaveMission(const std::string& hostPath)
{
    if (m_root == nullptr || m_root->GetGameNode() == nullptr)
        return false;
    const bool overPartialFile = WouldSaveOverPartialFile(hostPath);
    if (!SaveMissionWithRoots(hostPath, RootIds()))
        return false;
    if (overPartialFile)
        m_partialRead.reset(); // what the file held beyond the boxes read is gone now
    m_path = hostPath;
    SetModified(false);
    return true;
}

bool CRelationalEditorDoc::SaveMissionWithRoots(const std::string& hostPath, const std::vector<int32_t>& rootIds)
{
    bool written = false;
    {
        kxReplacingFileWriteStream stream{kxHostPath{hostPath}};
        written = WriteGraph(stream, rootIds);
    }
    RestoreGameFolder();
    return written;
}

bool CRelationalEditorDoc::SaveMissionToDataPath(const kxString& path, const std::vector<int32_t>& rootIds)
{
    kxReplacingFileWriteStream stream(path);
    return WriteGraph(stream, rootIds);
}

void CRelationalEditorDoc::TryWrite(kxSerializeSave& writer, const std::vector<int32_t>& rootIds,
                                    const kxString& fileName)
{
    // The writer itself says what it reaches, so the answer is the file's, whatever fields a node
    // links through.
    kxMemoryWriteStream scratch(!fileName.IsEmpty() ? fileName
                                : m_path.empty()    ? kxString(u"the unsaved mission")
                                                    : kxString::FromUtf8(m_path));
    writer.SetScene(m_scene.get());
    writer.SetDataVersion(kDataVersion);
    writer.WriteStream(scratch, rootIds);
}

std::vector<CGraphItem*> CRelationalEditorDoc::BoxesLeftOut(const std::vector<int32_t>& rootIds)
{
    kxSerializeSave writer;
    TryWrite(writer, rootIds);
    std::vector<CGraphItem*> leftOut;
    // A write refused for its depth or its size stopped part way: what it did not reach says
    // nothing.
    if (writer.GetTooDeepNode() != 0 || writer.WasRefusedForSize())
        return leftOut;
    for (const auto& box : m_boxes)
        if (!writer.HasWritten(box->GetNodeId()))
            leftOut.push_back(box.get());
    return leftOut;
}

CGraphItem* CRelationalEditorDoc::BoxNestedTooDeep(const std::vector<int32_t>& rootIds)
{
    return LimitReached(rootIds, {}).tooDeep;
}

CRelationalEditorDoc::WriteLimit CRelationalEditorDoc::LimitReached(const std::vector<int32_t>& rootIds,
                                                                    const kxString& fileName)
{
    kxSerializeSave writer;
    TryWrite(writer, rootIds, fileName);
    WriteLimit limit;
    if (const int32_t node = writer.GetTooDeepNode(); node != 0)
        limit.tooDeep = FindGraphItem(m_scene.get(), node);
    limit.tooMany = writer.WasRefusedForSize();
    return limit;
}

CGraphItem* CRelationalEditorDoc::PlaceNewNode(std::unique_ptr<CGraphItem> box, int32_t x, int32_t y)
{
    const GraphSize size = box->GetSize();
    box->SetRect(x, y, x + size.width, y + size.height);
    CGraphItem* placed = box.get();
    AddBox(std::move(box));
    SetModified(true);
    return placed;
}

bool CRelationalEditorDoc::HasBox(const CGraphItem* box) const
{
    return std::any_of(m_boxes.begin(), m_boxes.end(), [box](const auto& owned) { return owned.get() == box; });
}

void CRelationalEditorDoc::DeleteBox(CGraphItem* box)
{
    const auto found =
        std::find_if(m_boxes.begin(), m_boxes.end(), [box](const auto& owned) { return owned.get() == box; });
    if (found == m_boxes.end() || box == m_root)
        return;
    std::unique_ptr<CGraphItem> owned = std::move(*found);
    m_boxes.erase(found);
    if (kxEntity* node = owned->GetGameNode(); node != nullptr && node->GetScene() == m_scene.get())
        m_scene->RemoveEntity(node);
    SetModified(true);
}
