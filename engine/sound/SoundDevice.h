// kxSoundDevice: the engine's sound device, mixing every voice itself.
//
// 16-bit stereo at 44100 Hz. An output thread keeps the output's 32768-byte ring filled 40 to
// 60 ms ahead of the play position, 20 ms per pass, with the sum of all active voices. Four
// worker threads load and start one-shots so that game code never waits for a file; each
// streamed channel has a decoding thread. Decoded sounds are cached by path and shared.
//
// Locks: the device lock guards the sample cache, the channel list, the one-shots and the
// worker slots; the mixer lock guards the active voices and the mixer settings. Whenever both
// are held, the device lock is taken first. The output thread takes only the mixer lock.
// Every thread the device starts is joined by its destructor, which also deletes the channels
// that were never released (their streams' threads with them).
#pragma once

#include "engine/core/Event.h"
#include "engine/core/Lock.h"
#include "engine/core/Thread.h"
#include "engine/sound/Audio.h"
#include "engine/sound/AudioOutput.h"
#include "engine/sound/SoundMixer.h"

#include <atomic>
#include <memory>
#include <vector>

class kxSoundChannel;
class kxSoundSource;

class kxSoundDevice : public kxAudio, public kxAudioListener
{
public:
    static constexpr int WorkerCount = 4;
    // A non-streamed sound larger than this is cut (a damaged OGG may claim any length).
    static constexpr int32_t MaxSampleBytes = 128 * 1024 * 1024;

    // Without an output the device mixes into a kxNullAudioOutput. Starts the four workers.
    explicit kxSoundDevice(std::unique_ptr<kxAudioOutput> output = nullptr);
    ~kxSoundDevice() override;

    void Init(kxWindow* window) override;
    void Update(float frameTime) override;
    void SetMaxVoices(int32_t count) override;
    kxSoundChannel* CreateChannel(kxSoundRequest& request) override;
    void ReleaseChannel(kxSoundChannel* channel) override;
    void PlayOneShot3D(kxSoundRequest& request, const kxVector3& position, float innerRange, float outerRange,
                       float volume, kxOneShotHandle* handle) override;
    void PlayOneShot2D(kxSoundRequest& request, float volume, kxOneShotHandle* handle) override;
    void ForgetHandle(kxOneShotHandle* handle) override;
    void SetAudible(float level) override;
    void SetGlobalPitch(float pitch) override;

    void SetPosition(const kxVector3& position) override;
    void SetOrientation(const kxQuaternion& orientation) override;
    void SetVelocity(const kxVector3& velocity) override;

    // Places a playing 3-D channel against the listener: attenuation between the inner and
    // outer range, pan from the listener's side. No effect on 2-D channels.
    void Recompute3D(kxSoundChannel* channel);
    // Decodes a source into new sample data: a stream gets one second of silence to fill, a
    // sound its whole data.
    static std::unique_ptr<kxSampleData> CreateSampleData(kxSoundSource* source, bool stream);

    // One pass of the output thread: when the play position has passed the mark, mixes the next
    // 20 ms four chunks ahead of the mark into the ring and moves the mark on. True when it
    // wrote. Tests drive it directly instead of starting the output thread.
    bool FillOutputBlock(int32_t& mark);

    // For the engine's inner workings and for tests.
    kxSoundMixer& GetMixer() { return m_mixer; }
    kxLock& GetDeviceLock() { return m_deviceLock; }
    kxAudioOutput& GetOutput() { return *m_output; }
    bool IsOutputRunning() const { return m_outputRunning.load(); }
    // Waits until every worker slot is free again (tests); false after timeoutSeconds.
    bool WaitForWorkers(float timeoutSeconds);
    int32_t GetCachedSampleCount();
    int32_t GetChannelCount();
    int32_t GetOneShotCount();
    // Appends a channel made outside CreateChannel (a clone) to the channel list.
    void AdoptChannel(kxSoundChannel* channel);
    const kxVector3& GetListenerPosition() const { return m_listenerPosition; }

private:
    struct CacheEntry
    {
        kxString name;
        std::unique_ptr<kxSampleData> data;
    };
    struct OneShot
    {
        kxSoundChannel* channel;
        kxOneShotHandle* handle;
    };
    struct WorkerSlot
    {
        kxSoundDevice* device = nullptr;
        kxSoundChannel* channel = nullptr;
        kxSoundSource* decoder = nullptr;
        kxEvent event{true};
        kxOneShotHandle* handle = nullptr;
        bool free = true;
        std::atomic<bool> quit{false};
        kxThread thread;
    };

    static int32_t WorkerRoutine(kxThreadHandle* self, void* parameter);
    static int32_t OutputRoutine(kxThreadHandle* self, void* parameter);
    void WorkerLoop(WorkerSlot& slot);
    void StartOneShot(WorkerSlot& slot);
    void FillOutputBuffer();
    bool QueueOneShot(kxSoundRequest& request, float volume, kxOneShotHandle* handle, const kxVector3* position,
                      float innerRange, float outerRange);
    kxSampleData* FindCached(const kxString& name);
    void FreeOneUnusedSample();
    void StopOutput();

    std::unique_ptr<kxAudioOutput> m_output;
    bool m_outputOpen = false;
    std::vector<CacheEntry> m_cache;
    std::vector<kxSoundChannel*> m_channels;
    std::vector<OneShot> m_oneShots;
    kxLock m_deviceLock;
    WorkerSlot m_slots[WorkerCount];
    std::atomic<bool> m_outputRunning{false};
    kxThread m_outputThread;
    kxSoundMixer m_mixer;
    kxVector3 m_listenerPosition;
    kxMatrix3 m_listenerRotation;
    kxVector3 m_listenerVelocity;
};
