// kxMovieDecoder: reads an AVI movie file one decoded piece at a time: video frames as 32-bit
// ARGB pictures, sound as 16-bit interleaved stereo at 44100 Hz.
//
// Used by the intro-movie player (engine/movie/MoviePlayer.h) and by tests. The file is read
// through the file sources (OpenStream), so a movie may sit in the data folder or in the packed
// archive, under any letter case. Nothing of libav shows in this header.
//
// The one thing to know: the picture size, the stream count and every packet come from the file,
// so only what the intro movies are made of is read: an AVI file, MPEG-4 pictures and 16-bit PCM
// sound. A file of another kind is refused at Open; a stream in another codec or a picture larger
// than kMaxSide on either side is left out, and a file with nothing left to play is refused.
// Main thread (or any one thread at a time).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/String.h"

// One decoded picture: width x height pixels, 0xAARRGGBB, rows top first, no padding.
struct kxMovieVideoFrame
{
    int32_t width = 0;
    int32_t height = 0;
    double time = 0.0;     // seconds from the start of the movie
    double duration = 0.0; // seconds the picture stays (an estimate when the file has none)
    std::vector<uint32_t> pixels;
};

// One piece of sound: frames x 2 interleaved 16-bit samples at kAudioRate.
struct kxMovieAudioBlock
{
    double time = 0.0;
    int32_t frames = 0;
    std::vector<int16_t> samples;
};

class kxMovieDecoder
{
public:
    static constexpr int32_t kAudioRate = 44100;
    static constexpr int32_t kAudioChannels = 2;
    static constexpr int32_t kMaxSide = 4096;

    enum class Item
    {
        End,   // end of the file, or a read error
        Video, // GetVideoFrame holds a new picture
        Audio, // GetAudioBlock holds new sound
    };

    kxMovieDecoder();
    ~kxMovieDecoder();
    kxMovieDecoder(const kxMovieDecoder&) = delete;
    kxMovieDecoder& operator=(const kxMovieDecoder&) = delete;

    // False (with a log line) when no file source has the path or nothing in it decodes.
    bool Open(const kxString& path);
    void Close();
    bool IsOpen() const;

    // Decodes until the next picture or piece of sound.
    Item Next();
    const kxMovieVideoFrame& GetVideoFrame() const { return m_video; }
    const kxMovieAudioBlock& GetAudioBlock() const { return m_audio; }

    bool HasVideo() const;
    bool HasAudio() const;
    // Seconds, from the container; 0 when unknown.
    double GetDuration() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
    kxMovieVideoFrame m_video;
    kxMovieAudioBlock m_audio;
};
