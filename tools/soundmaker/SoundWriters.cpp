/*
 * Synthesises sounds in memory as complete WAV or Ogg Vorbis files and writes such files to disk.
 * The generators fill a mono signal of doubles, nominally from -1 to 1, which is clamped, turned
 * into 16-bit samples and given a WAV header. The functions that return maps pair each file name
 * with its finished bytes and touch no disk; WriteFilesInto takes maps of that form. The test
 * sounds go another way, starting from interleaved 16-bit sine tones, one of which is encoded as
 * Vorbis. No state is kept between calls, and noise comes from fixed seeds, so repeated runs give
 * the same noise.
 */
#include "tools/soundmaker/SoundWriters.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace soundmaker
{
namespace
{
// The tag must have at least four characters; a terminator is not written.
void PutTag(std::vector<uint8_t>& out, const char* tag)
{
    // A byte at a time: GCC 12 takes the optimised four-byte insert for an overflow.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(tag[i]));
}

// Writes the low byte first whatever the host's byte order: 44100 (0xAC44) becomes 44 AC 00 00.
void PutInt32(std::vector<uint8_t>& out, int32_t value)
{
    // Shifting the unsigned form keeps the sign of a negative value out of the result.
    const auto bits = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(bits >> shift));
}

void PutInt16(std::vector<uint8_t>& out, int16_t value)
{
    const auto bits = static_cast<uint16_t>(value);
    out.push_back(static_cast<uint8_t>(bits));
    out.push_back(static_cast<uint8_t>(bits >> 8));
}

// The page only points into the stream's own buffers, which later calls on the stream may reuse,
// so its bytes are copied at once.
void PutPage(std::vector<uint8_t>& out, const ogg_page& page)
{
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}
} // namespace

// The samples must already be interleaved and little-endian, as PcmBytes leaves them; nothing here
// checks them against the channels or bits given.
std::vector<uint8_t> WavFileBytes(int16_t channels, int32_t rate, int16_t bits, const std::vector<uint8_t>& pcm)
{
    std::vector<uint8_t> out;
    // Bytes in one frame across all channels: 2 channels of 16 bits give 4.
    const int16_t blockAlign = static_cast<int16_t>(channels * bits / 8);
    PutTag(out, "RIFF");
    // The RIFF size leaves out its own eight-byte header. The 36 are "WAVE" (4), the format chunk
    // (8 + 16) and the data chunk's header (8), so 176400 sample bytes give 176436.
    PutInt32(out, static_cast<int32_t>(36 + pcm.size()));
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    PutInt32(out, 16);
    // Format 1 is plain integer PCM, which needs no fields beyond the 16 bytes announced above.
    PutInt16(out, 1);
    PutInt16(out, channels);
    PutInt32(out, rate);
    // Bytes per second: 44100 frames of 4 bytes give 176400.
    PutInt32(out, rate * blockAlign);
    PutInt16(out, blockAlign);
    PutInt16(out, bits);
    PutTag(out, "data");
    PutInt32(out, static_cast<int32_t>(pcm.size()));
    out.insert(out.end(), pcm.begin(), pcm.end());
    return out;
}

std::vector<uint8_t> PcmBytes(const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> out;
    out.reserve(samples.size() * 2);
    for (int16_t sample : samples)
        PutInt16(out, sample);
    return out;
}

// Each channel gets the same value, interleaved by frame. The amplitude must stay within 1 for the
// result to fit 16 bits; 0.5 peaks near 16384. A fraction of a frame at the end is dropped.
std::vector<int16_t> SineTone(int channels, int32_t rate, float seconds, float frequency, float amplitude)
{
    const auto frames = static_cast<size_t>(seconds * static_cast<float>(rate));
    std::vector<int16_t> out;
    out.reserve(frames * static_cast<size_t>(channels));
    for (size_t i = 0; i < frames; ++i)
    {
        // Taken from the frame number rather than summed up, so rounding errors do not build up
        // over a long tone.
        const double phase = 2.0 * 3.14159265358979323846 * frequency * static_cast<double>(i) / rate;
        const auto value = static_cast<int16_t>(std::lround(std::sin(phase) * amplitude * 32767.0));
        for (int c = 0; c < channels; ++c)
            out.push_back(value);
    }
    return out;
}

// Encodes interleaved samples into one Ogg stream: three header packets, then the audio in steps,
// then the end mark. The result is empty when the encoder refuses the settings, which callers must
// check.
std::vector<uint8_t> OggVorbisBytes(const std::vector<int16_t>& samples, int channels, int32_t rate, float quality)
{
    std::vector<uint8_t> out;
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0)
    {
        // The info was already initialised, so it is released on this path as well.
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    // The second argument is the stream's serial number; a fixed one keeps the output repeatable.
    ogg_stream_init(&stream, 20240601);

    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    // Flushing forces out pages that are not full, so that the audio starts on a fresh page, as
    // the Vorbis mapping in Ogg demands.
    while (ogg_stream_flush(&stream, &page) != 0)
        PutPage(out, page);

    // Moves whatever the encoder has ready through analysis, the bitrate manager and the Ogg
    // stream into the output. It has to run after each vorbis_analysis_wrote; blocks and pages
    // still incomplete wait for the next call.
    auto drain = [&]() {
        ogg_packet packet;
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            // No packet is taken here, because the bitrate manager hands the packets out below.
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            while (vorbis_bitrate_flushpacket(&dsp, &packet))
            {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0)
                    PutPage(out, page);
            }
        }
    };

    // Samples that do not fill a whole frame at the end are left out.
    const size_t frames = samples.size() / static_cast<size_t>(channels);
    constexpr size_t Step = 1024;
    for (size_t start = 0; start < frames; start += Step)
    {
        // The last step may be short: 132300 frames make 129 steps of 1024 and one of 204.
        const size_t count = std::min(Step, frames - start);
        // The buffer is asked for anew in each step, as the encoder may move it once the samples
        // are handed over.
        float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
        for (size_t i = 0; i < count; ++i)
        {
            // Splits the interleaved samples into one array per channel and scales them to the
            // range from -1 up to just below 1.
            for (int c = 0; c < channels; ++c)
                buffer[c][i] = samples[(start + i) * static_cast<size_t>(channels) + static_cast<size_t>(c)] / 32768.0f;
        }
        vorbis_analysis_wrote(&dsp, static_cast<int>(count));
        drain();
    }
    // A count of zero tells the encoder that the input has ended; only then does it release its
    // last blocks, so one more drain must follow.
    vorbis_analysis_wrote(&dsp, 0);
    drain();
    // Brings out the last page, which is usually not full.
    while (ogg_stream_flush(&stream, &page) != 0)
        PutPage(out, page);

    // The block and the encoder state refer to the info, so the info is cleared last.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

// Replaces an existing file. Empty input succeeds and leaves an empty file; a failed write may
// leave a partial one behind.
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file);
    // Buffered bytes may reach the disk only on closing, so a failed close counts as a failed
    // write.
    const bool closed = std::fclose(file) == 0;
    return written == bytes.size() && closed;
}

// Keys are paths relative to the folder and may name subfolders, which are created as needed.
bool WriteFilesInto(const std::string& folder, const std::map<std::string, std::vector<uint8_t>>& files)
{
    bool ok = true;
    for (const auto& [path, bytes] : files)
    {
        const std::filesystem::path target = std::filesystem::path(folder) / path;
        std::error_code error;
        // The error is not looked at here: if the folder is missing, the write below fails and is
        // counted.
        std::filesystem::create_directories(target.parent_path(), error);
        // The write stands before "&& ok" so that one failure does not keep the remaining files
        // from being written.
        ok = WriteFileBytes(target.string(), bytes) && ok;
    }
    return ok;
}

bool WriteTestSounds(const std::string& folder)
{
    const std::string prefix = folder + "/";
    bool ok = WriteFileBytes(prefix + "Tone.WAV",
                             WavFileBytes(2, 44100, 16, PcmBytes(SineTone(2, 44100, 1.0f, 440.0f, 0.5f))));
    ok = WriteFileBytes(prefix + "Tone22.WAV",
                        WavFileBytes(1, 22050, 16, PcmBytes(SineTone(1, 22050, 1.0f, 440.0f, 0.5f)))) &&
         ok;
    // The encoder's refusal arrives as an empty vector, which must not end up as an empty music
    // file.
    const std::vector<uint8_t> music = OggVorbisBytes(SineTone(2, 44100, 3.0f, 330.0f, 0.5f), 2, 44100);
    return !music.empty() && WriteFileBytes(prefix + "Music.OGG", music) && ok;
}
namespace
{
// Despite its name, the rate of every sound built through MonoWav, weapons and crashes included.
constexpr int32_t kAmbientRate = 22050;
constexpr double kTwoPi = 2.0 * 3.14159265358979323846;

// Clamping first makes a sum that is too loud clip at full level instead of overflowing the 16-bit
// conversion. Both 1.0 and -1.0 map to magnitude 32767.
std::vector<uint8_t> MonoWav(const std::vector<double>& signal)
{
    std::vector<int16_t> samples;
    samples.reserve(signal.size());
    for (double value : signal)
        samples.push_back(static_cast<int16_t>(std::lround(std::clamp(value, -1.0, 1.0) * 32767.0)));
    return WavFileBytes(1, kAmbientRate, 16, PcmBytes(samples));
}

// A low hum of three slow-beating tones; whole periods of the beat, so the loop joins cleanly.
std::vector<uint8_t> TrafficRumble()
{
    // Two seconds hold 110, 165 and 220 periods of the tones and one of the 0.5 Hz swell; a single
    // second would cut the 82.5 Hz tone and the swell in half.
    std::vector<double> signal(static_cast<size_t>(kAmbientRate) * 2);
    for (size_t i = 0; i < signal.size(); ++i)
    {
        const double t = static_cast<double>(i) / kAmbientRate;
        signal[i] = 0.05 * std::sin(kTwoPi * 55.0 * t) + 0.04 * std::sin(kTwoPi * 82.5 * t) +
                    0.03 * std::sin(kTwoPi * 110.0 * t) * (0.6 + 0.4 * std::sin(kTwoPi * 0.5 * t));
    }
    return MonoWav(signal);
}

// Bursts of a high tone, each shaped by a sine window.
std::vector<uint8_t> Chirps(double frequency, double sweep, int bursts, double burstSeconds, double gapSeconds)
{
    const double period = burstSeconds + gapSeconds;
    std::vector<double> signal(static_cast<size_t>(bursts * period * kAmbientRate));
    for (size_t i = 0; i < signal.size(); ++i)
    {
        const double t = static_cast<double>(i) / kAmbientRate;
        const double inBurst = std::fmod(t, period);
        // The gap keeps the zeros the signal was created with.
        if (inBurst >= burstSeconds)
            continue;
        // Half a sine period over the burst: 0 at its start, 1 in the middle and back towards 0,
        // so bursts begin and end without a click.
        const double window = std::sin(kTwoPi * 0.5 * inBurst / burstSeconds);
        const double pitch = frequency + sweep * inBurst / burstSeconds;
        signal[i] = 0.12 * window * std::sin(kTwoPi * pitch * inBurst);
    }
    return MonoWav(signal);
}

// A blast: noise from a fixed-seed generator under a falling envelope, with a low thump.
std::vector<uint8_t> Blast(double seconds, double thump, uint32_t seed)
{
    std::vector<double> signal(static_cast<size_t>(seconds * kAmbientRate));
    uint32_t state = seed;
    for (size_t i = 0; i < signal.size(); ++i)
    {
        const double t = static_cast<double>(i) / kAmbientRate;
        // A linear congruential step that relies on unsigned wrap-around at 32 bits; the same seed
        // gives the same noise.
        state = state * 1664525u + 1013904223u;
        // Uses the upper 24 bits, as the low bits of such a generator repeat quickly, and scales
        // them to the range from -1 up to just below 1.
        const double noise = static_cast<double>(state >> 8) / static_cast<double>(1u << 24) * 2.0 - 1.0;
        // Falls from 1 to about 0.018 at the end whatever the length, so a longer blast decays
        // more slowly. With the weights below, the sum stays within 0.9 and does not clip.
        const double envelope = std::exp(-4.0 * t / seconds);
        signal[i] = envelope * (0.5 * noise + 0.4 * std::sin(kTwoPi * thump * t));
    }
    return MonoWav(signal);
}

// A tone that slides from one pitch to another (launches, activation clicks, flight loops).
std::vector<uint8_t> Slide(double seconds, double from, double to, double amplitude)
{
    std::vector<double> signal(static_cast<size_t>(seconds * kAmbientRate));
    double phase = 0.0;
    for (size_t i = 0; i < signal.size(); ++i)
    {
        const double t = static_cast<double>(i) / kAmbientRate;
        // Adding up the phase sample by sample keeps the wave continuous while the pitch moves.
        // Equal start and end pitches give a steady tone.
        phase += kTwoPi * (from + (to - from) * t / seconds) / kAmbientRate;
        signal[i] = amplitude * std::sin(phase);
    }
    return MonoWav(signal);
}
} // namespace

// The two "Loop" files hold whole periods, 160 of 320 Hz and 130 of 260 Hz in half a second, so
// they join when repeated; keep that when changing pitch or length.
std::map<std::string, std::vector<uint8_t>> WeaponSoundFiles()
{
    return {
        {"Rocket_Active.WAV", Slide(0.15, 600.0, 900.0, 0.3)},
        {"Rocket_Start.WAV", Blast(0.4, 180.0, 11u)},
        {"Rocket_Loop.WAV", Slide(0.5, 320.0, 320.0, 0.15)},
        {"Missile_Active.WAV", Slide(0.2, 500.0, 1000.0, 0.3)},
        {"Missile_Start.WAV", Blast(0.5, 140.0, 12u)},
        {"Missile_Loop.WAV", Slide(0.5, 260.0, 260.0, 0.15)},
        {"Explosion1.WAV", Blast(1.2, 50.0, 21u)},
        {"Rocket_Explosion1.WAV", Blast(0.9, 70.0, 22u)},
        {"Mine_Explosion1.WAV", Blast(1.0, 60.0, 23u)},
        {"Missile_Explosion1.WAV", Blast(1.4, 45.0, 24u)},
        {"Airstrike_Explosion1.WAV", Blast(1.6, 40.0, 25u)},
        {"Chain_Active.WAV", Slide(0.2, 300.0, 700.0, 0.3)},
        {"Chain_Start.WAV", Slide(0.3, 120.0, 480.0, 0.3)},
        {"Chain_Fire.WAV", Blast(0.25, 480.0, 31u)},
        {"Chain_End.WAV", Slide(0.4, 480.0, 100.0, 0.3)},
        {"Flamer_Active.WAV", Slide(0.2, 200.0, 400.0, 0.3)},
        {"FlamerFire.WAV", Blast(0.6, 90.0, 32u)},
        {"Mine_Active.WAV", Slide(0.15, 800.0, 500.0, 0.3)},
        {"MineFire.WAV", Slide(0.1, 300.0, 150.0, 0.3)},
        {"MineHit1.WAV", Blast(0.1, 900.0, 33u)},
        {"GrenadeHit1.WAV", Blast(0.1, 700.0, 34u)},
        {"Airstrike_Active.WAV", Slide(0.3, 400.0, 1200.0, 0.3)},
        {"Airstrike_Start.WAV", Slide(1.0, 900.0, 300.0, 0.25)},
        {"Shell1.WAV", Slide(0.06, 3200.0, 2900.0, 0.2)},
        {"Shell2.WAV", Slide(0.06, 3600.0, 3300.0, 0.2)},
        {"Shell3.WAV", Slide(0.06, 4000.0, 3600.0, 0.2)},
    };
}

std::map<std::string, std::vector<uint8_t>> CrashSoundFiles()
{
    std::map<std::string, std::vector<uint8_t>> files;
    for (int level = 0; level < 6; ++level)
    {
        for (int take = 1; take <= 2; ++take)
        {
            // Higher levels last longer and thump lower: level 0 take 1 is 0.18 s at 235 Hz, level
            // 5 take 2 is 0.81 s at about 93 Hz.
            const double seconds = 0.15 + 0.12 * level + 0.03 * take;
            const double thump = 220.0 / (1.0 + 0.5 * level) + 15.0 * take;
            const std::string name = "Crash" + std::to_string(level) + "_" + std::to_string(take) + ".WAV";
            // The seeds run from 101 to 112, a different one for each file, so the two takes of a
            // level differ in noise as well.
            files[name] = Blast(seconds, thump, 100u + static_cast<uint32_t>(level * 2 + take));
        }
    }
    return files;
}

// "Rock.WAV" uses the same seed as "Chain_Fire.WAV" and so starts from the same noise, shaped by
// another length and thump.
std::map<std::string, std::vector<uint8_t>> PickupSoundFiles()
{
    return {
        {"Fuel.WAV", Slide(0.3, 300.0, 700.0, 0.3)},   {"Cash.WAV", Slide(0.2, 1200.0, 1800.0, 0.3)},
        {"Repair.WAV", Slide(0.4, 500.0, 250.0, 0.3)}, {"Respect.WAV", Slide(0.3, 800.0, 1600.0, 0.3)},
        {"Rock.WAV", Blast(0.5, 90.0, 31u)},
    };
}

namespace
{
// A helicopter's rotor: a low drone chopped by blade beats, whole beats so the loop joins.
std::vector<uint8_t> RotorLoop()
{
    constexpr double kBeat = 12.0; // blade passes per second
    // One second holds 12 beats and whole periods of the 70 and 35 Hz tones.
    std::vector<double> signal(static_cast<size_t>(kAmbientRate));
    uint32_t state = 41u;
    for (size_t i = 0; i < signal.size(); ++i)
    {
        const double t = static_cast<double>(i) / kAmbientRate;
        state = state * 1664525u + 1013904223u;
        const double noise = static_cast<double>(state >> 8) / static_cast<double>(1u << 24) * 2.0 - 1.0;
        // The sixth power narrows the cosine into a short pulse: 1 on the beat, about 0.016 a
        // quarter of a beat later.
        const double beat = std::pow(0.5 + 0.5 * std::cos(kTwoPi * kBeat * t), 6.0);
        signal[i] = 0.35 * beat * (0.6 * noise + 0.4 * std::sin(kTwoPi * 70.0 * t)) + 0.08 * std::sin(kTwoPi * 35.0 * t);
    }
    return MonoWav(signal);
}

// A boulder's rumble: deep tones with a slow grind of noise, whole periods so the loop joins.
std::vector<uint8_t> RumbleLoop()
{
    std::vector<double> signal(static_cast<size_t>(kAmbientRate) * 2);
    uint32_t state = 43u;
    double grind = 0.0;
    for (size_t i = 0; i < signal.size(); ++i)
    {
        const double t = static_cast<double>(i) / kAmbientRate;
        state = state * 1664525u + 1013904223u;
        const double noise = static_cast<double>(state >> 8) / static_cast<double>(1u << 24) * 2.0 - 1.0;
        // Each sample moves the value a fiftieth of the way to the new noise, which leaves roughly
        // a tenth of the noise's level; the factor 2.0 below raises it again, and MonoWav clamps
        // any peak beyond 1.
        grind = 0.98 * grind + 0.02 * noise; // low-passed
        signal[i] = 0.3 * std::sin(kTwoPi * 30.0 * t) + 0.2 * std::sin(kTwoPi * 45.0 * t) + 2.0 * grind;
    }
    return MonoWav(signal);
}
} // namespace

std::map<std::string, std::vector<uint8_t>> BossSoundFiles()
{
    return {
        {"Heli.WAV", RotorLoop()},
        {"RockRoll.WAV", RumbleLoop()},
        {"RockContact1.WAV", Blast(0.8, 45.0, 51u)},
        {"RockContact2.WAV", Blast(1.0, 35.0, 52u)},
    };
}

std::map<std::string, std::vector<uint8_t>> HitSoundFiles()
{
    // Set name, thump pitch and length: wood knocks low, the phone box and metal ring higher,
    // leaves are a short rustle.
    struct HitSet
    {
        const char* name;
        double thump, seconds;
    };
    constexpr HitSet kSets[] = {
        {"Hit_Wood", 180.0, 0.25}, {"Hit_Phone", 620.0, 0.35},   {"Hit_Light", 900.0, 0.3},  {"Hit_Park", 520.0, 0.3},
        {"Hit_Metal", 760.0, 0.4}, {"Hit_Traffic", 440.0, 0.45}, {"Hit_Leafs", 1400.0, 0.2}, {"Hit_Cone", 240.0, 0.18},
    };
    std::map<std::string, std::vector<uint8_t>> files;
    // Raised before each use, so the 16 files take seeds 201 to 216 in table order. A set inserted
    // in the middle changes the noise of those after it.
    uint32_t seed = 200u;
    for (const HitSet& set : kSets)
    {
        // The second take is longer and higher: Hit_Wood gives 0.29 s at 194.4 Hz, then 0.33 s at
        // 208.8 Hz.
        for (int take = 1; take <= 2; ++take)
            files[std::string(set.name) + std::to_string(take) + ".WAV"] =
                Blast(set.seconds + 0.04 * take, set.thump * (1.0 + 0.08 * take), ++seed);
    }
    return files;
}

namespace
{
// Footfalls: a short knock every step period, the loop holding a whole number of steps.
std::vector<uint8_t> Footsteps(int steps, double period, double thump, uint32_t seed)
{
    // Two steps of 0.3 s make 0.6 s, or about 13230 samples.
    std::vector<double> signal(static_cast<size_t>(steps * period * kAmbientRate));
    uint32_t state = seed;
    for (size_t i = 0; i < signal.size(); ++i)
    {
        const double t = static_cast<double>(i) / kAmbientRate;
        const double sinceStep = std::fmod(t, period);
        state = state * 1664525u + 1013904223u;
        const double noise = static_cast<double>(state >> 8) / static_cast<double>(1u << 24) * 2.0 - 1.0;
        // Down to about 0.000006 after 0.3 s, so a knock has died away before the next begins, and
        // before the loop starts over.
        const double envelope = std::exp(-40.0 * sinceStep);
        // The thump restarts with each step, while the noise runs on and makes the steps differ
        // slightly.
        signal[i] = envelope * (0.25 * noise + 0.35 * std::sin(kTwoPi * thump * sinceStep));
    }
    return MonoWav(signal);
}
} // namespace

std::map<std::string, std::vector<uint8_t>> FigureSoundFiles()
{
    return {
        {"RunF.WAV", Footsteps(2, 0.3, 110.0, 71u)},
        {"RunB.WAV", Footsteps(2, 0.3, 120.0, 72u)},
        {"RunLR.WAV", Footsteps(2, 0.3, 130.0, 73u)},
        {"Jump.WAV", Slide(0.25, 200.0, 420.0, 0.3)},
        {"Hit1.WAV", Blast(0.2, 140.0, 74u)},
        {"Hit2.WAV", Blast(0.25, 100.0, 75u)},
        {"Fall1.WAV", Blast(0.5, 70.0, 76u)},
        {"Fall2.WAV", Blast(0.6, 60.0, 77u)},
        {"Attack1.WAV", Slide(0.15, 900.0, 300.0, 0.25)},
        {"Attack2.WAV", Slide(0.2, 700.0, 200.0, 0.25)},
    };
}

std::map<std::string, std::vector<uint8_t>> SignalSoundFiles()
{
    // The pitches rise by simple ratios: 880 to 1320 is a fifth, 660 to 1320 an octave, 520 to
    // 2080 two octaves.
    return {
        {"Checkpoint.WAV", Slide(0.25, 880.0, 1320.0, 0.3)},
        {"FinalLap.WAV", Slide(0.6, 660.0, 1320.0, 0.3)},
        {"LapRecord.WAV", Slide(0.5, 990.0, 1760.0, 0.3)},
        {"TrackRecord.WAV", Slide(0.9, 520.0, 2080.0, 0.3)},
        // The Rush start's countdown: three short beeps, then a long high one at the start.
        {"3.WAV", Slide(0.3, 440.0, 440.0, 0.3)},
        {"2.WAV", Slide(0.3, 440.0, 440.0, 0.3)},
        {"1.WAV", Slide(0.3, 440.0, 440.0, 0.3)},
        {"0.WAV", Slide(0.8, 880.0, 880.0, 0.3)},
    };
}

std::map<std::string, std::vector<uint8_t>> AmbientSoundFiles()
{
    // A sweep of 0 holds the pitch, a positive one raises it during the burst and a negative one
    // lowers it. Each chirp file ends with a gap, so the spacing holds when it repeats.
    return {
        {"Traffic.WAV", TrafficRumble()},
        {"Crickets1.WAV", Chirps(4200.0, 0.0, 6, 0.05, 0.07)},
        {"Crickets2.WAV", Chirps(4600.0, 0.0, 9, 0.04, 0.06)},
        {"Birds1.WAV", Chirps(2400.0, 1200.0, 3, 0.12, 0.1)},
        {"Birds2.WAV", Chirps(3000.0, -900.0, 4, 0.09, 0.14)},
    };
}

} // namespace soundmaker
