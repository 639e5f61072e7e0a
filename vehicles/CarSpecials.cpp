// kxCar's boost meter and horn-slot special (declared in vehicles/Car.h).
#include "vehicles/Car.h"
#include "vehicles/weapons/BoostMeter.h"
#include "vehicles/weapons/CarHorn.h"
#include "world/game/GameScreen.h"

// Builds only what is missing, so a repeated call keeps the existing horn and meter.
void kxCar::MakeSpecials()
{
    if (!m_horn)
    {
        m_horn = MakeHornSpecial(*m_desc, m_services.audio, m_services.effectsGroup);
        // Only a kxCarCop horn takes the world's light effects, and only while a game screen
        // exists.
        if (auto* siren = dynamic_cast<kxCarCop*>(m_horn.get()))
            if (kxGameScreen* screen = kxGameScreen::Get())
                siren->SetLightEffects(screen->GetWorld().GetLightEffects());
        m_horn->Attach(this, false);
    }
    if (!m_boostMeter)
        m_boostMeter = std::make_unique<kxBoostMeter>(this);
}

void kxCar::FillBoostMeter()
{
    // Has no effect until MakeSpecials has built the meter.
    SetBoostLevel(1.0f);
}

void kxCar::AddBoost(float amount)
{
    if (m_boostMeter)
        m_boostMeter->Add(amount);
}

void kxCar::SetBoostLevel(float level)
{
    if (m_boostMeter)
        m_boostMeter->SetLevel(level);
}

void kxCar::SwitchHornSpecial(bool on)
{
    // Without a horn the request is dropped, not kept for later.
    if (!m_horn)
        return;
    if (on)
        m_horn->SendOn();
    else
        m_horn->SendOff();
}
