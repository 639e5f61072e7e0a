// kxCarRock: the rock, the pickup special a car gets from rock bonuses, the give-item node and
// the ROCK console command; and kxCarRockPool, its free list.
//
// The pool hands out a released rock before making a new one (last released first), adds it to
// the car's scene under the id it is given and mounts it with kxCar::SetSpecial. A rock taken
// off its car (Attach with none) leaves its scene and goes back to the pool. Mounting plays
// "Rock.WAV" at the car unless the giver asked for quiet (the re-arm flag) and the car already
// carried a rock; switching it on (TurnOn) spends its value.
//
// The one thing to know: the pool owns every rock it ever made; a rock is never deleted during
// a game. Destroying the pool makes the cars that carry its rocks drop them first. Main thread
// only.
#pragma once

#include "effects/particles/EffectPool.h"
#include "vehicles/weapons/CarSpecial.h"
#include "world/game/GameServices.h"

#include <cstdint>
#include <vector>

class kxAudio;
class kxCarRockPool;
class kxVolumeGroup;

class kxCarRock : public kxCarSpecialImpl, public kxMountedWeapon
{
    KX_ENTITY_CLASS(kxCarRock, kxCarSpecialImpl)
public:
    static constexpr float kFullValue = 30.0f;

    kxCarRock(kxAudio* audio, kxVolumeGroup* effectsGroup, kxCarRockPool* pool);

    void Attach(kxCar* car, bool sameType) override;
    // The value is spent; the on flag stays clear.
    void TurnOn() override { m_value = 0.0f; }

    float GetValue() const { return m_value; }
    // kxMountedWeapon: the quiet re-arm flag, and a fresh start switches it on.
    void SetState(uint8_t state) override { quietRearm = state; }
    void Reset() override { SendOn(); }

    // 1 when the giver wants no pick-up sound for a car that already carried a rock.
    uint8_t quietRearm = 0;

    // Called whenever a rock is mounted with its pick-up sound (tests watch the quiet re-arm
    // rule through it); none by default.
    static void (*onRockMounted)(kxCar& car);

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);

    kxAudio* m_audio;
    kxVolumeGroup* m_effectsGroup;
    kxCarRockPool* m_pool;
    float m_value = kFullValue;
};

class kxCarRockPool
{
public:
    kxCarRockPool(kxAudio* audio = nullptr, kxVolumeGroup* effectsGroup = nullptr)
        : m_audio(audio), m_effectsGroup(effectsGroup)
    {
    }
    ~kxCarRockPool();
    kxCarRockPool(const kxCarRockPool&) = delete;
    kxCarRockPool& operator=(const kxCarRockPool&) = delete;

    // A released rock, or a new one.
    kxCarRock* Take();
    // Takes a rock, stores the flag, adds it to the car's scene under the id (a new id for 0)
    // and mounts it. None when the car is in no scene or the id is taken.
    kxCarRock* Mount(kxCar& car, uint8_t quietRearm, int32_t id);
    void Release(kxCarRock* rock) { m_pool.Release(rock); }

    int32_t FreeCount() const { return m_pool.FreeCount(); }
    int32_t Count() const { return m_pool.Count(); }

private:
    kxAudio* m_audio;
    kxVolumeGroup* m_effectsGroup;
    std::vector<kxCarRock*> m_made;
    kxEffectPool<kxCarRock> m_pool{kxPoolOrder::LastReleasedFirst};
};
