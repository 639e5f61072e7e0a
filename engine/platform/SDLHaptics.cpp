/*
 * Translates effect descriptions into SDL haptic effects and plays them on one haptic device.
 * ToSDLHapticEffect picks the SDL structure for the kind and fills it through small helpers that
 * scale and clamp levels, amounts, times and directions. CreateEffect and UpdateEffect both
 * convert through it before they touch the device. The handle from CreateEffect is what the
 * update, run, stop and destroy calls take.
 */
#include "engine/platform/SDLHaptics.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace
{
// The gain as a fraction: 5000 gives 0.5, and values above 10000 count as 10000.
double GainFactor(uint32_t gain)
{
    return static_cast<double>(std::min<uint32_t>(gain, 10000)) / 10000.0;
}

// A signed DirectInput level (-10000..10000) times the gain, in SDL units.
Sint16 Level(int32_t value, double gain)
{
    // For example, -5000 at gain 0.5 gives -8191.75, stored as -8191. The clamp comes before the
    // cast because a double outside the range of Sint16 has no defined conversion.
    const double scaled = static_cast<double>(value) * gain * 32767.0 / 10000.0;
    return static_cast<Sint16>(std::clamp(scaled, -32767.0, 32767.0));
}

// An unsigned DirectInput amount (0..10000) in 0..limit.
Uint16 Amount(uint32_t value, double limit)
{
    // With limit 65535, 5000 gives 32767.5, stored as 32767. The limit must itself fit in 16 bits.
    const double scaled = static_cast<double>(value) * limit / 10000.0;
    return static_cast<Uint16>(std::clamp(scaled, 0.0, limit));
}

Uint32 Milliseconds(uint32_t microseconds)
{
    // Tested before the division, which would turn the infinite marker into an ordinary finite
    // length. Other times lose their fraction: 1500 microseconds become 1 millisecond.
    if (microseconds == kxEffectInfinite)
        return SDL_HAPTIC_INFINITY;
    return microseconds / 1000u;
}

Uint16 ShortMilliseconds(uint32_t microseconds)
{
    // SDL keeps delays, periods and envelope times in 16 bits, so longer ones stop at 65535 ms:
    // 70,000,000 microseconds would be 70000 ms and become 65535, where a bare cast would wrap to
    // 4464.
    return static_cast<Uint16>(std::min<uint32_t>(microseconds / 1000u, 0xFFFFu));
}

// The flags choose the coordinate system, polar before spherical, with cartesian when neither is
// set. Direction values pass through unscaled, and components the effect doesn't give stay 0 from
// the memset.
SDL_HapticDirection Direction(const kxEffectDescription& effect)
{
    SDL_HapticDirection direction;
    std::memset(&direction, 0, sizeof(direction));
    const size_t count = effect.directions.size();
    if (effect.flags & kxEffectFlags::Polar)
    {
        direction.type = SDL_HAPTIC_POLAR;
        if (count > 0)
            direction.dir[0] = effect.directions[0];
    }
    else if (effect.flags & kxEffectFlags::Spherical)
    {
        direction.type = SDL_HAPTIC_SPHERICAL;
        for (size_t i = 0; i < std::min<size_t>(count, 2); ++i)
            direction.dir[i] = effect.directions[i];
    }
    else
    {
        direction.type = SDL_HAPTIC_CARTESIAN;
        for (size_t i = 0; i < std::min<size_t>(count, 3); ++i)
            direction.dir[i] = effect.directions[i];
        // A one-axis effect often carries no direction at all: it pushes along the first axis.
        if (direction.dir[0] == 0 && direction.dir[1] == 0 && direction.dir[2] == 0)
            direction.dir[0] = 1;
    }
    return direction;
}

// A template because SDL's constant, ramp and periodic structures share these field names but no
// common base. The levels take the effect's gain as the main level does: attack level 10000 at
// gain 0.5 becomes 16383. Without an envelope the fields keep the zeros the caller set.
template <typename Effect>
void Envelope(const kxEffectDescription& effect, double gain, Effect& out)
{
    if (!effect.hasEnvelope)
        return;
    out.attack_length = ShortMilliseconds(effect.envelope.attackTime);
    out.attack_level = Amount(effect.envelope.attackLevel, 32767.0 * gain);
    out.fade_length = ShortMilliseconds(effect.envelope.fadeTime);
    out.fade_level = Amount(effect.envelope.fadeLevel, 32767.0 * gain);
}

Uint16 PeriodicType(kxEffectKind kind)
{
    switch (kind)
    {
    case kxEffectKind::Triangle:
        return SDL_HAPTIC_TRIANGLE;
    case kxEffectKind::SawtoothUp:
        return SDL_HAPTIC_SAWTOOTHUP;
    case kxEffectKind::SawtoothDown:
        return SDL_HAPTIC_SAWTOOTHDOWN;
    default:
        return SDL_HAPTIC_SINE;
    }
}

// Called only for kinds IsConditionEffect accepts; one without a case here becomes a spring.
Uint16 ConditionType(kxEffectKind kind)
{
    switch (kind)
    {
    case kxEffectKind::Damper:
        return SDL_HAPTIC_DAMPER;
    case kxEffectKind::Inertia:
        return SDL_HAPTIC_INERTIA;
    case kxEffectKind::Friction:
        return SDL_HAPTIC_FRICTION;
    default:
        return SDL_HAPTIC_SPRING;
    }
}
} // namespace

// Each branch checks the parameter count before it indexes, so a known kind with too few values
// falls through to false, just like an unknown kind. On false, out has been zeroed and holds no
// effect.
bool ToSDLHapticEffect(const kxEffectDescription& effect, SDL_HapticEffect& out)
{
    std::memset(&out, 0, sizeof(out));
    const double gain = GainFactor(effect.gain);
    const std::vector<int32_t>& values = effect.parameters;

    if (effect.kind == kxEffectKind::Constant && values.size() >= 1)
    {
        SDL_HapticConstant& constant = out.constant;
        constant.type = SDL_HAPTIC_CONSTANT;
        constant.direction = Direction(effect);
        constant.length = Milliseconds(effect.duration);
        constant.delay = ShortMilliseconds(effect.startDelay);
        constant.level = Level(values[0], gain);
        Envelope(effect, gain, constant);
        return true;
    }
    if (effect.kind == kxEffectKind::Ramp && values.size() >= 2)
    {
        SDL_HapticRamp& ramp = out.ramp;
        ramp.type = SDL_HAPTIC_RAMP;
        ramp.direction = Direction(effect);
        ramp.length = Milliseconds(effect.duration);
        ramp.delay = ShortMilliseconds(effect.startDelay);
        ramp.start = Level(values[0], gain);
        ramp.end = Level(values[1], gain);
        Envelope(effect, gain, ramp);
        return true;
    }
    if (IsPeriodicEffect(effect.kind) && values.size() >= 4)
    {
        SDL_HapticPeriodic& periodic = out.periodic;
        periodic.type = PeriodicType(effect.kind);
        periodic.direction = Direction(effect);
        periodic.length = Milliseconds(effect.duration);
        periodic.delay = ShortMilliseconds(effect.startDelay);
        periodic.magnitude = Level(values[0], gain);
        periodic.offset = Level(values[1], gain);
        // SDL counts the phase in hundredths of a degree. Values outside one turn are clamped, not
        // wrapped: 36000 becomes 35999.
        periodic.phase = static_cast<Uint16>(std::clamp(values[2], 0, 35999));
        // Negative periods become 0 before the unsigned cast; otherwise -1 would turn into the
        // longest period.
        periodic.period = ShortMilliseconds(static_cast<uint32_t>(std::max(values[3], 0)));
        Envelope(effect, gain, periodic);
        return true;
    }
    if (IsConditionEffect(effect.kind) && values.size() >= static_cast<size_t>(kxConditionValues))
    {
        SDL_HapticCondition& condition = out.condition;
        condition.type = ConditionType(effect.kind);
        condition.direction = Direction(effect);
        condition.length = Milliseconds(effect.duration);
        condition.delay = ShortMilliseconds(effect.startDelay);
        // Whole blocks only; leftover values are ignored. The size check above guarantees at least
        // one block. Two blocks fill axes 0 and 1 and leave axis 2 zero.
        const size_t blocks = values.size() / kxConditionValues;
        for (size_t axis = 0; axis < 3; ++axis)
        {
            // One block serves every axis; otherwise one block per axis, and none beyond them.
            if (blocks != 1 && axis >= blocks)
                break;
            const int32_t* block = values.data() + (blocks == 1 ? 0 : axis) * kxConditionValues;
            // The centre is a position, not a force, so the gain must not move it; only the two
            // coefficients are scaled by the gain.
            condition.center[axis] = Level(block[0], 1.0);
            condition.right_coeff[axis] = Level(block[1], gain);
            condition.left_coeff[axis] = Level(block[2], gain);
            condition.right_sat[axis] = Amount(static_cast<uint32_t>(std::max(block[3], 0)), 65535.0);
            condition.left_sat[axis] = Amount(static_cast<uint32_t>(std::max(block[4], 0)), 65535.0);
            condition.deadband[axis] = Amount(static_cast<uint32_t>(std::max(block[5], 0)), 65535.0);
        }
        return true;
    }
    return false;
}

kxSDLHaptics::kxSDLHaptics(SDL_Haptic* haptic) : m_haptic(haptic)
{
    // Effects carry their own gain; the device-wide one stays full.
    if (SDL_HapticQuery(m_haptic) & SDL_HAPTIC_GAIN)
        SDL_HapticSetGain(m_haptic, 100);
}

kxSDLHaptics::~kxSDLHaptics()
{
    // Closing the device also destroys the effects still loaded on it, so their handles end here.
    SDL_HapticClose(m_haptic);
}

int kxSDLHaptics::CreateEffect(const kxEffectDescription& effect)
{
    SDL_HapticEffect sdlEffect;
    // SDL effect types are single bits in the same mask the query returns, so a kind this device
    // lacks is refused before any upload.
    if (!ToSDLHapticEffect(effect, sdlEffect) || !(SDL_HapticQuery(m_haptic) & sdlEffect.type))
        return -1;
    return std::max(SDL_HapticNewEffect(m_haptic, &sdlEffect), -1);
}

bool kxSDLHaptics::UpdateEffect(int handle, const kxEffectDescription& effect)
{
    SDL_HapticEffect sdlEffect;
    // A failed conversion never reaches SDL, so the loaded effect stays as it was. SDL also
    // refuses an update that changes the effect's type.
    return ToSDLHapticEffect(effect, sdlEffect) && SDL_HapticUpdateEffect(m_haptic, handle, &sdlEffect) == 0;
}

bool kxSDLHaptics::RunEffect(int handle, uint32_t iterations)
{
    // An iteration count of 0 means repeat without end.
    return SDL_HapticRunEffect(m_haptic, handle, iterations == 0 ? SDL_HAPTIC_INFINITY : iterations) == 0;
}

void kxSDLHaptics::StopEffect(int handle)
{
    SDL_HapticStopEffect(m_haptic, handle);
}

void kxSDLHaptics::DestroyEffect(int handle)
{
    SDL_HapticDestroyEffect(m_haptic, handle);
}
