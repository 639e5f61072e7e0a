// Script parameters: the objects registered under a name adjust the linked nodes of the script's
// parameter nodes of that name; the global list loses the ids that name no parameter object.
#include "script/ScriptParameter.h"

#include "engine/Engine.h"
#include "tests/script/ScriptTestSupport.h"
#include "world/game/GameScreen.h"

#include <gtest/gtest.h>

namespace
{

// Writes "<label>: <node ids>" for each Apply.
class RecordingParameter : public kxScriptParameterImplBase
{
    KX_ENTITY_CLASS(RecordingParameter, kxScriptParameterImplBase)
public:
    void Apply(const std::vector<int32_t>& nodeIds) override
    {
        std::string line = label + ":";
        for (int32_t id : nodeIds)
            line += " " + std::to_string(id);
        journal->push_back(line);
    }
    Journal* journal = nullptr;
    std::string label;
};

struct Registry
{
    ~Registry()
    {
        GlobalPlayerList().clear();
        while (!scene.GetEntities().empty())
            scene.DeleteEntity(scene.GetEntities().begin()->second);
    }

    // A parameter object in the scene and the list.
    int32_t Register(const char* name, const char* label)
    {
        auto* parameter = new RecordingParameter();
        parameter->name = kxString(name);
        parameter->label = label;
        parameter->journal = &journal;
        scene.AddEntity(parameter);
        GlobalPlayerList().push_back(parameter->GetId());
        return parameter->GetId();
    }
    kxScriptParameter& Node(const char* name, std::vector<int32_t> links)
    {
        auto* node = new kxScriptParameter();
        node->name = kxString(name);
        scene.AddEntity(node);
        node->Links() = std::move(links);
        return *node;
    }
    static void Trigger(kxEntity& node)
    {
        int32_t sender = 2;
        node.HandleMessage(kxTriggerMessage_TypeId, &sender, sizeof(sender), 0);
    }

    Journal journal;
    OwningScene scene;
};

TEST(ScriptParameterTest, EveryObjectOfTheExactNameWorksOnTheLinkedNodesInListOrder)
{
    Registry r;
    r.Register("Player 1", "first");
    r.Register("player 1", "other case");
    r.Register("Player 2", "second player");
    r.Register("Player 1", "again");
    kxScriptParameter& node = r.Node("Player 1", {1200, 1201});

    Registry::Trigger(node);

    EXPECT_EQ(r.journal, (Journal{"first: 1200 1201", "again: 1200 1201"}));
    EXPECT_EQ(GlobalPlayerList().size(), 4u);
}

TEST(ScriptParameterTest, IdsThatNameNoParameterObjectLeaveTheList)
{
    Registry r;
    const int32_t gone = r.Register("Racer", "gone");
    const int32_t goneToo = r.Register("Racer", "gone too");
    const int32_t kept = r.Register("Racer", "kept");
    auto* other = new RecordingNode(); // an entity, but no parameter object
    r.scene.AddEntity(other);
    GlobalPlayerList().push_back(other->GetId());
    r.scene.DeleteEntityById(gone);
    r.scene.DeleteEntityById(goneToo);
    kxScriptParameter& node = r.Node("Racer", {7});

    node.Disable();
    Registry::Trigger(node); // a disabled node does nothing, not even pruning
    EXPECT_EQ(GlobalPlayerList().size(), 4u);

    node.Enable();
    Registry::Trigger(node);
    EXPECT_EQ(r.journal, Journal{"kept: 7"});
    EXPECT_EQ(GlobalPlayerList(), std::vector<int32_t>{kept});
}

// The objects themselves are not nodes: a trigger reaches them and does nothing.
TEST(ScriptParameterTest, ParameterObjectsIgnoreTriggers)
{
    Registry r;
    const int32_t id = r.Register("Racer", "racer");
    kxEntity* parameter = r.scene.Find(id);
    int32_t sender = 1;
    EXPECT_EQ(parameter->HandleMessage(kxTriggerMessage_TypeId, &sender, sizeof(sender), 0), 1);
    EXPECT_FALSE(parameter->Accepts(kxTriggerReset_Type().id));
    EXPECT_TRUE(r.journal.empty());
}

} // namespace
