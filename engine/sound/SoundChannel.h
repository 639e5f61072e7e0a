// kxSoundChannel: one playable sound handed out by the sound device, and kxSoundStream, the
// decoding thread that keeps a streamed channel's one-second ring of PCM filled.
//
// A channel is a volume node (its effective volume is its own x its group's) with pan, pitch,
// looping, seeking and optional 3-D placement against the device's listener. Inside it the
// kxSoundVoice is what the mixer plays. A streamed channel's voice loops forever over a ring of
// one second of PCM that its own thread decodes ahead of the voice, so long music never sits
// in memory whole; looping is then the source's business.
//
// Ownership: CreateSound's channels belong to the caller, who gives them back with
// kxAudio::ReleaseChannel; one-shot channels belong to the device. Threading: operations that
// touch the mixer take the mixer lock; destroying a streamed channel joins its thread.
#pragma once

#include "engine/core/Lock.h"
#include "engine/core/Thread.h"
#include "engine/math/Math.h"
#include "engine/sound/SoundMixer.h"
#include "engine/sound/VolumeGroup.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

class kxSoundChannel;
class kxSoundDevice;
class kxSoundSource;

// The 3-D placement of a channel: inside the inner range it plays at full volume, beyond the
// outer range it is silent.
struct kxSound3D
{
    kxVector3 position;
    kxVector3 velocity;
    float innerRange = 0.0f;
    float outerRange = 1.0f;
    float outerRangeSquared = 1.0f;
};

class kxSoundStream
{
public:
    // Frames the ring must have free before the thread decodes into it.
    static constexpr int32_t RefillFrames = 2048;

    // Takes the source; the channel's voice must already play over the ring.
    kxSoundStream(kxSoundChannel* channel, kxSoundSource* source);
    ~kxSoundStream();
    kxSoundStream(const kxSoundStream&) = delete;
    kxSoundStream& operator=(const kxSoundStream&) = delete;

    // Starts the decoding thread; false when no thread could be made (the stream stays silent).
    bool Start();
    // Stops and joins the decoding thread.
    void Stop();
    // One pass of the decoding thread: up to four reads into the free part of the ring.
    void FillPass();

    // The source's calls, serialised against the decoding thread.
    void Seek(float seconds);
    float GetTime();
    float GetLength();
    void SetLoopCount(int32_t count);

    int32_t GetCursor() const { return m_cursor.load(); }
    kxSoundSource* GetSource() const { return m_source.get(); }

private:
    static int32_t ThreadRoutine(kxThreadHandle* self, void* parameter);
    void Run();

    std::atomic<int32_t> m_cursor{0};
    std::atomic<bool> m_running{false};
    kxSoundChannel* m_channel;
    std::unique_ptr<kxSoundSource> m_source;
    // Serialises the source: a WAV source has no lock of its own, yet the main thread seeks.
    std::mutex m_sourceLock;
    std::mutex m_wakeLock;
    std::condition_variable m_wake;
    kxThread m_thread;
};

class kxSoundChannel : public kxVolumeNode
{
public:
    explicit kxSoundChannel(kxSoundDevice* device);
    ~kxSoundChannel() override;

    // Own volume clamped to 0..1; the effective volume follows the group.
    void SetVolume(float volume) override;
    float GetVolume() override { return m_volume; }

    // A new channel of the same device over the same sample data (3-D when this one is). The
    // caller owns it and gives it back with ReleaseChannel.
    virtual kxSoundChannel* Clone();
    // Starts the channel (or, when it plays already, only changes its looping).
    virtual void Play(bool loop);
    // Stops where it is; Play continues from there.
    virtual void Stop();
    virtual void Rewind();
    virtual void StopAndRewind();
    // Clamped to 0.1..10.
    virtual void SetPitch(float pitch);
    virtual void SetIgnoreGlobalPitch(bool ignore);
    // Higher voices are mixed first when more voices play than the device mixes.
    virtual void SetPriority(float priority);
    virtual void Seek(float seconds);
    virtual float GetTime();
    virtual float GetLength();
    virtual bool IsPlaying() const { return m_voice.playing.load(); }
    virtual void Make2D();
    virtual void Make3D();
    // Clamped to -1 (left) .. 1 (right); 3-D channels take their pan from the listener.
    virtual void SetPan(float pan);
    // 3-D only (no effect on a 2-D channel).
    virtual void SetRange(float inner, float outer);
    virtual void GetRange(float& inner, float& outer) const;
    virtual void SetPosition(const kxVector3& position);
    virtual void SetVelocity(const kxVector3& velocity);

    // --- The device's side ---
    kxSoundDevice* GetDevice() const { return m_device; }
    kxSoundVoice& GetVoice() { return m_voice; }
    kxSoundStream* GetStream() const { return m_stream.get(); }
    void AttachStream(std::unique_ptr<kxSoundStream> stream);
    float GetEffectiveVolume() const { return m_effectiveVolume; }
    // A one-shot's volume, as given (no group, no clamp).
    void SetEffectiveVolume(float volume) { m_effectiveVolume = volume; }
    float GetPitch() const { return m_pitch; }
    bool Is3D() const { return m_3d != nullptr; }
    const kxSound3D* Get3D() const { return m_3d.get(); }

private:
    kxSoundDevice* m_device;
    kxSoundVoice m_voice;
    std::unique_ptr<kxSoundStream> m_stream;
    float m_effectiveVolume = 1.0f;
    float m_pitch = 1.0f;
    std::unique_ptr<kxSound3D> m_3d;
};
