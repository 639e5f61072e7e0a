/*
 * Checks a WAV header once, in the constructor, and then serves the PCM data behind it as a byte
 * range. ReadHeader sets the start, size and format of that range only after every check has
 * passed, so a refused file changes none of them. Read moves m_position through the range and goes
 * back to its start through Seek while TakeAnotherPass allows it. The time methods derive seconds
 * from the same byte counts.
 */
#include "engine/sound/WavSource.h"

#include "engine/core/Log.h"
#include "engine/files/FileSource.h"
#include "engine/files/Stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Compares a four-byte tag one byte at a time, stopping at the first mismatch.
bool ReadTag(kxStream& stream, const char* tag)
{
    for (int i = 0; i < 4; ++i)
    {
        // A byte that doesn't match is consumed too, so the same place can't be tested for a
        // second tag; ReadHeader gives up after any mismatch.
        if (stream.ReadByte() != static_cast<uint8_t>(tag[i]))
            return false;
    }
    return true;
}
} // namespace

kxWavSource::kxWavSource(const kxString& path) : kxWavSource(path, OpenStream(path)) {}

kxWavSource::kxWavSource(const kxString& path, std::unique_ptr<kxStream> stream)
    : kxSoundSource(path), m_stream(std::move(stream))
{
    if (m_stream)
        ReadHeader();
}

kxWavSource::~kxWavSource() = default;

void kxWavSource::ReadHeader()
{
    kxStream& stream = *m_stream;
    if (!ReadTag(stream, "RIFF"))
    {
        kxLog::Print("%s is not an audiofile", m_name);
        return;
    }
    // The RIFF size is read only to step over it.
    stream.ReadInt32();
    if (!ReadTag(stream, "WAVE"))
    {
        kxLog::Print("%s is not a wave file", m_name);
        return;
    }
    if (!ReadTag(stream, "fmt "))
    {
        kxLog::Print("%s has no header", m_name);
        return;
    }
    // A longer format chunk would put extra bytes where the "data" tag is expected below.
    if (stream.ReadInt32() != 16)
    {
        kxLog::Print("%s has an invalid header", m_name);
        return;
    }
    kxSoundFormat format;
    format.formatTag = stream.ReadInt16();
    if (format.formatTag != 1)
    {
        kxLog::Print("%s doesn't have PCM encoding", m_name);
        return;
    }
    format.channels = stream.ReadInt16();
    format.rate = stream.ReadInt32();
    format.byteRate = stream.ReadInt32();
    format.blockAlign = stream.ReadInt16();
    format.bits = stream.ReadInt16();
    if (!ReadTag(stream, "data"))
    {
        kxLog::Print("%s has no data", m_name);
        return;
    }
    const int32_t declaredSize = stream.ReadInt32();
    // The header's own byte rate and block align are not trusted: they size the stream ring.
    if (!kxCompleteSoundFormat(format))
    {
        kxLog::Print("%s has an invalid header", m_name);
        return;
    }

    // With 1002 bytes left in the stream, a declared size of 5000 is cut to 1002 and, at a block
    // align of 4, to 1000, so the data ends on a whole sample frame. A negative declared size
    // becomes 0.
    m_dataStart = stream.Tell();
    const int32_t available = stream.GetSize() < 0 ? 0 : std::max(0, stream.GetSize() - m_dataStart);
    int32_t size = std::clamp(declaredSize, 0, available);
    size -= size % format.blockAlign;

    m_format = format;
    m_dataSize = size;
    m_position = 0;
    m_loopCount.store(1);
}

int32_t kxWavSource::Read(void* buffer, int32_t bytes)
{
    if (bytes <= 0)
        return 0;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    // Zeroing everything first turns the part that no data reaches into silence; the return value
    // counts only the bytes really read.
    std::memset(out, 0, static_cast<size_t>(bytes));

    int32_t total = 0;
    bool sinceRestartEmpty = false;
    for (;;)
    {
        // If 100 bytes are left and 250 are wanted, the first round copies 100 and, after a
        // restart, the next one asks for 150.
        const int32_t wanted = std::min(bytes - total, m_dataSize - m_position);
        if (wanted > 0)
        {
            const int32_t got = std::max(0, m_stream->Read(out + total, wanted));
            m_position += got;
            total += got;
            if (got > 0)
                sinceRestartEmpty = false;
        }
        if (total >= bytes)
            break;
        // A restart that delivered nothing (empty data) must not loop forever.
        if (sinceRestartEmpty || !TakeAnotherPass())
            break;
        Seek(0.0f);
        sinceRestartEmpty = true;
    }
    return total;
}

void kxWavSource::Seek(float seconds)
{
    double position = std::trunc(static_cast<double>(seconds) * m_format.byteRate);
    // Written as a negated comparison so that NaN ends up at 0 as well. The limit to m_dataSize
    // comes before the cast, which keeps a huge time from overflowing the integer.
    if (!(position > 0.0))
        position = 0.0;
    int32_t bytes = static_cast<int32_t>(std::min<double>(position, m_dataSize));
    // Landing inside a sample frame would swap channels or split samples: at a block align of 4,
    // byte 8821 becomes 8820.
    if (m_format.blockAlign > 0)
        bytes -= bytes % m_format.blockAlign;
    m_position = bytes;
    if (m_stream)
        m_stream->Seek(m_dataStart + m_position, 0);
}

float kxWavSource::GetTime()
{
    // The byte rate stays 0 without an accepted header, hence the guard. The time counts within
    // the current pass, since a restart sets m_position back to 0.
    return m_format.byteRate > 0 ? static_cast<float>(m_position) / static_cast<float>(m_format.byteRate) : 0.0f;
}

float kxWavSource::GetLength()
{
    return m_format.byteRate > 0 ? static_cast<float>(m_dataSize) / static_cast<float>(m_format.byteRate) : 0.0f;
}
