// The player record: forwarding to the body in use, the listener swap, and passing on deaths.
#include "vehicles/Player.h"
#include "tests/support/SceneFixtures.h"
#include "vehicles/EntityCamera.h"
#include "vehicles/EntityKilled.h"
#include "world/EntityQueries.h"

#include <gtest/gtest.h>

namespace
{
// A body that answers where it is and writes the listener requests and kill reports it gets.
class FakeBody : public kxEntity
{
    KX_ENTITY_CLASS(FakeBody, kxEntity)
public:
    // The two bodies of the fixture differ only in x and health, so the x in an answer tells which
    // of them was reached.
    explicit FakeBody(float x, float health = 100.0f) : x(x), health(health) {}
    float x;
    float health;
    std::vector<std::string> heard;

private:
    static void FillMessageMap(kxMessageMapBuilder<ThisClass>& map)
    {
        // Only position.x is written; the rest of the query stays as the sender made it.
        map.On(kxOrientation_Type(), [](ThisClass& self, kxOrientation& query) { query.position.x = self.x; });
        map.On(kxTargetMessage_Type(), [](ThisClass& self, kxTargetMessage& query) { query.health = self.health; });
        map.On(kxCamOrientation_Type(), [](ThisClass& self, kxCamOrientation& pose) { pose.position.x = self.x; });
        // Requests are kept as text in the order they arrive, so a test can compare the whole
        // sequence and not just a count.
        map.On(kxAddEntityListener_Type(), [](ThisClass& self, const kxEntityListener& request) {
            self.heard.push_back("add " + std::to_string(request.listenerId));
        });
        map.On(kxDelEntityListener_Type(), [](ThisClass& self, const kxEntityListener& request) {
            self.heard.push_back("del " + std::to_string(request.listenerId));
        });
        map.On(kxEntityKilled_Type(), [](ThisClass& self, const kxEntityKilled& report) {
            self.heard.push_back("killed " + std::to_string(report.victimId));
        });
    }
};

// The car stands at x = 10 and the character at x = 20, and the player counts as in the car until
// a test calls SetInCar(false).
struct PlayerFixture : ::testing::Test
{
    PlayerFixture()
    {
        scene.AddEntity(&player);
        scene.AddEntity(&car);
        scene.AddEntity(&character);
        scene.AddEntity(&listener);
        // The record is given ids, not pointers: it finds its bodies through the scene, so a body
        // taken out of the scene simply stops answering.
        player.SetCar(car.GetId());
        player.SetCharacter(character.GetId());
    }
    ~PlayerFixture() override
    {
        // The record would take its bodies with it; these live on the stack.
        scene.RemoveEntity(&car);
        scene.RemoveEntity(&character);
        // The player goes after its bodies; by then the scene has neither of them left for it to
        // delete.
        scene.RemoveEntity(&player);
    }

    // Declared first and so destroyed last: the scene outlives the entities declared below it.
    CountingScene scene{1000};
    kxPlayer player;
    FakeBody car{10.0f};
    FakeBody character{20.0f};
    FakeBody listener{0.0f};
};
} // namespace

TEST_F(PlayerFixture, QueriesGoToTheBodyInUseWithoutRebinding)
{
    kxOrientation where;
    EXPECT_EQ(SendOrientation(&scene, player.GetId(), where), 1);
    EXPECT_EQ(where.position.x, 10.0f);

    // Only the flag changes here; both ids stay as the fixture set them.
    player.SetInCar(false);
    kxCamOrientation pose;
    EXPECT_EQ(player.HandleMessage(kxCamOrientation_TypeId, &pose, int32_t(sizeof pose), 0), 1);
    EXPECT_EQ(pose.position.x, 20.0f);

    // A body that is gone answers nothing, and counts as dead.
    scene.RemoveEntity(&character);
    kxOrientation none;
    SendOrientation(&scene, player.GetId(), none);
    EXPECT_EQ(none.position.x, 0.0f);
    EXPECT_TRUE(player.IsDead());
}

TEST_F(PlayerFixture, SettingTheSameCarSwapsTheListenerOffAndOn)
{
    // The fixture's own SetCar has already left entries here, which would spoil the comparison
    // below.
    car.heard.clear();
    player.SetCar(car.GetId());
    const std::string id = std::to_string(player.GetId());
    // Comparing the whole vector fixes both the order and the number of requests.
    EXPECT_EQ(car.heard, (std::vector<std::string>{"del " + id, "add " + id}));
}

TEST_F(PlayerFixture, OnlyTheDeathOfTheBodyInUseIsPassedOnToEveryListing)
{
    // The same id is added twice on purpose: listings are not merged, so one death that is passed
    // on arrives twice.
    SendAddEntityListener(&scene, player.GetId(), listener.GetId());
    SendAddEntityListener(&scene, player.GetId(), listener.GetId());

    struct Case
    {
        bool inCar;
        int32_t victim;
        size_t heard;
    };
    const Case cases[] = {
        {true, car.GetId(), 2},        // twice: listed twice
        {false, car.GetId(), 0},       // the parked car
        {false, character.GetId(), 2}, // on foot
        {true, character.GetId(), 0},  // the character while driving
    };
    for (const Case& c : cases)
    {
        listener.heard.clear();
        player.SetInCar(c.inCar);
        kxEntityKilled report{7, c.victim};
        // The report goes to the player, which compares the victim with the body in use before
        // telling its listeners.
        SendEntityKilled(&scene, player.GetId(), report);
        EXPECT_EQ(listener.heard.size(), c.heard) << "in car " << c.inCar << " victim " << c.victim;
    }

    // One removal takes away one of the two listings, not both.
    SendDelEntityListener(&scene, player.GetId(), listener.GetId());
    EXPECT_EQ(player.GetListeners().size(), 1u);
}

TEST_F(PlayerFixture, IsDeadReadsTheHealthOfTheBodyInUse)
{
    // The character keeps its health of 100, so the answer must change with the flag alone.
    car.health = 0.0f;
    EXPECT_TRUE(player.IsDead());
    player.SetInCar(false);
    EXPECT_FALSE(player.IsDead());
}

TEST(PlayerLifetime, LeavingTheSceneTakesBothBodies)
{
    CountingScene scene{1000};
    Journal journal;
    // All three are on the heap because leaving the scene deletes them.
    auto* player = new kxPlayer;
    auto* car = new ProbeEntity(&journal, "car");
    auto* character = new ProbeEntity(&journal, "character");
    scene.AddEntity(player);
    scene.AddEntity(car);
    scene.AddEntity(character);
    player->SetCar(car->GetId());
    player->SetCharacter(character->GetId());
    player->Destroy();
    // The journal also fixes the order, the car before the character; the player writes no entry,
    // so the entity count covers it.
    EXPECT_EQ(journal, (Journal{"car deleted", "character deleted"}));
    EXPECT_EQ(scene.EntityCount(), 0);
}
