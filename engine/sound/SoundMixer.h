// kxSoundMixer: the sound device's software mixer, and the voices and sample data it mixes.
//
// Every playing sound is a kxSoundVoice over shared PCM (kxSampleData). The mixer adds the
// active voices into 32-bit stereo sums, one block at a time, and clamps the sums to 16-bit
// stereo output at 44100 Hz (4 bytes per frame). Resampling picks the nearest earlier sample:
// no interpolation, pure integer arithmetic with 64-bit products so that gains above 1 never
// overflow.
//
// Threading: the output thread mixes; everything that touches the active list, a voice's
// mixing fields or the mixer settings holds the mixer lock. A voice's position is atomic
// because a stream's decoding thread reads it without the lock.
#pragma once

#include "engine/core/Lock.h"

#include <atomic>
#include <cstdint>
#include <vector>

class kxSoundMixer;
class kxSoundVoice;

// Decoded PCM shared by every voice that plays it. The device's lock guards the use count.
struct kxSampleData
{
    std::vector<uint8_t> samples;
    int32_t frameCount = 0;
    int32_t rate = 0;
    int32_t useCount = 0;
    bool stereo = false;
    bool is16Bit = false;

    int32_t BytesPerFrame() const { return stereo ? (is16Bit ? 4 : 2) : (is16Bit ? 2 : 1); }
};

// Adds one voice into the mixer's sums (or only advances it); false when the voice has ended.
using kxMixFunction = bool (*)(kxSoundVoice& voice, kxSoundMixer& mixer);

class kxSoundVoice
{
public:
    // Takes a use of the data and resets the voice: priority 0, full volume centred, pitch 1,
    // position 0.
    void Init(kxSampleData* data);
    // Stores volume and pan (-1 left .. 1 right), derives the integer gains and chooses the
    // mix function: AdvanceVoice for a voice at volume 0 or less.
    void SetGains(float volume, float pan);

    kxSampleData* data = nullptr;
    float volume = 0.0f;
    float pan = 0.0f;
    float priority = 0.0f;
    int32_t leftGain = 0;
    int32_t rightGain = 0;
    float pitch = 1.0f;
    // -1 forever, 1 the current pass is the last, n > 1 passes still to play.
    int32_t loopCount = 1;
    std::atomic<int32_t> position{0};
    kxMixFunction mix = nullptr;
    std::atomic<bool> playing{false};
    bool ignoreGlobalPitch = false;
};

struct kxMixSum
{
    int32_t left;
    int32_t right;
};

class kxSoundMixer
{
public:
    static constexpr int32_t OutputRate = 44100;
    static constexpr int32_t OutputBytesPerSecond = OutputRate * 4;
    static constexpr int32_t DefaultMaxVoices = 64;

    // Mixes bytes / 4 frames of every active voice into the sums and returns the frame count.
    // Voices beyond the maximum (after ordering by priority, then volume) and every voice
    // while silent only advance. Ended voices stop playing and leave the active list.
    int32_t MixVoices(int32_t bytes);
    // Writes the sums of the last block as 16-bit little-endian stereo, clamped.
    void ClampToOutput(uint8_t* output, int32_t bytes) const;

    // The mix functions a voice may hold. The 8-bit pair is our own: 8-bit WAV files are
    // accepted and must sound, not crash.
    static bool MixVoiceStereo16(kxSoundVoice& voice, kxSoundMixer& mixer);
    static bool MixVoiceMono16(kxSoundVoice& voice, kxSoundMixer& mixer);
    static bool MixVoiceStereo8(kxSoundVoice& voice, kxSoundMixer& mixer);
    static bool MixVoiceMono8(kxSoundVoice& voice, kxSoundMixer& mixer);
    static bool AdvanceVoice(kxSoundVoice& voice, kxSoundMixer& mixer);

    // Under the mixer lock: voices join the end of the list, leave wherever they are.
    void AddVoice(kxSoundVoice* voice);
    void RemoveVoice(kxSoundVoice* voice);
    bool HasVoice(const kxSoundVoice* voice);
    int32_t ActiveVoiceCount();

    void SetMaxVoices(int32_t count);
    void SetGlobalPitch(float pitch);
    void SetSilent(bool silent);

    kxLock& GetLock() { return m_lock; }
    const std::vector<kxMixSum>& GetSums() const { return m_sums; }
    // The voice's playback rate in Hz: data rate x global pitch x voice pitch.
    int32_t VoiceRate(const kxSoundVoice& voice) const;

private:
    void SortVoices();
    template <int Channels, int Bits>
    static bool MixVoice(kxSoundVoice& voice, kxSoundMixer& mixer);

    std::vector<kxMixSum> m_sums;
    int32_t m_frameCount = 0;
    std::vector<kxSoundVoice*> m_finished;
    std::vector<kxSoundVoice*> m_active;
    kxLock m_lock;
    int32_t m_maxVoices = DefaultMaxVoices;
    float m_globalPitch = 1.0f;
    bool m_silent = false;
};
