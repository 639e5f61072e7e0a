// Helpers of the sound tests: sample data from known samples, one mixer pass read back as
// 16-bit stereo, and WAV/OGG sources over bytes in memory.
#pragma once

#include "engine/files/Stream.h"
#include "engine/sound/OggSource.h"
#include "engine/sound/SoundMixer.h"
#include "engine/sound/WavSource.h"
#include "tools/soundmaker/SoundWriters.h"

#include <cstring>
#include <memory>
#include <vector>

inline std::unique_ptr<kxSampleData> MakeSampleData(const std::vector<int16_t>& samples, bool stereo, int32_t rate)
{
    auto data = std::make_unique<kxSampleData>();
    data->samples.resize(samples.size() * 2);
    if (!samples.empty())
        std::memcpy(data->samples.data(), samples.data(), data->samples.size());
    data->stereo = stereo;
    data->is16Bit = true;
    data->rate = rate;
    data->frameCount = static_cast<int32_t>(samples.size()) / (stereo ? 2 : 1);
    return data;
}

// Samples 1, 2, 3, ... on the left and their negatives on the right.
inline std::vector<int16_t> CountingStereo(int frames, int scale = 1)
{
    std::vector<int16_t> samples;
    for (int i = 0; i < frames; ++i)
    {
        samples.push_back(static_cast<int16_t>((i + 1) * scale));
        samples.push_back(static_cast<int16_t>(-(i + 1) * scale));
    }
    return samples;
}

// One pass of frames output frames, read back as interleaved 16-bit samples.
inline std::vector<int16_t> MixPass(kxSoundMixer& mixer, int frames)
{
    const int32_t bytes = frames * 4;
    mixer.MixVoices(bytes);
    std::vector<uint8_t> out(static_cast<size_t>(bytes));
    mixer.ClampToOutput(out.data(), bytes);
    std::vector<int16_t> samples(static_cast<size_t>(frames) * 2);
    std::memcpy(samples.data(), out.data(), out.size());
    return samples;
}

inline std::unique_ptr<kxWavSource> WavFromBytes(const std::vector<uint8_t>& bytes, const char* name = "Test.WAV")
{
    return std::make_unique<kxWavSource>(kxString(name), std::make_unique<kxMemoryStream>(kxString(name), bytes));
}

inline std::unique_ptr<kxOggSource> OggFromBytes(const std::vector<uint8_t>& bytes, const char* name = "Test.OGG")
{
    return std::make_unique<kxOggSource>(kxString(name), std::make_unique<kxMemoryStream>(kxString(name), bytes));
}
