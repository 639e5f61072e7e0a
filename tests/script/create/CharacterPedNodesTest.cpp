// The character and pedestrian nodes at work: the create-character node's figure with the
// node's health at its pose, listed while it lives and removed with the node; the
// create-pedestrian node's script pedestrian of the kind, placed and commanded (mode, action
// animation, health, priority, target), built from the message alone on a peer; the
// modify-pedestrian node's command to the pedestrians of its nodes or of its sender, with only
// what its flags switch on.
#include "actors/Character.h"
#include "actors/ScriptPed.h"
#include "render/Skeleton.h"
#include "script/actions/ModifyPed.h"
#include "script/create/CreateCharacter.h"
#include "script/create/CreatePed.h"
#include "tests/actors/PedestrianTestSupport.h"
#include "tests/script/ScriptTestSupport.h"
#include "tools/figuremaker/FigureSamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

namespace
{

bool HasAttached(const kxScriptPed& pedestrian, const kxAnimation* animation)
{
    const auto& attached = pedestrian.GetSkeleton()->GetAttached();
    return std::any_of(attached.begin(), attached.end(), [&](const auto& a) { return a->animation == animation; });
}

// The pedestrian test world (kinds "Walker" and "COP_Officer") with the sample figures, whose
// services the mission nodes' pedestrians get; a recording node after the node under test and
// one whose subjects are targets.
class CharacterPedNodeTest : public ::testing::Test
{
protected:
    CharacterPedNodeTest()
    {
        std::map<std::string, std::vector<uint8_t>> files;
        figuremaker::AddFigureSamples(files);
        for (const auto& [path, bytes] : files)
            world.folder.Write(path, bytes);
        s_world = &world;
        SetScriptPedServices([] { return s_world->Services(); });
        for (kxEntity* entity : std::initializer_list<kxEntity*>{next, targets, car})
            world.scene.AddEntity(entity);
        car->position = {50, 0, 50};
    }
    ~CharacterPedNodeTest() override
    {
        SetScriptPedServices(nullptr);
        s_world = nullptr;
    }

    template <typename Node>
    Node& Add()
    {
        auto* node = new Node;
        world.scene.AddEntity(node);
        node->Links() = {next->GetId()};
        return *node;
    }
    kxScriptPed* Pedestrian(int32_t id) { return dynamic_cast<kxScriptPed*>(world.scene.Find(id)); }

    static inline PedestrianWorld* s_world = nullptr;
    Journal journal; // outlives the world, whose nodes write to it as they go
    PedestrianWorld world;
    RecordingNode* next = new RecordingNode(&journal, "next");
    RecordingNode* targets = new RecordingNode(&journal, "targets");
    TargetStandIn* car = new TargetStandIn;
};

TEST_F(CharacterPedNodeTest, CreateCharacterPlacesTheFigureWithItsHealthAndRemovesItWithTheNode)
{
    auto& node = Add<kxCreateCharacter>();
    node.characterName = "Hero";
    node.health = 40.0f;
    node.maxHealth = 90.0f;
    node.position = {100, 0, -30};
    node.rotation = kxQuaternion(0, 1, 0, 0);
    node.Disable(); // the character node does not ask
    Trigger(node, 0);
    ASSERT_EQ(node.GetCreatedCharacters().size(), 1u);
    auto* hero = dynamic_cast<kxCharacter*>(world.scene.Find(node.GetCreatedCharacters()[0]));
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->GetHealth(), 40.0f);
    EXPECT_EQ(hero->GetMaxHealth(), 90.0f);
    EXPECT_TRUE(hero->IsActive());
    EXPECT_EQ(hero->GetPlacement().position.x, 100.0f);
    EXPECT_EQ(hero->GetPlacement().position.z, -30.0f);
    EXPECT_GT(hero->GetPlacement().position.y, 0.0f) << "stood on its feet";
    EXPECT_EQ(hero->GetRotation().y, 1.0f);
    EXPECT_EQ(next->senders, std::vector<int32_t>{node.GetId()});

    node.placeAtPose = 0;
    Trigger(node, 0);
    ASSERT_EQ(Subjects(node).size(), 2u);
    auto* unplaced = dynamic_cast<kxCharacter*>(world.scene.Find(node.GetCreatedCharacters()[1]));
    ASSERT_NE(unplaced, nullptr);
    EXPECT_FALSE(unplaced->IsActive());

    hero->Destroy();
    EXPECT_EQ(Subjects(node), std::vector<int32_t>{unplaced->GetId()});
    const int32_t unplacedId = unplaced->GetId();
    node.HandleMessage(kxTriggerDestroy_TypeId, nullptr, 0, 0);
    world.scene.FlushDeletes();
    EXPECT_EQ(world.scene.Find(unplacedId), nullptr);
}

// A character whose folder has no body model is not made: one log line, and the mission goes on
// past the node. The editor's own new node names no character.
TEST_F(CharacterPedNodeTest, CreateCharacterWithoutAUsableModelMakesNoneAndTheMissionGoesOn)
{
    for (const char* name : {"", "Nobody"})
    {
        SCOPED_TRACE(std::string("character \"") + name + "\"");
        auto& node = Add<kxCreateCharacter>();
        node.characterName = name;
        next->senders.clear();
        kxLogCapture log;
        Trigger(node, 0);
        EXPECT_TRUE(node.GetCreatedCharacters().empty());
        EXPECT_EQ(log.CountContaining(kxString("makes no character")), 1);
        EXPECT_EQ(next->senders, std::vector<int32_t>{node.GetId()});
    }
}

// Triggered again and again (a timer ring does it), the makers stop at what the game holds of
// what missions made; each says so once, goes on firing its links, and makes one again once
// there is room.
TEST_F(CharacterPedNodeTest, TheGameHoldsNoMoreCharactersAndPedestriansThanItsLimit)
{
    struct Case
    {
        const char* what;
        std::function<kxTrigger&()> add;
        int32_t typeId;
        int32_t limit;
        const char16_t* refusal;
    };
    const Case cases[] = {
        {"characters",
         [&]() -> kxTrigger& {
             auto& node = Add<kxCreateCharacter>();
             node.characterName = "Hero";
             return node;
         },
         kxCharacter::TypeId, kxCreateCharacter::kMaxMissionCharacters, u"characters that missions made"},
        {"pedestrians",
         [&]() -> kxTrigger& {
             auto& node = Add<kxCreatePed>();
             node.kindName = "Walker";
             return node;
         },
         kxScriptPed::TypeId, kxCreatePed::kMaxMissionPedestrians, u"pedestrians that missions made"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        kxTrigger& first = c.add();
        kxTrigger& second = c.add();
        next->senders.clear();
        kxLogCapture log;
        for (int i = 0; i < c.limit + 6; ++i)
            Trigger(i % 2 ? second : first, 0);
        EXPECT_EQ(CountEntitiesOfTypes(world.scene, {c.typeId}), c.limit);
        EXPECT_EQ(log.CountContaining(c.refusal), 2) << "once for each node";
        EXPECT_EQ(next->senders.size(), size_t(c.limit + 6));

        // One gone: the next trigger makes one again; the one after says so again.
        for (const auto& [id, entity] : world.scene.GetEntities())
            if (entity->GetTypeId() == c.typeId)
            {
                entity->Destroy();
                break;
            }
        for (int i = 0; i < 2; ++i)
            Trigger(first, 0);
        EXPECT_EQ(CountEntitiesOfTypes(world.scene, {c.typeId}), c.limit);
        EXPECT_EQ(log.CountContaining(c.refusal), 3);

        for (kxTrigger* node : {&first, &second})
            node->HandleMessage(kxTriggerDestroy_TypeId, nullptr, 0, 0);
        world.scene.FlushDeletes();
        EXPECT_EQ(CountEntitiesOfTypes(world.scene, {c.typeId}), 0);
    }
}

TEST_F(CharacterPedNodeTest, CreatePedPlacesAndCommandsAScriptPedestrianOfTheKind)
{
    auto& node = Add<kxCreatePed>();
    node.kindName = "cop";
    node.position = {10, 0, 20};
    node.rotation = kxQuaternion(0, 1, 0, 0);
    node.scriptMode = PedMode_StandFire;
    node.animationName = "Wave.KXA";
    node.health = 40.0f;
    node.maxHealth = 70.0f;
    node.targetPriority = 0.9f;
    node.targetNode = targets->GetId();
    targets->subjects = {next->GetId(), car->GetId()};

    Trigger(node, targets->GetId());
    ASSERT_EQ(node.GetCreatedPedestrians().size(), 1u);
    kxScriptPed* pedestrian = Pedestrian(node.GetCreatedPedestrians()[0]);
    ASSERT_NE(pedestrian, nullptr);
    EXPECT_EQ(pedestrian->GetKind()->name, kxString("COP_Officer"));
    EXPECT_EQ(pedestrian->GetPosition(), kxVector3(10, 0, 20));
    EXPECT_EQ(pedestrian->GetMode(), PedMode_StandFire);
    EXPECT_EQ(pedestrian->GetHealth(), 40.0f);
    EXPECT_EQ(pedestrian->GetMaxHealth(), 70.0f);
    EXPECT_EQ(pedestrian->GetPriority(), 0.9f);
    EXPECT_EQ(pedestrian->GetTargetId(), car->GetId()) << "the target node's last subject";
    ASSERT_NE(node.GetActionAnimation(), nullptr);
    EXPECT_TRUE(HasAttached(*pedestrian, node.GetActionAnimation()));
    EXPECT_EQ(next->senders, std::vector<int32_t>{node.GetId()});

    // A second one shares the loaded animation; the node answers those still in the game.
    const kxAnimation* animation = node.GetActionAnimation();
    Trigger(node, 0);
    ASSERT_EQ(Subjects(node).size(), 2u);
    EXPECT_EQ(node.GetActionAnimation(), animation);
    const int32_t second = node.GetCreatedPedestrians()[1];
    pedestrian->Destroy();
    world.scene.FlushDeletes();
    EXPECT_EQ(Subjects(node), std::vector<int32_t>{second});

    node.HandleMessage(kxTriggerDestroy_TypeId, nullptr, 0, 0);
    world.scene.FlushDeletes();
    EXPECT_EQ(world.scene.Find(second), nullptr) << "its pedestrians go with the node";
}

TEST_F(CharacterPedNodeTest, CreatePedDisabledMakesNothingAndAPeerBuildsFromTheMessageOnce)
{
    auto& disabled = Add<kxCreatePed>();
    disabled.Disable();
    Trigger(disabled, 0);
    EXPECT_TRUE(disabled.GetCreatedPedestrians().empty());
    EXPECT_TRUE(journal.empty());

    // A peer builds from the host's message alone, under the host's id, once.
    auto& peer = Add<kxCreatePed>();
    kxCreatePedMessage message{0, 4242};
    for (int repeat = 0; repeat < 2; ++repeat)
        peer.HandleMessage(kxCreatePedMessage_TypeId, &message, int32_t(sizeof message), 0);
    EXPECT_EQ(peer.GetCreatedPedestrians(), std::vector<int32_t>{4242});
    ASSERT_NE(Pedestrian(4242), nullptr);
    EXPECT_EQ(Pedestrian(4242)->GetKind(), PedestrianKinds().front().get()) << "no kind name: the first kind";
    EXPECT_EQ(Pedestrian(4242)->GetTargetId(), 0);
    EXPECT_TRUE(journal.empty()) << "a peer fires nothing";
}

TEST_F(CharacterPedNodeTest, ModifyPedWithoutPedestrianNodesChangesTheSendersPedestriansOnlyAsFlagged)
{
    auto& create = Add<kxCreatePed>();
    create.kindName = "Walker";
    create.health = create.maxHealth = 30.0f;
    auto& modify = Add<kxModifyPed>();
    create.Links() = {modify.GetId()};
    modify.setMode = 1;
    modify.scriptMode = PedMode_Run;
    modify.health = 5.0f; // not set: stays
    modify.targetPriority = 0.05f;
    modify.targetNode = targets->GetId();
    targets->subjects = {car->GetId()};

    Trigger(create, 0);
    ASSERT_EQ(create.GetCreatedPedestrians().size(), 1u);
    kxScriptPed* pedestrian = Pedestrian(create.GetCreatedPedestrians()[0]);
    ASSERT_NE(pedestrian, nullptr);
    EXPECT_EQ(pedestrian->GetMode(), PedMode_Run);
    EXPECT_EQ(pedestrian->GetHealth(), 30.0f);
    EXPECT_EQ(pedestrian->GetMaxHealth(), 30.0f);
    EXPECT_EQ(pedestrian->GetPriority(), 0.35f) << "priority not set: the create node's";
    EXPECT_EQ(pedestrian->GetTargetId(), car->GetId());
    EXPECT_EQ(Subjects(modify), std::vector<int32_t>{pedestrian->GetId()});
    EXPECT_EQ(next->senders, std::vector<int32_t>{modify.GetId()});
}

TEST_F(CharacterPedNodeTest, ModifyPedSkipsTheDeadAndOthersAndListsEveryChange)
{
    auto& create = Add<kxCreatePed>();
    create.Links().clear();
    Trigger(create, 0);
    Trigger(create, 0);
    const std::vector<int32_t> made = create.GetCreatedPedestrians();
    ASSERT_EQ(made.size(), 2u);
    Pedestrian(made[1])->SetHealth(0.0f);
    targets->subjects = {made[0], made[1], car->GetId(), 999};

    auto& modify = Add<kxModifyPed>();
    modify.pedestrianNodes = {targets->GetId()};
    modify.setHealth = modify.setMaxHealth = modify.setPriority = modify.setAnimation = 1;
    modify.health = 12.0f;
    modify.maxHealth = 80.0f;
    modify.targetPriority = 0.7f;
    modify.animationName = "Show1.KXA";
    Trigger(modify, 0);
    Trigger(modify, 0);

    kxScriptPed* changed = Pedestrian(made[0]);
    EXPECT_EQ(changed->GetHealth(), 12.0f);
    EXPECT_EQ(changed->GetMaxHealth(), 80.0f);
    EXPECT_EQ(changed->GetPriority(), 0.7f);
    EXPECT_EQ(changed->GetMode(), PedMode_Stand) << "mode not set";
    EXPECT_TRUE(HasAttached(*changed, PedActionAnimation(changed->GetKind()->name, kxString("Show1.KXA"))));
    EXPECT_EQ(Pedestrian(made[1])->GetMaxHealth(), create.maxHealth) << "the dead one is left alone";
    EXPECT_EQ(Subjects(modify), (std::vector<int32_t>{made[0], made[0]}));
    EXPECT_EQ(next->senders.size(), 2u);

    changed->Destroy();
    world.scene.FlushDeletes();
    EXPECT_TRUE(Subjects(modify).empty());
}

} // namespace
