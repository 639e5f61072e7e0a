// kxBoostMeter: a car's boost store. The car switches it on and off by the driver's boost
// button (SetActive), reads whether it boosts and its fader for the "BoostFader" shader
// variable, and updates it once per tick; fuel pickups, the race catch-up and the give-item node
// fill it.
//
// While active it drains: a fresh boost takes 0.3 of the meter per second, a long one less, down
// to 0.11 per second (the drain factor eases from 3.0 towards 1.1 and back while idle). The
// level never refills on its own. For the local player's car it also eases the game screen's
// motion blur in while boosting and out again after.
//
// The one thing to know: an empty meter does not boost, whatever the button says, and a wrecked
// car's boost switches off. The car owns its meter (made once, when it first enters a scene).
#pragma once

class kxCar;

class kxBoostMeter
{
public:
    // The drive multiplier while boosting.
    static constexpr float kBoostFactor = 2.0f;
    static constexpr float kFreshDrainFactor = 3.0f;

    explicit kxBoostMeter(const kxCar* owner = nullptr) : m_owner(owner) {}

    // level := min(level + amount, 1).
    void Add(float amount);
    void SetLevel(float level);
    float GetLevel() const { return m_level; }
    void SetActive(bool active) { m_active = active; }
    bool IsActive() const { return m_active; }
    // Active with something left in the meter.
    bool IsBoosting() const { return m_active && m_level > 0.0f; }
    // 1 while boosting in the last update, else 0.
    float GetOutput() const { return m_output; }
    float GetDrainFactor() const { return m_drainFactor; }
    float GetBoostFactor() const { return kBoostFactor; }
    // 0..1: how far the boost glow is faded in.
    float GetFader() const { return m_fader; }

    // One tick of the drain, the fader and (local car) the motion blur.
    void Update(float dt);

private:
    void BlurTowards(float amount, float t) const;

    const kxCar* m_owner;
    float m_level = 1.0f;
    float m_output = 0.0f;
    float m_drainFactor = kFreshDrainFactor;
    bool m_active = false;
    float m_fader = 0.0f;
};
