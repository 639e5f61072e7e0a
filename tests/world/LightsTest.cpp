/*
 * Runs traffic signals and lamp decals without a renderer and checks what they show and which road
 * nodes they hold closed. In the traffic tests a Crossing sends kxUpdate ticks to a signal group,
 * the group switches its signals, and the tests read signal states and blocked nodes at chosen
 * times. The fade and decal tests work on one object directly: they call OnShown and look at what
 * RecordingEffects received. Recorded entries pile up until Clear is called.
 */
#include "engine/core/Random.h"
#include "world/LightDecal.h"
#include "world/TrafficLight.h"
#include "world/WorldMessages.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// What reached the effects, one entry per halo or ground light.
class RecordingEffects : public kxLightEffects
{
public:
    void ShowHalo(const char* texture, const kxHalo& halo) override { halos.push_back({texture, halo}); }
    void QueueGroundLight(const char* lightMap, const kxGroundLight& light) override
    {
        groundLights.push_back({lightMap, light});
    }
    void Clear()
    {
        halos.clear();
        groundLights.clear();
    }
    std::vector<std::pair<std::string, kxHalo>> halos;
    std::vector<std::pair<std::string, kxGroundLight>> groundLights;
};

// A crossing of two phases, one signal each, holding traffic nodes 0 and 1.
struct Crossing
{
    // At most two phases, as objects and traffic hold two entries each. A signal gets its phase
    // number as its node too, so phase 0 blocks node 0. The reset at the end gives the state the
    // timelines start from: every signal red, every node blocked.
    explicit Crossing(int32_t phaseCount = 2)
    {
        group.phases.resize(static_cast<size_t>(phaseCount));
        group.frameTime = [] { return 0.0f; };
        for (int32_t phase = 0; phase < phaseCount; ++phase)
        {
            // Held by pointer because the group works with the raw address, which must stay the
            // same while the vector grows.
            signals.push_back(std::make_unique<kxTrafficSignal>(&objects[phase], &traffic, phase));
            signals.back()->effects = &effects;
            group.AddSignal(phase, signals.back().get());
        }
        group.OnGameReset();
    }
    // Ticks of 1/75 s until the clock has reached the time.
    void RunTo(float seconds)
    {
        // The clock carries on between calls, so times count from construction and a time already
        // reached sends nothing. It can overshoot by up to one tick, about 0.013 s, so an expected
        // change needs at least that much margin.
        while (clock < seconds)
        {
            float tick = 1.0f / 75.0f;
            group.HandleMessage(kxUpdate_Type().id, &tick, sizeof tick, 0);
            clock += tick;
        }
    }
    int32_t State(int32_t phase) const { return signals[static_cast<size_t>(phase)]->state; }
    uint8_t Blocked(int32_t node) const { return traffic[static_cast<size_t>(node)].blocked; }

    std::vector<RoadNode> traffic{2};
    kxDynamicObject objects[2];
    RecordingEffects effects;
    kxTLGroup group;
    // Declared after the traffic, objects and effects the signals point to, so the signals are
    // destroyed before them.
    std::vector<std::unique_ptr<kxTrafficSignal>> signals;
    float clock = 0.0f;
};

constexpr int32_t R = kxTrafficSignal::Red, Y = kxTrafficSignal::Yellow, G = kxTrafficSignal::Green;

TEST(TrafficLights, TwoPhasesTakeTurns)
{
    // A phase takes 6 s: a change to yellow after 5 s, then 1 s of yellow before the next phase
    // turns green. Phase 0 goes from red to yellow at 5 s because the reset gives it no green;
    // phase 1 is green from 6 to 11 s, and phase 0 has its first green at 12 s. Yellow blocks the
    // node just as red does.
    const struct
    {
        float time;
        int32_t a, b;
        uint8_t aBlocked, bBlocked;
    } timeline[] = {
        {0.0f, R, R, 1, 1},  {4.9f, R, R, 1, 1},  {5.1f, Y, R, 1, 1},  {5.9f, Y, R, 1, 1},  {6.2f, R, G, 1, 0},
        {10.9f, R, G, 1, 0}, {11.3f, R, Y, 1, 1}, {12.4f, G, R, 0, 1}, {17.5f, Y, R, 1, 1}, {18.6f, R, G, 1, 0},
    };
    Crossing crossing;
    for (const auto& row : timeline)
    {
        crossing.RunTo(row.time);
        EXPECT_EQ(crossing.State(0), row.a) << "at " << row.time;
        EXPECT_EQ(crossing.State(1), row.b) << "at " << row.time;
        EXPECT_EQ(crossing.Blocked(0), row.aBlocked) << "at " << row.time;
        EXPECT_EQ(crossing.Blocked(1), row.bBlocked) << "at " << row.time;
    }
    // Phase 1 is green and its node open at 18.6 s, so the checks below can only hold if the
    // message itself restores red and the block.
    crossing.group.HandleMessage(kxGameReset_Type().id, nullptr, 0, 0);
    EXPECT_EQ(crossing.State(1), R);
    EXPECT_EQ(crossing.Blocked(1), 1);
    EXPECT_EQ(crossing.group.timer, 0.0f);
    EXPECT_EQ(crossing.group.currentPhase, 0);
}

// With a single phase the one that follows is the same one, so its yellow ends at 6 s in green,
// not red, and its node opens.
TEST(TrafficLights, OnePhaseTurnsGreenAgainAtOnce)
{
    Crossing crossing(1);
    crossing.RunTo(5.5f);
    EXPECT_EQ(crossing.State(0), Y);
    crossing.RunTo(6.2f);
    EXPECT_EQ(crossing.State(0), G);
    EXPECT_EQ(crossing.Blocked(0), 0);
}

TEST(TrafficLights, TLDataCutsTheGreenShort)
{
    Crossing crossing;
    crossing.RunTo(7.0f);
    ASSERT_EQ(crossing.State(1), G);
    // The message comes 1 s into a green that would last until 11 s. Yellow follows within a tick
    // or two and still lasts its full second, so phase 0 turns green at about 8 s instead of 12 s.
    crossing.group.HandleMessage(kxTLData_TypeId, nullptr, 0, 0);
    EXPECT_EQ(crossing.State(1), G) << "only the next update changes the lamps";
    crossing.RunTo(7.02f);
    EXPECT_EQ(crossing.State(1), Y);
    crossing.RunTo(8.1f);
    EXPECT_EQ(crossing.State(0), G);
}

TEST(TrafficLights, AKnockedOverSignalLeavesItsNodeOpenFromItsNextGreen)
{
    Crossing crossing;
    crossing.RunTo(1.0f);
    // The knock does not open the node by itself: it stays blocked until the signal's next green
    // at 6 s. After that yellow and red no longer close it.
    crossing.objects[1].NotifyKnockedDown({});
    crossing.RunTo(5.5f);
    EXPECT_EQ(crossing.Blocked(1), 1) << "still held from before";
    const struct
    {
        float time;
        int32_t lamps;
    } after[] = {{6.2f, G}, {11.3f, Y}, {12.4f, R}, {18.6f, G}};
    for (const auto& row : after)
    {
        crossing.RunTo(row.time);
        // Off is a flag kept beside the lamp value, so a knocked-over green signal has the state G
        // | Off and no longer equals G.
        EXPECT_EQ(crossing.State(1), row.lamps | kxTrafficSignal::Off) << "the lamps follow the cycle";
        EXPECT_EQ(crossing.Blocked(1), 0) << "at " << row.time;
    }
    crossing.signals[1]->OnShown();
    EXPECT_TRUE(crossing.effects.halos.empty()) << "a switched-off signal shows nothing";

    // The reset clears Off as well, so the node is blocked again and the three lamps show their
    // halos.
    crossing.group.OnGameReset();
    EXPECT_EQ(crossing.State(1), R);
    EXPECT_EQ(crossing.Blocked(1), 1);
    crossing.signals[1]->OnShown();
    EXPECT_EQ(crossing.effects.halos.size(), 3u);
}

TEST(TrafficLights, LampsFadeAndLightTheGroundBelow)
{
    kxDynamicObject pole;
    pole.position = {10, 0, 20};
    pole.orientation = {0, 0.70710677f, 0, 0.70710677f}; // a quarter turn about Y
    RecordingEffects effects;
    // No traffic is given, so the signal has to change state here without a node to block.
    kxTrafficSignal signal(&pole, nullptr, 0);
    signal.effects = &effects;
    // The lamps stand 5.5 apart above the point (0, 1.3, -8) of the pole, in its own axes.
    EXPECT_NEAR(signal.lamps[0].position.x, 2.0f, 1e-4f);
    // The quarter turn carries the local z of -8 onto world x: 10 - 8 = 2, while z stays at the
    // pole's 20. Heights are 1.3 + 5.5 = 6.8 for the first lamp and 1.3 - 5.5 = -4.2 for the
    // third.
    EXPECT_NEAR(signal.lamps[0].position.y, 6.8f, 1e-4f);
    EXPECT_NEAR(signal.lamps[0].position.z, 20.0f, 1e-4f);
    EXPECT_NEAR(signal.lamps[2].position.y, -4.2f, 1e-4f);

    signal.ResetState(); // red
    signal.OnShown();
    EXPECT_EQ(effects.halos.size(), 3u);
    EXPECT_EQ(effects.halos[0].first, "Halo02.KXT");
    EXPECT_TRUE(effects.groundLights.empty()) << "no ground light before one is placed";

    // The same seed is set twice so that PlaceGroundLight draws the number used here; a draw of 10
    // gives a half size of (10 + 50) * 3 = 180. Every ground light must have this size, so they
    // share the draw.
    kxSeedRand(4);
    const float s = (RandomRange(0, 25) + 50) * 3;
    kxSeedRand(4);
    signal.PlaceGroundLight({0, 1, 0}, kxMatrix4::Identity);
    for (const kxGroundLight& light : signal.groundLights)
    {
        EXPECT_EQ(light.corners[0], kxVector3(-s, 1, -s));
        EXPECT_EQ(light.corners[3], kxVector3(s, 1, s));
        EXPECT_EQ(light.uv[1].y, 1.0f);
    }

    // Alphas (red, yellow, green lamp; red, green ground light) after each step of 0.1 s.
    const struct
    {
        // Steps build on each other, so the rows cannot be reordered. A lit lamp gains 0.4 per
        // step and an unlit one loses 0.1, both held within 0 and 1. A ground light has the alpha
        // of its own lamp plus the yellow one, at most 1: in the first green step green gets 0.4 +
        // 0.1019608 = 0.5019608, and red 0.9 + 0.1019608, cut to 1.
        int32_t state;
        float red, yellow, green, redGround, greenGround;
    } steps[] = {
        {R, 1.0f, 0.4019608f, 0.1509804f, 1.0f, 0.5529412f},
        {R, 1.0f, 0.3019608f, 0.0509804f, 1.0f, 0.3529412f},
        {R, 1.0f, 0.2019608f, 0.0f, 1.0f, 0.2019608f},
        {G, 0.9f, 0.1019608f, 0.4f, 1.0f, 0.5019608f},
        {G, 0.8f, 0.0019608f, 0.8f, 0.8019608f, 0.8019608f},
        {G, 0.7f, 0.0f, 1.0f, 0.7f, 1.0f},
        {Y, 0.6f, 0.4f, 0.9f, 1.0f, 1.0f},
    };
    for (const auto& step : steps)
    {
        signal.SetState(step.state);
        signal.UpdateLamps(0.1f);
        EXPECT_NEAR(signal.lamps[0].colour.a, step.red, 1e-5f);
        EXPECT_NEAR(signal.lamps[1].colour.a, step.yellow, 1e-5f);
        EXPECT_NEAR(signal.lamps[2].colour.a, step.green, 1e-5f);
        EXPECT_NEAR(signal.groundLights[0].colour.a, step.redGround, 1e-5f);
        EXPECT_NEAR(signal.groundLights[1].colour.a, step.greenGround, 1e-5f);
    }

    // Red fully off: only the green ground light is queued.
    for (int i = 0; i < 10; ++i)
    {
        // Red starts from 0.6 and yellow from 0.4, so at 0.1 per step both reach 0 within the ten
        // steps, and with them the red ground light.
        signal.SetState(G);
        signal.UpdateLamps(0.1f);
    }
    effects.Clear();
    signal.OnShown();
    ASSERT_EQ(effects.groundLights.size(), 1u);
    EXPECT_EQ(effects.groundLights[0].first, "Lightmap_G.KXT");
}

TEST(LightDecals, ShownOnlyWhileOnWithWhatTheyHave)
{
    // A ground light needs both PlaceGroundLight and groundLightOn; a halo needs only the flag
    // given to Attach.
    const struct
    {
        const char* name;
        bool halos;
        bool placed;
        uint8_t groundLightOn;
        size_t shownHalos, shownGroundLights;
    } cases[] = {
        {"a bulb", true, false, 1, 1, 0},
        {"a street lamp whose ray hit nothing", false, false, 1, 0, 0},
        {"a street lamp", false, true, 1, 0, 1},
        {"a thinned-out street lamp", false, true, 0, 0, 0},
        {"a flare over a street", true, true, 1, 1, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        kxDynamicObject object;
        RecordingEffects effects;
        kxLightDecal lamp;
        lamp.effects = &effects;
        lamp.entries.push_back({{0, -8, -4}, {}});
        lamp.Attach(&object, c.halos);
        // Set after Attach, so the case's value is what OnShown finds.
        lamp.groundLightOn = c.groundLightOn;
        if (c.placed)
            lamp.PlaceGroundLight({}, kxMatrix4::Identity);
        lamp.OnShown();
        EXPECT_EQ(effects.halos.size(), c.shownHalos);
        EXPECT_EQ(effects.groundLights.size(), c.shownGroundLights);
        if (!effects.halos.empty())
        {
            EXPECT_EQ(effects.halos[0].first, "StreetHalo.KXT");
        }
        if (!effects.groundLights.empty())
        {
            EXPECT_EQ(effects.groundLights[0].first, "Lightmap.KXT");
            EXPECT_EQ(effects.groundLights[0].second.colour.a, 1.0f);
        }

        effects.Clear();
        // The effects were emptied just before, so anything found now would come from the
        // knocked-over lamp.
        object.NotifyKnockedDown({});
        lamp.OnShown();
        EXPECT_TRUE(effects.halos.empty() && effects.groundLights.empty()) << "knocked over";
    }
}

TEST(LightDecals, PlacingTheGroundLightLeavesTheObjectsBox)
{
    kxDynamicObject object;
    object.worldBox = {{1, 2, 3}, {4, 5, 6}};
    kxLightDecal lamp;
    lamp.Attach(&object, false);
    // The light lies 100 below the object, far outside its box, so a box grown to enclose it would
    // show up in the checks.
    lamp.PlaceGroundLight({0, -100, 0}, kxMatrix4::Identity);
    EXPECT_EQ(object.worldBox.centre, kxVector3(1, 2, 3));
    EXPECT_EQ(object.worldBox.halfExtents, kxVector3(4, 5, 6));
}

} // namespace
