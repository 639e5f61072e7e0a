// kxSDLHaptics: a joystick's force-feedback motor over SDL haptics, and the mapping of effect
// descriptions (engine/input/ForceEffect.h) to SDL haptic effects.
//
// DirectInput units become SDL's: levels -10000..10000 to -32767..32767, saturations and dead
// bands 0..10000 to 0..65535, microseconds to milliseconds (infinite stays infinite). SDL's gain is
// one value for the whole device, so each effect's own gain scales its levels instead. Square waves
// play as sine waves (SDL 2 has no square wave); trigger buttons are not used.
#pragma once

#include "engine/input/ForceEffect.h"

#include <SDL_haptic.h>

// The SDL effect for a description; false for a kind SDL cannot express.
bool ToSDLHapticEffect(const kxEffectDescription& effect, SDL_HapticEffect& out);

class kxSDLHaptics : public kxHapticDevice
{
public:
    // Takes ownership of an opened haptic device.
    explicit kxSDLHaptics(SDL_Haptic* haptic);
    ~kxSDLHaptics() override;

    int CreateEffect(const kxEffectDescription& effect) override;
    bool UpdateEffect(int handle, const kxEffectDescription& effect) override;
    bool RunEffect(int handle, uint32_t iterations) override;
    void StopEffect(int handle) override;
    void DestroyEffect(int handle) override;

private:
    SDL_Haptic* m_haptic;
};
