// The 2-D overlay against the null video device: the vertices each draw call writes into the
// ring (read back from the buffer's bytes), the calls that reach the device, the colour codes
// of text; and one pixel test on the OpenGL device.
#include "render/FontAtlas.h"
#include "render/Overlay2D.h"
#include "render/Shader.h"
#include "render/gl/GLVideo.h"
#include "tests/render/FontTestRasteriser.h"
#include "tests/render/RenderTestSupport.h"
#include "tests/support/NullVideo.h"
#include "tests/support/OnePassShader.h"
#include "tools/shadermaker/EngineShaders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace
{

struct Point
{
    float x, y;
};

class OverlayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kxOverlay2D::SolidShader = &solid;
        kxOverlay2D::AlphaShader = &alpha;
        kxOverlay2D::AddShader = &add;
        video.CreateOrReset(nullptr, {1024, 768}, nullptr);
        overlay = std::make_unique<kxOverlay2D>(&video);
        TextureDesc desc;
        desc.imageWidth = desc.width = 128;
        desc.imageHeight = desc.height = 64;
        texture.reset(video.CreateTexture(desc));
        video.calls.clear();
    }

    void TearDown() override
    {
        overlay.reset();
        kxOverlay2D::SolidShader = kxOverlay2D::AlphaShader = kxOverlay2D::AddShader = nullptr;
    }

    // The vertices of quad k counted from the start of the vertex ring.
    const OverlayVertex* Quad(int32_t k) const
    {
        return reinterpret_cast<const OverlayVertex*>(overlay->GetVertexRing()->vertexBuffer->GetContents()) + 4 * k;
    }
    // A vertex back in viewport pixels (the viewport being 1024 x 768).
    static Point Pixels(const OverlayVertex& v) { return {(v.x + 1.0f) * 512.0f, (1.0f - v.y) * 384.0f}; }

    std::unique_ptr<kxFontAtlas> MakeFont(float outline)
    {
        kxArray<char16_t> characters;
        for (char16_t c : {u'A', u'B', u'C', u'^'})
            characters.Append(c);
        return std::unique_ptr<kxFontAtlas>(CreateFontFromSet(&video, characters, u"Fixed", 12, false, 0.0f, outline,
                                                              kxColour::White, kxColour::Black));
    }

    OnePassShader solid, alpha, add;
    kxNullVideo video;
    std::unique_ptr<kxOverlay2D> overlay;
    std::unique_ptr<kxTexture> texture;
};

} // namespace

TEST_F(OverlayTest, ConstructionSharesTheShadersAndMakesAWhiteTexel)
{
    EXPECT_EQ(alpha.GetParent(), overlay.get());
    EXPECT_EQ(overlay->GetAlphaShader(), &alpha);
    ASSERT_NE(overlay->GetWhiteTexture(), nullptr);
    const std::vector<uint8_t> white = static_cast<kxNullTexture*>(overlay->GetWhiteTexture())->Pixels().DecodeLevel(0);
    EXPECT_EQ(white, (std::vector<uint8_t>{255, 255, 255, 255}));
    overlay.reset();
    EXPECT_EQ(alpha.GetParent(), nullptr) << "shaders the overlay did not load outlive it, unparented";
}

TEST_F(OverlayTest, ImageQuadCoversItsPixelsWithHalfTexelCoordinates)
{
    overlay->DrawImage(texture.get(), {0, 0, 64, 32}, {10, 20}, kxColour::White, &alpha);
    const OverlayVertex* quad = Quad(0);
    const Point expected[4] = {{10, 20}, {10, 52}, {74, 52}, {74, 20}};
    const Point texels[4] = {{0.5f, 0.5f}, {0.5f, 32.5f}, {64.5f, 32.5f}, {64.5f, 0.5f}};
    for (int32_t i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(Pixels(quad[i]).x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(Pixels(quad[i]).y, expected[i].y) << i;
        EXPECT_FLOAT_EQ(quad[i].u, texels[i].x / 128.0f) << i;
        EXPECT_FLOAT_EQ(quad[i].v, texels[i].y / 64.0f) << i;
        EXPECT_EQ(quad[i].colour, 0xFFFFFFFFu);
    }
    // Two triangles: 0 2 1, 0 3 2.
    const uint8_t* indexBytes = overlay->GetIndexRing()->indexBuffer->GetContents();
    uint16_t indices[6];
    std::memcpy(indices, indexBytes, sizeof(indices));
    EXPECT_EQ(std::vector<uint16_t>(indices, indices + 6), (std::vector<uint16_t>{0, 2, 1, 0, 3, 2}));
    EXPECT_EQ(video.CountCalls("DrawIndexed 4 0 6 0"), 1);
    EXPECT_EQ(video.shader, &alpha);
}

TEST_F(OverlayTest, VirtualScreenScalesToTheViewport)
{
    overlay->SetVirtualResolution(800, 600);
    overlay->DrawImage(texture.get(), {0, 0, 64, 32}, {400, 300}, kxColour::White, &alpha);
    EXPECT_FLOAT_EQ(Quad(0)[0].x, 0.0f);
    EXPECT_FLOAT_EQ(Quad(0)[0].y, 0.0f);
    EXPECT_FLOAT_EQ(overlay->GetHalfWidth(), 400.0f);
    EXPECT_FLOAT_EQ(overlay->GetHalfHeight(), 300.0f);
    // 64 virtual units are 64 x 1024 / 800 pixels.
    EXPECT_FLOAT_EQ(Pixels(Quad(0)[2]).x - 512.0f, 64.0f * 1024.0f / 800.0f);

    overlay->SetViewport(nullptr, {0, 0, 400, 300}, 0.0f, 1.0f);
    EXPECT_EQ(video.GetViewportWidth(), 512);
    EXPECT_EQ(video.GetViewportHeight(), 384);
    overlay->ClearVirtualResolution();
    overlay->SetViewport(nullptr, {0, 0, 400, 300}, 0.0f, 1.0f);
    EXPECT_EQ(video.GetViewportWidth(), 400);
}

TEST_F(OverlayTest, AlignmentAndAnchorFlagsPlaceTheQuad)
{
    struct Case
    {
        int32_t alignment, anchor;
        Point position, topLeft;
    } cases[] = {
        {9, 9, {100, 50}, {100, 50}},
        {2 | 16, 9, {100, 50}, {68, 34}},     // centred on the position
        {4 | 32, 9, {100, 50}, {36, 18}},     // bottom-right corner at the position
        {2 | 4, 9, {100, 50}, {100, 34}},     // 2 wins over 4
        {16 | 32, 9, {100, 50}, {68, 50}},    // 16 wins over 32
        {9, 4 | 32, {-100, -50}, {924, 718}}, // measured from the bottom-right corner
        {9, 2 | 16, {0, 0}, {512, 384}},      // from the centre
        {2 | 16, 2 | 16, {0, 0}, {480, 368}}, // centred on the screen
        {9, 2 | 4 | 16 | 32, {0, 0}, {512, 384}},
        {1 | 8 | 64, 1 | 8 | 64, {5, 6}, {5, 6}}, // other bits do nothing
    };
    int32_t k = 0;
    for (const Case& c : cases)
    {
        overlay->DrawImageAligned(texture.get(), {0, 0, 64, 32}, c.alignment, {c.position.x, c.position.y}, c.anchor,
                                  kxColour::White, &alpha);
        const Point topLeft = Pixels(Quad(k++)[0]);
        EXPECT_FLOAT_EQ(topLeft.x, c.topLeft.x) << c.alignment << " " << c.anchor;
        EXPECT_FLOAT_EQ(topLeft.y, c.topLeft.y) << c.alignment << " " << c.anchor;
    }

    overlay->FillRectAligned({-10, -10, 0, 0}, 4 | 32, kxColour::Red, &solid);
    EXPECT_FLOAT_EQ(Pixels(Quad(k)[0]).x, 1014.0f);
    EXPECT_FLOAT_EQ(Pixels(Quad(k)[2]).y, 768.0f);
    EXPECT_EQ(Quad(k)[0].colour, 0xFFFF0000u);
}

TEST_F(OverlayTest, TransformedQuadTurnsTheImageAboutItsCentre)
{
    // A quarter turn: (x, y) -> (-y, x) as row vectors.
    overlay->DrawImageTransformed(texture.get(), {0, 0, 64, 32}, 2 | 16, {200, 100}, {0, 1, -1, 0}, 9, kxColour::White,
                                  &alpha);
    const Point expected[4] = {{232, 36}, {168, 36}, {168, 164}, {232, 164}};
    for (int32_t i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(Pixels(Quad(0)[i]).x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(Pixels(Quad(0)[i]).y, expected[i].y) << i;
    }
    // Top-left alignment puts the unturned image's corner at the position.
    overlay->DrawImageTransformed(texture.get(), {0, 0, 64, 32}, 9, {0, 0}, {}, 9, kxColour::White, &alpha);
    EXPECT_FLOAT_EQ(Pixels(Quad(1)[0]).x, 0.0f);
    EXPECT_FLOAT_EQ(Pixels(Quad(1)[2]).x, 128.0f) << "the texture's image size, whatever the source";
}

// A window onto a turned picture keeps its own square; the texels at its corners turn.
TEST_F(OverlayTest, ImageWindowStaysInItsRectangleWhileThePictureTurns)
{
    const float quarter = 1.5707964f;
    overlay->DrawImageWindow(texture.get(), {64, 32}, quarter, {100, 100, 140, 120}, kxColour::White, &alpha);
    const Point corners[4] = {{100, 100}, {100, 120}, {140, 120}, {140, 100}};
    // Turned a quarter clockwise on the screen: the screen's top-left corner (offset -20, -10)
    // shows the texel at offset (-10, 20) from the centre.
    const Point texels[4] = {{54, 52}, {74, 52}, {74, 12}, {54, 12}};
    for (int32_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NEAR(Pixels(Quad(0)[i]).x, corners[i].x, 1e-3f);
        EXPECT_NEAR(Pixels(Quad(0)[i]).y, corners[i].y, 1e-3f);
        EXPECT_NEAR(Quad(0)[i].u * 128.0f - 0.5f, texels[i].x, 1e-3f);
        EXPECT_NEAR(Quad(0)[i].v * 64.0f - 0.5f, texels[i].y, 1e-3f);
    }
}

TEST_F(OverlayTest, EveryDrawCallIsOneIndexedDraw)
{
    FixedFontMetrics metrics;
    auto font = MakeFont(0.0f);
    video.calls.clear();
    overlay->FillRect({0, 0, 10, 10}, kxColour::White, &solid);
    overlay->DrawImageScaled(texture.get(), {0, 0, 8, 8}, {0, 0, 100, 100}, kxColour::White, &add);
    overlay->DrawString(u"ABC", font.get(), {0, 0}, kxColour::White, &alpha, false);
    overlay->DrawString(u"AB", font.get(), {0, 0}, kxColour::White, &alpha, true);
    // Each line: primitive type, first index, index count, base vertex; batches follow each
    // other through both rings.
    const std::vector<std::string> expected = {"DrawIndexed 4 0 6 0", "DrawIndexed 4 6 6 4", "DrawIndexed 4 12 6 8",
                                               "DrawIndexed 4 18 6 12", "DrawIndexed 4 24 6 16",
                                               // With a shadow each character is a batch of two quads.
                                               "DrawIndexed 4 30 12 20", "DrawIndexed 4 42 12 28"};
    std::vector<std::string> draws;
    for (const std::string& call : video.calls)
        if (call.rfind("DrawIndexed", 0) == 0)
            draws.push_back(call);
    EXPECT_EQ(draws, expected);
}

TEST_F(OverlayTest, RingsStartAgainBeforeABatchWouldReachTheirEnd)
{
    kxDynamicBuffer* vertices = overlay->GetVertexRing();
    vertices->used = kxOverlay2D::kRingVertices - 5;
    overlay->FillRect({0, 0, 1, 1}, kxColour::White, &solid);
    EXPECT_EQ(vertices->vertexBuffer->GetFirstVertex(), kxOverlay2D::kRingVertices - 5);
    EXPECT_EQ(vertices->vertexBuffer->GetLastDeviceLockFlags(), kxLock_NoOverwrite);
    // Now 1 vertex is left; 4 more would end exactly at the end: start again at 0, discarding.
    vertices->used = kxOverlay2D::kRingVertices - 4;
    overlay->FillRect({0, 0, 1, 1}, kxColour::White, &solid);
    EXPECT_EQ(vertices->vertexBuffer->GetFirstVertex(), 0);
    EXPECT_EQ(vertices->vertexBuffer->GetLastDeviceLockFlags(), kxLock_Discard);
    EXPECT_EQ(vertices->used, 4);

    kxDynamicBuffer* indices = overlay->GetIndexRing();
    indices->used = kxOverlay2D::kRingIndices - 6;
    overlay->FillRect({0, 0, 1, 1}, kxColour::White, &solid);
    EXPECT_EQ(indices->indexBuffer->GetFirstIndex(), 0);
    EXPECT_EQ(indices->used, 6);
}

TEST_F(OverlayTest, OversizedBatchIsRefusedAndExtraQuadsAreIgnored)
{
    RecordingLogTarget log;
    overlay->Begin(kxOverlay2D::kMaxBatchQuads + 1, texture.get(), &alpha);
    overlay->AddRect({0, 0, 1, 1}, kxColour::White);
    overlay->Flush(kxOverlay2D::kMaxBatchQuads + 1);
    EXPECT_EQ(log.Count("exceeds"), 1);
    EXPECT_EQ(video.CountCalls("DrawIndexed"), 0);

    // Room for one quad: a second Add writes nothing outside the locked range.
    overlay->Begin(1, texture.get(), &alpha);
    overlay->AddRect({0, 0, 1, 1}, kxColour::White);
    overlay->AddRect({0, 0, 2, 2}, kxColour::White);
    overlay->Flush(1);
    EXPECT_EQ(video.CountCalls("DrawIndexed 4 0 6 0"), 1);
    EXPECT_EQ(overlay->GetVertexRing()->used, 4);
}

TEST_F(OverlayTest, TextColourCodes)
{
    FixedFontMetrics metrics;
    auto font = MakeFont(0.0f);
    const uint32_t white = 0xFFFFFFFF, yellow = 0xFFFFFF00, red = 0xFFFF0000, black = 0xFF000000;
    struct Case
    {
        kxString text;
        int32_t start, count;
        std::vector<uint32_t> colours; // one quad per drawn character
    } cases[] = {
        {u"A^3B^^C", 0, 7, {white, yellow, yellow, yellow}}, // A white; B, caret, C yellow
        {u"AB^", 0, 3, {white, white, white}},               // a caret ending the range is drawn
        {u"A^3B", 0, 2, {white, white}},                     // ... also when the text goes on
        {u"^9A^xB", 0, 6, {white, white}},                   // other characters go with their caret
        {u"^1A^7B^0C", 0, 9, {red, white, black}},
        {kxString(u"A\0B", 3), 0, 3, {white}},  // a NUL ends the text
        {u"^2AB", 1, 3, {white, white, white}}, // the digit outside a code is drawn
        {u"AB", 0, 0, {}},
        {u"AB", 1, 10, {white}},
    };
    for (const Case& c : cases)
    {
        kxDynamicBuffer* ring = overlay->GetVertexRing();
        ring->used = 0;
        video.calls.clear();
        overlay->DrawText(c.text, c.start, c.count, font.get(), {0, 0}, kxColour::White, &alpha, false);
        ASSERT_EQ(video.CountCalls("DrawIndexed"), static_cast<int32_t>(c.colours.size())) << c.text.ToUtf8();
        for (size_t k = 0; k < c.colours.size(); ++k)
            EXPECT_EQ(Quad(static_cast<int32_t>(k))[0].colour, c.colours[k]) << c.text.ToUtf8() << " quad " << k;
    }
}

TEST_F(OverlayTest, TextAdvancesByTheMetricsAndCastsAHalfAlphaShadow)
{
    FixedFontMetrics metrics; // A 10, B 12, cells 20 high
    auto font = MakeFont(2.0f);
    overlay->DrawString(u"AB", font.get(), {100, 50}, {1.0f, 0.5f, 1.0f, 0.8f}, &alpha, true);
    // The pen starts 2 up and left of the position (the glyphs' margin).
    const Point shadowA = Pixels(Quad(0)[0]), a = Pixels(Quad(1)[0]);
    const Point shadowB = Pixels(Quad(2)[0]), b = Pixels(Quad(3)[0]);
    EXPECT_FLOAT_EQ(a.x, 98.0f);
    EXPECT_FLOAT_EQ(a.y, 48.0f);
    EXPECT_FLOAT_EQ(shadowA.x, 103.0f);
    EXPECT_FLOAT_EQ(shadowA.y, 50.0f);
    EXPECT_FLOAT_EQ(b.x, 108.0f) << "advanced by A's 10 pixels";
    EXPECT_FLOAT_EQ(shadowB.x, 113.0f);
    // The glyph quad is the glyph's rectangle: advance + 4 by height + 4.
    EXPECT_FLOAT_EQ(Pixels(Quad(1)[2]).x - a.x, 14.0f);
    EXPECT_FLOAT_EQ(Pixels(Quad(1)[2]).y - a.y, 24.0f);
    EXPECT_EQ(Quad(0)[0].colour, kxColour(0, 0, 0, 0.4f).ToARGB());
    EXPECT_EQ(Quad(1)[0].colour, kxColour(1.0f, 0.5f, 1.0f, 0.8f).ToARGB());

    // Anchored text moves the glyphs and their shadows alike.
    overlay->GetVertexRing()->used = 0;
    overlay->DrawStringAligned(u"A", font.get(), {-100, -50}, 4 | 32, kxColour::White, &alpha, true);
    EXPECT_FLOAT_EQ(Pixels(Quad(1)[0]).x, 1024.0f - 102.0f);
    EXPECT_FLOAT_EQ(Pixels(Quad(0)[0]).y, 768.0f - 50.0f);
}

TEST_F(OverlayTest, EngineInterfaceDrawsThroughTheOverlay)
{
    FixedFontMetrics metrics;
    auto font = MakeFont(0.0f);
    std::unique_ptr<kxOverlay> engineOverlay(CreateOverlay2D(&video));
    video.calls.clear();
    kxFont* engineFont = font.get();
    EXPECT_EQ(engineFont->StringWidth(u"AB"), 22.0f);
    engineOverlay->DrawStringAligned(u"AB", engineFont, {0, 0}, 9, kxColour::White, engineOverlay->GetAlphaShader(),
                                     false);
    engineOverlay->DrawImageScaled(texture.get(), {0, 0, 1, 1}, {0, 0, 5, 5}, kxColour::White, &alpha);
    EXPECT_EQ(video.CountCalls("DrawIndexed"), 3);
}

// The OpenGL device under SDL's offscreen driver with the sprite shaders the game ships: an
// overlay rectangle lands on exactly its pixels, in its colour, and glyph quads land where the
// font's metrics put them.
TEST(OverlayGLTest, RectanglesAndGlyphQuadsLandOnTheirPixels)
{
    TempDataFolder data;
    for (const EngineShaderFile& file : EngineShaderFiles())
        data.Write(file.name, std::vector<uint8_t>(file.text.begin(), file.text.end()));
    RecordingLogTarget log;
    std::unique_ptr<GLVideo> video(CreateGLVideo());
    video->CreateOrReset(nullptr, {64, 64}, nullptr);
    ASSERT_TRUE(video->IsCreated()) << "no OpenGL 4.5 context under SDL_VIDEODRIVER=offscreen";
    {
        FixedFontMetrics metrics(10, {{u'A', 6}}, 6);
        kxOverlay2D overlay(video.get());
        ASSERT_NE(kxOverlay2D::SolidShader, nullptr);
        ASSERT_NE(kxOverlay2D::AlphaShader, nullptr);
        kxArray<char16_t> characters;
        characters.Append(u'A');
        std::unique_ptr<kxFontAtlas> font(CreateFontFromSet(video.get(), characters, u"Fixed", 12, false, 0.0f, 0.0f,
                                                            kxColour::White, kxColour::Black));

        video->BeginScene();
        video->Clear(kxClear_Target, {0, 0, 0, 1}, 1.0f, 0);
        overlay.FillRect({10, 20, 30, 40}, kxColour::Green, kxOverlay2D::SolidShader);
        overlay.DrawString(u"AA", font.get(), {40, 5}, kxColour::White, kxOverlay2D::AlphaShader, false);
        video->EndScene();
        video->Present();
    }
    EXPECT_EQ(kxOverlay2D::SolidShader, nullptr) << "the overlay frees the shaders it loaded";
    EXPECT_EQ(log.Count("not found"), 0);

    std::vector<uint32_t> pixels;
    ASSERT_TRUE(video->GrabFrontBuffer(pixels));
    ASSERT_EQ(pixels.size(), 64u * 64u);
    auto at = [&](int32_t x, int32_t y) { return pixels[static_cast<size_t>(y) * 64 + x] & 0x00FFFFFFu; };
    EXPECT_EQ(at(10, 20), 0x00FF00u);
    EXPECT_EQ(at(29, 39), 0x00FF00u);
    EXPECT_EQ(at(9, 20), 0u);
    EXPECT_EQ(at(10, 19), 0u);
    EXPECT_EQ(at(30, 39), 0u);
    EXPECT_EQ(at(29, 40), 0u);
    // Two glyphs of 6 x 10 from (40, 5), the second 6 further on (white, give or take the
    // filtering at the glyph's edge).
    auto white = [&](int32_t x, int32_t y) { return (at(x, y) & 0xF8F8F8u) == 0xF8F8F8u; };
    EXPECT_TRUE(white(40, 5)) << std::hex << at(40, 5);
    EXPECT_TRUE(white(51, 14)) << std::hex << at(51, 14);
    EXPECT_EQ(at(39, 5), 0u);
    EXPECT_EQ(at(52, 5), 0u);
    EXPECT_EQ(at(40, 15), 0u);
}
