// CRelationalEditorDoc: one mission open in the editor.
//
// It holds the mission's nodes the way the game holds them: in a node scene of its own, as the
// game's node objects, each an edit node that is also a box (editor/EditNode.h). It makes a new
// mission with its root, reads mission scripts through the game's reader with the tool table's
// factories (so every node comes in as a box), and writes them with the game's writer in data
// version 35, the root first: what it saves, the game reads.
//
// Paths: documents are host files (what the file dialogs and the command line give); the run
// file "Temp.kxScript" is a data path in the working folder, where the game reads it.
//
// The one thing to know: the document owns its boxes, and through them the nodes. A box leaves
// the scene before it is deleted; the document marks itself modified on every edit so closing
// can ask to save. Main thread only.
#pragma once

#include "editor/EditNodeFactory.h"
#include "editor/GraphItem.h"
#include "script/SerializeLoad.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class kxServerScene;
class kxScene;
class kxStream;
class kxReplacingFileWriteStream;

class CRelationalEditorDoc : public kxEditNodeSink
{
public:
    static constexpr int32_t kDataVersion = 35;

    // Makes the node scene the current editor scene.
    CRelationalEditorDoc();
    ~CRelationalEditorDoc() override;
    CRelationalEditorDoc(const CRelationalEditorDoc&) = delete;
    CRelationalEditorDoc& operator=(const CRelationalEditorDoc&) = delete;

    // A new mission: one root box at (100, 100) with the root's size.
    bool OnNewDocument();
    // Reads a mission script. False (and the document stays empty) for a file that yields no
    // root: missing, not a script, or damaged.
    bool OnOpenDocument(const std::string& hostPath);
    // The same for a data path through the file sources (the folder or the archive); a file in
    // a data folder keeps its host path for saving, one in the archive has none.
    bool OnOpenDataPath(const kxString& path);
    // Writes the mission: the root first, then the file's further roots that still exist (a
    // mission read with several roots keeps them all). The old file is replaced only by a whole
    // new one. False when the file could not be written whole (or there is no root): the old
    // file is as it was and the document stays modified.
    bool SaveMission(const std::string& hostPath);
    // Writes what the given nodes reach, with them as the roots in order.
    bool SaveMissionWithRoots(const std::string& hostPath, const std::vector<int32_t>& rootIds);
    // The same into a data path under the working folder (the run file).
    bool SaveMissionToDataPath(const kxString& path, const std::vector<int32_t>& rootIds);
    // The boxes a file written from these roots would not hold, in box order: a file holds only
    // what links lead to from its roots. Empty when the roots' links nest too deep, or reach too
    // many boxes, to be written.
    std::vector<CGraphItem*> BoxesLeftOut(const std::vector<int32_t>& rootIds);
    // The first box that lies deeper than a file may nest (kxScriptMaxNesting) when written from
    // these roots: each box is written inside the first box whose link leads to it. Null when
    // the mission can be written.
    CGraphItem* BoxNestedTooDeep(const std::vector<int32_t>& rootIds);
    // What keeps a file written from these roots from being written: the first box that lies
    // too deep (as BoxNestedTooDeep), or more boxes than a file may hold (kxScriptMaxNodes). The
    // practice write's log line names the file it stands for, fileName.
    struct WriteLimit
    {
        CGraphItem* tooDeep = nullptr;
        bool tooMany = false;
        explicit operator bool() const { return tooDeep != nullptr || tooMany; }
    };
    WriteLimit LimitReached(const std::vector<int32_t>& rootIds, const kxString& fileName);

    // A box made by a tool: takes its place, joins the boxes and the scene.
    CGraphItem* PlaceNewNode(std::unique_ptr<CGraphItem> box, int32_t x, int32_t y);
    // Removes a box from the boxes and its node from the scene, and deletes it. The root box of
    // a document is never deleted here (the caller refuses it).
    void DeleteBox(CGraphItem* box);
    bool HasBox(const CGraphItem* box) const;

    const std::vector<std::unique_ptr<CGraphItem>>& Boxes() const { return m_boxes; }
    CGraphItem* GetRootBox() const { return m_root; }
    // The ids SaveMission writes as roots, the root box's first.
    std::vector<int32_t> RootIds();
    kxServerScene& GetScene() { return *m_scene; }
    kxScene* GetNodeScene();

    bool IsModified() const { return m_modified; }
    // Tells modifiedChanged when the flag changes.
    void SetModified(bool modified);
    // Told after every change of the modified flag (the windows' titles show it).
    std::function<void()> modifiedChanged;
    const std::string& GetPath() const { return m_path; }
    void SetPath(const std::string& path) { m_path = path; }

    // A file read only in part: reading stopped at what it could not go past (a node of a kind
    // the editor does not know, damage, the file's end, nesting too deep), so the boxes open are
    // those before it and the rest of the file was not read. Kept until the file is saved over.
    // A file that stopped before its first box opens nothing, but its stop is kept all the same
    // to say why.
    struct PartialRead
    {
        std::string path; // the file read (empty for one in the archive)
        kxScriptStop stop;
        size_t boxes = 0; // the boxes read before it
    };
    const std::optional<PartialRead>& GetPartialRead() const { return m_partialRead; }
    // True when hostPath is the file that was read only in part: saving there loses its rest.
    bool WouldSaveOverPartialFile(const std::string& hostPath) const;

    // kxEditNodeSink: a box the reader made; adopted when the read succeeds.
    void AddReadBox(CGraphItem* box) override;

private:
    // Writes the graph from the roots into scratch, to learn what a file would hold; a refusal's
    // log line names fileName (the mission's file when empty).
    void TryWrite(kxSerializeSave& writer, const std::vector<int32_t>& rootIds, const kxString& fileName = {});
    // True when the stream's file now holds the whole graph.
    bool WriteGraph(kxReplacingFileWriteStream& stream, const std::vector<int32_t>& rootIds);
    bool ReadMission(kxStream& stream);
    void AddBox(std::unique_ptr<CGraphItem> box);

    std::unique_ptr<kxServerScene> m_scene;
    std::vector<std::unique_ptr<CGraphItem>> m_boxes;
    // The reader's boxes while a file is read: owned by the reader's scene until it ends.
    std::vector<CGraphItem*> m_readBoxes;
    CGraphItem* m_root = nullptr;
    // The roots after the first of the file read, in file order.
    std::vector<int32_t> m_furtherRoots;
    std::string m_path;
    bool m_modified = false;
    std::optional<PartialRead> m_partialRead;
};
