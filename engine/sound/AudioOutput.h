// kxAudioOutput: the looping ring of finished 16-bit stereo that the platform plays.
//
// The sound device writes mixed blocks into a 32768-byte ring a few hundredths of a second
// ahead of the play position; the platform's audio callback pulls bytes from the play position
// (Consume) and so moves it. The play position is what the platform has consumed, modulo the
// ring size. kxSDLAudioOutput (engine/platform/) pulls from SDL's audio thread;
// kxNullAudioOutput has no device: nothing moves the play position unless a test pulls.
//
// Threading: the ring is locked while it is written or pulled from; the play position is atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class kxAudioOutput
{
public:
    static constexpr int32_t RingBytes = 32768;

    kxAudioOutput();
    virtual ~kxAudioOutput() = default;
    kxAudioOutput(const kxAudioOutput&) = delete;
    kxAudioOutput& operator=(const kxAudioOutput&) = delete;

    // Opens the platform device for 16-bit stereo at rate Hz and starts pulling. False when
    // there is no device.
    virtual bool Open(int32_t rate) = 0;
    // Stops pulling; no Consume runs after it returns.
    virtual void Close() = 0;
    // The platform's own buffer in bytes (0 when it has none).
    virtual int32_t DeviceBufferBytes() const { return 0; }

    int32_t GetRingSize() const { return RingBytes; }
    int32_t GetPlayPosition() const { return m_playPosition.load(); }
    // Copies count bytes into the ring at offset, wrapping at the end.
    void WriteRing(int32_t offset, const uint8_t* bytes, int32_t count);
    // Copies count bytes from the play position into out and moves the play position on.
    void Consume(uint8_t* out, int32_t count);
    // A copy of the whole ring.
    std::vector<uint8_t> CopyRing();

private:
    std::mutex m_ringLock;
    std::vector<uint8_t> m_ring;
    std::atomic<int32_t> m_playPosition{0};
};

class kxNullAudioOutput : public kxAudioOutput
{
public:
    bool Open(int32_t) override { return true; }
    void Close() override {}
};
