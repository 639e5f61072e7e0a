// The presentation nodes at work in a game screen without video: the subtitle's lines, the
// bars, the screen image's timing and the effects volume under it, the HUD link's nodes, the
// music through the engine's sound device (2-D or following an entity, fading, stopping) and the
// model's placements.
#include "engine/files/FileSource.h"
#include "engine/files/ResourceFactory.h"
#include "engine/sound/SoundChannel.h"
#include "engine/sound/SoundDevice.h"
#include "engine/sound/SoundLoaders.h"
#include "engine/sound/VolumeGroup.h"
#include "script/presentation/CutSceneBars.h"
#include "script/presentation/HUDLink.h"
#include "script/presentation/PlayMusic.h"
#include "script/presentation/ScreenImage.h"
#include "script/presentation/ShowModel.h"
#include "script/presentation/TextNote.h"
#include "tests/script/ScriptTestSupport.h"
#include "tests/support/FileFixtures.h"
#include "tests/support/NullDevices.h"
#include "tests/world/GameTestSupport.h"
#include "tools/missionmaker/ShowcaseMission.h"
#include "vehicles/Player.h"
#include "world/EntityQueries.h"

#include <gtest/gtest.h>

namespace
{

// The game's effects group at a stored effects volume of 0.8.
class EffectsServices : public RecordingGameServices
{
public:
    float GetSoundVolume() const override { return 0.8f; }
    kxVolumeGroup* GetGameSoundGroup() override { return &effects; }
    kxVolumeGroup effects;
};

class MusicHost : public ScopedMissionHost
{
public:
    kxVolumeGroup* GetMusicGroup() override { return &music; }
    kxVolumeGroup music;
};

// An entity that answers the target query and tells its place, as cars and characters do.
class Body : public kxEntity
{
    KX_ENTITY_CLASS(Body, kxEntity)
public:
    virtual void OnOrientation(kxOrientation& pose)
    {
        pose.position = position;
        pose.rotation = rotation;
    }
    virtual void OnTarget(kxTargetMessage& target)
    {
        target.position = position;
        target.rotation = rotation;
        target.health = health;
        target.maxHealth = maxHealth;
    }
    kxVector3 position;
    kxQuaternion rotation;
    float health = 1.0f;
    float maxHealth = 1.0f;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
    {
        map.On<&ThisClass::OnTarget>(kxTargetMessage_Type());
        map.On<&ThisClass::OnOrientation>(kxOrientation_Type());
    }
};

// An entity that tells only its place.
class Marker : public kxEntity
{
    KX_ENTITY_CLASS(Marker, kxEntity)
public:
    virtual void OnOrientation(kxOrientation& pose) { pose.position = position; }
    kxVector3 position;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
    {
        map.On<&ThisClass::OnOrientation>(kxOrientation_Type());
    }
};

// A game screen without video with a current game, the nodes in its scene, each linked to
// "next"; with sound, the engine's sound device is a real one without output and the showcase
// music is in the data folder.
struct Stage
{
    explicit Stage(bool withSound = false)
    {
        engine.SwitchMLP(&screen, false);
        if (withSound)
        {
            folder.Write("Audio/Showcase.OGG", missionmaker::ShowcaseMusicBytes());
            AddFileSource(std::make_unique<kxFolderSource>(folder.Path()));
            GetSoundFactory().searchFolders = {kxString("Audio")};
            kxRegisterSoundLoaders();
            auto owned = std::make_unique<kxSoundDevice>();
            device = owned.get();
            engine.Start(std::make_unique<kxNullEngineVideo>(), std::move(owned), nullptr, kxString(u"English"));
        }
        game = new kxScriptGame(screen, u"Scripts\\Test.kxScript");
        scene().AddEntity(game);
        screen.SetCurrentGame(game);
        scene().AddEntity(&next);
    }
    ~Stage()
    {
        nodes.clear(); // the music goes back to the device before it goes
        scene().RemoveEntity(&next);
        engine.SwitchMLP(nullptr, false);
        if (device)
        {
            engine.Shutdown();
            ClearFileSources();
            GetSoundFactory().searchFolders = searchFolders;
        }
    }

    kxScene& scene() { return screen.GetScene(); }

    template <typename Node>
    Node& Add()
    {
        auto node = std::make_unique<Node>();
        Node& added = *node;
        scene().AddEntity(node.get());
        added.Links() = {next.GetId()};
        nodes.push_back(std::move(node));
        return added;
    }
    template <typename Kind>
    Kind& AddEntity()
    {
        auto entity = std::make_unique<Kind>();
        Kind& added = *entity;
        scene().AddEntity(entity.get());
        nodes.push_back(std::move(entity));
        return added;
    }

    static void Trigger(kxEntity& node, int32_t sender = 7)
    {
        node.HandleMessage(kxTriggerMessage_TypeId, &sender, sizeof(sender), 0);
    }
    static void Reset(kxEntity& node)
    {
        uint8_t zero = 0;
        node.HandleMessage(kxTriggerReset_Type().id, &zero, sizeof(zero), 0);
    }
    static void Tick(kxEntity& node, float dt)
    {
        node.HandleMessage(kxUpdate_Type().id, &dt, sizeof(dt), 0);
    }
    int Fired() const { return static_cast<int>(journal.size()); }

    std::vector<kxString> searchFolders = GetSoundFactory().searchFolders;
    kxTempFolder folder;
    kxDataRootScope root{folder};
    EffectsServices services;
    RecordingScripts scripts;
    kxEngine engine;
    kxGameScreen screen{engine, nullptr, &services, nullptr, &scripts};
    MusicHost host;
    kxSoundDevice* device = nullptr;
    kxScriptGame* game = nullptr;
    Journal journal;
    RecordingNode next{&journal, "next"};
    std::vector<std::unique_ptr<kxEntity>> nodes;
};

// Ten units a character.
float Width(const kxString& text)
{
    return 10.0f * static_cast<float>(text.Length());
}

TEST(CutSceneBarsTest, SubtitleLinesTakeTheLongestRunOfWordsThatFits)
{
    struct Case
    {
        const char* text;
        Journal lines;
    };
    const Case cases[] = {
        {"", {}},
        {"short", {"short"}},
        {"aa bb cc", {"aa bb", "cc"}},                // the first two words fit in 50 units
        {"aa bb cc dd ee", {"aa bb", "cc dd", "ee"}},
        {"abcdefgh ij", {"abcdefgh", "ij"}},          // a word too wide stands alone
        {"abcdefghij", {"abcdefghij"}},
        {"aa bbbbbbbbb c", {"aa", "bbbbbbbbb", "c"}},
    };
    for (const Case& c : cases)
    {
        Journal lines;
        for (const kxString& line : BreakSubtitle(kxString(c.text), 50.0f, Width))
            lines.push_back(line.ToNarrow());
        EXPECT_EQ(lines, c.lines) << c.text;
    }
}

TEST(CutSceneBarsTest, TriggerShowsAndFiresResetHidesDisabledDoesNothing)
{
    Stage stage;
    auto& bars = stage.Add<kxCutSceneBars>();
    bars.Disable();
    Stage::Trigger(bars);
    EXPECT_EQ(bars.active, 0);
    EXPECT_EQ(stage.Fired(), 0);

    bars.Enable();
    Stage::Trigger(bars);
    EXPECT_EQ(bars.active, 1);
    EXPECT_EQ(stage.next.senders, std::vector<int32_t>{bars.GetId()});
    Stage::Reset(bars);
    EXPECT_EQ(bars.active, 0);
}

TEST(ScreenImageTest, FiresAsTheFadeOutBeginsAndDucksTheEffects)
{
    Stage stage;
    auto& image = stage.Add<kxScreenImage>();
    image.fadeIn = 0.5f;
    image.hold = 2.0f;
    image.fadeOut = 0.5f;
    stage.services.effects.SetVolume(0.8f);
    Stage::Trigger(image);
    EXPECT_EQ(stage.Fired(), 0); // nothing before the fade-out

    struct Step
    {
        float until;   // ticks of 1/16 s up to this time
        int fired;     // links fired so far
        float effects; // the effects group's volume afterwards
        bool running;
    };
    const Step steps[] = {
        {0.25f, 0, 0.4f, true},   // half faded in: the effects at half the setting
        {1.0f, 0, 0.0f, true},    // shown: silent effects
        {2.4375f, 0, 0.0f, true}, // the last tick before the fade-out
        {2.5f, 1, 0.0f, true},    // the fade-out begins: the links fire
        {2.75f, 1, 0.4f, true},
        {3.0f, 1, 0.8f, false},   // gone: the effects at the whole setting again
    };
    float time = 0.0f;
    for (const Step& s : steps)
    {
        while (time < s.until)
        {
            Stage::Tick(image, 0.0625f);
            time += 0.0625f;
        }
        SCOPED_TRACE(s.until);
        EXPECT_EQ(stage.Fired(), s.fired);
        EXPECT_NEAR(stage.services.effects.GetVolume(), s.effects, 1e-5f);
        EXPECT_EQ(image.IsRunning(), s.running);
    }
    // Once past the total the effects are no longer touched.
    stage.services.effects.SetVolume(0.6f);
    Stage::Tick(image, 0.05f);
    EXPECT_EQ(stage.services.effects.GetVolume(), 0.6f);
    EXPECT_EQ(stage.Fired(), 1);
}

// A picture taken away while it holds the effects down (a script clean) gives them back.
TEST(ScreenImageTest, TakenAwayWhileShownItGivesTheEffectsBack)
{
    Stage stage;
    auto* image = new kxScreenImage();
    stage.scene().AddEntity(image);
    stage.services.effects.SetVolume(0.8f);
    Stage::Trigger(*image);
    Stage::Tick(*image, 1.0f);
    ASSERT_EQ(stage.services.effects.GetVolume(), 0.0f);
    uint8_t zero = 0;
    image->HandleMessage(kxTriggerDestroy_Type().id, &zero, sizeof(zero), 0);
    EXPECT_NEAR(stage.services.effects.GetVolume(), 0.8f, 1e-6f);
}

TEST(ScreenImageTest, ResetStartsTheFadeOutAndTheLinksFireNextUpdate)
{
    Stage stage;
    auto& image = stage.Add<kxScreenImage>();
    image.linkEffectsVolume = 0;
    Stage::Reset(image); // idle: nothing changes
    EXPECT_FALSE(image.IsRunning());

    Stage::Trigger(image);
    Stage::Tick(image, 1.0f);
    Stage::Reset(image);
    EXPECT_EQ(stage.Fired(), 0);
    Stage::Tick(image, 0.01f);
    EXPECT_EQ(stage.Fired(), 1);
    float factor = 0.0f;
    EXPECT_TRUE(image.GetFactor(factor));
    EXPECT_GT(factor, 0.9f);
    for (int i = 0; i < 60; ++i)
        Stage::Tick(image, 0.01f);
    EXPECT_FALSE(image.IsRunning());
    EXPECT_EQ(stage.Fired(), 1);
}

TEST(HUDLinkTest, ShowsTheChosenNodesOrElseEverySender)
{
    Stage stage;
    auto& chosen = stage.Add<kxHUDLink>();
    chosen.nodeList = chosen.linkedNodes = {41};
    auto& open = stage.Add<kxHUDLink>();

    for (int32_t sender : {5, 6, 5})
    {
        Stage::Trigger(chosen, sender);
        Stage::Trigger(open, sender);
    }
    EXPECT_EQ(chosen.linkedNodes, std::vector<int32_t>{41});
    EXPECT_EQ(open.linkedNodes, (std::vector<int32_t>{5, 6})) << "each sender once";
    EXPECT_EQ(open.shown, 1);
    EXPECT_EQ(stage.Fired(), 6);
    Stage::Reset(open);
    EXPECT_EQ(open.shown, 0);
}

TEST(ShowModelTest, PlacesTheModelOnLivingSubjectsOnly)
{
    Stage stage;
    auto& model = stage.Add<kxShowModel>();
    model.position = {0.0f, 25.0f, 0.0f};
    EXPECT_EQ(model.Placements().size(), 1u); // no list: at the node's own pose
    EXPECT_EQ(model.Placements()[0].m[3][1], 25.0f);

    auto& alive = stage.AddEntity<Body>();
    alive.position = {100.0f, 0.0f, 50.0f};
    auto& dead = stage.AddEntity<Body>();
    dead.health = 0.0f;
    auto& wreck = stage.AddEntity<Body>(); // health 0 of none: not a living thing, not dead either
    wreck.health = wreck.maxHealth = 0.0f;
    wreck.position = {7.0f, 0.0f, 0.0f};
    auto& marker = stage.AddEntity<Marker>();
    marker.position = {-30.0f, 0.0f, 0.0f};
    std::vector<int32_t> listed;
    for (kxEntity* subject : std::initializer_list<kxEntity*>{&alive, &dead, &wreck, &marker, nullptr})
    {
        auto& source = stage.AddEntity<RecordingNode>();
        if (subject)
            source.subjects = {99, subject->GetId()}; // the last subject counts
        listed.push_back(source.GetId());
    }
    model.nodeList = listed;

    const std::vector<kxMatrix4> placements = model.Placements();
    ASSERT_EQ(placements.size(), 3u);
    const float xs[] = {100.0f, 7.0f, -30.0f};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(placements[i].m[3][0], xs[i]) << i;
        EXPECT_EQ(placements[i].m[3][1], 25.0f) << i;
    }

    kxTriggerOrientationRecord pose;
    model.HandleMessage(kxTriggerOrientation_Type().id, &pose, sizeof(pose), 0);
    EXPECT_EQ(pose.position.y, 25.0f);
    Stage::Trigger(model, 3);
    EXPECT_EQ(stage.next.senders, std::vector<int32_t>{3}); // passed on with its sender
}

TEST(TextNoteTest, PassesTheTriggerOnWithItsSender)
{
    Stage stage;
    auto& note = stage.Add<kxTextNote>();
    Stage::Trigger(note, 12);
    note.Disable();
    Stage::Trigger(note, 13);
    EXPECT_EQ(stage.next.senders, std::vector<int32_t>{12});
}

// The followed subject: the local player's car while the player sits in it plays as music;
// another entity is heard from where it is.
TEST(PlayMusicTest, FollowsTheSendersSubjectUnlessItIsThePlayersOwnBody)
{
    Stage stage(true);
    auto& player = stage.AddEntity<kxPlayer>();
    auto& playerCar = stage.AddEntity<Body>();
    auto& otherCar = stage.AddEntity<Body>();
    otherCar.position = {300.0f, 0.0f, 40.0f};
    player.SetCar(playerCar.GetId());
    stage.game->SetLocalPlayer(player.GetId());

    struct Case
    {
        const char* what;
        std::vector<int32_t> subjects;
        bool inCar;
        bool threeD;
        float volume;
    };
    const Case cases[] = {
        {"the player's car, driven", {playerCar.GetId()}, true, false, 0.6f},
        {"the player's car, left on foot", {playerCar.GetId()}, false, true, 0.3f},
        {"another car", {playerCar.GetId(), otherCar.GetId()}, true, true, 0.3f},
        {"nothing to follow", {}, true, false, 0.6f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto& music = stage.Add<kxPlayMusic>();
        music.trackName = "Showcase.OGG";
        music.volume = 0.6f;
        auto& sender = stage.AddEntity<RecordingNode>();
        sender.subjects = c.subjects;
        player.SetInCar(c.inCar);

        Stage::Trigger(music, sender.GetId());
        Stage::Tick(music, 1.0f / 75.0f);

        kxSoundChannel* channel = music.GetChannel();
        ASSERT_NE(channel, nullptr);
        EXPECT_TRUE(channel->IsPlaying());
        EXPECT_EQ(channel->GetParent(), &stage.host.music);
        ASSERT_EQ(channel->Is3D(), c.threeD);
        EXPECT_FLOAT_EQ(channel->GetVolume(), c.volume);
        if (c.threeD)
        {
            float inner = 0.0f, outer = 0.0f;
            channel->GetRange(inner, outer);
            EXPECT_EQ(inner, 100.0f);
            EXPECT_EQ(outer, 1000.0f);
            EXPECT_EQ(channel->Get3D()->position.x, 300.0f * (c.subjects.size() == 2 ? 1.0f : 0.0f));
        }
        Stage::Reset(music);
    }
}

TEST(PlayMusicTest, FadesOutAfterAResetPlaysOneTrackAndStopsWhenDestroyed)
{
    Stage stage(true);
    auto& music = stage.Add<kxPlayMusic>();
    music.trackName = "Showcase.OGG";
    Stage::Trigger(music);
    kxSoundChannel* first = music.GetChannel();
    ASSERT_NE(first, nullptr);
    Stage::Trigger(music); // playing already: only the links fire
    EXPECT_EQ(music.GetChannel(), first);
    EXPECT_EQ(stage.Fired(), 2);
    EXPECT_EQ(stage.device->GetChannelCount(), 1);

    // A 2-D track fades out in a second.
    Stage::Tick(music, 0.1f);
    Stage::Reset(music);
    for (int i = 0; i < 5; ++i)
        Stage::Tick(music, 0.1f);
    EXPECT_NEAR(first->GetVolume(), 0.5f, 1e-4f);
    // Triggered while it fades: the fading track goes, a new one starts.
    Stage::Trigger(music);
    EXPECT_NE(music.GetChannel(), nullptr);
    EXPECT_EQ(stage.device->GetChannelCount(), 1);
    Stage::Tick(music, 0.1f);
    Stage::Reset(music);
    for (int i = 0; i < 11; ++i)
        Stage::Tick(music, 0.1f);
    EXPECT_EQ(music.GetChannel(), nullptr);
    EXPECT_EQ(stage.device->GetChannelCount(), 0);

    // Destroyed while it plays, the track stops at once.
    Stage::Trigger(music);
    EXPECT_EQ(stage.device->GetChannelCount(), 1);
    for (auto& node : stage.nodes)
        if (node.get() == &music)
            (void)node.release(); // the scene deletes it now
    uint8_t zero = 0;
    music.HandleMessage(kxTriggerDestroy_Type().id, &zero, sizeof(zero), 0);
    EXPECT_EQ(stage.device->GetChannelCount(), 0);
}

} // namespace
