// kxHumanDriver: the driver of this machine's player, steered by the control actions.
//
// A create-human-driver node (or the multiplayer start) makes it, adds it to the game scene and
// binds it to the local player record and the game camera. Once per fixed tick (kxUserInput) it
// reads the actions through kxDriverControls, builds a kxCarInput record (manual or automatic
// gearbox) and hands it to the player's car when it changed; in a game joined over the network
// it also sends the record to the host. It switches the camera's modes and look-back, toggles
// the HUD, keeps the damage flash and draws the HUD in render pass 29 (vehicles/DriverHud.h).
//
// On foot (the player out of the car) it steers the player's character with the same actions.
//
// The one thing to know: records go out only on change, so a record the connection refused is
// kept as owed and sent to the host again on the next tick, so the host never keeps stale
// controls (full throttle, say). A dead player's car gets exactly one neutral record.
// Main thread only.
#pragma once

#include "vehicles/drivers/Driver.h"

#include <cstdint>
#include <memory>

class kxCar;
class kxForceEffect;
class kxGameScreen;
class kxStaticMeshInstance;
class kxTexture;
struct kxHudMinimap;
struct kxRenderPass;

class kxHumanDriver : public kxDriver
{
    KX_ENTITY_CLASS(kxHumanDriver, kxDriver)
public:
    static constexpr int32_t kFirstCameraKey = 59; // F1; F2 to F4 follow
    static constexpr int32_t kHudToggleKey = 70;   // Scroll Lock
    static constexpr float kAutoGearHold = 0.45f;
    // The fastest the steering keys turn a car (radians a second) at kKeyTurnSpeed and above: at
    // full lock a car at town speeds would turn so quickly that a key held a tenth of a second
    // longer or shorter decides between a corner and its building. At this rate a key held about
    // 1.2 s turns a right angle at 60 km/h, begun a little short of the junction's mouth.
    // Slower, the limit grows as the speed falls (the same sideways pull), so a car or scooter at
    // walking pace gets full lock.
    static constexpr float kKeyTurnRate = 1.5f;
    static constexpr float kKeyTurnSpeed = 70.0f; // 25 km/h
    static constexpr int32_t kHudPass = 29;
    // A change of the car's own velocity this large within one tick (units per second) is a
    // knock the collision effects play.
    static constexpr float kKnockSpeed = 60.0f;

    kxHumanDriver();
    ~kxHumanDriver() override;

    // kxDriver::PlaceCar, then the player is back in the car and its character healed.
    void PlaceCar(const kxVector3& position, const kxQuaternion& orientation) override;
    void AddDamageFlash(float amount) override;

    // The control step, once per fixed tick.
    virtual void OnUserInput(float dt);
    virtual void OnUpdate(float dt);
    // The HUD, in pass 29 only, while the player has a car or a character.
    virtual void OnRender(const kxRenderPass& pass);

    float GetDamageFlash() const { return m_damageFlash; }

    // The steering (-1 full left .. 1 full right) the car gets from the keys' value (the right
    // key's less the left one's): no more than turns the car at the keys' limit at its speed now.
    static float KeySteering(float keys, const kxCar& car);

    // The six force-feedback effects, in this order.
    enum ForceEffect
    {
        kSteerSpring,
        kBoostEffect,
        kCollisionLeft,
        kCollisionRight,
        kCollisionFront,
        kCollisionBack,
        kForceEffectCount
    };
    const kxCarInput& GetLastSent() const { return m_lastSent; }

    // The collision effect for a change of the car's velocity in its own frame within a tick:
    // pushed to the right is a knock on the left side, slowed in its forward direction (-z) a
    // knock at the front; the larger horizontal part decides. kForceEffectCount for none.
    static ForceEffect ChooseCollisionEffect(const kxVector3& localVelocityChange);
    // The checkpoint the HUD arrow points at: the nearest of the car's next checkpoints; false
    // without one.
    static bool FindArrowTarget(kxCar& car, kxVector3& target);

protected:
    // Whether this machine joined a network game as a client (no server scene, a client).
    virtual bool IsNetworkClient() const;
    // Sends the record to the host addressed to the car; false when the connection refused it.
    virtual bool SendToHost(int32_t carId, const kxCarInput& input);
    // Flips the game's HUD-visible flag.
    virtual void ToggleHud();

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    void SendNeutralRecord(kxCar& car);
    // On foot: accelerate and brake run forward and back, the gear keys step sideways (down
    // left, up right), steering turns and the handbrake jumps.
    void SteerOnFoot(kxGameCharacter& character, float dt);
    // The steering spring from the stick and the car's steering, refreshed every 0.1 s.
    void UpdateSteerSpring(kxCar& car);
    void UpdateBoostEffect(kxCar& car);
    // Plays the collision effect of a knock since the last tick.
    void UpdateCollisionEffects(kxCar& car);
    // The 3-D arrow toward the next checkpoint, with a camera of its own.
    void DrawCheckpointArrow(kxGameScreen& screen, kxCar& car);
    void FillMinimap(kxGameScreen& screen, kxCar& car, kxHudMinimap& minimap);
    void HandleCameraKeys();
    void BuildManualControls(kxCar& car, kxCarInput& input);
    void BuildAutomaticControls(kxCar& car, kxCarInput& input);
    // Stores and hands the record to the car when it changed; on a client also to the host.
    void Send(kxCar& car, const kxCarInput& input, bool toHost);

    std::unique_ptr<kxForceEffect> m_effects[kForceEffectCount];
    std::unique_ptr<kxTexture> m_dashboard;
    std::unique_ptr<kxTexture> m_needle;
    std::unique_ptr<kxTexture> m_damageGauge;
    std::unique_ptr<kxStaticMeshInstance> m_arrow;
    kxVector3 m_lastLocalVelocity;
    bool m_knockReady = false; // m_lastLocalVelocity holds the last tick's
    kxCarInput m_lastSent;
    bool m_hostOwed = false; // the host has not taken the last record yet
    uint8_t m_inWater = 0;
    uint8_t m_splashed = 0;
    float m_damageFlash = 0.0f;
    float m_forceFeedbackTimer = 0.0f;
};
