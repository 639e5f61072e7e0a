/*
 * Lends rocks to cars and takes them back. Mount gets a rock from the free list or makes one, puts
 * it in the car's scene and hands it over; Attach with no car reverses this. m_pool owns the
 * rocks, while m_made lists them so that the destructor can find those still on cars.
 */
#include "vehicles/weapons/CarRock.h"

#include "engine/scene/FrameMessages.h"
#include "engine/scene/Scene.h"
#include "engine/sound/Audio.h"
#include "engine/sound/VolumeGroup.h"
#include "vehicles/Car.h"

void (*kxCarRock::onRockMounted)(kxCar& car) = nullptr;

kxCarRock::kxCarRock(kxAudio* audio, kxVolumeGroup* effectsGroup, kxCarRockPool* pool)
    : m_audio(audio), m_effectsGroup(effectsGroup), m_pool(pool)
{
}

void kxCarRock::FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
{
    map.On<&EmptyHandler>(kxRender_Type());
}

void kxCarRock::Attach(kxCar* car, bool sameType)
{
    kxCarSpecialImpl::Attach(car, sameType);
    m_on = 0;
    m_value = kFullValue;
    if (!car)
    {
        if (kxScene* scene = GetScene())
            scene->RemoveEntity(this);
        // The rock leaves its scene first, because once released it can be taken and added to a
        // scene again.
        if (m_pool)
            m_pool->Release(this);
        return;
    }
    // Leaving here skips the onRockMounted call as well as the sound.
    if (sameType && quietRearm != 0)
        return;
    if (m_audio)
    {
        const float volume = m_effectsGroup ? m_effectsGroup->GetVolume() : 1.0f;
        m_audio->PlaySound3D(kxString("Rock.WAV"), car->GetPosition(), 100.0f, 250.0f, volume, nullptr);
    }
    if (onRockMounted)
        onRockMounted(*car);
}

kxCarRockPool::~kxCarRockPool()
{
    // No car may keep pointing at a rock about to go.
    for (kxCarRock* rock : m_made)
        if (kxCar* car = rock->GetCar(); car && car->GetSpecial() == rock)
            car->SetSpecial(nullptr);
}

kxCarRock* kxCarRockPool::Take()
{
    if (kxCarRock* rock = m_pool.TakeFree())
        return rock;
    kxCarRock* rock = m_pool.Adopt(std::make_unique<kxCarRock>(m_audio, m_effectsGroup, this));
    m_made.push_back(rock);
    return rock;
}

kxCarRock* kxCarRockPool::Mount(kxCar& car, uint8_t quietRearm, int32_t id)
{
    kxScene* scene = car.GetScene();
    if (!scene)
        return nullptr;
    kxCarRock* rock = Take();
    // Stored before SetSpecial, since Attach reads the flag to choose between sound and silence.
    rock->quietRearm = quietRearm;
    const bool added = id != 0 ? scene->AddEntityWithId(rock, id) : scene->AddEntity(rock);
    if (!added)
    {
        // The car has not seen this rock yet, so it goes straight back without a detach.
        Release(rock);
        return nullptr;
    }
    car.SetSpecial(rock);
    return rock;
}
