/*
 * Tests the sound device from decoded samples to the output ring, along with 3-D placement, volume
 * groups, the sample cache, one-shots and streams. Most tests act as the audio hardware
 * themselves: Consume moves the play position and MixPass draws frames straight from the mixer, so
 * the results can be compared sample by sample. One-shots load on worker threads, so a test calls
 * WaitForWorkers before it checks that they started, and Update before it expects a handle to be
 * told of the end. Gate holds a worker inside its decoder until the test lets it go on.
 */
#include "SoundFixtures.h"

#include "engine/files/FileSource.h"
#include "engine/platform/SDLAudioOutput.h"
#include "engine/sound/SoundChannel.h"
#include "engine/sound/SoundDevice.h"
#include "engine/sound/SoundLoaders.h"
#include "engine/sound/VolumeGroup.h"
#include "tests/support/FileFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace
{
using namespace soundmaker;

// Frame i carries i + 1, so a sample tells which frame it came from and the first one differs from
// silence. After 30000 the ramp restarts at 1, which keeps it within 16 bits.
std::vector<int16_t> MonoRamp(int frames)
{
    std::vector<int16_t> samples;
    for (int i = 0; i < frames; ++i)
        samples.push_back(static_cast<int16_t>(1 + i % 30000));
    return samples;
}

// A channel of the device over a WAV in memory, made as CreateSound makes it.
kxSoundChannel* ChannelOver(kxSoundDevice& device, const std::vector<uint8_t>& wav, const char* name,
                            bool stream = false)
{
    kxSoundRequest request;
    request.name = kxString(name);
    request.stream = stream;
    // The request carries a raw pointer, so release() gives the decoder up to the device.
    request.decoder = WavFromBytes(wav, name).release();
    return device.CreateChannel(request);
}

// Offset and length are in bytes, two per sample. The range must lie inside the ring, as the copy
// does not wrap.
std::vector<int16_t> RingSamples(kxSoundDevice& device, int32_t offset, int32_t bytes)
{
    const std::vector<uint8_t> ring = device.GetOutput().CopyRing();
    std::vector<int16_t> samples(static_cast<size_t>(bytes / 2));
    std::memcpy(samples.data(), ring.data() + offset, static_cast<size_t>(bytes));
    return samples;
}

// Moves the null output's play position on by bytes.
void Consume(kxSoundDevice& device, int32_t bytes)
{
    // The bytes are thrown away; what matters is that the output counts them as played. One stereo
    // 16-bit frame is 4 bytes.
    std::vector<uint8_t> sink(static_cast<size_t>(bytes));
    device.GetOutput().Consume(sink.data(), bytes);
}

// A decoder that blocks in Read until the gate opens: a one-shot "being loaded".
struct Gate
{
    // The predicate lets a reader through at once if the gate was opened before it arrived, and
    // sends it back to sleep on a spurious wakeup.
    void Wait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        opened.wait(lock, [this] { return open; });
    }
    void Open()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            open = true;
        }
        // Notified after the lock is released, so the woken readers do not run straight into a
        // held mutex.
        opened.notify_all();
    }
    std::mutex mutex;
    std::condition_variable opened;
    // Nothing sets this back, so once opened the gate lets later readers pass as well.
    bool open = false;
    // Atomic because a decoder can be destroyed on a worker thread while the test reads the count.
    std::atomic<int> deleted{0};
};

// Refers to the gate without owning it, so the gate must outlive the source. Tests that declare
// the gate after the device wait for the workers, or reset the device, before the gate goes out of
// scope.
class GateSource : public kxSoundSource
{
public:
    explicit GateSource(Gate& gate) : kxSoundSource(kxString("Gate.WAV")), m_gate(gate)
    {
        // Mono 16-bit at 44100 Hz: 2 bytes a frame make 88200 bytes a second, and 200 bytes of
        // data are 100 frames.
        m_format = {1, 1, 44100, 88200, 2, 16};
        m_dataSize = 200;
    }
    ~GateSource() override { ++m_gate.deleted; }
    int32_t Read(void* buffer, int32_t bytes) override
    {
        m_gate.Wait();
        std::fill_n(static_cast<int16_t*>(buffer), bytes / 2, int16_t{1000});
        // Reports the full request as read, so this source does not run dry by itself.
        return bytes;
    }
    void Seek(float) override {}
    float GetTime() override { return 0.0f; }
    float GetLength() override { return 0.0f; }

private:
    Gate& m_gate;
};

struct RecordingHandle : kxOneShotHandle
{
    void OnFinished() override
    {
        ++finished;
        // Copied during the call, because the device clears the handle's channel by the time
        // Update returns.
        channelAtFinish = channel;
    }
    int finished = 0;
    kxSoundChannel* channelAtFinish = nullptr;
};

void PlayGated(kxSoundDevice& device, Gate& gate, kxOneShotHandle* handle = nullptr)
{
    kxSoundRequest request;
    request.name = kxString("Gate.WAV");
    request.stream = true;
    request.decoder = new GateSource(gate);
    device.PlayOneShot2D(request, 1.0f, handle);
}

// The data folder with the sound factory's folder and loaders, as the engine sets them up.
struct SoundData
{
    // The folder is declared before the scope, so it exists when the scope is built from it and is
    // still there when the scope ends.
    SoundData() : scope(folder)
    {
        AddFileSource(std::make_unique<kxFolderSource>());
        // The factory is shared between tests and outlives this object, hence the check that keeps
        // "Audio" from being listed twice.
        ResourceFactory& factory = GetSoundFactory();
        if (std::find(factory.searchFolders.begin(), factory.searchFolders.end(), kxString("Audio")) ==
            factory.searchFolders.end())
            factory.searchFolders.push_back(kxString("Audio"));
        kxRegisterSoundLoaders();
    }
    kxTempFolder folder;
    kxDataRootScope scope;
};
} // namespace

TEST(SoundDeviceTest, AWavPlayedOnceReachesTheRingSampleExactAheadOfThePlayPosition)
{
    // 3000 stereo frames are 12000 bytes, more than the two blocks of 3528 bytes compared below,
    // so the sound does not end in between.
    const std::vector<int16_t> samples = CountingStereo(3000, 7);
    for (float volume : {1.0f, 0.5f})
    {
        SCOPED_TRACE(volume);
        kxSoundDevice device;
        kxSoundChannel* channel = ChannelOver(device, WavFileBytes(2, 44100, 16, PcmBytes(samples)), "Ring.WAV");
        channel->SetVolume(volume);
        channel->Play(false);

        int32_t mark = 0;
        EXPECT_FALSE(device.FillOutputBlock(mark)); // nothing played yet
        // Moving by a single frame is enough to make the first block due.
        Consume(device, 4);
        ASSERT_TRUE(device.FillOutputBlock(mark));
        // A block is 3528 bytes: 882 stereo frames, or 20 ms at 44100 Hz.
        EXPECT_EQ(mark, 3528);
        EXPECT_FALSE(device.FillOutputBlock(mark));
        // The play position is now 3532, past the mark at 3528, so the next block is due.
        Consume(device, 3528);
        ASSERT_TRUE(device.FillOutputBlock(mark));

        // The first block was written two blocks ahead of the start, at 2 * 3528 = 7056, and the
        // second follows it. What lies before stays zero.
        const std::vector<int16_t> ring = RingSamples(device, 7056, 2 * 3528);
        // Volume 0.5 gives 32767 after truncation, so a sample of 1000 comes out as 1000 * 32767 /
        // 65535 = 499.
        const int64_t gain = static_cast<int64_t>(volume * 65535.0f);
        for (size_t i = 0; i < ring.size(); ++i)
            ASSERT_EQ(ring[i], samples[i] * gain / 65535) << "sample " << i;
        EXPECT_EQ(RingSamples(device, 0, 7056), std::vector<int16_t>(3528, 0));
        device.ReleaseChannel(channel);
    }
}

TEST(SoundDeviceTest, OutputBlocksWrapAroundTheRing)
{
    kxSoundDevice device;
    kxSoundChannel* channel = ChannelOver(device, WavFileBytes(1, 44100, 16, PcmBytes(MonoRamp(44100))), "Long.WAV");
    channel->Play(true);
    int32_t mark = 0;
    int blocks = 0;
    // 40 steps of 1764 bytes play 70560 bytes, which is 20 blocks and more than twice the 32768
    // bytes read back below. That is 17640 frames, so the ramp has not yet restarted at 1.
    for (int step = 0; step < 40; ++step)
    {
        Consume(device, 1764);
        // A step is half a block, so a step may find no block due.
        while (device.FillOutputBlock(mark))
            ++blocks;
    }
    EXPECT_GT(blocks, 15);
    // Every written stereo frame carries the same ramp value on both sides, in sequence.
    const std::vector<int16_t> ring = RingSamples(device, 0, 32768);
    int steps = 0;
    for (size_t i = 2; i < ring.size(); i += 2)
    {
        EXPECT_EQ(ring[i], ring[i + 1]);
        if (ring[i] == ring[i - 2] + 1)
            ++steps;
    }
    // 32768 bytes are 8192 frames with 8191 neighbouring pairs. The margin allows for the seam
    // where newer blocks meet older ones.
    EXPECT_GT(steps, 8000);
    device.ReleaseChannel(channel);
}

TEST(SoundDeviceTest, ThreeDPlacementAgainstTheListener)
{
    struct Case
    {
        const char* name;
        kxVector3 position;
        float inner;
        float outer;
        float volume;
        float pan;
    };
    // Between the ranges the volume falls in a straight line: (outer - distance) / (outer -
    // inner), so 7.5 gives 2.5 / 5 = 0.5 and 8 gives 2 / 5 = 0.4. With equal ranges that divisor
    // would be zero, so the edge itself counts as inside and anything beyond is silent.
    const Case cases[] = {
        {"beyond the outer range", {0, 0, 20}, 5, 10, 0.0f, 0.0f},
        {"at the inner range", {0, 0, 5}, 5, 10, 1.0f, 0.0f},
        {"inside the inner range", {0, 0, 1}, 5, 10, 1.0f, 0.0f},
        {"halfway", {0, 0, 7.5f}, 5, 10, 0.5f, 0.0f},
        {"at the listener", {0, 0, 0}, 5, 10, 1.0f, 0.0f},
        {"to the right", {8, 0, 0}, 5, 10, 0.4f, 1.0f},
        {"to the left", {-6, 0, 0}, 5, 10, 0.8f, -1.0f},
        {"equal ranges, inside", {0, 0, 3}, 5, 5, 1.0f, 0.0f},
        {"equal ranges, at the edge", {0, 5, 0}, 5, 5, 1.0f, 0.0f},
        {"equal ranges, beyond", {0, 0, 6}, 5, 5, 0.0f, 0.0f},
        {"swapped ranges", {0, 0, 3}, 5, 4, 1.0f, 0.0f},
    };
    kxSoundDevice device;
    device.SetPosition(kxVector3(0, 0, 0));
    // Owned by the test and declared before the channels, so it outlives the voices that point to
    // it.
    auto data = MakeSampleData({1, 1}, false, 44100);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        kxSoundChannel channel(&device);
        channel.GetVoice().Init(data.get());
        channel.Make3D();
        channel.SetRange(c.inner, c.outer);
        channel.SetPosition(c.position);
        device.Recompute3D(&channel);
        EXPECT_NEAR(channel.GetVoice().volume, c.volume, 1e-5f);
        EXPECT_NEAR(channel.GetVoice().pan, c.pan, 1e-5f);
    }

    // Turned around (180 degrees about the up axis), the right side is heard on the left.
    device.SetOrientation(kxQuaternion{0.0f, 1.0f, 0.0f, 0.0f});
    kxSoundChannel channel(&device);
    channel.GetVoice().Init(data.get());
    channel.Make3D();
    channel.SetRange(5, 10);
    channel.SetPosition(kxVector3(8, 0, 0));
    device.Recompute3D(&channel);
    // The same spot at (8, 0, 0) gave +1 before the listener turned.
    EXPECT_NEAR(channel.GetVoice().pan, -1.0f, 1e-5f);
}

TEST(SoundDeviceTest, VolumeGroupsReachEveryChannelBelow)
{
    kxSoundDevice device;
    auto data = MakeSampleData({1, 1}, false, 44100);
    kxVolumeGroup master;
    auto music = std::make_unique<kxVolumeGroup>();
    master.AddChild(music.get());
    kxSoundChannel channel(&device);
    channel.GetVoice().Init(data.get());
    channel.SetVolume(0.5f);
    music->AddChild(&channel);

    master.SetVolume(0.5f);
    music->SetVolume(0.8f);
    // A group's GetVolume already includes its parents, 0.5 * 0.8 = 0.4. A channel's GetVolume
    // stays its own 0.5, and GetEffectiveVolume gives the product, 0.4 * 0.5 = 0.2.
    EXPECT_FLOAT_EQ(music->GetVolume(), 0.4f);
    EXPECT_FLOAT_EQ(channel.GetEffectiveVolume(), 0.2f);
    // The mixer works with integer gains where 65535 is full volume, so 0.2 becomes 13107. The pan
    // is centred and takes nothing off the left side.
    EXPECT_EQ(channel.GetVoice().leftGain, static_cast<int32_t>(0.2f * 65535.0f));
    EXPECT_FLOAT_EQ(channel.GetVolume(), 0.5f);

    music->RemoveChild(&channel);
    // Without a parent the factor drops out and the channel's own volume is left.
    EXPECT_FLOAT_EQ(channel.GetEffectiveVolume(), 0.5f);
    EXPECT_EQ(channel.GetParent(), nullptr);

    // Moving a node to another group takes it out of the first; destroying a group detaches.
    music->AddChild(&channel);
    master.AddChild(&channel);
    EXPECT_EQ(music->GetChildren().size(), 0u);
    music.reset();
    // The destroyed group has left its parent's list too, so the channel is the one child
    // remaining.
    EXPECT_EQ(master.GetChildren().size(), 1u);
    {
        // Leaves the group in its destructor; otherwise the master would keep a pointer to a dead
        // channel.
        kxSoundChannel shortLived(&device);
        master.AddChild(&shortLived);
        EXPECT_EQ(master.GetChildren().size(), 2u);
    }
    EXPECT_EQ(master.GetChildren().size(), 1u);
    channel.SetVolume(3.0f);
    EXPECT_FLOAT_EQ(channel.GetVolume(), 1.0f);
    // The channel's volume is clamped to 1 and then scaled by the master's 0.5.
    EXPECT_FLOAT_EQ(channel.GetEffectiveVolume(), 0.5f);
}

TEST(SoundDeviceTest, ChannelPlaysStopsRewindsSeeksAndClamps)
{
    kxSoundDevice device;
    kxSoundChannel* channel =
        ChannelOver(device, WavFileBytes(1, 44100, 16, PcmBytes(MonoRamp(3 * 44100))), "Three.WAV");
    kxSoundMixer& mixer = device.GetMixer();
    EXPECT_FALSE(channel->IsPlaying());
    EXPECT_FLOAT_EQ(channel->GetLength(), 3.0f);

    channel->Play(false);
    MixPass(mixer, 100);
    channel->Play(true); // only the loop count changes
    EXPECT_EQ(channel->GetVoice().loopCount, -1);
    EXPECT_EQ(channel->GetVoice().position.load(), 100);
    EXPECT_EQ(mixer.ActiveVoiceCount(), 1);

    channel->Stop();
    EXPECT_FALSE(channel->IsPlaying());
    // The mixer runs on while the channel is stopped, and the position must not move: the next
    // sample is 101, which is frame 100.
    MixPass(mixer, 100);
    channel->Play(false);
    EXPECT_EQ(MixPass(mixer, 1)[0], 101); // continues where it stopped

    channel->StopAndRewind();
    channel->Play(false);
    EXPECT_EQ(MixPass(mixer, 1)[0], 1);

    channel->Seek(2.0f);
    EXPECT_EQ(channel->GetVoice().position.load(), 88200);
    EXPECT_FLOAT_EQ(channel->GetTime(), 2.0f);
    channel->Seek(-1.0f);
    EXPECT_EQ(channel->GetVoice().position.load(), 0);
    // Clamped to 132300, the frame count of the sound. Unclamped, 1e9 seconds would be 4.41e13
    // frames, far beyond a 32-bit count.
    channel->Seek(1e9f);
    EXPECT_EQ(channel->GetVoice().position.load(), 3 * 44100);
    MixPass(mixer, 10); // past the end: ends cleanly

    channel->SetPitch(0.0f);
    EXPECT_FLOAT_EQ(channel->GetVoice().pitch, 0.1f);
    channel->SetPitch(20.0f);
    EXPECT_FLOAT_EQ(channel->GetVoice().pitch, 10.0f);
    channel->SetPan(-3.0f);
    EXPECT_FLOAT_EQ(channel->GetVoice().pan, -1.0f);

    // The -1 values reveal whether GetRange writes at all; for a 2-D channel it leaves them alone.
    float inner = -1.0f, outer = -1.0f;
    channel->SetRange(3.0f, 4.0f);
    channel->GetRange(inner, outer);
    EXPECT_EQ(inner, -1.0f); // 2-D: no effect
    channel->Make3D();
    channel->GetRange(inner, outer);
    // The range set while the channel was 2-D is not kept: Make3D starts out with 0 and 1.
    EXPECT_EQ(inner, 0.0f);
    EXPECT_EQ(outer, 1.0f);

    kxSoundChannel* clone = channel->Clone();
    EXPECT_EQ(clone->GetVoice().data, channel->GetVoice().data);
    EXPECT_TRUE(clone->Is3D());
    // A clone shares the sample data and counts as a second user, so the cache entry goes when
    // both channels are released.
    EXPECT_EQ(channel->GetVoice().data->useCount, 2);
    device.ReleaseChannel(clone);
    device.ReleaseChannel(channel);
    EXPECT_EQ(device.GetCachedSampleCount(), 0);
}

TEST(SoundDeviceTest, CreateSoundSharesCachedDataAndFallsBackToDefault)
{
    SoundData sounds;
    sounds.folder.Write("Audio/Beep.wav", WavFileBytes(1, 22050, 16, PcmBytes(MonoRamp(500))));
    sounds.folder.WriteText("Audio/Notes.txt", "not a sound");
    kxSoundDevice device;

    // The file is written as "Beep.wav" and asked for as "Beep.WAV", so the lookup has to bridge
    // the difference in case.
    kxSoundChannel* first = device.CreateSound(kxString("Beep.WAV"), false, false, false);
    kxSoundChannel* second = device.CreateSound(kxString("Beep.WAV"), true, false, false);
    EXPECT_EQ(first->GetVoice().data, second->GetVoice().data);
    EXPECT_EQ(first->GetVoice().data->frameCount, 500);
    EXPECT_TRUE(second->Is3D());
    EXPECT_EQ(device.GetCachedSampleCount(), 1);
    device.ReleaseChannel(first);
    // One user is left, so the data has to stay cached.
    EXPECT_EQ(device.GetCachedSampleCount(), 1);
    device.ReleaseChannel(second);
    EXPECT_EQ(device.GetCachedSampleCount(), 0);

    kxLogCapture log;
    // A sound that cannot be found still yields a usable channel, not null. It keeps the requested
    // 3-D setting but has no stream.
    kxSoundChannel* missing = device.CreateSound(kxString("Missing.WAV"), true, true, false);
    EXPECT_EQ(log.Count(kxString("SoundFactory: Sound ^1Missing.WAV^7 not found!")), 1);
    kxSoundChannel* undecodable = device.CreateSound(kxString("Notes.txt"), false, false, false);
    EXPECT_EQ(log.CountContaining(kxString("cannot be decoded!")), 1);
    EXPECT_EQ(missing->GetVoice().data, undecodable->GetVoice().data); // one "Default" entry
    EXPECT_EQ(missing->GetVoice().data->rate, 22050);
    EXPECT_EQ(missing->GetStream(), nullptr);
    EXPECT_TRUE(missing->Is3D());
    missing->Play(false);
    // The default sound is silent; 20 values are 10 stereo frames.
    EXPECT_EQ(MixPass(device.GetMixer(), 10), std::vector<int16_t>(20, 0));
    device.ReleaseChannel(missing);
    device.ReleaseChannel(undecodable);

    // A one-shot at volume 0 resolves nothing.
    kxLogCapture quiet;
    device.PlaySound2D(kxString("Nowhere.WAV"), 0.0f, nullptr);
    // A lookup would have logged the name as not found, so an empty log shows that none took
    // place.
    EXPECT_TRUE(quiet.lines.empty());
}

TEST(SoundDeviceTest, OneShotPlaysOnAWorkerAndTellsItsHandleWhenItEnds)
{
    SoundData sounds;
    sounds.folder.Write("Audio/Click.wav", WavFileBytes(1, 44100, 16, PcmBytes(MonoRamp(100))));
    kxSoundDevice device;
    RecordingHandle handle;
    device.PlaySound3D(kxString("Click.WAV"), kxVector3(0, 0, 1), 5.0f, 10.0f, 0.5f, &handle);
    // The handle has its channel as soon as the call returns, before the worker is done.
    ASSERT_NE(handle.channel, nullptr);
    EXPECT_TRUE(handle.channel->Is3D());
    ASSERT_TRUE(device.WaitForWorkers(30.0f));
    EXPECT_EQ(device.GetOneShotCount(), 1);
    EXPECT_TRUE(handle.channel->IsPlaying());
    // At distance 1, inside the inner range of 5, nothing is taken off, so the requested 0.5
    // remains.
    EXPECT_FLOAT_EQ(handle.channel->GetVoice().volume, 0.5f);

    device.Update(0.0f);
    EXPECT_EQ(handle.finished, 0);
    // 200 frames run past the end of the 100-frame sound. The handle hears of it in the next
    // Update and not from the mixer.
    MixPass(device.GetMixer(), 200);
    device.Update(0.0f);
    EXPECT_EQ(handle.finished, 1);
    EXPECT_NE(handle.channelAtFinish, nullptr);
    EXPECT_EQ(handle.channel, nullptr);
    EXPECT_EQ(device.GetOneShotCount(), 0);
    EXPECT_EQ(device.GetCachedSampleCount(), 0);

    // A forgotten handle is not told.
    RecordingHandle forgotten;
    device.PlaySound2D(kxString("Click.WAV"), 1.0f, &forgotten);
    ASSERT_TRUE(device.WaitForWorkers(30.0f));
    // After this call the device must not use the handle again, so its owner may destroy it before
    // the sound ends. The sound itself plays on and is cleaned up as usual.
    device.ForgetHandle(&forgotten);
    MixPass(device.GetMixer(), 200);
    device.Update(0.0f);
    EXPECT_EQ(forgotten.finished, 0);
    EXPECT_EQ(device.GetOneShotCount(), 0);
}

TEST(SoundDeviceTest, AFifthOneShotWhileFourLoadIsDroppedWithItsDecoder)
{
    kxSoundDevice device;
    Gate gate;
    // The four decoders are held at the gate, so their loads stay unfinished while the fifth is
    // requested.
    for (int i = 0; i < 4; ++i)
        PlayGated(device, gate);
    RecordingHandle dropped;
    PlayGated(device, gate, &dropped);
    // The gate is still closed, so the one deleted decoder can only be the fifth one's.
    EXPECT_EQ(gate.deleted.load(), 1);
    EXPECT_EQ(dropped.channel, nullptr);

    gate.Open();
    ASSERT_TRUE(device.WaitForWorkers(30.0f));
    EXPECT_EQ(device.GetOneShotCount(), 4);
    // The dropped decoder plus the four whose loading has finished.
    EXPECT_EQ(gate.deleted.load(), 5);
    // The four one-shots carry the same name and so share a single cache entry.
    EXPECT_EQ(device.GetCachedSampleCount(), 1);
}

TEST(SoundDeviceTest, ReleasingAOneShotThroughItsHandleBeforeItStarts)
{
    kxSoundDevice device;
    Gate gate;
    RecordingHandle handle;
    PlayGated(device, gate, &handle);
    ASSERT_NE(handle.channel, nullptr);
    // Released while its worker is still loading. The handle is cleared at once, and the worker
    // must not start the sound when the gate opens.
    device.ReleaseChannel(handle.channel);
    EXPECT_EQ(handle.channel, nullptr);
    gate.Open();
    ASSERT_TRUE(device.WaitForWorkers(30.0f));
    EXPECT_EQ(device.GetOneShotCount(), 0);

    // ... and after it started.
    RecordingHandle started;
    // The gate is already open, so this load finishes without waiting.
    PlayGated(device, gate, &started);
    ASSERT_TRUE(device.WaitForWorkers(30.0f));
    ASSERT_EQ(device.GetOneShotCount(), 1);
    device.ReleaseChannel(started.channel);
    EXPECT_EQ(device.GetOneShotCount(), 0);
    device.Update(0.0f);
    // A release is not an ending: the handle is not told, not even by a later Update.
    EXPECT_EQ(started.finished, 0);
}

TEST(SoundDeviceTest, SetAudibleSilencesWithoutStopping)
{
    kxSoundDevice device;
    kxSoundChannel* channel = ChannelOver(device, WavFileBytes(1, 44100, 16, PcmBytes(MonoRamp(1000))), "Hum.WAV");
    channel->Play(true);
    device.SetAudible(0.0f);
    EXPECT_EQ(MixPass(device.GetMixer(), 10), std::vector<int16_t>(20, 0));
    EXPECT_TRUE(channel->IsPlaying());
    device.SetAudible(1.0f);
    // The 10 silent frames were still played, so the sound resumes at frame 10, whose value is 11.
    EXPECT_EQ(MixPass(device.GetMixer(), 1)[0], 11);
    device.ReleaseChannel(channel);
}

TEST(SoundDeviceTest, StreamFillsItsRingAheadAndLoopsSeamlessly)
{
    // Does not divide the 44100-frame ring evenly, so the loop seam falls at different places in
    // the ring.
    const int sourceFrames = 13230; // 0.3 s
    const std::vector<int16_t> source = MonoRamp(sourceFrames);
    for (bool loop : {true, false})
    {
        SCOPED_TRACE(loop);
        kxSoundDevice device;
        kxSoundSource* decoder = WavFromBytes(WavFileBytes(1, 44100, 16, PcmBytes(source)), "Stream.WAV").release();
        // The ring for a stream holds one second. The test owns it, which is why the channel is
        // deleted first at the end of the round.
        std::unique_ptr<kxSampleData> ring = kxSoundDevice::CreateSampleData(decoder, true);
        ASSERT_EQ(ring->frameCount, 44100);
        auto* channel = new kxSoundChannel(&device);
        channel->GetVoice().Init(ring.get());
        channel->AttachStream(std::make_unique<kxSoundStream>(channel, decoder));
        kxSoundStream* stream = channel->GetStream();
        // Writing starts a quarter of the ring ahead of the play position, so the first 11025
        // frames heard are silence.
        EXPECT_EQ(stream->GetCursor(), 44100 / 4);
        channel->Play(loop);
        // The voice circles its ring endlessly even for a sound played once; whether the sound
        // itself repeats is up to the decoder.
        EXPECT_EQ(channel->GetVoice().loopCount, -1);
        EXPECT_EQ(decoder->GetLoopCount(), loop ? -1 : 1);

        std::vector<int16_t> out;
        // 100 blocks of 882 frames take the play position twice through the ring. The fill comes
        // before the mix so that the writer stays ahead.
        for (int block = 0; block < 100; ++block) // 2 s
        {
            stream->FillPass();
            const std::vector<int16_t> mixed = MixPass(device.GetMixer(), 882);
            for (size_t i = 0; i < mixed.size(); i += 2)
                out.push_back(mixed[i]);
        }
        for (size_t t = 0; t < out.size(); ++t)
        {
            int16_t expected = 0;
            if (t >= 11025)
            {
                const size_t played = t - 11025;
                // Frame 11025 is source[0]. At 11025 + 13230 = 24255 a looping stream is back at
                // source[0], and a single play gives 0.
                expected = loop || played < static_cast<size_t>(sourceFrames) ? source[played % sourceFrames] : 0;
            }
            ASSERT_EQ(out[t], expected) << "frame " << t;
        }
        // Holds without looping too: the end of the source does not stop the voice, which goes on
        // over silence.
        EXPECT_TRUE(channel->IsPlaying());

        channel->Stop();
        channel->Seek(0.1f);
        // Seeking moves the decoder and starts the ring afresh, so the position returns to 0 while
        // GetTime reports the place in the source.
        EXPECT_EQ(channel->GetVoice().position.load(), 0);
        EXPECT_EQ(stream->GetCursor(), 44100 / 4);
        EXPECT_NEAR(channel->GetTime(), 0.1f, 1e-4f);
        EXPECT_NEAR(channel->GetLength(), 0.3f, 1e-4f);
        delete channel;
    }
}

TEST(SoundDeviceTest, StreamOverAnEmptySourceStaysSilent)
{
    kxSoundDevice device;
    kxLogCapture log;
    // Four bytes without a WAV header: the channel gets its stream all the same, but nothing to
    // play.
    kxSoundChannel* channel = ChannelOver(device, {'n', 'o', 'p', 'e'}, "Broken.WAV", true);
    ASSERT_NE(channel->GetStream(), nullptr);
    channel->Play(true);
    channel->GetStream()->FillPass();
    EXPECT_EQ(MixPass(device.GetMixer(), 100), std::vector<int16_t>(200, 0));
    EXPECT_FALSE(channel->IsPlaying());
    device.ReleaseChannel(channel);
}

TEST(SoundDeviceTest, ShutdownWithStreamsPlayingJoinsEveryThread)
{
    const std::vector<uint8_t> wav = WavFileBytes(2, 44100, 16, PcmBytes(CountingStereo(20000)));
    const std::vector<uint8_t> ogg = OggVorbisBytes(SineTone(2, 44100, 0.5f, 440.0f, 0.5f), 2, 44100);
    for (bool sdl : {false, true})
    {
        SCOPED_TRACE(sdl);
        auto device = std::make_unique<kxSoundDevice>(sdl ? CreateSDLAudioOutput() : nullptr);
        device->Init(nullptr);
        // A machine may have no audio device for SDL to open, so just the null output is required
        // to run.
        if (!sdl)
        {
            EXPECT_TRUE(device->IsOutputRunning());
        }
        kxSoundChannel* music = ChannelOver(*device, wav, "Music.WAV", true);
        music->Play(true);
        kxSoundRequest request;
        request.name = kxString("Music.OGG");
        request.stream = true;
        request.decoder = OggFromBytes(ogg).release();
        kxSoundChannel* oggMusic = device->CreateChannel(request);
        oggMusic->Play(true);
        kxSoundChannel* released = ChannelOver(*device, wav, "Other.WAV", true);
        released->Play(false);
        // Released while playing, so this stream has to end while the device and the other streams
        // carry on.
        device->ReleaseChannel(released);
        Gate gate;
        PlayGated(*device, gate); // a worker still loading at shutdown
        // A closed gate would keep the worker inside Read, and the shutdown would wait for it
        // without end.
        gate.Open();
        // Reset explicitly because the gate is declared after the device and would otherwise be
        // destroyed first, while a decoder may still refer to it.
        device.reset(); // the unreleased channels and their threads go with the device
    }
}
