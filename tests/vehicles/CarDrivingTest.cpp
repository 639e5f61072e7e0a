// Cars on the demo city's road with the real physics layer, as the game screen ticks them.
#include "tests/vehicles/VehicleTestSupport.h"
#include "tools/vehiclemaker/SampleVehicles.h"
#include "vehicles/weapons/BoostMeter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// A city long enough for a car to reach its top speed on one straight: the road along x = 0
// runs from z = 0 to z = 16 x 520.
worldmaker::DemoCityOptions LongCity()
{
    worldmaker::DemoCityOptions city;
    city.blocksX = 2;
    city.blocksZ = 16;
    return city;
}

constexpr float kStartZ = 16.0f * 520.0f - 100.0f;

float Heading(const kxCar& car)
{
    kxMatrix4 rotation;
    MatrixFromQuaternion(rotation, car.GetOrientation());
    const kxVector3 forward = -rotation.Row(2);
    return std::atan2(forward.x, -forward.z); // 0 along -Z, positive towards +X
}

// The driver's part: automatic gears from standstill.
void DriveTicks(VehicleWorld& world, kxCar& car, float seconds)
{
    for (int32_t ticks = int32_t(seconds / kTick + 0.5f); ticks > 0; --ticks)
    {
        if (car.IsOnGround())
            car.SetGear(car.SelectAutoGear(0.45f));
        world.Tick();
    }
}

TEST(CarDriving, FullThrottleShiftsUpToTheSpeedItsDescriptionImplies)
{
    VehicleWorld world(true, LongCity());
    kxCar* car = world.SpawnCar("Hatch", {0, 0, kStartZ});
    world.Run(1.0f);
    ASSERT_TRUE(car->IsOnGround());
    EXPECT_LT(std::abs(car->GetVelocity().z), 5.0f);

    car->SetGear(1);
    car->SetControls(1.0f, 0.0f, 0.0f, 0.0f);
    int32_t highestGear = 1;
    float topSpeed = 0.0f;
    for (int step = 0; step < 30 * 75 && car->GetPosition().z > 300.0f; ++step)
    {
        DriveTicks(world, *car, kTick);
        highestGear = std::max(highestGear, car->GetGear());
        topSpeed = std::max(topSpeed, -car->GetVelocity().z);
    }
    const kxVehicleDesc& desc = world.Desc("Hatch");
    const float implied = vehiclemaker::SampleTopSpeed(desc.numbers, desc.wheelRadii[0]);
    EXPECT_EQ(highestGear, desc.numbers.forwardGearCount);
    EXPECT_GT(topSpeed, 0.85f * implied);
    EXPECT_LT(topSpeed, 1.05f * implied);
    EXPECT_NEAR(car->GetPosition().x, 0.0f, 20.0f); // straight on
    EXPECT_TRUE(car->IsOnGround());
}

TEST(CarDriving, SteersLeftAndRightAndBrakesToAStop)
{
    VehicleWorld world(true, LongCity());
    kxCar* car = world.SpawnCar("Muscle", {0, 0, kStartZ});
    world.Run(1.0f);
    car->SetGear(1);
    car->SetControls(1.0f, 0.0f, 0.0f, 0.0f);
    DriveTicks(world, *car, 2.0f);
    const float speed = -car->GetVelocity().z;
    EXPECT_GT(speed, 100.0f);

    const float straight = Heading(*car);
    car->SetControls(0.3f, 0.0f, 1.0f, 0.0f);
    DriveTicks(world, *car, 0.5f);
    const float left = Heading(*car);
    EXPECT_LT(left, straight - 0.2f); // positive steering turns towards -X
    car->SetControls(0.3f, 0.0f, -1.0f, 0.0f);
    DriveTicks(world, *car, 0.5f);
    EXPECT_GT(Heading(*car), left + 0.2f);

    car->SetControls(0.0f, 1.0f, 0.0f, 0.0f);
    DriveTicks(world, *car, 4.0f);
    EXPECT_LT(VectorLength(car->GetVelocity()), 1.0f);
    EXPECT_TRUE(car->HasUprightControl());
}

TEST(CarDriving, UpsideDownOnTheRoofCountsFourfoldAndStandsUpWithControl)
{
    VehicleWorld world(true, LongCity());
    kxCar* car = world.SpawnCar("Police", {0, 0, kStartZ});
    world.Run(1.0f);
    const float heading = Heading(*car);

    // Tumbled out of control onto its roof.
    car->SetUprightControl(false);
    kxQuaternion roof = car->GetOrientation();
    RotateQuaternionAboutAxis(roof, kxVector3::AxisZ, 3.14159265f);
    car->GetBody().SetOrientation(roof);
    car->GetBody().SetPosition(car->GetPosition() + kxVector3(0, 60, 0));
    for (int ticks = 0; ticks < 300 && car->GetTimeSinceChassisContact() > 0.05f; ++ticks)
        world.Tick();
    ASSERT_LE(car->GetTimeSinceChassisContact(), 0.05f) << "the car never landed";
    const float landed = car->GetUpsideDownTime();
    world.Run(1.0f);
    // Lying still on the roof counts four times as fast.
    EXPECT_NEAR(car->GetUpsideDownTime() - landed, 4.0f, 0.1f);
    world.Run(0.5f);
    EXPECT_GT(car->GetUpsideDownTime(), 5.0f);
    kxMatrix4 rotation;
    MatrixFromQuaternion(rotation, car->GetOrientation());
    EXPECT_LT(rotation.Row(1).y, 0.0f); // no control: it stays on its roof

    // With control back it stands up, heading kept.
    car->SetUprightControl(true);
    world.Run(2.0f);
    MatrixFromQuaternion(rotation, car->GetOrientation());
    EXPECT_GT(rotation.Row(1).y, 0.99f);
    EXPECT_NEAR(Heading(*car), heading, 0.05f);
    EXPECT_EQ(car->GetUpsideDownTime(), 0.0f);
    EXPECT_TRUE(car->IsOnGround());
}

// Boosting through a turn at full lock: a scooter lifts its front wheel and leans into the turn
// until its rider goes over; a car keeps its four wheels on the road.
TEST(CarDriving, BoostingAtFullLockLiftsAndLeansAScooterButNotACar)
{
    struct Case
    {
        const char* vehicle;
        bool twoWheeler;
    };
    for (const Case& test : {Case{"Scooter1", true}, Case{"Hatch", false}, Case{"Muscle", false}})
    {
        SCOPED_TRACE(test.vehicle);
        VehicleWorld world(true, LongCity());
        kxCar* car = world.SpawnCar(test.vehicle, {0, 0, kStartZ});
        world.Run(1.0f);
        EXPECT_EQ(car->IsTwoWheeler(), test.twoWheeler);
        car->SetGear(1);
        car->SetControls(1.0f, 0.0f, 0.0f, 0.0f);
        DriveTicks(world, *car, 2.0f);
        car->GetBoostMeter()->SetActive(true);
        car->SetControls(1.0f, 0.0f, 1.0f, 0.0f);
        float lowestSeatUp = 1.0f;
        for (int32_t ticks = 0; ticks < 3 * 75 && car->HasUprightControl(); ++ticks)
        {
            DriveTicks(world, *car, kTick);
            lowestSeatUp = std::min(lowestSeatUp, car->GetSeatTransform(true, true, false).Row(1).y);
        }
        if (test.twoWheeler)
        {
            EXPECT_FALSE(car->HasUprightControl());
            EXPECT_LT(lowestSeatUp, 0.5f);
        }
        else
            EXPECT_GT(lowestSeatUp, 0.8f); // (it may still hit a building as it circles)
    }
}

} // namespace

namespace
{

// Full throttle straight down a street of the demo city towards each side of the plate: the
// wall round the edge stops the car on the ring road.
TEST(CarDriving, NoStreetLeadsOffTheTown)
{
    const worldmaker::DemoCityOptions city;
    const float pitch = city.blockSize + city.roadWidth;
    const float edge = 5.0f * pitch + city.roadWidth; // the plate runs from -roadWidth to here
    const kxVector3 junction(3.0f * pitch, 0.0f, 3.0f * pitch);
    VehicleWorld world(true, city);
    for (const char* vehicle : {"Muscle", "Scooter1"})
        for (int32_t side = 0; side < 4; ++side)
        {
            SCOPED_TRACE(std::string(vehicle) + " towards side " + std::to_string(side));
            const kxQuaternion heading = QuaternionFromAxisAngle(kxVector3::AxisY, float(side) * 1.5707964f);
            kxCar* car = world.SpawnCar(vehicle, junction, heading);
            car->SetControls(1.0f, 0.0f, 0.0f, 0.0f);
            float nearestToEdge = 1e9f;
            for (int32_t ticks = 0; ticks < 9 * 75; ++ticks)
            {
                DriveTicks(world, *car, kTick);
                const kxVector3 p = car->GetPosition();
                const float inside = std::min({p.x + city.roadWidth, p.z + city.roadWidth, edge - p.x, edge - p.z});
                nearestToEdge = std::min(nearestToEdge, inside);
                ASSERT_GT(inside, 0.0f) << "off the plate at " << p.x << ", " << p.z;
                ASSERT_GT(p.y, -5.0f);
            }
            EXPECT_LT(nearestToEdge, 60.0f) << "never reached the edge";
            world.gameScene.DeleteEntity(car);
        }
}

} // namespace
