// kxCarLight: a car's headlight projector, and the numbers of the car's lamp halos.
//
// A car whose mission allowed it a spot light makes one projector when it enters a scene (and
// only when it has headlight markers); the car's update places it at the mean headlight
// position every tick, and the game screen's render pass 6 asks it to draw. The lamp halos,
// the blob shadow and the car's visibility test are kxCar's own (vehicles/CarLights.cpp).
//
// In pass 6 a projector that draws sets up a light camera at the headlights (256 x 256,
// 45 degrees, near 0.1, far 500) and collects the world meshes it sees. With the shadow map it
// then draws what the light sees with every material's "GenShadow" style into the 512 x 512
// "ShadowMap" target all projectors share (cleared to white: nothing in the way); the collected
// meshes are drawn again from the game camera with the "CarLight" style (or "CarLightSimple",
// without the shadow map), which adds the light pattern "CarLight.KXT", faded with distance by
// "CarLightFade.KXT", where the light falls. The light camera's view and projection stay shared
// (GetLightView, GetLightProjection) for the world renderer's "ShadowMatrix" and
// "ShadowAdjustment".
//
// The one thing to know: whether a projector draws is decided by the car-lights option (0 off,
// 1 the local player's car only, simple; 2 the local player's car with the shadow map; 3 or
// more every car with the shadow map), which the game services report as 0 while the option's
// menu entry is disabled. The car owns its projector. The shared target, the light textures and
// the draw lists are made at the first pass that draws; the textures are bound to the world's
// "CarLight", "CarLightFade" and "LightMap" only while the projector draws.
#pragma once

#include "engine/math/Camera.h"
#include "engine/math/Math.h"
#include "engine/scene/Entity.h"
#include "world/WorldRecords.h"

#include <cstdint>
#include <memory>
#include <vector>

class kxCar;
class kxTexture;
class kxVideo;
class kxWorldScene;
struct kxRenderPass;

// How far a lamp halo faces the camera, by d = dot(car backward axis, camera backward axis):
// headlights are seen from ahead (d near -1), brake and reversing lights from behind.
float HeadlightFacing(float d);
float TailLightFacing(float d);
// The halo size factor by the squared distance to the camera: 1.5 near, 6 far.
float LampDistanceFactor(float distanceSquared);

class kxCarLight : public kxEntity
{
    KX_ENTITY_CLASS(kxCarLight, kxEntity)
public:
    static constexpr int32_t kRenderPass = 6;
    static constexpr int32_t kLightViewportSize = 256;
    static constexpr float kNearPlane = 0.1f;
    static constexpr float kFarPlane = 500.0f;
    static constexpr float kFieldOfView = 3.14159265f / 4.0f;

    static constexpr int32_t kShadowMapSize = 512;

    explicit kxCarLight(kxCar* owner);
    ~kxCarLight() override;

    // Placed by the owner's update.
    void Place(const kxVector3& position, const kxQuaternion& orientation, bool active);
    const kxVector3& GetPosition() const { return m_position; }
    const kxQuaternion& GetOrientation() const { return m_orientation; }
    bool IsActive() const { return m_active; }

    // Whether this projector draws under the car-lights option, and whether in simple mode
    // (no shadow map).
    bool Draws(int32_t carLightsOption, bool localPlayerCar) const;
    static bool IsSimple(int32_t carLightsOption) { return carLightsOption == 1; }
    // The camera the light sees through: at the projector, looking along its -Z.
    const kxCamera& GetLightCamera() const { return m_lightCamera; }

    void OnRender(const kxRenderPass& pass);

    // The view and projection of the light camera that drew last; none before any did.
    static const kxMatrix4* GetLightView();
    static const kxMatrix4* GetLightProjection();
    // The shared "ShadowMap" target while a projector has made it.
    static kxTexture* GetShadowMap();

    // The shared target and its depth surface (vehicles/CarLights.cpp).
    struct SharedTargets;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
    void SetUpLightCamera();
    // The target, textures and draw lists, made once the world and the video device exist;
    // false when the video device cannot give them.
    bool Prepare(kxVideo& video, kxWorldScene& world);
    // The world meshes in the light camera's view, into the light-pass lists; how many.
    int32_t CollectLitMeshes(kxWorldScene& world);
    void DrawShadowMap(kxVideo& video, kxWorldScene& world);
    void DrawLight(kxWorldScene& world, const kxRenderPass& pass, bool simple);

    kxCar* m_owner;
    kxVector3 m_position;
    kxQuaternion m_orientation;
    float m_fieldOfView = kFieldOfView;
    bool m_active = false;
    kxCamera m_lightCamera;

    std::shared_ptr<SharedTargets> m_targets;
    bool m_unavailable = false; // no target or no light textures: the projector stays dark
    std::unique_ptr<kxTexture> m_pattern, m_fade;
    std::vector<WorldDrawList> m_shadowLists, m_lightLists;
    kxMatrix4 m_viewT, m_projectionT; // the light camera's, as the shaders read them
};
