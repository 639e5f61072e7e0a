/*
 * Drains the boost store while boosting and eases the motion blur and the glow fader towards their
 * boosting or resting values. Update does this once per tick from the boosting state; the blur is
 * touched only when the owner is the local player's car.
 */
#include "vehicles/weapons/BoostMeter.h"

#include "engine/math/Math.h"
#include "vehicles/Car.h"
#include "world/game/GameScreen.h"
#include "world/game/ScriptGame.h"

#include <algorithm>

namespace
{
bool IsLocalPlayerCar(const kxCar* car, kxGameScreen* screen)
{
    if (!car || !screen || !screen->GetCurrentGame())
        return false;
    kxPlayerRecord* player = screen->GetCurrentGame()->GetPlayer();
    return player && player->GetCar() == static_cast<const kxGameCar*>(car);
}
} // namespace

void kxBoostMeter::Add(float amount)
{
    m_level = std::min(m_level + amount, 1.0f);
}

void kxBoostMeter::SetLevel(float level)
{
    m_level = std::clamp(level, 0.0f, 1.0f);
}

// Covers a fraction t of the remaining gap, so repeated calls ease in rather than jump.
void kxBoostMeter::BlurTowards(float amount, float t) const
{
    kxGameScreen* screen = kxGameScreen::Get();
    if (IsLocalPlayerCar(m_owner, screen))
        screen->SetMotionBlur(Lerp(screen->motionBlur, amount, t));
}

void kxBoostMeter::Update(float dt)
{
    if (IsBoosting())
    {
        BlurTowards(0.2f, dt * 2.0f);
        m_output = 1.0f;
        m_drainFactor = Lerp(m_drainFactor, 1.1f, dt * 0.5f);
        // At a drain factor of 1.1 the store loses 0.11 per second, so a full one lasts about nine
        // seconds.
        m_level = std::max(m_level - dt * m_drainFactor * 0.1f, 0.0f);
    }
    else
    {
        BlurTowards(1.0f, dt * 3.0f);
        m_output = 0.0f;
        m_drainFactor = Lerp(m_drainFactor, kFreshDrainFactor, dt * 0.5f);
    }
    // A wreck boosts no more.
    if (m_active && m_owner && m_owner->GetHealth() == 0.0f)
        m_active = false;

    const float target = m_output;
    const float step = 4.0f * dt;
    // The min and max stop the fader exactly at its target; a full fade takes a quarter of a
    // second.
    m_fader = m_fader < target ? std::min(target, m_fader + step) : std::max(target, m_fader - step);
}
