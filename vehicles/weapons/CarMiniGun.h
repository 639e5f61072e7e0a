// kxCarMiniGun: the minigun, a car weapon (vehicles/weapons/CarWeapon.h) that deploys from the
// car body at its "CHAINGUN" point, spins its barrels up while the trigger is held and, once
// spun past an eighth, fires bullets (effects/projectiles/Bullet.h) and ejects shells
// (effects/debris/Shell.h): 100 of each a second at full spin, 1000 bullets a load.
//
// The one thing to know: only the trigger travels as a fire record (kxMiniGunFire); every
// machine then spins and shoots by itself, aiming with the aim the gun's car replicates four
// times a second (kxMiniGunData). Shells share a sensor made every quarter second of fire; the
// gun holds one reference on the current sensor and gives it back when it stops or is dropped.
#pragma once

#include "engine/sound/SoundChannelOwner.h"
#include "vehicles/weapons/CarWeapon.h"

#include <memory>
#include <vector>

class kxShellSensor;
class kxStaticMeshInstance;
struct kxRenderPass;

class kxCarMiniGun : public kxCarWeapon
{
    KX_ENTITY_CLASS(kxCarMiniGun, kxCarWeapon)
public:
    static constexpr int32_t kBullets = 1000;
    // Spin above which the gun fires, sounds and flickers.
    static constexpr float kFiringSpin = 0.125f;
    static constexpr float kAimSendInterval = 0.25f;

    explicit kxCarMiniGun(const kxCarWeaponServices& services = {});
    ~kxCarMiniGun() override;

    void Attach(kxCar* car, bool sameType) override;
    void OnFireButtons(bool held, bool pressed, bool released, int32_t unused = 0) override;
    float GetAmmoFraction() const override;

    virtual void OnUpdate(const float& dt);
    virtual void OnRender(const kxRenderPass& pass);
    virtual void OnMiniGunFire(const kxMiniGunFire& fire, int32_t flag);
    virtual void OnCarWeaponFire(const kxCarWeaponFire& fire);
    virtual void OnMiniGunData(const kxMiniGunData& aim, int32_t flag);

    // Trigger down / up: tells the peers and itself when the firing state changes.
    void StartFiring();
    void StopFiring();
    // How a computer driver shoots: a wider spread (4 instead of 1) and its bullet option.
    void SetSpread(float spread, float bulletOption);
    float GetSpread() const { return m_spread; }
    float GetBulletOption() const { return m_bulletOption; }

    bool IsFiring() const { return m_firing; }
    float GetSpin() const { return m_spin; }
    float GetDeploy() const { return m_deploy; }
    float GetBarrelAngle() const { return m_barrelAngle; }
    int32_t GetBulletsLeft() const { return m_bulletsLeft; }
    kxShellSensor* GetShellSensor() const { return m_shellSensor; }
    const kxMiniGunData& GetReplicatedAim() const { return m_aim; }
    kxSoundChannel* GetFireLoop() const { return m_fireLoop.get(); }
    kxStaticMeshInstance* GetModel() const { return m_model.get(); }

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
    void SendTrigger(bool firing);
    void ReplicateAim(float dt);
    void SpinSounds(float previousSpin);
    void Shoot(float dt);
    void ReleaseShellSensor();
    void PlaceAtCar(kxSoundChannel* sound) const;

    bool m_firing = false;
    float m_bulletAccumulator = 0.0f;
    float m_shellAccumulator = 0.0f;
    float m_deploy = 0.0f;
    float m_spin = 0.0f;
    float m_barrelAngle = 0.0f;
    kxSoundChannelPtr m_startSound;
    kxSoundChannelPtr m_fireLoop;
    kxSoundChannelPtr m_endSound;
    kxShellSensor* m_shellSensor = nullptr; // one reference held
    bool m_muzzle = false;
    float m_flickerTimer = 0.0f;
    int32_t m_bulletsLeft = 0;
    kxMiniGunData m_aim;
    float m_aimSendTimer = 0.0f;
    float m_spread = 1.0f;
    float m_bulletOption = 0.005f;

    std::unique_ptr<kxStaticMeshInstance> m_model;
    int32_t m_alphaVariable = -1;
    // The barrel nodes and their rotations as loaded.
    struct TurningNode
    {
        size_t index;
        kxQuaternion rest;
        bool flame;
    };
    std::vector<TurningNode> m_turningNodes;
    bool m_nodesFound = false;
};
