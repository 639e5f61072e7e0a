/*
 * Provides what sources have in common: the countdown of loop passes, a silent source and the
 * format check.
 */
#include "engine/sound/SoundSource.h"

#include <cstring>

bool kxSoundSource::TakeAnotherPass()
{
    int32_t count = m_loopCount.load();
    while (count == -1 || count > 1)
    {
        if (count == -1)
            return true;
        // A failed exchange reloads count, so a loop count set meanwhile by another thread is
        // judged afresh, not overwritten.
        if (m_loopCount.compare_exchange_weak(count, count - 1))
            return true;
    }
    return false;
}

kxSilentSource::kxSilentSource() : kxSoundSource(kxString("Default"))
{
    m_format.formatTag = 1;
    m_format.channels = 1;
    m_format.rate = 22050;
    m_format.byteRate = 44100;
    m_format.blockAlign = 2;
    m_format.bits = 16;
    m_dataSize = 44100;
}

// Keeps no position, so repeated reads never reach an end.
int32_t kxSilentSource::Read(void* buffer, int32_t bytes)
{
    if (bytes <= 0)
        return 0;
    std::memset(buffer, 0, static_cast<size_t>(bytes));
    return bytes;
}

bool kxCompleteSoundFormat(kxSoundFormat& format)
{
    if (format.formatTag != 1)
        return false;
    if (format.channels < 1 || format.channels > 2)
        return false;
    if (format.bits != 8 && format.bits != 16)
        return false;
    if (format.rate < 1 || format.rate > 192000)
        return false;
    // Derived, not taken from the input: stereo 16-bit at 44100 Hz gives 4 and 176400.
    format.blockAlign = static_cast<int16_t>(format.channels * format.bits / 8);
    format.byteRate = format.rate * format.blockAlign;
    return true;
}
