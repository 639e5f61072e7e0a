// The time scalar: the game's time scale eased to the target, held and eased back in real
// seconds, the links fired as the way back begins; resets, disabling, a node that goes during a
// run and a target that would stop the game.
#include "script/triggers/TimeScalar.h"

#include "engine/Engine.h"
#include "tests/script/ScriptTestSupport.h"
#include "tests/support/GameTick.h"
#include "world/game/GameScreen.h"

#include <gtest/gtest.h>

namespace
{

struct SlowMotion
{
    SlowMotion()
    {
        scene.AddEntity(node);
        scene.AddEntity(&next);
        node->Links() = {next.GetId()};
        node->targetScale = 0.25f;
        node->fadeIn = 0.5f;
        node->wait = 2.0f;
        node->fadeOut = 0.5f;
        node->elapsed = node->Total();
    }
    ~SlowMotion()
    {
        delete node;
        scene.RemoveEntity(&next);
    }

    void Trigger() const
    {
        int32_t sender = 3;
        node->HandleMessage(kxTriggerMessage_TypeId, &sender, sizeof(sender), 0);
    }
    void Reset() const
    {
        uint8_t zero = 0;
        node->HandleMessage(kxTriggerReset_Type().id, &zero, sizeof(zero), 0);
    }
    // One fixed tick; the real time it took at the scale in force.
    float Tick()
    {
        const float real = kTick / screen.gameTimeScale;
        float tick = kTick;
        node->HandleMessage(kxUpdate_Type().id, &tick, sizeof(tick), 0);
        clock += real;
        return real;
    }
    float Scale() const { return screen.gameTimeScale; }

    kxEngine engine;
    kxGameScreen screen{engine, nullptr, nullptr, nullptr, nullptr};
    CountingScene scene{100};
    Journal journal;
    RecordingNode next{&journal, "next"};
    kxTimeScalar* node = new kxTimeScalar();
    float clock = 0.0f; // real seconds since the trigger
};

TEST(TimeScalarTest, EasesToTheTargetHoldsAndEasesBackInRealSeconds)
{
    SlowMotion f;
    f.Trigger();
    EXPECT_EQ(f.Scale(), 1.0f); // the run starts with the next update

    int ticks = 0;
    float firedAt = -1.0f;
    bool checkedQuarter = false;
    while (f.node->IsRunning() && ticks < 1000)
    {
        f.Tick();
        ++ticks;
        if (firedAt < 0.0f && !f.journal.empty())
            firedAt = f.clock;
        if (!checkedQuarter && f.clock >= 0.25f)
        {
            // 1 + (0.25 - 1) x clock / 0.5, a tick's worth past 0.25 s.
            EXPECT_NEAR(f.Scale(), 1.0f - 0.75f * f.clock / 0.5f, 1e-4f);
            EXPECT_NEAR(f.Scale(), 0.625f, 0.06f);
            checkedQuarter = true;
        }
        if (f.clock >= 0.5f && f.clock < 2.5f)
        {
            ASSERT_EQ(f.Scale(), 0.25f) << f.clock;
        }
    }
    EXPECT_TRUE(checkedQuarter);
    EXPECT_NEAR(firedAt, 2.5f, 0.06f);
    EXPECT_EQ(f.journal, Journal{"next"});
    EXPECT_NEAR(f.clock, 3.0f, 0.06f);
    EXPECT_EQ(f.Scale(), 1.0f);
    // Far fewer game ticks than three seconds' worth at full speed: the game ran slower.
    EXPECT_LT(ticks, 3 * 75 * 3 / 4);
    f.Tick();
    EXPECT_EQ(f.Scale(), 1.0f);
}

TEST(TimeScalarTest, ResetDuringTheWaitGoesStraightToTheWayBackWithoutFiring)
{
    SlowMotion f;
    f.Reset(); // idle: nothing
    EXPECT_EQ(f.Scale(), 1.0f);
    EXPECT_FALSE(f.node->IsRunning());

    f.Trigger();
    while (f.clock < 1.0f)
        f.Tick();
    ASSERT_EQ(f.Scale(), 0.25f);
    f.Reset();
    EXPECT_EQ(f.Scale(), 1.0f); // at once, for this tick
    f.Tick();
    EXPECT_NEAR(f.Scale(), 0.25f, 0.03f); // the way back starts from the target
    while (f.node->IsRunning())
        f.Tick();
    EXPECT_EQ(f.Scale(), 1.0f);
    EXPECT_TRUE(f.journal.empty());
}

TEST(TimeScalarTest, DisabledIgnoresTriggersButFinishesARun)
{
    SlowMotion f;
    f.node->Disable();
    f.Trigger();
    EXPECT_FALSE(f.node->IsRunning());

    f.node->Enable();
    f.Trigger();
    f.Tick();
    f.node->Disable();
    while (f.node->IsRunning())
        f.Tick();
    EXPECT_EQ(f.journal, Journal{"next"});
    EXPECT_EQ(f.Scale(), 1.0f);
}

TEST(TimeScalarTest, ANodeThatGoesDuringARunGivesTheGameItsSpeedBack)
{
    SlowMotion f;
    f.Trigger();
    while (f.clock < 1.0f)
        f.Tick();
    ASSERT_EQ(f.Scale(), 0.25f);
    delete f.node;
    f.node = nullptr;
    EXPECT_EQ(f.Scale(), 1.0f);
}

// A target of 0 would stop the fixed step and with it the node's own updates for good.
TEST(TimeScalarTest, TargetsThatWouldStopTheGameAreKeptAboveZero)
{
    for (float target : {0.0f, -2.0f})
    {
        SCOPED_TRACE(target);
        SlowMotion f;
        f.node->targetScale = target;
        f.node->wait = 0.1f;
        f.Trigger();
        int ticks = 0;
        while (f.node->IsRunning() && ticks++ < 1000)
        {
            f.Tick();
            ASSERT_GE(f.Scale(), kxTimeScalar::kMinimumScale);
        }
        EXPECT_FALSE(f.node->IsRunning());
        EXPECT_EQ(f.Scale(), 1.0f);
    }
}

} // namespace
