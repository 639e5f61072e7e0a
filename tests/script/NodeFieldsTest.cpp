// The fields of the camera, character, pedestrian, sound, text, trigger-target, event, action,
// compare and control-item nodes as a mission file holds them: each file is written here byte by byte (not
// by the game's writer) and read by the game's reader, including the forms of older data
// versions.
#include "script/actions/DestroyEntity.h"
#include "script/actions/EndGame.h"
#include "script/actions/ModifyPed.h"
#include "script/create/CreateCamera.h"
#include "script/create/CreateCharacter.h"
#include "script/create/CreatePed.h"
#include "script/create/CreateSound.h"
#include "script/create/CreateTextMessage.h"
#include "script/events/EntityKilledEvent.h"
#include "script/items/ControlItem.h"
#include "script/triggers/CompareTrigger.h"
#include "script/triggers/TriggerTarget.h"
#include "tests/script/ScriptTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

// A script file with one root node, written field by field.
class NodeFile
{
public:
    // The 19 header bytes end in a root count of 1, and the root's own reference follows at once
    // with index 0. Later calls only append, so a test must chain the fields in exactly the order
    // the reader takes them.
    NodeFile(int32_t dataVersion, const char* className) : bytes(ScriptHeader(dataVersion, 1)) { Node(className); }

    NodeFile& Int(int32_t value)
    {
        Append(bytes, Int32Bytes({value}));
        return *this;
    }
    NodeFile& Float(float value)
    {
        // The bits are copied, not the value, so 0.5f becomes 0x3F000000 and Int writes it low
        // byte first as 00 00 00 3F.
        int32_t raw = 0;
        std::memcpy(&raw, &value, sizeof raw);
        return Int(raw);
    }
    NodeFile& Byte(uint8_t value)
    {
        bytes.push_back(value);
        return *this;
    }
    // The length goes first as an int32 and no terminator follows, so "car" takes 4 + 3 = 7 bytes.
    NodeFile& Text(const std::string& text)
    {
        Int(int32_t(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    NodeFile& Vector(float x, float y, float z) { return Float(x).Float(y).Float(z); }
    // w goes last, so a rotation that turns nothing is written as 0, 0, 0, 1.
    NodeFile& Rotation(float x, float y, float z, float w) { return Float(x).Float(y).Float(z).Float(w); }
    // A reference to a new recording node with that label (and no links).
    NodeFile& Labelled(const std::string& label)
    {
        // The label goes before the base part because RecordingNode::Load reads them in that
        // order. For "car" the whole reference takes 4 + 4 + 7 + 16 + 4 = 35 bytes.
        Node("RecordingNode");
        Text(label);
        return Base({});
    }
    // A reference to a node written before, by its index.
    NodeFile& Again(int32_t index) { return Int(index); }
    // A null reference is an index with class id 0. It uses up an index as a real node does, so
    // nodes written after it are numbered one higher.
    NodeFile& Null()
    {
        Int(m_next++);
        return Int(0);
    }
    // The base part: node box 1..16, then the links as new labelled nodes.
    NodeFile& Base(const std::vector<std::string>& links)
    {
        // Rising values make a shifted read visible: Read checks that the last byte of the box is
        // 16.
        for (uint8_t b = 1; b <= 16; ++b)
            bytes.push_back(b);
        Int(int32_t(links.size()));
        // Labelled comes back here with no links, so the recursion ends one level down.
        for (const std::string& link : links)
            Labelled(link);
        return *this;
    }

    std::vector<uint8_t> bytes;

private:
    // Indices follow the order in which references are written: the root is 0 and the first
    // labelled node is 1. Again needs that number, so adding a node earlier in a file shifts the
    // ones a test names later.
    void Node(const char* className)
    {
        Int(m_next++);
        Int(HashTypeName(className));
    }
    int32_t m_next = 0;
};

class NodeFieldsTest : public ::testing::Test
{
protected:
    // The returned node stays valid until the test ends, because its scene stays in `scenes`.
    // Label and Labels look in the newest scene, so a test must check the labels of one file
    // before it reads the next.
    template <typename Node>
    Node& Read(const NodeFile& file)
    {
        scenes.push_back(std::make_unique<OwningScene>());
        std::vector<int32_t> roots;
        // An ASSERT macro would not compile here, since it returns without a value from a function
        // that must return a reference.
        EXPECT_TRUE(ReadScriptBytes(*scenes.back(), file.bytes, roots));
        // No root at all and a root of another class both end as null, and the throw then stops
        // the test, as there is no node to refer to.
        auto* node = roots.empty() ? nullptr : dynamic_cast<Node*>(scenes.back()->Find(roots[0]));
        if (!node)
            throw std::runtime_error("the root is not a node of the class");
        // If the reader left one byte of the node's fields unread, the box would start a byte
        // early and hold 15 here.
        EXPECT_EQ(node->GetNodeBox()[15], 16) << "the base part follows the node's own fields";
        return *node;
    }
    // The label of the recording node with that id ("" for none).
    std::string Label(int32_t id) const
    {
        // The cast gives null for a node of another class as well as for a null pointer, so both
        // come out as the empty label.
        auto* node = dynamic_cast<RecordingNode*>(scenes.back()->Find(id));
        return node ? node->label.ToNarrow() : std::string();
    }
    std::vector<std::string> Labels(const std::vector<int32_t>& ids) const
    {
        // The result has one label for each id in the same order, so a null reference shows as ""
        // in its place.
        std::vector<std::string> labels;
        for (int32_t id : ids)
            labels.push_back(Label(id));
        return labels;
    }

    // The vector holds pointers so that a scene keeps its address when another is added. Each
    // scene deletes its remaining nodes when the fixture goes.
    std::vector<std::unique_ptr<OwningScene>> scenes;
};

using Strings = std::vector<std::string>;

TEST_F(NodeFieldsTest, CameraPosesTimesAndEaseFlagsInBothForms)
{
    // The two versions stand on either side of the change in the flags, so both branches of the
    // reader run.
    for (const int32_t version : {35, 34})
    {
        SCOPED_TRACE(version);
        NodeFile file(version, "kxCreateCamera");
        // The start and end poses differ in position, rotation and field of view, so a swap would
        // show. 0.6 and 0.8 make a unit quaternion, as 0.36 + 0.64 = 1.
        file.Labelled("target").Int(13).Vector(1, 2, 3).Rotation(0, 0.6f, 0, 0.8f).Float(0.5f);
        file.Vector(4, 5, 6).Rotation(0, 0, 0.6f, 0.8f).Float(0.25f).Float(7).Float(8).Float(9);
        // Version 35 holds three ease-in flags and then three ease-out flags, 24 bytes in all;
        // version 34 holds three flags in 12 bytes.
        if (version == 35)
            file.Int(1).Int(0).Int(1).Int(0).Int(1).Int(1);
        else
            file.Int(1).Int(0).Int(1);
        file.Base({"next"});
        auto& camera = Read<kxCreateCamera>(file);
        EXPECT_EQ(Label(camera.targetNode), "target");
        EXPECT_EQ(camera.cameraMode, 13);
        EXPECT_EQ(camera.startPosition, kxVector3(1, 2, 3));
        EXPECT_EQ(camera.startRotation.y, 0.6f);
        EXPECT_EQ(camera.startFieldOfView, 0.5f);
        EXPECT_EQ(camera.endPosition, kxVector3(4, 5, 6));
        EXPECT_EQ(camera.endRotation.z, 0.6f);
        EXPECT_EQ(camera.endFieldOfView, 0.25f);
        EXPECT_EQ(camera.positionTime, 7.0f);
        EXPECT_EQ(camera.rotationTime, 8.0f);
        EXPECT_EQ(camera.fieldOfViewTime, 9.0f);
        const std::vector<int32_t> in(camera.easeIn, camera.easeIn + 3), out(camera.easeOut, camera.easeOut + 3);
        // The outer parentheses keep the commas in the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(in, (std::vector<int32_t>{1, 0, 1}));
        // Before version 35 one flag stood for both ends of its channel.
        const std::vector<int32_t> expectedOut = version == 35 ? std::vector<int32_t>{0, 1, 1} : in;
        EXPECT_EQ(out, expectedOut);
        EXPECT_EQ(Labels(camera.GetLinks()), Strings{"next"});
    }
}

TEST_F(NodeFieldsTest, SoundAndTextNodes)
{
    for (const int32_t version : {21, 20})
    {
        SCOPED_TRACE(version);
        NodeFile file(version, "kxCreateSound");
        // The name has a wildcard in it and must come back as written, not as the name of a
        // matching file.
        file.Labelled("car").Text("Sirens\\*.WAV").Byte(1).Vector(0, 10, -5).Float(50).Float(700).Byte(1);
        if (version > 20)
            file.Byte(1);
        file.Base({});
        auto& sound = Read<kxCreateSound>(file);
        EXPECT_EQ(Label(sound.attachNode), "car");
        EXPECT_EQ(sound.soundName, kxString("Sirens\\*.WAV"));
        EXPECT_EQ(sound.is3D, 1);
        EXPECT_EQ(sound.position, kxVector3(0, 10, -5));
        EXPECT_EQ(sound.nearRange, 50.0f);
        EXPECT_EQ(sound.farRange, 700.0f);
        EXPECT_EQ(sound.keepChannel, 1);
        // Version 21 writes 1 because the value without the byte is 0, so a reader that skipped
        // the byte would fail here.
        EXPECT_EQ(sound.fixedVolume, version > 20 ? 1 : 0);
    }

    NodeFile file(35, "kxCreateTextMessage");
    file.Text("Get him").Int(60100).Byte(0).Base({"next"});
    auto& text = Read<kxCreateTextMessage>(file);
    EXPECT_EQ(text.text, kxString("Get him"));
    EXPECT_EQ(text.messageKey, 60100);
    EXPECT_EQ(text.flag, 0);
    EXPECT_EQ(Labels(text.GetLinks()), Strings{"next"});
}

TEST_F(NodeFieldsTest, TriggerTargetReadsItsRotationFromVersionFifteen)
{
    for (const int32_t version : {15, 14})
    {
        SCOPED_TRACE(version);
        NodeFile file(version, "kxTriggerTarget");
        file.Vector(7, 8, 9);
        // At version 14 the anchor's reference follows the position directly. A reader that still
        // took a rotation would eat 16 bytes of that reference.
        if (version > 14)
            file.Rotation(0, 1, 0, 0);
        file.Labelled("anchor").Base({});
        auto& target = Read<kxTriggerTarget>(file);
        EXPECT_EQ(target.position, kxVector3(7, 8, 9));
        // The file's rotation (0, 1, 0, 0) differs from the default (0, 0, 0, 1) in both y and w,
        // so these two checks tell a rotation that was read from one that was left alone.
        EXPECT_EQ(target.rotation.y, version > 14 ? 1.0f : 0.0f);
        EXPECT_EQ(target.rotation.w, version > 14 ? 0.0f : 1.0f);
        EXPECT_EQ(Label(target.attachNode), "anchor");
    }
}

TEST_F(NodeFieldsTest, EventNodesReadTheirModes)
{
    NodeFile killed(35, "kxEntityKilledEvent");
    // The subject mode comes first and the fire mode second, each a full int32.
    killed.Int(1).Int(1).Base({"next"});
    auto& kill = Read<kxEntityKilledEvent>(killed);
    EXPECT_EQ(kill.subjectMode, kxEntityKilledEvent::Killer);
    EXPECT_EQ(kill.fireMode, kxEntityKilledEvent::AllKilled);
    EXPECT_EQ(Labels(kill.GetLinks()), Strings{"next"});

    NodeFile entered(35, "kxEnterEvent");
    entered.Int(1).Base({"in"});
    auto& enter = Read<kxEnterEvent>(entered);
    EXPECT_EQ(enter.subjectMode, kxVolumeEvent::VolumeAnchor);
    EXPECT_EQ(Labels(enter.GetLinks()), Strings{"in"});

    NodeFile left(35, "kxLeaveEvent");
    // The mode must come back as the plain number the file holds, 7 here.
    left.Int(7).Base({"out"});
    auto& leave = Read<kxLeaveEvent>(left);
    EXPECT_EQ(leave.subjectMode, 7);
    EXPECT_EQ(Labels(leave.GetLinks()), Strings{"out"});
}

TEST_F(NodeFieldsTest, ActionNodes)
{
    NodeFile drivers(35, "kxDestroyAIDriver");
    drivers.Byte(1).Base({"cars"});
    auto& destroyDrivers = Read<kxDestroyAIDriver>(drivers);
    EXPECT_EQ(destroyDrivers.keepCar, 1);
    EXPECT_EQ(Labels(destroyDrivers.GetLinks()), Strings{"cars"});

    NodeFile end(35, "kxEndGame");
    // The two bytes differ, so reading success and silent in the wrong order would fail.
    end.Byte(1).Byte(0).Base({"after"});
    auto& endGame = Read<kxEndGame>(end);
    EXPECT_EQ(endGame.success, 1);
    EXPECT_EQ(endGame.silent, 0);
    EXPECT_EQ(Labels(endGame.GetLinks()), Strings{"after"});

    // Nothing of their own: the base part follows the class id.
    NodeFile entities(35, "kxDestroyEntity");
    entities.Base({"a", "b"});
    // Read finishes before Labels looks anything up, so the ids are sought in the scene that was
    // just made.
    EXPECT_EQ(Labels(Read<kxDestroyEntity>(entities).GetLinks()), (Strings{"a", "b"}));
    NodeFile sounds(35, "kxDestroySound");
    sounds.Base({"siren"});
    EXPECT_EQ(Labels(Read<kxDestroySound>(sounds).GetLinks()), Strings{"siren"});
    NodeFile reset(35, "kxResetTrigger");
    reset.Base({"count"});
    EXPECT_EQ(Labels(Read<kxResetTrigger>(reset).GetLinks()), Strings{"count"});
}

TEST_F(NodeFieldsTest, CompareReadsElseLinksFromVersionSix)
{
    for (const int32_t version : {6, 5})
    {
        SCOPED_TRACE(version);
        NodeFile file(version, "kxCompareTrigger");
        // After the operator the second operand's list comes before the first one's, each led by
        // its count. The null reference is counted in the 2 and takes index 3, so at version 6
        // "else" gets index 4 and "then" index 5.
        file.Int(1).Int(1).Labelled("second").Int(2).Labelled("first").Null();
        if (version >= 6)
            file.Int(1).Labelled("else");
        file.Base({"then"});
        auto& compare = Read<kxCompareTrigger>(file);
        EXPECT_EQ(compare.op, kxCompareTrigger::NotEqual);
        EXPECT_EQ(Labels(compare.secondNodes), Strings{"second"});
        // The null reference keeps its place in the list and shows as an empty label.
        EXPECT_EQ(Labels(compare.firstNodes), (Strings{"first", ""}));
        EXPECT_EQ(Labels(compare.elseLinks), version >= 6 ? Strings{"else"} : Strings{});
        EXPECT_EQ(Labels(compare.GetLinks()), Strings{"then"});
    }
}

TEST_F(NodeFieldsTest, ControlItemReadsLastSubjectOnlyFromVersionSeventeen)
{
    for (const int32_t version : {17, 16})
    {
        SCOPED_TRACE(version);
        NodeFile file(version, "kxControlItem");
        // The aim node is the first target again: a reference by index alone.
        file.Int(1).Labelled("cars").Int(3).Int(0).Again(1);
        if (version >= 17)
            file.Byte(1);
        file.Base({"next"});
        auto& control = Read<kxControlItem>(file);
        EXPECT_EQ(Labels(control.targets), Strings{"cars"});
        EXPECT_EQ(control.control, kxControlItem::HornOrSiren);
        EXPECT_EQ(control.value, 0);
        // Both fields must hold the same scene id: a repeated index leads to the node already
        // made, not to a second one.
        EXPECT_EQ(control.aimNode, control.targets.at(0));
        EXPECT_EQ(control.lastSubjectOnly, version >= 17 ? 1 : 0);
        EXPECT_EQ(Labels(control.GetLinks()), Strings{"next"});
    }
}

TEST_F(NodeFieldsTest, CreateCharacterReadsPlaceAtPoseAfterVersionNine)
{
    for (const int32_t version : {10, 9})
    {
        SCOPED_TRACE(version);
        NodeFile file(version, "kxCreateCharacter");
        file.Text("Hero").Int(3).Float(40).Float(90).Vector(1, 2, 3).Rotation(0, 0.6f, 0, 0.8f);
        // The byte is 0 because a version 9 file gives 1, so the two outcomes cannot be confused.
        if (version > 9)
            file.Byte(0);
        file.Base({"next"});
        auto& character = Read<kxCreateCharacter>(file);
        EXPECT_EQ(character.characterName, kxString("Hero"));
        EXPECT_EQ(character.number, 3);
        EXPECT_EQ(character.health, 40.0f);
        EXPECT_EQ(character.maxHealth, 90.0f);
        EXPECT_EQ(character.position, kxVector3(1, 2, 3));
        EXPECT_EQ(character.rotation.y, 0.6f);
        // Older files stand their characters at the pose.
        EXPECT_EQ(character.placeAtPose, version > 9 ? 0 : 1);
        EXPECT_EQ(Labels(character.GetLinks()), Strings{"next"});
    }

    NodeFile modify(35, "kxModifyCharacter");
    // This node has no fields of its own, so its base part comes straight after the class id.
    modify.Base({"after"});
    EXPECT_EQ(Labels(Read<kxModifyCharacter>(modify).GetLinks()), Strings{"after"});
}

TEST_F(NodeFieldsTest, CreatePedReadsTargetPriorityAfterVersionEleven)
{
    for (const int32_t version : {12, 11})
    {
        SCOPED_TRACE(version);
        NodeFile file(version, "kxCreatePed");
        file.Text("COP_Officer").Vector(4, 5, 6).Rotation(0, 0, 0.6f, 0.8f).Int(7).Text("Wave.KXA");
        file.Float(40).Float(60).Labelled("target");
        // 0.9 is unlike the 0.35 that a version 11 file leaves in place, which shows that the
        // value was read.
        if (version > 11)
            file.Float(0.9f);
        file.Base({"next"});
        auto& ped = Read<kxCreatePed>(file);
        EXPECT_EQ(ped.kindName, kxString("COP_Officer"));
        EXPECT_EQ(ped.position, kxVector3(4, 5, 6));
        EXPECT_EQ(ped.rotation.z, 0.6f);
        EXPECT_EQ(ped.scriptMode, 7);
        EXPECT_EQ(ped.animationName, kxString("Wave.KXA"));
        EXPECT_EQ(ped.health, 40.0f);
        EXPECT_EQ(ped.maxHealth, 60.0f);
        EXPECT_EQ(Label(ped.targetNode), "target");
        EXPECT_EQ(ped.targetPriority, version > 11 ? 0.9f : 0.35f);
        EXPECT_EQ(Labels(ped.GetLinks()), Strings{"next"});
    }
}

TEST_F(NodeFieldsTest, ModifyPedReadsItsPriorityFromVersionTwelve)
{
    for (const int32_t version : {12, 11})
    {
        SCOPED_TRACE(version);
        NodeFile file(version, "kxModifyPed");
        // Each value follows its own set flag and is present even when the flag is 0: health has
        // flag 0 here and still carries 12.
        file.Byte(1).Int(9).Byte(1).Text("Show1.KXA").Byte(0).Float(12).Byte(1).Float(80);
        // The target is a single reference with no count, while the pedestrians are a list led by
        // its count, 2.
        file.Labelled("target").Int(2).Labelled("guards").Labelled("more");
        // The flag and the priority came in together, so version 11 lacks both and the node keeps
        // 0 and 0.35.
        if (version >= 12)
            file.Byte(1).Float(0.7f);
        file.Base({"next"});
        auto& modify = Read<kxModifyPed>(file);
        EXPECT_EQ(modify.setMode, 1);
        EXPECT_EQ(modify.scriptMode, 9);
        EXPECT_EQ(modify.setAnimation, 1);
        EXPECT_EQ(modify.animationName, kxString("Show1.KXA"));
        EXPECT_EQ(modify.setHealth, 0);
        EXPECT_EQ(modify.health, 12.0f);
        EXPECT_EQ(modify.setMaxHealth, 1);
        EXPECT_EQ(modify.maxHealth, 80.0f);
        EXPECT_EQ(Label(modify.targetNode), "target");
        EXPECT_EQ(Labels(modify.pedestrianNodes), (Strings{"guards", "more"}));
        EXPECT_EQ(modify.setPriority, version >= 12 ? 1 : 0);
        EXPECT_EQ(modify.targetPriority, version >= 12 ? 0.7f : 0.35f);
        EXPECT_EQ(Labels(modify.GetLinks()), Strings{"next"});
    }
}

TEST(CompareOperatorTextTest, TextsBothWays)
{
    EXPECT_EQ(kxCompareTrigger::OperatorText(1), kxString("!="));
    EXPECT_EQ(kxCompareTrigger::OperatorText(0), kxString("=="));
    // Unknown input falls back to equality in both directions: number 5 gives "==" and the text
    // "<" gives 0.
    EXPECT_EQ(kxCompareTrigger::OperatorText(5), kxString("=="));
    EXPECT_EQ(kxCompareTrigger::ParseOperator(kxString("!=")), 1);
    EXPECT_EQ(kxCompareTrigger::ParseOperator(kxString("<")), 0);
}

} // namespace
