#include "vehicles/weapons/BoostMeter.h"

#include <algorithm>

void kxBoostMeter::Update(float dt)
{
    const float target = m_active ? 1.0f : 0.0f;
    const float step = 4.0f * dt;
    m_fader = m_fader < target ? std::min(target, m_fader + step) : std::max(target, m_fader - step);
}
