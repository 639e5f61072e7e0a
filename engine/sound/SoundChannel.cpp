/*
 * Plays sounds through a voice that the mixer reads, either straight from whole sample data or
 * from a ring that a thread keeps decoding into. For a stream, the voice's position and m_cursor
 * divide the ring: playback moves the one, FillPass the other. The source is used under
 * m_sourceLock; the voice's gains, looping and place in the mixer change under the mixer lock.
 * Volume and pitch of a 3-D channel reach the voice through the device's Recompute3D, not from the
 * setters.
 */
#include "engine/sound/SoundChannel.h"

#include "engine/sound/SoundDevice.h"
#include "engine/sound/SoundSource.h"

#include <algorithm>
#include <chrono>
#include <cmath>

// --- kxSoundStream ---

kxSoundStream::kxSoundStream(kxSoundChannel* channel, kxSoundSource* source) : m_channel(channel), m_source(source)
{
    const kxSampleData* ring = m_channel->GetVoice().data;
    // Starting a quarter in leaves the zeroed first quarter to play as silence while the thread
    // decodes: with 44100 frames the cursor is at 11025 and the first read may fill 33075.
    m_cursor.store(ring ? ring->frameCount / 4 : 0);
}

kxSoundStream::~kxSoundStream()
{
    Stop();
}

bool kxSoundStream::Start()
{
    // Set before the thread starts, or Run could see false and return at once.
    m_running.store(true);
    if (!m_thread.Start(&kxSoundStream::ThreadRoutine, this, 0.75f))
    {
        m_running.store(false);
        return false;
    }
    return true;
}

void kxSoundStream::Stop()
{
    {
        // Under the lock, the flag cannot change between Run's check and its wait; otherwise the
        // notify could be missed and the join would wait out a pause of up to 100 ms.
        std::lock_guard<std::mutex> guard(m_wakeLock);
        m_running.store(false);
    }
    m_wake.notify_all();
    m_thread.Join();
}

int32_t kxSoundStream::ThreadRoutine(kxThreadHandle*, void* parameter)
{
    static_cast<kxSoundStream*>(parameter)->Run();
    return 0;
}

void kxSoundStream::Run()
{
    while (m_running.load())
    {
        FillPass();
        // 1 ms while playing, 100 ms otherwise; Stop wakes the thread at once.
        const auto pause = m_channel->IsPlaying() ? std::chrono::milliseconds(1) : std::chrono::milliseconds(100);
        std::unique_lock<std::mutex> lock(m_wakeLock);
        m_wake.wait_for(lock, pause, [this] { return !m_running.load(); });
    }
}

// A read fills one contiguous stretch, so going past the ring's end takes two. Equal position and
// cursor mean a full ring, not an empty one, and nothing is written. With 44100 frames, position
// 10000 and cursor 20000 leave 24100 up to the end; position 30000 and cursor 5000 leave 25000.
void kxSoundStream::FillPass()
{
    kxSoundVoice& voice = m_channel->GetVoice();
    kxSampleData* ring = voice.data;
    if (!ring || ring->frameCount <= 0)
        return;
    const int32_t frames = ring->frameCount;
    const int32_t bytesPerFrame = ring->BytesPerFrame();

    std::lock_guard<std::mutex> guard(m_sourceLock);
    for (int read = 0; read < 4; ++read)
    {
        const int32_t position = std::clamp(voice.position.load(std::memory_order_relaxed), 0, frames);
        const int32_t cursor = m_cursor.load();
        int32_t free;
        if (position < cursor)
        {
            free = frames - cursor;
        }
        else
        {
            free = position - cursor;
            if (free <= RefillFrames)
                break;
        }
        // The voice only reads ahead of its position, the thread only writes behind it.
        uint8_t* at = ring->samples.data() + static_cast<size_t>(cursor) * bytesPerFrame;
        const int32_t got = std::max(0, m_source->Read(at, free * bytesPerFrame));
        // Nothing delivered means the source has ended and filled the request with silence;
        // that silence counts as decoded, or the ring would replay what it held a second ago.
        const int32_t filled = got > 0 ? got / bytesPerFrame : free;
        m_cursor.store((cursor + filled) % frames);
    }
}

void kxSoundStream::Seek(float seconds)
{
    std::lock_guard<std::mutex> guard(m_sourceLock);
    m_source->Seek(seconds);
    // While playing, only the source moves, and what the ring already holds is heard first. When
    // stopped, position and cursor return to their starting layout, which opens three quarters of
    // the ring for decoding from the new time.
    if (!m_channel->IsPlaying())
    {
        const kxSampleData* ring = m_channel->GetVoice().data;
        m_channel->GetVoice().position.store(0);
        m_cursor.store(ring ? ring->frameCount / 4 : 0);
    }
}

float kxSoundStream::GetTime()
{
    std::lock_guard<std::mutex> guard(m_sourceLock);
    return m_source->GetTime();
}

float kxSoundStream::GetLength()
{
    std::lock_guard<std::mutex> guard(m_sourceLock);
    return m_source->GetLength();
}

void kxSoundStream::SetLoopCount(int32_t count)
{
    std::lock_guard<std::mutex> guard(m_sourceLock);
    m_source->SetLoopCount(count);
}

// --- kxSoundChannel ---

kxSoundChannel::kxSoundChannel(kxSoundDevice* device) : m_device(device)
{
    m_voice.mix = &kxSoundMixer::AdvanceVoice;
}

kxSoundChannel::~kxSoundChannel()
{
    {
        // The voice leaves the mixer first, so that no block is mixed from its data while that is
        // being let go. This lock is released before the device lock is taken below, because the
        // device takes the two in the other order.
        kxLockGuard guard(m_device->GetMixer().GetLock());
        m_device->GetMixer().RemoveVoice(&m_voice);
        m_voice.playing.store(false);
    }
    // Joins the decoding thread before the ring it writes goes away.
    m_stream.reset();
    m_3d.reset();
    if (m_voice.data)
    {
        kxLockGuard guard(m_device->GetDeviceLock());
        // At 0 the data may be dropped by FreeOneUnusedSample.
        --m_voice.data->useCount;
        m_voice.data = nullptr;
    }
}

void kxSoundChannel::SetVolume(float volume)
{
    m_volume = std::clamp(volume, 0.0f, 1.0f);
    if (std::isnan(volume))
        m_volume = 0.0f;
    m_effectiveVolume = m_parent ? m_parent->GetVolume() * m_volume : m_volume;
    if (!m_3d)
    {
        kxLockGuard guard(m_device->GetMixer().GetLock());
        m_voice.SetGains(m_effectiveVolume, m_voice.pan);
    }
}

// The clone shares the sample data but does not take over this channel's pitch, pan or 3-D ranges.
kxSoundChannel* kxSoundChannel::Clone()
{
    auto* clone = new kxSoundChannel(m_device);
    {
        kxLockGuard guard(m_device->GetDeviceLock());
        clone->m_voice.Init(m_voice.data);
    }
    m_device->AdoptChannel(clone);
    if (m_3d)
        clone->Make3D();
    return clone;
}

void kxSoundChannel::Play(bool loop)
{
    // SetLoopCount takes m_sourceLock while the mixer lock is held here, so code under
    // m_sourceLock must not take the mixer lock.
    kxLockGuard guard(m_device->GetMixer().GetLock());
    const int32_t count = loop ? -1 : 1;
    if (m_stream)
    {
        m_voice.loopCount = -1;
        m_stream->SetLoopCount(count);
    }
    else
    {
        m_voice.loopCount = count;
    }
    if (!m_voice.playing.load())
    {
        m_voice.playing.store(true);
        // Placement is computed before the voice joins the mixer, so a 3-D sound's first block
        // already has the right volume and pan.
        m_device->Recompute3D(this);
        m_device->GetMixer().AddVoice(&m_voice);
    }
}

void kxSoundChannel::Stop()
{
    kxLockGuard guard(m_device->GetMixer().GetLock());
    m_device->GetMixer().RemoveVoice(&m_voice);
    m_voice.playing.store(false);
}

void kxSoundChannel::Rewind()
{
    m_voice.position.store(0);
}

void kxSoundChannel::StopAndRewind()
{
    Stop();
    Rewind();
}

void kxSoundChannel::SetPitch(float pitch)
{
    m_pitch = std::isnan(pitch) ? 1.0f : std::clamp(pitch, 0.1f, 10.0f);
    if (!m_3d)
    {
        kxLockGuard guard(m_device->GetMixer().GetLock());
        m_voice.pitch = m_pitch;
    }
}

void kxSoundChannel::SetIgnoreGlobalPitch(bool ignore)
{
    kxLockGuard guard(m_device->GetMixer().GetLock());
    m_voice.ignoreGlobalPitch = ignore;
}

void kxSoundChannel::SetPriority(float priority)
{
    kxLockGuard guard(m_device->GetMixer().GetLock());
    m_voice.priority = priority;
}

void kxSoundChannel::Seek(float seconds)
{
    if (m_stream)
    {
        m_stream->Seek(seconds);
        return;
    }
    const kxSampleData* data = m_voice.data;
    if (!data)
        return;
    // Never before the data nor past its end.
    const double frame = std::trunc(static_cast<double>(data->rate) * seconds);
    // At 22050 Hz, 1.5 seconds is frame 33075. The cap is applied before the cast, so a huge time
    // cannot overflow; negative and NaN times give 0.
    const int32_t position = frame > 0.0 ? static_cast<int32_t>(std::min<double>(frame, data->frameCount)) : 0;
    m_voice.position.store(position);
}

float kxSoundChannel::GetTime()
{
    if (m_stream)
        return m_stream->GetTime();
    const kxSampleData* data = m_voice.data;
    if (!data || data->rate <= 0)
        return 0.0f;
    return static_cast<float>(m_voice.position.load()) / static_cast<float>(data->rate);
}

float kxSoundChannel::GetLength()
{
    if (m_stream)
        return m_stream->GetLength();
    const kxSampleData* data = m_voice.data;
    if (!data || data->rate <= 0)
        return 0.0f;
    return static_cast<float>(data->samples.size()) / static_cast<float>(data->rate * data->BytesPerFrame());
}

void kxSoundChannel::Make2D()
{
    m_3d.reset();
}

void kxSoundChannel::Make3D()
{
    if (!m_3d)
        m_3d = std::make_unique<kxSound3D>();
}

void kxSoundChannel::SetPan(float pan)
{
    const float clamped = std::isnan(pan) ? 0.0f : std::clamp(pan, -1.0f, 1.0f);
    if (!m_3d)
    {
        kxLockGuard guard(m_device->GetMixer().GetLock());
        m_voice.SetGains(m_voice.volume, clamped);
    }
}

void kxSoundChannel::SetRange(float inner, float outer)
{
    if (!m_3d)
        return;
    m_3d->innerRange = inner;
    m_3d->outerRange = outer;
    // Lets Recompute3D rule out far channels without a square root.
    m_3d->outerRangeSquared = outer * outer;
}

void kxSoundChannel::GetRange(float& inner, float& outer) const
{
    // A 2-D channel leaves both arguments as they were, so callers should set them beforehand.
    if (!m_3d)
        return;
    inner = m_3d->innerRange;
    outer = m_3d->outerRange;
}

void kxSoundChannel::SetPosition(const kxVector3& position)
{
    if (m_3d)
        m_3d->position = position;
}

void kxSoundChannel::SetVelocity(const kxVector3& velocity)
{
    if (m_3d)
        m_3d->velocity = velocity;
}

void kxSoundChannel::AttachStream(std::unique_ptr<kxSoundStream> stream)
{
    m_stream = std::move(stream);
}
