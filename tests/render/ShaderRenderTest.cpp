// Shader descriptions drawn by the OpenGL device (SDL's offscreen driver): translated HLSL
// with a matrix and a texture set through shader variables, fixed-function passes (texture
// times diffuse, fog, alpha test), a technique falling back to the next, two blended
// fragments, and fixed-function halves paired with HLSL halves. Pixels are read back.
#include "render/ShaderInstance.h"
#include "render/gl/GLFixedFunction.h"
#include "render/gl/GLVideo.h"
#include "tests/render/RenderTestSupport.h"
#include "tools/texturemaker/TextureWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{

// Draws coloured, textured quads into a 64 by 64 target and compares the pixels read back with
// colours worked out by hand. The fixture writes shader sources and effect files into a temporary
// data folder, loads them through the device and makes one shared parameter block their parent, so
// a test sets variables on that block and not on the shader. DrawQuads then renders a frame and
// Pixel reads it back. The vertex here is 24 bytes long, and the offsets in the format made by
// SetUp must agree with it.
struct Vertex
{
    float x, y, z;
    uint32_t colour;
    float u, v;
};

const char* const kPassVertex = R"(
struct VIn { float3 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
struct VOut { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
VOut main(VIn i) { VOut o; o.pos = float4(i.pos, 1); o.col = i.col; o.uv = i.uv; return o; })";

const char* const kMatrixVertex = R"(
float4x4 Transform;
struct VIn { float3 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
struct VOut { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
VOut main(VIn i) { VOut o; o.pos = mul(float4(i.pos, 1), Transform); o.col = i.col; o.uv = i.uv; return o; })";

const char* const kTexturePixel = R"(
sampler2D Tex;
float4 Tint;
float4 main(float2 uv : TEXCOORD0) : COLOR { return tex2D(Tex, uv) * Tint; })";

// SCALE has no default: unless a technique defines SCALE or HALF_RED, compilation fails, and one
// test uses this to force a fallback.
const char* const kColourPixel = R"(
float4 Colour;
float4 main() : COLOR
{
#ifdef HALF_RED
    return Colour * float4(0.5, 1.0, 0.0, 1.0);
#else
    return Colour * SCALE;
#endif
})";

const char* const kDiffusePixel = R"(
float4 main(float4 col : COLOR0) : COLOR { return col; })";

class ShaderRenderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The detail level is set through a free function and not on the fixture's device, so a
        // value left by another test could change the technique chosen. TearDown resets it too.
        ApplyShaderDetailLevel(0);
        video.reset(CreateGLVideo());
        video->CreateOrReset(nullptr, {64, 64}, nullptr);
        ASSERT_TRUE(video->IsCreated()) << "no OpenGL 4.5 context under SDL_VIDEODRIVER=offscreen";
        // Offsets follow Vertex: three floats take bytes 0 to 11, the packed colour 12 to 15, and
        // the texture coordinates start at 16.
        format.reset(video->CreateVertexFormat({{0, 0, kxDecl_Float3, 0, kxUsage_Position, 0},
                                                {0, 12, kxDecl_Color, 0, kxUsage_Color, 0},
                                                {0, 16, kxDecl_Float2, 0, kxUsage_TexCoord, 0}}));
        buffer = video->CreateVertexBuffer(sizeof(Vertex), 8, false, true);
        Write("pass.vsh", kPassVertex);
        Write("matrix.vsh", kMatrixVertex);
        Write("texture.psh", kTexturePixel);
        Write("colour.psh", kColourPixel);
        Write("diffuse.psh", kDiffusePixel);
        Write("broken.psh", "float4 main() : COLOR { return missingName; }");
        Write("plain.KXLS", "<Root Lighting=\"0\"/>");
        Write("fogged.KXLS", "<Vertex><Root Lighting=\"0\"/><Fogging/></Vertex>");
        Write("modulate.KXLS", "<Pixel><Stage Texture=\"Tex\"/></Pixel>");
        Write("diffuse.KXLS", "<Pixel><Stage ColorOp=\"SelectArg2\" AlphaOp=\"SelectArg2\"/></Pixel>");
    }

    void TearDown() override
    {
        // The last draw left its buffer bound, so the bindings are cleared before the buffer is
        // deleted. The device goes last because it created the buffer, the texture and the format.
        video->SetShader(nullptr, 0, 0);
        video->SetVertexBuffer(0, nullptr);
        delete buffer;
        texture.reset();
        format.reset();
        video.reset();
        ApplyShaderDetailLevel(0);
    }

    void Write(const std::string& name, const std::string& text)
    {
        data.Write(name, std::vector<uint8_t>(text.begin(), text.end()));
    }

    // The caller owns the returned shader. With object as its parent, a value changed there after
    // loading still reaches the next draw.
    kxShader* Load(const std::string& name, const std::string& text)
    {
        Write(name, text);
        kxShader* shader = video->LoadShader(kxString(name.c_str()));
        shader->SetParent(&object);
        return shader;
    }

    void LoadTexture(uint32_t argb)
    {
        data.Write("solid.KXT", MakeTextureFile(SolidImage(4, 4, argb), TextureWriterOptions{}));
        texture.reset(video->LoadTexture(u"solid.KXT"));
    }

    // Quads in clip space, y up: [x0, x1] x [-1, 1], each with its own colour.
    void DrawQuads(kxShader* shader, std::initializer_list<std::pair<float, uint32_t>> halves, float z = 0.5f)
    {
        video->BeginScene();
        // The background is opaque black, so a pixel that no quad touched, or that the alpha test
        // rejected, reads 0xFF000000.
        video->Clear(kxClear_Target | kxClear_Depth, {0, 0, 0, 1}, 1.0f, 0);
        float x0 = -1.0f;
        // An entry holds a right edge and a colour; its left edge is the previous right edge,
        // starting at -1. So {{0, A}, {1, B}} paints A over [-1, 0] and B over [0, 1].
        for (const auto& [x1, colour] : halves)
        {
            const Vertex quad[4] = {{x0, -1, z, colour, 0, 1},
                                    {x1, -1, z, colour, 1, 1},
                                    {x0, 1, z, colour, 0, 0},
                                    {x1, 1, z, colour, 1, 0}};
            std::memcpy(buffer->Lock(0, 4, 0), quad, sizeof(quad));
            buffer->Unlock();
            video->SetVertexBuffer(0, buffer);
            video->SetVertexFormat(format.get());
            video->SetShader(shader, 0, 0);
            video->Draw({0, 4}, kxPrim_TriangleStrip);
            x0 = x1;
        }
        video->EndScene();
    }

    uint32_t Pixel(int x, int y)
    {
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(video->GrabFrontBuffer(pixels));
        // A grab of another size gives 0 instead of reading past the vector, and its zero alpha
        // then fails against the opaque colours expected here.
        return pixels.size() == 64u * 64u ? pixels[static_cast<size_t>(y) * 64 + x] : 0;
    }

    // Compares the four 8-bit channels separately and allows a difference of 2, since a value such
    // as 0.5 x 255 = 127.5 may come back as 127 or 128.
    static void ExpectColour(uint32_t actual, uint32_t expected, const char* what)
    {
        for (int shift = 0; shift < 32; shift += 8)
        {
            const int a = static_cast<int>((actual >> shift) & 0xFF), e = static_cast<int>((expected >> shift) & 0xFF);
            EXPECT_LE(std::abs(a - e), 2) << what << std::hex << ": got " << actual << ", expected " << expected;
        }
    }

    TempDataFolder data;
    RecordingLogTarget log;
    std::unique_ptr<GLVideo> video;
    std::unique_ptr<kxVertexFormat> format;
    std::unique_ptr<kxTexture> texture;
    kxVertexBuffer* buffer = nullptr;
    // Values given to SetValue and SetMatrix are read through the caller's pointer at draw time,
    // so those arrays must live until DrawQuads returns.
    kxShaderParams object;
};

TEST_F(ShaderRenderTest, HlslPassWithAMatrixAndATextureSetByName)
{
    LoadTexture(0xFF40C0FF);
    const int32_t transformId = object.GetShaderVariable(u"Transform", 3, false);
    const int32_t textureId = object.GetShaderVariable(u"Tex", 4, false);
    const int32_t tintId = object.GetShaderVariable(u"Tint", 2, false);
    // Half the width, moved right by half: the quad covers the right half only. Variables hold
    // matrices transposed (row 3 of the engine matrix is the translation).
    const float engine[16] = {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, 1};
    float transposed[16];
    // In the transposed copy the x translation of 0.5 moves from element 12 to element 3. The
    // quad's left edge, -1, becomes -0.5 + 0.5 = 0, and its right edge stays at 1.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            transposed[r * 4 + c] = engine[c * 4 + r];
    // Channel by channel, 0x40 x 1 = 0x40, 0xC0 x 0.5 = 0x60, and 0xFF x 0.25 = 63.75, which
    // rounds to 0x40: the 0xFF406040 expected below.
    const float tint[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    object.SetMatrix(transformId, transposed);
    object.SetTexture(textureId, texture.get());
    object.SetValue(tintId, tint, 16);

    std::unique_ptr<kxShader> shader(Load("hlsl.KXS", R"(<Shader><Style Name="Main"/><Technique><Pass>
        <Fragment VShader="matrix.vsh" PShader="texture.psh" Culling="None"/></Pass></Technique></Shader>)"));
    DrawQuads(shader.get(), {{1.0f, 0xFFFFFFFF}});
    ExpectColour(Pixel(8, 32), 0xFF000000, "left half untouched");
    ExpectColour(Pixel(56, 32), 0xFF406040, "texture times tint");
    EXPECT_EQ(log.Count("Constant"), 0);

    // Each frame counts the constants sent and those skipped because their bytes were the same.
    struct Frame
    {
        float tintGreen;
        int32_t uploads, skipped;
    };
    // The pass has two constants, Transform and Tint, so the two counts add up to 2. The first
    // frame repeats the tint of 0.5 from another array, which shows that bytes and not addresses
    // are compared; 0.75 then costs one upload, and repeating it costs none.
    for (const Frame& frame : {Frame{0.5f, 0, 2}, Frame{0.75f, 1, 1}, Frame{0.75f, 0, 2}})
    {
        const float newTint[4] = {1.0f, frame.tintGreen, 0.25f, 1.0f};
        object.SetValue(tintId, newTint, 16);
        DrawQuads(shader.get(), {{1.0f, 0xFFFFFFFF}});
        EXPECT_EQ(video->GetStatistics().constantUploads, frame.uploads) << frame.tintGreen;
        EXPECT_EQ(video->GetStatistics().skippedConstantUploads, frame.skipped) << frame.tintGreen;
    }
}

TEST_F(ShaderRenderTest, MissingConstantsAreLoggedOncePerSlot)
{
    // Colour is not declared on object in this test, so even the program that compiles finds no
    // value for it.
    std::unique_ptr<kxShader> shader(Load("unbound.KXS", R"(<S><Style/><Technique><Pass>
        <Fragment VShader="pass.vsh" PShader="colour.psh"/></Pass></Technique>
        <Technique><Define SCALE="1.0"/><Pass><Fragment VShader="pass.vsh" PShader="colour.psh" Culling="None"/>
        </Pass></Technique></S>)"));
    // The first technique's program lacks SCALE and does not compile: the second one draws.
    DrawQuads(shader.get(), {{1.0f, 0xFFFFFFFF}});
    EXPECT_EQ(static_cast<kxShaderInstance*>(shader.get())->GetChosenTechnique(0), 1);
    // Once while validating (with scratch slots), once into the instance's slot, then never.
    const int logged = log.Count("PixelShader Constant Colour not found");
    EXPECT_EQ(logged, 2);
    DrawQuads(shader.get(), {{1.0f, 0xFFFFFFFF}});
    EXPECT_EQ(log.Count("PixelShader Constant Colour not found"), logged);
}

TEST_F(ShaderRenderTest, AFailingTechniqueFallsBackToTheNext)
{
    std::unique_ptr<kxShader> shader(Load("fallback.KXS", R"(<S><Style Name="Main"/>
        <Technique DetailID="1"><Pass><Fragment VShader="pass.vsh" PShader="broken.psh"/></Pass></Technique>
        <Technique DetailID="2"><Pass><Fragment VShader="pass.vsh" PShader="diffuse.psh" Culling="None"/></Pass></Technique>
        </S>)"));
    // Detail 1 is the DetailID of the technique with the broken pixel shader, so the second one
    // can be reached only by falling back.
    video->SetShaderDetail(1);
    DrawQuads(shader.get(), {{1.0f, 0xFF00FF00}});
    EXPECT_EQ(static_cast<kxShaderInstance*>(shader.get())->GetChosenTechnique(0), 1);
    ExpectColour(Pixel(32, 32), 0xFF00FF00, "second technique");
    EXPECT_EQ(log.Count("failed to validate"), 0);
}

TEST_F(ShaderRenderTest, TwoFragmentsBlendedOneOnAnother)
{
    const int32_t colourId = object.GetShaderVariable(u"Colour", 2, false);
    const float colour[4] = {0.5f, 0.25f, 0.0f, 1.0f};
    object.SetValue(colourId, colour, 16);
    // Both fragments use colour.psh, compiled with different defines: HALF_RED stands between them
    // and affects the second alone. It halves red and keeps green, which gives (0.25, 0.25, 0).
    std::unique_ptr<kxShader> shader(Load("blend.KXS", R"x(<S><Style/><Technique>
        <Define SCALE="1.0"/><Pass><Fragment VShader="pass.vsh" PShader="colour.psh" Culling="None"/>
        <Define HALF_RED="1"/>
        <Fragment VShader="pass.vsh" PShader="colour.psh" Culling="None" AlphaBlend="1" SrcBlend="One" DestBlend="One"/>
        </Pass></Technique></S>)x"));
    DrawQuads(shader.get(), {{1.0f, 0xFFFFFFFF}});
    // (0.5, 0.25, 0) + (0.25, 0.25, 0)
    ExpectColour(Pixel(32, 32), 0xFFBF8000, "sum of two fragments");
}

TEST_F(ShaderRenderTest, FixedFunctionTextureTimesDiffuseWithFogAndAlphaTest)
{
    LoadTexture(0xFF808080);
    const int32_t textureId = object.GetShaderVariable(u"Tex", 4, false);
    const int32_t worldId = object.GetShaderVariable(u"World", 3, false);
    const int32_t projId = object.GetShaderVariable(u"Proj", 3, false);
    const int32_t fogId = object.GetShaderVariable(u"FogColor", 2, false);
    object.SetTexture(textureId, texture.get());
    // World moves everything 5000 units away (halfway into the fog); the projection brings
    // the depth back into range. Both are symmetric but for the translation, stored transposed.
    const float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 5000, 0, 0, 0, 1};
    // The quad's z of 0.5 becomes 5000.5 in the world and 0.50005 after the projection, inside the
    // depth range, while x and y stay as they are.
    const float proj[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.0001f, 0, 0, 0, 0, 1};
    // Pure blue. Red is 0x80 after the texture and 0x40 after the fog, and half of blue 0xFF gives
    // 0x80, hence 0xFF400080 for the lit half.
    const float fog[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    object.SetMatrix(worldId, world);
    object.SetMatrix(projId, proj);
    object.SetValue(fogId, fog, 16);
    std::unique_ptr<kxShader> shader(Load("fixed.KXS", R"(<S><Style/><Technique><Pass>
        <Fragment VShader="fogged.KXLS" PShader="modulate.KXLS" Culling="None" AlphaTest="Greater" RefAlpha="128"/>
        </Pass></Technique></S>)"));
    // The texture's alpha is 0xFF, so the diffuse alpha decides: 0xFF passes Greater 128, while
    // 0x40 = 64 fails and leaves the background.
    DrawQuads(shader.get(), {{0.0f, 0xFFFF0000}, {1.0f, 0x40FF0000}});
    // Texture 0.5 x red diffuse, half fogged towards blue.
    ExpectColour(Pixel(16, 32), 0xFF400080, "lit half");
    ExpectColour(Pixel(48, 32), 0xFF000000, "alpha-tested half");

    // Applying again with nothing changed sends no uniform.
    const int64_t uploads = GetFixedUniformUploads();
    DrawQuads(shader.get(), {{0.0f, 0xFFFF0000}});
    EXPECT_EQ(GetFixedUniformUploads(), uploads);
}

TEST_F(ShaderRenderTest, FixedFunctionHalvesPairWithHlslHalves)
{
    LoadTexture(0xFFFFFFFF);
    const int32_t textureId = object.GetShaderVariable(u"Tex", 4, false);
    const int32_t tintId = object.GetShaderVariable(u"Tint", 2, false);
    const float tint[4] = {0.0f, 1.0f, 1.0f, 1.0f};
    object.SetTexture(textureId, texture.get());
    object.SetValue(tintId, tint, 16);

    std::unique_ptr<kxShader> fixedVertex(Load("pair1.KXS", R"(<S><Style/><Technique><Pass>
        <Fragment VShader="plain.KXLS" PShader="texture.psh" Culling="None"/></Pass></Technique></S>)"));
    // texture.psh ignores the red vertex colour: white texture times tint gives cyan.
    DrawQuads(fixedVertex.get(), {{1.0f, 0xFFFF0000}});
    ExpectColour(Pixel(32, 32), 0xFF00FFFF, "fixed vertex, HLSL pixel");

    std::unique_ptr<kxShader> fixedPixel(Load("pair2.KXS", R"(<S><Style/><Technique><Pass>
        <Fragment VShader="pass.vsh" PShader="diffuse.KXLS" Culling="None"/></Pass></Technique></S>)"));
    DrawQuads(fixedPixel.get(), {{1.0f, 0xFFFF8000}});
    ExpectColour(Pixel(32, 32), 0xFFFF8000, "HLSL vertex, fixed pixel");
}

} // namespace

#include "tools/shadermaker/EngineShaders.h"

namespace
{

TEST_F(ShaderRenderTest, TheEngineShadersLoadAndDraw)
{
    for (const EngineShaderFile& file : EngineShaderFiles())
        Write(file.name, file.text);
    LoadTexture(0xFFFFFFFF);
    // The names the engine binds: the overlay's "World" and "Tex0", the camera's "View" and "Proj".
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (const char16_t* matrix : {u"World", u"View", u"Proj"})
        object.SetMatrix(object.GetShaderVariable(matrix, 3, false), identity);
    object.SetTexture(object.GetShaderVariable(u"Tex0", 4, false), texture.get());
    // With a white texture, an opaque vertex colour and a black background, plain, alpha-blended
    // and additive drawing all come to the same colour, so one expected value serves the whole
    // list.
    for (const char* name : {"kxSprite_Solid.KXS", "kxSprite_Alpha.KXS", "kxSprite_Add.KXS", "kxLine.KXS"})
    {
        std::unique_ptr<kxShader> shader(video->LoadShader(kxString(name)));
        shader->SetParent(&object);
        DrawQuads(shader.get(), {{1.0f, 0xFF20A040}});
        EXPECT_EQ(shader->Validate(), 0) << name;
        ExpectColour(Pixel(32, 32), 0xFF20A040, name);
    }
}

} // namespace
