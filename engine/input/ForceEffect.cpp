/*
 * Turns force-feedback effect files, RIFF forms of type FORC, into effect descriptions and plays
 * them on a haptic device. ReadForceEffectFile loads the bytes, ParseForceEffectFile walks the
 * top-level chunks and ParseEffect decodes one efct list. A damaged effect rejects the whole file,
 * while one of an unknown kind is skipped. kxHapticForceEffect creates a device effect from each
 * description and keeps the accepted ones with their handles, so that a later change edits the
 * kept description and sends it again. Without a device the object stays empty and its calls do
 * nothing.
 */
#include "engine/input/ForceEffect.h"

#include "engine/core/Log.h"
#include "engine/files/PathResolver.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

namespace
{
// The DirectInput effect GUIDs {13541C20-8E33-11D0-9AD0-00A0C9A06E35} .. {..2A-..}: only the
// last byte of the first field differs between the kinds.
constexpr uint8_t kGuidTemplate[16] = {0x20, 0x1C, 0x54, 0x13, 0x33, 0x8E, 0xD0, 0x11,
                                       0x9A, 0xD0, 0x00, 0xA0, 0xC9, 0xA0, 0x6E, 0x35};
// Takes Friction as the highest kind: EffectKindFromGuid refuses every index from this count up.
constexpr int kKindCount = static_cast<int>(kxEffectKind::Friction) + 1;

// Largest effect file read: real ones are a few hundred bytes.
constexpr size_t kMaxFileSize = 1 << 20;

// Builds the value from little-endian bytes one at a time, so neither alignment nor the host's
// byte order matters: 10 27 00 00 gives 10000. The caller must have checked that four bytes are
// there.
uint32_t ReadU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

bool TagIs(const uint8_t* p, const char* tag)
{
    return std::memcmp(p, tag, 4) == 0;
}

// One RIFF chunk inside a byte range.
struct Chunk
{
    // Both pointers point into the caller's buffer, so a chunk is usable only as long as those
    // bytes live.
    const uint8_t* tag = nullptr;
    const uint8_t* body = nullptr;
    // The size as stored in the header, without the pad byte.
    uint32_t size = 0;
};

// Walks the chunks of [begin, end). Next() is false at the end and sets `damaged` when a
// chunk header or body runs past the end.
class ChunkReader
{
public:
    ChunkReader(const uint8_t* begin, const uint8_t* end) : m_pos(begin), m_end(end) {}

    bool Next(Chunk& chunk)
    {
        const size_t left = static_cast<size_t>(m_end - m_pos);
        if (left == 0)
            return false;
        if (left < 8)
        {
            damaged = true;
            return false;
        }
        chunk.tag = m_pos;
        chunk.size = ReadU32(m_pos + 4);
        chunk.body = m_pos + 8;
        // Compared with the bytes left instead of adding to the pointer first, so a huge size
        // cannot carry the position past the end.
        if (chunk.size > left - 8)
        {
            damaged = true;
            return false;
        }
        // RIFF bodies start on even offsets: a body of 5 bytes is followed by one pad byte, so the
        // step is 6. The minimum below accepts a last chunk whose pad byte is missing.
        const size_t padded = chunk.size + (chunk.size & 1u);
        m_pos = chunk.body + std::min<size_t>(padded, left - 8);
        return true;
    }

    // Next returns false both at a proper end and on damage, so callers must look at this after
    // their loop.
    bool damaged = false;

private:
    const uint8_t* m_pos;
    const uint8_t* m_end;
};

// For a condition effect this is the size of one block; ParseEffect applies its own rule for the
// number of blocks.
size_t ParameterCount(kxEffectKind kind)
{
    if (kind == kxEffectKind::Constant)
        return 1;
    if (kind == kxEffectKind::Ramp)
        return 2;
    if (IsPeriodicEffect(kind))
        return 4;
    return kxConditionValues;
}

enum class EffectResult
{
    Ok,
    UnknownKind,
    Damaged,
};

// The sub-chunks may come in any order, unknown ones are ignored and a repeated one replaces the
// earlier. Checks that need several chunks therefore wait until after the loop. On any result but
// Ok the effect may be partly filled and must be discarded.
EffectResult ParseEffect(const Chunk& list, kxEffectDescription& effect)
{
    // Skips the four-byte list type; the caller has checked that the list holds at least that
    // much.
    ChunkReader reader(list.body + 4, list.body + list.size);
    Chunk chunk;
    bool haveId = false, haveData = false, haveParameters = false, knownKind = false;
    uint32_t axisCount = 0;
    std::vector<int32_t> directions;
    while (reader.Next(chunk))
    {
        if (TagIs(chunk.tag, "id  "))
        {
            if (chunk.size != 16)
                return EffectResult::Damaged;
            kxEffectGuid guid;
            std::memcpy(guid.data(), chunk.body, 16);
            // An unknown kind is only remembered here, so damage found later in the same list
            // still rejects the file.
            knownKind = EffectKindFromGuid(guid, effect.kind);
            haveId = true;
        }
        else if (TagIs(chunk.tag, "name"))
        {
            const char* text = reinterpret_cast<const char*>(chunk.body);
            // Stops at the terminator or the chunk's end, so an unterminated name does not run
            // into the next chunk.
            const size_t length = strnlen(text, chunk.size);
            effect.name = WideFromNarrow(text, static_cast<int>(length));
        }
        else if (TagIs(chunk.tag, "data"))
        {
            // Eight 32-bit fields are read; a longer chunk is accepted and its extra bytes are
            // ignored.
            if (chunk.size < 32)
                return EffectResult::Damaged;
            effect.flags = ReadU32(chunk.body);
            effect.duration = ReadU32(chunk.body + 4);
            effect.samplePeriod = ReadU32(chunk.body + 8);
            effect.gain = ReadU32(chunk.body + 12);
            effect.triggerButton = ReadU32(chunk.body + 16);
            effect.triggerRepeatInterval = ReadU32(chunk.body + 20);
            axisCount = ReadU32(chunk.body + 24);
            effect.startDelay = ReadU32(chunk.body + 28);
            if (axisCount > kxMaxEffectAxes)
                return EffectResult::Damaged;
            haveData = true;
        }
        else if (TagIs(chunk.tag, "dirn"))
        {
            if (chunk.size % 4 != 0 || chunk.size / 4 > kxMaxEffectAxes)
                return EffectResult::Damaged;
            directions.clear();
            for (uint32_t i = 0; i < chunk.size / 4; ++i)
                directions.push_back(static_cast<int32_t>(ReadU32(chunk.body + 4 * i)));
        }
        else if (TagIs(chunk.tag, "envl"))
        {
            if (chunk.size < 16)
                return EffectResult::Damaged;
            effect.hasEnvelope = true;
            effect.envelope = {ReadU32(chunk.body), ReadU32(chunk.body + 4), ReadU32(chunk.body + 8),
                               ReadU32(chunk.body + 12)};
        }
        else if (TagIs(chunk.tag, "prms"))
        {
            // Only an upper limit, because the id chunk that decides the exact count may still
            // follow.
            if (chunk.size % 4 != 0 || chunk.size / 4 > kxConditionValues * kxMaxEffectAxes)
                return EffectResult::Damaged;
            effect.parameters.clear();
            for (uint32_t i = 0; i < chunk.size / 4; ++i)
                effect.parameters.push_back(static_cast<int32_t>(ReadU32(chunk.body + 4 * i)));
            haveParameters = true;
        }
    }
    // A missing direction chunk passes only when the data chunk gives zero axes. The envelope and
    // the name are optional.
    if (reader.damaged || !haveId || !haveData || !haveParameters || directions.size() != axisCount)
        return EffectResult::Damaged;
    effect.directions = std::move(directions);
    // Must come before the count checks, since an unknown kind has no expected parameter count.
    if (!knownKind)
        return EffectResult::UnknownKind;

    const size_t count = effect.parameters.size();
    const size_t expected = ParameterCount(effect.kind);
    if (IsConditionEffect(effect.kind))
    {
        // A condition has either one block shared by its axes or one block per axis: with two
        // axes, one or two blocks pass and three fail.
        const size_t blocks = count / kxConditionValues;
        if (count % kxConditionValues != 0 || blocks == 0 || (blocks != 1 && blocks != axisCount))
            return EffectResult::Damaged;
    }
    else if (count != expected)
    {
        return EffectResult::Damaged;
    }
    return EffectResult::Ok;
}

// NaN is caught first because clamp would pass it through and converting it to an integer is
// undefined. The limits must fit in 32 bits.
int32_t ClampToInt(double value, double low, double high)
{
    if (std::isnan(value))
        return 0;
    return static_cast<int32_t>(std::clamp(value, low, high));
}
} // namespace

kxEffectGuid EffectKindGuid(kxEffectKind kind)
{
    kxEffectGuid guid;
    std::memcpy(guid.data(), kGuidTemplate, 16);
    guid[0] = static_cast<uint8_t>(kGuidTemplate[0] + static_cast<int>(kind));
    return guid;
}

bool EffectKindFromGuid(const kxEffectGuid& guid, kxEffectKind& kind)
{
    // The fifteen fixed bytes must match before the first byte can be read as a kind: 0x22 gives
    // index 2, while 0x1F gives -1 and is refused.
    if (std::memcmp(guid.data() + 1, kGuidTemplate + 1, 15) != 0)
        return false;
    const int index = guid[0] - kGuidTemplate[0];
    if (index < 0 || index >= kKindCount)
        return false;
    kind = static_cast<kxEffectKind>(index);
    return true;
}

// Relies on the periodic kinds standing together in the enum, from Square to SawtoothDown.
bool IsPeriodicEffect(kxEffectKind kind)
{
    return kind >= kxEffectKind::Square && kind <= kxEffectKind::SawtoothDown;
}

bool IsConditionEffect(kxEffectKind kind)
{
    return kind >= kxEffectKind::Spring && kind <= kxEffectKind::Friction;
}

// On failure the list is left empty, never half filled. Success can also give an empty list, when
// the form holds no effect of a known kind.
bool ParseForceEffectFile(const uint8_t* bytes, size_t size, const kxString& nameForLog,
                          std::vector<kxEffectDescription>& effects)
{
    effects.clear();
    auto fail = [&]() {
        effects.clear();
        kxLog::Warning("%s contains errors", nameForLog);
        return false;
    };
    if (size < 12 || !TagIs(bytes, "RIFF") || !TagIs(bytes + 8, "FORC"))
        return fail();
    // The form size counts the four-byte FORC type, so 4 is an empty form. Bytes after the form's
    // end are ignored.
    const uint32_t formSize = ReadU32(bytes + 4);
    if (formSize < 4 || formSize > size - 8)
        return fail();

    ChunkReader reader(bytes + 12, bytes + 8 + formSize);
    Chunk chunk;
    while (reader.Next(chunk))
    {
        if (!TagIs(chunk.tag, "LIST"))
            continue;
        if (chunk.size < 4)
            return fail();
        if (!TagIs(chunk.body, "efct"))
            continue;
        kxEffectDescription effect;
        const EffectResult result = ParseEffect(chunk, effect);
        if (result == EffectResult::Damaged)
            return fail();
        if (result == EffectResult::UnknownKind)
            continue;
        // Skipped effects do not count towards the limit; one known effect too many rejects the
        // file instead of being cut off.
        if (effects.size() >= kxMaxEffectsPerFile)
            return fail();
        effects.push_back(std::move(effect));
    }
    if (reader.damaged)
        return fail();
    return true;
}

bool ReadForceEffectFile(const kxString& path, std::vector<kxEffectDescription>& effects)
{
    effects.clear();
    const std::string real = kxPathResolver(".").ResolveExisting(path.ToUtf8());
    std::ifstream file;
    if (!real.empty())
        file.open(real, std::ios::binary);
    if (!file.is_open())
    {
        kxLog::Warning("%s could not be read", path);
        return false;
    }
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    // tellg gives -1 on failure, and the limit is checked before the buffer is allocated.
    if (size < 0 || static_cast<uint64_t>(size) > kMaxFileSize)
    {
        kxLog::Warning("%s contains errors", path);
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    file.seekg(0, std::ios::beg);
    // An empty file skips the read and is rejected by the parser, which needs at least 12 bytes.
    if (!bytes.empty() && !file.read(reinterpret_cast<char*>(bytes.data()), size))
    {
        kxLog::Warning("%s could not be read", path);
        return false;
    }
    return ParseForceEffectFile(bytes.data(), bytes.size(), path, effects);
}

kxHapticForceEffect::kxHapticForceEffect(std::shared_ptr<kxHapticDevice> device, const kxString& fileName)
    : m_device(std::move(device))
{
    if (!m_device)
        return;
    std::vector<kxEffectDescription> effects;
    // The result is not needed: a file that fails leaves the list empty, and the object then
    // simply has no effects.
    ReadForceEffectFile(fileName, effects);
    CreateEffects(std::move(effects));
}

kxHapticForceEffect::kxHapticForceEffect(std::shared_ptr<kxHapticDevice> device,
                                         std::vector<kxEffectDescription> effects)
    : m_device(std::move(device))
{
    if (m_device)
        CreateEffects(std::move(effects));
}

void kxHapticForceEffect::CreateEffects(std::vector<kxEffectDescription> effects)
{
    for (kxEffectDescription& description : effects)
    {
        const int handle = m_device->CreateEffect(description);
        // A negative handle means the device did not take the effect, so m_effects holds only
        // handles that can be run, updated and destroyed.
        if (handle < 0)
            continue;
        m_effects.push_back({std::move(description), handle});
    }
}

// Without a device m_effects is empty, so the null pointer is not touched.
kxHapticForceEffect::~kxHapticForceEffect()
{
    for (Effect& effect : m_effects)
    {
        m_device->StopEffect(effect.handle);
        m_device->DestroyEffect(effect.handle);
    }
}

// A second call does nothing until Stop, even if the effects have meanwhile ended by themselves.
void kxHapticForceEffect::Start()
{
    if (!m_device || m_playing)
        return;
    m_playing = true;
    for (Effect& effect : m_effects)
        m_device->RunEffect(effect.handle, 0);
}

void kxHapticForceEffect::Stop()
{
    if (!m_device || !m_playing)
        return;
    m_playing = false;
    for (Effect& effect : m_effects)
        m_device->StopEffect(effect.handle);
}

void kxHapticForceEffect::SetMagnitude(float value, bool keep)
{
    if (!m_device)
        return;
    m_magnitude = value;
    // 0.5 becomes 5000 and -0.25 becomes -2500; 1.5 is limited to 10000. m_magnitude keeps the
    // value as given.
    const int32_t level = ClampToInt(static_cast<double>(value) * 10000.0, -10000.0, 10000.0);
    for (Effect& effect : m_effects)
    {
        if (!effect.description.parameters.empty())
            effect.description.parameters[0] = level;
        Apply(effect, keep);
    }
}

void kxHapticForceEffect::SetGain(float value, bool keep)
{
    if (!m_device)
        return;
    m_gain = value;
    // Unlike the magnitude, a gain has no negative side, so -0.5 becomes 0. The result replaces
    // the gain read from the file and does not scale it.
    const int32_t gain = ClampToInt(static_cast<double>(value) * 10000.0, 0.0, 10000.0);
    for (Effect& effect : m_effects)
    {
        effect.description.gain = static_cast<uint32_t>(gain);
        Apply(effect, keep);
    }
}

void kxHapticForceEffect::Apply(Effect& effect, bool keep)
{
    m_device->UpdateEffect(effect.handle, effect.description);
    // Without keep the new parameters start the effect again from its beginning, once.
    if (!keep)
        m_device->RunEffect(effect.handle, 1);
}
