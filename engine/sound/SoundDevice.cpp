/*
 * Hands out channels over cached sample data, starts one-shots on worker threads and keeps the
 * output ring filled from a thread of its own. The device lock guards the cache, the channel and
 * one-shot lists and the worker slots; the mixer lock guards the voices. Where both are held, the
 * device lock comes first. Both are taken again by code that already holds them, so kxLock must be
 * re-entrant. A one-shot passes from a worker slot to m_oneShots when it starts, and Update
 * deletes it after it ends.
 */
#include "engine/sound/SoundDevice.h"

#include "engine/core/Log.h"
#include "engine/sound/SoundChannel.h"
#include "engine/sound/SoundSource.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
// The output thread's unit: 1/100 s of output.
constexpr int32_t Chunk = kxSoundMixer::OutputBytesPerSecond / 100;
} // namespace

kxSoundDevice::kxSoundDevice(std::unique_ptr<kxAudioOutput> output) : m_output(std::move(output))
{
    if (!m_output)
        m_output = std::make_unique<kxNullAudioOutput>();
    m_listener = this;
    for (WorkerSlot& slot : m_slots)
    {
        slot.device = this;
        if (!slot.thread.Start(&kxSoundDevice::WorkerRoutine, &slot, 0.5f))
        {
            // A slot without a thread never frees up; its one-shots are dropped.
            slot.free = false;
        }
    }
}

kxSoundDevice::~kxSoundDevice()
{
    // The output thread stops first, so nothing mixes while channels go. The workers are joined
    // before the device lock is taken, since StartOneShot needs that lock to finish.
    StopOutput();
    for (WorkerSlot& slot : m_slots)
    {
        slot.quit.store(true);
        slot.event.Set();
    }
    for (WorkerSlot& slot : m_slots)
        slot.thread.Join();

    kxLockGuard guard(m_deviceLock);
    for (WorkerSlot& slot : m_slots)
    {
        delete slot.decoder;
        delete slot.channel;
        slot.decoder = nullptr;
        slot.channel = nullptr;
    }
    for (OneShot& oneShot : m_oneShots)
    {
        if (oneShot.handle && oneShot.handle->channel == oneShot.channel)
            oneShot.handle->channel = nullptr;
        delete oneShot.channel;
    }
    m_oneShots.clear();
    // Channels never released: deleting them stops their streams' decoding threads.
    std::vector<kxSoundChannel*> channels;
    channels.swap(m_channels);
    for (kxSoundChannel* channel : channels)
        delete channel;
    // Goes last: a channel's destructor lowers the use count in its sample data, and a stream's
    // thread writes there until it is joined.
    m_cache.clear();
}

void kxSoundDevice::Init(kxWindow*)
{
    if (m_outputOpen)
        return;
    if (!m_output->Open(kxSoundMixer::OutputRate))
    {
        kxLog::Print("DS8Audio: Failed initing DirectSound");
        return;
    }
    m_outputOpen = true;
    kxLog::Verbose("DS8Audio: DirectSound inited");
    kxLog::Verbose("DS8Audio: Primary buffer created");
    kxLog::Verbose("DS8Audio: Primary buffer configured");
    kxLog::Verbose("DS8Audio: BufferSize = %d", m_output->DeviceBufferBytes());

    m_outputRunning.store(true);
    if (!m_outputThread.Start(&kxSoundDevice::OutputRoutine, this, 1.0f))
        m_outputRunning.store(false);
}

void kxSoundDevice::StopOutput()
{
    m_outputRunning.store(false);
    m_outputThread.Join();
    if (m_outputOpen)
    {
        m_output->Close();
        m_outputOpen = false;
    }
}

// --- Output ---

int32_t kxSoundDevice::OutputRoutine(kxThreadHandle*, void* parameter)
{
    static_cast<kxSoundDevice*>(parameter)->FillOutputBuffer();
    return 0;
}

void kxSoundDevice::FillOutputBuffer()
{
    int32_t mark = 0;
    while (m_outputRunning.load())
    {
        if (FillOutputBlock(mark))
            SleepSeconds(0.01f);
        else
            std::this_thread::sleep_for(std::chrono::microseconds(2500));
    }
}

// Writes one block of two chunks when the play position has passed mark, starting four chunks
// (1/25 s) beyond it, and moves mark on by the block's length. When no block is due it returns
// false and leaves mark alone.
bool kxSoundDevice::FillOutputBlock(int32_t& mark)
{
    const int32_t size = m_output->GetRingSize();
    const int32_t half = size / 2;
    const int32_t play = m_output->GetPlayPosition();
    // The second test catches a play position that has wrapped while the mark has not: play 500
    // with mark 32000 in the 32768-byte ring.
    const bool due = play > mark || (play < half && mark > half);
    if (!due)
        return false;

    const int32_t start = (mark + 4 * Chunk) % size;
    // A block that crosses the ring's end is split. With a Chunk of 1764, say, and start 31000,
    // the first region has 1768 bytes and the second 1760 at offset 0; without a crossing the
    // second is empty.
    const int32_t regions[2][2] = {
        {start, std::min(2 * Chunk, size - start)},
        {0, 2 * Chunk - std::min(2 * Chunk, size - start)},
    };
    uint8_t block[2 * Chunk];
    for (const auto& region : regions)
    {
        if (region[1] <= 0)
            continue;
        // Held from mixing to writing, so that Play and Stop cannot change the voices halfway
        // through a region.
        kxLockGuard guard(m_mixer.GetLock());
        m_mixer.MixVoices(region[1]);
        m_mixer.ClampToOutput(block, region[1]);
        m_output->WriteRing(region[0], block, region[1]);
    }
    mark = (mark + 2 * Chunk) % size;
    return true;
}

// --- Sample data and the cache ---

std::unique_ptr<kxSampleData> kxSoundDevice::CreateSampleData(kxSoundSource* source, bool stream)
{
    // Without a source the data stays empty, which makes a silent sound. For a stream the result
    // is a zeroed one-second ring that the stream's thread fills later; otherwise the source is
    // decoded whole here, up to MaxSampleBytes.
    auto data = std::make_unique<kxSampleData>();
    if (!source)
        return data;
    const kxSoundFormat& format = source->GetFormat();
    data->rate = format.rate;
    data->stereo = format.channels == 2;
    data->is16Bit = format.bits == 16;
    const int32_t bytesPerFrame = data->BytesPerFrame();

    int32_t bytes = stream ? format.byteRate : source->GetDataSize();
    bytes = std::clamp(bytes, 0, MaxSampleBytes);
    bytes -= bytes % bytesPerFrame;
    data->samples.assign(static_cast<size_t>(bytes), 0);
    if (!stream)
    {
        // A WAV source fills the buffer in one read; an OGG source gives one packet per read.
        int32_t filled = 0;
        // Three empty reads in a row end the decoding, so a source that delivers less than it
        // announced cannot hang it. The rest of the buffer then stays silent and still counts in
        // frameCount.
        int emptyReads = 0;
        while (filled < bytes && emptyReads < 3)
        {
            const int32_t got = source->Read(data->samples.data() + filled, bytes - filled);
            if (got > 0)
            {
                filled += std::min(got, bytes - filled);
                emptyReads = 0;
            }
            else
            {
                ++emptyReads;
            }
        }
    }
    data->frameCount = bytes / bytesPerFrame;
    data->useCount = 0;
    return data;
}

// Callers hold the device lock. The returned pointer survives growth of m_cache, because the entry
// holds its data through a pointer, but not the erasing of the entry.
kxSampleData* kxSoundDevice::FindCached(const kxString& name)
{
    for (CacheEntry& entry : m_cache)
    {
        if (entry.name == name)
            return entry.data.get();
    }
    return nullptr;
}

// Drops at most one entry per call, the first with no users, so other unused samples stay and can
// be found again by name. Callers hold the device lock.
void kxSoundDevice::FreeOneUnusedSample()
{
    auto unused =
        std::find_if(m_cache.begin(), m_cache.end(), [](const CacheEntry& entry) { return entry.data->useCount == 0; });
    if (unused != m_cache.end())
        m_cache.erase(unused);
}

// --- Channels ---

kxSoundChannel* kxSoundDevice::CreateChannel(kxSoundRequest& request)
{
    std::unique_ptr<kxSoundSource> decoder(request.TakeDecoder());
    kxSoundChannel* channel = new kxSoundChannel(this);
    {
        // Held from the lookup to Init: a new entry has use count 0 and could otherwise be freed
        // before the voice takes it.
        kxLockGuard guard(m_deviceLock);
        kxSampleData* data = request.stream ? nullptr : FindCached(request.name);
        if (!data)
        {
            m_cache.push_back({request.name, CreateSampleData(decoder.get(), request.stream)});
            data = m_cache.back().data.get();
        }
        channel->GetVoice().Init(data);
        m_channels.push_back(channel);
    }
    if (request.stream && decoder)
    {
        // Comes after Init, because the stream's constructor and its thread read the voice's ring.
        channel->AttachStream(std::make_unique<kxSoundStream>(channel, decoder.release()));
        channel->GetStream()->Start();
    }
    if (request.is3D)
        channel->Make3D();
    return channel;
}

void kxSoundDevice::AdoptChannel(kxSoundChannel* channel)
{
    kxLockGuard guard(m_deviceLock);
    m_channels.push_back(channel);
}

void kxSoundDevice::ReleaseChannel(kxSoundChannel* channel)
{
    if (!channel)
        return;
    kxLockGuard guard(m_deviceLock);
    m_channels.erase(std::remove(m_channels.begin(), m_channels.end(), channel), m_channels.end());
    // A one-shot released through its handle: it leaves the one-shots, or the worker slot that
    // has not started it yet, so nothing deletes it twice.
    for (auto it = m_oneShots.begin(); it != m_oneShots.end();)
    {
        if (it->channel == channel)
        {
            if (it->handle && it->handle->channel == channel)
                it->handle->channel = nullptr;
            it = m_oneShots.erase(it);
        }
        else
        {
            ++it;
        }
    }
    for (WorkerSlot& slot : m_slots)
    {
        if (slot.channel == channel)
        {
            if (slot.handle && slot.handle->channel == channel)
                slot.handle->channel = nullptr;
            // StartOneShot then finds no channel, skips the sound and still frees the slot.
            slot.channel = nullptr;
            slot.handle = nullptr;
        }
    }
    // Done under the device lock, and for a stream it joins the decoding thread, so that thread
    // must not wait for this lock.
    delete channel;
    FreeOneUnusedSample();
}

// --- One-shots ---

bool kxSoundDevice::QueueOneShot(kxSoundRequest& request, float volume, kxOneShotHandle* handle,
                                 const kxVector3* position, float innerRange, float outerRange)
{
    std::unique_ptr<kxSoundSource> decoder(request.TakeDecoder());
    if (!decoder)
        return false;
    kxLockGuard guard(m_deviceLock);
    for (WorkerSlot& slot : m_slots)
    {
        if (!slot.free)
            continue;
        auto* channel = new kxSoundChannel(this);
        channel->SetEffectiveVolume(volume);
        if (position)
        {
            channel->Make3D();
            channel->SetPosition(*position);
            channel->SetRange(innerRange, outerRange);
        }
        if (handle)
            handle->channel = channel;
        slot.channel = channel;
        slot.decoder = decoder.release();
        slot.handle = handle;
        slot.free = false;
        slot.event.Set();
        return true;
    }
    // No free worker: the sound is dropped, and its decoder (with its open file) with it.
    return false;
}

void kxSoundDevice::PlayOneShot2D(kxSoundRequest& request, float volume, kxOneShotHandle* handle)
{
    QueueOneShot(request, volume, handle, nullptr, 0.0f, 0.0f);
}

void kxSoundDevice::PlayOneShot3D(kxSoundRequest& request, const kxVector3& position, float innerRange,
                                  float outerRange, float volume, kxOneShotHandle* handle)
{
    QueueOneShot(request, volume, handle, &position, innerRange, outerRange);
}

// For a handle about to go away: without this, Update would still call OnFinished on it. The sound
// itself plays on.
void kxSoundDevice::ForgetHandle(kxOneShotHandle* handle)
{
    if (!handle)
        return;
    kxLockGuard guard(m_deviceLock);
    for (OneShot& oneShot : m_oneShots)
    {
        if (oneShot.handle == handle)
            oneShot.handle = nullptr;
    }
    for (WorkerSlot& slot : m_slots)
    {
        if (slot.handle == handle)
            slot.handle = nullptr;
    }
}

int32_t kxSoundDevice::WorkerRoutine(kxThreadHandle*, void* parameter)
{
    auto* slot = static_cast<WorkerSlot*>(parameter);
    slot->device->WorkerLoop(*slot);
    return 0;
}

void kxSoundDevice::WorkerLoop(WorkerSlot& slot)
{
    for (;;)
    {
        slot.event.Wait();
        if (slot.quit.load())
            return;
        StartOneShot(slot);
    }
}

// Works in three steps: take the decoder under the lock, decode without it, then publish and start
// the sound under it. What the first step saw can have changed by the third, so channel and cache
// are looked at again.
void kxSoundDevice::StartOneShot(WorkerSlot& slot)
{
    std::unique_ptr<kxSoundSource> decoder;
    kxString name;
    bool cached;
    {
        kxLockGuard guard(m_deviceLock);
        decoder.reset(slot.decoder);
        slot.decoder = nullptr;
        if (decoder)
            name = decoder->GetName();
        cached = decoder && FindCached(name);
    }
    // Decoding happens outside the device lock so that the main thread never waits for a file.
    std::unique_ptr<kxSampleData> decoded;
    if (decoder && !cached)
        decoded = CreateSampleData(decoder.get(), false);
    decoder.reset();

    kxLockGuard guard(m_deviceLock);
    kxSoundChannel* channel = slot.channel;
    if (channel)
    {
        // Another worker may have cached the same name during decoding; its data is then used and
        // this copy dropped.
        kxSampleData* data = FindCached(name);
        if (!data)
        {
            if (!decoded)
                decoded = std::make_unique<kxSampleData>();
            m_cache.push_back({name, std::move(decoded)});
            data = m_cache.back().data.get();
        }
        kxLockGuard mixerGuard(m_mixer.GetLock());
        kxSoundVoice& voice = channel->GetVoice();
        voice.Init(data);
        voice.SetGains(channel->GetEffectiveVolume(), voice.pan);
        channel->Play(false);
        m_oneShots.push_back({channel, slot.handle});
    }
    slot.channel = nullptr;
    slot.handle = nullptr;
    slot.free = true;
}

bool kxSoundDevice::WaitForWorkers(float timeoutSeconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<float>(timeoutSeconds);
    for (;;)
    {
        {
            kxLockGuard guard(m_deviceLock);
            bool allFree = true;
            // A slot whose thread could not start stays marked as not free, so its thread's state
            // is what lets it count as done.
            for (const WorkerSlot& slot : m_slots)
                allFree = allFree && (slot.free || !slot.thread.IsRunning());
            if (allFree)
                return true;
        }
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// --- Frame update and 3-D ---

void kxSoundDevice::Update(float)
{
    kxLockGuard guard(m_deviceLock);
    {
        kxLockGuard mixerGuard(m_mixer.GetLock());
        // One-shots are not in this list; their placement is computed when Play starts them.
        for (kxSoundChannel* channel : m_channels)
        {
            if (channel->IsPlaying())
                Recompute3D(channel);
        }
    }
    // Handles one ended one-shot per call; further ones wait for the next. One that was stopped
    // early counts as ended too.
    auto ended = std::find_if(m_oneShots.begin(), m_oneShots.end(),
                              [](const OneShot& oneShot) { return !oneShot.channel->IsPlaying(); });
    if (ended == m_oneShots.end())
        return;
    OneShot oneShot = *ended;
    m_oneShots.erase(ended);
    if (oneShot.handle)
    {
        // Called with the device lock held and while the handle still points to the live channel.
        oneShot.handle->OnFinished();
        oneShot.handle->channel = nullptr;
    }
    delete oneShot.channel;
    FreeOneUnusedSample();
}

void kxSoundDevice::Recompute3D(kxSoundChannel* channel)
{
    const kxSound3D* placement = channel->Get3D();
    if (!placement)
        return;
    kxLockGuard guard(m_mixer.GetLock());
    const kxVector3 offset = placement->position - m_listenerPosition;
    const float distanceSquared = offset.LengthSquared();
    float volume = 0.0f;
    float pan = 0.0f;
    // With inner 10, outer 50 and distance 30 the attenuation is 1 - 20/40 = 0.5, and an effective
    // volume of 0.8 gives 0.4. Beyond the outer range volume and pan stay 0, decided on squares to
    // spare the root.
    if (!(distanceSquared > placement->outerRangeSquared))
    {
        const float distance = std::sqrt(distanceSquared);
        const kxVector3 local = offset.Rotated(m_listenerRotation);
        const float inner = placement->innerRange;
        const float span = placement->outerRange - inner;
        // Equal (or swapped) ranges: full volume up to the inner range, nothing beyond.
        const float attenuation =
            span > 0.0f ? 1.0f - std::clamp((distance - inner) / span, 0.0f, 1.0f) : (distance <= inner ? 1.0f : 0.0f);
        volume = attenuation * channel->GetEffectiveVolume();
        // The listener-space x over the distance: 15 of 30 gives a pan of 0.5. At distance 0 the
        // centre is used instead of dividing by zero.
        pan = distance > 0.0f ? std::clamp(local.x / distance, -1.0f, 1.0f) : 0.0f;
    }
    kxSoundVoice& voice = channel->GetVoice();
    voice.SetGains(volume, pan);
    // SetPitch leaves the voice of a 3-D channel alone, so its pitch arrives here.
    voice.pitch = channel->GetPitch();
}

// --- Settings and the listener ---

void kxSoundDevice::SetMaxVoices(int32_t count)
{
    m_mixer.SetMaxVoices(count);
}

void kxSoundDevice::SetGlobalPitch(float pitch)
{
    m_mixer.SetGlobalPitch(pitch);
}

void kxSoundDevice::SetAudible(float level)
{
    // Just an exact 0 counts as silent; the size of other levels makes no difference.
    m_mixer.SetSilent(level == 0.0f);
}

void kxSoundDevice::SetPosition(const kxVector3& position)
{
    m_listenerPosition = position;
}

void kxSoundDevice::SetOrientation(const kxQuaternion& orientation)
{
    MatrixFromQuaternion(m_listenerRotation, orientation);
}

void kxSoundDevice::SetVelocity(const kxVector3& velocity)
{
    m_listenerVelocity = velocity;
}

int32_t kxSoundDevice::GetCachedSampleCount()
{
    kxLockGuard guard(m_deviceLock);
    // Includes entries with no users that have not been dropped yet.
    return static_cast<int32_t>(m_cache.size());
}

int32_t kxSoundDevice::GetChannelCount()
{
    kxLockGuard guard(m_deviceLock);
    return static_cast<int32_t>(m_channels.size());
}

int32_t kxSoundDevice::GetOneShotCount()
{
    kxLockGuard guard(m_deviceLock);
    // One-shots still waiting in a worker slot are not counted.
    return static_cast<int32_t>(m_oneShots.size());
}
