/*
 * Turns 2-D draw requests into small indexed quad batches for the video device. The draw calls
 * share one path: Begin picks the texture, measures the screen and locks ring space, the Add*
 * writers take quads from NextQuad and fill in corners and texels, and Flush unlocks, advances the
 * rings and draws. The batch state lives in members, so batches cannot nest, and Anchored gives
 * right results only after Begin has measured the screen. Text goes through DrawTextRange, which
 * runs this path again for each character that has a texture. The three sprite shaders are static
 * and shared between overlays, so each overlay remembers which of them it loaded itself.
 */
#include "render/Overlay2D.h"

#include "engine/core/Log.h"
#include "render/FontAtlas.h"
#include "render/Shader.h"
#include "render/Video.h"

#include <cmath>
#include <cstring>

kxShader* kxOverlay2D::SolidShader = nullptr;
kxShader* kxOverlay2D::AlphaShader = nullptr;
kxShader* kxOverlay2D::AddShader = nullptr;

namespace
{

// The order must match the slots in SpriteShaderSlot, because one index picks the file, the static
// pointer and the m_ownsShaders flag.
const char* const kSpriteShaderFiles[3] = {"kxSprite_Solid.KXS", "kxSprite_Alpha.KXS", "kxSprite_Add.KXS"};

// Lets the constructor and destructor loop over the three separate statics. The index is not
// checked, so it must be 0, 1 or 2.
kxShader** SpriteShaderSlot(int32_t index)
{
    kxShader** slots[3] = {&kxOverlay2D::SolidShader, &kxOverlay2D::AlphaShader, &kxOverlay2D::AddShader};
    return slots[index];
}

} // namespace

// --- Construction ---

kxOverlay2D::kxOverlay2D(kxVideo* video) : m_video(video)
{
    // 1. The rings, the vertex format, the identity matrix (m_world's default).
    m_vertexRing = m_video->CreateDynamicVertexBuffer(static_cast<int32_t>(sizeof(OverlayVertex)), kRingVertices, true);
    m_indexRing = m_video->CreateDynamicIndexBuffer(kRingIndices, kRingVertices, true);
    // The offsets 0, 8 and 12 mirror OverlayVertex: two floats of position, four bytes of colour,
    // then two floats of texel coordinates. A change to that struct has to be repeated here.
    m_vertexFormat = m_video->CreateVertexFormat({
        {0, 0, kxDecl_Float2, 0, kxUsage_Position, 0},
        {0, 8, kxDecl_Color, 0, kxUsage_Color, 0},
        {0, 12, kxDecl_Float2, 0, kxUsage_TexCoord, 0},
    });

    // 2. The shared sprite shaders, parented to this overlay.
    for (int32_t i = 0; i < 3; ++i)
    {
        kxShader** slot = SpriteShaderSlot(i);
        // A slot that is already filled keeps its shader, and its ownership flag stays false, so
        // this overlay's destructor will not delete it.
        if (*slot == nullptr)
        {
            *slot = m_video->LoadShader(kSpriteShaderFiles[i]);
            m_ownsShaders[i] = *slot != nullptr;
        }
        // This also runs for a shader that was there before, so the newest overlay becomes the
        // parent and supplies the variables.
        if (*slot)
            (*slot)->SetParent(this);
    }

    // 3. The block's own variables.
    m_worldId = GetShaderVariable(u"World", 3, false);
    // Flush writes World and Tex0 through these two ids, so they must be fetched before the first
    // batch.
    m_tex0Id = GetShaderVariable(u"Tex0", 4, false);

    // 4. The white texture for untextured rectangles.
    TextureDesc desc;
    desc.format = kxFormat_R8G8B8;
    desc.kind = kxTexture_2D;
    desc.imageWidth = desc.imageHeight = 1;
    desc.width = desc.height = 1;
    desc.levels = 1;
    m_whiteTexture = m_video->CreateTexture(desc);
    // Without a white texture the overlay still works: Begin then falls back to a null batch
    // texture and a size of 1 x 1.
    if (m_whiteTexture)
    {
        // One texel of three bytes, which matches the row size of 3 passed below. All channels are
        // full, so the vertex colour alone can decide the colour of a filled rectangle.
        const uint8_t white[3] = {255, 255, 255};
        m_whiteTexture->CopyFromImage(TextureRect{0, 0, 1, 1}, 0, TextureImage{white, 3}, kxFormat_R8G8B8);
    }

    // 5. Pixels until a virtual resolution is set.
    m_virtual = false;

    // Construction still completes. Begin tests both pointers and returns before locking, which
    // turns every later Add* and Flush into a no-op.
    if (!m_vertexRing || !m_indexRing)
        kxLog::Print("Overlay: the device gave no vertex or index ring; nothing 2-D will be drawn");
}

kxOverlay2D::~kxOverlay2D()
{
    for (int32_t i = 0; i < 3; ++i)
    {
        kxShader** slot = SpriteShaderSlot(i);
        if (*slot == nullptr)
            continue;
        // A later overlay may have made itself the parent in the meantime; its link must stay, so
        // only a link to this object is cut.
        if ((*slot)->GetParent() == this)
            (*slot)->SetParent(nullptr);
        if (m_ownsShaders[i])
        {
            // The static is cleared after the delete so that the next overlay sees an empty slot
            // and loads the shader again instead of using a dangling pointer.
            delete *slot;
            *slot = nullptr;
        }
    }
    // These four belong to the overlay. The batch texture and batch shader are only borrowed from
    // the caller and are not deleted here.
    delete m_whiteTexture;
    delete m_vertexFormat;
    delete m_indexRing;
    delete m_vertexRing;
}

kxOverlay* CreateOverlay2D(kxVideo* video)
{
    // The caller receives ownership of the new overlay.
    return new kxOverlay2D(video);
}

// --- Settings ---

void kxOverlay2D::SetVirtualResolution(float width, float height)
{
    // Begin turns these values into the half sizes, so a change affects the next batch and not one
    // that is already open.
    m_virtualWidth = width;
    m_virtualHeight = height;
    m_virtual = true;
}

void kxOverlay2D::ClearVirtualResolution()
{
    // The stored width and height stay as they were; the flag alone decides whether they are used.
    m_virtual = false;
}

// Scales each axis on its own. With a virtual width of 800 on a back buffer 1600 wide, scaleX is 2
// and x0 = 100 becomes 200. Without a virtual resolution, or with a zero virtual size that would
// divide by zero, the rectangle passes through as pixels.
void kxOverlay2D::SetViewport(kxShaderParams* params, const kxFloatRect& rect, float minZ, float maxZ)
{
    ViewRect scaled{rect.x0, rect.y0, rect.x1, rect.y1};
    if (m_virtual && m_virtualWidth != 0.0f && m_virtualHeight != 0.0f)
    {
        const float scaleX = static_cast<float>(m_video->GetBackBufferWidth()) / m_virtualWidth;
        const float scaleY = static_cast<float>(m_video->GetBackBufferHeight()) / m_virtualHeight;
        scaled = ViewRect{rect.x0 * scaleX, rect.y0 * scaleY, rect.x1 * scaleX, rect.y1 * scaleY};
    }
    m_video->SetViewport(params, scaled, minZ, maxZ);
}

// --- Batches ---

void kxOverlay2D::Begin(int32_t quads, kxTexture* texture, kxShader* shader)
{
    // Clearing the pointers and counts first means that any early return below leaves an empty
    // batch, which NextQuad and Flush recognise by the null vertex pointer.
    m_lockedIndices = nullptr;
    m_lockedVertices = nullptr;
    m_batchQuads = 0;
    m_quads = 0;

    // 1. Texture, shader and the texture's allocated size.
    if (texture == nullptr)
        texture = m_whiteTexture;
    // The batch keeps what GetTexture returns, while the sizes below come from the texture that
    // was passed in. WriteTexels divides by these sizes; AddTransformedQuad takes the image size
    // from the batch texture instead.
    m_batchTexture = texture ? texture->GetTexture() : nullptr;
    m_batchShader = shader;
    m_batchWidth = texture ? texture->GetWidth() : 1.0f;
    m_batchHeight = texture ? texture->GetHeight() : 1.0f;

    // 2. Half the screen in overlay units.
    const ViewRect& viewport = m_video->GetViewport();
    // Measured before the early returns, so Anchored has current values even when the batch is
    // refused.
    m_halfWidth = (viewport.x1 - viewport.x0) / 2.0f;
    m_halfHeight = (viewport.y1 - viewport.y0) / 2.0f;
    if (m_virtual && m_video->GetBackBufferWidth() > 0 && m_video->GetBackBufferHeight() > 0)
    {
        // Converts half the viewport from pixels to virtual units. A full 1600-pixel viewport
        // gives 800, and with a virtual width of 800 this becomes 800 * 800 / 1600 = 400.
        m_halfWidth *= m_virtualWidth / static_cast<float>(m_video->GetBackBufferWidth());
        m_halfHeight *= m_virtualHeight / static_cast<float>(m_video->GetBackBufferHeight());
    }

    if (quads <= 0 || !m_vertexRing || !m_indexRing)
        return;
    // The limit is 65536 / 6 = 10922 quads. That needs 65532 indices and 43688 vertices, both
    // below the ring size, so a permitted batch fits once its ring restarts at 0.
    if (quads > kMaxBatchQuads)
    {
        kxLog::Print("Overlay: a batch of %d quads exceeds %d; not drawn", quads, kMaxBatchQuads);
        return;
    }

    // 3. Room in both rings: a batch that would reach a ring's end starts it again at 0 with a
    // discard, so a batch never ends exactly at the end of a ring.
    auto lockRing = [](kxDynamicBuffer* ring, int32_t count, int32_t capacity) -> void* {
        // Batches since the last discard lie before the used count, so a lock from there on does
        // not touch their data and can promise not to overwrite it.
        int32_t flags = kxLock_NoOverwrite;
        // For 65536 indices, used = 65530 plus one quad's 6 reaches 65536 and restarts the ring,
        // although the quad would just have fitted.
        if (ring->used + count >= capacity)
        {
            ring->used = 0;
            flags = kxLock_Discard;
        }
        // One helper serves both rings: a ring without a vertex buffer is taken to hold an index
        // buffer. The used count is not advanced here; Flush does that.
        return ring->vertexBuffer ? ring->vertexBuffer->Lock(ring->used, count, flags)
                                  : ring->indexBuffer->Lock(ring->used, count, flags);
    };
    void* indices = lockRing(m_indexRing, 6 * quads, m_indexRing->indexBuffer->GetIndexCount());
    void* vertices = lockRing(m_vertexRing, 4 * quads, m_vertexRing->vertexBuffer->GetVertexCount());
    if (!indices || !vertices)
    {
        // If only one lock succeeded it has to be released here, because Flush returns early for a
        // batch without vertices and would leave that buffer locked.
        if (indices)
            m_indexRing->indexBuffer->Unlock();
        if (vertices)
            m_vertexRing->vertexBuffer->Unlock();
        return;
    }
    // Indices are kept as bytes because their width, 2 or 4 bytes, is known only from the buffer
    // at run time.
    m_lockedIndices = static_cast<uint8_t*>(indices);
    m_lockedVertices = static_cast<OverlayVertex*>(vertices);

    // 4. Nothing written yet.
    m_batchQuads = quads;
}

OverlayVertex* kxOverlay2D::NextQuad()
{
    // Covers both a batch without a lock and one whose locked room is used up, so writers cannot
    // run past the locked range.
    if (!m_lockedVertices || m_quads >= m_batchQuads)
        return nullptr;
    // Quad k uses the vertices 4k .. 4k + 3 as two triangles.
    const uint32_t base = static_cast<uint32_t>(4 * m_quads);
    // The corners are ordered top left, bottom left, bottom right, top right, so both triangles
    // run clockwise as seen on screen. The second quad gets 4, 6, 5, 4, 7, 6. The numbers count
    // from the start of the batch, and Flush sets the first vertex to match.
    const uint32_t pattern[6] = {base, base + 2, base + 1, base, base + 3, base + 2};
    const bool sixteenBit = m_indexRing->indexBuffer->Is16Bit();
    for (int32_t i = 0; i < 6; ++i)
    {
        // Counts indices, not bytes; the copies below multiply it by the index size.
        const size_t slot = static_cast<size_t>(6 * m_quads + i);
        if (sixteenBit)
        {
            const uint16_t value = static_cast<uint16_t>(pattern[i]);
            std::memcpy(m_lockedIndices + slot * 2, &value, 2);
        }
        else
        {
            std::memcpy(m_lockedIndices + slot * 4, &pattern[i], 4);
        }
    }
    // The post-increment returns the current quad's vertices and only then counts the quad as
    // written. The caller must fill all four, since Flush will draw them.
    return m_lockedVertices + 4 * m_quads++;
}

// Maps overlay units to clip space, where x runs from -1 to 1 and y points up, hence the flipped
// y. With a half width of 400, x = 0 gives -1, x = 200 gives -0.5 and x = 800 gives 1.
void kxOverlay2D::WriteCorners(OverlayVertex* quad, const kxVector2 corners[4], const kxColour& colour)
{
    const uint32_t packed = colour.ToARGB();
    for (int32_t i = 0; i < 4; ++i)
    {
        quad[i].x = corners[i].x / m_halfWidth - 1.0f;
        quad[i].y = 1.0f - corners[i].y / m_halfHeight;
        quad[i].colour = packed;
    }
}

// Assigns texels in the same corner order the callers use for positions; changing one order
// without the other would twist the image. For a source from 0 to 16 in a texture 64 wide, u runs
// from 0.5 / 64 to 16.5 / 64.
void kxOverlay2D::WriteTexels(OverlayVertex* quad, const kxFloatRect& source)
{
    const float u0 = (source.x0 + 0.5f) / m_batchWidth, u1 = (source.x1 + 0.5f) / m_batchWidth;
    const float v0 = (source.y0 + 0.5f) / m_batchHeight, v1 = (source.y1 + 0.5f) / m_batchHeight;
    quad[0].u = u0, quad[0].v = v0;
    quad[1].u = u0, quad[1].v = v1;
    quad[2].u = u1, quad[2].v = v1;
    quad[3].u = u1, quad[3].v = v0;
}

void kxOverlay2D::AddImageQuad(const kxFloatRect& source, const kxVector2& position, const kxColour& colour)
{
    OverlayVertex* quad = NextQuad();
    if (!quad)
        return;
    // The size comes from the source rectangle, so one texel covers one overlay unit.
    const float w = source.x1 - source.x0, h = source.y1 - source.y0;
    const kxVector2 corners[4] = {{position.x, position.y},
                                  {position.x, position.y + h},
                                  {position.x + w, position.y + h},
                                  {position.x + w, position.y}};
    WriteCorners(quad, corners, colour);
    WriteTexels(quad, source);
}

void kxOverlay2D::AddScaledQuad(const kxFloatRect& source, const kxFloatRect& destination, const kxColour& colour)
{
    OverlayVertex* quad = NextQuad();
    if (!quad)
        return;
    const kxVector2 corners[4] = {{destination.x0, destination.y0},
                                  {destination.x0, destination.y1},
                                  {destination.x1, destination.y1},
                                  {destination.x1, destination.y0}};
    WriteCorners(quad, corners, colour);
    WriteTexels(quad, source);
}

void kxOverlay2D::AddRect(const kxFloatRect& rect, const kxColour& colour)
{
    // The quad takes whatever texture the batch was begun with, so a plain colour needs the white
    // texture in Begin.
    OverlayVertex* quad = NextQuad();
    if (!quad)
        return;
    const kxVector2 corners[4] = {{rect.x0, rect.y0}, {rect.x0, rect.y1}, {rect.x1, rect.y1}, {rect.x1, rect.y0}};
    WriteCorners(quad, corners, colour);
    // Untextured: every corner samples the middle of the texture (the white texel).
    for (int32_t i = 0; i < 4; ++i)
        quad[i].u = quad[i].v = 0.5f;
}

void kxOverlay2D::AddTransformedQuad(const kxFloatRect& source, const kxVector2& centre, const OverlayMatrix2& matrix,
                                     const kxColour& colour)
{
    OverlayVertex* quad = NextQuad();
    if (!quad)
        return;
    // The quad's size is the image size of the batch texture, not the size of the source, which
    // only selects the texels. Without a texture the quad collapses to a point at the centre.
    const float w = m_batchTexture ? m_batchTexture->GetImageWidth() : 0.0f;
    const float h = m_batchTexture ? m_batchTexture->GetImageHeight() : 0.0f;
    const kxVector2 offsets[4] = {{-w / 2, -h / 2}, {-w / 2, h / 2}, {w / 2, h / 2}, {w / 2, -h / 2}};
    kxVector2 corners[4];
    for (int32_t i = 0; i < 4; ++i)
    {
        // Row vector times matrix. With m00 = 0, m01 = 1, m10 = -1 and m11 = 0, the top-left
        // offset (-w/2, -h/2) becomes (h/2, -w/2), a quarter turn clockwise on screen.
        corners[i].x = offsets[i].x * matrix.m00 + offsets[i].y * matrix.m10 + centre.x;
        corners[i].y = offsets[i].x * matrix.m01 + offsets[i].y * matrix.m11 + centre.y;
    }
    WriteCorners(quad, corners, colour);
    WriteTexels(quad, source);
}

// Converts a position on the image into its top-left corner. At x = 100 with a width of 40, centre
// gives 80 and right gives 60. The value 9 contains none of the four tested bits and leaves the
// position unchanged.
kxVector2 kxOverlay2D::Aligned(kxVector2 position, int32_t alignment, float width, float height)
{
    if (alignment & kxPlace_VerticalCentre)
        position.y -= height / 2.0f;
    else if (alignment & kxPlace_Bottom)
        position.y -= height;
    if (alignment & kxPlace_HorizontalCentre)
        position.x -= width / 2.0f;
    else if (alignment & kxPlace_Right)
        position.x -= width;
    return position;
}

// Moves the origin using the half sizes of the latest Begin. With a half width of 400, x = -10
// anchored right lands at 790, so negative offsets move inwards from the right or bottom edge.
kxVector2 kxOverlay2D::Anchored(kxVector2 position, int32_t anchor) const
{
    if (anchor & kxPlace_VerticalCentre)
        position.y += m_halfHeight;
    else if (anchor & kxPlace_Bottom)
        position.y += 2.0f * m_halfHeight;
    if (anchor & kxPlace_HorizontalCentre)
        position.x += m_halfWidth;
    else if (anchor & kxPlace_Right)
        position.x += 2.0f * m_halfWidth;
    return position;
}

void kxOverlay2D::AddAlignedQuad(const kxFloatRect& source, int32_t alignment, const kxVector2& position,
                                 int32_t anchor, const kxColour& colour)
{
    // Alignment uses the size of the source rectangle. Both steps only add offsets, so an image 40
    // wide, centred on both counts at x = 0, starts at 400 - 20 = 380 on an 800-unit screen.
    const kxVector2 placed =
        Anchored(Aligned(position, alignment, source.x1 - source.x0, source.y1 - source.y0), anchor);
    AddImageQuad(source, placed, colour);
}

void kxOverlay2D::Flush(int32_t quads)
{
    // A refused batch, or a second Flush for the same batch, ends here without touching the rings.
    if (!m_lockedVertices)
        return;
    // 1. Close the rings; the batch starts where their used counts stand.
    kxIndexBuffer* indices = m_indexRing->indexBuffer;
    kxVertexBuffer* vertices = m_vertexRing->vertexBuffer;
    indices->Unlock();
    vertices->Unlock();
    // The used counts have not moved since Begin, so they still mark the start of this batch. They
    // must be read before the additions below.
    indices->SetFirstIndex(m_indexRing->used);
    vertices->SetFirstVertex(m_vertexRing->used);
    // Advances by the room that was locked, not by what was written. Begin(4) followed by two
    // quads moves the rings by 24 indices and 16 vertices, while the draw covers 12 and 8.
    m_indexRing->used += 6 * m_batchQuads;
    m_vertexRing->used += 4 * m_batchQuads;
    m_lockedIndices = nullptr;
    m_lockedVertices = nullptr;
    // Only what was written is drawn (a caller that added fewer quads than it asked room for).
    const int32_t drawn = quads < m_quads ? quads : m_quads;
    // Tested only after unlocking and advancing, so an empty batch still leaves the rings ready
    // for the next Begin.
    if (drawn <= 0)
        return;

    // 2. The block's values.
    SetTexture(m_tex0Id, m_batchTexture);
    // The matrix stays identity because WriteCorners has already produced clip-space positions.
    SetMatrix(m_worldId, &m_world.m[0][0]);

    // 3. One indexed draw.
    m_video->SetVertexBuffer(0, vertices);
    m_video->SetIndexBuffer(indices);
    m_video->SetVertexFormat(m_vertexFormat);
    m_video->SetShader(m_batchShader, 0, 0);
    // Both ranges start at 0 because the batch's place in the rings was already given by
    // SetFirstIndex and SetFirstVertex.
    m_video->DrawIndexed(DrawRange{0, 6 * drawn}, DrawRange{0, 4 * drawn}, kxPrim_TriangleList);
}

// --- Draw calls ---

void kxOverlay2D::DrawImage(kxTexture* texture, const kxFloatRect& source, const kxVector2& position,
                            const kxColour& colour, kxShader* shader)
{
    // No result needs checking between the three steps: if Begin gets no room, the writer and
    // Flush do nothing.
    Begin(1, texture, shader);
    AddImageQuad(source, position, colour);
    Flush(1);
}

void kxOverlay2D::DrawImageScaled(kxTexture* texture, const kxFloatRect& source, const kxFloatRect& destination,
                                  const kxColour& colour, kxShader* shader)
{
    Begin(1, texture, shader);
    AddScaledQuad(source, destination, colour);
    Flush(1);
}

void kxOverlay2D::FillRect(const kxFloatRect& rect, const kxColour& colour, kxShader* shader)
{
    // The white texture is passed because AddRect samples the middle of the batch texture.
    Begin(1, m_whiteTexture, shader);
    AddRect(rect, colour);
    Flush(1);
}

void kxOverlay2D::DrawImageAligned(kxTexture* texture, const kxFloatRect& source, int32_t alignment,
                                   const kxVector2& position, int32_t anchor, const kxColour& colour, kxShader* shader)
{
    // Begin first: the anchor measures the screen of this batch.
    Begin(1, texture, shader);
    AddAlignedQuad(source, alignment, position, anchor, colour);
    Flush(1);
}

void kxOverlay2D::FillRectAligned(const kxFloatRect& rect, int32_t anchor, const kxColour& colour, kxShader* shader)
{
    Begin(1, m_whiteTexture, shader);
    // Both corners receive the same shift, so anchoring moves the rectangle without resizing it.
    // Begin has to come first here too, as it measures the screen.
    const kxVector2 topLeft = Anchored({rect.x0, rect.y0}, anchor);
    const kxVector2 bottomRight = Anchored({rect.x1, rect.y1}, anchor);
    AddRect(kxFloatRect{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y}, colour);
    Flush(1);
}

void kxOverlay2D::DrawImageTransformed(kxTexture* texture, const kxFloatRect& source, int32_t alignment,
                                       const kxVector2& position, const OverlayMatrix2& matrix, int32_t anchor,
                                       const kxColour& colour, kxShader* shader)
{
    Begin(1, texture, shader);
    // Uses the same image size as AddTransformedQuad, so the centre computed here fits the quad
    // built there.
    const float w = m_batchTexture ? m_batchTexture->GetImageWidth() : 0.0f;
    const float h = m_batchTexture ? m_batchTexture->GetImageHeight() : 0.0f;
    // The alignment places the untransformed image; the quad turns about that image's centre.
    const kxVector2 topLeft = Anchored(Aligned(position, alignment, w, h), anchor);
    // Adding half the size turns the corner into the pivot. A 64-wide image centred at x = 100 has
    // its left edge at 68 and its pivot back at 100; with top-left alignment the pivot would be
    // 132.
    AddTransformedQuad(source, {topLeft.x + w / 2.0f, topLeft.y + h / 2.0f}, matrix, colour);
    Flush(1);
}

void kxOverlay2D::DrawImageRotated(kxTexture* texture, const kxFloatRect& source, const kxVector2& centre, float angle,
                                   const kxColour& colour, kxShader* shader)
{
    Begin(1, texture, shader);
    if (OverlayVertex* quad = NextQuad())
    {
        // y grows downwards, so a positive angle turns clockwise as seen.
        const float c = std::cos(angle), s = std::sin(angle);
        // These are half sizes, taken from the source rectangle rather than from the texture's
        // image size as in DrawImageTransformed.
        const float w = (source.x1 - source.x0) / 2.0f, h = (source.y1 - source.y0) / 2.0f;
        const kxVector2 offsets[4] = {{-w, -h}, {-w, h}, {w, h}, {w, -h}};
        kxVector2 corners[4];
        for (int32_t i = 0; i < 4; ++i)
        {
            // At a quarter turn c is 0 and s is 1, so the top-left offset (-w, -h) becomes (h,
            // -w), which is the top right.
            corners[i].x = centre.x + offsets[i].x * c - offsets[i].y * s;
            corners[i].y = centre.y + offsets[i].x * s + offsets[i].y * c;
        }
        WriteCorners(quad, corners, colour);
        WriteTexels(quad, source);
    }
    Flush(1);
}

// The destination rectangle stays upright while the picture turns inside it: the corners are fixed
// and only the texel coordinates rotate, about centreTexel.
void kxOverlay2D::DrawImageWindow(kxTexture* texture, const kxVector2& centreTexel, float angle,
                                  const kxFloatRect& destination, const kxColour& colour, kxShader* shader)
{
    Begin(1, texture, shader);
    if (OverlayVertex* quad = NextQuad())
    {
        const kxVector2 corners[4] = {{destination.x0, destination.y0},
                                      {destination.x0, destination.y1},
                                      {destination.x1, destination.y1},
                                      {destination.x1, destination.y0}};
        WriteCorners(quad, corners, colour);
        // The picture turns clockwise, so a screen offset from the centre reads the texel at that
        // offset turned back.
        const float c = std::cos(angle), s = std::sin(angle);
        const float cx = (destination.x0 + destination.x1) / 2.0f, cy = (destination.y0 + destination.y1) / 2.0f;
        for (int32_t i = 0; i < 4; ++i)
        {
            const float dx = corners[i].x - cx, dy = corners[i].y - cy;
            // The inverse of the rotation in DrawImageRotated, at one texel per overlay unit. At
            // angle 0 a destination 100 wide centred on texel 64 reads from 14 to 114. At a
            // quarter turn an offset of (10, 0) reads the texel 10 above the centre.
            quad[i].u = (centreTexel.x + dx * c + dy * s + 0.5f) / m_batchWidth;
            quad[i].v = (centreTexel.y - dx * s + dy * c + 0.5f) / m_batchHeight;
        }
    }
    Flush(1);
}

void kxOverlay2D::DrawText(const kxString& text, int32_t start, int32_t count, kxFont* font, const kxVector2& position,
                           const kxColour& colour, kxShader* shader, bool shadow)
{
    // Plain text passes the value 9 as its anchor, which sets no bit Anchored tests, so the
    // position counts from the top-left corner.
    DrawTextRange(text, start, count, font, position, kxPlace_TopLeft, colour, shader, shadow);
}

void kxOverlay2D::DrawTextAligned(const kxString& text, int32_t start, int32_t count, kxFont* font,
                                  const kxVector2& position, int32_t anchor, const kxColour& colour, kxShader* shader,
                                  bool shadow)
{
    DrawTextRange(text, start, count, font, position, anchor, colour, shader, shadow);
}

void kxOverlay2D::DrawString(const kxString& text, kxFont* font, const kxVector2& position, const kxColour& colour,
                             kxShader* shader, bool shadow)
{
    DrawTextRange(text, 0, text.Length(), font, position, kxPlace_TopLeft, colour, shader, shadow);
}

void kxOverlay2D::DrawStringAligned(const kxString& text, kxFont* font, const kxVector2& position, int32_t anchor,
                                    const kxColour& colour, kxShader* shader, bool shadow)
{
    DrawTextRange(text, 0, text.Length(), font, position, anchor, colour, shader, shadow);
}

void kxOverlay2D::DrawTextRange(const kxString& text, int32_t start, int32_t count, kxFont* font,
                                const kxVector2& position, int32_t anchor, const kxColour& colour, kxShader* shader,
                                bool shadow)
{
    // The cast gives null for another kind of font and for a null font alike, and both end in the
    // return below.
    auto* atlas = dynamic_cast<kxFontAtlas*>(font);
    if (!atlas || count <= 0)
        return;
    // The pen starts up and left of the position by the glyphs' margin; text starts white.
    kxVector2 pen{position.x - atlas->GetPadX(), position.y - atlas->GetPadY()};
    kxColour codeColour = kxColour::White;
    // The shadow is black at half the caller's alpha, so 0.8 gives 0.4, and colour codes in the
    // text do not affect it.
    const kxColour shadowColour{0.0f, 0.0f, 0.0f, colour.a * 0.5f};
    const int32_t quads = shadow ? 2 : 1;

    WalkColourCodes(
        text, start, count, true,
        [&](int32_t, char16_t character) {
            const FontGlyph& glyph = atlas->GetGlyph(character);
            if (glyph.texture)
            {
                // The glyph's edges are cut to whole texels, while the pen keeps its fractions.
                const kxFloatRect source{
                    static_cast<float>(TruncateToInt(glyph.x0)), static_cast<float>(TruncateToInt(glyph.y0)),
                    static_cast<float>(TruncateToInt(glyph.x1)), static_cast<float>(TruncateToInt(glyph.y1))};
                // Each character is a complete batch, since neighbouring glyphs may name different
                // textures. Room for two quads is taken when there is a shadow.
                Begin(quads, glyph.texture, shader);
                // The shadow is written first so that the glyph, later in the same draw, lies on
                // top of it.
                if (shadow)
                    AddAlignedQuad(source, kxPlace_TopLeft, {pen.x + 5.0f, pen.y + 2.0f}, anchor, shadowColour);
                // The pen stays in unanchored units and the anchor is added for each character.
                // The code colour is combined with the caller's colour, so the caller's tint still
                // applies after a colour code.
                AddAlignedQuad(source, kxPlace_TopLeft, pen, anchor, codeColour.Modulate(colour));
                Flush(quads);
            }
            // Stands outside the texture test, so a glyph without a picture still takes up its
            // width.
            pen.x += glyph.advance;
        },
        [&](int32_t code) { codeColour = TextCodeColour(code); });
}
