// kxCarLight: a car's headlight projector, and the numbers of the car's lamp halos.
//
// A car whose mission allowed it a spot light makes one projector when it enters a scene (and
// only when it has headlight markers); the car's update places it at the mean headlight
// position every tick, and the game screen's render pass 6 asks it to draw. The lamp halos,
// the blob shadow and the car's visibility test are kxCar's own (vehicles/CarLights.cpp).
//
// The one thing to know: whether a projector draws is decided by the car-lights option (0 off,
// 1 the local player's car only, simple; 2 the local player's car with the shadow map; 3 or
// more every car with the shadow map), which the game services report as 0 while the option's
// menu entry is disabled. The car owns its projector. The projected passes themselves (the
// shared "ShadowMap" target, "GenShadow", "CarLight" and "CarLightSimple") are not drawn yet:
// OnRender decides and sets up the 256 x 256 light camera they will draw through.
#pragma once

#include "engine/math/Camera.h"
#include "engine/math/Math.h"
#include "engine/scene/Entity.h"

#include <cstdint>

class kxCar;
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

    explicit kxCarLight(kxCar* owner);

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

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
    void SetUpLightCamera();

    kxCar* m_owner;
    kxVector3 m_position;
    kxQuaternion m_orientation;
    float m_fieldOfView = kFieldOfView;
    bool m_active = false;
    kxCamera m_lightCamera;
};
