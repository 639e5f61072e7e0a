/*
 * Puts voices over small hand-made samples into a mixer, runs single passes and compares the
 * 16-bit stereo output, and the voices' state afterwards, with exact numbers. MakeSampleData
 * builds most of the data, PlayingVoice starts a voice on it and registers it, and MixPass sums
 * the voices and clamps the result. Data at 44100 plays one sample per output frame, so other
 * rates and pitches show as repeated or skipped samples.
 */
#include "SoundFixtures.h"

#include <gtest/gtest.h>

namespace
{
// A voice over data, playing in the mixer with the given loop count.
struct PlayingVoice
{
    // Init comes first: it ties the voice to its data and picks a mix function, which SetGains may
    // then change. The mixer gets the address of the member voice, so this object must stay in
    // place while passes run.
    PlayingVoice(kxSoundMixer& mixer, kxSampleData* data, int32_t loops = 1, float volume = 1.0f, float pan = 0.0f)
    {
        voice.Init(data);
        voice.SetGains(volume, pan);
        voice.loopCount = loops;
        voice.playing = true;
        mixer.AddVoice(&voice);
    }
    kxSoundVoice voice;
};
} // namespace

TEST(SoundMixerTest, StereoAtVolumeOneIsSampleExactAndHalfVolumeScales)
{
    auto data = MakeSampleData(CountingStereo(100, 300), true, 44100);
    for (float volume : {1.0f, 0.5f})
    {
        SCOPED_TRACE(volume);
        kxSoundMixer mixer;
        PlayingVoice playing(mixer, data.get(), 1, volume);
        const std::vector<int16_t> out = MixPass(mixer, 100);
        // Gains are fixed point with 65535 as one, so 0.5 becomes 32767. The division truncates
        // towards zero, which keeps the right side an exact mirror of the left.
        const int64_t gain = static_cast<int64_t>(volume * 65535.0f);
        for (int i = 0; i < 100; ++i)
        {
            const int64_t left = (i + 1) * 300;
            ASSERT_EQ(out[i * 2], left * gain / 65535) << "frame " << i;
            ASSERT_EQ(out[i * 2 + 1], -left * gain / 65535) << "frame " << i;
        }
        if (volume == 0.5f)
        {
            EXPECT_EQ(out[0], 149); // 300 x 32767 / 65535, truncated
        }
    }
}

TEST(SoundMixerTest, PanSilencesOrHalvesOneSide)
{
    struct Case
    {
        float pan;
        int expectedLeft;
        int expectedRight;
    };
    // Pan lowers only the side it moves away from. At -0.5 the right gain is 32767, and -10000 x
    // 32767 / 65535 truncates to -4999.
    const Case cases[] = {{1.0f, 0, -10000}, {-1.0f, 10000, 0}, {-0.5f, 10000, -4999}, {0.0f, 10000, -10000}};
    auto data = MakeSampleData({10000, -10000}, true, 44100);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pan);
        kxSoundMixer mixer;
        PlayingVoice playing(mixer, data.get(), 1, 1.0f, c.pan);
        const std::vector<int16_t> out = MixPass(mixer, 1);
        EXPECT_EQ(out[0], c.expectedLeft);
        EXPECT_EQ(out[1], c.expectedRight);
    }
}

TEST(SoundMixerTest, MonoGoesToBothSides)
{
    auto data = MakeSampleData({1000, 2000, 3000}, false, 44100);
    kxSoundMixer mixer;
    PlayingVoice playing(mixer, data.get());
    const std::vector<int16_t> out = MixPass(mixer, 3);
    EXPECT_EQ(out, (std::vector<int16_t>{1000, 1000, 2000, 2000, 3000, 3000}));
}

TEST(SoundMixerTest, HalfRateUsesEachSampleTwiceAndPitchTwoSkips)
{
    auto half = MakeSampleData({100, 200, 300, 400}, false, 22050);
    kxSoundMixer mixer;
    // Rate 22050 moves half a sample per output frame, so six frames use three samples.
    PlayingVoice slow(mixer, half.get(), -1);
    std::vector<int16_t> out = MixPass(mixer, 6);
    EXPECT_EQ(out, (std::vector<int16_t>{100, 100, 100, 100, 200, 200, 200, 200, 300, 300, 300, 300}));
    EXPECT_EQ(slow.voice.position.load(), 3);

    auto full = MakeSampleData({1, 2, 3, 4, 5, 6, 7, 8}, false, 44100);
    kxSoundMixer fast;
    PlayingVoice doubled(fast, full.get(), -1);
    // The pass reads the pitch when it runs, so setting it after AddVoice still counts. Indexes 0,
    // 2 and 4 give 1, 3 and 5.
    doubled.voice.pitch = 2.0f;
    out = MixPass(fast, 3);
    EXPECT_EQ(out, (std::vector<int16_t>{1, 1, 3, 3, 5, 5}));
}

TEST(SoundMixerTest, GlobalPitchAppliesUnlessIgnored)
{
    auto data = MakeSampleData({1, 2, 3, 4, 5, 6, 7, 8}, false, 44100);
    kxSoundMixer mixer;
    mixer.SetGlobalPitch(2.0f);
    PlayingVoice pitched(mixer, data.get(), -1);
    EXPECT_EQ(mixer.VoiceRate(pitched.voice), 88200);
    pitched.voice.ignoreGlobalPitch = true;
    EXPECT_EQ(mixer.VoiceRate(pitched.voice), 44100);
    mixer.SetGlobalPitch(-3.0f);
    pitched.voice.ignoreGlobalPitch = false;
    EXPECT_EQ(mixer.VoiceRate(pitched.voice), 0);
    MixPass(mixer, 16); // a negative pitch must not step backwards out of the data
}

TEST(SoundMixerTest, LoopCountsPlayTheDataThatManyTimes)
{
    auto data = MakeSampleData({10, 20, 30}, false, 44100);
    {
        kxSoundMixer mixer;
        PlayingVoice twice(mixer, data.get(), 2);
        // Two loops of three samples fill six frames; the last two stay silent while the voice
        // stops, rewinds and leaves the mixer.
        const std::vector<int16_t> out = MixPass(mixer, 8);
        EXPECT_EQ(out, (std::vector<int16_t>{10, 10, 20, 20, 30, 30, 10, 10, 20, 20, 30, 30, 0, 0, 0, 0}));
        EXPECT_FALSE(twice.voice.playing.load());
        EXPECT_EQ(twice.voice.position.load(), 0);
        EXPECT_EQ(mixer.ActiveVoiceCount(), 0);
    }
    {
        kxSoundMixer mixer;
        PlayingVoice forever(mixer, data.get(), -1);
        // Seven is no multiple of three, so the wrap falls at a different place in successive
        // passes.
        for (int pass = 0; pass < 10; ++pass)
            MixPass(mixer, 7);
        EXPECT_TRUE(forever.voice.playing.load());
        EXPECT_EQ(forever.voice.loopCount, -1);
        EXPECT_EQ(forever.voice.position.load(), 70 % 3);
    }
}

TEST(SoundMixerTest, ResampledLoopWrapsIntoTheStart)
{
    auto data = MakeSampleData({1, 2, 3}, false, 22050);
    kxSoundMixer mixer;
    PlayingVoice looping(mixer, data.get(), -1);
    // Three samples at half rate last six frames, so the wrap comes inside the pass.
    const std::vector<int16_t> out = MixPass(mixer, 8);
    EXPECT_EQ(out, (std::vector<int16_t>{1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 1, 1, 1, 1}));
}

TEST(SoundMixerTest, EmptyDataEndsAtOnceWhateverTheLoopCount)
{
    auto empty = MakeSampleData({}, true, 44100);
    auto emptyHalf = MakeSampleData({}, true, 22050);
    // A voice looping forever over no frames could never fill a pass, so it has to end instead.
    // Both rates are tried, heard and silent.
    for (kxSampleData* data : {empty.get(), emptyHalf.get()})
    {
        for (bool audible : {true, false})
        {
            kxSoundMixer mixer;
            mixer.SetSilent(!audible);
            PlayingVoice forever(mixer, data, -1);
            MixPass(mixer, 64);
            EXPECT_FALSE(forever.voice.playing.load());
            EXPECT_EQ(mixer.ActiveVoiceCount(), 0);
        }
    }
}

TEST(SoundMixerTest, VolumeAboveOneClampsInsteadOfOverflowing)
{
    auto data = MakeSampleData({30000, -30000}, true, 44100);
    kxSoundMixer mixer;
    // The doubled gain takes 30000 to 60000, which the clamp brings back to the 16-bit limit.
    PlayingVoice loud(mixer, data.get(), 1, 2.0f);
    EXPECT_EQ(loud.voice.leftGain, 131070);
    const std::vector<int16_t> out = MixPass(mixer, 1);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[1], -32768);

    kxSoundVoice absurd;
    absurd.Init(data.get());
    // In C++, converting a float too large for the target integer is undefined, so the gain must
    // be limited first.
    absurd.SetGains(1e30f, 0.0f); // must stay a defined conversion
    EXPECT_GT(absurd.leftGain, 0);
}

TEST(SoundMixerTest, VoicesBeyondTheMaximumOnlyAdvance)
{
    auto data = MakeSampleData(std::vector<int16_t>(200, 100), false, 44100);
    kxSoundMixer mixer;
    mixer.SetMaxVoices(2);
    PlayingVoice low(mixer, data.get(), 1, 1.0f);
    PlayingVoice quiet(mixer, data.get(), 1, 0.5f);
    PlayingVoice high(mixer, data.get(), 1, 0.2f);
    // Priority ranks before volume. A gain of 0.2 is 13107, exactly a fifth, so the pass gives 20
    // + 100 = 120; quiet would have added 49 more.
    high.voice.priority = 1.0f;
    const std::vector<int16_t> out = MixPass(mixer, 10);
    // high (priority) and low (louder than quiet) are heard; quiet advances silently.
    EXPECT_EQ(out[0], 100 * 13107 / 65535 + 100);
    EXPECT_EQ(quiet.voice.position.load(), 10);
    EXPECT_EQ(low.voice.position.load(), 10);
}

TEST(SoundMixerTest, SilentMixerAdvancesEveryVoiceWithoutSound)
{
    auto data = MakeSampleData(CountingStereo(50), true, 44100);
    kxSoundMixer mixer;
    PlayingVoice playing(mixer, data.get());
    mixer.SetSilent(true);
    EXPECT_EQ(MixPass(mixer, 20), std::vector<int16_t>(40, 0));
    EXPECT_EQ(playing.voice.position.load(), 20);
    mixer.SetSilent(false);
    // The voice moved 20 frames while silent, so the 21st sample comes next.
    EXPECT_EQ(MixPass(mixer, 1)[0], 21);
}

TEST(SoundMixerTest, VoicesSumAndClamp)
{
    auto data = MakeSampleData({20000, -20000}, true, 44100);
    kxSoundMixer mixer;
    PlayingVoice a(mixer, data.get());
    PlayingVoice b(mixer, data.get());
    EXPECT_EQ(mixer.GetSums().size(), 0u);
    const std::vector<int16_t> out = MixPass(mixer, 1);
    // The sums are wider than 16 bits and keep 40000; clamping happens only on the way to the
    // output.
    EXPECT_EQ(mixer.GetSums()[0].left, 40000);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[1], -32768);
}

TEST(SoundMixerTest, EightBitDataMixesAroundTheMiddle)
{
    kxSampleData data;
    // Eight-bit samples are unsigned with 128 as silence: each becomes (value - 128) x 256.
    data.samples = {128, 255, 0};
    data.frameCount = 3;
    data.rate = 44100;
    kxSoundMixer mixer;
    PlayingVoice playing(mixer, &data);
    EXPECT_EQ(playing.voice.mix, &kxSoundMixer::MixVoiceMono8);
    const std::vector<int16_t> out = MixPass(mixer, 3);
    EXPECT_EQ(out, (std::vector<int16_t>{0, 0, 127 * 256, 127 * 256, -32768, -32768}));
}

TEST(SoundMixerTest, SetGainsChoosesTheMixFunction)
{
    auto stereo = MakeSampleData({1, 1}, true, 44100);
    auto mono = MakeSampleData({1}, false, 44100);
    kxSoundVoice voice;
    voice.Init(stereo.get());
    EXPECT_EQ(voice.mix, &kxSoundMixer::MixVoiceStereo16);
    // With both gains at 0 the voice only needs its position moved.
    voice.SetGains(0.0f, 0.0f);
    EXPECT_EQ(voice.mix, &kxSoundMixer::AdvanceVoice);
    kxSoundVoice monoVoice;
    monoVoice.Init(mono.get());
    EXPECT_EQ(monoVoice.mix, &kxSoundMixer::MixVoiceMono16);
    EXPECT_EQ(stereo->useCount, 1);

    // A voice without a mix function (no data yet) only advances.
    kxSoundMixer mixer;
    kxSoundVoice bare;
    bare.playing = true;
    mixer.AddVoice(&bare);
    MixPass(mixer, 4);
    EXPECT_EQ(mixer.ActiveVoiceCount(), 0);
}
