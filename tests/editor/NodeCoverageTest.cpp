// Every node kind the game reads can be made from the palette, and every kind has its edit node
// and its dialog, but for the kinds whose settings are nothing but their links.
#include "editor/EditNodeBase.h"
#include "editor/EditNodeFactory.h"
#include "editor/ToolTable.h"
#include "editor/nodes/EditNodeTable.h"
#include "engine/scene/Entity.h"
#include "script/NodeFactory.h"
#include "tests/editor/EditorTestSupport.h"

#include <QDialog>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>

namespace
{

// The kinds that have nothing to set but their links: a double click says so (or, for the Rush
// start, does nothing at all).
const std::set<std::string> kWithoutDialog = {
    "kxEditDummyTrigger",   "kxEditDelayTrigger",      "kxEditResetTrigger",   "kxEditEnableTrigger",
    "kxEditDisableTrigger", "kxEditCreateDriverTrigger", "kxEditTriggerTarget", "kxEditMPScoreMenu",
    "kxEditDestroyEntity",  "kxEditDestroySound",      "kxEditCutSceneBars",   "kxEditRushStart",
};

// What a double click on the box brought up, answered with Cancel (or OK for a message box).
struct SettingsAnswer
{
    bool dialog = false;
    QString message;
};

SettingsAnswer OpenAndCancel(CGraphItem& box)
{
    SettingsAnswer answer;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&answer] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal))
        {
            answer.message = box->text();
            box->done(QMessageBox::Ok);
        }
        else if (auto* dialog = qobject_cast<QDialog*>(modal))
        {
            answer.dialog = true;
            dialog->reject();
        }
    });
    poll.start();
    EXPECT_FALSE(box.ShowSettings(nullptr)) << "Cancel answers false";
    return answer;
}

} // namespace

TEST(NodeCoverageTest, EveryNodeKindHasAToolAnEditNodeAndADialog)
{
    TestApplication();
    BuildNodeFactoryTable();
    BuildToolTable();

    std::map<int32_t, std::string> palette; // game class id -> edit class of the tool's nodes
    for (const ToolEntry& entry : GetToolTable())
    {
        if (!entry.factory)
            continue;
        std::unique_ptr<CGraphItem> box = entry.factory->CreateBare();
        ASSERT_NE(box, nullptr) << entry.name.ToNarrow();
        kxEntity* node = box->GetGameNode();
        ASSERT_NE(node, nullptr) << entry.name.ToNarrow();
        ASSERT_NE(dynamic_cast<kxEditNodeBase*>(box.get()), nullptr) << entry.name.ToNarrow();
        const std::string editClass = node->GetTypeName().ToNarrow();
        EXPECT_EQ(node->GetTypeId(), entry.factory->GetClassId()) << editClass;
        palette[node->GetTypeId()] = editClass;

        SCOPED_TRACE(editClass);
        const SettingsAnswer answer = OpenAndCancel(*box);
        if (kWithoutDialog.count(editClass))
        {
            EXPECT_FALSE(answer.dialog);
            if (editClass != "kxEditRushStart")
            {
                EXPECT_EQ(answer.message, "No settings available for this object.");
            }
        }
        else
        {
            EXPECT_TRUE(answer.dialog) << "no dialog yet";
            EXPECT_TRUE(answer.message.isEmpty()) << answer.message.toStdString();
        }
    }

    // One tool per kind: every edit class but the mission root's.
    EXPECT_EQ(palette.size(), EditNodeClasses().size() - 1);

    // The game's factory table: every class it reads has a tool.
    for (const auto& factory : GetNodeFactoryTable())
    {
        const int32_t id = factory->GetClassId();
        if (id == HashTypeName("kxStartTrigger"))
            continue; // the mission root comes with every new mission, not from a tool
        EXPECT_TRUE(palette.count(id)) << factory->GetClassName().ToNarrow() << " has no tool";
    }
    // And every edit class (those only the editor makes too) is the class of a tool's nodes.
    for (const kxEditClassEntry& entry : EditNodeClasses())
    {
        if (std::string(entry.editName) == "kxEditMission")
            continue;
        bool found = false;
        for (const auto& [id, editClass] : palette)
            found = found || editClass == entry.editName;
        EXPECT_TRUE(found) << entry.editName << " has no tool";
    }
}
