// A car's race checkpoints: taking one with its time, dropping it as passed, and answering
// what it passed and the time it has left.
#include "vehicles/CarCheckpoints.h"
#include "tests/vehicles/VehicleTestSupport.h"
#include "vehicles/Car.h"

#include <gtest/gtest.h>

TEST(CarCheckpoints, TakesDropsAndCountsCheckpoints)
{
    VehicleWorld data;
    kxCar car(&data.Desc("Hatch"), 0, data.Services());
    const auto add = [&](int32_t id, float time) {
        kxAddCheckpoint record;
        record.checkpointId = id;
        record.time = time;
        return car.HandleMessage(kxAddCheckpoint_Type().id, &record, sizeof(record), 0);
    };
    const auto del = [&](int32_t id) {
        kxDelCheckpoint record;
        record.checkpointId = id;
        return car.HandleMessage(kxDelCheckpoint_Type().id, &record, sizeof(record), 0);
    };

    EXPECT_EQ(add(501, 20.0f), 1);
    EXPECT_EQ(add(502, 15.0f), 1);
    EXPECT_EQ(car.GetCheckpoints(), (std::vector<int32_t>{501, 502}));
    EXPECT_EQ(del(501), 1); // passed
    EXPECT_EQ(del(502), 1); // the other branch of a fork
    EXPECT_TRUE(car.GetCheckpoints().empty());

    kxGetCheckpoint answer;
    EXPECT_EQ(car.HandleMessage(kxGetCheckpoint_Type().id, &answer, sizeof(answer), 0), 1);
    EXPECT_EQ(answer.count, 2);
    EXPECT_EQ(answer.timeLeft, 35.0f);
}
