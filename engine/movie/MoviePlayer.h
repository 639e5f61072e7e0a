// kxMoviePlayer: plays one movie file in the game window, and PlayIntroMovies, which plays the
// numbered intro movies "Intro1.AVI", "Intro2.AVI", ... at start-up.
//
// The player decodes with kxMovieDecoder and hands the pictures to a kxMovieScreen and the sound
// to a kxMovieSound; start-up gives it ones over the video device and the sound device, tests
// give it recording ones. While a movie plays no engine frame runs: the player only pumps the
// window's messages, and a key-down hook ends the movie on Escape or Enter.
//
// The one thing to know: the pictures are timed by the movie clock, which starts when the sound
// starts; the player keeps about a second of sound decoded ahead of the clock so the sound
// device never waits for it. The clock and the wait are replaceable for tests. Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>

#include "engine/core/String.h"
#include "engine/platform/MovieDecoder.h"

class kxWindow;

// Where the pictures go (shown at once, in order; the last one stays until the next).
class kxMovieScreen
{
public:
    virtual ~kxMovieScreen() = default;
    virtual void ShowFrame(const kxMovieVideoFrame& frame) = 0;
};

// Where the sound goes: 16-bit interleaved stereo at kxMovieDecoder::kAudioRate. Write may come
// before Start (the first second is queued before playback starts).
class kxMovieSound
{
public:
    virtual ~kxMovieSound() = default;
    virtual void Write(const int16_t* samples, int32_t frames) = 0;
    // Playback starts; the movie clock starts with it.
    virtual void Start() = 0;
    // No more sound will come; playback of what is queued may go on.
    virtual void Finish() = 0;
    // Stops at once (the movie ended or was cut short).
    virtual void Stop() = 0;
};

class kxMoviePlayer
{
public:
    static constexpr double kSoundAhead = 1.0; // seconds of sound decoded ahead of the clock
    static constexpr double kMaxWait = 0.1;    // the longest wait between two message pumps
    static constexpr size_t kMaxQueuedFrames = 64;

    // Either sink may be null (no picture / no sound).
    kxMoviePlayer(kxMovieScreen* screen, kxMovieSound* sound);
    ~kxMoviePlayer();
    kxMoviePlayer(const kxMoviePlayer&) = delete;
    kxMoviePlayer& operator=(const kxMoviePlayer&) = delete;

    // Opens the movie through the file sources; on success the playing flag is set.
    bool Open(const kxString& path);
    // Plays until the movie ends, Escape or Enter is pressed in the window, Stop is called or a
    // stop signal arrives.
    void Play(kxWindow* window);
    void Stop() { m_playing = false; }
    bool IsPlaying() const { return m_playing; }
    // Closes the file (also done by the destructor).
    void Release();

    // Seconds on a steady clock, and a wait of the given seconds (defaults: the real ones).
    std::function<double()> clock;
    std::function<void(double)> wait;

private:
    class KeyHook;

    // Decodes one piece; false at the end of the movie.
    bool DecodeOne();

    kxMovieScreen* m_screen;
    kxMovieSound* m_sound;
    kxMovieDecoder m_decoder;
    std::deque<kxMovieVideoFrame> m_frames;
    double m_soundDecodedUntil = 0.0;
    double m_endTime = 0.0;
    bool m_ended = false;
    bool m_playing = false;
};

// For n = 1, 2, ...: stops at the first n for which no file source has "Intro<n>.AVI"; otherwise
// calls play with that name; stops too once a stop signal has arrived. Returns how many movies
// were handed to play.
int32_t PlayIntroMovies(const std::function<void(const kxString& path)>& play);
