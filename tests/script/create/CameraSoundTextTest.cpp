// The camera, sound and text nodes at work: the camera eased from its start to its end pose and
// its links fired once when through, a target node leaving the pose alone, a newer node or a
// reset stopping a move; the sound node's random pick, its kept looping channels handed to a
// destroy-sound node or stopped with the node; the text node's message in the current game.
#include "engine/Engine.h"
#include "engine/core/Random.h"
#include "engine/files/FileSource.h"
#include "engine/files/ResourceFactory.h"
#include "engine/scene/FrameMessages.h"
#include "engine/sound/SoundChannel.h"
#include "engine/sound/SoundDevice.h"
#include "engine/sound/SoundLoaders.h"
#include "engine/sound/VolumeGroup.h"
#include "script/actions/DestroyEntity.h"
#include "script/create/CreateCamera.h"
#include "script/create/CreateSound.h"
#include "script/create/CreateTextMessage.h"
#include "tests/script/ScriptTestSupport.h"
#include "tests/support/FileFixtures.h"
#include "tests/world/GameTestSupport.h"
#include "tools/soundmaker/SoundWriters.h"
#include "vehicles/EntityCamera.h"
#include "world/WorldServices.h"
#include "world/game/GameScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace
{

// The game screen's scene with its game camera, and a camera node firing a recording node.
struct CameraRig
{
    // The entities are added before the link is made, because the link needs the id of the next
    // node. All three moves last 2 seconds, so an update of 0.5 is a quarter of the way. The end
    // rotation is a half turn about the y axis.
    CameraRig()
    {
        for (kxEntity* entity : std::initializer_list<kxEntity*>{&camera, &node, &next, &target, &subject})
            scene.AddEntity(entity);
        screen.SetGameCamera(&camera);
        node.Links() = {next.GetId()};
        node.startPosition = {0, 100, 0};
        node.endPosition = {200, 100, -400};
        node.endRotation = kxQuaternion(0, 1, 0, 0);
        node.startFieldOfView = 1.0f;
        node.endFieldOfView = 0.5f;
        node.positionTime = node.rotationTime = node.fieldOfViewTime = 2.0f;
    }
    // The entities are members declared after the screen and so are destroyed before it. They are
    // taken out here so that the scene is not left with pointers to them.
    ~CameraRig()
    {
        for (kxEntity* entity : std::initializer_list<kxEntity*>{&subject, &target, &next, &node, &camera})
            scene.RemoveEntity(entity);
    }

    kxEngine engine;
    kxGameScreen screen{engine, nullptr, nullptr, nullptr, nullptr};
    kxScene& scene = screen.GetScene();
    kxEntityCamera camera;
    Journal journal;
    kxCreateCamera node;
    RecordingNode next{&journal, "next"};
    RecordingNode target{&journal, "target"};
    RecordingNode subject{&journal, "subject"};
};

TEST(CreateCameraTest, EaseTable)
{
    // S(t) matches (1 - cos(pi t)) / 2, which gives 0.1464466 at 0.25 and 0.8535534 at 0.75. With
    // one flag set the result is a blend of S(t) and t, weighted by t itself: easing in at 0.25
    // gives about 0.1723, easing out at 0.75 about 0.8277. Times outside 0 to 1 are clamped.
    const struct
    {
        float t;
        bool in, out;
        float expected;
    } cases[] = {
        {0.25f, false, false, 0.25f},
        {0.25f, true, true, 0.1464466f},                              // S(t)
        {0.25f, true, false, 0.1464466f + (0.25f - 0.1464466f) * 0.25f}, // slow start, linear end
        {0.75f, false, true, 0.75f + (0.8535534f - 0.75f) * 0.75f},
        {0.5f, true, true, 0.5f},
        {1.3f, false, true, 1.0f}, // past the end the move stays at the end
        {-0.5f, true, false, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(kxCreateCamera::Ease(c.t, c.in, c.out), c.expected, 1e-5f) << c.t << c.in << c.out;
}

TEST(CreateCameraTest, EasesFromTheStartToTheEndPoseAndFiresOnceWhenThrough)
{
    CameraRig rig;
    // Index 0 is the position. Rotation and field of view keep their flags unset, so the same
    // update shows an eased and two linear moves side by side.
    rig.node.easeIn[0] = rig.node.easeOut[0] = 1;
    Trigger(rig.node, rig.subject.GetId());
    EXPECT_EQ(rig.camera.GetMode(), kxCreateCamera::kMissionMode);
    EXPECT_EQ(rig.camera.GetTargetId(), 0) << "the sender has no subjects";
    EXPECT_EQ(rig.camera.GetPosition(), rig.node.startPosition);
    EXPECT_FLOAT_EQ(rig.camera.GetFieldOfView(), 1.0f);

    Update(rig.node, 0.5f); // a quarter: eased position, linear rotation and field of view
    // S(0.25) of the way from 0 to 200 is about 29.3, where a linear move would be at 50. The
    // field of view is linear: 1 - 0.5 * 0.25 = 0.875.
    EXPECT_NEAR(rig.camera.GetPosition().x, 200.0f * 0.1464466f, 1e-3f);
    EXPECT_NEAR(rig.camera.GetPosition().z, -400.0f * 0.1464466f, 1e-3f);
    const kxQuaternion quarter = InterpolateQuaternion(rig.node.startRotation, rig.node.endRotation, 0.25f);
    EXPECT_NEAR(rig.camera.GetOrientation().y, quarter.y, 1e-5f);
    EXPECT_NEAR(rig.camera.GetFieldOfView(), 0.875f, 1e-5f);
    Update(rig.node, 0.5f);
    EXPECT_NEAR(rig.camera.GetPosition().x, 100.0f, 1e-3f);
    EXPECT_TRUE(rig.journal.empty());

    // The updates add up to 2.01 seconds, just over the 2 of the move, so rounding can't leave it
    // short of its end.
    Update(rig.node, 1.01f);
    EXPECT_EQ(rig.camera.GetPosition(), rig.node.endPosition);
    // A quaternion and its negative stand for the same rotation, so only the size of y is
    // compared.
    EXPECT_NEAR(std::fabs(rig.camera.GetOrientation().y), 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(rig.camera.GetFieldOfView(), 0.5f);
    EXPECT_EQ(rig.journal, Journal{"next"});
    // The links get the camera node's own id as sender, not the id of the subject that triggered
    // it.
    EXPECT_EQ(rig.next.senders, std::vector<int32_t>{rig.node.GetId()});
    EXPECT_FALSE(rig.node.IsActive());
    Update(rig.node, 1.0f);
    EXPECT_EQ(rig.journal.size(), 1u);
}

TEST(CreateCameraTest, WithATargetNodeOnlyTheFieldOfViewMovesAndTheFreeCameraKeepsItsMode)
{
    CameraRig rig;
    rig.target.subjects = {rig.subject.GetId(), rig.next.GetId()};
    rig.node.targetNode = rig.target.GetId();
    // A pose that is neither the node's start nor its end, so that a move of the position would
    // show.
    rig.camera.SetPosition({1, 2, 3});
    rig.camera.SetMode(kxCreateCamera::kFreeMode);
    Trigger(rig.node, 0);
    EXPECT_EQ(rig.camera.GetMode(), kxCreateCamera::kFreeMode);
    EXPECT_EQ(rig.camera.GetTargetId(), rig.next.GetId()) << "the target node's last subject";
    Update(rig.node, 1.0f);
    EXPECT_NEAR(rig.camera.GetFieldOfView(), 0.75f, 1e-5f);
    Update(rig.node, 1.01f);
    EXPECT_EQ(rig.camera.GetPosition(), kxVector3(1, 2, 3));
    // The target node is asked for its subjects but not triggered, or "target" would stand in the
    // journal too. The links still fire when the field of view is through, after 1 + 1.01 seconds.
    EXPECT_EQ(rig.journal, Journal{"next"});
}

TEST(CreateCameraTest, ANewerNodeOrAResetStopsAMoveAndZeroTimesAreThroughAtOnce)
{
    CameraRig rig;
    kxCreateCamera newer;
    rig.scene.AddEntity(&newer);
    // With no time to run, the end pose has to be in place when Trigger returns, as the test sends
    // this node no update.
    newer.positionTime = newer.rotationTime = newer.fieldOfViewTime = 0.0f;
    newer.endPosition = {5, 6, 7};
    newer.endFieldOfView = 0.3f;

    Trigger(rig.node, 0);
    Trigger(newer, 0);
    EXPECT_FALSE(newer.IsActive()) << "nothing to wait for";
    EXPECT_EQ(rig.camera.GetPosition(), kxVector3(5, 6, 7));
    EXPECT_FLOAT_EQ(rig.camera.GetFieldOfView(), 0.3f);
    // Long enough to finish the older node's 2-second move. The node finds itself replaced,
    // becomes inactive and leaves both the camera and its links alone.
    Update(rig.node, 5.0f);
    EXPECT_FALSE(rig.node.IsActive());
    EXPECT_EQ(rig.camera.GetPosition(), kxVector3(5, 6, 7)) << "the older node no longer moves the camera";
    EXPECT_TRUE(rig.journal.empty());

    // The older node can be triggered again after being replaced. Without the reset that follows,
    // the 5 seconds would carry this new move to its end and fire "next".
    Trigger(rig.node, 0);
    uint8_t reset = 0;
    rig.node.HandleMessage(kxTriggerReset_Type().id, &reset, 1, 0);
    Update(rig.node, 5.0f);
    EXPECT_TRUE(rig.journal.empty());
    // The newer node is a local declared after the rig, so it is destroyed first and must leave
    // the scene before that.
    rig.scene.RemoveEntity(&newer);
}

// A real device without output whose one-shots and released channels are written down.
class RecordingSoundDevice : public kxSoundDevice
{
public:
    void PlayOneShot2D(kxSoundRequest& request, float volume, kxOneShotHandle*) override
    {
        // The request is only noted and not handed to the base class, so no one-shot starts and
        // the caller's handle is not filled in.
        oneShots.push_back({request.name.ToNarrow(), volume, false, {}});
    }
    void PlayOneShot3D(kxSoundRequest& request, const kxVector3& position, float, float, float volume,
                       kxOneShotHandle*) override
    {
        oneShots.push_back({request.name.ToNarrow(), volume, true, position});
    }
    void ReleaseChannel(kxSoundChannel* channel) override
    {
        // Noted before the base class does the real release. The pointers kept here are for
        // comparing only and must not be followed afterwards.
        released.push_back(channel);
        kxSoundDevice::ReleaseChannel(channel);
    }
    struct OneShot
    {
        std::string name;
        float volume;
        bool positioned;
        kxVector3 position;
    };
    std::vector<OneShot> oneShots;
    std::vector<kxSoundChannel*> released;
};

// Headless services that do have audio. What the world plays ends up in the recording device, and
// the group gives the tests a volume they can set and look for.
class SoundServices : public kxHeadlessWorldServices
{
public:
    kxAudio* GetAudio() override { return &device; }
    kxVolumeGroup* GetInGameVolumeGroup() override { return &group; }
    RecordingSoundDevice device;
    kxVolumeGroup group;
};

// Three sirens in a data folder the sound factory reads, and a game screen whose world plays
// through the recording device.
struct SoundRig
{
    SoundRig()
    {
        AddFileSource(std::make_unique<kxFolderSource>());
        kxRegisterSoundLoaders();
        // All three files get the same bytes, so the recorded name is what tells which one was
        // picked.
        const auto wav = soundmaker::WavFileBytes(
            1, 22050, 16, soundmaker::PcmBytes(soundmaker::SineTone(1, 22050, 0.05f, 440.0f, 0.5f)));
        for (const char* name : {"Audio/Sirens/SirenA.WAV", "Audio/Sirens/SirenB.WAV", "Audio/Sirens/SirenC.WAV"})
            folder.Write(name, wav);
        scene.AddEntity(&node);
        scene.AddEntity(&next);
        node.Links() = {next.GetId()};
        // The name is relative to the Audio folder and may use backslashes and a wildcard; it
        // matches SirenA, SirenB and SirenC.
        node.soundName = "Sirens\\Siren*.WAV";
        services.group.SetVolume(0.5f);
    }
    ~SoundRig()
    {
        scene.RemoveEntity(&next);
        scene.RemoveEntity(&node);
    }

    kxTempFolder folder;
    kxDataRootScope scope{folder};
    // Declared before the screen and the sound node, so the device and the group outlive both. A
    // node that still keeps channels when it is destroyed needs the device to release them.
    SoundServices services;
    kxEngine engine;
    kxGameScreen screen{engine, nullptr, nullptr, &services, nullptr};
    kxScene& scene = screen.GetScene();
    Journal journal;
    kxCreateSound node;
    RecordingNode next{&journal, "next"};
};

TEST(CreateSoundTest, EachTriggerPlaysOneOfTheMatchingFilesAtTheGroupsVolumeAndPassesOn)
{
    SoundRig rig;
    // A fixed seed makes the picks the same on every run. With even odds, 20 picks would miss one
    // of the three files only about once in a thousand seeds.
    kxSeedRand(1);
    std::set<std::string> picked;
    for (int i = 0; i < 20; ++i)
        Trigger(rig.node, 42);
    ASSERT_EQ(rig.services.device.oneShots.size(), 20u);
    for (const auto& shot : rig.services.device.oneShots)
    {
        picked.insert(shot.name);
        EXPECT_FLOAT_EQ(shot.volume, 0.5f);
        EXPECT_FALSE(shot.positioned);
    }
    EXPECT_EQ(picked.size(), 3u) << "every siren comes up";
    EXPECT_EQ(rig.next.senders, std::vector<int32_t>(20, 42)) << "the sender is passed on";

    // 3-D with fixed volume: at the node's position, at the stored setting (1 headless).
    rig.node.is3D = 1;
    // The group is still at 0.5, so the 1.0 expected below shows that a fixed volume leaves the
    // group out.
    rig.node.fixedVolume = 1;
    rig.node.position = {10, 20, 30};
    Trigger(rig.node, 42);
    EXPECT_TRUE(rig.services.device.oneShots.back().positioned);
    EXPECT_EQ(rig.services.device.oneShots.back().position, kxVector3(10, 20, 30));
    EXPECT_FLOAT_EQ(rig.services.device.oneShots.back().volume, 1.0f);

    // No matching file: silence, and the trigger still goes on.
    rig.node.soundName = "Sirens\\Horn*.WAV";
    Trigger(rig.node, 42);
    // 20 two-dimensional plays and one positioned play make 21. The linked node counts one more,
    // 22, because it also heard of the trigger that found no file.
    EXPECT_EQ(rig.services.device.oneShots.size(), 21u);
    EXPECT_EQ(rig.next.senders.size(), 22u);
}

TEST(CreateSoundTest, KeptChannelsLoopUntilADestroySoundNodeTakesTheNewestOrTheNodeGoes)
{
    SoundRig rig;
    rig.node.keepChannel = 1;
    kxDestroySound stop;
    rig.scene.AddEntity(&stop);
    stop.Links() = {rig.node.GetId()};

    Trigger(rig.node, 0);
    // GetKeptChannel looks at the newest kept channel without taking it; the node goes on owning
    // it.
    kxSoundChannel* first = rig.node.GetKeptChannel();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->IsPlaying());
    EXPECT_EQ(first->GetParent(), &rig.services.group);
    Trigger(rig.node, 0);
    kxSoundChannel* second = rig.node.GetKeptChannel();
    // A second trigger adds a channel and does not replace the first, so the node now keeps two.
    ASSERT_NE(second, first);

    // Each trigger of the destroy-sound node takes one channel, newest first: second, then first.
    // The third finds nothing left and releases nothing.
    Trigger(stop, 0);
    EXPECT_EQ(rig.services.device.released, std::vector<kxSoundChannel*>{second});
    Trigger(stop, 0);
    EXPECT_EQ(rig.services.device.released, (std::vector<kxSoundChannel*>{second, first}));
    Trigger(stop, 0);
    EXPECT_EQ(rig.services.device.released.size(), 2u) << "each channel is released once";

    // A node that goes takes its unclaimed channels with it.
    auto* owned = new kxCreateSound; // deleted by its kxTriggerDestroy
    rig.scene.AddEntity(owned);
    owned->soundName = rig.node.soundName;
    owned->keepChannel = 1;
    Trigger(*owned, 0);
    Trigger(*owned, 0);
    // The rig's own node has no channel left by now, so the two further releases belong to the
    // node about to be deleted.
    const size_t before = rig.services.device.released.size();
    uint8_t destroy = 0;
    owned->HandleMessage(kxTriggerDestroy_Type().id, &destroy, 1, 0);
    EXPECT_EQ(rig.scene.Find(stop.GetId()), &stop);
    EXPECT_EQ(rig.services.device.released.size(), before + 2);
    rig.scene.RemoveEntity(&stop);
}

// Triggered again and again, a node keeps no more looping channels than its limit, says so once,
// and still passes the trigger on.
TEST(CreateSoundTest, ANodeKeepsNoMoreLoopingChannelsThanItsLimit)
{
    SoundRig rig;
    rig.node.keepChannel = 1;
    kxLogCapture log;
    // Twice the limit of 16 makes 32 triggers. The first 16 start a channel and the other 16 are
    // refused, with a single log line between them, while the linked node hears of all 32.
    for (int i = 0; i < 2 * kxCreateSound::kMaxKeptSounds; ++i)
        Trigger(rig.node, 42);
    int kept = 0;
    for (kxSoundChannel* channel = rig.node.GetKeptChannel(); channel; channel = rig.node.GetKeptChannel())
    {
        // The slot starts empty and takes over the channel in the call below, then releases it to
        // the device at the end of each round. The loop relies on that hand-over: if the node kept
        // the channel, GetKeptChannel would never return null.
        kxSoundChannelPtr slot(nullptr, kxSoundChannelRelease{&rig.services.device});
        rig.node.OnGetTriggerSound(slot);
        ++kept;
    }
    EXPECT_EQ(kept, kxCreateSound::kMaxKeptSounds);
    EXPECT_EQ(log.CountContaining(u"starts no looping sound: it keeps 16 playing"), 1);
    EXPECT_EQ(rig.next.senders.size(), size_t(2 * kxCreateSound::kMaxKeptSounds));
}

TEST(CreateTextMessageTest, ShowsTheKeysMessageInTheCurrentGameAndPassesOnWhileEnabled)
{
    GameRig rig;
    kxScriptGame& game = rig.StartGame();
    Journal journal;
    kxCreateTextMessage text;
    RecordingNode next{&journal, "next"};
    rig.screen.GetScene().AddEntity(&text);
    rig.screen.GetScene().AddEntity(&next);
    text.Links() = {next.GetId()};
    text.messageKey = 60100;

    Trigger(text, 9);
    ASSERT_EQ(game.messages.size(), 1u);
    EXPECT_EQ(game.messages[0].kind, 0);
    EXPECT_EQ(next.senders, std::vector<int32_t>{9});

    // Disabled, the text node neither shows its message nor fires its links, so both counts stay
    // at 1.
    text.Disable();
    Trigger(text, 9);
    EXPECT_EQ(game.messages.size(), 1u);
    EXPECT_EQ(next.senders.size(), 1u);
    // Both nodes are locals declared after the rig and are destroyed before it, so they have to
    // leave its scene first.
    rig.screen.GetScene().RemoveEntity(&next);
    rig.screen.GetScene().RemoveEntity(&text);
}

} // namespace
