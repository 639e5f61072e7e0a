// kxMovieSoundChannel: a movie's sound played through the engine's sound device.
//
// The decoded sound is queued in a sound source of its own (16-bit stereo, 44100 Hz) that a
// streamed channel of the device reads on its decoding thread; Start creates and plays the
// channel, Stop stops and releases it. The queue is guarded by its own mutex, since the
// device's thread reads while the movie player writes.
//
// The one thing to know: while the queue is empty but more sound may come, the source hands out
// a single frame of silence rather than nothing, because a source that delivers nothing has
// ended for the device.
#pragma once

#include "engine/movie/MoviePlayer.h"

class kxAudio;
class kxSoundChannel;
class kxVolumeGroup;
class kxMovieSoundSource;

class kxMovieSoundChannel : public kxMovieSound
{
public:
    // group may be null.
    kxMovieSoundChannel(kxAudio* audio, kxVolumeGroup* group);
    ~kxMovieSoundChannel() override;

    void Write(const int16_t* samples, int32_t frames) override;
    void Start() override;
    void Finish() override;
    void Stop() override;

private:
    kxAudio* m_audio;
    kxVolumeGroup* m_group;
    kxMovieSoundSource* m_source = nullptr; // owned by the channel's stream once started
    kxSoundChannel* m_channel = nullptr;
    bool m_ownsSource = true;
};
