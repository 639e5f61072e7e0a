/*
 * Decodes a Vorbis stream on demand into 16-bit PCM. Open ties vorbisfile to the stream and works
 * out format and size; a source that failed there stays closed, and reads of it give silence.
 * Decoding and seeking come back through the static callbacks, which keep m_streamPosition in step
 * with the stream. Those run inside calls made with m_lock held and so take no lock themselves.
 */
#include "engine/sound/OggSource.h"

#include "engine/core/Log.h"
#include "engine/files/FileSource.h"
#include "engine/files/Stream.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

kxOggSource::kxOggSource(const kxString& path) : kxOggSource(path, OpenStream(path)) {}

kxOggSource::kxOggSource(const kxString& path, std::unique_ptr<kxStream> stream)
    : kxSoundSource(path), m_stream(std::move(stream)), m_file(std::make_unique<OggVorbis_File>())
{
    std::memset(m_file.get(), 0, sizeof(OggVorbis_File));
    Open();
}

kxOggSource::~kxOggSource()
{
    // ov_clear must run while m_stream is still alive, and only on a file that opened; Open has
    // already cleared one it refused.
    if (m_open)
        ov_clear(m_file.get());
}

void kxOggSource::Open()
{
    kxLockGuard guard(m_lock);
    if (!m_stream)
        return;
    const ov_callbacks callbacks = {
        &kxOggSource::ReadCallback,
        &kxOggSource::SeekCallback,
        &kxOggSource::CloseCallback,
        &kxOggSource::TellCallback,
    };
    if (ov_open_callbacks(this, m_file.get(), nullptr, 0, callbacks) < 0)
    {
        kxLog::Print("OGGLOADER: %s is not a valid OGG file", m_name);
        return;
    }
    m_open = true;

    const vorbis_info* info = ov_info(m_file.get(), -1);
    kxSoundFormat format;
    format.formatTag = 1;
    // A count above two or a rate above 192000 becomes 0, so that kxCompleteSoundFormat refuses
    // the format.
    format.channels = static_cast<int16_t>(info && info->channels <= 2 ? info->channels : 0);
    format.rate = info && info->rate <= 192000 ? static_cast<int32_t>(info->rate) : 0;
    format.bits = 16;
    if (!kxCompleteSoundFormat(format))
    {
        kxLog::Print("OGGLOADER: %s is not a valid OGG file", m_name);
        ov_clear(m_file.get());
        m_open = false;
        return;
    }
    m_format = format;
    m_loopCount.store(1);
    // The total comes from the last granule position, which a damaged file can make anything.
    const ogg_int64_t frames = ov_pcm_total(m_file.get(), -1);
    const int64_t bytes = frames > 0 ? static_cast<int64_t>(frames) * format.blockAlign : 0;
    // The cap is 2147483644, a multiple of 4, so that even a capped size is whole frames in mono
    // (2 bytes) and stereo (4 bytes).
    m_dataSize = static_cast<int32_t>(std::min<int64_t>(bytes, INT32_MAX - INT32_MAX % 4));
}

// Returns the bytes of one decode, often fewer than asked, so callers loop. A return of 0 for a
// positive request comes with the whole buffer zeroed, which kxSoundStream::FillPass relies on.
int32_t kxOggSource::Read(void* buffer, int32_t bytes)
{
    kxLockGuard guard(m_lock);
    if (bytes <= 0)
        return 0;
    if (!m_open)
    {
        std::memset(buffer, 0, static_cast<size_t>(bytes));
        return 0;
    }
    bool restarted = false;
    // Counted over the whole call: seven errors are skipped, the eighth ends the read with
    // silence.
    int errors = 0;
    for (;;)
    {
        int bitstream = 0;
        const long got = ov_read(m_file.get(), static_cast<char*>(buffer), bytes, 0, 2, 1, &bitstream);
        // A decoding error (a hole in the stream) delivers nothing; the next packet goes on.
        if (got < 0 && ++errors < 8)
            continue;
        if (got < 0)
        {
            std::memset(buffer, 0, static_cast<size_t>(bytes));
            return 0;
        }
        if (got > 0)
            return static_cast<int32_t>(got);
        // The end of the stream: a restart that decodes nothing must not loop forever.
        if (restarted || !TakeAnotherPass())
        {
            std::memset(buffer, 0, static_cast<size_t>(bytes));
            return 0;
        }
        ov_time_seek(m_file.get(), 0.0);
        restarted = true;
    }
}

void kxOggSource::Seek(float seconds)
{
    kxLockGuard guard(m_lock);
    if (!m_open)
        return;
    ov_time_seek(m_file.get(), seconds > 0.0f ? static_cast<double>(seconds) : 0.0);
}

float kxOggSource::GetTime()
{
    kxLockGuard guard(m_lock);
    return m_open ? static_cast<float>(ov_time_tell(m_file.get())) : 0.0f;
}

float kxOggSource::GetLength()
{
    kxLockGuard guard(m_lock);
    if (!m_open)
        return 0.0f;
    const double total = ov_time_total(m_file.get(), -1);
    return total > 0.0 ? static_cast<float>(total) : 0.0f;
}

size_t kxOggSource::ReadCallback(void* buffer, size_t size, size_t count, void* source)
{
    auto* self = static_cast<kxOggSource*>(source);
    int64_t wanted = static_cast<int64_t>(std::min<size_t>(size * count, INT32_MAX));
    const int32_t streamSize = self->m_stream->GetSize();
    // Stays within the stream: with 1000 bytes and the position at 900, a request for 4096 becomes
    // 100. At the end the answer is 0, which vorbisfile takes as end of file.
    wanted = std::min<int64_t>(wanted, std::max(0, streamSize - self->m_streamPosition));
    if (wanted <= 0)
        return 0;
    const int32_t got = std::max(0, self->m_stream->Read(buffer, static_cast<int32_t>(wanted)));
    self->m_streamPosition += got;
    return static_cast<size_t>(got);
}

int kxOggSource::SeekCallback(void* source, int64_t offset, int origin)
{
    auto* self = static_cast<kxOggSource*>(source);
    const int32_t clamped = static_cast<int32_t>(std::clamp<int64_t>(offset, INT32_MIN, INT32_MAX));
    self->m_stream->Seek(clamped, origin);
    // Asked of the stream rather than computed, so that the position holds even if the seek landed
    // elsewhere.
    self->m_streamPosition = self->m_stream->Tell();
    return 0;
}

int kxOggSource::CloseCallback(void*)
{
    // The stream belongs to m_stream, so there is nothing for vorbisfile to close.
    return 0;
}

long kxOggSource::TellCallback(void* source)
{
    return static_cast<kxOggSource*>(source)->m_streamPosition;
}
