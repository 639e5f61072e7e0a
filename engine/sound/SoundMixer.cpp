/*
 * Mixes voices into a block of 32-bit sums, then clamps that block to 16-bit output. SetGains
 * prepares a voice beforehand by turning volume and pan into integer gains and picking the mix
 * function for its sample format. MixVoices then clears the sums, calls one mix function per
 * active voice and drops the voices that report their end. ClampToOutput reads what the last
 * MixVoices left, so the two are called in that order. The active list and the settings are shared
 * between threads under the mixer lock.
 */
#include "engine/sound/SoundMixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Gains are volume x 65535; a one-shot's volume is not clamped, so cap the gain far above any
// sensible volume to keep the float-to-int conversion defined.
constexpr float MaxGainVolume = 256.0f;

int32_t GainFromVolume(float volume, float scale)
{
    // Written as a negated test so that NaN also gives 0. The cap keeps the largest product at 256
    // x 65535 = 16776960, well inside 32 bits.
    if (!(volume > 0.0f))
        return 0;
    return static_cast<int32_t>(std::min(volume, MaxGainVolume) * scale);
}

int32_t ReadSample16(const uint8_t* bytes)
{
    // Copied rather than cast, because sample bytes carry no alignment guarantee for a 16-bit
    // read.
    int16_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// 8-bit PCM is unsigned around 128; scaled to the 16-bit range.
int32_t ReadSample8(const uint8_t* bytes)
{
    return (static_cast<int32_t>(bytes[0]) - 128) * 256;
}

// Empty data cannot loop: such a voice ends at once, whatever its loop count.
bool EndEmptyVoice(kxSoundVoice& voice)
{
    voice.position.store(0, std::memory_order_relaxed);
    return false;
}
} // namespace

void kxSoundVoice::Init(kxSampleData* sampleData)
{
    // The data must be set before SetGains, which picks the mix function from its format. The loop
    // count, the playing flag and ignoreGlobalPitch keep their values.
    data = sampleData;
    if (data)
        ++data->useCount;
    priority = 0.0f;
    SetGains(1.0f, 0.0f);
    pitch = 1.0f;
    position.store(0, std::memory_order_relaxed);
}

void kxSoundVoice::SetGains(float newVolume, float newPan)
{
    volume = newVolume;
    pan = newPan;
    if (!(newVolume > 0.0f))
    {
        leftGain = 0;
        rightGain = 0;
        mix = &kxSoundMixer::AdvanceVoice;
        return;
    }
    // Pan only lowers the opposite side: volume 0.8 with pan 0.25 gives left 0.6 and right 0.8. A
    // pan beyond 1 or -1 turns that side negative, which GainFromVolume makes 0.
    float left = newVolume;
    float right = newVolume;
    if (newPan > 0.0f)
        left = newVolume * (1.0f - newPan);
    else
        right = newVolume * (1.0f + newPan);

    const bool stereo = data && data->stereo;
    if (data && data->is16Bit)
    {
        leftGain = GainFromVolume(left, 65535.0f);
        rightGain = GainFromVolume(right, 65535.0f);
        mix = stereo ? &kxSoundMixer::MixVoiceStereo16 : &kxSoundMixer::MixVoiceMono16;
    }
    else
    {
        leftGain = GainFromVolume(left, 255.0f);
        rightGain = GainFromVolume(right, 255.0f);
        mix = stereo ? &kxSoundMixer::MixVoiceStereo8 : &kxSoundMixer::MixVoiceMono8;
    }
}

// Data at 22050 Hz with a combined pitch of 2 gives 44100 and takes the unresampled path in
// MixVoice. A rate of 0 makes the voice stand still rather than end.
int32_t kxSoundMixer::VoiceRate(const kxSoundVoice& voice) const
{
    if (!voice.data)
        return 0;
    float rate = static_cast<float>(voice.data->rate) * voice.pitch;
    if (!voice.ignoreGlobalPitch)
        rate = static_cast<float>(voice.data->rate) * m_globalPitch * voice.pitch;
    // A negative or absurd global pitch must not turn into negative steps or int overflow.
    if (!(rate > 0.0f))
        return 0;
    return static_cast<int32_t>(std::min(rate, static_cast<float>(OutputRate) * 1000.0f));
}

template <int Channels, int Bits>
bool kxSoundMixer::MixVoice(kxSoundVoice& voice, kxSoundMixer& mixer)
{
    const kxSampleData* data = voice.data;
    if (!data || data->frameCount <= 0)
        return EndEmptyVoice(voice);

    constexpr int32_t bytesPerFrame = Channels * Bits / 8;
    constexpr int64_t gainScale = Bits == 16 ? 65535 : 255;
    // Limited by the bytes really held, so that a frame count larger than the data cannot read
    // past its end: 100 stereo 16-bit frames claimed over 300 bytes become 75.
    const int32_t frames =
        std::min<int64_t>(data->frameCount, static_cast<int64_t>(data->samples.size()) / bytesPerFrame);
    if (frames <= 0)
        return EndEmptyVoice(voice);
    const uint8_t* samples = data->samples.data();
    const int64_t leftGain = voice.leftGain;
    const int64_t rightGain = voice.rightGain;
    kxMixSum* sums = mixer.m_sums.data();
    const int32_t n = mixer.m_frameCount;

    auto add = [&](int32_t i, int32_t frame) {
        const uint8_t* at = samples + static_cast<size_t>(frame) * bytesPerFrame;
        const int32_t left = Bits == 16 ? ReadSample16(at) : ReadSample8(at);
        const int32_t right = Channels == 1 ? left : (Bits == 16 ? ReadSample16(at + 2) : ReadSample8(at + 1));
        // Dividing by the scale used in SetGains undoes it: volume 0.5 is gain 32767, so a 16-bit
        // sample of 1000 adds 499, the fraction being cut.
        sums[i].left += static_cast<int32_t>(left * leftGain / gainScale);
        sums[i].right += static_cast<int32_t>(right * rightGain / gainScale);
    };

    int32_t position = std::max(0, voice.position.load(std::memory_order_relaxed));
    const int32_t rate = mixer.VoiceRate(voice);
    if (rate == OutputRate)
    {
        for (int32_t i = 0; i < n; ++i)
        {
            // Checked before reading, since a block may end with the position equal to the frame
            // count. The next block then wraps or ends the voice. A loop count of 2 drops to 1
            // here and the last pass follows.
            if (position >= frames)
            {
                position = 0;
                if (voice.loopCount == 1)
                {
                    voice.position.store(0, std::memory_order_relaxed);
                    return false;
                }
                if (voice.loopCount != -1)
                    --voice.loopCount;
            }
            add(i, position);
            ++position;
        }
        voice.position.store(position, std::memory_order_relaxed);
        return true;
    }

    const float step = static_cast<float>(rate) / static_cast<float>(OutputRate);
    for (int32_t i = 0; i < n; ++i)
    {
        // Computed from i instead of accumulated, so rounding errors do not add up over the block.
        // A step of 0.5 gives 0, 0, 1, 1.
        const int32_t k = static_cast<int32_t>(step * static_cast<float>(i));
        int32_t j = position + k;
        if (j >= frames)
        {
            if (voice.loopCount == 1)
            {
                voice.position.store(0, std::memory_order_relaxed);
                return false;
            }
            // Makes later indexes count from the start of the data. With 100 frames, step 2 and
            // position 90, i = 5 gives k = 10 and j = 100, which wraps to 0; i = 6 then reads -10
            // + 12 = 2.
            position = -k;
            j %= frames;
            if (voice.loopCount != -1)
                --voice.loopCount;
        }
        add(i, j);
    }
    // Only whole frames carry over: at 11025 Hz a block of 882 frames moves the position by 220,
    // not 220.5. AdvanceVoice cuts the fraction the same way.
    position += static_cast<int32_t>(step * static_cast<float>(n));
    voice.position.store(position, std::memory_order_relaxed);
    return true;
}

bool kxSoundMixer::MixVoiceStereo16(kxSoundVoice& voice, kxSoundMixer& mixer)
{
    return MixVoice<2, 16>(voice, mixer);
}

bool kxSoundMixer::MixVoiceMono16(kxSoundVoice& voice, kxSoundMixer& mixer)
{
    return MixVoice<1, 16>(voice, mixer);
}

bool kxSoundMixer::MixVoiceStereo8(kxSoundVoice& voice, kxSoundMixer& mixer)
{
    return MixVoice<2, 8>(voice, mixer);
}

bool kxSoundMixer::MixVoiceMono8(kxSoundVoice& voice, kxSoundMixer& mixer)
{
    return MixVoice<1, 8>(voice, mixer);
}

bool kxSoundMixer::AdvanceVoice(kxSoundVoice& voice, kxSoundMixer& mixer)
{
    const kxSampleData* data = voice.data;
    if (!data || data->frameCount <= 0)
        return EndEmptyVoice(voice);

    const int32_t frames = data->frameCount;
    const int32_t n = mixer.m_frameCount;
    const int32_t rate = mixer.VoiceRate(voice);
    // 64 bits wide so that adding a block's advance to a large position cannot overflow.
    int64_t position = std::max(0, voice.position.load(std::memory_order_relaxed));
    position +=
        rate == OutputRate
            ? n
            : static_cast<int64_t>(static_cast<float>(rate) / static_cast<float>(OutputRate) * static_cast<float>(n));
    // Uses up one pass per length crossed: with 100 frames, position 250 and loop count 3, it ends
    // at position 50 with count 1. With count 2 it stops at 150 and the voice ends below.
    while (position >= frames && voice.loopCount != 1 && voice.loopCount != -1)
    {
        position -= frames;
        --voice.loopCount;
    }
    if (voice.loopCount == -1)
        position %= frames;
    if (position >= frames)
        return EndEmptyVoice(voice);
    voice.position.store(static_cast<int32_t>(position), std::memory_order_relaxed);
    return true;
}

// A bubble sort, cheap when the order has hardly changed since the last block. The strict
// comparisons leave equal voices in place and guarantee that the loop stops. The caller holds the
// mixer lock.
void kxSoundMixer::SortVoices()
{
    bool swapped = true;
    while (swapped)
    {
        swapped = false;
        for (size_t i = 1; i < m_active.size(); ++i)
        {
            const kxSoundVoice* before = m_active[i - 1];
            const kxSoundVoice* voice = m_active[i];
            if (voice->priority > before->priority ||
                (voice->priority == before->priority && voice->volume > before->volume))
            {
                std::swap(m_active[i - 1], m_active[i]);
                swapped = true;
            }
        }
    }
}

int32_t kxSoundMixer::MixVoices(int32_t bytes)
{
    kxLockGuard guard(m_lock);
    if (static_cast<int32_t>(m_active.size()) > m_maxVoices)
        SortVoices();

    const int32_t frames = std::max(0, bytes / 4);
    // The sums and the frame count must be set before the loop, as the mix functions add to the
    // one and read the other.
    m_sums.assign(static_cast<size_t>(frames), kxMixSum{0, 0});
    m_frameCount = frames;

    // With 70 active voices and a maximum of 64, the last six only advance. A negative maximum
    // counts as 0.
    const int32_t audible = m_silent ? 0 : std::min(static_cast<int32_t>(m_active.size()), std::max(0, m_maxVoices));
    m_finished.clear();
    for (int32_t index = 0; index < static_cast<int32_t>(m_active.size()); ++index)
    {
        kxSoundVoice* voice = m_active[static_cast<size_t>(index)];
        kxMixFunction mix = index < audible && voice->mix ? voice->mix : &AdvanceVoice;
        if (!mix(*voice, *this))
            m_finished.push_back(voice);
    }
    // Removed after the loop, because erasing inside it would shift the indexes and skip a voice.
    for (kxSoundVoice* voice : m_finished)
    {
        voice->playing.store(false);
        m_active.erase(std::find(m_active.begin(), m_active.end(), voice));
    }
    m_finished.clear();
    return frames;
}

void kxSoundMixer::ClampToOutput(uint8_t* output, int32_t bytes) const
{
    // Output beyond the mixed frames stays untouched. No lock is taken, so no other block may be
    // mixed meanwhile.
    const int32_t frames = std::min(bytes / 4, static_cast<int32_t>(m_sums.size()));
    for (int32_t i = 0; i < frames; ++i)
    {
        const int16_t left = static_cast<int16_t>(std::clamp(m_sums[static_cast<size_t>(i)].left, -32768, 32767));
        const int16_t right = static_cast<int16_t>(std::clamp(m_sums[static_cast<size_t>(i)].right, -32768, 32767));
        uint8_t* at = output + static_cast<size_t>(i) * 4;
        at[0] = static_cast<uint8_t>(left & 0xFF);
        at[1] = static_cast<uint8_t>((left >> 8) & 0xFF);
        at[2] = static_cast<uint8_t>(right & 0xFF);
        at[3] = static_cast<uint8_t>((right >> 8) & 0xFF);
    }
}

void kxSoundMixer::AddVoice(kxSoundVoice* voice)
{
    kxLockGuard guard(m_lock);
    // A voice listed twice would be mixed and advanced twice per block.
    if (std::find(m_active.begin(), m_active.end(), voice) == m_active.end())
        m_active.push_back(voice);
}

void kxSoundMixer::RemoveVoice(kxSoundVoice* voice)
{
    kxLockGuard guard(m_lock);
    // MixVoices holds the lock for its whole block, so once this returns the mixer no longer uses
    // the voice. The playing flag is left as it was.
    m_active.erase(std::remove(m_active.begin(), m_active.end(), voice), m_active.end());
}

bool kxSoundMixer::HasVoice(const kxSoundVoice* voice)
{
    kxLockGuard guard(m_lock);
    return std::find(m_active.begin(), m_active.end(), voice) != m_active.end();
}

int32_t kxSoundMixer::ActiveVoiceCount()
{
    kxLockGuard guard(m_lock);
    return static_cast<int32_t>(m_active.size());
}

void kxSoundMixer::SetMaxVoices(int32_t count)
{
    kxLockGuard guard(m_lock);
    m_maxVoices = count;
}

void kxSoundMixer::SetGlobalPitch(float pitch)
{
    kxLockGuard guard(m_lock);
    m_globalPitch = pitch;
}

void kxSoundMixer::SetSilent(bool silent)
{
    kxLockGuard guard(m_lock);
    m_silent = silent;
}
