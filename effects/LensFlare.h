// kxLensFlare: the sun's lens flare, a chain of five additive screen sprites along the line from
// the sun's projected position through the screen centre, fading with an occlusion query on a
// small box placed at the sun.
//
// The game screen makes one at its first loading step, adds it to the game scene and keeps it
// for its whole life (it ignores game resets); the current area's environment gives the sun
// direction (FollowDirection), and the game hands it the unit-box mesh the query draws.
//
// The one thing to know: the intensity follows the last finished query (up 10 per second while
// the sun is seen, down 5 per second while it is hidden), and a new query starts only when none
// is pending and ten device polls have passed since the last result. Without a direction (an area
// without a flare) nothing is queried or drawn.
#pragma once

#include "engine/math/Math.h"
#include "engine/scene/Entity.h"
#include "render/Video.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

class kxCamera;
class kxMeshInstance;
class kxOverlay2D;
class kxTexture;
struct kxRenderPass;

class kxLensFlare : public kxEntity, public kxOcclusionQuery
{
    KX_ENTITY_CLASS(kxLensFlare, kxEntity)
public:
    static constexpr int32_t kRenderPass = 28;
    static constexpr int32_t kSpriteCount = 5;
    static constexpr float kSunDistance = 10000.0f;
    static constexpr int32_t kPollsBetweenQueries = 10;

    // Loads "vlare0.KXT" .. "vlare4.KXT" and registers the query with the device. The overlay and
    // the box mesh are the game's and outlive the flare.
    kxLensFlare(kxVideo* video, kxOverlay2D* overlay, kxMeshInstance* unitBox);
    ~kxLensFlare() override;

    // The environment's flare direction; (0, 0, 0) switches the flare off.
    void SetFlareDirection(const kxVector3& direction) { m_direction = direction; }
    // Where the direction comes from each frame (the current area's environment), in place of
    // SetFlareDirection; none keeps the direction last set.
    void FollowDirection(std::function<kxVector3()> source) { m_directionSource = std::move(source); }
    float GetIntensity() const { return m_intensity; }
    const kxVector3& GetFlareDirection() const { return m_direction; }
    kxMeshInstance* GetUnitBox() const { return m_unitBox; }
    bool WasOccluded() const { return m_occluded; }

    void OnResult(bool occluded) override;
    virtual void OnUpdate(const float& dt);
    virtual void OnRender(const kxRenderPass& pass);

protected:
    // One sprite centred at the screen point (pixels from the viewport's top-left corner).
    virtual void DrawSprite(int32_t index, const kxVector2& position, const kxColour& colour);

private:
    void QuerySun(const kxVector3& sun);
    void DrawSprites(const kxCamera& camera, const kxVector3& sun);
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    kxVideo* m_video;
    kxOverlay2D* m_overlay;
    kxMeshInstance* m_unitBox;
    std::array<std::unique_ptr<kxTexture>, kSpriteCount> m_sprites;
    kxVector3 m_direction;
    std::function<kxVector3()> m_directionSource;
    float m_intensity = 0.0f;
    bool m_occluded = false;
};
