// 10 000 draw calls with state changes through kxVideo against the same GL calls issued
// directly, in one process on the same context. Reported: both times per frame and their ratio
// (kxVideo / direct).
#include "render/Shader.h"
#include "render/gl/GLDirectDraws.h"
#include "render/gl/GLVideo.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{

constexpr int32_t kDraws = 10000;

// Owns the video and what is drawn with it. The video is declared first and so destroyed last,
// after the shader and format made from it. Textures and buffers are raw pointers that the
// destructor deletes.
struct Scene
{
    std::unique_ptr<GLVideo> video;
    std::unique_ptr<kxShader> shader;
    std::unique_ptr<kxVertexFormat> format;
    kxTexture* textures[2] = {};
    kxVertexBuffer* buffers[2] = {};

    bool Create()
    {
        // The final 0 keeps a driver already set in the environment, so offscreen is only the
        // default. SDL reads it when its video starts, hence its place before the video is
        // created.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        video.reset(CreateGLVideo());
        video->CreateOrReset(nullptr, {128, 128}, nullptr);
        // Returning here leaves the shader, format, textures and buffers null, which the
        // destructor copes with.
        if (!video->IsCreated())
            return false;
        shader.reset(CreateGLBuiltinShader(video.get(), GLBuiltinShader::Textured));
        format.reset(video->CreateVertexFormat(
            {{0, 0, kxDecl_Float3, 0, kxUsage_Position, 0}, {0, 12, kxDecl_Float2, 0, kxUsage_TexCoord, 0}}));
        const uint32_t colours[2] = {0xFFFF0000, 0x800000FF};
        for (int i = 0; i < 2; ++i)
        {
            TextureDesc desc{kxFormat_A8R8G8B8, kxTexture_2D, 4, 4, 4, 4, 1};
            textures[i] = video->CreateTexture(desc);
            // 4 x 4 pixels need 16 texels, and a row of four is 16 bytes. Texture 0 is opaque;
            // texture 1 has alpha 0x80.
            std::vector<uint32_t> texels(16, colours[i]);
            textures[i]->CopyFromImage({0, 0, 4, 4}, 0, {texels.data(), 16}, kxFormat_A8R8G8B8);
            const float size = 0.1f + 0.05f * static_cast<float>(i);
            const float vertices[4][5] = {{-size, size, 0.5f, 0, 0},
                                          {size, size, 0.5f, 1, 0},
                                          {-size, -size, 0.5f, 0, 1},
                                          {size, -size, 0.5f, 1, 1}};
            // Five floats make a 20-byte vertex, with the position at offset 0 and the texture
            // coordinate at 12, matching the declared format. The copy is 4 x 20 = 80 bytes.
            buffers[i] = video->CreateVertexBuffer(20, 4, false, true);
            std::memcpy(buffers[i]->Lock(0, 4, 0), vertices, sizeof(vertices));
            buffers[i]->Unlock();
        }
        video->SetVertexFormat(format.get());
        return true;
    }

    void ThroughVideo()
    {
        video->BeginScene();
        video->SetShader(shader.get(), 0, 0);
        video->SetRenderState(kxRS_SrcBlend, 5);
        video->SetRenderState(kxRS_DestBlend, 6);
        for (int32_t i = 0; i < kDraws; ++i)
        {
            // Texture, buffer and blending alternate from draw to draw, but depth is on only when
            // i is a multiple of four: draws 0 to 3 ask for on, off, off, off. Half of the depth
            // calls therefore repeat the value already set.
            video->SetStageTexture(0, textures[i & 1]);
            video->SetVertexBuffer(0, buffers[i & 1]);
            video->SetRenderState(kxRS_AlphaBlendEnable, static_cast<uint32_t>(i & 1));
            video->SetRenderState(kxRS_ZEnable, (i & 3) == 0 ? 1u : 0u);
            video->Draw({0, 4}, kxPrim_TriangleStrip);
        }
        video->EndScene();
        // Direct ends with the same call, so both measured spans include it.
        FinishGL();
    }

    void Direct()
    {
        IssueDirectGLDraws(video.get(), shader.get(), textures, buffers, kDraws);
        FinishGL();
    }

    ~Scene()
    {
        if (!video)
            return;
        // Unbind first, so the video is not left holding a buffer, texture or shader that is
        // deleted below.
        video->SetVertexBuffer(0, nullptr);
        video->SetStageTexture(0, nullptr);
        video->SetShader(nullptr, 0, 0);
        for (int i = 0; i < 2; ++i)
        {
            delete textures[i];
            delete buffers[i];
        }
        format.reset();
        shader.reset();
    }
};

void BM_TenThousandDraws(benchmark::State& state)
{
    Scene scene;
    if (!scene.Create())
    {
        state.SkipWithError("no OpenGL context");
        return;
    }
    scene.ThroughVideo(); // warm both paths (shader compile, first uploads)
    scene.Direct();
    double videoSeconds = 0.0, directSeconds = 0.0;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        scene.ThroughVideo();
        // One reading closes the first span and opens the second. The benchmark's own time covers
        // both paths together; only the counters separate them.
        auto middle = std::chrono::steady_clock::now();
        scene.Direct();
        auto end = std::chrono::steady_clock::now();
        videoSeconds += std::chrono::duration<double>(middle - start).count();
        directSeconds += std::chrono::duration<double>(end - middle).count();
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["kxVideo_ms"] = 1000.0 * videoSeconds / frames;
    state.counters["directGL_ms"] = 1000.0 * directSeconds / frames;
    // For example, 30 ms through kxVideo against 20 ms direct gives 1.5. A direct time of zero
    // reports 0 instead of dividing.
    state.counters["ratio"] = directSeconds > 0.0 ? videoSeconds / directSeconds : 0.0;
}

} // namespace

BENCHMARK(BM_TenThousandDraws)->Unit(benchmark::kMillisecond)->Iterations(200);
