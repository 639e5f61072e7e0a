// kxSoundSource: 16-bit (or 8-bit) PCM from one sound file, on demand, with looping and seeking.
//
// The sound device reads a whole source once into cached sample data, or, for a streamed
// channel, lets the channel's decoding thread read it a piece at a time. kxWavSource and
// kxOggSource read files; kxSilentSource stands in for a sound that cannot be found.
//
// The one thing to know: the format and data size of a source are checked where the file is
// decoded. A source that failed (or was refused) keeps a zero format and data size 0, and
// everything built on it plays silence and ends at once. Loop counts: 1 means the current pass
// is the last, -1 forever, n > 1 passes still to play.
#pragma once

#include "engine/core/String.h"

#include <atomic>
#include <cstdint>

struct kxSoundFormat
{
    int16_t formatTag = 0;
    int16_t channels = 0;
    int32_t rate = 0;
    int32_t byteRate = 0;
    int16_t blockAlign = 0;
    int16_t bits = 0;
};

class kxSoundSource
{
public:
    explicit kxSoundSource(kxString name) : m_name(std::move(name)) {}
    virtual ~kxSoundSource() = default;
    kxSoundSource(const kxSoundSource&) = delete;
    kxSoundSource& operator=(const kxSoundSource&) = delete;

    // Fills up to bytes bytes of buffer and returns how many came from the file. 0 means the
    // source has ended (its loops used up) and the whole buffer is zeros.
    virtual int32_t Read(void* buffer, int32_t bytes) = 0;
    virtual void SetLoopCount(int32_t count) { m_loopCount.store(count); }
    virtual void Seek(float seconds) = 0;
    virtual float GetTime() = 0;
    virtual float GetLength() = 0;

    const kxString& GetName() const { return m_name; }
    const kxSoundFormat& GetFormat() const { return m_format; }
    int32_t GetDataSize() const { return m_dataSize; }
    int32_t GetLoopCount() const { return m_loopCount.load(); }

protected:
    // Decrements a loop count above 1 (a count of -1 stays); true when another pass may play.
    bool TakeAnotherPass();

    kxString m_name;
    // The main thread sets it (a channel's Play) while a decoding thread reads.
    std::atomic<int32_t> m_loopCount{1};
    kxSoundFormat m_format;
    int32_t m_dataSize = 0;
};

// One second of 16-bit mono silence at 22050 Hz.
class kxSilentSource : public kxSoundSource
{
public:
    kxSilentSource();

    int32_t Read(void* buffer, int32_t bytes) override;
    void SetLoopCount(int32_t) override {}
    void Seek(float) override {}
    float GetTime() override { return 0.0f; }
    float GetLength() override { return 1.0f; }
};

// The checks every decoder applies before a format may size anything: PCM, 1 or 2 channels,
// 8 or 16 bits, a rate of 1 to 192000 Hz. Fills byte rate and block align from those fields.
bool kxCompleteSoundFormat(kxSoundFormat& format);
