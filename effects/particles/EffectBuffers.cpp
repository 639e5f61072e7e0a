/*
 * Turns effect geometry into the bytes the device buffers take. A vertex layout picks float or
 * packed colours from the video's flags, and its Elements, GetStride and Write must agree on the
 * same offsets. Quad indices are built in memory first, then copied into the buffer through
 * WriteIndices16.
 */
#include "effects/particles/EffectBuffers.h"

#include "render/Video.h"

#include <cstring>

kxColouredVertexLayout kxColouredVertexLayout::ForVideo(const kxVideo& video)
{
    return kxColouredVertexLayout((video.GetFlags() & kxVideo_HardwareVertexProcessing) != 0);
}

std::vector<VertexElement> kxColouredVertexLayout::Elements() const
{
    // Float colours take bytes 12 to 27, which puts the texture coordinates at 28; a packed colour
    // takes four bytes and puts them at 16.
    if (m_floatColour)
        return {{0, 0, kxDecl_Float3, 0, kxUsage_Position, 0},
                {0, 12, kxDecl_Float4, 0, kxUsage_Color, 0},
                {0, 28, kxDecl_Float2, 0, kxUsage_TexCoord, 0}};
    return {{0, 0, kxDecl_Float3, 0, kxUsage_Position, 0},
            {0, 12, kxDecl_Color, 0, kxUsage_Color, 0},
            {0, 16, kxDecl_Float2, 0, kxUsage_TexCoord, 0}};
}

void kxColouredVertexLayout::Write(uint8_t* vertex, const kxVector3& position, const kxColour& colour, float u,
                                   float v) const
{
    std::memcpy(vertex, &position, 12);
    const float uv[2] = {u, v};
    if (m_floatColour)
    {
        const float rgba[4] = {colour.r, colour.g, colour.b, colour.a};
        std::memcpy(vertex + 12, rgba, 16);
        std::memcpy(vertex + 28, uv, 8);
        return;
    }
    const uint32_t packed = PackClampedColour(colour);
    std::memcpy(vertex + 12, &packed, 4);
    std::memcpy(vertex + 16, uv, 8);
}

uint32_t PackClampedColour(const kxColour& colour)
{
    auto byte = [](float value) -> uint32_t {
        // Written so that NaN fails the first test and lands on 0.
        const float clamped = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
        // The cast truncates: 0.5 gives 127.5 and so 127, while 2.0 was clamped and gives 255.
        return static_cast<uint32_t>(clamped * 255.0f);
    };
    // Red 1, green 0.5, blue 0 and alpha 1 give 0xFFFF7F00.
    return byte(colour.a) << 24 | byte(colour.r) << 16 | byte(colour.g) << 8 | byte(colour.b);
}

std::unique_ptr<kxIndexBuffer> CreateQuadIndexBuffer(kxVideo& video, int32_t quads)
{
    std::unique_ptr<kxIndexBuffer> buffer(video.CreateIndexBuffer(quads * 6, quads * 4, false, true));
    if (!buffer)
        return nullptr;
    std::vector<uint16_t> indices(static_cast<size_t>(quads) * 6);
    for (int32_t q = 0; q < quads; ++q)
    {
        // Vertex numbers must fit 16 bits, so 16384 quads are the most: the last one ends at
        // vertex 65535.
        const uint16_t v = static_cast<uint16_t>(q * 4);
        // Two triangles sharing the edge between v + 1 and v + 2; quad 1 gives 4, 5, 6 and 5, 7,
        // 6.
        const uint16_t pattern[6] = {
            v, uint16_t(v + 1), uint16_t(v + 2), uint16_t(v + 1), uint16_t(v + 3), uint16_t(v + 2)};
        std::memcpy(&indices[static_cast<size_t>(q) * 6], pattern, sizeof(pattern));
    }
    WriteIndices16(*buffer, 0, indices.data(), quads * 6, 0);
    return buffer;
}

bool WriteIndices16(kxIndexBuffer& buffer, int32_t first, const uint16_t* indices, int32_t count, int32_t flags)
{
    // The copy below writes two bytes per index, so a buffer with wider indices is refused before
    // it is locked.
    if (!buffer.Is16Bit())
        return false;
    void* locked = buffer.Lock(first, count, flags);
    if (!locked)
        return false;
    std::memcpy(locked, indices, static_cast<size_t>(count) * 2);
    buffer.Unlock();
    return true;
}
