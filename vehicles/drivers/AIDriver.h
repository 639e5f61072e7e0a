// kxAIDriver: the driver of a computer-controlled car. It chases the best target its mission
// nodes offer, steers and drives towards it, backs out when stuck, aims at it and uses the
// car's weapon.
//
// The create-AI-driver node makes it (with the game scene, where its own player record goes),
// assigns it the car, copies the target sources, speed limit, throttle level and weapon flag
// into it and spawns it. Each kxUpdate it chooses the target again: by priority first, then by
// distance, and only what the shared view ray (effects/ViewRay.h) can see. Unlike the human
// driver it writes the car's controls directly instead of sending kxCarInput records.
//
// The one thing to know: the targets are kept by id and asked again every update, so a target
// that went is simply no longer chosen; a driver whose car is gone does nothing. The player
// record is the driver's own and goes when the driver leaves the scene. Main thread only.
#pragma once

#include "vehicles/drivers/Driver.h"

#include <cstdint>
#include <vector>

class kxCar;
class kxCarWeapon;
class kxScene;

// Speeds in units per second.
struct kxComputerSpeedRules
{
    static constexpr float kCrawlSpeed = 27.777777f;  // 10 km/h: below it the pedals ignore the bend
    static constexpr float kStuckSpeed = 10.0f;       // below it the stuck timer runs
    static constexpr float kStuckSeconds = 3.0f;      // stuck this long: reverse
    static constexpr float kReverseSeconds = 3.0f;    // and reverse this long
    static constexpr float kExcessPedalFactor = 6.0f; // steering excess to pedals
};

// The pedal, gear, stuck and reverse rules shared by the computer and traffic drivers: the car
// is driven at up to maxSpeed with the throttle level, braking into bends by how far the
// steering demand lies beyond full lock (excess). The timers are the driver's.
void DriveAtSpeed(kxCar& car, float excess, float maxSpeed, float throttleLevel, float& stuckTimer, float& reverseTimer,
                  float dt);

class kxAIDriver : public kxDriver
{
    KX_ENTITY_CLASS(kxAIDriver, kxDriver)
public:
    static constexpr float kDefaultMaxSpeed = 694.4444f; // 250 km/h
    static constexpr float kEyeHeight = 20.0f;           // above the car's position, for the view ray
    static constexpr float kSightReach = 1.1f;           // of the distance to the target
    static constexpr float kStopDistance = 250.0f;       // from a target without maximum health

    // Makes the driver's own player record and adds it to the scene.
    explicit kxAIDriver(kxScene& scene);
    ~kxAIDriver() override = default;

    // Into the scene under the id (a new id for 0); the player is bound to the driver and made
    // the car's owner; the timers start at 0.
    bool Spawn(int32_t id);

    virtual void OnSceneDel();
    virtual void OnUpdate(float dt);

    // Set by the create node.
    std::vector<int32_t> targetSources; // node ids whose subjects are candidates, or entity ids
    float maxSpeed = kDefaultMaxSpeed;
    float throttleLevel = 1.0f;
    uint8_t weaponsEnabled = 0;

    int32_t GetCurrentTarget() const { return m_currentTarget; }
    const kxVector3& GetTargetPosition() const { return m_targetPosition; }
    float GetStuckTimer() const { return m_stuckTimer; }
    float GetReverseTimer() const { return m_reverseTimer; }
    float GetFireCooldown() const { return m_fireCooldown; }

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    // Step 2: the best visible candidate of the target sources, or 0.
    int32_t ChooseTarget(const kxCar& car) const;
    // Whether the view ray from above the car reaches the body; true without a body or a view
    // ray.
    bool CanSee(const kxCar& car, const kxVector3& position, kxPhysicsObject* body) const;
    void AimAndFire(kxCar& car, float dt);

    float m_stuckTimer = 0.0f;
    float m_reverseTimer = 0.0f;
    float m_retargetTimer = 0.0f;
    float m_fireCooldown = 0.0f;
    kxVector3 m_targetPosition;
    int32_t m_currentTarget = 0;
};
