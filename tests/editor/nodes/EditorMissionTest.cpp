// A mission made only through the editor's nodes and dialogs, saved as the editor saves, read by
// the game's own reader and run headless: the root starts a timer set in its dialog, the timer a
// counter whose operator and limit come from its dialog, and the counter a disable node aimed at
// a dummy node.
#include "editor/EditNodeBase.h"
#include "editor/nodes/logic/EditCountTrigger.h"
#include "editor/nodes/logic/EditDisableTrigger.h"
#include "editor/nodes/logic/EditDummyTrigger.h"
#include "editor/nodes/logic/EditTimeTrigger.h"
#include "editor/nodes/mission/EditMission.h"
#include "engine/net/ServerScene.h"
#include "engine/scene/FrameMessages.h"
#include "script/SerializeSave.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/script/ScriptTestSupport.h"

#include <QLineEdit>

#include <gtest/gtest.h>

namespace
{

// Types the texts into the node's dialog and confirms it.
bool EditThroughDialog(CGraphItem& node, std::vector<std::pair<int, const char*>> texts)
{
    return WithModal<kxSettingsDialog>(
        [texts](kxSettingsDialog& d) {
            for (const auto& [id, text] : texts)
                static_cast<QLineEdit*>(d.Control(id))->setText(QString::fromUtf8(text));
            PressButton(d, 1);
        },
        [&] { return node.ShowSettings(nullptr); });
}

TEST(EditorMissionTest, AMissionMadeInTheEditorRunsInTheGame)
{
    EditorTestApplication();
    std::vector<uint8_t> bytes;
    {
        kxServerScene document;
        kxEditMission root;
        kxEditTimeTrigger timer;
        kxEditCountTrigger counter;
        kxEditDisableTrigger disable;
        kxEditDummyTrigger target;
        for (kxEntity* node : std::initializer_list<kxEntity*>{&root, &timer, &counter, &disable, &target})
            document.AddEntity(node);
        ASSERT_TRUE(EditThroughDialog(timer, {{1011, "0.5"}}));
        ASSERT_TRUE(EditThroughDialog(counter, {{1081, "<"}, {1012, "0"}, {1013, "1"}}));
        EXPECT_EQ(counter.Summary().Line(0).ToNarrow(), "Operation: <");
        root.AddLink(&timer, Normal);
        timer.AddLink(&counter, Normal);
        counter.AddLink(&disable, Normal);
        // The disable node links without asking its target.
        ASSERT_TRUE(disable.NoAcceptCheck());
        disable.AddLink(&target, Normal);

        kxMemoryWriteStream out;
        kxSerializeSave writer;
        writer.SetScene(&document);
        writer.WriteStream(out, {root.GetId()});
        bytes = out.Bytes();
        for (kxEntity* node : std::initializer_list<kxEntity*>{&root, &timer, &counter, &disable, &target})
            document.RemoveEntity(node);
    }

    ScopedMissionHost host;
    OwningScene game;
    host.gameScene = &game;
    std::vector<int32_t> roots;
    ASSERT_TRUE(ReadScriptBytes(game, bytes, roots));
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(game.EntityCount(), 5);
    kxDummyTrigger* dummy = nullptr;
    kxCountTrigger* count = nullptr;
    for (const auto& [id, entity] : game.GetEntities())
    {
        EXPECT_EQ(entity->GetTypeName().ToNarrow().rfind("kxEdit", 0), std::string::npos) << "plain game nodes";
        if (auto* d = dynamic_cast<kxDummyTrigger*>(entity))
            dummy = d;
        if (auto* c = dynamic_cast<kxCountTrigger*>(entity))
            count = c;
    }
    ASSERT_TRUE(dummy && count);
    EXPECT_EQ(count->op, kxCountTrigger::Less);
    EXPECT_EQ(count->compareValue, 1);

    int32_t sender = 0;
    game.Find(roots[0])->HandleMessage(kxTriggerMessage_TypeId, &sender, sizeof(sender), 0);
    EXPECT_EQ(host.playOnce, std::vector<uint8_t>{1});
    float tick = 1.0f / 75.0f;
    for (int step = 0; step < 30; ++step) // 0.4 s: the timer runs
        game.Broadcast(kxUpdate_Type().id, &tick, sizeof(tick), 0);
    EXPECT_EQ(count->currentCount, 0);
    EXPECT_TRUE(dummy->IsEnabledFlag());
    for (int step = 0; step < 15; ++step) // 0.6 s: it fired
        game.Broadcast(kxUpdate_Type().id, &tick, sizeof(tick), 0);
    EXPECT_EQ(count->currentCount, 1);
    EXPECT_FALSE(dummy->IsEnabledFlag());
}

} // namespace
