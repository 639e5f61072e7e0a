// Force-feedback effect files (".FFE") and the effect object that plays them on a joystick.
//
// The vehicle code asks the input device for effects by file name ("Misc\SteerSpring.FFE");
// kxInput::CreateForceEffect reads the file here and creates every effect on the joystick's
// haptic device (kxHapticDevice, implemented over SDL in engine/platform/). tools/ffemaker writes
// the files. The path is taken relative to the working directory, not through the file sources.
//
// The file is a RIFF form, all numbers little-endian, every chunk padded to an even size:
//   "RIFF" size "FORC"
//     "LIST" size "efct"                   one list per effect, in play order
//       "id  " 16 bytes                    the effect type (the DirectInput effect GUID)
//       "name" Windows-1252 text, 0-ended  the author's name of the effect
//       "data" 8 uint32                    flags, duration, sample period, gain, trigger button,
//                                          trigger repeat interval, axis count, start delay
//       "dirn" axis count int32            the direction, one value per axis
//       "envl" 4 uint32 (optional)         attack level, attack time, fade level, fade time
//       "prms" int32 values                the type-specific parameters (kxEffectDescription)
// Unknown chunks are skipped. Units are DirectInput's: levels and coefficients -10000..10000,
// gains and saturations 0..10000, times in microseconds (duration 0xFFFFFFFF = infinite),
// polar directions and phases in hundredths of a degree.
//
// The one thing to know: a damaged file (a size running past its container, a missing chunk, a
// parameter list of the wrong length) logs "<path> contains errors" and yields no effects at all;
// effects of a type the device cannot play are skipped one by one.
#pragma once

#include "engine/core/String.h"
#include "engine/input/Input.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

enum class kxEffectKind : int32_t
{
    Constant,
    Ramp,
    Square,
    Sine,
    Triangle,
    SawtoothUp,
    SawtoothDown,
    Spring,
    Damper,
    Inertia,
    Friction,
};

// The type GUID stored in the "id  " chunk for each kind.
using kxEffectGuid = std::array<uint8_t, 16>;
kxEffectGuid EffectKindGuid(kxEffectKind kind);
// False for a GUID that names no kind this engine plays (custom forces, say).
bool EffectKindFromGuid(const kxEffectGuid& guid, kxEffectKind& kind);
bool IsPeriodicEffect(kxEffectKind kind);
bool IsConditionEffect(kxEffectKind kind);

// Flags of the "data" chunk (the coordinate system of the direction values).
namespace kxEffectFlags
{
constexpr uint32_t Cartesian = 0x10;
constexpr uint32_t Polar = 0x20;
constexpr uint32_t Spherical = 0x40;
}

constexpr uint32_t kxEffectInfinite = 0xFFFFFFFFu;
constexpr uint32_t kxEffectNoButton = 0xFFFFFFFFu;

struct kxEffectEnvelope
{
    uint32_t attackLevel = 0;
    uint32_t attackTime = 0;
    uint32_t fadeLevel = 0;
    uint32_t fadeTime = 0;
};

// One effect of a file. `parameters` holds the type-specific values in file order:
//   constant   {magnitude}
//   ramp       {start, end}
//   periodic   {magnitude, offset, phase, period (microseconds)}
//   condition  {offset, positive coefficient, negative coefficient, positive saturation,
//               negative saturation, dead band} once, or once per axis
// so the first value is the one SetMagnitude replaces.
struct kxEffectDescription
{
    kxEffectKind kind = kxEffectKind::Constant;
    kxString name;
    uint32_t flags = kxEffectFlags::Cartesian;
    uint32_t duration = kxEffectInfinite;
    uint32_t samplePeriod = 0;
    uint32_t gain = 10000;
    uint32_t triggerButton = kxEffectNoButton;
    uint32_t triggerRepeatInterval = 0;
    uint32_t startDelay = 0;
    std::vector<int32_t> directions;
    bool hasEnvelope = false;
    kxEffectEnvelope envelope;
    std::vector<int32_t> parameters;
};

constexpr int kxConditionValues = 6;
// Sane upper bounds for what a file may hold.
constexpr uint32_t kxMaxEffectAxes = 8;
constexpr size_t kxMaxEffectsPerFile = 64;

// Parses a whole file image. On damage logs "<name> contains errors", clears effects and
// returns false. Effects of unknown type are left out without failing the file.
bool ParseForceEffectFile(const uint8_t* bytes, size_t size, const kxString& nameForLog,
                          std::vector<kxEffectDescription>& effects);
// Reads the file at a working-directory-relative path (backslashes, any case). A missing or
// unreadable file logs "<path> could not be read" and returns false.
bool ReadForceEffectFile(const kxString& path, std::vector<kxEffectDescription>& effects);

// A joystick's force-feedback motor, as the effect object drives it. Handles are the device's own.
class kxHapticDevice
{
public:
    virtual ~kxHapticDevice() = default;
    // A new effect on the device, or -1 when the device cannot play it.
    virtual int CreateEffect(const kxEffectDescription& effect) = 0;
    // Replaces the effect's parameters; a playing effect goes on with the new ones.
    virtual bool UpdateEffect(int handle, const kxEffectDescription& effect) = 0;
    // Starts (or restarts) the effect; iterations 0 = until stopped.
    virtual bool RunEffect(int handle, uint32_t iterations) = 0;
    virtual void StopEffect(int handle) = 0;
    virtual void DestroyEffect(int handle) = 0;
};

// kxForceEffect over a haptic device: every effect of one file. Without a device (invalid
// joystick index, no force feedback) it holds nothing and every operation does nothing. Shares
// the device, so it stays valid when the input device re-initialises.
class kxHapticForceEffect : public kxForceEffect
{
public:
    // Reads the file and creates each effect on the device (effects the device refuses are
    // skipped). A null device reads nothing.
    kxHapticForceEffect(std::shared_ptr<kxHapticDevice> device, const kxString& fileName);
    // The same from descriptions already read.
    kxHapticForceEffect(std::shared_ptr<kxHapticDevice> device, std::vector<kxEffectDescription> effects);
    // Stops and destroys every effect.
    ~kxHapticForceEffect() override;

    void Start() override;
    void Stop() override;
    void SetMagnitude(float value, bool keep) override;
    void SetGain(float value, bool keep) override;

    int EffectCount() const { return static_cast<int>(m_effects.size()); }
    bool IsPlaying() const { return m_playing; }
    float GetGain() const { return m_gain; }
    float GetMagnitude() const { return m_magnitude; }
    const kxEffectDescription& GetEffect(int index) const { return m_effects[static_cast<size_t>(index)].description; }

private:
    struct Effect
    {
        kxEffectDescription description;
        int handle = -1;
    };

    void CreateEffects(std::vector<kxEffectDescription> effects);
    void Apply(Effect& effect, bool keep);

    std::shared_ptr<kxHapticDevice> m_device;
    std::vector<Effect> m_effects;
    bool m_playing = false;
    float m_gain = 10.0f;
    float m_magnitude = 10.0f;
};
