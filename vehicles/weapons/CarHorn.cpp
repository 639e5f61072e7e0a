#include "vehicles/weapons/CarHorn.h"

#include "engine/scene/Scene.h"

kxCarHorn::kxCarHorn(kxSoundChannelPtr sound) : m_sound(std::move(sound)) {}

kxCarHorn::~kxCarHorn() = default;

void kxCarHorn::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&ThisClass::OnSceneDel>(kxSceneDel_Type());
}

void kxCarHorn::OnSceneDel()
{
    Sound(false);
}

void kxCarHorn::Sound(bool on)
{
    if (on == m_sounding)
        return;
    m_sounding = on;
    if (!m_sound)
        return;
    if (on)
    {
        m_sound->SetVolume(1.0f);
        m_sound->Play(true);
    }
    else
    {
        m_sound->StopAndRewind();
    }
}

void kxCarHorn::OnButtons(bool horn, bool siren)
{
    (void)siren;
    Sound(horn);
}

void kxCarCop::OnButtons(bool horn, bool siren)
{
    Sound(horn || siren);
}
