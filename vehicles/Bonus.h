// kxBonus: a pickup placed in the city, a world object (its model) paired with an invisible
// physics sphere that meets only car chassis boxes. A car that drives into the sphere takes the
// bonus: the kind's effect (Apply) is given to that car, the model hides, and it is back 20
// seconds later. The kinds differ only in Apply and share the type name "kxBonus".
//
// The world loader makes them for the world objects named "BONUS..." (kxWorldServices::
// CreatePickup: respect, repair, cash, anything else random) and adds them to the game scene.
//
// The one thing to know: effects that change the game (boost, health, weapons, the rock) run
// only offline or on the host; a client plays the sound and hides the model and learns the rest
// from the host's snapshots. Cash and respect go only to the local player's car, repair only to
// a car that is not wrecked; a bonus whose effect did not run is back at its next update.
#pragma once

#include "engine/physics/PhysicsShapes.h"
#include "engine/scene/Entity.h"

#include <cstdint>
#include <memory>

class kxAudio;
class kxCar;
class kxPhysicsWorld;
class kxVolumeGroup;
class kxWorldObject;
struct kxCollision;

// What the bonuses ask of the running game: which role this machine plays and which car is the
// local player's. Without one set, the game screen answers.
struct kxBonusRole
{
    bool authority = true; // offline or hosting
    int32_t localCarId = 0;
};
// Tests set their own (null goes back to the game screen).
void SetBonusRole(const kxBonusRole* role);

// The physics world, sounds and volume group of the bonuses; each may be none.
struct kxBonusServices
{
    kxPhysicsWorld* physics = nullptr;
    kxAudio* audio = nullptr;
    kxVolumeGroup* effectsGroup = nullptr;
};

class kxBonus : public kxPhysicsSphere, public kxEntity
{
    KX_ENTITY_CLASS(kxBonus, kxEntity)
public:
    static constexpr float kRespawnTime = 20.0f;
    static constexpr uint32_t kCategory = 16;
    static constexpr uint32_t kCollide = 0x200;

    explicit kxBonus(const kxBonusServices& services);
    ~kxBonus() override;

    // The kind's effect on the car. Sets the respawn timer unless the kind's effect did not run.
    virtual void Apply(kxCar& car) = 0;

    // The model; not owned (the world's).
    void SetWorldObject(kxWorldObject* object) { m_object = object; }
    kxWorldObject* GetWorldObject() const { return m_object; }
    const kxVector3& GetBonusPosition() const { return m_position; }
    void SetBonusPosition(const kxVector3& position) { m_position = position; }
    float GetRespawnTimer() const { return m_respawnTimer; }

    virtual void OnGameReset();
    virtual void OnSceneAdd();
    virtual void OnSceneDel();
    virtual void OnUpdate(const float& dt);
    virtual void OnCollision(kxCollision& collision);

protected:
    // Taken: back in kRespawnTime seconds.
    void StartRespawn() { m_respawnTimer = -kRespawnTime; }
    // A one-shot 3-D sound at the car (100 to 250 units, the effects volume).
    void PlayAt(const kxCar& car, const char* sound) const;
    static const kxBonusRole& Role();

    kxBonusServices m_services;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
    void Show(bool shown);

    kxVector3 m_position;
    float m_respawnTimer = 0.0f;
    kxWorldObject* m_object = nullptr;
};

class kxFuelBonus : public kxBonus
{
public:
    using kxBonus::kxBonus;
    void Apply(kxCar& car) override;
};

class kxCashBonus : public kxBonus
{
public:
    using kxBonus::kxBonus;
    void Apply(kxCar& car) override;
};

// An explosion of kind 0 at the bonus, aimed at the car.
class kxTrapBonus : public kxBonus
{
public:
    using kxBonus::kxBonus;
    void Apply(kxCar& car) override;
};

// One of ten outcomes, each as likely: a temporary bonus of that kind, at this bonus's place.
class kxRandomBonus : public kxBonus
{
public:
    using kxBonus::kxBonus;
    void Apply(kxCar& car) override;
    // The temporary bonus of outcome 0..9: fuel, repair, weapon 0, rock, weapons 1 to 4, trap,
    // weapon 5.
    std::unique_ptr<kxBonus> MakeOutcome(int32_t outcome) const;
};

class kxRepairBonus : public kxBonus
{
public:
    using kxBonus::kxBonus;
    void Apply(kxCar& car) override;
};

class kxRespectBonus : public kxBonus
{
public:
    using kxBonus::kxBonus;
    void Apply(kxCar& car) override;
};

class kxRockBonus : public kxBonus
{
public:
    using kxBonus::kxBonus;
    void Apply(kxCar& car) override;
};

// Weapon types: 0 mine, 1 missile, 2 rocket, 3 minigun, 4 flamer, 5 air strike.
class kxWeaponBonus : public kxBonus
{
public:
    kxWeaponBonus(const kxBonusServices& services, int32_t weaponType) : kxBonus(services), m_weaponType(weaponType) {}
    void Apply(kxCar& car) override;
    int32_t GetWeaponType() const { return m_weaponType; }

private:
    int32_t m_weaponType;
};
