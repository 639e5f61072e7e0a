/*
 * Checks how an ambient sound picks its playing mode from the recordings found for its name: none
 * is silence, one is a loop, and several are single shots with pauses between them while the
 * camera is near. The sound reaches its device, volume group and camera through a services object,
 * and the recordings are short tones written to a temporary data folder. The device only writes
 * the single shots down, so the test itself calls the end notice that starts the next pause. Data
 * and services are created before the sound in each test and so outlive it.
 */
#include "world/AmbientSound.h"
#include "engine/core/Random.h"
#include "engine/files/FileSource.h"
#include "engine/files/ResourceFactory.h"
#include "engine/math/Camera.h"
#include "engine/sound/SoundChannel.h"
#include "engine/sound/SoundDevice.h"
#include "engine/sound/SoundLoaders.h"
#include "engine/sound/VolumeGroup.h"
#include "tests/support/FileFixtures.h"
#include "tools/soundmaker/SoundWriters.h"
#include "world/WorldServices.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

// A real device without output, except that one-shots are only written down: the test plays
// the device's end notice itself, as the device's frame update would on the main thread.
class OneShotRecordingDevice : public kxSoundDevice
{
public:
    // One request as the device received it. The handle is kept so that a test can report the end
    // of the recording later.
    struct OneShot
    {
        kxString name;
        kxVector3 position;
        float inner, outer, volume;
        kxOneShotHandle* handle;
    };
    void PlayOneShot3D(kxSoundRequest& request, const kxVector3& position, float inner, float outer, float volume,
                       kxOneShotHandle* handle) override
    {
        oneShots.push_back({request.name, position, inner, outer, volume, handle});
    }
    void ForgetHandle(kxOneShotHandle* handle) override
    {
        // The base class still gets the call, so the device's own bookkeeping stays as in a real
        // run.
        forgotten.push_back(handle);
        kxSoundDevice::ForgetHandle(handle);
    }
    std::vector<OneShot> oneShots;
    std::vector<kxOneShotHandle*> forgotten;
};

// World services for a run without a window, giving the sound the recording device above and a
// volume group and camera that the test can change.
class SoundServices : public kxHeadlessWorldServices
{
public:
    kxAudio* GetAudio() override { return &device; }
    kxVolumeGroup* GetInGameVolumeGroup() override { return &group; }
    const kxCamera* GetGameCamera() override { return &camera; }

    OneShotRecordingDevice device;
    kxVolumeGroup group;
    kxCamera camera;
};

// "Audio/Ambient/<name>" files in a data folder the sound factory searches.
struct AmbientData
{
    // The folder member is declared before the scope, so it exists when the scope makes it the
    // data root.
    explicit AmbientData(const std::vector<std::string>& names) : scope(folder)
    {
        AddFileSource(std::make_unique<kxFolderSource>());
        ResourceFactory& factory = GetSoundFactory();
        // The sound factory is shared by all tests in the program, so the folder is added only if
        // an earlier test has not done so.
        if (std::find(factory.searchFolders.begin(), factory.searchFolders.end(), kxString("Audio")) ==
            factory.searchFolders.end())
            factory.searchFolders.push_back(kxString("Audio"));
        kxRegisterSoundLoaders();
        const auto wav = soundmaker::WavFileBytes(
            1, 22050, 16, soundmaker::PcmBytes(soundmaker::SineTone(1, 22050, 0.05f, 440.0f, 0.5f)));
        for (const std::string& name : names)
            folder.Write("Audio/Ambient/" + name, wav);
        // Present in every test and matching none of the names asked for, so a sound that took
        // whatever lies in the folder would be noticed.
        folder.Write("Audio/Ambient/Other.WAV", wav);
    }
    kxTempFolder folder;
    kxDataRootScope scope;
};

// A sound at the origin with radii 50 and 100.
std::unique_ptr<kxAmbientSound> MakeSound(SoundServices& services, const char* name)
{
    auto sound = std::make_unique<kxAmbientSound>(services);
    sound->radius = 50.0f;
    sound->outerRadius = 100.0f;
    // Comes after the radii, because the loop is started here and its range is read from them.
    sound->Setup(kxString(name));
    return sound;
}

TEST(AmbientSound, NoRecordingStaysSilent)
{
    AmbientData data({"CricketsA.WAV"});
    SoundServices services;
    auto sound = MakeSound(services, "Owls");
    // Also updated once, since single shots are started by the update and not by the setup.
    sound->OnUpdate(1.0f / 75.0f);
    EXPECT_TRUE(sound->recordings.empty());
    EXPECT_EQ(sound->loop, nullptr);
    EXPECT_TRUE(services.device.oneShots.empty());
}

TEST(AmbientSound, OneRecordingLoopsWhateverTheDistance)
{
    AmbientData data({"CricketsA.WAV"});
    SoundServices services;
    // Far beyond the outer radius of 100: the loop must start all the same, as distance is left to
    // the channel's own range.
    services.camera.SetPosition({5000, 0, 0});
    // Taken before the sound exists, to be compared once the inner block has destroyed it.
    const int32_t channelsBefore = services.device.GetChannelCount();
    {
        auto sound = MakeSound(services, "Crickets");
        ASSERT_NE(sound->loop, nullptr);
        EXPECT_TRUE(sound->loop->IsPlaying());
        float inner = 0, outer = 0;
        sound->loop->GetRange(inner, outer);
        EXPECT_EQ(inner, 50.0f);
        EXPECT_EQ(outer, 100.0f);
        EXPECT_EQ(sound->loop->GetParent(), &services.group);
        // Now within range and updated for a whole second, which would start a single shot if the
        // loop did not rule it out.
        services.camera.SetPosition({});
        sound->OnUpdate(1.0f);
        EXPECT_TRUE(services.device.oneShots.empty()) << "a looping sound plays no one-shots";
    }
    EXPECT_EQ(services.device.GetChannelCount(), channelsBefore) << "the destructor releases the loop";
    EXPECT_TRUE(services.group.GetChildren().empty());
}

TEST(AmbientSound, SeveralRecordingsTakeTurnsWhileTheCameraIsNear)
{
    AmbientData data({"BirdsA.WAV", "BirdsB.WAV"});
    SoundServices services;
    services.group.SetVolume(0.5f);
    // Just inside the outer radius of 100.
    services.camera.SetPosition({0, 0, 99});
    auto sound = MakeSound(services, "Birds");
    sound->position = {0, 0, 0};
    ASSERT_EQ(sound->recordings.size(), 2u);
    EXPECT_EQ(sound->loop, nullptr);

    const float tick = 1.0f / 75.0f;
    sound->OnUpdate(tick);
    ASSERT_EQ(services.device.oneShots.size(), 1u) << "the first plays at once";
    const OneShotRecordingDevice::OneShot first = services.device.oneShots[0];
    // Find gives a position below the length when the text is there, so this checks that the name
    // carries its folder.
    EXPECT_TRUE(first.name.Upper().Find(kxString("AUDIO")) < first.name.Length()) << first.name.ToNarrow();
    EXPECT_EQ(first.inner, 50.0f);
    EXPECT_EQ(first.outer, 100.0f);
    // A single shot does not hang under the volume group as the loop does, so the group's volume
    // is handed over with the request.
    EXPECT_EQ(first.volume, 0.5f);
    // About 13.3 seconds, longer than the longest pause of 10, so the silence comes from the
    // unfinished shot and not from a timer still running.
    for (int i = 0; i < 1000; ++i)
        sound->OnUpdate(tick);
    EXPECT_EQ(services.device.oneShots.size(), 1u) << "nothing while the one-shot plays";

    // The notice comes when the mixer has played the recording out, at the machine's pace: it
    // takes nothing from the game's random sequence, or a race would go by the wall clock.
    kxSeedRand(1234);
    // The draw that follows this seed is noted and the seed set again; the same draw after the end
    // notice proves that the notice took none.
    const int nextDraw = kxRand();
    kxSeedRand(1234);
    first.handle->OnFinished();
    EXPECT_EQ(kxRand(), nextDraw);
    EXPECT_GE(sound->timer, 5.0f);
    EXPECT_LE(sound->timer, 10.0f);
    const float wait = sound->timer;
    // Stops 0.01 short of the pause and then goes 0.01 past it, so the second shot must come from
    // the timer running out.
    sound->OnUpdate(wait - 0.01f);
    EXPECT_EQ(services.device.oneShots.size(), 1u);
    sound->OnUpdate(0.02f);
    EXPECT_EQ(services.device.oneShots.size(), 2u);

    // The second shot is still playing here, so the sound is destroyed with an end notice
    // outstanding.
    sound.reset();
    ASSERT_FALSE(services.device.forgotten.empty());
    EXPECT_EQ(services.device.forgotten.back(), first.handle) << "a pending end notice is cancelled";
}

// The distance must be strictly less than the outer radius. At exactly 100 nothing plays, and at
// 99.9 the next update plays at once, because the timer has already run below 0.
TEST(AmbientSound, TheOuterRadiusItselfIsOutside)
{
    AmbientData data({"BirdsA.WAV", "BirdsB.WAV"});
    SoundServices services;
    auto sound = MakeSound(services, "Birds");
    services.camera.SetPosition({0, 100, 0});
    for (int i = 0; i < 3; ++i)
        sound->OnUpdate(0.5f);
    EXPECT_TRUE(services.device.oneShots.empty());
    EXPECT_LT(sound->timer, 0.0f) << "out of range it keeps trying";
    services.camera.SetPosition({0, 99.9f, 0});
    sound->OnUpdate(0.5f);
    EXPECT_EQ(services.device.oneShots.size(), 1u);
}

} // namespace
