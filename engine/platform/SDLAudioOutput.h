// kxSDLAudioOutput: the sound device's ring played through SDL2's audio output.
//
// Opens the default SDL audio device for 16-bit little-endian stereo at the device's rate (SDL
// converts when the hardware differs). SDL's audio thread pulls from the ring at the play
// position, 512 frames at a time, which keeps the latency near that of the mixing-ahead scheme.
// Under SDL_AUDIODRIVER=dummy the device consumes in real time and plays nothing.
#pragma once

#include "engine/sound/AudioOutput.h"

#include <memory>

class kxSDLAudioOutput : public kxAudioOutput
{
public:
    kxSDLAudioOutput() = default;
    ~kxSDLAudioOutput() override;

    bool Open(int32_t rate) override;
    void Close() override;
    int32_t DeviceBufferBytes() const override { return m_deviceBufferBytes; }

private:
    static void Callback(void* self, uint8_t* stream, int length);

    uint32_t m_device = 0;
    bool m_subsystemStarted = false;
    int32_t m_deviceBufferBytes = 0;
};

// The output the engine gives its sound device.
std::unique_ptr<kxAudioOutput> CreateSDLAudioOutput();
