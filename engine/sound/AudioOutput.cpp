/*
 * Passes sound bytes through one ring: WriteRing copies in at the caller's offset, and Consume
 * copies out from the play position and advances it, both under m_ringLock.
 */
#include "engine/sound/AudioOutput.h"

#include <algorithm>
#include <cstring>

kxAudioOutput::kxAudioOutput() : m_ring(RingBytes, 0) {}

void kxAudioOutput::WriteRing(int32_t offset, const uint8_t* bytes, int32_t count)
{
    std::lock_guard<std::mutex> guard(m_ringLock);
    // The C++ remainder keeps the sign, so RingBytes is added: -4 becomes RingBytes - 4.
    offset = ((offset % RingBytes) + RingBytes) % RingBytes;
    while (count > 0)
    {
        const int32_t run = std::min(count, RingBytes - offset);
        std::memcpy(m_ring.data() + offset, bytes, static_cast<size_t>(run));
        bytes += run;
        count -= run;
        offset = 0;
    }
}

void kxAudioOutput::Consume(uint8_t* out, int32_t count)
{
    std::lock_guard<std::mutex> guard(m_ringLock);
    int32_t position = m_playPosition.load();
    while (count > 0)
    {
        // A run stops at the ring's end and the next starts at 0.
        const int32_t run = std::min(count, RingBytes - position);
        std::memcpy(out, m_ring.data() + position, static_cast<size_t>(run));
        out += run;
        count -= run;
        position = (position + run) % RingBytes;
    }
    m_playPosition.store(position);
}

std::vector<uint8_t> kxAudioOutput::CopyRing()
{
    std::lock_guard<std::mutex> guard(m_ringLock);
    return m_ring;
}
