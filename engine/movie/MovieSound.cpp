/*
 * Carries decoded movie sound to the device through a sample queue that the player fills and the
 * device's stream drains. Write can queue samples before Start, which hands the source to a
 * streamed channel. From then on this side keeps only a borrowed pointer for Write and Finish, and
 * drops it when the channel is released or could not be created.
 */
#include "engine/movie/MovieSound.h"

#include "engine/sound/Audio.h"
#include "engine/sound/SoundChannel.h"
#include "engine/sound/SoundSource.h"
#include "engine/sound/VolumeGroup.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>

class kxMovieSoundSource final : public kxSoundSource
{
public:
    kxMovieSoundSource() : kxSoundSource(u"Movie")
    {
        m_format.formatTag = 1;
        m_format.channels = kxMovieDecoder::kAudioChannels;
        m_format.rate = kxMovieDecoder::kAudioRate;
        m_format.bits = 16;
        kxCompleteSoundFormat(m_format);
        m_dataSize = m_format.byteRate; // a nominal second; the stream never ends on it
    }

    void Push(const int16_t* samples, int32_t frames)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The queue counts single samples, not frames: 1024 stereo frames add 2048 entries.
        m_queue.insert(m_queue.end(), samples, samples + static_cast<size_t>(frames) * kxMovieDecoder::kAudioChannels);
    }

    void Finish()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Only a mark: Read still delivers what is queued and reports the end once the queue is
        // empty.
        m_finished = true;
    }

    int32_t Read(void* buffer, int32_t bytes) override
    {
        // Clearing first makes the one-frame filler, and whatever lies past a short read, silent.
        // The max keeps a negative size from turning into a huge unsigned one.
        std::memset(buffer, 0, static_cast<size_t>(std::max(bytes, 0)));
        const int32_t frameBytes = m_format.blockAlign;
        if (bytes < frameBytes)
            return 0;
        std::lock_guard<std::mutex> guard(m_lock);
        // Rounds down to whole frames so left and right never swap: with 4-byte frames, 1001 bytes
        // ask for 500 samples, which is 1000 bytes.
        const size_t wanted = static_cast<size_t>(bytes / frameBytes) * kxMovieDecoder::kAudioChannels;
        const size_t count = std::min(wanted, m_queue.size());
        if (count == 0)
            return m_finished ? 0 : frameBytes;
        int16_t* out = static_cast<int16_t*>(buffer);
        std::copy(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(count), out);
        m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(count));
        // Counts delivered sound only, so filler silence does not advance it; 4410 samples are
        // 2205 frames, or 0.05 seconds.
        m_time += static_cast<float>(count / kxMovieDecoder::kAudioChannels) / kxMovieDecoder::kAudioRate;
        return static_cast<int32_t>(count * sizeof(int16_t));
    }

    void SetLoopCount(int32_t) override {}
    void Seek(float) override {}
    float GetTime() override { return m_time; }
    float GetLength() override { return 0.0f; }

private:
    std::mutex m_lock;
    std::deque<int16_t> m_queue;
    bool m_finished = false;
    float m_time = 0.0f;
};

kxMovieSoundChannel::kxMovieSoundChannel(kxAudio* audio, kxVolumeGroup* group)
    : m_audio(audio), m_group(group), m_source(new kxMovieSoundSource)
{
}

kxMovieSoundChannel::~kxMovieSoundChannel()
{
    Stop();
    // True only if Start never handed the source over.
    if (m_ownsSource)
        delete m_source;
}

void kxMovieSoundChannel::Write(const int16_t* samples, int32_t frames)
{
    if (m_source != nullptr && frames > 0)
        m_source->Push(samples, frames);
}

void kxMovieSoundChannel::Start()
{
    // Ownership is given away once, so a Start after Stop does nothing; another movie needs a new
    // object.
    if (m_audio == nullptr || m_channel != nullptr || !m_ownsSource)
        return;
    kxSoundRequest request;
    request.name = u"Movie";
    request.stream = true;
    request.decoder = m_source;
    m_ownsSource = false; // the request, then the channel's stream, owns it now
    m_channel = m_audio->CreateChannel(request);
    if (m_channel == nullptr)
    {
        // The source went with the request, so the pointer is dropped and later Write and Finish
        // calls do nothing.
        m_source = nullptr;
        return;
    }
    if (m_group != nullptr)
        m_group->AddChild(m_channel);
    m_channel->Play(false);
}

void kxMovieSoundChannel::Finish()
{
    if (m_source != nullptr)
        m_source->Finish();
}

void kxMovieSoundChannel::Stop()
{
    if (m_channel == nullptr)
        return;
    m_channel->Stop();
    m_audio->ReleaseChannel(m_channel);
    m_channel = nullptr;
    // The source belonged to the released channel's stream; a Write after this must not reach it.
    m_source = nullptr;
}
