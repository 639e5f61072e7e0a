// The boost meter and the car specials: horn and siren buttons and the records they send, the
// siren's halos and its switching off on a wreck, the boost's drain, the rock's pool and sound,
// and the host ignoring a client's special record.
#include "engine/core/Random.h"
#include "engine/sound/SoundDevice.h"
#include "tests/engine/net/NetTestSupport.h"
#include "tests/vehicles/VehicleTestSupport.h"
#include "vehicles/weapons/BoostMeter.h"
#include "vehicles/weapons/CarHorn.h"
#include "vehicles/weapons/CarRock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// A special that writes down every kxSpecialMessage it handles ("1" on, "0" off).
template <class Special>
class Recorded : public Special
{
public:
    // The null channel lets the special be built without a sound device, so these tests exercise
    // the switching alone.
    Recorded() : Special(kxSoundChannelPtr(nullptr, {})) {}
    void OnSpecialMessage(const kxSpecialMessage& message, int32_t flag) override
    {
        // Written before the base class handles the message, so the list holds what reached the
        // special, even where handling it changes nothing.
        records.push_back(std::to_string(message.on));
        Special::OnSpecialMessage(message, flag);
    }
    std::vector<std::string> records;
};

// Steps this one entity by dt and leaves the rest of the world still. The last argument is the
// sender, and 0 means the message does not come from a client.
void Update(kxEntity& entity, float dt)
{
    entity.HandleMessage(kxUpdate_TypeId, &dt, sizeof dt, 0);
}

// The press flag is true on tick 0 alone while the button stays held through tick 3. The horn
// follows the held state, so the on comes at tick 0 and the off at tick 4, with nothing sent in
// between.
TEST(CarSpecial, HoldingTheHornSendsOneOnAndReleasingItOneOff)
{
    Recorded<kxCarHorn> horn;
    // held, pressed per tick: down for four ticks, then up for three.
    const bool held[] = {true, true, true, true, false, false, false};
    for (size_t tick = 0; tick < std::size(held); ++tick)
        horn.OnButtons(held[tick], tick == 0);
    EXPECT_EQ(horn.records, (std::vector<std::string>{"1", "0"}));
    EXPECT_FALSE(horn.IsSounding());
}

// Unlike the horn, the siren acts on the press and ignores both holding and releasing. The presses
// at ticks 0, 3 and 6 give on, off, on, which are the three records expected at the end.
TEST(CarSpecial, EachPressOfTheKeyTogglesTheSirenAndHoldingDoesNot)
{
    Recorded<kxCarCop> siren;
    struct Tick
    {
        bool held, pressed;
        bool onAfter;
    };
    const Tick ticks[] = {
        {true, true, true},   {true, false, true},   {false, false, true}, {true, true, false},
        {true, false, false}, {false, false, false}, {true, true, true},
    };
    for (const Tick& tick : ticks)
    {
        siren.OnButtons(tick.held, tick.pressed);
        EXPECT_EQ(siren.IsOn(), tick.onAfter);
    }
    EXPECT_EQ(siren.records, (std::vector<std::string>{"1", "0", "1"}));
}

// A channel whose length is unknown (0), writing down where it is asked to seek.
class ZeroLengthChannel : public kxSoundChannel
{
public:
    // The length of 0 below gives the siren no range to pick a start position from, which is the
    // case this class exists to provoke.
    explicit ZeroLengthChannel(kxSoundDevice* device) : kxSoundChannel(device) {}
    void Seek(float seconds) override { seeks.push_back(seconds); }
    float GetLength() override { return 0.0f; }
    void Play(bool) override { playing = true; }
    std::vector<float> seeks;
    bool playing = false;
};

TEST(CarSpecial, ASirenOfUnknownLengthStartsFromItsBeginning)
{
    // Declared before the siren, so it is destroyed after the siren that holds a channel made on
    // it.
    kxSoundDevice device;
    // The plain pointer is kept so the test can read the channel after the siren has taken it.
    auto* channel = new ZeroLengthChannel(&device);
    kxCarCop siren(kxSoundChannelPtr(channel, {}));
    siren.SendOn();
    EXPECT_EQ(channel->seeks, (std::vector<float>{0.0f}));
    EXPECT_TRUE(channel->playing);
}

// Intensity is a ramp held between 0 and 1. On: 6 x 0.1 = 0.6, then 1.2 is cut to 1. Off: 1 - 4 x
// 0.1 = 0.6, then 0.6 - 0.8 is cut to 0.
TEST(CarSpecial, HalosFadeInAtSixAndOutAtFourPerSecond)
{
    Recorded<kxCarCop> siren;
    siren.SendOn();
    Update(siren, 0.1f);
    EXPECT_NEAR(siren.GetIntensity(), 0.6f, 1e-5f);
    Update(siren, 0.1f);
    EXPECT_FLOAT_EQ(siren.GetIntensity(), 1.0f);
    siren.SendOff();
    Update(siren, 0.1f);
    EXPECT_NEAR(siren.GetIntensity(), 0.6f, 1e-5f);
    Update(siren, 0.2f);
    EXPECT_FLOAT_EQ(siren.GetIntensity(), 0.0f);
}

TEST(CarSpecial, TheHostIgnoresASpecialRecordFromAClient)
{
    Recorded<kxCarHorn> horn;
    kxSpecialMessage on;
    on.on = 1;
    // The same bytes are delivered twice and only the sender differs: 3 stands for a client and is
    // ignored, 0 is obeyed.
    horn.HandleMessage(kxSpecialMessage_TypeId, &on, sizeof on, 3);
    EXPECT_FALSE(horn.IsOn());
    horn.HandleMessage(kxSpecialMessage_TypeId, &on, sizeof on, 0);
    EXPECT_TRUE(horn.IsOn());
}

TEST(CarSpecial, AWreckedPoliceCarSwitchesItsSirenOffAndBuildsAHaloPerLight)
{
    VehicleWorld data;
    kxCar* police = data.SpawnCar("Police", {0, 100, 0});
    auto* siren = dynamic_cast<kxCarCop*>(police->GetHorn());
    ASSERT_NE(siren, nullptr);
    EXPECT_EQ(siren->GetHalos().size(), police->GetDesc()->copLights.size());
    // Without this check, a description with no lights would pass the size comparison above as 0
    // equals 0.
    EXPECT_FALSE(siren->GetHalos().empty());

    police->SwitchHornSpecial(true);
    // An update with the car still whole shows that updating alone leaves the siren on, so the
    // later switch-off must come from the health of 0.
    Update(*siren, kTick);
    EXPECT_TRUE(siren->IsOn());
    police->SetHealth(0.0f);
    // The siren notices the wreck in its own update; setting the health does not have to switch it
    // off by itself.
    Update(*siren, kTick);
    EXPECT_FALSE(siren->IsOn());
}

TEST(BoostMeter, AFreshBoostEmptiesAFullMeterInAboutFivePointEightSeconds)
{
    kxBoostMeter meter;
    meter.SetActive(true);
    int ticks = 0;
    // The tick limit ends the loop if the meter never drains, and the time check below then fails
    // instead of the test hanging.
    while (meter.GetLevel() > 0.0f && ticks < 75 * 60)
    {
        EXPECT_TRUE(meter.IsBoosting());
        meter.Update(kTick);
        ++ticks;
    }
    EXPECT_NEAR(ticks * kTick, 5.8f, 0.1f);
    // The drain factor is still under 3 when the meter runs dry on a single unbroken boost.
    EXPECT_LT(meter.GetDrainFactor(), 3.0f);
    // An empty meter does not boost while the button stays down, and nothing refills it.
    meter.Update(kTick);
    EXPECT_FALSE(meter.IsBoosting());
    EXPECT_EQ(meter.GetOutput(), 0.0f);
    EXPECT_EQ(meter.GetLevel(), 0.0f);

    meter.Add(0.25f);
    EXPECT_FLOAT_EQ(meter.GetLevel(), 0.25f);
    // Adding is capped at a full meter: 0.25 + 2.0 would be 2.25, and the level stops at 1.
    meter.Add(2.0f);
    EXPECT_FLOAT_EQ(meter.GetLevel(), 1.0f);
}

TEST(BoostMeter, AWreckedCarStopsBoosting)
{
    VehicleWorld data;
    kxCar* car = data.SpawnCar("Hatch", {0, 100, 0});
    car->SetBoost(true);
    car->GetBoostMeter()->Update(kTick);
    EXPECT_TRUE(car->GetBoostMeter()->IsBoosting());
    car->SetHealth(0.0f);
    // The wreck is noticed in the meter's update, which clears the active state itself and not
    // just the boosting, so the boost does not wait for the button to be released.
    car->GetBoostMeter()->Update(kTick);
    EXPECT_FALSE(car->GetBoostMeter()->IsActive());
}

TEST(CarRock, ThePoolHandsOutTheLastReleasedRockUnderTheNewId)
{
    VehicleWorld data;
    kxCar* car = data.SpawnCar("Hatch", {0, 100, 0});
    kxCarRockPool pool;
    kxCarRock* first = pool.Mount(*car, 0, 5000);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(car->GetSpecial(), first);
    EXPECT_EQ(first->GetId(), 5000);
    // Using the rock empties its value and leaves it off. This matters further down, where a rock
    // taken from the pool again must come back full.
    first->TurnOn();
    EXPECT_EQ(first->GetValue(), 0.0f);
    EXPECT_FALSE(first->IsOn());

    // Mounting on a car that already has a rock replaces it: the new one is another object, and
    // the old one leaves the scene and returns to the pool, giving one free.
    kxCarRock* second = pool.Mount(*car, 0, 5001);
    EXPECT_NE(second, first);
    EXPECT_EQ(first->GetScene(), nullptr) << "the replaced rock left the scene";
    EXPECT_EQ(pool.FreeCount(), 1);

    // Taking the special off the car also returns the rock to the pool. The free ones are now
    // first and then second, so the next mount takes second.
    car->SetSpecial(nullptr);
    EXPECT_EQ(pool.FreeCount(), 2);
    kxCarRock* again = pool.Mount(*car, 0, 5002);
    EXPECT_EQ(again, second) << "last in, first out";
    EXPECT_EQ(again->GetId(), 5002);
    EXPECT_EQ(again->GetValue(), kxCarRock::kFullValue);
    // An id in use is refused and the rock stays free.
    kxCar* other = data.SpawnCar("Hatch", {300, 100, 0});
    // The other car asks for the id that the first car's rock still holds. The mount gives null,
    // the car stays without a special, and the free count stays at 1.
    EXPECT_EQ(pool.Mount(*other, 0, car->GetId()), nullptr);
    EXPECT_EQ(other->GetSpecial(), nullptr);
    EXPECT_EQ(pool.FreeCount(), 1);
}

TEST(CarRock, AQuietRearmOfARockCarHooksNothing)
{
    VehicleWorld data;
    kxCar* car = data.SpawnCar("Hatch", {0, 100, 0});
    int mounted = 0;
    // Static so that the lambda below can reach the count without capturing anything.
    static int* counter;
    counter = &mounted;
    kxCarRock::onRockMounted = [](kxCar&) { ++*counter; };
    kxCarRockPool pool;
    pool.Mount(*car, 1, 0); // first rock: heard although quiet was asked
    pool.Mount(*car, 1, 0); // the car had a rock: quiet
    pool.Mount(*car, 0, 0); // not quiet
    // The hook is shared by all rocks and counts into a local of this test, so it must be cleared
    // before the test returns.
    kxCarRock::onRockMounted = nullptr;
    EXPECT_EQ(mounted, 2);
}

} // namespace

namespace
{

TEST(CarSpecial, TheHostSendsEachSwitchToThePeersOnce)
{
    RegisterSpecialNetMessages();
    // Declared before the vehicle world, so that the world and its car are destroyed while the
    // host's scene still exists.
    nettest::Loopback host;
    nettest::Client& peer = host.Join();
    VehicleWorld data;
    kxCarServices hosting = data.Services();
    hosting.networkServer = &host.scene;
    auto* car = new kxCar(&data.Desc("Hatch"), 0, hosting);
    ASSERT_TRUE(car->Spawn(&data.gameScene, {0, 100, 0}, kxQuaternion(), kxVector3::Zero, 0));
    nettest::Recorder replica;
    // The recorder takes the horn's id in the peer's scene, so records sent to that id arrive
    // here.
    peer.scene.AddEntityWithId(&replica, car->GetHorn()->GetId());

    // Press, hold, release: only the first and last change the horn, so two records are due.
    car->SetHornButtons(true, true);
    car->SetHornButtons(true, false);
    car->SetHornButtons(false, false);
    EXPECT_TRUE(host.PumpUntil([&] { return replica.Count(kxSpecialMessage_TypeId) >= 2; }));
    // The wait above ends at the second record; these further rounds give a repeated one time to
    // arrive and spoil the comparison.
    for (int i = 0; i < 20; ++i)
        host.PumpOnce();
    std::vector<std::vector<uint8_t>> records;
    for (const nettest::Received& got : replica.got)
        if (got.typeId == kxSpecialMessage_TypeId)
            records.push_back(got.bytes);
    EXPECT_EQ(records, (std::vector<std::vector<uint8_t>>{{1}, {0}}));
    // The recorder is a local, so it must leave the peer's scene before it is destroyed.
    peer.scene.RemoveEntity(&replica);
}

} // namespace
