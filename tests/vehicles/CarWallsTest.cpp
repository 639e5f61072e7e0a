// Every sample vehicle driven flat out, boost on, into the demo town's buildings from the streets
// round them, square on, at slants and into the corners: none ends inside a building or comes
// out through one.
#include "effects/ViewRay.h"
#include "tests/vehicles/VehicleTestSupport.h"
#include "tools/vehiclemaker/SampleVehicles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{

struct Footprint
{
    float x0, z0, x1, z1;
    bool Holds(const kxVector3& p) const { return p.x > x0 && p.x < x1 && p.z > z0 && p.z < z1; }
};

std::vector<Footprint> BuildingFootprints(const worldmaker::WorldFile& town)
{
    std::vector<Footprint> footprints;
    for (const worldmaker::StaticObjectRecord& object : town.staticObjects)
    {
        if (object.name.rfind("Building", 0) != 0)
            continue;
        const worldmaker::ObjectMeshRecord& mesh = town.objectMeshes[size_t(object.mesh)];
        footprints.push_back({mesh.centre.x - mesh.halfExtents.x, mesh.centre.z - mesh.halfExtents.z,
                              mesh.centre.x + mesh.halfExtents.x, mesh.centre.z + mesh.halfExtents.z});
    }
    return footprints;
}

// A heading quaternion that points the car's nose (local -Z) along the direction in the ground plane.
kxQuaternion Facing(const kxVector3& direction)
{
    return QuaternionFromAxisAngle(kxVector3::AxisY, std::atan2(-direction.x, -direction.z));
}

struct WallRun
{
    kxVector3 start, direction;
    std::string name;
};

// From the streets round the block between the junctions (1, 2) and (2, 3) of the grid (the
// corner of the first right turn of the sample race): from the middle of each street square on and
// slanted both ways, and from each junction diagonally into the block's corner.
std::vector<WallRun> RunsIntoBlock(const worldmaker::DemoCityOptions& city, int32_t bx, int32_t bz)
{
    const float pitch = city.blockSize + city.roadWidth;
    const float x0 = bx * pitch, z0 = bz * pitch, x1 = x0 + pitch, z1 = z0 + pitch;
    const kxVector3 middle((x0 + x1) * 0.5f, 0.0f, (z0 + z1) * 0.5f);
    std::vector<WallRun> runs;
    const kxVector3 sides[4] = {{x0, 0, middle.z}, {x1, 0, middle.z}, {middle.x, 0, z0}, {middle.x, 0, z1}};
    const char* const sideNames[4] = {"west", "east", "south", "north"};
    for (int32_t s = 0; s < 4; ++s)
    {
        const kxVector3 inward = (middle - sides[s]).Normalized();
        const kxVector3 along(-inward.z, 0.0f, inward.x);
        for (float degrees : {0.0f, 25.0f, -25.0f, 50.0f, -50.0f, 70.0f})
        {
            const float a = degrees * 3.14159265f / 180.0f;
            const kxVector3 direction = inward * std::cos(a) + along * std::sin(a);
            // Start back along the street so that the slanted runs meet the block near the middle.
            const kxVector3 start = sides[s] - along * (std::tan(a) * 100.0f);
            runs.push_back({start, direction, std::string(sideNames[s]) + " " + std::to_string(int(degrees))});
        }
    }
    const kxVector3 corners[4] = {{x0, 0, z0}, {x1, 0, z0}, {x0, 0, z1}, {x1, 0, z1}};
    for (int32_t c = 0; c < 4; ++c)
        for (float skew : {0.0f, 0.2f, -0.2f})
        {
            kxVector3 direction = (middle - corners[c]).Normalized();
            direction = kxVector3(direction.x + skew * direction.z, 0.0f, direction.z - skew * direction.x).Normalized();
            runs.push_back({corners[c], direction, "corner " + std::to_string(c) + " skew " + std::to_string(skew)});
        }
    return runs;
}

TEST(CarWalls, NoVehicleFlatOutEndsInsideOrPassesThroughABuilding)
{
    const worldmaker::DemoCityOptions city;
    const worldmaker::WorldFile town = worldmaker::MakeDemoCity(city);
    const std::vector<Footprint> buildings = BuildingFootprints(town);
    VehicleWorld world(true, city);
    kxViewRay viewRay(*world.world); // the game's shared ray, as the world set-up makes it
    for (const char* vehicle : {"Scooter1", "Hatch", "Muscle", "Police"})
    {
        const kxVehicleDesc& desc = world.Desc(vehicle);
        // Boosting adds half the meter's factor to the drive; start past the plain top speed.
        const float speed = 1.3f * vehiclemaker::SampleTopSpeed(desc.numbers, desc.wheelRadii[0]);
        for (const WallRun& run : RunsIntoBlock(city, 1, 2))
        {
            SCOPED_TRACE(std::string(vehicle) + " " + run.name);
            kxCar* car = new kxCar(&desc, 0, world.Services());
            ASSERT_TRUE(car->Spawn(&world.gameScene, run.start, Facing(run.direction), {0.0f, 0.0f, -speed}, 0));
            car->FillBoostMeter();
            car->SetGear(desc.numbers.forwardGearCount);
            car->SetControls(1.0f, 0.0f, 0.0f, 0.0f);
            car->SetBoost(true);
            bool inside = false;
            kxVector3 where;
            for (int32_t ticks = 0; ticks < 2 * 75 && !inside; ++ticks)
            {
                if (car->IsOnGround())
                    car->SetGear(car->SelectAutoGear(0.45f));
                world.Tick();
                // The middle of the chassis: a car lying against a wall may reach a unit into it.
                kxMatrix4 rotation;
                MatrixFromQuaternion(rotation, car->GetOrientation());
                const kxVector3 middle = car->GetPosition() + desc.boxCentre.Rotated(rotation);
                for (const Footprint& building : buildings)
                    if (building.Holds(middle))
                    {
                        inside = true;
                        where = middle;
                    }
            }
            EXPECT_FALSE(inside) << "inside a building at " << where.x << ", " << where.y << ", " << where.z;
            // Backing away: a car that hit the wall is not held there.
            if (!inside && car->HasUprightControl())
            {
                const kxVector3 rammed = car->GetPosition();
                car->SetBoost(false);
                car->SetGear(-1);
                car->SetControls(1.0f, 0.0f, 0.0f, 0.0f);
                for (int32_t ticks = 0; ticks < 2 * 75; ++ticks)
                    world.Tick();
                const kxVector3 backed = car->GetPosition() - rammed;
                EXPECT_GT(std::sqrt(backed.x * backed.x + backed.z * backed.z), 40.0f)
                    << "held at the wall at " << rammed.x << ", " << rammed.y << ", " << rammed.z;
            }
            world.gameScene.DeleteEntity(car);
        }
    }
}

} // namespace
