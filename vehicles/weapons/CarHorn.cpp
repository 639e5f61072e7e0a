/*
 * Runs the car's horn or siren: a looping sound that follows the car, and for the siren a set of
 * flashing halos. OnButtons compares the key with the current state and sends a switch, while
 * TurnOn and TurnOff do the actual work on the sound and m_on. OnUpdate then moves the sound, and
 * for the siren also advances the halo phases, fades the intensity and shows the halos.
 */
#include "vehicles/weapons/CarHorn.h"

#include "engine/core/Format.h"
#include "engine/scene/FrameMessages.h"
#include "engine/scene/Scene.h"
#include "vehicles/Car.h"
#include "vehicles/VehicleDesc.h"
#include "world/LightEffects.h"

#include <algorithm>
#include <cmath>

std::unique_ptr<kxCarHorn> MakeHornSpecial(const kxVehicleDesc& desc, kxAudio* audio, kxVolumeGroup* effectsGroup)
{
    const kxString soundName = FormatWide("Vehicles\\%s\\Horn.wav", desc.name);
    if (desc.copLights.empty())
        return std::make_unique<kxCarHorn>(
            CreateOwnedSound(audio, soundName, kxCarHorn::kNearRange, kxCarHorn::kFarRange, effectsGroup));
    return std::make_unique<kxCarCop>(
        CreateOwnedSound(audio, soundName, kxCarCop::kNearRange, kxCarCop::kFarRange, effectsGroup));
}

// --- Horn ---

kxCarHorn::kxCarHorn(kxSoundChannelPtr sound) : m_sound(std::move(sound))
{
    if (m_sound)
        m_sound->SetVolume(1.0f);
}

kxCarHorn::~kxCarHorn()
{
    if (m_sound)
        m_sound->Stop();
}

void kxCarHorn::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnUpdate>(kxUpdate_Type());
}

void kxCarHorn::OnButtons(bool held, bool pressed)
{
    (void)pressed;
    // Sends only when key and state differ, so a key kept down does not send again once the horn
    // is on.
    if (held && !IsOn())
        SendOn();
    else if (!held && IsOn())
        SendOff();
}

void kxCarHorn::TurnOn()
{
    if (m_sound)
        m_sound->Play(true);
    // Set even without a sound, so the on state also works without audio.
    m_on = 1;
}

void kxCarHorn::TurnOff()
{
    if (m_sound)
        m_sound->Stop();
    m_on = 0;
}

void kxCarHorn::OnUpdate(const float& dt)
{
    (void)dt;
    FollowCar();
}

void kxCarHorn::FollowCar()
{
    kxCar* car = GetCar();
    if (!m_sound || !car)
        return;
    m_sound->SetPosition(car->GetPosition());
    m_sound->SetVelocity(car->GetVelocity());
}

// --- Siren ---

void kxCarCop::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnUpdate>(kxUpdate_Type());
    // Rendering needs no work here, because the halos are shown from OnUpdate.
    map.On<&EmptyHandler>(kxRender_Type());
}

void kxCarCop::Attach(kxCar* car, bool sameType)
{
    kxCarHorn::Attach(car, sameType);
    if (!car)
    {
        // Switched off directly, without a message.
        TurnOff();
        return;
    }
    // Cleared first, so attaching again does not double the halos.
    m_halos.clear();
    for (const kxCopLight& light : car->GetDesc()->copLights)
    {
        kxSirenHalo halo;
        halo.position = light.position;
        halo.size = light.length;
        halo.red = light.colour == 0;
        m_halos.push_back(halo);
    }
}

void kxCarCop::OnButtons(bool held, bool pressed)
{
    (void)held;
    if (!pressed)
        return;
    if (IsOn())
        SendOff();
    else
        SendOn();
}

void kxCarCop::TurnOn()
{
    const float r = RandomRange(0.0f, 1.0f);
    if (m_sound)
    {
        // A sound whose length is unknown (0) starts from its beginning.
        const float length = m_sound->GetLength();
        m_sound->Seek(length > 0.0f ? r / length : 0.0f);
        m_sound->Play(true);
    }
    // Neighbouring halos are one radian apart, so they do not flash together: with r = 0.4 the
    // phases are 0.4, 1.4 and 2.4.
    for (size_t i = 0; i < m_halos.size(); ++i)
        m_halos[i].phase = r + float(i);
    m_on = 1;
}

void kxCarCop::OnUpdate(const float& dt)
{
    for (kxSirenHalo& halo : m_halos)
        halo.phase += dt * 8.0f;
    kxCar* car = GetCar();
    // A wreck's siren stops without a message; the halos still fade out through m_intensity.
    if (car && car->GetHealth() == 0.0f && IsOn())
        TurnOff();
    // Full intensity takes a sixth of a second to reach and a quarter of a second to lose.
    m_intensity = IsOn() ? std::min(m_intensity + dt * 6.0f, 1.0f) : std::max(m_intensity - dt * 4.0f, 0.0f);
    FollowCar();
    if (car && car->IsVisible())
        ShowHalos();
}

void kxCarCop::ShowHalos()
{
    // Needs a car; OnUpdate checks for one before calling.
    const kxCar& car = *GetCar();
    kxMatrix4 turn;
    MatrixFromQuaternion(turn, car.GetOrientation());
    const kxVector3 origin = car.GetPosition();
    for (kxSirenHalo& halo : m_halos)
    {
        halo.worldPosition = origin + halo.position.Rotated(turn);
        // The fast sine gives about ten flashes a second and the slow one swells over every four.
        // At phase 1.178 the sines give 1 and 0.924, so alpha is 0.924 at full intensity and 0.231
        // at half.
        halo.alpha = m_intensity * m_intensity * std::abs(std::sin(4.0f * halo.phase)) * std::abs(std::sin(halo.phase));
        if (halo.alpha == 0.0f || !m_lightEffects)
            continue;
        kxHalo shown;
        shown.position = halo.worldPosition;
        shown.colour = kxColour(1.0f, 1.0f, 1.0f, halo.alpha);
        const float size = halo.size;
        // The last four numbers centre the square on the light: size 8 gives -4, -4, 8, 8.
        const float quad[8] = {0.0f, 0.0f, 1.0f, 1.0f, -size / 2.0f, -size / 2.0f, size, size};
        std::copy(std::begin(quad), std::end(quad), shown.quad);
        m_lightEffects->ShowHalo(halo.red ? kRedHalo : kBlueHalo, shown);
    }
}
