// kxAudio: the engine's sound device interface, and what its callers hand it.
//
// The engine owns the one device (kxSoundDevice, engine/sound/SoundDevice.h) and every sound call
// goes through it. Sounds are named briefly ("Rocket_Start.WAV"); the "SoundFactory" finds the
// file and picks the decoder by extension. CreateSound hands out a stopped kxSoundChannel that
// the caller owns and gives back with ReleaseChannel; PlaySound2D/3D fire one-shots that load
// on a worker thread and free themselves when they end, telling an optional kxOneShotHandle.
//
// The one thing to know: this interface knows nothing of the platform. The device mixes in
// software and hands finished 16-bit stereo to a kxAudioOutput; only engine/platform/ talks to
// SDL. The device is used from the main thread; it runs its own threads inside.
#pragma once

#include "engine/core/String.h"
#include "engine/math/Math.h"

#include <cstdint>

class kxSoundChannel;
class kxSoundSource;
class kxWindow;

// Told when a one-shot that was given this handle ends. The device fills channel when the
// one-shot starts and clears it after OnFinished. A handle that goes away first must call
// kxAudio::ForgetHandle.
class kxOneShotHandle
{
public:
    virtual void OnFinished() {}
    virtual ~kxOneShotHandle() = default;

    kxSoundChannel* channel = nullptr;
};

// Built on the caller's stack for one call. A decoder still held when the request is destroyed
// is deleted with it; the device takes the decoder out of the request when it keeps it.
class kxSoundRequest
{
public:
    kxSoundRequest() = default;
    ~kxSoundRequest();
    kxSoundRequest(const kxSoundRequest&) = delete;
    kxSoundRequest& operator=(const kxSoundRequest&) = delete;

    // The stand-in for a name that does not resolve: "Default", one second of silence.
    void UseDefault();
    // Takes the decoder out of the request; the caller owns it.
    kxSoundSource* TakeDecoder();

    kxString name;
    bool is3D = false;
    bool stream = false;
    bool third = false; // passed along by callers, not read by the device
    kxSoundSource* decoder = nullptr;
};

// Where the sounds are heard from; the game camera moves it every frame.
class kxAudioListener
{
public:
    virtual ~kxAudioListener() = default;
    virtual void SetPosition(const kxVector3& position) = 0;
    virtual void SetOrientation(const kxQuaternion& orientation) = 0;
    virtual void SetVelocity(const kxVector3& velocity) = 0;
};

class kxAudio
{
public:
    virtual ~kxAudio() = default;

    // Opens the audio output; without one the device stays silent and every call still works.
    virtual void Init(kxWindow* window) = 0;
    // Called by the engine frame after the update step.
    virtual void AfterUpdate() {}
    // Once per frame: 3-D placement of the playing channels, and the end of one finished one-shot.
    virtual void Update(float frameTime) = 0;
    // Called after the frame is presented.
    virtual void AfterPresent() {}
    virtual void SetMaxVoices(int32_t count) = 0;
    virtual kxSoundChannel* CreateChannel(kxSoundRequest& request) = 0;
    virtual void ReleaseChannel(kxSoundChannel* channel) = 0;
    virtual void PlayOneShot3D(kxSoundRequest& request, const kxVector3& position, float innerRange, float outerRange,
                               float volume, kxOneShotHandle* handle) = 0;
    virtual void PlayOneShot2D(kxSoundRequest& request, float volume, kxOneShotHandle* handle) = 0;
    // Every one-shot that names this handle forgets it (the handle is going away).
    virtual void ForgetHandle(kxOneShotHandle* handle) = 0;
    // 0 silences every voice without stopping it; any other level makes them heard again.
    virtual void SetAudible(float level) = 0;
    virtual void SetGlobalPitch(float pitch) = 0;

    kxAudioListener* GetListener() const { return m_listener; }

    // Finds the file through the "SoundFactory" (request.name becomes its path) and makes its
    // decoder. False when it is not found or no loader decodes it.
    bool ResolveSound(const kxString& name, kxSoundRequest& request);
    // A stopped channel the caller owns (ReleaseChannel gives it back); a name that does not
    // resolve gives a silent "Default" channel.
    kxSoundChannel* CreateSound(const kxString& name, bool is3D, bool stream, bool third);
    // One-shots: nothing when volume <= 0 or the name does not resolve.
    void PlaySound2D(const kxString& name, float volume, kxOneShotHandle* handle);
    void PlaySound3D(const kxString& name, const kxVector3& position, float innerRange, float outerRange, float volume,
                     kxOneShotHandle* handle);

protected:
    kxAudioListener* m_listener = nullptr;
};
