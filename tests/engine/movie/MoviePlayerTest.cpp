#include "engine/movie/MoviePlayer.h"

#include "engine/Window.h"
#include "engine/files/FileSource.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/StopSignalScope.h"
#include "tools/moviemaker/MovieWriter.h"
#include "tools/soundmaker/SoundWriters.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>

namespace
{

// The folder as the only file source, with movies written by the movie writer.
class MovieFolder
{
public:
    MovieFolder() : m_scope(m_folder) { AddFileSource(std::make_unique<kxFolderSource>(m_folder.Path())); }

    void WriteMovie(const std::string& name, const moviemaker::MovieShape& shape)
    {
        ASSERT_TRUE(moviemaker::WriteTestMovie(m_folder.HostPath(name), shape)) << name;
    }
    const kxTempFolder& Folder() const { return m_folder; }

private:
    kxTempFolder m_folder;
    kxDataRootScope m_scope;
};

moviemaker::MovieShape SmallMovie()
{
    moviemaker::MovieShape shape;
    shape.width = 32;
    shape.height = 16;
    shape.frames = 8;
    shape.framesPerSecond = 8;
    shape.soundSeconds = 1.0f;
    return shape;
}

bool NearColour(uint32_t argb, uint32_t rgb)
{
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((argb >> shift) & 0xFF) - static_cast<int>((rgb >> shift) & 0xFF)) > 24)
            return false;
    return true;
}

struct RecordingScreen : kxMovieScreen
{
    void ShowFrame(const kxMovieVideoFrame& frame) override { times.push_back(frame.time); }
    std::vector<double> times;
};

struct RecordingSound : kxMovieSound
{
    void Write(const int16_t*, int32_t count) override { frames += count; }
    void Start() override { ++starts; }
    void Finish() override { finished = true; }
    void Stop() override { ++stops; }
    int64_t frames = 0;
    int starts = 0;
    int stops = 0;
    bool finished = false;
};

// A window whose message pump presses a key (as a key-down message) on a given pump.
class KeyWindow : public kxWindow
{
public:
    KeyWindow(int pressOnPump, uintptr_t virtualKey) : m_pressOnPump(pressOnPump), m_key(virtualKey) {}
    void Show() override {}
    bool IsForeground() const override { return true; }
    void PumpMessages() override
    {
        if (++pumps != m_pressOnPump)
            return;
        BeginDispatch();
        bool handled = false;
        RouteWindowMessage(kxWindowMessage::KeyDown, m_key, 0, handled);
        EndDispatch();
    }
    int pumps = 0;

private:
    int m_pressOnPump;
    uintptr_t m_key;
};

// A scripted clock: waiting moves it on, nothing else does.
void UseScriptedClock(kxMoviePlayer& player, double& now)
{
    player.clock = [&now] { return now; };
    player.wait = [&now](double seconds) { now += seconds; };
}

TEST(MovieDecoderTest, DecodesFramesAndSoundOfAGeneratedAvi)
{
    MovieFolder folder;
    folder.WriteMovie("Intro1.AVI", SmallMovie());

    kxMovieDecoder decoder;
    ASSERT_TRUE(decoder.Open(u"intro1.avi")); // any letter case, through the file sources
    EXPECT_TRUE(decoder.HasVideo());
    EXPECT_TRUE(decoder.HasAudio());

    std::vector<kxMovieVideoFrame> frames;
    int64_t soundFrames = 0;
    for (kxMovieDecoder::Item item; (item = decoder.Next()) != kxMovieDecoder::Item::End;)
    {
        if (item == kxMovieDecoder::Item::Video)
            frames.push_back(decoder.GetVideoFrame());
        else
            soundFrames += decoder.GetAudioBlock().frames;
    }
    ASSERT_EQ(frames.size(), 8u);
    for (size_t i = 0; i < frames.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames[i].width, 32);
        EXPECT_EQ(frames[i].height, 16);
        ASSERT_EQ(frames[i].pixels.size(), 32u * 16u);
        EXPECT_NEAR(frames[i].time, i / 8.0, 1e-6);
        const uint32_t centre = frames[i].pixels[8 * 32 + 16];
        EXPECT_EQ(centre >> 24, 0xFFu);
        EXPECT_TRUE(NearColour(centre, moviemaker::kColours[i % moviemaker::kColourCount])) << std::hex << centre;
    }
    EXPECT_NEAR(static_cast<double>(soundFrames), 44100.0, 2048.0);
}

TEST(MovieDecoderTest, SoundAtAnUnusualRateIsRefusedAndThePicturesStillPlay)
{
    MovieFolder folder;
    moviemaker::MovieShape shape = SmallMovie();
    shape.soundRate = 1; // each packet would be stretched 44100 times
    shape.soundSeconds = 200.0f;
    folder.WriteMovie("Slow.AVI", shape);

    kxLogCapture log;
    kxMovieDecoder decoder;
    ASSERT_TRUE(decoder.Open(u"Slow.AVI"));
    EXPECT_TRUE(decoder.HasVideo());
    EXPECT_FALSE(decoder.HasAudio());
    EXPECT_EQ(log.Count(kxString("Movie Slow.AVI: sound at 1 Hz is not played")), 1);
    int pictures = 0;
    for (kxMovieDecoder::Item item; (item = decoder.Next()) != kxMovieDecoder::Item::End;)
    {
        EXPECT_EQ(item, kxMovieDecoder::Item::Video);
        ++pictures;
    }
    EXPECT_EQ(pictures, shape.frames);
}

TEST(MovieDecoderTest, RefusesMissingAndDamagedFiles)
{
    MovieFolder folder;
    folder.Folder().Write("Broken.AVI", std::vector<uint8_t>(300, 0x5A));
    folder.Folder().Write("Empty.AVI", {});
    kxLogCapture log;
    kxMovieDecoder decoder;
    EXPECT_FALSE(decoder.Open(u"Missing.AVI"));
    EXPECT_FALSE(decoder.Open(u"Broken.AVI"));
    EXPECT_FALSE(decoder.Open(u"Empty.AVI"));
    EXPECT_FALSE(decoder.IsOpen());
    EXPECT_EQ(decoder.Next(), kxMovieDecoder::Item::End);

    kxMoviePlayer player(nullptr, nullptr);
    EXPECT_FALSE(player.Open(u"Broken.AVI"));
    EXPECT_FALSE(player.IsPlaying());
}

// Only what the intro movies are made of is read: the AVI reader alone sees the bytes, so a file
// of another container (even one libav would play) is refused unread; a stream in a codec other
// than MPEG-4 pictures or 16-bit PCM sound is left out, and a file with nothing left is refused.
TEST(MovieDecoderTest, ReadsOnlyAviWithMpeg4PicturesAndPcmSound)
{
    MovieFolder folder;
    const auto shape = [](const char* container, const char* video, const char* sound) {
        moviemaker::MovieShape movie = SmallMovie();
        movie.container = container;
        movie.videoEncoder = video;
        movie.soundEncoder = sound;
        return movie;
    };
    folder.WriteMovie("Intro1.AVI", SmallMovie());
    folder.WriteMovie("Matroska.AVI", shape("matroska", "mpeg4", "pcm_s16le"));
    folder.WriteMovie("QuickTime.AVI", shape("mov", "mpeg4", "pcm_s16le"));
    folder.WriteMovie("Jpeg.AVI", shape("avi", "mjpeg", "adpcm_ms"));
    folder.WriteMovie("Adpcm.AVI", shape("avi", "mpeg4", "adpcm_ms"));
    const std::vector<int16_t> tone = soundmaker::SineTone(2, 44100, 1.0f, 440.0f, 0.25f);
    folder.Folder().Write("Wave.AVI", soundmaker::WavFileBytes(2, 44100, 16, soundmaker::PcmBytes(tone)));
    folder.Folder().Write("Vorbis.AVI", soundmaker::OggVorbisBytes(tone, 2, 44100));

    struct KindCase
    {
        kxString name;
        bool opens;
        bool video;
        bool sound;
        std::vector<kxString> lines;
    };
    const KindCase cases[] = {
        {u"Intro1.AVI", true, true, true, {}},
        {u"Matroska.AVI", false, false, false, {u"Movie Matroska.AVI cannot be read"}},
        {u"QuickTime.AVI", false, false, false, {u"Movie QuickTime.AVI cannot be read"}},
        {u"Wave.AVI", false, false, false, {u"Movie Wave.AVI cannot be read"}},
        {u"Vorbis.AVI", false, false, false, {u"Movie Vorbis.AVI cannot be read"}},
        {u"Jpeg.AVI",
         false,
         false,
         false,
         {u"Movie Jpeg.AVI: pictures in mjpeg are not shown", u"Movie Jpeg.AVI: sound in adpcm_ms is not played",
          u"Movie Jpeg.AVI has nothing to play"}},
        {u"Adpcm.AVI", true, true, false, {u"Movie Adpcm.AVI: sound in adpcm_ms is not played"}},
    };
    for (const KindCase& c : cases)
    {
        SCOPED_TRACE(c.name.ToUtf8());
        kxLogCapture log;
        kxMovieDecoder decoder;
        EXPECT_EQ(decoder.Open(c.name), c.opens);
        EXPECT_EQ(decoder.HasVideo(), c.video);
        EXPECT_EQ(decoder.HasAudio(), c.sound);
        for (const kxString& line : c.lines)
            EXPECT_EQ(log.Count(line), 1) << line.ToUtf8();
        EXPECT_EQ(log.CountContaining(u"Movie "), static_cast<int>(c.lines.size()));
        int pictures = 0;
        int64_t soundFrames = 0;
        for (kxMovieDecoder::Item item; (item = decoder.Next()) != kxMovieDecoder::Item::End;)
        {
            if (item == kxMovieDecoder::Item::Video)
                ++pictures;
            else
                soundFrames += decoder.GetAudioBlock().frames;
        }
        EXPECT_EQ(pictures, c.video ? SmallMovie().frames : 0);
        EXPECT_EQ(soundFrames > 0, c.sound);
    }
}

TEST(MoviePlayerTest, PlaysEveryFrameInOrderWithItsSound)
{
    MovieFolder folder;
    folder.WriteMovie("Intro1.AVI", SmallMovie());
    RecordingScreen screen;
    RecordingSound sound;
    KeyWindow window(0, 0);
    double now = 100.0;
    kxMoviePlayer player(&screen, &sound);
    UseScriptedClock(player, now);

    ASSERT_TRUE(player.Open(u"Intro1.AVI"));
    EXPECT_TRUE(player.IsPlaying());
    player.Play(&window);

    EXPECT_FALSE(player.IsPlaying());
    ASSERT_EQ(screen.times.size(), 8u);
    for (size_t i = 0; i < screen.times.size(); ++i)
        EXPECT_NEAR(screen.times[i], i / 8.0, 1e-6);
    EXPECT_EQ(sound.starts, 1);
    EXPECT_TRUE(sound.finished);
    EXPECT_EQ(sound.stops, 1);
    EXPECT_NEAR(static_cast<double>(sound.frames), 44100.0, 2048.0);
    EXPECT_GE(now - 100.0, 0.99); // it ran for the length of the movie, on the movie clock
    EXPECT_GT(window.pumps, 8);
}

TEST(MoviePlayerTest, EscapeOrEnterEndsTheMovie)
{
    MovieFolder folder;
    folder.WriteMovie("Intro1.AVI", SmallMovie());
    struct KeyCase
    {
        uintptr_t key;
        bool ends;
    };
    for (const KeyCase c : {KeyCase{27, true}, KeyCase{13, true}, KeyCase{32, false}, KeyCase{'A', false}})
    {
        SCOPED_TRACE(c.key);
        RecordingScreen screen;
        RecordingSound sound;
        KeyWindow window(3, c.key);
        double now = 0.0;
        kxMoviePlayer player(&screen, &sound);
        UseScriptedClock(player, now);
        ASSERT_TRUE(player.Open(u"Intro1.AVI"));
        player.Play(&window);
        EXPECT_FALSE(player.IsPlaying());
        EXPECT_EQ(sound.stops, 1);
        if (c.ends)
        {
            EXPECT_LT(screen.times.size(), 8u);
        }
        else
        {
            EXPECT_EQ(screen.times.size(), 8u);
        }
    }

    // The hook is gone once the movie has ended: the key reaches no one.
    KeyWindow window(1, 27);
    bool handled = true;
    window.BeginDispatch();
    RouteWindowMessage(kxWindowMessage::KeyDown, 27, 0, handled);
    window.EndDispatch();
    EXPECT_FALSE(handled);
}

TEST(MoviePlayerTest, IntroSequenceStopsAtTheFirstMissingNumber)
{
    struct SequenceCase
    {
        std::vector<std::string> files;
        std::vector<kxString> played;
    };
    const SequenceCase cases[] = {
        {{}, {}},
        {{"Intro2.AVI"}, {}},
        {{"Intro1.AVI"}, {u"Intro1.AVI"}},
        {{"intro1.avi", "INTRO2.AVI", "Intro4.AVI"}, {u"Intro1.AVI", u"Intro2.AVI"}},
        {{"Intro1.AVI", "Intro3.AVI"}, {u"Intro1.AVI"}},
    };
    for (const SequenceCase& c : cases)
    {
        SCOPED_TRACE(c.files.size());
        MovieFolder folder;
        for (const std::string& name : c.files)
            folder.Folder().Write(name, {1, 2, 3});
        std::vector<kxString> played;
        const int32_t count = PlayIntroMovies([&played](const kxString& path) { played.push_back(path); });
        EXPECT_EQ(count, static_cast<int32_t>(c.played.size()));
        EXPECT_EQ(played, c.played);
    }
}

TEST(MoviePlayerTest, AMovieThatCannotBeOpenedIsSkippedAndTheNextIsTried)
{
    MovieFolder folder;
    folder.Folder().Write("Intro1.AVI", {1, 2, 3});
    folder.WriteMovie("Intro2.AVI", SmallMovie());
    RecordingScreen screen;
    double now = 0.0;
    std::vector<kxString> opened;
    PlayIntroMovies([&](const kxString& path) {
        kxMoviePlayer player(&screen, nullptr);
        UseScriptedClock(player, now);
        if (player.Open(path))
        {
            opened.push_back(path);
            player.Play(nullptr);
        }
    });
    EXPECT_EQ(opened, std::vector<kxString>{kxString(u"Intro2.AVI")});
    EXPECT_EQ(screen.times.size(), 8u);
}

// SIGTERM while the first of two movies plays: that movie ends at once and the next never
// starts, so the program goes on to its shutdown.
TEST(MoviePlayerTest, AStopSignalEndsTheMovieAndTheSequence)
{
    MovieFolder folder;
    folder.WriteMovie("Intro1.AVI", SmallMovie());
    folder.WriteMovie("Intro2.AVI", SmallMovie());
    kxStopSignalScope signals;

    struct SignallingWindow : KeyWindow
    {
        SignallingWindow() : KeyWindow(0, 0) {}
        void PumpMessages() override
        {
            if (++pumps == 3)
                std::raise(SIGTERM);
        }
    } window;
    RecordingScreen screen;
    RecordingSound sound;
    double now = 0.0;
    std::vector<kxString> played;
    PlayIntroMovies([&](const kxString& path) {
        played.push_back(path);
        kxMoviePlayer player(&screen, &sound);
        UseScriptedClock(player, now);
        if (player.Open(path))
            player.Play(&window);
    });
    EXPECT_EQ(played, std::vector<kxString>{kxString(u"Intro1.AVI")});
    EXPECT_LT(screen.times.size(), 8u);
    EXPECT_EQ(sound.stops, 1);
}

} // namespace
