// kxCarHorn and kxCarCop: the horn or siren every car carries, an entity of the car's scene
// with its own looping sound ("Vehicles\<name>\Horn.wav"). A car whose description has
// COP_RED or COP_BLUE markers gets the siren (kxCarCop), any other the horn.
//
// The car makes it once, when it first enters a scene, adds it to that scene each time it
// enters and takes it out each time it leaves (vehicles/Car.h); the driver's horn and siren
// buttons reach it through OnButtons.
//
// The one thing to know: the car owns it. It never deletes itself through its scene; it only
// leaves the scene with the car and is deleted with the car.
#pragma once

#include "engine/sound/SoundChannelOwner.h"
#include "vehicles/weapons/CarSpecial.h"

class kxCarHorn : public kxCarSpecial
{
    KX_ENTITY_CLASS(kxCarHorn, kxCarSpecial)
public:
    explicit kxCarHorn(kxSoundChannelPtr sound);
    ~kxCarHorn() override;

    virtual bool IsSiren() const { return false; }
    // horn: the horn button is down; siren: the siren switch is on.
    void OnButtons(bool horn, bool siren) override;
    bool IsSounding() const { return m_sounding; }

protected:
    void Sound(bool on);

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
    void OnSceneDel();

    kxSoundChannelPtr m_sound;
    bool m_sounding = false;
};

class kxCarCop : public kxCarHorn
{
    KX_ENTITY_CLASS(kxCarCop, kxCarHorn)
public:
    using kxCarHorn::kxCarHorn;

    bool IsSiren() const override { return true; }
    // The siren keeps sounding while its switch is on; the horn button sounds it too.
    void OnButtons(bool horn, bool siren) override;
};
