/*
 * Tests a scene's registry of entities: lookup by id, broadcasts in id order, deletes that wait
 * for a running broadcast, listeners, and moves between scenes. Probes write their calls and their
 * destruction into one shared journal, so a test reads the order of events from a single list.
 * Ping drives the broadcasts and hands back the sum of the answers. The scene holds raw pointers
 * it does not own, so what a test leaves in it is deleted by the fixture, while an entity taken
 * out has to be freed by the test.
 */
#include "engine/scene/Scene.h"
#include "engine/core/Log.h"
#include "engine/scene/Entity.h"

#include "tests/support/SceneFixtures.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Is registered with the log from construction to destruction, so the place where a test creates
// it decides which lines it catches.
class LogLines : public kxLogTarget
{
public:
    LogLines() { kxLog::Get().AddTarget(this); }
    ~LogLines() override { kxLog::Get().RemoveTarget(this); }
    void Print(const kxString& text) override { lines.push_back(text.ToUtf8()); }
    std::vector<std::string> lines;
};

// An accepting probe adds 1 to the sum, so the result counts the probes reached; three probes and
// a silent entity give 3.
int32_t Ping(kxScene& scene)
{
    return scene.Broadcast(kxTestPing_TypeId, nullptr, 0, 0);
}

class SceneTest : public ::testing::Test
{
protected:
    // A probe added to the scene under the given id.
    ProbeEntity* Add(const std::string& name, int32_t id)
    {
        // EXPECT rather than ASSERT, because ASSERT macros need a function returning void. A
        // refused probe would leak, as the destructor below finds just what is in the scene.
        auto* probe = new ProbeEntity(&journal, name);
        EXPECT_TRUE(scene.AddEntityWithId(probe, id));
        return probe;
    }

    // The scene owns nothing: delete what the test left in it.
    ~SceneTest() override
    {
        // Ends because a deleted entity takes its own entry out of the scene. That erase
        // invalidates the iterator, so begin() is fetched anew on each round.
        while (!scene.GetEntities().empty())
            delete scene.GetEntities().begin()->second;
    }

    // Declared before the scene and still alive in the destructor body, where dying probes write
    // to it.
    Journal journal;
    // Ids given out by AddEntity start at 100, clear of the small ids the tests choose themselves.
    CountingScene scene{100};
};
} // namespace

TEST_F(SceneTest, BroadcastCallsAcceptingEntitiesInIdOrderAndSumsTheResults)
{
    Add("seven", 7);
    Add("three", 3);
    Add("twelve", 12);
    auto* silent = new SilentEntity;
    // Id 5 lies between 3 and 7, so the silent entity is passed over in the middle of the walk and
    // shows up in neither the sum nor the journal.
    scene.AddEntityWithId(silent, 5);

    EXPECT_EQ(Ping(scene), 3);
    EXPECT_EQ(journal, (Journal{"three", "seven", "twelve"}));
    EXPECT_EQ(scene.Broadcast(kxTestUnused_TypeId, nullptr, 0, 0), 0);

    std::vector<kxEntity*> collected;
    scene.CollectEntities(collected, kxTestPing_TypeId);
    ASSERT_EQ(collected.size(), 3u);
    EXPECT_EQ(collected[0]->GetId(), 3);

    // No broadcast is running, so Destroy takes effect at once and the count drops from 4 to 3
    // without a flush.
    silent->Destroy();
    EXPECT_EQ(scene.EntityCount(), 3);
}

TEST_F(SceneTest, AddingGivesIdsSendsSceneAddAndRemovingSendsSceneDel)
{
    auto* first = new ProbeEntity(&journal, "first");
    auto* second = new ProbeEntity(&journal, "second");
    EXPECT_TRUE(scene.AddEntity(first));
    EXPECT_TRUE(scene.AddEntity(second));
    EXPECT_EQ(first->GetId(), 100);
    EXPECT_EQ(second->GetId(), 101);
    EXPECT_EQ(first->GetScene(), &scene);
    EXPECT_EQ(first->sceneAdds, 1);
    EXPECT_EQ(FindEntityInScene(&scene, 101), second);
    EXPECT_EQ(FindEntityInScene(&scene, 0), nullptr);
    EXPECT_EQ(FindEntityInScene(nullptr, 101), nullptr);
    EXPECT_EQ(RegisteredTypeName(kxSceneAdd_TypeId), kxString("kxSceneAdd"));

    // Removal leaves the entity alive, which is why it can still be inspected here and is deleted
    // by hand further down.
    EXPECT_TRUE(scene.RemoveEntity(first));
    EXPECT_EQ(first->sceneDels, 1);
    EXPECT_EQ(first->GetScene(), nullptr);
    EXPECT_EQ(scene.Find(100), nullptr);
    EXPECT_FALSE(scene.RemoveEntity(first));
    EXPECT_EQ(RegisteredTypeName(kxSceneDel_TypeId), kxString("kxSceneDel"));
    delete first;
    scene.DeleteEntity(second);
    EXPECT_EQ(scene.EntityCount(), 0);
}

TEST_F(SceneTest, RemovingResetsOnlyIdsWithTheTopBitSet)
{
    const struct
    {
        // With 0x80000005 the top bit is set and the id falls back to 0; 5 and 0x7FFFFFFF, the
        // largest value without that bit, survive removal.
        int32_t id;
        int32_t after;
    } cases[] = {{5, 5}, {int32_t(0x80000005u), 0}, {int32_t(0x80000000u), 0}, {0x7FFFFFFF, 0x7FFFFFFF}};
    for (const auto& c : cases)
    {
        ProbeEntity probe(nullptr, "probe");
        ASSERT_TRUE(scene.AddEntityWithId(&probe, c.id));
        scene.RemoveEntity(&probe);
        EXPECT_EQ(probe.GetId(), c.after) << "id " << c.id;
    }
}

TEST_F(SceneTest, EntityThatDeletesItselfDuringABroadcastIsFreedAfterIt)
{
    ProbeEntity* first = Add("first", 1);
    Add("second", 2);
    // Destroy merely queues the entity while the broadcast runs, so self stays usable to the end
    // of the callback.
    first->onPing = [](ProbeEntity& self) {
        self.Destroy();
        self.Destroy(); // queued once
        self.journal->push_back("still alive");
    };
    // The first probe's answer still counts although it is already queued; its destruction follows
    // the second probe's call.
    EXPECT_EQ(Ping(scene), 2);
    EXPECT_EQ(journal, (Journal{"first", "still alive", "second", "first deleted"}));
    EXPECT_EQ(scene.EntityCount(), 1);
}

TEST_F(SceneTest, EntityDeletedByAnotherDuringABroadcastIsStillCalled)
{
    ProbeEntity* first = Add("first", 1);
    Add("second", 2);
    // Entity 2 is queued before its own turn. It must still be alive when the broadcast gets to
    // it, so the sum stays 2 and its deletion comes last.
    first->onPing = [this](ProbeEntity&) { scene.DeleteEntityById(2); };
    EXPECT_EQ(Ping(scene), 2);
    EXPECT_EQ(journal, (Journal{"first", "second", "second deleted"}));
    EXPECT_EQ(scene.Find(2), nullptr);
}

TEST_F(SceneTest, DeleteEntityByIdIgnoresIdZero)
{
    // Id 0 can be given explicitly and looked up, yet deleting by id takes 0 to mean no entity.
    // The flush rules out a delete that was merely queued.
    ProbeEntity* zero = Add("zero", 0);
    scene.DeleteEntityById(0);
    scene.FlushDeletes();
    EXPECT_EQ(scene.Find(0), zero);
    EXPECT_TRUE(journal.empty());
    scene.DeleteEntityById(7); // no such entity
    EXPECT_TRUE(journal.empty());
}

TEST_F(SceneTest, NestedBroadcastLeavesTheFlushToTheOutermost)
{
    ProbeEntity* first = Add("first", 1);
    auto* pong = new PongProbeEntity(&journal, "pong");
    scene.AddEntityWithId(pong, 2);
    // If the inner broadcast flushed on its way out, self would be freed while this callback still
    // runs and the push after it would touch a dead object.
    first->onPing = [this](ProbeEntity& self) {
        self.Destroy();
        scene.Broadcast(kxTestPong_TypeId, nullptr, 0, 0);
        self.journal->push_back("inner done");
    };
    Ping(scene);
    // The outer ping reaches entity 2 after the inner broadcast is done, and the flush comes after
    // that.
    EXPECT_EQ(journal, (Journal{"first", "pong pong", "inner done", "pong", "first deleted"}));
}

TEST_F(SceneTest, FlushDeletesLastQueuedFirst)
{
    ProbeEntity* first = Add("first", 1);
    first->onPing = [this](ProbeEntity&) {
        scene.DeleteEntityById(2);
        scene.DeleteEntityById(3);
        scene.FlushDeletes(); // waits: the broadcast still runs
    };
    Add("second", 2);
    Add("third", 3);
    Ping(scene);
    // The queue holds 2 then 3 and is emptied from the back, so 3 goes first. Both were still
    // called, which shows the explicit flush inside the callback freed nothing.
    EXPECT_EQ(journal, (Journal{"first", "second", "third", "third deleted", "second deleted"}));
}

TEST_F(SceneTest, SecondEntityUnderAnIdInUseIsRefused)
{
    RecordingListener listener;
    scene.AddListener(&listener);
    ProbeEntity* first = Add("first", 4);
    ProbeEntity second(&journal, "second");

    // Created after the first add, so a single line is expected: the refusal.
    LogLines log;
    EXPECT_FALSE(scene.AddEntityWithId(&second, 4));
    EXPECT_EQ(second.GetScene(), nullptr);
    EXPECT_EQ(second.GetId(), 0);
    EXPECT_EQ(second.sceneAdds, 0);
    // "clear" comes from AddListener and "offer 4" from the first entity; the refused one is not
    // announced.
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"clear", "offer 4"}));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "kxScene: id 4 is already in use by ProbeEntity; ProbeEntity not added");

    // Removing the refused one never drops the first one's entry.
    EXPECT_FALSE(scene.RemoveEntity(&second));
    EXPECT_EQ(scene.Find(4), first);
    EXPECT_EQ(first->GetScene(), &scene);
}

TEST_F(SceneTest, ChangeEntityIdIntoAnIdInUseIsRefused)
{
    ProbeEntity* first = Add("first", 4);
    ProbeEntity* other = Add("other", 5);
    EXPECT_FALSE(scene.ChangeEntityId(other, 4));
    EXPECT_EQ(other->GetId(), 5);
    EXPECT_EQ(scene.Find(4), first);
    EXPECT_TRUE(scene.ChangeEntityId(other, 9));
    // A successful change moves the entry, so the old id 5 no longer finds anything.
    EXPECT_EQ(scene.Find(9), other);
    EXPECT_EQ(scene.Find(5), nullptr);

    ProbeEntity outsider(nullptr, "outsider");
    // Id 12 is free, so it is membership of the scene and not a clash that refuses this change.
    EXPECT_FALSE(scene.ChangeEntityId(&outsider, 12)) << "not in this scene";
    EXPECT_EQ(scene.Find(12), nullptr);
}

TEST_F(SceneTest, DestroyedEntityNeverErasesAnotherEntitysEntry)
{
    // During a broadcast, entity 4 is deleted (its delete waits), a newcomer takes the freed
    // id 4, and then the waiting entity is deleted outright.
    ProbeEntity* first = Add("first", 1);
    ProbeEntity* waiting = Add("waiting", 4);
    ProbeEntity* newcomer = nullptr;
    first->onPing = [&](ProbeEntity&) {
        scene.DeleteEntityById(4);
        newcomer = new ProbeEntity(&journal, "newcomer");
        EXPECT_TRUE(scene.AddEntityWithId(newcomer, 4));
        // The destructor has to take the entity off the delete queue, or the flush would free it
        // twice, and must leave entry 4 alone, since it now belongs to the newcomer.
        delete waiting;
    };
    Ping(scene);
    EXPECT_EQ(scene.Find(4), newcomer);
    EXPECT_EQ(newcomer->GetScene(), &scene);
    // Neither of the two was pinged: one died before its turn, the other joined after the
    // broadcast had begun.
    EXPECT_EQ(journal, (Journal{"first", "waiting deleted"})) << "deleted once, not again at the flush";
}

TEST_F(SceneTest, DeletingAnEntityDetachesItSilently)
{
    RecordingListener listener;
    Add("first", 3);
    ProbeEntity* doomed = Add("doomed", 8);
    scene.AddListener(&listener);
    const int sceneDels = doomed->sceneDels;
    delete doomed;
    EXPECT_EQ(sceneDels, 0);
    EXPECT_EQ(scene.Find(8), nullptr);
    // Listeners do hear of a destroyed entity, as "withdraw"; RemoveEntity reaches them as
    // "withdraw-if" instead.
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"clear", "offer 3", "offer 8", "withdraw 8"}));
}

TEST_F(SceneTest, AddListenerOffersEveryEntityInIdOrderAfterOneClear)
{
    Add("seven", 7);
    Add("three", 3);
    Add("twelve", 12);
    RecordingListener listener;
    scene.AddListener(&listener);
    EXPECT_EQ(listener.GetScene(), &scene);
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"clear", "offer 3", "offer 7", "offer 12"}));

    listener.calls.clear();
    // Takes ownership because the entity leaves the scene next, where the fixture's destructor
    // would no longer find it.
    std::unique_ptr<kxEntity> seven(scene.Find(7));
    scene.RemoveEntity(seven.get());
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"withdraw-if 7"}));
}

TEST_F(SceneTest, ListenerCanBeDetachedAndDetachesItselfWhenDestroyed)
{
    auto listener = std::make_unique<RecordingListener>();
    scene.AddListener(listener.get());
    EXPECT_TRUE(scene.RemoveListener(listener.get()));
    EXPECT_EQ(listener->GetScene(), nullptr);
    Add("unseen", 1);
    EXPECT_EQ(listener->calls, (std::vector<std::string>{"clear"}));

    scene.AddListener(listener.get());
    // Destroyed while still registered, so its destructor has to take it off the scene's list.
    listener.reset();
    EXPECT_TRUE(scene.GetListeners().empty());
    Add("after", 2); // would reach a freed listener otherwise
}

TEST_F(SceneTest, MoveEntitiesToHandsOverEntitiesCounterAndListeners)
{
    RecordingListener listener;
    scene.AddListener(&listener);
    ProbeEntity* first = Add("first", 2);
    // Gets id 100 and pushes the counter to 101, the value the target scene must take over.
    scene.AddEntity(new ProbeEntity(&journal, "second"));

    // Starts at 1, so a counter of 101 after the move can come from the source scene alone.
    CountingScene other(1);
    RecordingListener otherListener;
    other.AddListener(&otherListener);
    scene.MoveEntitiesTo(other);

    EXPECT_EQ(scene.EntityCount(), 0);
    EXPECT_EQ(other.EntityCount(), 2);
    EXPECT_EQ(other.Find(2), first);
    EXPECT_EQ(first->GetScene(), &other);
    EXPECT_EQ(first->sceneAdds, 1) << "no message on a move";
    EXPECT_EQ(other.GetNextIdCounter(), 101);
    ASSERT_EQ(other.GetListeners().size(), 1u);
    EXPECT_EQ(other.GetListeners()[0], &listener);
    EXPECT_EQ(listener.GetScene(), &other);
    // The target's own listener is replaced by the source's and detached, but it still received
    // the offers for the entities moved in.
    EXPECT_EQ(otherListener.GetScene(), nullptr);
    EXPECT_EQ(otherListener.calls, (std::vector<std::string>{"clear", "offer 2", "offer 100"}));
    EXPECT_EQ(Ping(other), 2);

    // The fixture's destructor looks in its own scene and would miss these two, so they are
    // deleted here.
    delete other.Find(100);
    delete first;
    EXPECT_EQ(other.EntityCount(), 0);
}

TEST_F(SceneTest, DestroyedSceneLeavesItsEntitiesOutsideAnyScene)
{
    auto owned = std::make_unique<ProbeEntity>(&journal, "survivor");
    {
        CountingScene shortLived;
        shortLived.AddEntity(owned.get());
        EXPECT_EQ(owned->GetScene(), &shortLived);
    }
    EXPECT_EQ(owned->GetScene(), nullptr);
    // A dying scene clears the entity's scene pointer without sending the removal message. The
    // survivor can then be destroyed later without reaching into the dead scene.
    EXPECT_EQ(owned->sceneDels, 0);
}

TEST_F(SceneTest, DestroyOutsideASceneDeletesAtOnceAndIdZeroIsNoEntity)
{
    auto* loose = new ProbeEntity(&journal, "loose");
    // With no scene there is no broadcast to wait for, so the pointer dangles from here on.
    loose->Destroy();
    EXPECT_EQ(journal, (Journal{"loose deleted"}));
    scene.DeleteEntityById(0);
    scene.DeleteEntityById(42);
}

TEST_F(SceneTest, EntityDumpTalliesTypesInOrderOfFirstAppearance)
{
    {
        // Kept in its own block so that this target is gone before the second dump is captured.
        LogLines log;
        scene.EntityDump();
        EXPECT_EQ(log.lines, (std::vector<std::string>{"^1EntityDump list (0 entities active)",
                                                       "^1EntityDump stats (0 types active)",
                                                       "^1EntityDump complete (0 entities active) (0 types active)"}));
    }
    Add("a", 1);
    scene.AddEntityWithId(new SilentEntity, 2);
    Add("b", 3);
    LogLines log;
    scene.EntityDump();
    // The probes under ids 1 and 3 share one tally, placed first because id 1 comes first. A type
    // takes three lines, the last of them empty.
    const std::vector<std::string> expected = {
        "^1EntityDump list (3 entities active)",
        "^1EntityDump stats (2 types active)",
        "EntityType: Name = ProbeEntity",
        "EntityType: Count = 2",
        "",
        "EntityType: Name = SilentEntity",
        "EntityType: Count = 1",
        "",
        "^1EntityDump complete (3 entities active) (2 types active)",
    };
    EXPECT_EQ(log.lines, expected);
}
