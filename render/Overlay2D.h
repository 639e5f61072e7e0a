// kxOverlay2D: the 2-D overlay renderer: everything flat on top of the 3-D picture (menus,
// the HUD, messages, the console, the statistics lines, the loading screen).
//
// It draws textured and untextured quads and text in screen coordinates. Each draw call is a
// batch: Begin locks room for its quads in one ring-used dynamic vertex buffer and one index
// buffer, the Add* writers fill it, and Flush issues one indexed draw with one of the three
// shared sprite shaders (most callers pass AlphaShader). There is one overlay for the life of
// the program; the engine reaches it through its kxOverlay interface (engine/Overlay.h).
//
// Coordinates are pixels of the current viewport from its top-left corner or, while a virtual
// resolution is set (the game sets 800 x 600 around its 2-D drawing), units of a virtual screen
// the viewport is scaled to. Placement flags, two sets with the same bits: alignment (where
// the position lies on the image) 2 vertical centre, 4 bottom, 16 horizontal centre, 32 right;
// anchoring (where the position counts from on the screen) 2 half the height, 4 the whole
// height, 16 half the width, 32 the whole width. 2 wins over 4 and 16 over 32; callers pass 9
// for plain top-left placement.
//
// The one thing to know: between a Begin and its Flush both rings are locked and nothing else
// may draw through the overlay. Vertices leave here already in clip space, texel coordinates
// follow the Direct3D 9 rule (t + 0.5) / size; the device adapts both. Text draws one batch per
// character. Main thread only.
#pragma once

#include "engine/Overlay.h"
#include "engine/core/String.h"
#include "engine/math/Math.h"
#include "render/ShaderParams.h"

#include <cstdint>

class kxDynamicBuffer;
class kxFontAtlas;
class kxShader;
class kxTexture;
class kxVertexFormat;
class kxVideo;
struct ViewRect;

// The 2 x 2 matrix of a transformed quad; corner offsets are transformed as row vectors.
struct OverlayMatrix2
{
    float m00 = 1.0f, m01 = 0.0f, m10 = 0.0f, m11 = 1.0f;
};

// One overlay vertex as the vertex format describes it: 20 bytes.
struct OverlayVertex
{
    float x, y;      // clip space
    uint32_t colour; // ARGB, blue the first byte in memory
    float u, v;
};
static_assert(sizeof(OverlayVertex) == 20, "the overlay vertex is 20 bytes");

// Placement flag bits.
enum kxOverlayPlacement : int32_t
{
    kxPlace_VerticalCentre = 2,
    kxPlace_Bottom = 4,
    kxPlace_HorizontalCentre = 16,
    kxPlace_Right = 32,
    kxPlace_TopLeft = 9, // what callers pass for no alignment or anchoring
};

class kxOverlay2D : public kxOverlay, public kxShaderParams
{
public:
    static constexpr int32_t kRingVertices = 65536;
    static constexpr int32_t kRingIndices = 65536;
    // Six indices per quad must fit the index ring.
    static constexpr int32_t kMaxBatchQuads = kRingIndices / 6;

    // The shared sprite shaders: loaded by the first overlay made (solid, alpha blended,
    // additive); a test may set them before that overlay is made.
    static kxShader* SolidShader;
    static kxShader* AlphaShader;
    static kxShader* AddShader;

    explicit kxOverlay2D(kxVideo* video);
    ~kxOverlay2D() override;

    // --- Settings ---
    void SetVirtualResolution(float width, float height);
    void ClearVirtualResolution();
    bool HasVirtualResolution() const { return m_virtual; }
    // kxVideo::SetViewport with the rectangle scaled from virtual units to back-buffer pixels.
    void SetViewport(kxShaderParams* params, const kxFloatRect& rect, float minZ, float maxZ);

    // --- Batch building blocks: Begin, one or more Add*, Flush with the same count ---
    void Begin(int32_t quads, kxTexture* texture, kxShader* shader);
    // The source rectangle (texels) at its own size with its top-left corner at the position.
    void AddImageQuad(const kxFloatRect& source, const kxVector2& position, const kxColour& colour);
    void AddScaledQuad(const kxFloatRect& source, const kxFloatRect& destination, const kxColour& colour);
    void AddRect(const kxFloatRect& rect, const kxColour& colour);
    // The batch texture's image size around the centre, corner offsets transformed by the matrix.
    void AddTransformedQuad(const kxFloatRect& source, const kxVector2& centre, const OverlayMatrix2& matrix,
                            const kxColour& colour);
    void AddAlignedQuad(const kxFloatRect& source, int32_t alignment, const kxVector2& position, int32_t anchor,
                        const kxColour& colour);
    void Flush(int32_t quads);

    // --- Draw calls ---
    void DrawImage(kxTexture* texture, const kxFloatRect& source, const kxVector2& position, const kxColour& colour,
                   kxShader* shader);
    void DrawImageScaled(kxTexture* texture, const kxFloatRect& source, const kxFloatRect& destination,
                         const kxColour& colour, kxShader* shader) override;
    void FillRect(const kxFloatRect& rect, const kxColour& colour, kxShader* shader) override;
    void DrawImageAligned(kxTexture* texture, const kxFloatRect& source, int32_t alignment, const kxVector2& position,
                          int32_t anchor, const kxColour& colour, kxShader* shader) override;
    void FillRectAligned(const kxFloatRect& rect, int32_t anchor, const kxColour& colour, kxShader* shader);
    // Aligned by the texture's image size; the matrix turns and scales the image about its centre.
    void DrawImageTransformed(kxTexture* texture, const kxFloatRect& source, int32_t alignment,
                              const kxVector2& position, const OverlayMatrix2& matrix, int32_t anchor,
                              const kxColour& colour, kxShader* shader);
    void DrawImageWindow(kxTexture* texture, const kxVector2& centreTexel, float angle, const kxFloatRect& destination,
                         const kxColour& colour, kxShader* shader) override;
    void DrawImageRotated(kxTexture* texture, const kxFloatRect& source, const kxVector2& centre, float angle,
                          const kxColour& colour, kxShader* shader) override;
    // The characters start .. start + count - 1; fonts other than kxFontAtlas draw nothing.
    void DrawText(const kxString& text, int32_t start, int32_t count, kxFont* font, const kxVector2& position,
                  const kxColour& colour, kxShader* shader, bool shadow) override;
    void DrawTextAligned(const kxString& text, int32_t start, int32_t count, kxFont* font, const kxVector2& position,
                         int32_t anchor, const kxColour& colour, kxShader* shader, bool shadow);
    void DrawString(const kxString& text, kxFont* font, const kxVector2& position, const kxColour& colour,
                    kxShader* shader, bool shadow);
    void DrawStringAligned(const kxString& text, kxFont* font, const kxVector2& position, int32_t anchor,
                           const kxColour& colour, kxShader* shader, bool shadow) override;

    kxShader* GetAlphaShader() override { return AlphaShader; }
    kxTexture* GetWhiteTexture() const { return m_whiteTexture; }
    kxDynamicBuffer* GetVertexRing() const { return m_vertexRing; }
    kxDynamicBuffer* GetIndexRing() const { return m_indexRing; }
    // Half the screen in overlay units, as the current batch measured it.
    float GetHalfWidth() const { return m_halfWidth; }
    float GetHalfHeight() const { return m_halfHeight; }

private:
    // The next quad's four vertices, or null when the batch has no room (or no lock).
    OverlayVertex* NextQuad();
    void WriteCorners(OverlayVertex* quad, const kxVector2 corners[4], const kxColour& colour);
    void WriteTexels(OverlayVertex* quad, const kxFloatRect& source);
    kxVector2 Anchored(kxVector2 position, int32_t anchor) const;
    static kxVector2 Aligned(kxVector2 position, int32_t alignment, float width, float height);
    void DrawTextRange(const kxString& text, int32_t start, int32_t count, kxFont* font, const kxVector2& position,
                       int32_t anchor, const kxColour& colour, kxShader* shader, bool shadow);

    kxVideo* m_video;
    kxDynamicBuffer* m_vertexRing = nullptr;
    kxDynamicBuffer* m_indexRing = nullptr;
    kxVertexFormat* m_vertexFormat = nullptr;
    kxMatrix4 m_world; // identity, bound as "World"

    // The batch being built.
    uint8_t* m_lockedIndices = nullptr;
    OverlayVertex* m_lockedVertices = nullptr;
    int32_t m_batchQuads = 0; // room locked by Begin
    int32_t m_quads = 0;      // written so far
    kxTexture* m_batchTexture = nullptr;
    kxShader* m_batchShader = nullptr;
    float m_batchWidth = 1.0f, m_batchHeight = 1.0f;
    float m_halfWidth = 0.0f, m_halfHeight = 0.0f;

    int32_t m_worldId = -1;
    int32_t m_tex0Id = -1;
    kxTexture* m_whiteTexture = nullptr;
    float m_virtualWidth = 0.0f, m_virtualHeight = 0.0f;
    bool m_virtual = false;
    bool m_ownsShaders[3] = {false, false, false};
};

// The overlay factory the engine's video adapter takes (render/EngineVideoAdapter.h).
kxOverlay* CreateOverlay2D(kxVideo* video);
