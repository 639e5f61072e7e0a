// Skinned meshes: the software-skinning reader, the skinning itself against hand-computed
// vertices, the output ring, shader substitution and the separate shared list.
#include "render/SkinnedMesh.h"
#include "render/MeshInstance.h"
#include "render/VertexBuffer.h"
#include "tests/render/MeshTestSupport.h"

#include <cstring>
#include <memory>

namespace
{

namespace mm = meshmaker;

// Builds small mesh files in memory, loads them as software-skinned instances on a recording video
// device and inspects the vertices written to the output ring. The usual path is to write a model
// under Models, construct an instance, draw it with bone matrices and read back the window that
// the draw filled. Windows follow one another in the ring until the next would reach its end; that
// draw then starts over at 0. Meshes are shared through a list, so tests that rewrite a file under
// the same name first let go of the instances using it.
mm::MeshFile SkinnedFile(const std::vector<mm::SkinnedVertex>& vertices, const std::string& shader = "KXSKIN.KXS")
{
    mm::MeshFile file;
    mm::MeshStreamSet set;
    set.elements = PositionNormalTexCoordElements(); // ignored by the skinned reader
    set.vertexCount = static_cast<int32_t>(vertices.size());
    set.streams.push_back(mm::SkinnedVertexStream(vertices));
    set.indices = {0, 1, 2};
    file.streamSets.push_back(set);
    file.materials.push_back({shader, {}});
    mm::MeshPart part;
    part.batches.push_back({0, 0, 0, set.vertexCount, 0, 3});
    file.parts.push_back(part);
    mm::MeshNode node;
    node.name = "Body";
    file.nodes.push_back(node);
    return file;
}

// A two-bone figure: one vertex on bone 0, two on bone 1, one with a bone index past the
// matrices and one with a negative one.
std::vector<mm::SkinnedVertex> TwoBoneVertices()
{
    // The fields are position, bone index, normal, u and v. The bone index is stored as a float,
    // which is why 1.9 is a possible input.
    return {{{1, 0, 0}, 0.0f, {1, 0, 0}, 0.25f, 0.5f},
            {{0, 1, 0}, 1.0f, {0, 1, 0}, 0.0f, 0.0f},
            {{0, 0, 1}, 1.9f, {0, 0, 1}, 1.0f, 1.0f},
            {{1, 1, 1}, 7.0f, {0, 1, 0}, 0.0f, 0.0f},
            {{1, 1, 1}, -1.0f, {0, 1, 0}, 0.0f, 0.0f}};
}

// Mirrors one 32-byte vertex of the output buffer: two 12-byte vectors and two floats. Output
// copies raw bytes into it, so order and size must match.
struct OutputVertex
{
    kxVector3 position, normal;
    float u, v;
};

class SkinnedMeshTest : public MeshFixture
{
protected:
    void WriteModel(const std::string& name, const mm::MeshFile& file)
    {
        data.Write("Models/" + name, mm::MakeMeshFile(file));
    }
    static kxDynamicBuffer& Ring(kxSkinnedMeshInstance& instance)
    {
        // Needs a loaded mesh whose first stream has vertices: streams without any get no ring,
        // and a damaged file leaves no stream sets to index.
        return *instance.GetMesh()->streamSets[0]->streams[0].output;
    }
    static std::vector<OutputVertex> Output(kxSkinnedMeshInstance& instance, int32_t count)
    {
        const kxVertexBuffer& buffer = *Ring(instance).vertexBuffer;
        std::vector<OutputVertex> out(static_cast<size_t>(count));
        // Reads the window filled by the latest draw, which starts at GetFirstVertex and not at
        // the start of the buffer; 32 is the vertex size in bytes.
        std::memcpy(out.data(), buffer.GetContents() + buffer.GetFirstVertex() * 32, out.size() * 32);
        return out;
    }
};

TEST_F(SkinnedMeshTest, SkinsEveryVertexByItsBone)
{
    static_assert(sizeof(OutputVertex) == 32);
    WriteModel("Two.KXM", SkinnedFile(TwoBoneVertices()));
    kxSkinnedMeshInstance instance(&video, "Models\\Two.KXM");
    EXPECT_TRUE(instance.UsesSoftwareSkinning());

    // Bone 0 moves 5 along Z; bone 1 turns a quarter about Z (x -> y, y -> -x) and moves
    // by (1, 2, 3).
    kxMatrix4 bones[2];
    bones[0].Translate({0, 0, 5});
    // Vertices are row vectors, so the last row is the translation. Vertex 1 at (0, 1, 0) turns to
    // (-1, 0, 0) and then moves to (0, 2, 3). Its normal is turned but not moved, which leaves
    // (-1, 0, 0).
    bones[1] = kxMatrix4(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1);
    instance.Draw(bones, 2, 1, 0);
    const std::vector<OutputVertex> out = Output(instance, 5);
    ExpectNear(out[0].position, {1, 0, 5});
    ExpectNear(out[0].normal, {1, 0, 0});
    EXPECT_EQ(out[0].u, 0.25f);
    EXPECT_EQ(out[0].v, 0.5f);
    ExpectNear(out[1].position, {0, 2, 3});
    ExpectNear(out[1].normal, {-1, 0, 0});
    // 1.9 truncates to bone 1.
    ExpectNear(out[2].position, {1, 2, 4});
    ExpectNear(out[2].normal, {0, 0, 1});
    // Bone indices outside the matrices follow the first one.
    ExpectNear(out[3].position, {1, 1, 6});
    ExpectNear(out[4].position, {1, 1, 6});
    EXPECT_EQ(video.draws.size(), 1u);
    EXPECT_EQ(video.draws[0], "kxSoftSkin.KXS pass 1 at 0.000000,0.000000,0.000000");

    // DrawAt moves every vertex by its one transform, whatever the bone.
    kxMatrix4 transform;
    transform.Translate({10, 0, 0});
    instance.DrawAt(transform, 1, 0);
    const std::vector<OutputVertex> moved = Output(instance, 5);
    // Under its bone vertex 1 was at (0, 2, 3); here it is the stored position plus 10 in x.
    ExpectNear(moved[1].position, {10, 1, 0});
    ExpectNear(moved[3].position, {11, 1, 1});
}

TEST_F(SkinnedMeshTest, TheRingAppendsWhileTheWindowFitsAndRestartsWithADiscard)
{
    // 32768 vertices: the second window would end exactly at the ring's end, so it restarts.
    std::vector<mm::SkinnedVertex> many(32768);
    WriteModel("Many.KXM", SkinnedFile(many));
    kxSkinnedMeshInstance instance(&video, "Models\\Many.KXM");
    const kxMatrix4 identity;
    instance.Draw(&identity, 1, 1, 0);
    kxVertexBuffer& buffer = *Ring(instance).vertexBuffer;
    EXPECT_EQ(buffer.GetFirstVertex(), 0);
    EXPECT_EQ(buffer.GetLastDeviceLockFlags(), kxLock_NoOverwrite);
    EXPECT_EQ(video.calls.back(), "DrawIndexed 4 0 3 0");
    instance.Draw(&identity, 1, 1, 0);
    EXPECT_EQ(buffer.GetFirstVertex(), 0);
    EXPECT_EQ(buffer.GetLastDeviceLockFlags(), kxLock_Discard);
    // After the restart the count covers the new window alone: 32768, not 65536.
    EXPECT_EQ(Ring(instance).used, 32768);

    std::vector<mm::SkinnedVertex> some(30000);
    WriteModel("Some.KXM", SkinnedFile(some));
    kxSkinnedMeshInstance second(&video, "Models\\Some.KXM");
    // Windows of 30000 start at 0 and 30000; a third would run from 60000 to 90000, past the end,
    // so it starts over at 0. The device gets the same offset with the indexed draw, so the
    // indices themselves need no change.
    const int32_t expectedFirst[3] = {0, 30000, 0};
    for (int32_t first : expectedFirst)
    {
        second.Draw(&identity, 1, 1, 0);
        EXPECT_EQ(Ring(second).vertexBuffer->GetFirstVertex(), first);
        EXPECT_EQ(video.calls.back(), "DrawIndexed 4 0 3 " + std::to_string(first));
    }
    // The style passed in has no effect: the shaders run their current style.
    second.Draw(&identity, 1, 1, 77);
    EXPECT_EQ(video.shaderStyle, -2);
    EXPECT_EQ(second.GetPassMask(77), 1 << 1);
}

TEST_F(SkinnedMeshTest, EachRingIsSizedByTheVerticesItsStreamHolds)
{
    // 1000 empty streams and one of five vertices: rings only for what the file holds.
    mm::MeshFile file = SkinnedFile(std::vector<mm::SkinnedVertex>(5));
    mm::MeshStreamSet empty;
    empty.elements = PositionNormalTexCoordElements();
    empty.vertexCount = 0;
    empty.streams.assign(1000, mm::SkinnedVertexStream({}));
    file.streamSets.push_back(empty);
    WriteModel("Hollow.KXM", file);

    kxSkinnedMeshInstance instance(&video, "Models\\Hollow.KXM");
    ASSERT_EQ(instance.GetMesh()->streamSets.size(), 2u);
    EXPECT_EQ(instance.GetMesh()->streamSets[1]->streams.size(), 1000u);
    for (const SoftStream& stream : instance.GetMesh()->streamSets[1]->streams)
        EXPECT_EQ(stream.output, nullptr);
    EXPECT_EQ(Ring(instance).vertexBuffer->GetVertexCount(), 5 * kxSkinnedMesh::kRingWindows);
    // Counting the buffers created shows that the 1000 empty streams cost none.
    EXPECT_EQ(video.CountCalls("CreateVertexBuffer 32"), 1);

    const kxMatrix4 identity;
    // The ring holds 40 vertices. The window at 30 ends at 35 and fits; the next would end exactly
    // at 40, so the eighth draw restarts at 0.
    const int32_t expectedFirst[] = {0, 5, 10, 15, 20, 25, 30, 0};
    for (int32_t first : expectedFirst)
    {
        instance.Draw(&identity, 1, 1, 0);
        EXPECT_EQ(Ring(instance).vertexBuffer->GetFirstVertex(), first);
    }
}

TEST_F(SkinnedMeshTest, SkinningShadersAreReplacedWhateverTheirCase)
{
    struct Case
    {
        const char* stored;
        const char* loaded;
    };
    // The KXSKIN prefix is matched in either case and replaced, and the rest of the name is kept.
    // A name without the prefix is merely put in upper case.
    const Case cases[] = {
        {"kxskin.kxs", "kxSoftSkin.KXS"},
        {"KXSKIN_Alpha.KXS", "kxSoftSkin_Alpha.KXS"},
        {"Metal.kxs", "METAL.KXS"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored);
        WriteModel("Shaded.KXM", SkinnedFile(TwoBoneVertices(), c.stored));
        video.loadedShaders.clear();
        {
            // The inner scope ends both instances before the next case rewrites Shaded.KXM; a mesh
            // still shared under that name would hide the new file.
            kxSkinnedMeshInstance skinned(&video, "Models\\Shaded.KXM");
            EXPECT_EQ(video.loadedShaders, std::vector<std::string>{c.loaded});
            EXPECT_EQ(skinned.GetMesh()->materials[0]->name, kxString(c.stored).Upper());
            // The hardware path reads the same file and keeps the stored shader.
            kxStaticMeshInstance hardware(&video, "Shaded.KXM", "");
            EXPECT_EQ(video.loadedShaders.back(), kxString(c.stored).Upper().ToUtf8());
        }
    }
}

TEST_F(SkinnedMeshTest, DamagedFilesLeaveAnEmptyListedMesh)
{
    mm::MeshFile wrongStride = SkinnedFile(TwoBoneVertices());
    wrongStride.streamSets[0].streams[0] = mm::PlainVertexStream(std::vector<mm::PlainVertex>(5));
    mm::MeshFile tooMany = SkinnedFile(std::vector<mm::SkinnedVertex>(65537));
    mm::MeshFile badIndex = SkinnedFile(TwoBoneVertices());
    // Five vertices make 4 the last valid index, so 5 is just past it.
    badIndex.streamSets[0].indices = {0, 1, 5};
    struct Case
    {
        const char* what;
        mm::MeshFile file;
    };
    const Case cases[] = {
        {"stride 32", wrongStride}, {"65537 vertices", tooMany}, {"index past the vertices", badIndex}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        WriteModel("Bad.KXM", c.file);
        log.lines.clear();
        {
            kxSkinnedMeshInstance instance(&video, "Models\\Bad.KXM");
            EXPECT_EQ(log.Count("is not a valid mesh"), 1);
            EXPECT_TRUE(instance.GetMesh()->streamSets.empty());
            EXPECT_TRUE(instance.GetNodes().empty());
            // A damaged mesh is still listed while an instance holds it, and leaves the list with
            // that instance.
            EXPECT_EQ(kxSkinnedMesh::SharedList().size(), 1u);
            const kxMatrix4 identity;
            instance.Draw(&identity, 1, 1, 0);
        }
        EXPECT_TRUE(kxSkinnedMesh::SharedList().empty());
    }
}

TEST_F(SkinnedMeshTest, SkinnedMeshesAreSharedInTheirOwnList)
{
    WriteModel("Two.KXM", SkinnedFile(TwoBoneVertices()));
    // The skinned factory has no folders: a short name is not found.
    {
        kxSkinnedMeshInstance missing(&video, "Two.KXM");
        EXPECT_TRUE(missing.GetNodes().empty());
        // Unlike a damaged file, one that is not found puts no mesh in the list.
        EXPECT_TRUE(kxSkinnedMesh::SharedList().empty());
    }
    std::unique_ptr<kxMeshInstance> first = std::make_unique<kxSkinnedMeshInstance>(&video, "Models\\Two.KXM");
    auto second = std::make_unique<kxSkinnedMeshInstance>(&video, "Models\\Two.KXM");
    kxStaticMeshInstance hardware(&video, "Two.KXM", "");
    EXPECT_EQ(kxSkinnedMesh::SharedList().size(), 1u);
    EXPECT_EQ(kxMesh::SharedList().size(), 1u);
    // The two skinned instances are counted here; the static one reads the same file into a mesh
    // of its own.
    EXPECT_EQ(second->GetMesh()->referenceCount, 2);

    // Deleting through the base class leaves the skinned list, never the static one.
    first.reset();
    // The first reset leaves one reference; this one drops the last, and the mesh leaves the list.
    second.reset();
    EXPECT_TRUE(kxSkinnedMesh::SharedList().empty());
    EXPECT_EQ(kxMesh::SharedList().size(), 1u);
}

} // namespace
