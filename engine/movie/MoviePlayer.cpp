/*
 * Plays a movie as a blocking loop on the caller's thread: each pass pumps window messages,
 * decodes ahead, shows the picture that is due and then waits briefly. Play does nothing unless
 * Open succeeded before it. The playing flag ends the loop, whether the key hook, Stop or the end
 * of the movie clears it. Pictures wait in a queue here, while sound goes straight to the sink and
 * only its end time is kept.
 */
#include "engine/movie/MoviePlayer.h"

#include "engine/Window.h"
#include "engine/core/Format.h"
#include "engine/core/StopSignal.h"
#include "engine/core/Thread.h"
#include "engine/files/FileSource.h"

#include <algorithm>
#include <chrono>

namespace
{

constexpr uintptr_t kVirtualKeyEscape = 27;
constexpr uintptr_t kVirtualKeyEnter = 13;

double SteadySeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

// Ends the movie on Escape or Enter while it is installed.
class kxMoviePlayer::KeyHook final : public kxWindowHook
{
public:
    explicit KeyHook(kxMoviePlayer& player) : m_player(player) { messages.push_back(kxWindowMessage::KeyDown); }
    ~KeyHook() = default;

    intptr_t Handle(kxWindow*, uint32_t, uintptr_t wparam, intptr_t) override
    {
        if (wparam == kVirtualKeyEscape || wparam == kVirtualKeyEnter)
            m_player.Stop();
        return 0;
    }

private:
    kxMoviePlayer& m_player;
};

kxMoviePlayer::kxMoviePlayer(kxMovieScreen* screen, kxMovieSound* sound)
    : clock(SteadySeconds), wait([](double seconds) { SleepSeconds(static_cast<float>(seconds)); }), m_screen(screen),
      m_sound(sound)
{
}

kxMoviePlayer::~kxMoviePlayer()
{
    Release();
}

bool kxMoviePlayer::Open(const kxString& path)
{
    // Closing first means a failed open leaves no earlier movie behind, and its times and queue
    // cannot leak into the new one.
    Release();
    if (!m_decoder.Open(path))
        return false;
    m_playing = true;
    return true;
}

void kxMoviePlayer::Release()
{
    m_decoder.Close();
    m_frames.clear();
    m_soundDecodedUntil = 0.0;
    m_endTime = 0.0;
    m_ended = false;
    m_playing = false;
}

bool kxMoviePlayer::DecodeOne()
{
    switch (m_decoder.Next())
    {
    case kxMovieDecoder::Item::Video: {
        const kxMovieVideoFrame& frame = m_decoder.GetVideoFrame();
        // The later of picture and sound decides the end: a last picture at 9.96 lasting 0.04
        // gives 10.0, and sound until 10.2 moves it to 10.2.
        m_endTime = std::max(m_endTime, frame.time + frame.duration);
        m_frames.push_back(frame);
        return true;
    }
    case kxMovieDecoder::Item::Audio: {
        const kxMovieAudioBlock& block = m_decoder.GetAudioBlock();
        // The cast keeps the fraction: at 44100 Hz, 22050 frames starting at 2.0 reach 2.5.
        const double until = block.time + static_cast<double>(block.frames) / kxMovieDecoder::kAudioRate;
        m_soundDecodedUntil = std::max(m_soundDecodedUntil, until);
        m_endTime = std::max(m_endTime, until);
        if (m_sound != nullptr)
            m_sound->Write(block.samples.data(), block.frames);
        return true;
    }
    case kxMovieDecoder::Item::End:
        break;
    }
    return false;
}

void kxMoviePlayer::Play(kxWindow* window)
{
    if (!m_playing || !m_decoder.IsOpen())
        return;
    KeyHook hook(*this);
    // The hook lives on this stack frame, so the loop below leaves by break, not return, to reach
    // the removal at the end.
    AddWindowHook(&hook);

    bool started = false;
    double start = 0.0;
    while (m_playing)
    {
        if (window != nullptr)
            window->PumpMessages();
        // A stop signal ends the movie as a key would; the program then shuts down.
        if (!m_playing || StopSignalReceived() != 0)
            break;

        // Zero on the first pass, so up to a second of sound is queued before the clock exists; at
        // 5.0 the target becomes 6.0. A full picture queue ends the decoding sooner.
        const double now = started ? clock() - start : 0.0;
        // Decode until a picture is waiting and enough sound is queued ahead of the clock.
        while (!m_ended && m_frames.size() < kMaxQueuedFrames &&
               (m_frames.empty() || (m_decoder.HasAudio() && m_soundDecodedUntil < now + kSoundAhead)))
            m_ended = !DecodeOne();
        // Reached on every pass after the end, so a sink has to accept repeated Finish calls.
        if (m_ended && m_sound != nullptr)
            m_sound->Finish();
        if (!started)
        {
            if (m_sound != nullptr)
                m_sound->Start();
            // Read after the first decoding and the sound start, so their duration does not make
            // the first pictures late.
            start = clock();
            started = true;
        }

        const double time = clock() - start;
        // Show the newest picture that is due; older due ones are dropped to keep up.
        while (m_frames.size() >= 2 && m_frames[1].time <= time)
            m_frames.pop_front();
        // With 0.00, 0.04, 0.08 and 0.12 queued at time 0.10, the first two have been dropped,
        // 0.08 is shown and 0.12 stays.
        if (!m_frames.empty() && m_frames.front().time <= time)
        {
            if (m_screen != nullptr)
                m_screen->ShowFrame(m_frames.front());
            m_frames.pop_front();
        }

        // An empty queue is not enough: the last picture keeps its duration and longer sound plays
        // out.
        if (m_ended && m_frames.empty() && time >= m_endTime)
        {
            m_playing = false; // the movie is complete
            break;
        }
        double pause = kMaxWait;
        if (!m_frames.empty())
            pause = std::min(pause, m_frames.front().time - time);
        else if (m_ended)
            pause = std::min(pause, m_endTime - time);
        if (pause > 0.0)
            wait(pause);
    }

    RemoveWindowHook(&hook);
    if (m_sound != nullptr)
        m_sound->Stop();
}

int32_t PlayIntroMovies(const std::function<void(const kxString& path)>& play)
{
    int32_t played = 0;
    // A gap ends the series: with Intro1 and Intro3 but no Intro2, one movie plays and the result
    // is 1.
    for (int32_t n = 1;; ++n)
    {
        const kxString path = FormatWide("Intro%d.AVI", n);
        if (!FileExists(path) || StopSignalReceived() != 0)
            break;
        play(path);
        ++played;
    }
    return played;
}
