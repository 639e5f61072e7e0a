// kxCarHorn and kxCarCop: the horn-slot special every car carries, an entity of the car's scene
// with its own 3-D looping sound ("Vehicles\<name>\Horn.wav"). A car whose description has
// COP_RED or COP_BLUE markers gets the siren (kxCarCop) with a rotating halo at each marker,
// any other the horn.
//
// The car makes it once, when it first enters a scene (MakeHornSpecial), adds it to that scene
// each time it enters and takes it out each time it leaves (vehicles/Car.h); the driver's horn
// key reaches it through OnButtons: the horn sounds while the key is held, each press of the
// key switches the siren on or off. Either goes on and off only through SendOn/SendOff
// (vehicles/weapons/CarSpecial.h), so the peers hear the same.
//
// The one thing to know: the car owns it. It never deletes itself through its scene; it only
// leaves the scene with the car and is deleted with the car, and its sound and halos go with it.
#pragma once

#include "engine/math/Math.h"
#include "engine/sound/SoundChannelOwner.h"
#include "vehicles/weapons/CarSpecial.h"

#include <memory>
#include <vector>

class kxLightEffects;
class kxVehicleDesc;

class kxCarHorn : public kxCarSpecialImpl
{
    KX_ENTITY_CLASS(kxCarHorn, kxCarSpecialImpl)
public:
    // The horn is heard from 500 to 1000 units.
    static constexpr float kNearRange = 500.0f;
    static constexpr float kFarRange = 1000.0f;

    explicit kxCarHorn(kxSoundChannelPtr sound);
    ~kxCarHorn() override;

    virtual bool IsSiren() const { return false; }
    bool IsSounding() const { return IsOn(); }
    kxSoundChannel* GetSound() const { return m_sound.get(); }

    // Held and off: SendOn; not held and on: SendOff.
    void OnButtons(bool held, bool pressed) override;
    void TurnOn() override;
    void TurnOff() override;
    // The sound follows the car.
    virtual void OnUpdate(const float& dt);

protected:
    void FollowCar();

    kxSoundChannelPtr m_sound;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
};

// One rotating light of the siren, in the car's frame.
struct kxSirenHalo
{
    float phase = 0.0f;
    kxVector3 position;
    float size = 0.0f;
    bool red = true;
    // The world position and alpha it was last shown with (0: not shown this frame).
    kxVector3 worldPosition;
    float alpha = 0.0f;
};

class kxCarCop : public kxCarHorn
{
    KX_ENTITY_CLASS(kxCarCop, kxCarHorn)
public:
    // The siren is heard from 1000 to 2500 units.
    static constexpr float kNearRange = 1000.0f;
    static constexpr float kFarRange = 2500.0f;
    // The halo textures: colour 0 is red, any other blue.
    static constexpr const char* kRedHalo = "halo_copred.KXT";
    static constexpr const char* kBlueHalo = "halo_copblue.KXT";

    using kxCarHorn::kxCarHorn;

    bool IsSiren() const override { return true; }
    // Builds the halos from the description's siren lights; none takes the siren off.
    void Attach(kxCar* car, bool sameType) override;
    // Each press switches the siren.
    void OnButtons(bool held, bool pressed) override;
    // Starts the loop at a random point of the sound (the start when its length is unknown)
    // and sets every halo's phase from the same random number.
    void TurnOn() override;
    void OnUpdate(const float& dt) override;

    float GetIntensity() const { return m_intensity; }
    const std::vector<kxSirenHalo>& GetHalos() const { return m_halos; }
    // Where the halos are drawn; none draws nothing (headless, tests).
    void SetLightEffects(kxLightEffects* effects) { m_lightEffects = effects; }

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map);
    void ShowHalos();

    float m_intensity = 0.0f;
    std::vector<kxSirenHalo> m_halos;
    kxLightEffects* m_lightEffects = nullptr;
};

// The horn-slot special for the description: a siren when it has COP_RED or COP_BLUE markers,
// else a horn, each with its sound (none without audio).
std::unique_ptr<kxCarHorn> MakeHornSpecial(const kxVehicleDesc& desc, kxAudio* audio, kxVolumeGroup* effectsGroup);
