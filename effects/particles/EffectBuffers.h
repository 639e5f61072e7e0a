// What the effect renderers share about their device buffers: the coloured billboard vertex of
// the particle and decal renderers, the fixed quad index pattern of every quad renderer, and a
// writer of 16-bit indices into a locked range.
//
// Used by kxParticleRenderer, kxDecalRenderer, kxCarShadow, kxSkidMarks and kxSpeedTrail.
//
// The one thing to know: the coloured vertex has two layouts, chosen once per device by its
// hardware-vertex-processing flag: four float colour components (36 bytes) or four bytes
// blue, green, red, alpha (24 bytes). Byte colours are clamped to 0..1 before they are scaled,
// so an over-bright or negative colour saturates instead of wrapping around.
#pragma once

#include "engine/math/Math.h"
#include "render/VertexFormat.h"

#include <cstdint>
#include <memory>
#include <vector>

class kxIndexBuffer;
class kxVideo;

class kxColouredVertexLayout
{
public:
    explicit kxColouredVertexLayout(bool floatColour) : m_floatColour(floatColour) {}
    static kxColouredVertexLayout ForVideo(const kxVideo& video);

    bool HasFloatColour() const { return m_floatColour; }
    int32_t GetStride() const { return m_floatColour ? 36 : 24; }
    std::vector<VertexElement> Elements() const;
    // Writes one vertex at the address (GetStride() bytes).
    void Write(uint8_t* vertex, const kxVector3& position, const kxColour& colour, float u, float v) const;

private:
    bool m_floatColour;
};

// The colour as the four bytes blue, green, red, alpha read as one little-endian ARGB word, each
// component clamped to 0..1 (NaN to 0) and then times 255 truncated.
uint32_t PackClampedColour(const kxColour& colour);

// Whether [first, first + count) and [otherFirst, otherFirst + otherCount) share an element.
constexpr bool RangesOverlap(int32_t first, int32_t count, int32_t otherFirst, int32_t otherCount)
{
    return count > 0 && otherCount > 0 && first < otherFirst + otherCount && otherFirst < first + count;
}

// A static 16-bit index buffer of quads: for quad q the indices 4q, 4q+1, 4q+2, 4q+1, 4q+3, 4q+2.
std::unique_ptr<kxIndexBuffer> CreateQuadIndexBuffer(kxVideo& video, int32_t quads);

// Writes the indices at first .. first + count - 1 of a 16-bit buffer with one lock (kxLockFlags);
// false when the range cannot be locked.
bool WriteIndices16(kxIndexBuffer& buffer, int32_t first, const uint16_t* indices, int32_t count, int32_t flags);
