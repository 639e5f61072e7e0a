#include "vehicles/drivers/DriverHud.h"

#include "engine/Font.h"
#include "engine/Overlay.h"
#include "engine/core/Format.h"
#include "render/Texture.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kHalfPi = 1.57079633f;
// The dial's centre, and where the speed and gear texts sit above the bottom edge.
constexpr float kDialX = 76.0f;
constexpr float kSpeedY = -76.0f;
constexpr float kGearY = -20.0f;
// Overlay placement: 9 is plain top-left placement.
constexpr int32_t kTopLeft = 9;

const kxColour kWhite(1.0f, 1.0f, 1.0f, 1.0f);
const kxColour kRed(1.0f, 0.0f, 0.0f, 1.0f);
} // namespace

kxHudReadout ReadDriverHud(float speed, int32_t gear, int32_t automaticGear, float rpm, float health, float maxHealth,
                           float flashLevel, const std::function<kxString(int32_t)>& languageText)
{
    kxHudReadout readout;
    if (flashLevel != 0.0f)
        readout.flashAlpha = std::sqrt(flashLevel) * 0.5f;
    // 10 units are a metre: units per second x 0.36 is km/h.
    readout.speedText = FormatWide("%.0f", double(speed * 0.36f));
    if (gear == -1)
        readout.gearText = languageText(kxReverseGearText);
    else if (gear == 0)
        readout.gearText = languageText(kxNeutralGearText);
    else
    {
        readout.gearText = FormatWide("%d", gear);
        readout.gearSuffix = languageText(kxNeutralGearText + std::min(gear, 4));
        readout.gearRed = gear != automaticGear;
    }
    // Each 1000 revolutions per minute turn the needle by pi / 7.
    readout.needleAngle = kHalfPi * 1.4285715f - rpm * 0.001f * kHalfPi * 0.2857143f;
    readout.healthFraction = maxHealth > 0.0f ? std::clamp(health / maxHealth, 0.0f, 1.0f) : 0.0f;
    return readout;
}

float MinimapTurn(const kxQuaternion& cameraRotation)
{
    // The heading on the ground, and the basis the minimap projection builds from it: its first
    // row (negated) holds the cosine and sine of the turn.
    kxMatrix3 rotation;
    MatrixFromQuaternion(rotation, cameraRotation);
    kxVector3 heading = rotation.Transposed().Row(2);
    heading.y = 0.0f;
    heading.Normalize();
    kxMatrix3 basis;
    BasisFromDirectionWorldUp(heading, basis);
    return std::atan2(-basis.m[0][2], -basis.m[0][0]);
}

kxVector2 MinimapPixel(const kxVector3& position, float originX, float originZ, float scaleX, float scaleZ,
                       float mapWidth, float mapHeight)
{
    const float x = (position.x - originX) / scaleX;
    const float z = (position.z - originZ) / scaleZ;
    return {mapWidth * 0.5f * (1.0f + x), mapHeight * 0.5f * (1.0f - z)};
}

namespace
{
void DrawMinimap(kxOverlay& overlay, const kxHudMinimap& minimap, float screenHeight)
{
    if (!minimap.map)
        return;
    kxShader* alpha = overlay.GetAlphaShader();
    const kxVector2 centre{800.0f - minimap.width * 0.5f, screenHeight - minimap.height * 0.5f};
    // The window keeps its place and the map turns under it about the centre feature; turning
    // the window itself would push its corners out past the frame.
    const kxFloatRect window{centre.x - minimap.width * 0.5f, centre.y - minimap.height * 0.5f,
                             centre.x + minimap.width * 0.5f, centre.y + minimap.height * 0.5f};
    overlay.DrawImageWindow(minimap.map, minimap.centrePixel, minimap.turn, window, kWhite,
                            minimap.mapShader ? minimap.mapShader : alpha);
    for (kxTexture* overMap : {minimap.marker, minimap.frame})
    {
        if (!overMap)
            continue;
        const float w = overMap->GetWidth(), h = overMap->GetHeight();
        overlay.DrawImageScaled(overMap, {0.0f, 0.0f, w, h},
                                {centre.x - w * 0.5f, centre.y - h * 0.5f, centre.x + w * 0.5f, centre.y + h * 0.5f},
                                kWhite, alpha);
    }
    overlay.FillRect({centre.x - 1.5f, centre.y - 1.5f, centre.x + 1.5f, centre.y + 1.5f},
                     kxColour(0.0f, 0.0f, 0.0f, 1.0f), alpha);
}
} // namespace

void DrawDriverHud(kxOverlay& overlay, const kxHudReadout& readout, const kxHudImages& images, bool hudVisible,
                   float viewportWidth, float viewportHeight, float screenHeight)
{
    kxShader* alpha = overlay.GetAlphaShader();
    if (readout.flashAlpha > 0.0f)
        overlay.FillRect({0.0f, 0.0f, viewportWidth, viewportHeight}, kxColour(1.0f, 0.0f, 0.0f, readout.flashAlpha),
                         alpha);
    if (!hudVisible)
        return;

    const auto fromBottom = [screenHeight](float y) { return screenHeight + y; };
    if (images.dashboard)
    {
        const float w = images.dashboard->GetWidth(), h = images.dashboard->GetHeight();
        overlay.DrawImageScaled(images.dashboard, {0.0f, 0.0f, w, h}, {0.0f, fromBottom(-h), w, fromBottom(0.0f)},
                                kWhite, alpha);
    }
    if (images.needle)
    {
        const float w = images.needle->GetWidth(), h = images.needle->GetHeight();
        // The needle's angle counts anticlockwise (it falls as the revolutions rise, sweeping
        // the dial clockwise).
        overlay.DrawImageRotated(images.needle, {0.0f, 0.0f, w, h}, {kDialX, fromBottom(kSpeedY)}, -readout.needleAngle,
                                 kWhite, alpha);
    }
    // Texts are centred on the dial by their own width (the overlay's anchor flags place a
    // position on the screen, not the text about the position).
    if (images.speedFont)
    {
        const float top = fromBottom(kSpeedY) - float(images.speedFont->GetPointSize());
        const float width = images.speedFont->StringWidth(readout.speedText);
        overlay.DrawStringAligned(readout.speedText, images.speedFont, {kDialX - width * 0.5f, top}, kTopLeft, kWhite,
                                  alpha, false);
    }
    if (images.gearFont)
    {
        const float top = fromBottom(kGearY) - float(images.gearFont->GetPointSize());
        const float width = images.gearFont->StringWidth(readout.gearText);
        overlay.DrawStringAligned(readout.gearText, images.gearFont, {kDialX - width * 0.5f, top}, kTopLeft,
                                  readout.gearRed ? kRed : kWhite, alpha, false);
        if (images.suffixFont && !readout.gearSuffix.IsEmpty())
            overlay.DrawStringAligned(readout.gearSuffix, images.suffixFont,
                                      {kDialX - width * 0.5f + width * 1.25f, top}, kTopLeft, kWhite, alpha, false);
    }
    if (images.damage)
    {
        // The gauge empties from the top.
        const float w = images.damage->GetWidth(), h = images.damage->GetHeight();
        const float hidden = (1.0f - readout.healthFraction) * h;
        overlay.DrawImageScaled(images.damage, {0.0f, hidden, w, h},
                                {0.0f, fromBottom(-h + hidden), w, fromBottom(0.0f)}, kWhite, alpha);
    }
    DrawMinimap(overlay, images.minimap, screenHeight);
}
