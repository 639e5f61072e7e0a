/*
 * Builds WAV and OGG files as bytes, opens them as sound sources and checks format, length,
 * seeking, looping and what Read leaves in the buffer. Most tests open the bytes from memory; the
 * last one goes through files in a temporary folder, a factory and its loaders. Damaged or missing
 * input still gives a source object, but one with no data whose Read returns 0. Read fills
 * whatever it cannot supply with zeros, so a caller can play the whole buffer.
 */
#include "SoundFixtures.h"

#include "engine/files/FileSource.h"
#include "engine/sound/SoundLoaders.h"
#include "tests/support/FileFixtures.h"

#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <cstdio>

namespace
{
using namespace soundmaker;

// A canonical header followed by the given PCM, then one field patched.
std::vector<uint8_t> Wav(int16_t channels, int32_t rate, int16_t bits, const std::vector<uint8_t>& pcm)
{
    return WavFileBytes(channels, rate, bits, pcm);
}

// Writes the value little-endian, as WAV headers store it: -5 becomes FB FF FF FF. Shifting the
// unsigned form keeps negative values well defined. The caller must leave four bytes from at
// onwards.
void PutInt32At(std::vector<uint8_t>& bytes, size_t at, int32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}

// The pattern repeats every 251 bytes, a prime, so it does not line up with frames or power-of-two
// blocks: byte 256 is 5, not 0. Data read from a wrong offset therefore shows, unless it is off by
// a multiple of 251.
std::vector<uint8_t> Counting(int count)
{
    std::vector<uint8_t> bytes;
    for (int i = 0; i < count; ++i)
        bytes.push_back(static_cast<uint8_t>(i % 251));
    return bytes;
}
} // namespace

TEST(SoundSourceTest, DamagedWavHeadersLogTheirLineAndGiveNoData)
{
    struct Case
    {
        const char* name;
        size_t at;
        std::vector<uint8_t> patch;
        const char* line;
    };
    // The offsets below belong to the canonical 44-byte header, with the fmt chunk at 12 and the
    // data chunk at 36. Each case overwrites one field of a good file in place, so the rest stays
    // valid and the logged line can only come from that field.
    const std::vector<uint8_t> good = Wav(2, 44100, 16, Counting(400));
    const Case cases[] = {
        {"not RIFF", 0, {'R', 'I', 'F', 'X'}, "%s is not an audiofile"},
        {"not WAVE", 8, {'W', 'A', 'V', 'X'}, "%s is not a wave file"},
        {"no fmt", 12, {'f', 'm', 't', '_'}, "%s has no header"},
        {"18-byte fmt", 16, {18, 0, 0, 0}, "%s has an invalid header"},
        {"float tag", 20, {3, 0}, "%s doesn't have PCM encoding"},
        {"LIST before data", 36, {'L', 'I', 'S', 'T'}, "%s has no data"},
        {"three channels", 22, {3, 0}, "%s has an invalid header"},
        {"12 bits", 34, {12, 0}, "%s has an invalid header"},
        {"rate 0", 24, {0, 0, 0, 0}, "%s has an invalid header"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = good;
        std::copy(c.patch.begin(), c.patch.end(), bytes.begin() + static_cast<std::ptrdiff_t>(c.at));
        kxLogCapture log;
        auto source = WavFromBytes(bytes, "Audio\\Bad.WAV");
        std::string expected = c.line;
        expected.replace(expected.find("%s"), 2, "Audio\\Bad.WAV");
        EXPECT_EQ(log.Count(kxString(expected.c_str())), 1);
        EXPECT_EQ(source->GetDataSize(), 0);
        EXPECT_EQ(source->GetFormat().channels, 0);
        uint8_t buffer[16];
        source->SetLoopCount(-1);
        EXPECT_EQ(source->Read(buffer, 16), 0); // empty data with a loop must not recurse
        // The buffer starts uninitialised, so Read has to clear it even when it reports 0 bytes.
        EXPECT_EQ(buffer[0], 0);
    }
}

TEST(SoundSourceTest, WavHeaderSizesAreCheckedAgainstTheFile)
{
    struct Case
    {
        const char* name;
        int32_t declared;
        int32_t expected;
    };
    // The declared size is cut to the bytes really present, raised to 0 if negative, and rounded
    // down to whole frames. A frame here is 2 channels x 2 bytes, so 399 becomes 396.
    const Case cases[] = {
        {"exact", 400, 400}, {"lying, too long", 1 << 30, 400}, {"negative", -5, 0}, {"odd size", 399, 396}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = Wav(2, 44100, 16, Counting(400));
        PutInt32At(bytes, 40, c.declared);
        PutInt32At(bytes, 28, 7); // a lying byte rate is recomputed
        auto source = WavFromBytes(bytes);
        EXPECT_EQ(source->GetDataSize(), c.expected);
        EXPECT_EQ(source->GetFormat().byteRate, 176400);
        EXPECT_EQ(source->GetFormat().blockAlign, 4);
    }
    // Truncated inside the header: refused, not read past the end.
    std::vector<uint8_t> cut = Wav(1, 22050, 16, {});
    // Thirty bytes end inside the byte rate field at 28, before the sample bits and the data
    // chunk.
    cut.resize(30);
    kxLogCapture log;
    EXPECT_EQ(WavFromBytes(cut)->GetDataSize(), 0);
}

TEST(SoundSourceTest, OneSecondWavHasItsLengthAndSeeks)
{
    auto stereo = WavFromBytes(Wav(2, 44100, 16, std::vector<uint8_t>(176400, 0)));
    EXPECT_EQ(stereo->GetDataSize(), 176400);
    EXPECT_FLOAT_EQ(stereo->GetLength(), 1.0f);

    auto mono = WavFromBytes(Wav(1, 44100, 16, Counting(88200)));
    mono->Seek(0.5f);
    EXPECT_FLOAT_EQ(mono->GetTime(), 0.5f);
    uint8_t byte = 0;
    mono->Read(&byte, 1);
    // Half a second at 88200 bytes per second is byte 44100, which holds 44100 % 251 = 175. The
    // seeks that follow are limited to the start and the end.
    EXPECT_EQ(byte, 44100 % 251);
    mono->Seek(-3.0f);
    EXPECT_EQ(mono->GetTime(), 0.0f);
    mono->Seek(100.0f);
    EXPECT_FLOAT_EQ(mono->GetTime(), 1.0f);

    auto eightBit = WavFromBytes(Wav(1, 8000, 8, Counting(8000)));
    EXPECT_EQ(eightBit->GetFormat().bits, 8);
    EXPECT_FLOAT_EQ(eightBit->GetLength(), 1.0f);
}

TEST(SoundSourceTest, WavReadLoopsAtTheEndAsItsCountSays)
{
    struct Case
    {
        int32_t loops;
        int32_t returned;
        int32_t loopsAfter;
        bool wraps;
    };
    // The seek goes to byte 1600 of 2000, leaving 400 for a read of 1000. With -1 or 2 loops the
    // other 600 come from the start, and the wrap lowers 2 to 1 but leaves -1 alone. With 1 loop
    // the read stops at 400, zeroes the rest and keeps the count.
    const Case cases[] = {{-1, 1000, -1, true}, {1, 400, 1, false}, {2, 1000, 1, true}};
    const std::vector<uint8_t> pcm = Counting(2000);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.loops);
        auto source = WavFromBytes(Wav(1, 44100, 16, pcm));
        source->Seek(1600.0f / 88200.0f);
        source->SetLoopCount(c.loops);
        std::vector<uint8_t> buffer(1000, 0xEE);
        EXPECT_EQ(source->Read(buffer.data(), 1000), c.returned);
        EXPECT_EQ(source->GetLoopCount(), c.loopsAfter);
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 400, pcm.begin() + 1600));
        if (c.wraps)
            EXPECT_TRUE(std::equal(buffer.begin() + 400, buffer.end(), pcm.begin()));
        else
            EXPECT_EQ(std::count(buffer.begin() + 400, buffer.end(), 0), 600);
    }
    auto once = WavFromBytes(Wav(1, 44100, 16, pcm));
    std::vector<uint8_t> all(2000);
    once->Read(all.data(), 2000);
    // The 0xEE filling proves that a read at the end still writes zeros although it returns 0.
    std::vector<uint8_t> after(10, 0xEE);
    EXPECT_EQ(once->Read(after.data(), 10), 0);
    EXPECT_EQ(after, std::vector<uint8_t>(10, 0));
}

TEST(SoundSourceTest, OggDecodesToWhatVorbisfileGives)
{
    // Vorbis is lossy, so the decoded bytes cannot be checked against the tone itself;
    // vorbisfile's own output serves as the measure.
    const std::vector<uint8_t> ogg = OggVorbisBytes(SineTone(2, 44100, 1.0f, 440.0f, 0.5f), 2, 44100);
    ASSERT_FALSE(ogg.empty());
    kxTempFolder folder;
    folder.Write("Tone.ogg", ogg);

    // Reference: vorbisfile on the file directly.
    OggVorbis_File reference;
    ASSERT_EQ(ov_fopen(folder.HostPath("Tone.ogg").c_str(), &reference), 0);
    std::vector<uint8_t> expected;
    char chunk[4096];
    int bitstream = 0;
    long got;
    // The arguments ask for little-endian, 2-byte, signed samples, the layout the source must
    // deliver. ov_read may return less than a full chunk, so only the joined bytes are compared.
    while ((got = ov_read(&reference, chunk, sizeof chunk, 0, 2, 1, &bitstream)) > 0)
        expected.insert(expected.end(), chunk, chunk + got);
    ov_clear(&reference);

    auto source = OggFromBytes(ogg);
    ASSERT_TRUE(source->IsOpen());
    EXPECT_EQ(source->GetFormat().channels, 2);
    EXPECT_EQ(source->GetFormat().rate, 44100);
    EXPECT_EQ(source->GetFormat().byteRate, 176400);
    EXPECT_NEAR(source->GetLength(), 1.0f, 0.01f);
    EXPECT_EQ(source->GetDataSize(), 176400);

    std::vector<uint8_t> decoded;
    int32_t n;
    while ((n = source->Read(chunk, sizeof chunk)) > 0)
    {
        EXPECT_LE(n, static_cast<int32_t>(sizeof chunk));
        decoded.insert(decoded.end(), chunk, chunk + n);
    }
    EXPECT_EQ(decoded, expected);
    EXPECT_EQ(source->Read(chunk, sizeof chunk), 0);
    EXPECT_EQ(chunk[0], 0);
}

TEST(SoundSourceTest, OggLoopsSeeksAndRefusesText)
{
    const std::vector<uint8_t> ogg = OggVorbisBytes(SineTone(1, 22050, 0.5f, 440.0f, 0.5f), 1, 22050);
    auto source = OggFromBytes(ogg);
    source->SetLoopCount(-1);
    char chunk[4096];
    int64_t total = 0;
    // Half a second of 16-bit mono at 22050 is 22050 bytes, so the total expected below is more
    // than six times through the data.
    for (int i = 0; i < 200; ++i)
        total += source->Read(chunk, sizeof chunk);
    EXPECT_GT(total, 3 * 22050 * 2); // well past the half-second length: it restarted
    EXPECT_EQ(source->GetLoopCount(), -1);

    source->Seek(0.25f);
    EXPECT_NEAR(source->GetTime(), 0.25f, 0.01f);
    source->Seek(-1.0f);
    EXPECT_NEAR(source->GetTime(), 0.0f, 0.01f);

    kxLogCapture log;
    auto text = OggFromBytes(std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}, "Audio\\Text.OGG");
    EXPECT_EQ(log.Count(kxString("OGGLOADER: Audio\\Text.OGG is not a valid OGG file")), 1);
    EXPECT_FALSE(text->IsOpen());
    EXPECT_EQ(text->GetDataSize(), 0);
    // As with an empty WAV, endless looping over no data must return instead of restarting
    // forever.
    text->SetLoopCount(-1);
    EXPECT_EQ(text->Read(chunk, 100), 0);
    text->Seek(1.0f);
    EXPECT_EQ(text->GetLength(), 0.0f);
}

TEST(SoundSourceTest, SilentSourceReadsZeros)
{
    kxSilentSource silent;
    EXPECT_EQ(silent.GetFormat().rate, 22050);
    EXPECT_EQ(silent.GetDataSize(), 44100);
    std::vector<uint8_t> buffer(64, 0xEE);
    // Unlike a source that has ended, this one reports the full count, so its zeros pass as sound.
    EXPECT_EQ(silent.Read(buffer.data(), 64), 64);
    EXPECT_EQ(buffer, std::vector<uint8_t>(64, 0));
}

TEST(SoundSourceTest, SoundFactoryPicksTheLoaderByExtension)
{
    kxTempFolder folder;
    // The scope is built on the folder, so the folder is declared first and outlives it.
    kxDataRootScope scope(folder);
    AddFileSource(std::make_unique<kxFolderSource>());
    folder.Write("Audio/Beep.wav", Wav(1, 22050, 16, Counting(100)));
    folder.Write("Audio/Song.ogg", OggVorbisBytes(SineTone(1, 22050, 0.2f, 440.0f, 0.5f), 1, 22050));

    ResourceFactory factory("SoundFactory", "Sound");
    factory.searchFolders.push_back(kxString("Audio"));
    kxRegisterSoundLoaders(factory);
    // Registering a second time must not add the loaders again.
    kxRegisterSoundLoaders(factory);
    ASSERT_EQ(factory.loaders.size(), 2u);

    // The name is given without its folder and in another case than on disk, so this needs both
    // the search folder and a lookup that ignores case.
    const kxString wavPath = factory.FindFile(kxString("Beep.WAV"), true);
    auto* wavLoader = dynamic_cast<kxSoundLoader*>(factory.FindLoader(wavPath));
    ASSERT_NE(wavLoader, nullptr);
    std::unique_ptr<kxSoundSource> wav(wavLoader->Load(wavPath));
    EXPECT_EQ(wav->GetDataSize(), 100);

    const kxString oggPath = factory.FindFile(kxString("Song.OGG"), true);
    auto* oggLoader = dynamic_cast<kxSoundLoader*>(factory.FindLoader(oggPath));
    ASSERT_NE(oggLoader, nullptr);
    std::unique_ptr<kxSoundSource> ogg(oggLoader->Load(oggPath));
    EXPECT_EQ(ogg->GetFormat().rate, 22050);

    kxLogCapture log;
    // Load gives an empty source for a missing file, not null, so the result can be used without a
    // check.
    std::unique_ptr<kxSoundSource> missing(wavLoader->Load(kxString("Audio\\Missing.WAV")));
    EXPECT_EQ(missing->GetDataSize(), 0);
    EXPECT_EQ(log.Count(kxString("Audio\\Missing.WAV is not an audiofile")), 1);
}
