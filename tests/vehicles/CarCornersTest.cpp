// How much a hand at the keys has to get right to take a town corner: each sample vehicle runs
// at 50 km/h down the middle of a street of the demo town towards a junction, the right key is
// held once for a while and let go (steering as the player's driver turns the keys into it), and
// the car goes straight on. A hold length clears when the car goes round the corner building and
// down the whole next block of the cross street without touching a building; it keeps to the road
// when no corner of the car crosses a kerb either. The hold lengths that clear from one point of
// turning in form a window; the widest over the points is printed per vehicle, and both windows
// must be wide enough for a person's timing.
#include "tests/vehicles/VehicleTestSupport.h"
#include "tools/vehiclemaker/SampleVehicles.h"
#include "vehicles/drivers/HumanDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

constexpr float kCornerSpeed = 50.0f / 0.36f; // 50 km/h in units per second

struct CornerBuilding
{
    float x0, z0, x1, z1;
    bool Holds(float x, float z) const { return x > x0 && x < x1 && z > z0 && z < z1; }
};

// The town's objects whose names start so, seen from above.
std::vector<CornerBuilding> TownFootprints(const worldmaker::WorldFile& town, const std::string& prefix)
{
    std::vector<CornerBuilding> buildings;
    for (const worldmaker::StaticObjectRecord& object : town.staticObjects)
        if (object.name.rfind(prefix, 0) == 0)
        {
            const worldmaker::ObjectMeshRecord& mesh = town.objectMeshes[size_t(object.mesh)];
            buildings.push_back({mesh.centre.x - mesh.halfExtents.x, mesh.centre.z - mesh.halfExtents.z,
                                 mesh.centre.x + mesh.halfExtents.x, mesh.centre.z + mesh.halfExtents.z});
        }
    return buildings;
}

// Whether the car's chassis box, seen from above, overlaps one of the footprints: a corner of the
// box in one, or one's corner in the box.
bool Touches(const kxCar& car, const kxVehicleDesc& desc, const std::vector<CornerBuilding>& buildings)
{
    kxMatrix4 rotation;
    MatrixFromQuaternion(rotation, car.GetOrientation());
    const kxVector3 centre = car.GetPosition() + desc.boxCentre.Rotated(rotation);
    kxVector3 side = rotation.Row(0), along = rotation.Row(2);
    side = kxVector3(side.x, 0.0f, side.z).Normalized();
    along = kxVector3(along.x, 0.0f, along.z).Normalized();
    const float hx = desc.boxHalfExtents.x, hz = desc.boxHalfExtents.z;
    for (const CornerBuilding& b : buildings)
    {
        if (centre.x < b.x0 - 60.0f || centre.x > b.x1 + 60.0f || centre.z < b.z0 - 60.0f || centre.z > b.z1 + 60.0f)
            continue;
        for (float sx : {-1.0f, 1.0f})
            for (float sz : {-1.0f, 1.0f})
            {
                const kxVector3 corner = centre + side * (sx * hx) + along * (sz * hz);
                if (b.Holds(corner.x, corner.z))
                    return true;
                const kxVector3 d = kxVector3(sx > 0 ? b.x1 : b.x0, 0.0f, sz > 0 ? b.z1 : b.z0) - centre;
                const kxVector3 flat(d.x, 0.0f, d.z);
                if (std::abs(flat.Dot(side)) < hx && std::abs(flat.Dot(along)) < hz)
                    return true;
            }
    }
    return false;
}

kxQuaternion HeadingAlong(const kxVector3& direction)
{
    return QuaternionFromAxisAngle(kxVector3::AxisY, std::atan2(-direction.x, -direction.z));
}

struct Junction
{
    kxVector3 centre;
    float pitch; // from one junction to the next
};

struct CornerTown
{
    std::vector<CornerBuilding> buildings, pavements;
};

enum class Corner
{
    Hit,       // touched a building
    Clear,     // round without touching a building, over a kerb on the way
    OnTheRoad, // round between the kerbs
};

// The car comes up the street towards the junction heading +Z and turns right (towards +X); the
// key is pressed when the car is turnIn short of the junction's middle and held for hold seconds.
Corner TakeCorner(VehicleWorld& world, const char* vehicle, const CornerTown& town, const Junction& junction,
                  float turnIn, float hold)
{
    const kxVehicleDesc& desc = world.Desc(vehicle);
    kxCar* car = new kxCar(&desc, 0, world.Services());
    // A second of straight road to settle on its wheels first.
    const kxVector3 start = junction.centre + kxVector3(0.0f, 0.0f, -turnIn - kCornerSpeed);
    EXPECT_TRUE(car->Spawn(&world.gameScene, start, HeadingAlong({0.0f, 0.0f, 1.0f}), {0.0f, 0.0f, -kCornerSpeed}, 0));
    // The keyboard's steering eases the wheels round.
    car->SetDirectSteering(false);
    float held = -1.0f; // seconds the key has been down; -1 before the press
    Corner result = Corner::Hit;
    bool kerb = false;
    for (int32_t tick = 0; tick < 8 * 75; ++tick)
    {
        if (held < 0.0f && car->GetPosition().z >= junction.centre.z - turnIn)
            held = 0.0f;
        const bool down = held >= 0.0f && held < hold - 1e-4f;
        if (held >= 0.0f)
            held += kTick;
        kxMatrix4 rotation;
        MatrixFromQuaternion(rotation, car->GetOrientation());
        const float forward = -car->GetVelocity().Dot(rotation.Row(2));
        if (car->IsOnGround())
            car->SetGear(car->SelectAutoGear(kxHumanDriver::kAutoGearHold));
        // A steady 50 km/h on the throttle.
        const float throttle = std::clamp((kCornerSpeed - forward) * 0.05f, 0.0f, 1.0f);
        car->SetControls(throttle, 0.0f, kxHumanDriver::KeySteering(down ? 1.0f : 0.0f, *car), 0.0f);
        world.Tick();
        if (Touches(*car, desc, town.buildings))
            break;
        kerb = kerb || Touches(*car, desc, town.pavements);
        // Past the cross street's next block, between its buildings all the way.
        if (car->GetPosition().x > junction.centre.x + junction.pitch - 40.0f)
        {
            result = kerb ? Corner::Clear : Corner::OnTheRoad;
            break;
        }
    }
    world.gameScene.DeleteEntity(car);
    return result;
}

constexpr float kHoldStep = 0.05f;
constexpr float kLongestHold = 2.0f;

struct HoldWindow
{
    float from = 0.0f, to = -1.0f; // the first and last hold that clear; empty when to < from
    float turnIn = 0.0f;
    // The holds between the last that failed and the next that failed, to the nearest step.
    float Width() const { return to >= from ? to - from + kHoldStep : 0.0f; }
};

// The widest runs of hold lengths that clear the buildings and that keep to the road, from one
// point of turning in, over the points.
void MeasureWindows(VehicleWorld& world, const char* vehicle, const CornerTown& town, const Junction& junction,
                    HoldWindow& clear, HoldWindow& road)
{
    for (float turnIn = 220.0f; turnIn >= 40.0f; turnIn -= 20.0f)
    {
        HoldWindow clearRun, roadRun;
        clearRun.turnIn = roadRun.turnIn = turnIn;
        const auto extend = [](HoldWindow& run, HoldWindow& best, bool ok, float hold) {
            if (ok)
            {
                if (run.to < run.from)
                    run.from = hold;
                run.to = hold;
            }
            if ((!ok || hold + kHoldStep > kLongestHold + 1e-3f) && run.Width() > best.Width())
                best = run;
            if (!ok)
                run.to = run.from - 1.0f;
        };
        for (float hold = kHoldStep; hold <= kLongestHold + 1e-3f; hold += kHoldStep)
        {
            const Corner corner = TakeCorner(world, vehicle, town, junction, turnIn, hold);
            extend(clearRun, clear, corner != Corner::Hit, hold);
            extend(roadRun, road, corner == Corner::OnTheRoad, hold);
        }
    }
}

// The keys give full lock at walking pace and a limited lock at town speeds, whichever way.
TEST(CarCorners, TheKeysLimitTheLockAtSpeedOnly)
{
    VehicleWorld world;
    struct Case
    {
        float speed; // units per second, forward
        bool fullLock;
    };
    for (const char* vehicle : {"Scooter1", "Hatch"})
        for (const Case& c : {Case{0.0f, true}, Case{20.0f, true}, Case{kCornerSpeed, false}, Case{100.0f / 0.36f, false}})
        {
            SCOPED_TRACE(testing::Message() << vehicle << " at " << c.speed);
            kxCar* car = new kxCar(&world.Desc(vehicle), 0, world.Services());
            ASSERT_TRUE(car->Spawn(&world.gameScene, {0.0f, 20.0f, 0.0f}, kxQuaternion(), {0.0f, 0.0f, -c.speed}, 0));
            world.Tick(); // the steering speed factor of the speed
            const float right = kxHumanDriver::KeySteering(1.0f, *car);
            EXPECT_EQ(kxHumanDriver::KeySteering(-1.0f, *car), -right);
            EXPECT_EQ(kxHumanDriver::KeySteering(0.0f, *car), 0.0f);
            if (c.fullLock)
                EXPECT_EQ(right, 1.0f);
            else
            {
                EXPECT_GT(right, 0.05f);
                EXPECT_LT(right, 1.0f);
            }
            world.gameScene.DeleteEntity(car);
        }
}

TEST(CarCorners, EverySampleVehicleTakesATownCornerOverAWideWindowOfHolds)
{
    const worldmaker::DemoCityOptions city;
    const worldmaker::WorldFile file = worldmaker::MakeDemoCity(city);
    const CornerTown town{TownFootprints(file, "Building"), TownFootprints(file, "ROAD_Block Street")};
    VehicleWorld world(true, city);
    // A junction inside the grid, with blocks on every side.
    const float pitch = city.blockSize + city.roadWidth;
    const Junction junction{{2.0f * pitch, 0.0f, 2.0f * pitch}, pitch};
    for (const char* vehicle : {"Scooter1", "Hatch", "Muscle", "Police"})
    {
        HoldWindow clear, road;
        MeasureWindows(world, vehicle, town, junction, clear, road);
        std::printf("%s: holds of %.2f to %.2f s clear the buildings (%.2f s), turning in %.0f short of the "
                    "junction's middle; %.2f to %.2f s keep to the road (%.2f s), turning in %.0f short\n",
                    vehicle, clear.from, clear.to, clear.Width(), clear.turnIn, road.from, road.to, road.Width(),
                    road.turnIn);
        // The widths are counted in steps of kHoldStep.
        EXPECT_GE(clear.Width(), 0.3f - 1e-3f) << vehicle;
        EXPECT_GE(road.Width(), 0.3f - 1e-3f) << vehicle;
    }
}

} // namespace
