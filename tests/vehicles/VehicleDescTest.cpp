/*
 * Checks how a vehicle description is read, saved and completed, and how the catalogue lists and
 * finds vehicles. The number tests build a file in memory from SomeNumbers, change it or pick an
 * older version, and read it through ReadBytes. The marker test feeds hand-made parts and points
 * to DeriveGeometry, with values small enough to check by hand. The catalogue is shared by the
 * whole program: a VehicleWorld fills it and empties it again when it goes, so the tests that need
 * vehicles keep one alive while they look.
 */
#include "engine/files/Stream.h"
#include "tests/vehicles/VehicleTestSupport.h"
#include "tools/vehiclemaker/SampleVehicles.h"
#include "tools/vehiclemaker/VehicleWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace
{

// The changed fields can be told from their fallbacks: class 3 from the 1 an old file gives, and a
// weight set apart from the mass, which stands in for it when a file has no weight.
kxVehicleNumbers SomeNumbers()
{
    kxVehicleNumbers n = vehiclemaker::SampleVehicles()[1].numbers;
    n.reserved = 0xDEADBEEFu;
    n.weight = 1234.0f;
    n.vehicleClass = 3;
    return n;
}

// The description is returned even when reading fails, so that a caller can check what a refused
// file left in it.
kxVehicleDesc ReadBytes(const std::vector<uint8_t>& bytes, bool* ok = nullptr)
{
    kxVehicleDesc desc;
    kxMemoryStream stream(kxString("Vehicles\\Test.KXC"), bytes);
    const bool read = desc.ReadNumbers(stream);
    if (ok)
        *ok = read;
    return desc;
}

TEST(VehicleDesc, OlderVersionsTakeTheirGroupDefaults)
{
    const kxVehicleNumbers written = SomeNumbers();

    const kxVehicleNumbers v0 = ReadBytes(vehiclemaker::MakeVehicleFile(written, 0)).numbers;
    // These four are already in a version 0 file, so they must come back as written and not as
    // defaults.
    EXPECT_EQ(v0.gearRatios, written.gearRatios);
    EXPECT_EQ(v0.torqueCurve, written.torqueCurve);
    EXPECT_EQ(v0.mass, written.mass);
    EXPECT_EQ(v0.reserved, written.reserved);
    // The two arrays are matched by position: field 4, for example, is steeringAngle and must be
    // 0.66. A field added to one needs its value at the same place in the other.
    const float defaults0[] = {v0.torqueScale,   v0.brakePower,       v0.suspensionErp,    v0.suspensionCfm,
                               v0.steeringAngle, v0.engine1PitchRpm,  v0.engine2PitchRpm,  v0.engine2MinRpm,
                               v0.engine2MaxRpm, v0.engine2MinVolume, v0.engine2MaxVolume, v0.collisionErp,
                               v0.collisionCfm,  v0.accelTime100,     v0.accelTime160,     v0.topSpeed};
    const float expected0[] = {1.0f,    1.0f, 0.0f, 0.0f, 0.66f,  6000.0f, 6000.0f, 3000.0f,
                               6000.0f, 0.0f, 1.0f, 0.0f, 0.001f, 3.2f,    7.8f,    322.0f};
    for (size_t i = 0; i < std::size(expected0); ++i)
        EXPECT_EQ(defaults0[i], expected0[i]) << "field " << i;
    // A missing weight is taken from the mass that was read, so it has no fixed default.
    EXPECT_EQ(v0.weight, written.mass);
    EXPECT_EQ(v0.vehicleClass, 1);

    // Version 5 holds class but not weight.
    const kxVehicleNumbers v5 = ReadBytes(vehiclemaker::MakeVehicleFile(written, 5)).numbers;
    // The written 3, not the fallback 1, shows that the class was really read from the file.
    EXPECT_EQ(v5.vehicleClass, 3);
    EXPECT_EQ(v5.weight, written.mass);
    EXPECT_EQ(v5.topSpeed, written.topSpeed);
    EXPECT_EQ(v5.steeringAngle, written.steeringAngle);
}

TEST(VehicleDesc, SavedDescriptionReadsBackTheSameNumbers)
{
    kxTempFolder folder;
    // The same folder is the data root that Save writes below and, through the file source, the
    // place Read looks in.
    kxDataRootScope root(folder);
    AddFileSource(std::make_unique<kxFolderSource>(folder.Path()));
    folder.MakeFolder("Vehicles");
    kxVehicleDesc saved;
    saved.name = kxString("Roundtrip");
    saved.numbers = SomeNumbers();
    ASSERT_TRUE(saved.Save());

    kxVehicleDesc read;
    // Read takes the file name with its ending; the description's name comes out without it.
    read.Read(kxString("Roundtrip.KXC"), true, nullptr);
    EXPECT_EQ(read.numbers, saved.numbers);
    EXPECT_EQ(read.name, kxString("Roundtrip"));
    EXPECT_EQ(read.nameHash, HashVehicleName(kxString("ROUNDTRIP")));
    const std::vector<uint8_t> bytes = folder.Read("Vehicles/Roundtrip.KXC");
    // Stops the test before the index below could run past a short file.
    ASSERT_GE(bytes.size(), 15u);
    EXPECT_EQ(bytes[11], 6); // always written as version 6
}

TEST(VehicleDesc, DamagedFilesKeepTheDefaultsWithoutACrash)
{
    const std::vector<uint8_t> good = vehiclemaker::MakeVehicleFile(SomeNumbers());
    // Each call starts from a fresh copy of the good file, so a case holds just one damaged
    // number.
    auto withInt = [&](size_t offset, int32_t value) {
        std::vector<uint8_t> bytes = good;
        // The offsets need not be multiples of four (the gear count is at 23), so the value is
        // copied bytewise instead of written through an int pointer.
        std::memcpy(&bytes[offset], &value, 4);
        return bytes;
    };
    // Files the writer makes from numbers that must not reach the physics.
    auto withNumbers = [](const std::function<void(kxVehicleNumbers&)>& change) {
        kxVehicleNumbers numbers = SomeNumbers();
        change(numbers);
        return vehiclemaker::MakeVehicleFile(numbers);
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr size_t kGearCount = 23;
    // The torque count lies behind the gear count (4 bytes), the ratios (4 bytes each) and 8 more
    // bytes, so it moves with the number of gears: six ratios would put it at 23 + 4 + 24 + 8 =
    // 59.
    const size_t torqueCount = kGearCount + 4 + 4 * SomeNumbers().gearRatios.size() + 8;
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        bool logged;
    };
    // The last column tells two kinds of refusal apart: a file that ends before its version byte
    // (index 11) or has a wrong first letter is turned down without a log line, while one that is
    // recognised but holds bad contents is reported.
    const Case cases[] = {
        {"negative gear count", withInt(kGearCount, -1), true},
        {"huge gear count", withInt(kGearCount, 0x7FFFFFFF), true},
        {"negative torque count", withInt(torqueCount, -5), true},
        {"huge torque count", withInt(torqueCount, 1 << 28), true},
        {"cut after the torque curve", std::vector<uint8_t>(good.begin(), good.begin() + long(torqueCount + 8)), true},
        {"cut one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1), true},
        {"NaN in the torque curve", withNumbers([&](kxVehicleNumbers& n) { n.torqueCurve[3] = nan; }), true},
        {"NaN rotational friction", withNumbers([&](kxVehicleNumbers& n) { n.rotationalFriction = nan; }), true},
        {"gear ratio 1e30", withNumbers([](kxVehicleNumbers& n) { n.gearRatios[2] = 1e30f; }), true},
        {"infinite torque scale", withNumbers([](kxVehicleNumbers& n) { n.torqueScale = INFINITY; }), true},
        {"no mass", withNumbers([](kxVehicleNumbers& n) { n.mass = 0.0f; }), true},
        {"nine bytes", std::vector<uint8_t>(good.begin(), good.begin() + 9), false},
        {"not KX2",
         [&] {
             std::vector<uint8_t> bytes = good;
             bytes[0] = 'Q';
             return bytes;
         }(),
         false},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case keeps one file's message from counting for the next.
        kxLogCapture log;
        // Starts as true, so the check below passes only if the reader reported the failure.
        bool ok = true;
        const kxVehicleDesc desc = ReadBytes(c.bytes, &ok);
        EXPECT_FALSE(ok) << c.what;
        // Comparing all the numbers shows that nothing read before the damage was found is left
        // behind.
        EXPECT_EQ(desc.numbers, kxVehicleNumbers()) << c.what;
        EXPECT_FALSE(desc.CanDrive()) << c.what;
        EXPECT_EQ(log.CountContaining(kxString("contains errors")) > 0, c.logged) << c.what;
    }
    // The undamaged file must pass, or the refusals above would prove nothing about the damage.
    bool ok = false;
    EXPECT_TRUE(ReadBytes(good, &ok).CanDrive());
    EXPECT_TRUE(ok);
}

// The catalogue hash, computed bit by bit.
int32_t ReferenceHash(const std::u16string& upper)
{
    // A CRC-32 with the polynomial 0x04C11DB7, highest bit first and starting from zero, with the
    // length in bytes mixed in at the end. The caller must pass the name already in upper case.
    uint32_t crc = 0;
    for (char16_t unit : upper)
    {
        // Each 16-bit unit goes in low byte first, whatever the byte order of the machine.
        for (uint8_t byte : {uint8_t(unit & 0xFF), uint8_t(unit >> 8)})
        {
            crc ^= uint32_t(byte) << 24;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        }
    }
    // Two bytes per unit: for "T32" the CRC is combined with 6. An empty name gives 0, as neither
    // loop runs and the length is 0.
    return int32_t(crc ^ uint32_t(upper.size() * 2));
}

TEST(VehicleDesc, NameHashIsTheUpperCaseCrcOfTheWideName)
{
    EXPECT_EQ(HashVehicleName(kxString()), 0);
    for (const char* name : {"Scooter1", "Police", "T32", "a"})
    {
        const kxString upper = kxString(name).Upper();
        EXPECT_EQ(HashVehicleName(kxString(name)), ReferenceHash(std::u16string(upper.CStr()))) << name;
        EXPECT_EQ(HashVehicleName(kxString(name)), HashVehicleName(upper)) << name;
    }
}

TEST(VehicleDesc, MarkersFromTheChassisPointsAndParts)
{
    kxVehicleDesc desc;
    desc.name = kxString("Marked");
    // The node's position is also the middle of its box, so a wheel's centre and its box agree.
    auto part = [](const char* name, const kxVector3& centre, const kxVector3& half) {
        MeshNode node;
        node.name = kxString(name);
        node.position = centre;
        node.box = {centre, half};
        return node;
    };
    // The mixed case of the names is deliberate: car_body has to count as a CAR part just as
    // CAR_ROOF does.
    const std::vector<MeshNode> parts = {
        part("car_body", {0, 8, 0}, {8, 6, 20}),    part("CAR_ROOF", {0, 16, 2}, {6, 2, 8}),
        part("WHEEL_1", {-7, 4, -13}, {1, 3, 3}),   part("WHEEL_2", {7, 4, -13}, {1, 3, 3}),
        part("WHEEL_3", {-7, 4.5f, 13}, {1, 3, 3}), part("WHEEL_4", {7, 4.5f, 13}, {1, 3, 3}),
    };
    // Each marker has a point and a second point that gives its direction: ROCKET_3 runs from z =
    // 3 to z = 2, so it points along (0, 0, -1).
    const std::vector<MeshDummy> points = {
        {kxString("Mine"), {0, 1, 20}, {0, 1, 21}},
        {kxString("ROCKET_1"), {1, 2, 3}, {1, 2, 2}},
        {kxString("ROCKET_3"), {3, 2, 3}, {3, 2, 2}},
        {kxString("ROCKET_0"), {0, 0, 0}, {0, 0, 1}},
        {kxString("ROCKET_99"), {0, 0, 0}, {0, 0, 1}},
        {kxString("cop_blue1"), {0, 20, 0}, {0, 22, 0}},
        {kxString("HEADLIGHT_A"), {-5, 8, -20}, {-5, 8, -21}},
    };
    kxLogCapture log;
    desc.DeriveGeometry(parts, points);

    EXPECT_EQ(desc.minePoint, kxVector3(0, 1, 20));
    // Tubes are numbered from 1 and the highest accepted number sets the size: ROCKET_1 and
    // ROCKET_3 make three entries, the middle one without a marker. ROCKET_0 and ROCKET_99 add
    // none.
    ASSERT_EQ(desc.rocketTubes.size(), 3u);
    EXPECT_EQ(desc.rocketTubes[2].direction, kxVector3(0, 0, -1));
    EXPECT_EQ(log.Count(kxString("Missing tape Rocket_2 in Marked")), 1);
    // The gap at 2 is the only one reported; ROCKET_99 must not make the numbers from 4 on count
    // as missing.
    EXPECT_EQ(log.CountContaining(kxString("Missing tape")), 1);
    EXPECT_EQ(log.CountContaining(kxString("ROCKET_0")), 1);
    EXPECT_EQ(log.CountContaining(kxString("ROCKET_99")), 1);
    ASSERT_EQ(desc.copLights.size(), 1u);
    EXPECT_EQ(desc.copLights[0].colour, 1);
    // The distance between the marker's two points, from y = 20 to y = 22.
    EXPECT_EQ(desc.copLights[0].length, 2.0f);
    EXPECT_EQ(desc.headlights.size(), 1u);
    // The default missile point stays without a MISSILE marker.
    EXPECT_EQ(desc.missilePoint, kxVector3(0, 10, 0));

    // The box spans the CAR parts, its floor raised to the highest wheel centre.
    EXPECT_EQ(desc.boxCentre, kxVector3(0, 11.25f, 0));
    // In height the body covers 2 to 14 and the roof 14 to 18, together 2 to 18. The rear wheels'
    // centres at 4.5 raise the floor, which leaves 4.5 to 18: middle 11.25, half height 6.75.
    EXPECT_EQ(desc.boxHalfExtents, kxVector3(8, 6.75f, 20));
    EXPECT_EQ(desc.wheelRadii[0], 3.0f);
    // An axle lies midway between its two wheels, and axleMiddle midway between the axles: heights
    // 4 and 4.5 give 4.25.
    EXPECT_EQ(desc.frontAxle, kxVector3(0, 4, -13));
    EXPECT_EQ(desc.rearAxle, kxVector3(0, 4.5f, 13));
    EXPECT_EQ(desc.axleMiddle, kxVector3(0, 4.25f, 0));
}

TEST(VehicleCatalogue, SampleVehiclesLoadInListingOrder)
{
    VehicleWorld data;
    const auto& catalogue = GetVehicleCatalogue();
    const char* sorted[] = {"Hatch", "Muscle", "Pickup", "Police", "Scooter1", "Taxi", "Van"};
    // Must stop the test on a mismatch, since the loop indexes the catalogue by the expected list.
    ASSERT_EQ(catalogue.size(), std::size(sorted));
    for (size_t i = 0; i < std::size(sorted); ++i)
        EXPECT_EQ(catalogue[i]->name, kxString(sorted[i]));

    const kxVehicleDesc& police = data.Desc("police");
    ASSERT_EQ(police.chassisMeshes.size(), 2u);
    EXPECT_TRUE(police.chassisMeshes[0].Upper().EndsWith(kxString("CHASSIS1.KXM")));
    EXPECT_EQ(police.skins.size(), 2u);
    EXPECT_EQ(police.skins[1].text, kxString("_C2"));
    EXPECT_EQ(police.copLights.size(), 2u);
    EXPECT_EQ(police.rocketTubes.size(), 3u);
    EXPECT_GT(police.wheelRadii[3], 0.0f);
    EXPECT_EQ(police.cameraSetups[3].rigid, 1);
    EXPECT_TRUE(police.CanDrive());
    EXPECT_TRUE(data.Desc("Hatch").copLights.empty());

    // A second load does nothing: the first one wins.
    LoadVehicleCatalogue(true, nullptr);
    EXPECT_EQ(GetVehicleCatalogue().size(), std::size(sorted));
}

TEST(VehicleCatalogue, FindByHashWithAndWithoutRandom)
{
    ClearVehicleCatalogue();
    EXPECT_EQ(FindVehicleIndex(12345, false), -1);
    // With an empty catalogue there is nothing to draw from, so asking for a random vehicle gives
    // -1 as well.
    EXPECT_EQ(FindVehicleIndex(12345, true), -1);

    VehicleWorld data;
    // Hatch, Muscle and so on are in sorted order, so Muscle has index 1; the search ignores case.
    EXPECT_EQ(FindVehicleByName(kxString("MUSCLE"), false), 1);
    EXPECT_EQ(FindVehicleIndex(12345, false), -1);
    // The drawn index may differ from call to call, so its range is checked over several draws
    // rather than one value.
    for (int i = 0; i < 20; ++i)
    {
        const int32_t index = FindVehicleIndex(12345, true);
        EXPECT_GE(index, 0);
        EXPECT_LT(index, int32_t(GetVehicleCatalogue().size()));
    }
}

} // namespace
