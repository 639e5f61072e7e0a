// kxOverlay: the 2-D drawing the engine itself does (console, statistics lines).
//
// The overlay renderer proper (batched screen-space quads through the video device) lives in the
// render library, which the engine library does not link; it implements this interface, and the
// video seam creates it (kxEngineVideo::CreateOverlay). Game code that draws more than this uses
// the render library's own overlay class.
//
// Coordinates are viewport pixels from the top-left corner. Anchor flags: 2 vertical centre,
// 4 bottom, 16 horizontal centre, 32 right (the position then counts from that edge); 0x21 puts
// x from the right edge, 9 means no anchoring. Text carries colour codes (^0 .. ^7, ^^).
#pragma once

#include <cstdint>

#include "engine/core/String.h"
#include "engine/math/Math.h"

class kxFont;
class kxShader;
class kxTexture;

class kxOverlay
{
public:
    virtual ~kxOverlay() = default;

    // The sprite shader with alpha blending, the one most callers pass.
    virtual kxShader* GetAlphaShader() = 0;

    // The whole text at the position moved by the anchor flags; with the shadow a dark copy is
    // drawn first, offset by (5, 2).
    virtual void DrawStringAligned(const kxString& text, kxFont* font, const kxVector2& position, int32_t anchor,
                                   const kxColour& colour, kxShader* shader, bool shadow) = 0;
    // The characters start .. start + count - 1 without anchoring.
    virtual void DrawText(const kxString& text, int32_t start, int32_t count, kxFont* font, const kxVector2& position,
                          const kxColour& colour, kxShader* shader, bool shadow) = 0;
    // The source rectangle of the texture (texels) scaled onto the destination rectangle.
    virtual void DrawImageScaled(kxTexture* texture, const kxFloatRect& source, const kxFloatRect& destination,
                                 const kxColour& colour, kxShader* shader) = 0;
    // The source rectangle placed by the alignment flags at the position counted from the
    // screen edge the anchor flags name.
    virtual void DrawImageAligned(kxTexture* texture, const kxFloatRect& source, int32_t alignment,
                                  const kxVector2& position, int32_t anchor, const kxColour& colour,
                                  kxShader* shader) = 0;
    // An untextured rectangle.
    virtual void FillRect(const kxFloatRect& rect, const kxColour& colour, kxShader* shader) = 0;
    // The source rectangle at its own size, centred on the position and turned about it by the
    // angle (radians, clockwise on the screen). Overlays that cannot turn images draw nothing.
    virtual void DrawImageRotated(kxTexture* texture, const kxFloatRect& source, const kxVector2& centre, float angle,
                                  const kxColour& colour, kxShader* shader)
    {
        (void)texture;
        (void)source;
        (void)centre;
        (void)angle;
        (void)colour;
        (void)shader;
    }
    // The destination rectangle filled with the picture turned by the angle (radians, clockwise
    // on the screen) about the texel that lies at the rectangle's centre: a window onto a turned
    // picture, which never reaches past the rectangle. Overlays that cannot turn images draw
    // nothing.
    virtual void DrawImageWindow(kxTexture* texture, const kxVector2& centreTexel, float angle,
                                 const kxFloatRect& destination, const kxColour& colour, kxShader* shader)
    {
        (void)texture;
        (void)centreTexel;
        (void)angle;
        (void)destination;
        (void)colour;
        (void)shader;
    }
};
