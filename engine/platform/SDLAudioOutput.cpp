/*
 * Connects SDL's default sound device to the inherited Consume, which fills each buffer on SDL's
 * audio thread. Open and Close keep the audio subsystem and the device paired, and repeated calls
 * to either do no harm to that pairing.
 */
#include "engine/platform/SDLAudioOutput.h"

#include <SDL.h>

kxSDLAudioOutput::~kxSDLAudioOutput()
{
    // The callback holds this object's address, so the device must be closed while the object is
    // still whole.
    Close();
}

bool kxSDLAudioOutput::Open(int32_t rate)
{
    if (m_device != 0)
        return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    m_subsystemStarted = true;

    SDL_AudioSpec wanted{};
    wanted.freq = rate;
    wanted.format = AUDIO_S16LSB;
    wanted.channels = 2;
    wanted.samples = 512;
    wanted.callback = &kxSDLAudioOutput::Callback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    m_device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (m_device == 0)
    {
        Close();
        return false;
    }
    // One callback's buffer in bytes: 512 frames x 2 channels x 2 bytes = 2048.
    m_deviceBufferBytes = static_cast<int32_t>(obtained.size);
    // SDL opens devices paused.
    SDL_PauseAudioDevice(m_device, 0);
    return true;
}

void kxSDLAudioOutput::Close()
{
    if (m_device != 0)
    {
        // Waits for a running callback to return.
        SDL_CloseAudioDevice(m_device);
        m_device = 0;
    }
    if (m_subsystemStarted)
    {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_subsystemStarted = false;
    }
}

void kxSDLAudioOutput::Callback(void* self, uint8_t* stream, int length)
{
    static_cast<kxSDLAudioOutput*>(self)->Consume(stream, length);
}

std::unique_ptr<kxAudioOutput> CreateSDLAudioOutput()
{
    return std::make_unique<kxSDLAudioOutput>();
}
