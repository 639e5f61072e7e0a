// kxEditNode: the frame of every edit-node class, one object that is both a game node and a box.
//
// The mission editor keeps no model of its own. Each node it shows is an object of an edit class
// (kxEditTimeTrigger) derived from kxEditNodeBase (the box) and from the game's node class
// (kxTimeTrigger). The game part is complete: its constructor sets its defaults, its message map
// answers the game's messages, and its fields, links and 16-byte node box are what the game's
// serializer writes, so the editor's files are the game's files. The box part reads and writes
// those fields directly.
//
// Writing an edit class. Every class has its own header under editor/nodes/<group>/, named after
// it without "kx" (editor/nodes/logic/EditTimeTrigger.h), and is listed once in
// editor/nodes/EditNodeTable.cpp. Until its editor is written a class is generic, one line:
//
//     KX_GENERIC_EDIT_NODE(kxEditTimeTrigger, kxTimeTrigger);
//
// which is titled by its tool, shows no lines, keeps the box's default colours and answers a
// double click with "No settings available for this object.". To write the real one, replace
// that line in the same header by the class (and add a .cpp beside it; the editor library picks
// up every .cpp under editor/):
//
//     class kxEditTimeTrigger : public kxEditNode<kxEditTimeTrigger, kxTimeTrigger>
//     {
//         KX_EDIT_NODE_CLASS(kxEditTimeTrigger, kxTimeTrigger)
//     public:
//         kxEditTimeTrigger();                  // title, line count, RefreshSummary, bindings
//         void RefreshSummary() override;       // SetLine(..) per line, then UseTriggerColours()
//         bool ShowSettings(QWidget* parent) override;  // the dialog; true on OK
//     };
//
//     kxEditTimeTrigger::kxEditTimeTrigger()
//     {
//         SetTitle(u"Time Trigger");            // the default title (a tool's name replaces it)
//         Summary().SetLineCount(1);
//         RefreshSummary();
//         // kxTrigger nodes arrive with their link list bound as Normal links; bind more here:
//         // BindLinkList(targets, Target), BindLinkId(reference, Subject), SetNoAcceptCheck(true).
//     }
//
// What the frame gives every class, in construction order: the box (CGraphItem defaults), the
// game node (its defaults), the class's handler table (filled once per program), and for game
// classes derived from kxTrigger the link list bound as Normal links. Then the class's own
// constructor body. Over that:
// - type records: GetTypeName answers the edit name ("kxEditTimeTrigger"), GetTypeId the GAME
//   class's id, so files carry the game's class ids; KX_EDIT_NODE_CLASS checks the pair.
// - messages: the edit class's table is asked first (kxSerializeLoad -> Load, kxGetNodeMessage ->
//   GetEditNode, and kxTriggerSendOrientation -> SetPlacement for placed classes), then the game
//   class's map and its bases, so every other message is answered as in the game.
// - Load: the game class's Load (its fields, then the box and links), then RefreshSummary, so a
//   loaded node shows its values at once. A class that must run the game Load alone overrides
//   Load and calls the game class's Load itself. Saving is the game class's Save, untouched.
// - placed nodes (those with a position in the world) declare
//       static constexpr bool kPlaced = true;
//       void SetPlacement(const kxTriggerSendOrientation& pose) override;
//   and copy what they take of the pose (sent from the game window) into the game fields.
// - GetRect/SetRect are the game node's box; GetGameNode its kxEntity part; GetSize is
//   {150, 16 x (lines + 1) + 5}; CanLinkTo/CanAcceptLink answer true; the link operations act on
//   the bindings (override them where a kind needs another rule).
//
// Summary lines are written with FormatWide (engine/core/Format.h: "%s" takes a wide string) and
// BoolText; body colours with UseTriggerColours or UseActionColours at the end of RefreshSummary.
//
// The one thing to know: an edit node is deleted through either base (the document deletes its
// boxes); it must be out of every scene by then or it detaches silently. Main thread only.
#pragma once

#include "editor/EditNodeBase.h"
#include "editor/EditorState.h"
#include "engine/scene/MessageMap.h"
#include "script/SerializeLoad.h"
#include "script/Trigger.h"
#include "world/WorldMessages.h"

#include <cstring>
#include <type_traits>
#include <vector>

template <typename Self, typename Game>
class kxEditNode : public kxEditNodeBase, public Game
{
public:
    using GameClass = Game;

    kxEditNode()
    {
        EditMap();
        if constexpr (std::is_base_of_v<kxTrigger, Game>)
            BindLinkList(this->Links(), Normal);
    }
    ~kxEditNode() override = default;

    // --- Type records ---

    kxString GetTypeName() const override { return Self::EditType().name; }
    int32_t GetTypeId() const override { return Game::TypeId; }

    // --- Messages: the edit class's table, then the game class's ---

    bool Accepts(int32_t typeId) const override
    {
        return EditMap().Find(typeId) != nullptr || Game::Accepts(typeId);
    }
    int32_t HandleMessage(int32_t typeId, void* payload, int32_t size, int32_t flag) override
    {
        if (const kxMessageMapEntry* entry = EditMap().Find(typeId))
        {
            entry->adapter(static_cast<Self*>(this), payload, size, flag);
            return 1;
        }
        return Game::HandleMessage(typeId, payload, size, flag);
    }

    // The game node's fields, box and links, then the summary.
    void Load(kxSerializeLoad& reader) override
    {
        Game::Load(reader);
        RefreshSummary();
    }

    // Answers kxGetNodeMessage with this box.
    virtual void GetEditNode(kxGetNodeRecord& record) { record.item = this; }
    // Placed classes take what they need of the pose.
    virtual void SetPlacement(const kxTriggerSendOrientation&) {}

    // --- The box on the game node ---

    GraphRect GetRect() const override
    {
        int32_t box[4];
        std::memcpy(box, NodeBox(), sizeof(box));
        return {box[0], box[1], box[2], box[3]};
    }
    void SetRect(int32_t left, int32_t top, int32_t right, int32_t bottom) override
    {
        const int32_t box[4] = {left, top, right, bottom};
        uint8_t bytes[kxTrigger::kNodeBoxSize];
        std::memcpy(bytes, box, sizeof(bytes));
        if constexpr (std::is_base_of_v<kxTrigger, Game>)
            this->SetNodeBox(bytes);
        else
            std::memcpy(this->nodeBox, bytes, sizeof(bytes));
    }
    kxEntity* GetGameNode() override { return static_cast<kxEntity*>(this); }

private:
    const uint8_t* NodeBox() const
    {
        if constexpr (std::is_base_of_v<kxTrigger, Game>)
            return this->GetNodeBox();
        else
            return this->nodeBox;
    }

    // The class's handler table, filled at its first construction.
    static const kxMessageMap& EditMap()
    {
        static const kxMessageMap map(BuildEditEntries());
        return map;
    }
    static std::vector<kxMessageMapEntry> BuildEditEntries()
    {
        std::vector<kxMessageMapEntry> entries;
        if constexpr (requires { Self::kPlaced; })
            if (Self::kPlaced)
                entries.push_back({kxTriggerSendOrientation_TypeId, [](void* object, void* payload, int32_t size, int32_t) {
                                       if (payload != nullptr && size >= int32_t(sizeof(kxTriggerSendOrientation)))
                                       {
                                           kxTriggerSendOrientation pose;
                                           std::memcpy(&pose, payload, sizeof(pose));
                                           Self* node = static_cast<Self*>(object);
                                           node->SetPlacement(pose);
                                           // Nothing in the editor's windows saw it change.
                                           MarkNodeSceneEdited(node->GetScene());
                                       }
                                   }});
        entries.push_back({kxSerializeLoad_TypeId, [](void* object, void* payload, int32_t, int32_t) {
                               if (payload != nullptr)
                                   static_cast<Self*>(object)->Load(*static_cast<kxSerializeLoad*>(payload));
                           }});
        entries.push_back({kxGetNodeMessage_TypeId, [](void* object, void* payload, int32_t size, int32_t) {
                               if (payload != nullptr && size >= int32_t(sizeof(kxGetNodeRecord)))
                                   static_cast<Self*>(object)->GetEditNode(*static_cast<kxGetNodeRecord*>(payload));
                           }});
        return entries;
    }
};

// Opens an edit class: its type record, named after the edit class with the game class's id.
#define KX_EDIT_NODE_CLASS(EditClass, GameClassName)                                                                   \
public:                                                                                                                \
    static const TypeRecord& EditType()                                                                                \
    {                                                                                                                  \
        static_assert(HashTypeName(#GameClassName) == GameClassName::TypeId, "the game class's id names the file");    \
        static const TypeRecord record{kxString(#EditClass), HashTypeName(#GameClassName)};                            \
        return record;                                                                                                 \
    }                                                                                                                  \
                                                                                                                       \
private:

// An edit class whose own editor is not written yet: titled by its tool, no lines, no dialog.
#define KX_GENERIC_EDIT_NODE(EditClass, GameClassName)                                                                 \
    class EditClass final : public kxEditNode<EditClass, GameClassName>                                                \
    {                                                                                                                  \
        KX_EDIT_NODE_CLASS(EditClass, GameClassName)                                                                   \
    }
