// Meshes on the OpenGL device (SDL's offscreen driver): a skinned figure posed twice in one
// frame lands where its bone matrices put it, which checks the skinning ring, its base vertex
// and the indexed draw on the real device. The device's built-in textured shader stands in for
// the skinning shader (its positions are clip space, so the bone matrices place the quads).
#include "render/SkinnedMesh.h"
#include "render/TextureFile.h"
#include "render/gl/GLVideo.h"
#include "tests/render/MeshTestSupport.h"
#include "tools/texturemaker/TextureWriter.h"

#include <memory>

namespace
{

namespace mm = meshmaker;

constexpr uint32_t kMeshGreen = 0xFF00FF00, kBlack = 0xFF000000;

// The built-in textured shader, drawing in pass 1.
class PassOneShader : public kxShader
{
public:
    explicit PassOneShader(kxShader* inner) : m_inner(inner) {}
    int32_t StyleIndexForId(int32_t styleId) override { return m_inner->StyleIndexForId(styleId); }
    bool Begin(int32_t key, int32_t style) override { return m_inner->Begin(key, style); }
    int32_t PassCount(int32_t key, int32_t style) override { return m_inner->PassCount(key, style); }
    void BeginPass(int32_t key, int32_t pass, int32_t style) override { m_inner->BeginPass(key, pass, style); }
    int32_t GetPassMask(int32_t) override { return 1 << 1; }

private:
    std::unique_ptr<kxShader> m_inner;
};

class BuiltinShaderVideo : public GLVideo
{
public:
    kxShader* LoadShader(const kxString&) override
    {
        return new PassOneShader(CreateGLBuiltinShader(this, GLBuiltinShader::Textured));
    }
};

TEST(MeshGLTest, ASkinnedFigureIsDrawnWhereItsBonesPutIt)
{
    TempDataFolder data;
    RecordingLogTarget log;
    RegisterTextureLoaders();
    BuiltinShaderVideo video;
    video.CreateOrReset(nullptr, {64, 64}, nullptr);
    ASSERT_TRUE(video.IsCreated()) << "no OpenGL 4.5 context under SDL_VIDEODRIVER=offscreen";

    // A quad of half size 0.25 around the origin, following bone 1.
    mm::MeshFile file;
    mm::MeshStreamSet set;
    set.vertexCount = 4;
    set.streams.push_back(mm::SkinnedVertexStream({{{-0.25f, 0.25f, 0.5f}, 1.0f, {0, 0, -1}, 0, 0},
                                                   {{0.25f, 0.25f, 0.5f}, 1.0f, {0, 0, -1}, 1, 0},
                                                   {{0.25f, -0.25f, 0.5f}, 1.0f, {0, 0, -1}, 1, 1},
                                                   {{-0.25f, -0.25f, 0.5f}, 1.0f, {0, 0, -1}, 0, 1}}));
    set.indices = {0, 1, 2, 0, 2, 3};
    file.streamSets.push_back(set);
    file.materials.push_back({"KXSKIN.KXS", {}});
    mm::MeshPart part;
    part.batches.push_back({0, 0, 0, 4, 0, 6});
    file.parts.push_back(part);
    file.nodes.push_back(mm::MeshNode{"Quad", {}, {}, {}, "", 0});
    data.Write("Quad.KXM", mm::MakeMeshFile(file));
    data.Write("Green.KXT", MakeTextureFile(SolidImage(2, 2, kMeshGreen), TextureWriterOptions()));

    {
        std::unique_ptr<kxTexture> green(video.LoadTexture("Green.KXT"));
        kxSkinnedMeshInstance figure(&video, "Quad.KXM");
        ASSERT_EQ(figure.GetPassMask(0), 1 << 1);

        video.BeginScene();
        video.Clear(kxClear_Target | kxClear_Depth, {0, 0, 0, 1}, 1.0f, 0);
        video.SetStageTexture(0, green.get());
        kxMatrix4 bones[2];
        bones[1].Translate({0.5f, 0, 0});
        figure.Draw(bones, 2, 1, 0);
        // The second pose goes to the next window of the ring (base vertex 4) while the
        // first one's vertices stay for the draw already issued.
        bones[1] = kxMatrix4();
        bones[1].Translate({-0.5f, 0, 0});
        figure.Draw(bones, 2, 1, 0);
        EXPECT_EQ(figure.GetMesh()->streamSets[0]->streams[0].output->vertexBuffer->GetFirstVertex(), 4);
        video.EndScene();
        video.Present();
        video.SetStageTexture(0, nullptr);

        std::vector<uint32_t> pixels;
        ASSERT_TRUE(video.GrabFrontBuffer(pixels));
        ASSERT_EQ(pixels.size(), 64u * 64u);
        auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * 64 + static_cast<size_t>(x)]; };
        // Clip x 0.25..0.75 is pixels 40..56, -0.75..-0.25 is 8..24; y -0.25..0.25 is 24..40.
        EXPECT_EQ(at(48, 32), kMeshGreen);
        EXPECT_EQ(at(16, 32), kMeshGreen);
        EXPECT_EQ(at(32, 32), kBlack);
        EXPECT_EQ(at(48, 12), kBlack);
        video.SetVertexBuffer(0, nullptr);
        video.SetShader(nullptr, 0, 0);
    }
}

} // namespace
