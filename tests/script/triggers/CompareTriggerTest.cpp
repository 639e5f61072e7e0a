// The compare node branching both ways: "==" when the first group shares a subject with the
// second, "!=" when it shares none, the sender's subjects standing in for missing first nodes.
#include "script/triggers/CompareTrigger.h"
#include "tests/script/ScriptTestSupport.h"
#include "tools/missionmaker/MissionWriter.h"

#include <gtest/gtest.h>

namespace
{

using missionmaker::MissionGraph;

// Each case builds its own graph and journal, sends the compare node one trigger, and reads from
// the journal which branch fired.
TEST(CompareTriggerTest, BranchesByTheOperatorOnTheTwoGroupsSubjects)
{
    struct Case
    {
        const char* name;
        // A plain integer, so a case can hold a value that is no named operator, such as 4.
        int32_t op;
        std::vector<std::vector<int32_t>> first; // one subject list per first node
        std::vector<int32_t> second;
        std::vector<int32_t> sender;
        const char* fires;
    };
    const Case cases[] = {
        {"shared", kxCompareTrigger::Equal, {{5}, {7}}, {7}, {}, "then"},
        {"none shared", kxCompareTrigger::Equal, {{5, 6}}, {7}, {}, "else"},
        {"not equal, none shared", kxCompareTrigger::NotEqual, {{5, 6}}, {7}, {}, "then"},
        {"not equal, shared", kxCompareTrigger::NotEqual, {{5, 7}}, {7}, {}, "else"},
        {"the sender's subjects", kxCompareTrigger::Equal, {}, {7}, {9, 7}, "then"},
        {"nothing to compare, ==", kxCompareTrigger::Equal, {}, {7}, {}, "else"},
        {"nothing to compare, !=", kxCompareTrigger::NotEqual, {}, {7}, {}, "then"},
        {"an unknown operator is ==", 4, {{7}}, {7}, {}, "then"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Declared before the graph so that it outlives the nodes, which keep a pointer to it.
        Journal journal;
        MissionGraph graph;
        kxCompareTrigger& compare = graph.Add<kxCompareTrigger>();
        compare.op = c.op;
        // An empty list adds no nodes, which is what brings in the sender's subjects: {9, 7}
        // shares 7 with {7}, so "==" takes "then".
        for (const std::vector<int32_t>& subjects : c.first)
        {
            RecordingNode& node = graph.Add<RecordingNode>();
            node.subjects = subjects;
            compare.firstNodes.push_back(node.GetId());
        }
        RecordingNode& second = graph.Add<RecordingNode>();
        second.subjects = c.second;
        compare.secondNodes = {second.GetId()};
        RecordingNode& sender = graph.Add<RecordingNode>();
        sender.subjects = c.sender;
        RecordingNode& then = graph.Add<RecordingNode>(&journal, "then");
        RecordingNode& otherwise = graph.Add<RecordingNode>(&journal, "else");
        // The two branches hang on separate id lists: the ordinary links and elseLinks.
        MissionGraph::Link(compare, then);
        compare.elseLinks = {otherwise.GetId()};

        int32_t senderId = sender.GetId();
        compare.HandleMessage(kxTriggerMessage_TypeId, &senderId, int32_t(sizeof senderId), 0);
        // Comparing the whole journal also fails the case if both branches fire, or neither.
        EXPECT_EQ(journal, Journal{c.fires});
        // The fired branch must see the compare node's id as its sender, not the id that came in
        // with the trigger.
        RecordingNode& fired = journal == Journal{"then"} ? then : otherwise;
        EXPECT_EQ(fired.senders, std::vector<int32_t>{compare.GetId()});

        // Disabled, it fires neither branch.
        compare.Disable();
        // The journal is not cleared, so a size of 1 is the first trigger's entry alone.
        compare.HandleMessage(kxTriggerMessage_TypeId, &senderId, int32_t(sizeof senderId), 0);
        EXPECT_EQ(journal.size(), 1u);
    }
}

} // namespace
