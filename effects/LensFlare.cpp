/*
 * Draws a chain of sprites for the sun and fades it by whether the sun can be seen. OnRender
 * places the sun, starts an occlusion query on a box there and draws with the current intensity.
 * The answer comes back later through OnResult, and OnUpdate moves the intensity toward it, so
 * what is drawn lags behind the query by some frames.
 */
#include "effects/LensFlare.h"

#include "engine/math/Camera.h"
#include "engine/scene/FrameMessages.h"
#include "render/MeshInstance.h"
#include "render/Overlay2D.h"
#include "render/Texture.h"
#include "world/WorldMessages.h"

#include <cmath>
#include <string>

kxLensFlare::kxLensFlare(kxVideo* video, kxOverlay2D* overlay, kxMeshInstance* unitBox)
    : m_video(video), m_overlay(overlay), m_unitBox(unitBox)
{
    for (int32_t i = 0; i < kSpriteCount; ++i)
        m_sprites[static_cast<size_t>(i)].reset(
            video->LoadTexture(kxString(("vlare" + std::to_string(i) + ".KXT").c_str())));
    video->AddOcclusionQuery(this);
}

kxLensFlare::~kxLensFlare()
{
    if (kxOcclusionQuery::video)
        kxOcclusionQuery::video->RemoveOcclusionQuery(this);
}

void kxLensFlare::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnUpdate>(kxUpdate_Type());
    map.On<&ThisClass::OnRender>(kxRender_Type());
}

// Sets age to 10 so that OnRender, which waits for age 0, does not start the next query at once.
void kxLensFlare::OnResult(bool occluded)
{
    m_occluded = occluded;
    age = kPollsBetweenQueries;
}

void kxLensFlare::OnUpdate(const float& dt)
{
    // Fading in from 0 to 1 takes 0.1 s, fading out 0.2 s; a tick of 0.05 s adds 0.5 or takes off
    // 0.25. The clamp keeps the square root in DrawSprites within its range.
    m_intensity += m_occluded ? -5.0f * dt : 10.0f * dt;
    m_intensity = Clamp(m_intensity, 0.0f, 1.0f);
}

void kxLensFlare::OnRender(const kxRenderPass& pass)
{
    if (m_directionSource)
        m_direction = m_directionSource();
    // 1. Pass 28 only, with a camera and a sun.
    if (pass.pass != kRenderPass || !pass.camera || m_direction == kxVector3::Zero)
        return;
    // 2. The sun point.
    const kxCamera& camera = *pass.camera;
    // The point is measured from the camera, so moving the camera never brings the sun nearer.
    const kxVector3 sun = camera.GetPosition() + m_direction * kSunDistance;
    // 3. Nothing before the device has given the query an object.
    if (query == 0)
        return;
    // 4. The sun inside the view volume, with a margin of 10 units.
    for (const kxFrustumPlane& plane : camera.GetFrustum().planes)
        if (!(plane.normal.Dot(sun) - plane.d > -10.0f))
            return;
    // 5. The query, when the last one has finished and aged.
    if (!pending && age == 0)
        QuerySun(sun);
    // 6. The sprites.
    if (m_intensity > 0.0f)
        DrawSprites(camera, sun);
}

void kxLensFlare::QuerySun(const kxVector3& sun)
{
    // Without a box no query is begun here, and the intensity goes on following the last answer.
    if (!m_unitBox)
        return;
    kxMatrix4 transform;
    transform.Scale(10.0f, 10.0f, 10.0f);
    transform.Translate(sun);
    // Begin and End enclose just the box, so the query measures nothing else.
    Begin();
    m_unitBox->DrawAt(transform, 1, 0);
    End();
}

void kxLensFlare::DrawSprites(const kxCamera& camera, const kxVector3& sun)
{
    // The square root makes the fade uneven: full intensity gives an alpha of about 0.45, a
    // quarter of it still about 0.22.
    const kxColour colour(1.0f, 1.0f, 1.0f, std::sqrt(m_intensity * 0.2f));
    const kxVector2 s = camera.Project(sun);
    const int32_t width = m_video->GetBackBufferWidth(), height = m_video->GetBackBufferHeight();
    const kxVector2 centre(static_cast<float>(width / 2), static_cast<float>(height / 2));
    const kxVector2 half(static_cast<float>(TruncateToInt((centre.x - s.x) * 0.5f)),
                         static_cast<float>(TruncateToInt((centre.y - s.y) * 0.5f)));
    const int32_t sx = TruncateToInt(s.x), sy = TruncateToInt(s.y);
    // On an 800 x 600 back buffer with the sun at (200, 100), half is (100, 100) and the points
    // are (200, 100), (300, 200), (400, 300), (500, 400) and (600, 500).
    const kxVector2 points[kSpriteCount] = {s,
                                            {s.x + half.x, s.y + half.y},
                                            centre,
                                            {centre.x + half.x, centre.y + half.y},
                                            {static_cast<float>(width - sx), static_cast<float>(height - sy)}};

    // The sprite on the sun is drawn before the screen test, so it can still reach in over the
    // edge when its centre is outside; the other four need the centre inside the viewport.
    DrawSprite(0, points[0], colour);
    const ViewRect& viewport = m_video->GetViewport();
    const bool onScreen = static_cast<float>(sx) >= viewport.x0 && static_cast<float>(sx) < viewport.x1 &&
                          static_cast<float>(sy) >= viewport.y0 && static_cast<float>(sy) < viewport.y1;
    if (!onScreen)
        return;
    for (int32_t i = 1; i < kSpriteCount; ++i)
        DrawSprite(i, points[i], colour);
}

void kxLensFlare::DrawSprite(int32_t index, const kxVector2& position, const kxColour& colour)
{
    kxTexture* texture = m_sprites[static_cast<size_t>(index)].get();
    if (!m_overlay || !texture)
        return;
    const kxFloatRect source{0.0f, 0.0f, texture->GetImageWidth(), texture->GetImageHeight()};
    m_overlay->DrawImageAligned(texture, source, kxPlace_VerticalCentre | kxPlace_HorizontalCentre, position,
                                kxPlace_TopLeft, colour, kxOverlay2D::AddShader);
}
