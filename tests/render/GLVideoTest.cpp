// The OpenGL device on Mesa (SDL's offscreen driver): everything is checked by reading pixels
// back. Positions are in clip space with y up, so (-1, 1) is the top-left corner of a target.
#include "render/gl/GLVideo.h"
#include "engine/math/Math.h"
#include "render/FontAtlas.h"
#include "render/FontAtlasCache.h"
#include "render/Shader.h"
#include "render/ShaderParams.h"
#include "render/TextureFile.h"
#include "render/gl/GLTexture.h"
#include "tests/render/RenderTestSupport.h"
#include "tests/support/RecordingQuery.h"
#include "tools/shadermaker/EngineShaders.h"
#include "tools/texturemaker/TextureWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{

// Colours are packed as 0xAARRGGBB, the layout that the colour vertex element, the texel reads and
// Grab() share, so one constant serves for drawing and for checking. The top byte is alpha, here
// fully opaque.
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;

// Has to stay in step with colouredFormat in SetUp: three floats take 12 bytes, so the colour sits
// at offset 12 and the stride is 16.
struct ColouredVertex
{
    float x, y, z;
    uint32_t colour;
};

// Has to stay in step with texturedFormat: the texture coordinates start at offset 12 and the
// stride is 20. That differs from ColouredVertex, which is what makes DrawVertices replace its
// buffer.
struct TexturedVertex
{
    float x, y, z, u, v;
};

// Gives each test a device of its own with a 64x64 picture, two built-in shaders and their vertex
// formats. State set by one test therefore can't reach another, and the pixel positions in the
// tests count on the 64x64 size unless the test resets the device.
class GLVideoTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The shader files the game ships: the device draws its debug lines with "kxLine.KXS".
        for (const EngineShaderFile& file : EngineShaderFiles())
            data.Write(file.name, std::vector<uint8_t>(file.text.begin(), file.text.end()));
        video.reset(CreateGLVideo());
        video->CreateOrReset(nullptr, {64, 64}, nullptr);
        // A fatal failure in SetUp makes gtest skip the test body, so no test draws without a
        // context. TearDown still runs.
        ASSERT_TRUE(video->IsCreated()) << "no OpenGL 4.5 context under SDL_VIDEODRIVER=offscreen";
        coloured.reset(CreateGLBuiltinShader(video.get(), GLBuiltinShader::Coloured));
        textured.reset(CreateGLBuiltinShader(video.get(), GLBuiltinShader::Textured));
        // The second number in each element is its byte offset in the vertex struct. Change it
        // together with the struct, or the shader reads the wrong bytes.
        colouredFormat.reset(video->CreateVertexFormat(
            {{0, 0, kxDecl_Float3, 0, kxUsage_Position, 0}, {0, 12, kxDecl_Color, 0, kxUsage_Color, 0}}));
        texturedFormat.reset(video->CreateVertexFormat(
            {{0, 0, kxDecl_Float3, 0, kxUsage_Position, 0}, {0, 12, kxDecl_Float2, 0, kxUsage_TexCoord, 0}}));
    }

    // Takes things down in dependency order: what the device created goes first and the device
    // last.
    void TearDown() override
    {
        // The one object here held by a raw pointer, so nothing else would free it.
        delete quadBuffer;
        quadBuffer = nullptr;
        // Makes the device let go of its current shader before the shaders are destroyed below.
        video->SetShader(nullptr, 0, 0);
        colouredFormat.reset();
        texturedFormat.reset();
        coloured.reset();
        textured.reset();
        video.reset();
    }

    // A rectangle from (x0, y0) to (x1, y1) in clip space as a strip of four vertices.
    void DrawRect(float x0, float y0, float x1, float y1, uint32_t colour, float z = 0.5f)
    {
        // Strip order is top-left, top-right, bottom-left, bottom-right. With y up, y1 is the
        // upper edge, so the first triangle runs clockwise on the screen.
        const ColouredVertex vertices[4] = {
            {x0, y1, z, colour}, {x1, y1, z, colour}, {x0, y0, z, colour}, {x1, y0, z, colour}};
        DrawVertices(vertices, sizeof(ColouredVertex), colouredFormat.get(), coloured.get());
    }

    // The whole target, texture coordinates (0, 0) at the top left.
    void DrawTexturedQuad(kxTexture* texture)
    {
        // v is 0 where y is 1, so the first row of texels lands on the top row of the picture.
        const TexturedVertex vertices[4] = {
            {-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0}, {-1, -1, 0.5f, 0, 1}, {1, -1, 0.5f, 1, 1}};
        video->SetStageTexture(0, texture);
        DrawVertices(vertices, sizeof(TexturedVertex), texturedFormat.get(), textured.get());
    }

    // Uploads and draws exactly four vertices as a strip; `vertices` must hold 4 * stride bytes
    // laid out as `format` says. The buffer, format and shader stay bound afterwards, and
    // RepeatedDrawsSendNoState relies on that to draw again without any setup.
    void DrawVertices(const void* vertices, int32_t stride, kxVertexFormat* format, kxShader* shader)
    {
        // The buffer is kept between calls and replaced only when the stride changes, for example
        // from 16 to 20 bytes when a textured quad follows a coloured rectangle.
        if (!quadBuffer || quadBuffer->GetStride() != stride)
        {
            // Unbinds the old buffer before deleting it, so the device isn't left pointing at
            // freed memory.
            video->SetVertexBuffer(0, nullptr);
            delete quadBuffer;
            quadBuffer = video->CreateVertexBuffer(stride, 4, false, true);
        }
        std::memcpy(quadBuffer->Lock(0, 4, 0), vertices, static_cast<size_t>(stride) * 4);
        quadBuffer->Unlock();
        video->SetVertexBuffer(0, quadBuffer);
        video->SetVertexFormat(format);
        video->SetShader(shader, 0, 0);
        video->Draw({0, 4}, kxPrim_TriangleStrip);
    }

    // Returns the picture row by row from the top left. A failed grab is recorded but doesn't stop
    // the test, so the vector may then be shorter than the caller expects.
    std::vector<uint32_t> Grab()
    {
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(video->GrabFrontBuffer(pixels));
        return pixels;
    }

    // `width` has to be that of the picture the pixels came from: 64 by default, 32 for the small
    // render target, 96 after the reset. Position (8, 40) in a 64-wide picture is index 40 * 64 +
    // 8 = 2568. Nothing checks the range.
    static uint32_t At(const std::vector<uint32_t>& pixels, int32_t width, int32_t x, int32_t y)
    {
        return pixels[static_cast<size_t>(y) * width + x];
    }

    // Members are destroyed in reverse order, so the log and the data folder outlive the device
    // and whatever it created.
    RecordingLogTarget log;
    TempDataFolder data;
    std::unique_ptr<GLVideo> video;
    std::unique_ptr<kxShader> coloured, textured;
    std::unique_ptr<kxVertexFormat> colouredFormat, texturedFormat;
    // Owned by the fixture: made on the first DrawVertices call, replaced there, and deleted in
    // TearDown.
    kxVertexBuffer* quadBuffer = nullptr;
};

} // namespace

TEST_F(GLVideoTest, ClearColourIsReadBack)
{
    EXPECT_FALSE(video->GetDescription().IsEmpty());
    video->BeginScene();
    // The colour is given as floats in the order red, green, blue, alpha, so {1, 0, 0, 1} has to
    // read back as 0xFFFF0000. Swapped red and blue would show as 0xFF0000FF.
    video->Clear(kxClear_Target | kxClear_Depth, {1.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
    video->EndScene();
    video->Present();
    const std::vector<uint32_t> pixels = Grab();
    ASSERT_EQ(pixels.size(), 64u * 64u);
    EXPECT_EQ(pixels.front(), kRed);
    EXPECT_EQ(pixels.back(), kRed);
}

// Display modes count stored bits, as the settings' "800*600@32" does (a four-byte mode is 32),
// and a driver's empty placeholder mode is not listed.
TEST_F(GLVideoTest, DisplayModesCountStoredBits)
{
    // If the driver lists no modes, the loop checks nothing and the test passes.
    for (const VideoMode& mode : video->GetDisplayModes())
    {
        SCOPED_TRACE(testing::Message() << mode.width << "x" << mode.height);
        EXPECT_GT(mode.width, 0);
        EXPECT_GT(mode.height, 0);
        // A device that counted only colour bits would report 24 for a four-byte mode and fail
        // here.
        EXPECT_TRUE(mode.bitsPerPixel == 16 || mode.bitsPerPixel == 32) << mode.bitsPerPixel;
    }
}

TEST_F(GLVideoTest, TexturedQuadFromEveryFileFormat)
{
    // Hides the fixture's member of the same name within this test; the fixture's folder with the
    // shader files stays alive beside it.
    TempDataFolder data;
    // Cells are 4x4 texels, the size of one DXT block, so each block holds a single colour. Pure
    // red and pure blue survive that compression exactly, which is why the checks below need no
    // tolerance.
    const TextureWriterImage picture = CheckerImage(8, 8, 4, kRed, kBlue);
    for (uint8_t format : {kxKxt_A8R8G8B8, kxKxt_R8G8B8, kxKxt_DXT1, kxKxt_DXT3, kxKxt_DXT5})
    {
        TextureWriterOptions options;
        options.fileFormat = format;
        options.levels = 0;
        const std::string name = "Quad" + std::to_string(format) + ".KXT";
        data.Write(name, MakeTextureFile(picture, options));
        std::unique_ptr<kxTexture> texture(video->LoadTexture(kxString(name.c_str())));
        ASSERT_EQ(texture->GetFormat(), KxtFormatToEngine(format)) << name;
        // Without filtering or mipmaps each pixel takes one texel of the full-size picture, so no
        // mixed colours appear at the cell edges.
        texture->SetFiltering(false);
        texture->SetMipmapping(false);
        video->BeginScene();
        video->Clear(kxClear_Target | kxClear_Depth, {0, 0, 0, 1}, 1.0f, 0);
        DrawTexturedQuad(texture.get());
        video->EndScene();
        video->Present();
        const std::vector<uint32_t> pixels = Grab();
        // Eight texels over 64 pixels make each one 8 pixels wide and each cell 32. Pixel 8 falls
        // in texel 1 of the first cell and pixel 40 in texel 5 of the second, so the four checks
        // hit one cell each.
        EXPECT_EQ(At(pixels, 64, 8, 8), kRed) << name;
        EXPECT_EQ(At(pixels, 64, 40, 8), kBlue) << name;
        EXPECT_EQ(At(pixels, 64, 8, 40), kBlue) << name;
        EXPECT_EQ(At(pixels, 64, 40, 40), kRed) << name;
        // The texture dies at the end of this pass, so it has to leave the stage first.
        video->SetStageTexture(0, nullptr);
    }
}

TEST_F(GLVideoTest, RenderTargetIsSampledTheRightWayUp)
{
    TextureDesc desc{kxFormat_A8R8G8B8, kxTexture_2D, 32, 32, 32, 32, 1, false, true};
    std::unique_ptr<kxTexture> target(video->CreateTexture(desc));
    ASSERT_NE(target, nullptr);
    video->BeginScene();
    video->PushRenderTarget(target.get());
    // The target is half as wide as the back buffer, so this shows that pushing it also switched
    // the viewport.
    EXPECT_EQ(video->GetViewportWidth(), 32);
    video->Clear(kxClear_Target | kxClear_Depth, {0, 0, 1, 1}, 1.0f, 0);
    DrawRect(-1, 0, 1, 1, kRed); // the top half
    video->PopRenderTarget();

    std::vector<uint32_t> texels;
    ASSERT_TRUE(video->ReadRenderTarget(target.get(), texels));
    // Row 0 of the read-back is the top. OpenGL's own origin is at the bottom left, so a missing
    // flip would swap red and blue here.
    EXPECT_EQ(At(texels, 32, 16, 2), kRed);
    EXPECT_EQ(At(texels, 32, 16, 29), kBlue);

    // After the pop, drawing goes to the back buffer again. It's cleared to black, so red and blue
    // can only come from sampling the target.
    video->Clear(kxClear_Target | kxClear_Depth, {0, 0, 0, 1}, 1.0f, 0);
    target->SetFiltering(false);
    DrawTexturedQuad(target.get());
    video->EndScene();
    video->Present();
    const std::vector<uint32_t> pixels = Grab();
    // The 32 rows are stretched to 64, so pixel row 4 shows texel row 2 and pixel row 60 shows
    // texel row 30.
    EXPECT_EQ(At(pixels, 64, 32, 4), kRed);
    EXPECT_EQ(At(pixels, 64, 32, 60), kBlue);
}

TEST_F(GLVideoTest, CubeFaceIsARenderTarget)
{
    TextureDesc desc{kxFormat_A8R8G8B8, kxTexture_Cube, 16, 16, 16, 16, 1, false, true};
    std::unique_ptr<kxTexture> cube(video->CreateTexture(desc));
    ASSERT_NE(cube, nullptr);
    // The face belongs to the cube texture, so it's held as a plain pointer and not deleted here.
    kxTexture* face = static_cast<GLCubeTexture*>(cube.get())->GetFace(2);
    ASSERT_EQ(face->GetKind(), kxTexture_CubeFace);
    video->SetRenderTarget(face);
    EXPECT_EQ(video->GetViewportWidth(), 16);
    video->Clear(kxClear_Target | kxClear_Depth, {0, 1, 0, 1}, 1.0f, 0);
    DrawRect(-1, -1, 0, 0, kRed); // bottom-left quarter
    video->SetRenderTarget(nullptr);

    TextureLock lock = face->Lock({0, 0, 16, 16}, 0);
    ASSERT_NE(lock.pixels, nullptr);
    const auto* texels = static_cast<const uint32_t*>(lock.pixels);
    EXPECT_EQ(texels[0], kGreen);
    // Index 15 * 16 is the first texel of the last row, the bottom-left corner. With y up, the
    // quarter from (-1, -1) to (0, 0) covers columns 0 to 7 and rows 8 to 15.
    EXPECT_EQ(texels[15 * 16 + 0], kRed);
    face->Unlock(0);
    // The clear and the draw went to face 2 alone, so its neighbour must not have turned green.
    TextureLock other = static_cast<GLCubeTexture*>(cube.get())->GetFace(1)->Lock({0, 0, 16, 16}, 0);
    EXPECT_NE(static_cast<const uint32_t*>(other.pixels)[0], kGreen);
    static_cast<GLCubeTexture*>(cube.get())->GetFace(1)->Unlock(0);
}

TEST_F(GLVideoTest, OcclusionQueryReportsOccludedAndVisible)
{
    kxRecordingQuery query;
    video->AddOcclusionQuery(&query);
    ASSERT_NE(query.query, 0u);
    video->SetRenderState(kxRS_ZEnable, 1);
    video->SetRenderState(kxRS_ZFunc, 4);
    // The rectangle lies at depth 0.5. Over a buffer cleared to 0 it's behind everything and
    // hidden; over one cleared to 1 it's in front and visible.
    for (float clearDepth : {0.0f, 1.0f})
    {
        video->Clear(kxClear_Target | kxClear_Depth, {0, 0, 0, 1}, clearDepth, 0);
        query.Begin();
        DrawRect(-0.5f, -0.5f, 0.5f, 0.5f, kRed, 0.5f);
        query.End();
        video->PollOcclusionQueries(true);
    }
    // One entry per pass, true meaning occluded, in the order of the clear depths.
    EXPECT_EQ(query.results, (std::vector<bool>{true, false}));
    // The query is a local object, so the device has to forget it before the test returns.
    video->RemoveOcclusionQuery(&query);
}

TEST_F(GLVideoTest, DynamicBufferWrapsWithDiscardAndKeepsEarlierDraws)
{
    // Room for eight vertices, so two quads fill the buffer and the third has to wrap.
    std::unique_ptr<kxDynamicBuffer> ring(video->CreateDynamicVertexBuffer(sizeof(ColouredVertex), 8, true));
    video->Clear(kxClear_Target | kxClear_Depth, {0, 0, 0, 1}, 1.0f, 0);
    video->SetVertexFormat(colouredFormat.get());
    video->SetShader(coloured.get(), 0, 0);
    auto quad = [&](float x0, float y0, float x1, float y1, uint32_t colour, int32_t expectedFirst) {
        // Starts at an impossible value, so a LockNext that never sets it fails the check below.
        int32_t first = -1;
        auto* vertices = static_cast<ColouredVertex*>(ring->LockNext(4, &first));
        ASSERT_NE(vertices, nullptr);
        EXPECT_EQ(first, expectedFirst);
        vertices[0] = {x0, y1, 0.5f, colour};
        vertices[1] = {x1, y1, 0.5f, colour};
        vertices[2] = {x0, y0, 0.5f, colour};
        vertices[3] = {x1, y0, 0.5f, colour};
        ring->Unlock();
        video->SetVertexBuffer(0, ring->vertexBuffer);
        // Draws from where LockNext placed the quad; starting at 0 each time would draw the red
        // quad again in place of the green one.
        video->Draw({first, 4}, kxPrim_TriangleStrip);
    };
    quad(-1, -1, 0, 1, kRed, 0);  // left half
    quad(0, -1, 1, 1, kGreen, 4); // right half
    quad(-1, 0, 0, 1, kBlue, 0);  // top-left quarter, after the wrap
    // Quads one and two took vertices 0 to 3 and 4 to 7. The third goes back to 0, and the discard
    // gives it fresh storage, so the vertices of the red quad aren't overwritten under its draw.
    EXPECT_EQ(ring->vertexBuffer->GetLastDeviceLockFlags(), kxLock_Discard);
    video->Present();
    const std::vector<uint32_t> pixels = Grab();
    EXPECT_EQ(At(pixels, 64, 8, 8), kBlue);
    // The lower left is covered by the first quad alone, so red here shows that reusing its
    // vertices left that draw intact.
    EXPECT_EQ(At(pixels, 64, 8, 56), kRed);
    EXPECT_EQ(At(pixels, 64, 56, 8), kGreen);
    video->SetVertexBuffer(0, nullptr);
}

TEST_F(GLVideoTest, ResetKeepsManagedAndRebuildsDefaultPool)
{
    TempDataFolder data;
    data.Write("Keep.KXT", MakeTextureFile(SolidImage(4, 4, kGreen), {}));
    std::unique_ptr<kxTexture> managed(video->LoadTexture(kxString("Keep.KXT")));
    TextureDesc desc{kxFormat_A8R8G8B8, kxTexture_2D, 16, 16, 16, 16, 1, false, true};
    std::unique_ptr<kxTexture> target(video->CreateTexture(desc));
    GLTextureResource* managedResource = static_cast<GLTexture2D*>(managed.get())->GetResource();
    GLTextureResource* targetResource = static_cast<GLTexture2D*>(target.get())->GetResource();
    std::unique_ptr<kxVertexBuffer> dynamic(video->CreateVertexBuffer(16, 4, true, true));
    kxRecordingVideoListener listener;
    video->AddListener(&listener);

    // Width and height differ from each other and from the first size, so swapped or stale
    // dimensions show up in the checks below.
    video->CreateOrReset(nullptr, {96, 48}, nullptr);
    EXPECT_EQ(listener.events, (std::vector<std::string>{"lost", "reset"}));
    // The generation counts how often the GL object was built. The loaded texture keeps its first
    // one across the reset, while the render target is built a second time.
    EXPECT_EQ(managedResource->GetGeneration(), 1);
    EXPECT_EQ(targetResource->GetGeneration(), 2);
    EXPECT_TRUE(target->IsValid());
    EXPECT_EQ(video->GetViewportWidth(), 96);

    // The new depth buffer holds nothing yet.
    video->Clear(kxClear_Target | kxClear_Depth, {0, 0, 0, 1}, 1.0f, 0);
    // Drawing with the loaded texture shows that its contents survived too, not just its object.
    DrawTexturedQuad(managed.get());
    video->Present();
    const std::vector<uint32_t> pixels = Grab();
    ASSERT_EQ(pixels.size(), 96u * 48u);
    EXPECT_EQ(At(pixels, 96, 48, 24), kGreen);
    // The listener is a local, so it has to be unregistered before it goes out of scope.
    video->RemoveListener(&listener);
    video->SetStageTexture(0, nullptr);
}

TEST_F(GLVideoTest, CachesSendOnlyChanges)
{
    TextureDesc desc{kxFormat_A8R8G8B8, kxTexture_2D, 4, 4, 4, 4, 1};
    std::unique_ptr<kxTexture> texture(video->CreateTexture(desc));
    video->SetSamplerState(3, kxSS_AddressU, kxAddress_Clamp);
    // Counted after the first set, which may reach GL. The repeat with the same value must leave
    // the count alone.
    int64_t calls = video->GetStateCallCount();
    video->SetSamplerState(3, kxSS_AddressU, kxAddress_Clamp);
    EXPECT_EQ(video->GetStateCallCount(), calls);

    video->BeginScene();
    video->SetStageTexture(0, texture.get());
    calls = video->GetStateCallCount();
    video->SetStageTexture(0, texture.get());
    EXPECT_EQ(video->GetStateCallCount(), calls);
    // Two calls set the same texture, but only the one that changed the stage counts as a switch.
    EXPECT_EQ(video->GetStatistics().textureSwitches, 1);

    std::unique_ptr<kxVertexBuffer> buffer(video->CreateVertexBuffer(16, 4, false, true));
    video->SetVertexBuffer(1, buffer.get());
    calls = video->GetStateCallCount();
    video->SetVertexBuffer(1, buffer.get());
    video->SetVertexFormat(colouredFormat.get());
    const int64_t afterFormat = video->GetStateCallCount();
    video->SetVertexFormat(colouredFormat.get());
    EXPECT_EQ(video->GetStateCallCount(), afterFormat);
    // Measured from before the repeated SetVertexBuffer, so it covers two things: that repeat sent
    // nothing, and the new vertex format cost exactly one call.
    EXPECT_EQ(afterFormat, calls + 1);
    video->SetVertexBuffer(0, nullptr);
    video->SetStageTexture(0, nullptr);
}

TEST_F(GLVideoTest, CullModesFollowClockwiseFrontFaces)
{
    // Top-left, top-right, bottom-left: clockwise on the screen.
    for (uint32_t cull : {3u, 2u})
    {
        // Clearing on each pass keeps the red of the first triangle from being taken for the
        // second one's result.
        video->Clear(kxClear_Target | kxClear_Depth, {0, 0, 0, 1}, 1.0f, 0);
        video->SetRenderState(kxRS_CullMode, cull);
        const ColouredVertex triangle[3] = {{-1, 1, 0.5f, kRed}, {1, 1, 0.5f, kRed}, {-1, -1, 0.5f, kRed}};
        video->SetVertexFormat(colouredFormat.get());
        video->SetShader(coloured.get(), 0, 0);
        std::unique_ptr<kxVertexBuffer> buffer(video->CreateVertexBuffer(sizeof(ColouredVertex), 3, false, true));
        std::memcpy(buffer->Lock(0, 3, 0), triangle, sizeof(triangle));
        buffer->Unlock();
        video->SetVertexBuffer(0, buffer.get());
        video->Draw({0, 3}, kxPrim_TriangleList);
        video->SetVertexBuffer(0, nullptr);
        video->Present();
        // Pixel (4, 4) lies well inside the triangle's upper-left half. Mode 3 keeps the clockwise
        // triangle; mode 2 culls it and leaves the black clear colour.
        EXPECT_EQ(At(Grab(), 64, 4, 4), cull == 3 ? kRed : 0xFF000000u) << "cull " << cull;
    }
}

// Debug triangles and lines are world-space geometry drawn with the line shader, seen through the
// "View" and "Proj" of the block SetViewport was given, inside the viewport it set.
TEST_F(GLVideoTest, DebugDrawsUseTheCameraMatricesAndTheViewport)
{
    // Row vectors: View moves x by +1, Proj halves everything. Variables hold matrices
    // transposed, as a camera hands them over (the translation in the last column).
    const float moveRight[16] = {1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float half[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1};
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    struct Case
    {
        const char* what;
        const float* view;
        const float* proj;
        // Left, top, right and bottom edges in pixels, not a size: {32, 0, 64, 32} is 32x32.
        ViewRect viewport;
        std::vector<std::pair<int32_t, int32_t>> green, black; // pixels
    };
    // The first case also fixes the order, View before Proj. x = -1 moves to 0, halves to 0 and
    // lands on pixel 32. The other way round it would halve to -0.5, move to 0.5 and land on pixel
    // 48, leaving (34, 18) black.
    const Case cases[] = {
        // (-1, 1), (1, 1), (-1, -1) becomes (0, 0.5), (1, 0.5), (0, -0.5): x 32..64, y 16..48.
        {"matrices", moveRight, half, {0, 0, 64, 64}, {{34, 18}, {60, 18}, {34, 44}}, {{4, 4}, {30, 18}, {60, 44}}},
        // The clip-space triangle fills the upper-left half of the top-right viewport.
        {"viewport", identity, identity, {32, 0, 64, 32}, {{34, 2}, {60, 2}, {34, 28}}, {{4, 4}, {34, 40}, {60, 28}}},
    };
    // One block per case, alive until the end: the line shader keeps the last one as its parent.
    kxShaderParams cameras[2];
    for (const Case& c : cases)
    {
        // The index comes from the address of `c` within `cases`, so the loop variable must stay a
        // reference; a copy would give a meaningless index.
        kxShaderParams& camera = cameras[&c - cases];
        camera.SetMatrix(camera.GetShaderVariable(u"View", 3, false), c.view);
        camera.SetMatrix(camera.GetShaderVariable(u"Proj", 3, false), c.proj);
        video->Clear(kxClear_Target | kxClear_Depth, {0, 0, 0, 1}, 1.0f, 0);
        // Has to come before the draw, which takes its matrices from this block and its area from
        // this rectangle.
        video->SetViewport(&camera, c.viewport, 0.0f, 1.0f);
        video->BeginScene();
        video->DrawTriangle({-1, 1, 0.5f}, {1, 1, 0.5f}, {-1, -1, 0.5f}, {0, 1, 0, 1});
        video->EndScene();
        // Puts the whole picture back as the viewport, so the next pass clears and starts from the
        // same state as the first.
        video->SetViewport(nullptr, {0, 0, 64, 64}, 0.0f, 1.0f);
        const std::vector<uint32_t> pixels = Grab();
        for (const auto& [x, y] : c.green)
            EXPECT_EQ(At(pixels, 64, x, y), kGreen) << c.what << " at " << x << ", " << y;
        for (const auto& [x, y] : c.black)
            EXPECT_EQ(At(pixels, 64, x, y), 0xFF000000u) << c.what << " at " << x << ", " << y;
    }
    EXPECT_EQ(log.Count("not found"), 0);

    // A line across the picture's middle row.
    cameras[0].SetMatrix(cameras[0].GetShaderVariable(u"View", 3, false), identity);
    // The block still holds the matrices of the first case, so both are set to identity and the
    // line's coordinates are clip space again.
    cameras[0].SetMatrix(cameras[0].GetShaderVariable(u"Proj", 3, false), identity);
    video->Clear(kxClear_Target | kxClear_Depth, {0, 0, 0, 1}, 1.0f, 0);
    video->SetViewport(&cameras[0], {0, 0, 64, 64}, 0.0f, 1.0f);
    // y = 0 would fall exactly on the border between rows 31 and 32. At 0.01 the line sits at 32 -
    // 0.32 = 31.68, clearly inside row 31.
    video->DrawLine({-1, 0.01f, 0.5f}, {1, 0.01f, 0.5f}, {1, 0, 0, 1});
    const std::vector<uint32_t> pixels = Grab();
    int32_t red = 0;
    for (int32_t y = 29; y <= 34; ++y)
        red += At(pixels, 64, 20, y) == kRed ? 1 : 0;
    // Counting over six rows demands a line one pixel thick without fixing which row the driver
    // picks.
    EXPECT_EQ(red, 1);
    EXPECT_EQ(At(pixels, 64, 20, 10), 0xFF000000u);
}

// The classic blend keywords: "both" factors set the destination factor too, and the blend
// factor is white.
TEST_F(GLVideoTest, BlendKeywordsMeanWhatTheClassicDeviceMeant)
{
    struct Case
    {
        uint32_t source, target;
        uint32_t expected; // quarter-alpha green over opaque red
    };
    // The source alpha 0x40 is 64/255, about 0.25. Blended normally, green gives 255 * 0.25 = 0x40
    // and red 255 * 0.75 = 0xBF, hence 0xFFBF4000. In the two "both" rows the given target factor
    // must be ignored: if the 1 beside 12 counted as it does beside 14, no red would be left.
    const Case cases[] = {
        {5, 6, 0xFFBF4000},  // SrcAlpha, InvSrcAlpha
        {12, 1, 0xFFBF4000}, // BothSrcAlpha: the destination factor becomes InvSrcAlpha
        {13, 2, 0xFF40BF00}, // BothInvSrcAlpha: InvSrcAlpha and SrcAlpha
        {14, 1, 0xFF00FF00}, // BlendFactor: white times the source, nothing of the target
        {15, 2, 0xFFFF0000}, // InvBlendFactor: nothing of the source, all of the target
    };
    for (const Case& c : cases)
    {
        video->Clear(kxClear_Target | kxClear_Depth, {0, 0, 0, 1}, 1.0f, 0);
        // Blending is still on from the previous pass, and the red base has to be written opaque.
        video->SetRenderState(kxRS_AlphaBlendEnable, 0);
        DrawRect(-1, -1, 1, 1, kRed);
        video->SetRenderState(kxRS_AlphaBlendEnable, 1);
        video->SetRenderState(kxRS_SrcBlend, c.source);
        video->SetRenderState(kxRS_DestBlend, c.target);
        DrawRect(-1, -1, 1, 1, 0x4000FF00);
        const uint32_t pixel = At(Grab(), 64, 10, 10);
        // Compares blue, green and red only; the alpha byte of the result isn't checked.
        for (int shift = 0; shift < 24; shift += 8)
        {
            const int got = static_cast<int>((pixel >> shift) & 0xFF);
            const int want = static_cast<int>((c.expected >> shift) & 0xFF);
            // Allows two steps per channel for rounding in the blend.
            EXPECT_LE(std::abs(got - want), 2) << "blend " << c.source << ", " << c.target << std::hex << ": got "
                                               << pixel << ", expected " << c.expected;
        }
    }
    video->SetRenderState(kxRS_AlphaBlendEnable, 0);
}

// Draw after draw with nothing changed sends nothing to GL: the program stays current and the
// render states are looked at only when one of them changed.
TEST_F(GLVideoTest, RepeatedDrawsSendNoState)
{
    video->SetRenderState(kxRS_AlphaBlendEnable, 1);
    DrawRect(-1, -1, 1, 1, kRed);
    // Taken after a full draw, so the states set so far have already been sent and aren't counted
    // below.
    const int64_t calls = video->GetStateCallCount();
    video->Draw({0, 4}, kxPrim_TriangleStrip);
    video->Draw({0, 4}, kxPrim_TriangleStrip);
    EXPECT_EQ(video->GetStateCallCount(), calls);
    video->SetRenderState(kxRS_ZEnable, 0);
    video->Draw({0, 4}, kxPrim_TriangleStrip);
    // Covers both the SetRenderState and the draw after it: together one changed state costs one
    // call.
    EXPECT_EQ(video->GetStateCallCount(), calls + 1);
    video->SetShader(textured.get(), 0, 0);
    video->Draw({0, 4}, kxPrim_TriangleStrip);
    // Only the number of calls matters here. No pixels are read, so it makes no difference that
    // the vertices still have the coloured layout.
    EXPECT_EQ(video->GetStateCallCount(), calls + 2) << "one program change";
    video->SetRenderState(kxRS_AlphaBlendEnable, 0);
}

// A font whose atlases come from the atlas cache goes up to the device band by band; what the
// device holds is what the rendered font put there, every row of every atlas.
TEST_F(GLVideoTest, AFontFromTheAtlasCacheHoldsTheRenderedAtlases)
{
    // Reads each atlas back from the device as raw bytes, pitch * height of them, so two fonts can
    // be compared whole. An atlas that can't be locked is reported and left out, which also makes
    // the result shorter.
    const auto atlasPixels = [](kxFontAtlas& font) {
        std::vector<std::vector<uint8_t>> atlases;
        for (kxTexture* atlas : font.GetAtlases())
        {
            const int32_t width = TruncateToInt(atlas->GetWidth()), height = TruncateToInt(atlas->GetHeight());
            const TextureLock lock = atlas->Lock(TextureRect{0, 0, width, height}, 0);
            EXPECT_NE(lock.pixels, nullptr);
            if (!lock.pixels)
                continue;
            const auto* bytes = static_cast<const uint8_t*>(lock.pixels);
            atlases.emplace_back(bytes, bytes + static_cast<size_t>(lock.pitch) * height);
            atlas->Unlock(0);
        }
        return atlases;
    };
    const std::string path = (data.root / "Fonts.KXC").string();
    // Installs the cache only while the font is created and removes it again, so no pointer to it
    // remains when the cache object goes out of scope. Both runs use the same font arguments, so
    // the second asks for what the first stored.
    const auto make = [&](kxFontAtlasCache& cache) {
        SetFontAtlasCache(&cache);
        std::unique_ptr<kxFontAtlas> font(
            CreateFont(video.get(), 31, u"DejaVu Sans", 45, true, 0.0f, 5.0f, kxColour::White, kxColour::Black));
        SetFontAtlasCache(nullptr);
        return atlasPixels(*font);
    };
    std::vector<std::vector<uint8_t>> rendered;
    {
        // Lives in its own block, so it's gone before the second cache opens the file. What that
        // one knows can then only have come from disk.
        kxFontAtlasCache cache(path, "Fonts.KXC", "build-1");
        rendered = make(cache);
        ASSERT_TRUE(cache.Save());
    }
    ASSERT_EQ(rendered.size(), 1u);
    // Four bytes per pixel and 1024 rows. The exact size also shows that rows are read back
    // without padding.
    ASSERT_EQ(rendered[0].size(), static_cast<size_t>(kFontAtlasWidth) * 1024 * 4) << "many bands high";
    kxFontAtlasCache cache(path, "Fonts.KXC", "build-1");
    // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes of pixels.
    EXPECT_TRUE(make(cache) == rendered);
    // Equal pixels alone could also come from rendering the font again. A new rendering would have
    // left an entry to save, so this tells the two apart.
    EXPECT_FALSE(cache.HasUnsavedEntries()) << "the atlas came from the file";
}
