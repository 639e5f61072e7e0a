// kxBoostMeter: a car's boost store. The car switches it on and off by the driver's boost
// button, reads its boost factor while it is active and its fader for the "BoostFader" shader
// variable, and updates it once per tick.
//
// This is the part of the meter the driving update relies on; filling and draining the store
// by its own rules, the boost sound and force feedback belong to the specials and join here.
//
// The one thing to know: the car owns its meter (made once, when it first enters a scene).
#pragma once

class kxBoostMeter
{
public:
    // The drive multiplier while boosting.
    static constexpr float kBoostFactor = 2.0f;

    void SetActive(bool active) { m_active = active; }
    bool IsActive() const { return m_active; }
    float GetBoostFactor() const { return kBoostFactor; }
    // 0..1: how far the boost glow is faded in.
    float GetFader() const { return m_fader; }
    // The fader follows the switch at four units per second.
    void Update(float dt);
    // The store, 0..1 (full at the start).
    float GetLevel() const { return m_level; }
    // Fills the store, up to full.
    void Add(float amount) { m_level = m_level + amount < 1.0f ? m_level + amount : 1.0f; }

private:
    float m_level = 1.0f;
    bool m_active = false;
    float m_fader = 0.0f;
};
