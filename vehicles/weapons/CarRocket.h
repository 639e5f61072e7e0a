// kxCarRocket: the rocket launcher, a car weapon (vehicles/CarWeapon.h) that fires rockets from
// the launch tubes of the car's description ("ROCKET_1", "ROCKET_2", ... on the chassis), two
// rockets a tube, the tubes in turn.
//
// The one thing to know: a tube that fired is reloading for a second; a shot that comes to a
// reloading tube is dropped without using ammunition. A shot with a target id homes on that
// entity; without one the rocket flies along the driver's aim line.
#pragma once

#include "vehicles/weapons/CarWeapon.h"

#include <vector>

struct kxRenderPass;

class kxCarRocket : public kxCarWeapon
{
    KX_ENTITY_CLASS(kxCarRocket, kxCarWeapon)
public:
    static constexpr int32_t kRocketsPerTube = 2;
    static constexpr float kReloadSeconds = 1.0f;

    // A tube in the car's frame; reload: seconds until it can fire again (0 = loaded).
    struct RocketTube
    {
        kxVector3 position;
        kxVector3 direction;
        float reload = 0.0f;
    };

    explicit kxCarRocket(const kxCarWeaponServices& services = {});

    void Attach(kxCar* car, bool sameType) override;
    void OnFireButtons(bool held, bool pressed, bool released, int32_t unused = 0) override;
    float GetAmmoFraction() const override;

    virtual void OnUpdate(const float& dt);
    virtual void OnRender(const kxRenderPass& pass);
    virtual void OnRocketFire(const kxRocketFire& shot, int32_t flag);
    // Builds a shot from the car and its driver's aim and sends it (nothing without a driver).
    void Fire();

    int32_t GetAmmunition() const { return m_ammunition; }
    const std::vector<RocketTube>& GetTubes() const { return m_tubes; }
    int32_t GetNextTube() const { return m_nextTube; }

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    int32_t m_ammunition = 0;
    std::vector<RocketTube> m_tubes;
    int32_t m_nextTube = 0; // counts up; used modulo the tube count
};
