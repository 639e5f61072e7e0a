// The presentation nodes, the time scalar and the script parameter node read from the bytes the
// mission editor writes (built here field by field, not by the nodes' own writers), across the
// data versions that change them; and each node's writer read back by the game's reader.
#include "script/ScriptParameter.h"
#include "script/presentation/CutSceneBars.h"
#include "script/presentation/HUDLink.h"
#include "script/presentation/PlayMusic.h"
#include "script/presentation/ScreenImage.h"
#include "script/presentation/ShowModel.h"
#include "script/presentation/TextNote.h"
#include "script/triggers/TimeScalar.h"
#include "tests/script/ScriptTestSupport.h"
#include "tools/missionmaker/MissionWriter.h"

#include <gtest/gtest.h>

namespace
{

using Fields = std::function<void(kxMemoryWriteStream&)>;

// Writes the values one after the other without a count, so the reader has to know how many to
// expect.
void Floats(kxMemoryWriteStream& out, std::initializer_list<float> values)
{
    for (float v : values)
        out.WriteFloat(v);
}

// A text note as a referenced node: a fresh index, its class and text, an empty box, no links.
void NoteReference(kxMemoryWriteStream& out, int32_t index, const char* text)
{
    // OneNodeFile gives the root index 0, so callers number their references from 1.
    out.WriteInt32(index);
    out.WriteInt32(kxTextNote::TypeId);
    out.WriteString(kxString(text));
    const uint8_t box[16] = {};
    out.Write(box, sizeof(box));
    out.WriteInt32(0);
}

// A one-root file of the data version: the node's own fields, then an empty box and no links.
std::vector<uint8_t> OneNodeFile(int32_t version, int32_t classId, const Fields& fields)
{
    // The fields go to a stream of their own first, because the header, the index and the class id
    // have to stand before them in the file.
    kxMemoryWriteStream out;
    fields(out);
    std::vector<uint8_t> bytes = ScriptHeader(version, 1);
    Append(bytes, Int32Bytes({0, classId}));
    Append(bytes, out.Bytes());
    // The base part closes the node: 16 zero bytes for the box, then a link count of 0. A field
    // too many or too few in a test shifts this part and the reading goes wrong.
    bytes.insert(bytes.end(), 16, 0);
    Append(bytes, Int32Bytes({0}));
    return bytes;
}

// Gives null when the bytes can't be read, when there is no root or when the root has another
// class, so one null check in a test covers all three. The node stays in the scene, which must
// outlive the pointer.
template <typename Node>
Node* ReadRoot(OwningScene& scene, const std::vector<uint8_t>& bytes)
{
    std::vector<int32_t> roots;
    if (!ReadScriptBytes(scene, bytes, roots) || roots.empty())
        return nullptr;
    return dynamic_cast<Node*>(scene.Find(roots[0]));
}

// Answers "?" for an id that leads to nothing or to another class, so a wrong reference shows up
// as a failed comparison and not as a crash.
std::string Label(kxScene& scene, int32_t id)
{
    auto* note = dynamic_cast<kxTextNote*>(scene.Find(id));
    return note ? note->text.ToNarrow() : "?";
}

TEST(PresentationFieldsTest, ScreenImageReadsTheFieldsEachVersionHas)
{
    struct Case
    {
        int32_t version;
        bool reserved, linkByte;
    };
    // The versions lie on both sides of the two changes: the four reserved numbers come in with 2,
    // the link byte with 14.
    const Case cases[] = {{1, false, false}, {2, true, false}, {13, true, false}, {14, true, true}, {35, true, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        OwningScene scene;
        auto* image = ReadRoot<kxScreenImage>(scene, OneNodeFile(c.version, kxScreenImage::TypeId, [&](auto& out) {
            // Three times (fade in, hold, fade out), then the colour's four channels.
            Floats(out, {0.25f, 3.0f, 0.75f, 0.1f, 0.2f, 0.3f, 0.4f});
            out.WriteString(kxString("Title.KXT"));
            out.WriteString(kxString("kxSprite_Add.KXS"));
            if (c.reserved)
                out.Write(Int32Bytes({5, 6, 7, 8}).data(), 16);
            // Written as 0 because the node starts with 1: a reader that skipped the byte would
            // leave the 1 behind.
            if (c.linkByte)
                out.WriteByte(0);
        }));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->fadeIn, 0.25f);
        EXPECT_EQ(image->hold, 3.0f);
        EXPECT_EQ(image->fadeOut, 0.75f);
        EXPECT_EQ(image->colour.b, 0.3f);
        EXPECT_EQ(image->colour.a, 0.4f);
        EXPECT_EQ(image->imageName, kxString("Title.KXT"));
        EXPECT_EQ(image->shaderName, kxString("kxSprite_Add.KXS"));
        // Of 5, 6, 7, 8 the third is 7. Version 1 has no such numbers in the file, so the node
        // keeps the 18 it starts with.
        EXPECT_EQ(image->reserved[2], c.reserved ? 7 : 18);
        EXPECT_EQ(image->linkEffectsVolume, c.linkByte ? 0 : 1);
        EXPECT_FALSE(image->IsRunning()); // idle at the total
        // The total is 0.25 + 3.0 + 0.75 = 4.0. A picture that has just been read stands at its
        // end, so it doesn't play until something triggers it.
        EXPECT_EQ(image->elapsed, 4.0f);
    }
}

TEST(PresentationFieldsTest, HudLinkBringsStyleAndModeIntoRangeKeepingTheSign)
{
    struct Case
    {
        int32_t style, mode;
        int32_t readStyle, readMode;
    };
    // The expected values agree with the C++ remainder, which takes the sign of the number
    // divided: 7 % 5 = 2 and -3 % 5 = -3 for the style, 5 % 3 = 2 and -4 % 3 = -1 for the mode.
    // The last case is in range and stays as it is.
    const Case cases[] = {{7, 5, 2, 2}, {-3, -4, -3, -1}, {1, 2, 1, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.style);
        OwningScene scene;
        auto* link = ReadRoot<kxHUDLink>(scene, OneNodeFile(35, kxHUDLink::TypeId, [&](auto& out) {
            out.WriteString(kxString("Marker.KXT"));
            Floats(out, {1.0f, 0.5f, 0.25f, 1.0f});
            out.WriteInt32(c.style);
            out.WriteInt32(c.mode);
            // The number of references that follow; the two notes must come back in this order.
            out.WriteInt32(2);
            NoteReference(out, 1, "first");
            NoteReference(out, 2, "second");
        }));
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->style, c.readStyle);
        EXPECT_EQ(link->textMode, c.readMode);
        EXPECT_EQ(link->imageName, kxString("Marker.KXT"));
        EXPECT_EQ(link->colour.g, 0.5f);
        ASSERT_EQ(link->nodeList.size(), 2u);
        EXPECT_EQ(Label(scene, link->nodeList[0]), "first");
        EXPECT_EQ(Label(scene, link->nodeList[1]), "second");
        // The nodes to show start out as the chosen ones, without waiting for a trigger.
        EXPECT_EQ(link->linkedNodes, link->nodeList);
    }
}

TEST(PresentationFieldsTest, ShowModelTakesOneNodeBeforeVersionSixteenAndAListFrom)
{
    for (int32_t version : {15, 16})
    {
        SCOPED_TRACE(version);
        OwningScene scene;
        auto* model = ReadRoot<kxShowModel>(scene, OneNodeFile(version, kxShowModel::TypeId, [&](auto& out) {
            out.WriteString(kxString("Models\\Marker.KXM"));
            out.WriteByte(1);
            // From version 16 a count stands before the references. Version 15 has a single
            // reference and no count, so reading one layout as the other would take an index for a
            // count.
            if (version >= 16)
            {
                out.WriteInt32(2);
                NoteReference(out, 1, "first");
                NoteReference(out, 2, "second");
            }
            else
            {
                NoteReference(out, 1, "only");
            }
            // The position, then the rotation as x, y, z, w. With 0.6 and 0.8 its length is 1,
            // since 0.36 + 0.64 = 1.
            Floats(out, {1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 0.6f, 0.8f});
        }));
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->modelName, kxString("Models\\Marker.KXM"));
        EXPECT_EQ(model->collision, 1);
        std::vector<std::string> listed;
        for (int32_t id : model->nodeList)
            listed.push_back(Label(scene, id));
        // Whichever layout was read, the node holds a list; the older one gives a list of one.
        EXPECT_EQ(listed, (version >= 16 ? Journal{"first", "second"} : Journal{"only"}));
        EXPECT_EQ(model->position.z, 3.0f);
        EXPECT_EQ(model->rotation.z, 0.6f);
        EXPECT_EQ(model->rotation.w, 0.8f);
    }
}

TEST(PresentationFieldsTest, TheOtherNodesReadTheirFields)
{
    // One scene takes the roots of several files. Each file calls its root index 0, so an index
    // counts within its file and is not the id in the scene.
    OwningScene scene;
    auto* music = ReadRoot<kxPlayMusic>(scene, OneNodeFile(35, kxPlayMusic::TypeId, [](auto& out) {
        out.WriteString(kxString("Chase.OGG"));
        out.WriteFloat(0.7f);
    }));
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(music->trackName, kxString("Chase.OGG"));
    EXPECT_EQ(music->volume, 0.7f);

    auto* note = ReadRoot<kxTextNote>(scene, OneNodeFile(35, kxTextNote::TypeId, [](auto& out) {
        out.WriteString(kxString("remember the bridge"));
    }));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text, kxString("remember the bridge"));

    auto* slow = ReadRoot<kxTimeScalar>(scene, OneNodeFile(35, kxTimeScalar::TypeId, [](auto& out) {
        // The scale to reach, then fade in, wait and fade out. Only the three times make up the
        // total checked below: 0.5 + 2.0 + 1.5 = 4.0, at which the node is idle.
        Floats(out, {0.25f, 0.5f, 2.0f, 1.5f});
    }));
    ASSERT_NE(slow, nullptr);
    EXPECT_EQ(slow->targetScale, 0.25f);
    EXPECT_EQ(slow->fadeIn, 0.5f);
    EXPECT_EQ(slow->wait, 2.0f);
    EXPECT_EQ(slow->fadeOut, 1.5f);
    EXPECT_EQ(slow->elapsed, 4.0f);
    EXPECT_FALSE(slow->IsRunning());

    auto* parameter = ReadRoot<kxScriptParameter>(scene, OneNodeFile(35, kxScriptParameter::TypeId, [](auto& out) {
        out.WriteString(kxString("Player 2"));
    }));
    ASSERT_NE(parameter, nullptr);
    EXPECT_EQ(parameter->name, kxString("Player 2"));

    // The bars have no fields of their own: the base part follows the class id at once.
    auto* bars = ReadRoot<kxCutSceneBars>(scene, OneNodeFile(35, kxCutSceneBars::TypeId, [](auto&) {}));
    ASSERT_NE(bars, nullptr);
    EXPECT_EQ(bars->active, 0);
}

// What the nodes write, the game reads back (the editor saves through the same writers).
TEST(PresentationFieldsTest, WrittenNodesReadBack)
{
    // Version 1 lacks the reserved numbers and the link byte, 13 lacks the link byte, 15 still
    // stores a single node for the model, and the current version is whatever the game writes
    // today.
    for (int32_t version : {1, 13, 15, kxScriptDataVersion})
    {
        SCOPED_TRACE(version);
        missionmaker::MissionGraph graph;
        auto& image = graph.Add<kxScreenImage>();
        image.imageName = "Title.KXT";
        // This 9 and the 0 below differ from what the node has when a version leaves the field
        // out, so the checks can tell a stored value from a default.
        image.reserved[0] = 9;
        image.linkEffectsVolume = 0;
        auto& model = graph.Add<kxShowModel>();
        auto& note = graph.Add<kxTextNote>();
        // One node, so that the list also survives the versions which store a single reference.
        model.nodeList = {note.GetId()};
        model.position = {4.0f, 5.0f, 6.0f};
        auto& link = graph.Add<kxHUDLink>();
        // The model is met twice in the file: image links to it, and this list names it again.
        // Both have to lead back to one entity.
        link.nodeList = {note.GetId(), model.GetId()};
        link.style = 1;
        auto& slow = graph.Add<kxTimeScalar>();
        slow.targetScale = 0.5f;
        // The chain runs image, model, link, slow. Only the image is saved as a root, so the
        // others reach the file by being linked or listed.
        missionmaker::MissionGraph::Link(image, model);
        missionmaker::MissionGraph::Link(model, link);
        missionmaker::MissionGraph::Link(link, slow);

        OwningScene scene;
        auto* readImage = ReadRoot<kxScreenImage>(scene, graph.Save({image.GetId()}, version));
        ASSERT_NE(readImage, nullptr);
        EXPECT_EQ(readImage->imageName, kxString("Title.KXT"));
        // Version 1 has no room for the 9, so it is lost and the first reserved number reads as 0.
        EXPECT_EQ(readImage->reserved[0], version == 1 ? 0 : 9);
        EXPECT_EQ(readImage->linkEffectsVolume, version >= 14 ? 0 : 1);
        auto* readModel = dynamic_cast<kxShowModel*>(scene.Find(readImage->GetLinks().at(0)));
        ASSERT_NE(readModel, nullptr);
        EXPECT_EQ(readModel->position.y, 5.0f);
        ASSERT_EQ(readModel->nodeList.size(), 1u);
        // No text was set on the note above, so this is the one it had when it was added to the
        // graph.
        EXPECT_EQ(Label(scene, readModel->nodeList[0]), "Text");
        auto* readLink = dynamic_cast<kxHUDLink*>(scene.Find(readModel->GetLinks().at(0)));
        ASSERT_NE(readLink, nullptr);
        EXPECT_EQ(readLink->style, 1);
        ASSERT_EQ(readLink->nodeList.size(), 2u);
        // The second reference has to give the id of the model already read, not that of a second
        // copy.
        EXPECT_EQ(readLink->nodeList[1], readModel->GetId());
        auto* readSlow = dynamic_cast<kxTimeScalar*>(scene.Find(readLink->GetLinks().at(0)));
        ASSERT_NE(readSlow, nullptr);
        EXPECT_EQ(readSlow->targetScale, 0.5f);
    }
}

} // namespace
