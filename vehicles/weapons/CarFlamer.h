// kxCarFlamer: the flamer, a car weapon (vehicles/weapons/CarWeapon.h) that shoots flames from
// the car's "FLAMER" points while its trigger is held, burning what the flames touch.
//
// Each nozzle has a flame sensor, a non-solid box of the physics world along the nozzle that
// is switched on while the flame burns at full strength (level above 0.9); whatever entity's
// object it touches takes fire damage, 10 a tick (extended damage, else plain damage). The
// flame grows to full strength in a quarter second while the trigger is held and the fuel
// (15 seconds of burning) lasts, and dies down as fast when it is released.
//
// The one thing to know: the sensors report their contacts inside the physics world's
// collision pass; the flamer only notes whom it burnt there and hands out the damage in its
// next update, by entity id, so nothing is hurt, killed or exploded during the pass.
#pragma once

#include "engine/physics/PhysicsShapes.h"
#include "engine/sound/SoundChannelOwner.h"
#include "vehicles/weapons/CarWeapon.h"
#include "world/WorldMessages.h"

#include <memory>
#include <vector>

struct kxCollisionCull;
struct kxContact;
struct kxRenderPass;

class kxCarFlamer : public kxCarWeapon
{
    KX_ENTITY_CLASS(kxCarFlamer, kxCarWeapon)
public:
    static constexpr float kFuel = 15.0f;
    static constexpr float kBurningLevel = 0.9f;
    // Level change a second as the flame grows or dies down.
    static constexpr float kLevelRate = 4.0f;
    static constexpr float kDamage = 10.0f;
    static constexpr uint32_t kSensorCategory = 32;
    static constexpr uint32_t kSensorCollide = 0x1201;
    // The flame sensor's half extents: a box along the nozzle, 40 units long.
    static constexpr kxVector3 kSensorHalfExtents{4.0f, 4.0f, 20.0f};
    static constexpr int32_t kBlades = 10;
    static constexpr float kBladeStep = 4.0f;

    explicit kxCarFlamer(const kxCarWeaponServices& services = {});
    ~kxCarFlamer() override;

    void Attach(kxCar* car, bool sameType) override;
    void OnFireButtons(bool held, bool pressed, bool released, int32_t unused = 0) override;
    float GetAmmoFraction() const override { return m_fuel / kFuel; }

    virtual void OnSceneAdd();
    virtual void OnSceneDel();
    virtual void OnFlamerFire(const kxFlamerFire& fire, int32_t flag);
    virtual void OnCarWeaponFire(const kxCarWeaponFire& fire);
    virtual void OnUpdate(const float& dt);
    virtual void OnRender(const kxRenderPass& pass);
    virtual void OnCollisionCull(kxCollisionCull& cull);
    virtual void OnContact(kxContact& contact);

    void FlameOn();
    void FlameOff();

    bool IsOn() const { return m_on; }
    float GetFuel() const { return m_fuel; }
    float GetLevel() const { return m_level; }
    void SetLevel(float level) { m_level = level; }
    kxSoundChannel* GetLoopSound() const { return m_loop.get(); }
    const std::vector<std::unique_ptr<kxPhysicsBox>>& GetSensors() const { return m_sensors; }

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
    void SendFlame(bool on);
    void MakeSensors();
    void DropSensors();
    void PlaceSensors(bool burning);
    // The damage noted during the last collision pass.
    void HandOutDamage();
    // A nozzle's placement in the car's frame, turned from the model's axis to the nozzle,
    // mirrored for nozzles on the left.
    kxMatrix4 NozzleFrame(size_t nozzle, float along) const;

    float m_fuel = kFuel;
    bool m_on = false;
    float m_level = 0.0f;
    std::vector<float> m_phases; // one per nozzle
    std::vector<std::unique_ptr<kxPhysicsBox>> m_sensors;
    kxSoundChannelPtr m_loop;
    struct Burn
    {
        int32_t victimId;
        kxExtDamageMessage damage;
    };
    std::vector<Burn> m_burns;
    int32_t m_alphaVariable = -1;
    int32_t m_timerVariable = -1;
    bool m_variablesFound = false;
};
