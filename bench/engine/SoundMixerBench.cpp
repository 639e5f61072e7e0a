// Mixing cost: 32 voices (mixed stereo, mono and resampled) for 10 s of output in the output
// thread's 20 ms blocks. Reports the CPU time spent per second of sound.
#include "engine/sound/SoundMixer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
std::unique_ptr<kxSampleData> Noise(bool stereo, int32_t rate, int32_t frames)
{
    auto data = std::make_unique<kxSampleData>();
    data->stereo = stereo;
    data->is16Bit = true;
    data->rate = rate;
    data->frameCount = frames;
    data->samples.resize(static_cast<size_t>(frames) * data->BytesPerFrame());
    uint32_t state = 1;
    for (uint8_t& byte : data->samples)
    {
        state = state * 214013u + 2531011u;
        byte = static_cast<uint8_t>(state >> 16);
    }
    return data;
}
} // namespace

static void BM_MixThirtyTwoVoicesTenSeconds(benchmark::State& state)
{
    std::vector<std::unique_ptr<kxSampleData>> data;
    data.push_back(Noise(true, 44100, 44100));
    data.push_back(Noise(false, 44100, 30000));
    data.push_back(Noise(false, 22050, 22050));
    data.push_back(Noise(true, 48000, 20000));
    kxSoundMixer mixer;
    std::vector<kxSoundVoice> voices(32);
    for (size_t i = 0; i < voices.size(); ++i)
    {
        voices[i].Init(data[i % data.size()].get());
        voices[i].SetGains(0.1f, (static_cast<float>(i) / 16.0f) - 1.0f);
        voices[i].pitch = i % 3 == 0 ? 1.0f : 1.25f;
        voices[i].loopCount = -1;
        voices[i].playing = true;
        mixer.AddVoice(&voices[i]);
    }
    constexpr int32_t BlockBytes = 3528;                                         // 20 ms
    constexpr int Blocks = 10 * kxSoundMixer::OutputBytesPerSecond / BlockBytes; // 10 s
    std::vector<uint8_t> out(BlockBytes);
    for (auto _ : state)
    {
        for (int block = 0; block < Blocks; ++block)
        {
            mixer.MixVoices(BlockBytes);
            mixer.ClampToOutput(out.data(), BlockBytes);
        }
        benchmark::DoNotOptimize(out.data());
    }
    // Seconds of CPU per second of sound: the iteration time over the 10 s it mixes.
    state.counters["cpu_per_sound_second"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 10.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MixThirtyTwoVoicesTenSeconds)->Unit(benchmark::kMillisecond);
