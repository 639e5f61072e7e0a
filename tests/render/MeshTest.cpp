// Static meshes: the ".KXM" reader against written and damaged files, sharing and release,
// texture-name choice, drawing through the null device and collecting collision geometry.
#include "engine/files/PackedArchive.h"
#include "render/MeshInstance.h"
#include "render/StaticMesh.h"
#include "render/VertexBuffer.h"
#include "tests/render/MeshTestSupport.h"
#include "tools/datamaker/ArchiveWriter.h"
#include "tools/meshmaker/SampleModels.h"

#include <cstring>
#include <memory>

namespace
{

namespace mm = meshmaker;

// Two triangles over four vertices, one part with one batch, two nodes on that part and one
// dummy.
mm::MeshFile TwoNodeMesh(int32_t version)
{
    mm::MeshFile file;
    file.version = version;
    mm::MeshStreamSet set;
    // Position, normal and texture coordinates are 3, 3 and 2 floats, which makes the 32-byte
    // stride that the tests below rely on.
    set.elements = PositionNormalTexCoordElements();
    set.vertexCount = 4;
    set.streams.push_back(mm::PlainVertexStream({{{0, 0, 0}, {0, 0, -1}, 0, 0},
                                                 {{1, 0, 0}, {0, 0, -1}, 1, 0},
                                                 {{1, 1, 0}, {0, 0, -1}, 1, 1},
                                                 {{0, 1, 0}, {0, 0, -1}, 0, 1}}));
    // Both triangles start at corner 0 and share the diagonal from 0 to 2. The order 0, 3, 2 is
    // visible to the tests: CollectGeometry must give corner 3 as its second index.
    set.indices = {0, 3, 2, 0, 2, 1};
    file.streamSets.push_back(set);
    mm::MeshMaterial material;
    material.shader = "plain.kxs";
    // This parameter carries raw bytes and no string; the texture test replaces it with one that
    // carries a file name.
    material.parameters.push_back({"Tint", 2, "", {1, 2, 3, 4}});
    file.materials.push_back(material);
    mm::MeshPart part;
    part.centre = {0.5f, 0.5f, 0.0f};
    part.halfExtents = {0.5f, 0.5f, 0.0f};
    // In order: stream set, material, first vertex, vertex count, first index, index count. The
    // damaged-file cases below overwrite some of these by their offset within the batch.
    part.batches.push_back({0, 0, 0, 4, 0, 6});
    file.parts.push_back(part);
    mm::MeshNode left;
    left.name = "Left";
    left.position = {-2, 0, 0};
    left.third = {7, 8, 9};
    left.secondName = "L2";
    mm::MeshNode right;
    right.name = "Right";
    right.position = {5, 0, 0};
    // The quarter turn about Y swings the quad out of the XY plane, so its width lies along Z and
    // its box must be computed from the rotation, not just moved.
    right.rotation = QuaternionFromAxisAngle(kxVector3::AxisY, kxPi * 0.5f);
    // Left comes before Right, and the drawing and geometry tests expect their results in this
    // order.
    file.nodes = {left, right};
    file.dummies.push_back({"Seat", {0, 1, 0}, {0, 1, 1}});
    return file;
}

// Adds writing into the Models folder to the shared fixture, either from finished bytes or from a
// MeshFile that is serialised first. The tests then name a model without its folder.
class MeshTest : public MeshFixture
{
protected:
    void WriteModel(const std::string& name, const std::vector<uint8_t>& bytes) { data.Write("Models/" + name, bytes); }
    void WriteModel(const std::string& name, const mm::MeshFile& file) { WriteModel(name, mm::MakeMeshFile(file)); }
};

TEST_F(MeshTest, ReadsWhatTheWriterWroteInEveryVersion)
{
    for (int32_t version : {2, 3, 4})
    {
        SCOPED_TRACE(version);
        WriteModel("Pair.KXM", TwoNodeMesh(version));
        log.lines.clear();
        // The instance dies at the end of each round and frees the mesh as its last user. The next
        // version, written under the same name, is therefore read from disk and not shared.
        kxStaticMeshInstance instance(&video, "Pair.KXM", "");
        const kxMesh* mesh = instance.GetMesh();
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->name.ToUtf8(), "MODELS\\PAIR.KXM");
        // Only version 2 of the three asks for a new export.
        EXPECT_EQ(log.Count("Please re-export"), version < 3 ? 1 : 0);

        ASSERT_EQ(mesh->streamSets.size(), 1u);
        const VertexStreamSet& set = *mesh->streamSets[0];
        ASSERT_EQ(set.streams.size(), 1u);
        EXPECT_EQ(set.streams[0]->GetStride(), 32);
        float second[3];
        // Skipping one stride of 32 bytes lands on the second vertex, whose x is 1.
        std::memcpy(second, set.streams[0]->GetContents() + 32, sizeof(second));
        EXPECT_EQ(second[0], 1.0f);
        // Must hold before the copy below, which takes six indices of two bytes each.
        ASSERT_TRUE(set.indices->Is16Bit());
        uint16_t indices[6];
        std::memcpy(indices, set.indices->GetContents(), sizeof(indices));
        EXPECT_EQ(std::vector<uint16_t>(indices, indices + 6), (std::vector<uint16_t>{0, 3, 2, 0, 2, 1}));

        ASSERT_EQ(mesh->materials.size(), 1u);
        EXPECT_EQ(mesh->materials[0]->name.ToUtf8(), "PLAIN.KXS");
        EXPECT_EQ(video.loadedShaders.back(), "PLAIN.KXS");
        EXPECT_EQ(mesh->materials[0]->parameters[0].value, (std::vector<uint8_t>{1, 2, 3, 4}));
        ASSERT_EQ(mesh->parts.size(), 1u);
        // The batch's material number has been resolved to the shader of that material, so both
        // must be the same object.
        EXPECT_EQ(mesh->parts[0].batches[0].shader, mesh->materials[0]->shader);
        // Versions 2 and 3 give a box of zero size; the extents written above come back from
        // version 4 on.
        EXPECT_EQ(mesh->parts[0].box.halfExtents.x, version >= 4 ? 0.5f : 0.0f);

        ASSERT_EQ(instance.GetNodes().size(), 2u);
        const MeshNode* left = instance.FindNode("Left");
        ASSERT_NE(left, nullptr);
        EXPECT_EQ(left->third, kxVector3(7, 8, 9));
        EXPECT_EQ(left->secondName.ToUtf8(), "L2");
        EXPECT_TRUE(left->follow);
        EXPECT_FALSE(left->hidden);
        ASSERT_NE(instance.FindDummy("Seat"), nullptr);
        EXPECT_EQ(instance.FindDummy("Seat")->second, kxVector3(0, 1, 1));
        if (version >= 4)
        {
            // The box of the node turned a quarter about Y lies along Z; the instance box
            // spans both nodes.
            const MeshNode* right = instance.FindNode("Right");
            EXPECT_NEAR(right->box.halfExtents.x, 0.0f, 1e-6f);
            EXPECT_NEAR(right->box.halfExtents.z, 0.5f, 1e-6f);
            // Left covers x from -2 to -1 and the turned Right is flat at x = 5, so the whole
            // spans -2 to 5 with its centre at 1.5.
            EXPECT_NEAR(instance.GetBox().centre.x, (-2.0f + 5.0f) * 0.5f, 1e-5f);
        }
    }
}

TEST_F(MeshTest, InstancesShareByNameAndSuffixAndTheLastOneFreesTheMesh)
{
    WriteModel("Pair.KXM", TwoNodeMesh(4));
    auto first = std::make_unique<kxStaticMeshInstance>(&video, "pair.kxm", "");
    auto second = std::make_unique<kxStaticMeshInstance>(&video, "Pair.KXM", "");
    // The same file with another suffix is a separate mesh, since the suffix takes part in
    // choosing textures.
    auto skinned = std::make_unique<kxStaticMeshInstance>(&video, "Pair.KXM", "_Red");
    EXPECT_EQ(first->GetMesh(), second->GetMesh());
    EXPECT_NE(first->GetMesh(), skinned->GetMesh());
    // The spelling pair.kxm found the same mesh as Pair.KXM, so two instances hold it; the
    // suffixed one counts on its own mesh.
    EXPECT_EQ(first->GetMesh()->referenceCount, 2);
    EXPECT_EQ(kxMesh::SharedList().size(), 2u);
    // One buffer for each mesh, not for each instance: three instances made two.
    EXPECT_EQ(video.CountCalls("CreateVertexBuffer"), 2);

    // Deleting through the base class releases the mesh the same way.
    std::unique_ptr<kxMeshInstance> base(std::move(first));
    base.reset();
    second.reset();
    skinned.reset();
    EXPECT_TRUE(kxMesh::SharedList().empty());
    kxStaticMeshInstance again(&video, "Pair.KXM", "");
    // A third buffer shows that the name was loaded again after the last release, not served from
    // something left behind.
    EXPECT_EQ(video.CountCalls("CreateVertexBuffer"), 3);
}

TEST_F(MeshTest, AMissingFileGivesAnUnlistedEmptyMesh)
{
    kxStaticMeshInstance instance(&video, "Nowhere.KXM", "");
    ASSERT_NE(instance.GetMesh(), nullptr);
    EXPECT_TRUE(instance.GetNodes().empty());
    // A missing file is not remembered in the list, unlike a damaged one, which the damaged-file
    // test finds listed while in use.
    EXPECT_TRUE(kxMesh::SharedList().empty());
    EXPECT_EQ(log.Count("not found"), 1);
    // Drawing through the empty mesh must be harmless, as callers get no null pointer to test for.
    instance.DrawAt(kxMatrix4(), 1, 0);
    EXPECT_EQ(video.CountCalls("DrawIndexed"), 0);
}

// Byte positions of the written two-node file (version 4): header 19 + 4 ("meshmaker" 9 + 4).
std::vector<uint8_t> Damaged(std::vector<uint8_t> bytes, size_t offset, int32_t value)
{
    // The copy is bytewise because the offset need not be aligned, and the four bytes from offset
    // on must lie within the vector. The vector came in by value, so the caller's good file stays
    // intact for the next case.
    std::memcpy(bytes.data() + offset, &value, 4);
    return bytes;
}

TEST_F(MeshTest, DamagedFilesAreLoggedAndLeaveAnEmptySharedMesh)
{
    const std::vector<uint8_t> good = mm::MakeMeshFile(TwoNodeMesh(4));
    // The offsets build on each other and follow the exact names and counts in TwoNodeMesh; a
    // change there moves them. Here 3 + 16 + 4 + 9 gives byte 32, so the next count is at 36 and
    // the vertex count at 64.
    const size_t setCount = 3 + 4 * 4 + 4 + 9;
    const size_t elementCount = setCount + 4;
    const size_t vertexCount = elementCount + 4 + 3 * 8;
    const size_t stride = vertexCount + 4 + 4 + 1;
    // The stride is at byte 73; after its 4 bytes come 128 bytes of vertices and 4 more, which
    // puts the first index at 209.
    const size_t firstIndex = stride + 4 + 4 * 32 + 4;
    // Indices take four bytes each in the file, although the loaded buffer holds them in 16 bits.
    const size_t materialCount = firstIndex + 6 * 4;
    // Past the material: name "plain.kxs" (4 + 9), parameter count, "Tint" (4 + 4), type,
    // byte count, 4 bytes; then the part count, 24 bytes of box, the empty part name, the
    // batch count and the batch.
    const size_t batch = materialCount + 4 + 13 + 4 + 8 + 4 + 4 + 4 + 4 + 24 + 4 + 4;
    // With the batch at byte 310, its 24 bytes, the node count and the fields of Left that come
    // before its part number lead to byte 396.
    const size_t firstNodePart = batch + 24 + 4 + (4 + 4) + 12 + 16 + 12 + 4 + (4 + 2);

    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* line;
    };
    // Nine bytes end inside the 19-byte header.
    std::vector<uint8_t> shortFile(good.begin(), good.begin() + 9);
    std::vector<uint8_t> badMagic = good;
    badMagic[1] = 'Y';
    std::vector<uint8_t> truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() - 10));
    // Many values are the first one out of range: index 4 with vertices 0 to 3, 5 vertices out of
    // 4, or set 1 when only set 0 exists. First index 3 with a count of 6 would end at 9, past the
    // 6 indices present.
    const Case cases[] = {
        {"short", shortFile, "is not a valid mesh"},
        {"bad magic", badMagic, "is not a valid mesh"},
        {"type 4", Damaged(good, 7, 4), "is not a mesh"},
        {"huge stream-set count", Damaged(good, setCount, 0x7FFFFFFF), "contains errors"},
        {"negative element count", Damaged(good, elementCount, -1), "contains errors"},
        {"vertex bytes past the end", Damaged(good, vertexCount, 0x10000000), "contains errors"},
        {"zero stride", Damaged(good, stride, 0), "is not a valid mesh"},
        {"index beyond the vertices", Damaged(good, firstIndex, 4), "is not a valid mesh"},
        {"huge material count", Damaged(good, materialCount, 0x40000000), "contains errors"},
        {"stream set 1 of 1", Damaged(good, batch, 1), "is not a valid mesh"},
        {"material 1 of 1", Damaged(good, batch + 4, 1), "is not a valid mesh"},
        {"material -2", Damaged(good, batch + 4, -2), "is not a valid mesh"},
        {"vertex range past the end", Damaged(good, batch + 12, 5), "is not a valid mesh"},
        {"index range past the end", Damaged(good, batch + 16, 3), "is not a valid mesh"},
        {"part 1 of 1", Damaged(good, firstNodePart, 1), "is not a valid mesh"},
        {"truncated", truncated, "contains errors"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        WriteModel("Broken.KXM", c.bytes);
        log.lines.clear();
        {
            kxStaticMeshInstance first(&video, "Broken.KXM", "");
            // At least one, not exactly one, because a file can be reported twice: the archive
            // test below sees "contains errors" followed by "is not a valid mesh".
            EXPECT_GE(log.Count(c.line), 1);
            EXPECT_TRUE(first.GetMesh()->streamSets.empty());
            EXPECT_TRUE(first.GetMesh()->parts.empty());
            EXPECT_TRUE(first.GetNodes().empty());
            // Drawing and collecting must cope with a mesh that was emptied after a failed read.
            first.DrawAt(kxMatrix4(), 1, 0);
            std::vector<kxVector3> positions;
            std::vector<int32_t> indices;
            first.CollectGeometry(positions, indices);
            EXPECT_TRUE(indices.empty());
            // The empty mesh stays listed: a second user shares it without reading again.
            kxStaticMeshInstance second(&video, "Broken.KXM", "");
            EXPECT_EQ(first.GetMesh(), second.GetMesh());
            EXPECT_EQ(kxMesh::SharedList().size(), 1u);
        }
        // Once both users are gone the broken mesh leaves the list, so the next case's file under
        // the same name is really read.
        EXPECT_TRUE(kxMesh::SharedList().empty());
    }
}

TEST_F(MeshTest, ArchiveMeshesClaimingMoreThanTheyHoldMakeNoBuffers)
{
    // The vertex count claims 48 Mi vertices of 32 bytes (1.5 GiB) in a file of a few hundred.
    const size_t vertexCount = 3 + 4 * 4 + 4 + 9 + 4 + 4 + 3 * 8;
    const std::vector<uint8_t> claiming = Damaged(mm::MakeMeshFile(TwoNodeMesh(4)), vertexCount, 0x03000000);
    {
        datamaker::ArchiveWriter archive((data.root / "Data.KXP").string());
        // Stored, its directory claiming 2 GB to cover the vertices.
        archive.AddRawMember("Models/Stored.KXM", claiming, 0, 2000000000);
        // Deflated with honest sizes: the count alone lies.
        archive.AddMember("Models/Deflated.KXM", claiming);
        // The archive must be closed before it is opened as a file source below.
        ASSERT_TRUE(archive.Close());
    }
    AddFileSource(std::make_unique<kxArchiveSource>(kxString("Data.KXP"), data.root.string()));

    struct Case
    {
        const char* name;
        std::vector<std::string> lines;
    };
    // Paths the model factory finds in the archive are upper-case.
    const Case cases[] = {
        {"Stored.KXM",
         {"Data.KXP: MODELS\\STORED.KXM is not read: its declared size differs from its stored size",
          "MODELS\\STORED.KXM is not a valid mesh"}},
        {"Deflated.KXM", {"MODELS\\DEFLATED.KXM contains errors", "MODELS\\DEFLATED.KXM is not a valid mesh"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        log.lines.clear();
        // The video and the log are shared by both rounds, so their records are cleared to judge
        // each file alone.
        video.calls.clear();
        kxStaticMeshInstance instance(&video, c.name, "");
        EXPECT_TRUE(instance.GetMesh()->streamSets.empty());
        EXPECT_EQ(video.CountCalls("CreateVertexBuffer"), 0);
        // The whole log is compared, so an extra line fails too. The stored member is refused by
        // the archive itself, hence no "contains errors" line from the mesh reader.
        EXPECT_EQ(log.lines, c.lines);
    }
}

TEST_F(MeshTest, TexturesPreferTheSuffixedNameAndFindTheirShininessTexture)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> files; // under Textures
        const char* suffix;
        std::vector<std::string> loaded; // texture cache keys in load order
    };
    // A texture found on disk is keyed by its upper-case path, one not found by the name stored in
    // the material. With suffix _Red missing, the key is car.tga even though car.KXT exists. The
    // shininess name adds _S to the name that was chosen, so CAR_RED_S wins over CAR_S.
    const Case cases[] = {
        {"plain name, nothing on disk", {}, "", {"car.tga"}},
        {"plain name found as .KXT", {"car.KXT"}, "", {"TEXTURES\\CAR.KXT"}},
        {"suffixed found", {"car_Red.KXT", "car.KXT"}, "_Red", {"TEXTURES\\CAR_RED.KXT"}},
        {"suffixed missing", {"car.KXT"}, "_Red", {"car.tga"}},
        {"shininess of the suffixed name",
         {"car_Red.KXT", "car_Red_S.KXT", "car_S.KXT"},
         "_Red",
         {"TEXTURES\\CAR_RED.KXT", "TEXTURES\\CAR_RED_S.KXT"}},
        {"shininess of the stored name", {"car_S.KXT"}, "", {"car.tga", "TEXTURES\\CAR_S.KXT"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Files left by the previous row would otherwise be found and change this row's choice.
        std::filesystem::remove_all(data.root / "Textures");
        std::filesystem::create_directories(data.root / "Textures");
        for (const std::string& file : c.files)
            data.Write("Textures/" + file, {0});
        mm::MeshFile file = TwoNodeMesh(4);
        file.materials[0].parameters = {{"DiffuseTex", 1, "car.tga", {}}};
        WriteModel("Car.KXM", file);
        // A fresh video starts with no texture keys, and it is declared outside the block so that
        // it outlives the instance using it.
        MeshTestVideo caseVideo;
        {
            kxStaticMeshInstance instance(&caseVideo, "Car.KXM", c.suffix);
            EXPECT_EQ(caseVideo.TextureCacheKeys(), c.loaded);
            // A texture that was not found on disk still takes its place in the material, as the
            // first row shows with one entry.
            EXPECT_EQ(instance.GetMesh()->materials[0]->textures.size(), c.loaded.size());
        }
    }
}

TEST_F(MeshTest, DrawAtDrawsTheVisibleNodesOfThePass)
{
    mm::MeshFile file = TwoNodeMesh(4);
    // A second material whose shader draws in pass 3 only, on a second batch of the part.
    file.materials.push_back({"late.kxs", {}});
    // Uses material 1 and the three indices from index 3 on, which is the second triangle.
    file.parts[0].batches.push_back({0, 1, 0, 4, 3, 3});
    WriteModel("Pair.KXM", file);
    // Style 0 puts this shader in pass 3 and style 77 in pass 5, so a change of style must change
    // the pass mask.
    video.shaderMasks["LATE.KXS"] = {{0, 1 << 3}, {77, 1 << 5}};
    kxStaticMeshInstance instance(&video, "Pair.KXM", "");
    // The instance's mask joins those of its shaders: 2 for pass 1 and 8 for pass 3 make 10.
    EXPECT_EQ(instance.GetPassMask(0), (1 << 1) | (1 << 3));

    kxMatrix4 transform;
    transform.Translate({0, 10, 0});
    instance.DrawAt(transform, 1, 0);
    EXPECT_EQ(video.draws, (std::vector<std::string>{"PLAIN.KXS pass 1 at -2.000000,10.000000,0.000000",
                                                     "PLAIN.KXS pass 1 at 5.000000,10.000000,0.000000"}));
    // Four vertices, first index 0, six indices: the first batch whole. The late batch is left out
    // because its shader does not draw in pass 1.
    EXPECT_EQ(video.calls.back(), "DrawIndexed 4 0 6 0");

    // A hidden node is skipped, an absolute one ignores the transform.
    video.draws.clear();
    instance.FindNode("Left")->hidden = true;
    // With follow off, the node's own position is used as it stands, so y is 0 below and not 10.
    instance.FindNode("Right")->follow = false;
    instance.DrawAt(transform, 3, 0);
    EXPECT_EQ(video.draws, (std::vector<std::string>{"LATE.KXS pass 3 at 5.000000,0.000000,0.000000"}));
    EXPECT_EQ(video.calls.back(), "DrawIndexed 4 3 3 0");

    // A pass outside the mask draws nothing; a new style recomputes the masks first.
    video.draws.clear();
    instance.DrawAt(transform, 5, 0);
    EXPECT_TRUE(video.draws.empty());
    // Left is still hidden and Right still absolute, so a single draw at Right's own position
    // remains.
    instance.DrawAt(transform, 5, 77);
    EXPECT_EQ(video.draws, (std::vector<std::string>{"LATE.KXS pass 5 at 5.000000,0.000000,0.000000"}));
}

TEST_F(MeshTest, CollectGeometryTakesEveryNodeAndMergesOnlyEqualPositions)
{
    WriteModel("Pair.KXM", TwoNodeMesh(4));
    kxStaticMeshInstance instance(&video, "Pair.KXM", "");
    instance.FindNode("Left")->hidden = true;
    std::vector<kxVector3> positions;
    std::vector<int32_t> indices;
    instance.CollectGeometry(positions, indices);
    // Both nodes (the hidden one too): 4 distinct corners each, 12 indices.
    ASSERT_EQ(indices.size(), 12u);
    // Left lies between x = -2 and -1 and Right at x = 5, so no corner coincides and none is
    // merged.
    ASSERT_EQ(positions.size(), 8u);
    EXPECT_EQ(positions[static_cast<size_t>(indices[0])], kxVector3(-2, 0, 0));
    // The second index leads to corner 3, so the triangles keep the order 0, 3, 2 of the file.
    EXPECT_EQ(positions[static_cast<size_t>(indices[1])], kxVector3(-2, 1, 0));

    // Two nodes at the same place share their positions.
    instance.FindNode("Right")->position = {-2, 0, 0};
    // The rotation has to go as well: with the quarter turn left in, the corners away from the
    // axis would still differ.
    instance.FindNode("Right")->rotation = kxQuaternion();
    positions.clear();
    indices.clear();
    instance.CollectGeometry(positions, indices);
    EXPECT_EQ(positions.size(), 4u);
    // Merging reduces the positions and not the triangles: two nodes of six indices each remain
    // 12.
    EXPECT_EQ(indices.size(), 12u);
}

TEST_F(MeshTest, TheSampleModelsLoad)
{
    std::map<std::string, std::vector<uint8_t>> files;
    mm::AddModelSamples(files);
    for (const auto& [path, bytes] : files)
        data.Write(path, bytes);
    for (const char* name : {"Box.KXM", "Sphere.KXM", "Figure.KXM"})
    {
        SCOPED_TRACE(name);
        log.lines.clear();
        kxStaticMeshInstance instance(&video, name, "");
        // Refusals such as "is not a valid mesh" contain this word, so a count of zero means that
        // no such line was logged.
        EXPECT_EQ(log.Count("mesh"), 0);
        EXPECT_EQ(instance.GetNodes().size(), 1u);
        std::vector<kxVector3> positions;
        std::vector<int32_t> indices;
        instance.CollectGeometry(positions, indices);
        // A model could load without complaint and still be empty, so each must yield some
        // triangles too.
        EXPECT_FALSE(indices.empty());
    }
}

} // namespace
