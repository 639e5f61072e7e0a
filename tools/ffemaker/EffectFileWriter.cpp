/*
 * Lays out effect descriptions as nested RIFF chunks in memory, then saves the bytes in one write.
 * BuildEffectFile opens the outer chunk, has WriteEffect append one list per effect to the same
 * builder, and closes the outer chunk last. Each size is first written as zero and filled in once
 * the content is known, so an inner chunk must be closed before the one around it.
 */
#include "tools/ffemaker/EffectFileWriter.h"

#include <cstring>
#include <fstream>

namespace
{
class RiffBuilder
{
public:
    void Tag(const char* tag) { bytes.insert(bytes.end(), tag, tag + 4); }

    // RIFF numbers have their lowest byte first. Shifting gives that on any host: 0x12345678
    // becomes 78 56 34 12.
    void U32(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }

    // Starts a chunk and returns where its size goes.
    size_t Open(const char* tag)
    {
        Tag(tag);
        // An index stays valid when later appends make the vector reallocate; a pointer would not.
        const size_t at = bytes.size();
        U32(0);
        return at;
    }

    // Fills in the size and pads the chunk to an even length.
    void Close(size_t sizeAt)
    {
        const uint32_t size = static_cast<uint32_t>(bytes.size() - sizeAt - 4);
        for (int i = 0; i < 4; ++i)
            bytes[sizeAt + static_cast<size_t>(i)] = static_cast<uint8_t>(size >> (8 * i));
        // The pad byte is left out of this chunk's own size but counts in the enclosing one. The
        // name "Boost rumble" with its zero records 13 and takes 14 bytes.
        if (size & 1u)
            bytes.push_back(0);
    }

    std::vector<uint8_t> bytes;
};

void WriteEffect(RiffBuilder& out, const kxEffectDescription& effect)
{
    const size_t list = out.Open("LIST");
    out.Tag("efct");

    const size_t id = out.Open("id  ");
    const kxEffectGuid guid = EffectKindGuid(effect.kind);
    out.bytes.insert(out.bytes.end(), guid.begin(), guid.end());
    out.Close(id);

    const size_t name = out.Open("name");
    const std::string narrow = effect.name.ToNarrow();
    out.bytes.insert(out.bytes.end(), narrow.begin(), narrow.end());
    out.bytes.push_back(0);
    out.Close(name);

    const size_t data = out.Open("data");
    // The seventh value is the number of entries that the "dirn" chunk below holds, so both come
    // from the same vector.
    for (uint32_t value :
         {effect.flags, effect.duration, effect.samplePeriod, effect.gain, effect.triggerButton,
          effect.triggerRepeatInterval, static_cast<uint32_t>(effect.directions.size()), effect.startDelay})
        out.U32(value);
    out.Close(data);

    const size_t directions = out.Open("dirn");
    for (int32_t value : effect.directions)
        out.U32(static_cast<uint32_t>(value));
    out.Close(directions);

    if (effect.hasEnvelope)
    {
        const size_t envelope = out.Open("envl");
        out.U32(effect.envelope.attackLevel);
        out.U32(effect.envelope.attackTime);
        out.U32(effect.envelope.fadeLevel);
        out.U32(effect.envelope.fadeTime);
        out.Close(envelope);
    }

    const size_t parameters = out.Open("prms");
    for (int32_t value : effect.parameters)
        out.U32(static_cast<uint32_t>(value));
    out.Close(parameters);

    out.Close(list);
}
} // namespace

std::vector<uint8_t> BuildEffectFile(const std::vector<kxEffectDescription>& effects)
{
    RiffBuilder out;
    const size_t form = out.Open("RIFF");
    out.Tag("FORC");
    for (const kxEffectDescription& effect : effects)
        WriteEffect(out, effect);
    out.Close(form);
    // A member is not moved implicitly on return, so the move saves copying the whole file.
    return std::move(out.bytes);
}

bool WriteEffectFile(const std::string& path, const std::vector<kxEffectDescription>& effects)
{
    const std::vector<uint8_t> bytes = BuildEffectFile(effects);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        return false;
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}
