/*
 * Loads vehicle descriptions from the Vehicles folder into one shared catalogue, which the lookups
 * search by name hash. LoadVehicleCatalogue makes a description for each .KXC file; its Read takes
 * the numbers first and, only if they hold up, finds the meshes and skins, derives box, wheels and
 * weapon points from the chassis model and loads the camera setups. Saving covers the numbers
 * alone, so the write order must match the read order. The catalogue has to be loaded before a
 * lookup can find anything.
 */
#include "vehicles/VehicleDesc.h"

#include "engine/core/Format.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/TypeRecord.h"
#include "engine/files/FileSource.h"
#include "engine/files/ReplacingFileWriteStream.h"
#include "engine/files/Stream.h"
#include "render/MeshInstance.h"

#include <algorithm>
#include <cmath>

namespace
{
// The bytes of the three leading ints and the magic: what a file must hold beyond its fields.
constexpr int32_t kHeaderBytes = 3 + 4 + 4 + 4;

// A list of count floats, count read first and checked against its bound and the stream.
bool ReadFloatList(kxStream& stream, std::vector<float>& list, int32_t bound)
{
    // The count is tested before the resize, so a wild value never turns into a huge allocation.
    // With a bound of 8, a count of 9 fails the stream and leaves the list as it was.
    const int32_t count = stream.ReadInt32();
    if (count > bound || !stream.CheckCount(count, 4))
    {
        stream.Fail();
        return false;
    }
    list.resize(size_t(count));
    for (float& value : list)
        value = stream.ReadFloat();
    return true;
}

void WriteFloatList(kxWriteStream& stream, const std::vector<float>& list)
{
    // The count goes first because ReadFloatList sizes its list from it; an empty list is written
    // as the count 0 alone.
    stream.WriteInt32(int32_t(list.size()));
    for (float value : list)
        stream.WriteFloat(value);
}

kxVector3 Direction(const kxVector3& from, const kxVector3& to)
{
    // Points from the first argument to the second, so swapping them would turn a weapon round.
    kxVector3 direction = to - from;
    direction.Normalize();
    return direction;
}
} // namespace

// --- kxVehicleNumbers ---

bool kxVehicleNumbers::Read(kxStream& stream, int32_t version)
{
    // The fields carry no tags, so this order is the format and must match Write. Later fields
    // depend on the version: a version 3 file holds torqueScale, the brake and suspension values
    // and steeringAngle, but its engine sound, collision, acceleration and top speed values come
    // from the defaults below, its weight from mass, and its vehicleClass is 1.
    textKey = stream.ReadInt32();
    forwardGearCount = stream.ReadInt32();
    if (!ReadFloatList(stream, gearRatios, kMaxGearRatios))
        return false;
    differentialRatio = stream.ReadFloat();
    transmissionEfficiency = stream.ReadFloat();
    if (!ReadFloatList(stream, torqueCurve, kMaxTorqueEntries))
        return false;
    torqueScale = version >= 3 ? stream.ReadFloat() : 1.0f;
    rollFriction = stream.ReadFloat();
    aeroFriction = stream.ReadFloat();
    rotationalFriction = stream.ReadFloat();
    reserved = stream.ReadUInt32();
    mass = stream.ReadFloat();
    trafficMultiplier = stream.ReadInt32();
    parkedMultiplier = stream.ReadInt32();
    if (version >= 1)
    {
        brakePower = stream.ReadFloat();
        suspensionErp = stream.ReadFloat();
        suspensionCfm = stream.ReadFloat();
    }
    else
    {
        brakePower = 1.0f;
        suspensionErp = 0.0f;
        suspensionCfm = 0.0f;
    }
    steeringAngle = version >= 2 ? stream.ReadFloat() : 0.66f;
    if (version >= 4)
    {
        engine1PitchRpm = stream.ReadFloat();
        engine2PitchRpm = stream.ReadFloat();
        engine2MinRpm = stream.ReadFloat();
        engine2MaxRpm = stream.ReadFloat();
        engine2MinVolume = stream.ReadFloat();
        engine2MaxVolume = stream.ReadFloat();
    }
    else
    {
        engine1PitchRpm = 6000.0f;
        engine2PitchRpm = 6000.0f;
        engine2MinRpm = 3000.0f;
        engine2MaxRpm = 6000.0f;
        engine2MinVolume = 0.0f;
        engine2MaxVolume = 1.0f;
    }
    if (version >= 5)
    {
        collisionErp = stream.ReadFloat();
        collisionCfm = stream.ReadFloat();
        accelTime100 = stream.ReadFloat();
        accelTime160 = stream.ReadFloat();
        topSpeed = stream.ReadFloat();
    }
    else
    {
        collisionErp = 0.0f;
        collisionCfm = 0.001f;
        accelTime100 = 3.2f;
        accelTime160 = 7.8f;
        topSpeed = 322.0f;
    }
    // Older files take mass as the weight, so mass must be read by now. The two tests differ on
    // purpose of the format: a version 5 file has a vehicleClass but no weight.
    weight = version >= 6 ? stream.ReadFloat() : mass;
    vehicleClass = version >= 5 ? stream.ReadInt32() : 1;
    if (!stream.Failed() && IsSound())
        return true;
    stream.Fail(); // a file that ends early or holds wild numbers is reported like any other damage
    return false;
}

bool kxVehicleNumbers::IsSound() const
{
    // Within [-limit, limit]; false for NaN.
    const auto within = [](float value, float limit) { return value >= -limit && value <= limit; };
    // An empty list passes, since all_of is true for no elements; CanDrive is the test that asks
    // for enough entries.
    const auto allWithin = [&](const std::vector<float>& list, float limit) {
        return std::all_of(list.begin(), list.end(), [&](float value) { return within(value, limit); });
    };
    constexpr float kMaxRatio = 1000.0f;
    constexpr float kMaxTorque = 1.0e7f;
    constexpr float kMaxFriction = 1.0e6f;
    constexpr float kMaxMass = 1.0e7f;
    constexpr float kMaxOther = 1.0e7f; // sound pitches, times, speeds
    const float others[] = {brakePower,       suspensionErp,    suspensionCfm, steeringAngle,
                            engine1PitchRpm,  engine2PitchRpm,  engine2MinRpm, engine2MaxRpm,
                            engine2MinVolume, engine2MaxVolume, collisionErp,  collisionCfm,
                            accelTime100,     accelTime160,     topSpeed,      weight};
    // The limits are inclusive, so a gear ratio of 1000 passes and 1001 fails. Mass has its own
    // test because it must also be above zero, while the other floats may be zero or negative.
    return allWithin(gearRatios, kMaxRatio) && within(differentialRatio, kMaxRatio) &&
           within(transmissionEfficiency, kMaxRatio) && allWithin(torqueCurve, kMaxTorque) &&
           within(torqueScale, kMaxRatio) && within(rollFriction, kMaxFriction) && within(aeroFriction, kMaxFriction) &&
           within(rotationalFriction, kMaxFriction) && mass > 0.0f && mass <= kMaxMass &&
           std::all_of(std::begin(others), std::end(others), [&](float value) { return within(value, kMaxOther); });
}

void kxVehicleNumbers::Write(kxWriteStream& stream) const
{
    // Writes the fields of every version without a condition, so the file must be stamped with a
    // version for which Read takes all its reading branches. A new field needs a place here, the
    // same place in Read and a default there for older files.
    stream.WriteInt32(textKey);
    stream.WriteInt32(forwardGearCount);
    WriteFloatList(stream, gearRatios);
    stream.WriteFloat(differentialRatio);
    stream.WriteFloat(transmissionEfficiency);
    WriteFloatList(stream, torqueCurve);
    stream.WriteFloat(torqueScale);
    stream.WriteFloat(rollFriction);
    stream.WriteFloat(aeroFriction);
    stream.WriteFloat(rotationalFriction);
    stream.WriteUInt32(reserved);
    stream.WriteFloat(mass);
    stream.WriteInt32(trafficMultiplier);
    stream.WriteInt32(parkedMultiplier);
    stream.WriteFloat(brakePower);
    stream.WriteFloat(suspensionErp);
    stream.WriteFloat(suspensionCfm);
    stream.WriteFloat(steeringAngle);
    stream.WriteFloat(engine1PitchRpm);
    stream.WriteFloat(engine2PitchRpm);
    stream.WriteFloat(engine2MinRpm);
    stream.WriteFloat(engine2MaxRpm);
    stream.WriteFloat(engine2MinVolume);
    stream.WriteFloat(engine2MaxVolume);
    stream.WriteFloat(collisionErp);
    stream.WriteFloat(collisionCfm);
    stream.WriteFloat(accelTime100);
    stream.WriteFloat(accelTime160);
    stream.WriteFloat(topSpeed);
    stream.WriteFloat(weight);
    stream.WriteInt32(vehicleClass);
}

// --- kxVehicleDesc ---

kxVehicleDesc::kxVehicleDesc()
{
    ApplyMarkerDefaults();
}

void kxVehicleDesc::ApplyMarkerDefaults()
{
    // These hold for a model without a MISSILE or MINE marker. The missile direction comes out as
    // about (0, 0.0995, -0.995): along negative z, tilted nearly 6 degrees upwards.
    missilePoint = {0.0f, 10.0f, 0.0f};
    missileDirection = Direction(kxVector3::Zero, {0.0f, 0.1f, -1.0f});
    minePoint = {0.0f, 0.0f, 10.0f};
}

bool kxVehicleDesc::ReadNumbers(kxStream& stream)
{
    if (stream.GetSize() <= 9 || !ReadKX2Magic(stream))
        return false;
    // Two header ints are skipped to reach the version; WriteFile puts 0 and 32 in their place.
    stream.ReadInt32();
    stream.ReadInt32();
    const int32_t version = stream.ReadInt32();
    // Reads into a local object and moves it over only on success, so a file that fails halfway
    // leaves the present numbers untouched.
    kxVehicleNumbers read;
    if (!read.Read(stream, version))
        return false;
    numbers = std::move(read);
    return true;
}

void kxVehicleDesc::Read(const kxString& fileName, bool numbersOnly, kxVideo* video)
{
    // Cuts the four characters of the extension, so "Truck.KXC" becomes "Truck"; the max keeps a
    // shorter name from giving a negative length. Name and hash are set before the file is opened,
    // so even a description whose file fails can be found.
    name = fileName.Mid(0, std::max(0, fileName.Length() - 4));
    nameHash = HashVehicleName(name);

    const kxString path = FormatWide("%s\\%s", u"Vehicles", fileName);
    std::unique_ptr<kxStream> stream = OpenStream(path);
    if (!ReadNumbers(*stream))
    {
        // A short or foreign file keeps the defaults quietly; a damaged one says so.
        if (stream->GetSize() > 9 && !stream->Failed())
            kxLog::Warning("%s contains errors", path);
        return;
    }
    stream.reset();
    // In this mode the skins, geometry and camera setups keep their initial values.
    if (numbersOnly)
        return;

    FindAssets();
    if (!chassisMeshes.empty() && video)
    {
        // FindAssets must have run, since it guarantees that skins[0] exists. The instance lives
        // only for this block, long enough for DeriveGeometry to take positions and sizes from its
        // nodes and markers.
        kxStaticMeshInstance chassis(video, chassisMeshes[0], skins[0].text);
        DeriveGeometry(chassis.GetNodes(), chassis.GetDummies());
    }
    else
    {
        DeriveGeometry({}, {});
    }
    // File numbers start at 1 and slots at 0: 1.CAM fills cameraSetups[0] and 4.CAM fills
    // cameraSetups[3].
    for (int32_t k = 1; k <= 4; ++k)
        cameraSetups[size_t(k - 1)] = LoadCameraFile(FormatWide("%s\\%s\\%d.CAM", u"Vehicles", name, k));
}

void kxVehicleDesc::FindAssets()
{
    FindFiles(chassisMeshes, FormatWide("%s\\%s\\Chassis*.KXM", u"Vehicles", name), true, true);
    FindFiles(lodMeshes, FormatWide("%s\\%s\\LOD*.KXM", u"Vehicles", name), true, true);
    wreckMesh = FormatWide("%s\\%s\\Stuk.KXM", u"Vehicles", name);
    std::vector<kxString> skinFiles;
    FindFiles(skinFiles, FormatWide("Vehicles\\%s\\C*.KXT", name), false, true);
    // The label is an underscore and the file name without extension: "CRed.KXT" gives "_CRed".
    // Entries are appended and the list is not cleared first, so a second Read of the same
    // description would add them again.
    for (const kxString& file : skinFiles)
        skins.push_back({kxString("_") + file.Mid(0, std::max(0, file.Length() - 4)), file});
    // One blank skin keeps the list from being empty, because Read uses skins[0] without a test.
    if (skins.empty())
        skins.push_back({});
}

void kxVehicleDesc::DeriveGeometry(const std::vector<MeshNode>& parts, const std::vector<MeshDummy>& points)
{
    // Low starts far above and high far below any real model, so the first CAR part sets both
    // corners and later ones can only widen the box.
    kxVector3 low(1e8f, 1e8f, 1e8f), high(-1e8f, -1e8f, -1e8f);
    for (const MeshNode& part : parts)
    {
        const kxString upper = part.name.Upper();
        if (upper.StartsWith(kxString("CAR")))
        {
            const kxVector3 partLow = part.box.centre - part.box.halfExtents;
            const kxVector3 partHigh = part.box.centre + part.box.halfExtents;
            low = {std::min(low.x, partLow.x), std::min(low.y, partLow.y), std::min(low.z, partLow.z)};
            high = {std::max(high.x, partHigh.x), std::max(high.y, partHigh.y), std::max(high.z, partHigh.z)};
        }
        for (int32_t wheel = 0; wheel < 4; ++wheel)
        {
            // Names are compared in upper case, and WHEEL_1 goes to slot 0. Slots 0 and 1 form the
            // front axle and 2 and 3 the rear one, so the numbering in the model matters.
            if (upper == FormatWide("WHEEL_%d", wheel + 1))
            {
                wheelPositions[size_t(wheel)] = part.position;
                // A wheel part is as tall as the wheel: its radius is the box's half height.
                wheelRadii[size_t(wheel)] = part.box.halfExtents.y;
            }
        }
    }
    boxCentre = (low + high) * 0.5f;
    boxHalfExtents = high - boxCentre;
    float highestWheel = -1e8f;
    for (const kxVector3& wheel : wheelPositions)
        highestWheel = std::max(highestWheel, wheel.y);
    // Only the floor moves, and the top stays. With low.y -6 and high.y 10 the box has centre 2
    // and half height 8; a highest wheel centre at -3 makes that 3.5 and 6.5.
    if (highestWheel > low.y)
    {
        // The box stands on the wheels: its floor is raised to the highest wheel centre.
        low.y = highestWheel;
        boxCentre = (low + high) * 0.5f;
        boxHalfExtents = high - boxCentre;
    }
    frontAxle = (wheelPositions[0] + wheelPositions[1]) * 0.5f;
    rearAxle = (wheelPositions[2] + wheelPositions[3]) * 0.5f;
    axleMiddle = (frontAxle + rearAxle) * 0.5f;
    // Puts the axle points on the line x = 0, even if the wheels stand unevenly to the left and
    // right.
    frontAxle.x = rearAxle.x = axleMiddle.x = 0.0f;

    // The defaults must come before the markers, or they would overwrite the points just read from
    // the model.
    ApplyMarkerDefaults();
    for (const MeshDummy& point : points)
        ReadMarker(point);
    ReportMissingTubes();
}

void kxVehicleDesc::ReadMarker(const MeshDummy& point)
{
    const kxString upper = point.name.Upper();
    const kxVector3& position = point.first;
    const kxVector3& tip = point.second;
    if (upper == kxString("MISSILE"))
    {
        missilePoint = position;
        missileDirection = Direction(position, tip);
    }
    if (upper.StartsWith(kxString("ROCKET_")))
    {
        // The digits after the seven characters of "ROCKET_" give the tube number, counted from 1.
        const int32_t tube = upper.Mid(7, 8).ToInt();
        if (tube < 1 || tube > kMaxRocketTubes)
        {
            kxLog::Warning("%s: rocket tube %s is outside 1..%d", name, point.name, kMaxRocketTubes);
        }
        else
        {
            // Markers may come in any order, so the list grows to the highest number seen and
            // never shrinks. ROCKET_3 alone makes three slots and fills the last; a repeated
            // number overwrites the earlier one.
            if (rocketTubes.size() < size_t(tube))
                rocketTubes.resize(size_t(tube));
            rocketTubes[size_t(tube - 1)] = {position, Direction(position, tip)};
        }
    }
    if (upper.StartsWith(kxString("FLAMER")))
        flamerNozzles.push_back({position, Direction(position, tip)});
    if (upper == kxString("CHAINGUN"))
    {
        chaingunPoint = position;
        chaingunTip = tip;
    }
    if (upper == kxString("MINE"))
        minePoint = position;
    if (upper == kxString("DRIVER"))
        driverSeat = position;
    if (upper.StartsWith(kxString("BOOST")))
        boostPoints.push_back(position);
    // The distance from the marker's base to its tip is stored with the light, and the last value
    // tells the two kinds apart: 0 for COP_RED, 1 for COP_BLUE.
    if (upper.StartsWith(kxString("COP_RED")))
        copLights.push_back({position, VectorLength(tip - position), 0});
    if (upper.StartsWith(kxString("COP_BLUE")))
        copLights.push_back({position, VectorLength(tip - position), 1});
    if (upper.StartsWith(kxString("TRAIL")))
        trailPoints.push_back(position);
    if (upper.StartsWith(kxString("HEADLIGHT")))
        headlights.push_back({position});
    if (upper.StartsWith(kxString("BRAKELIGHT")))
        brakeLights.push_back({position});
    if (upper.StartsWith(kxString("REARLIGHT")))
        reversingLights.push_back({position});
}

void kxVehicleDesc::ReportMissingTubes() const
{
    for (size_t i = 0; i < rocketTubes.size(); ++i)
    {
        // A zero direction marks a slot that the resize made but no marker filled. The slot stays
        // in the list, so the other tubes keep their numbers.
        if (rocketTubes[i].direction == kxVector3::Zero)
            kxLog::Print("Missing tape Rocket_%d in %s", int32_t(i + 1), name);
    }
}

void kxVehicleDesc::WriteFile(kxWriteStream& stream) const
{
    // The header must keep the layout ReadNumbers expects: magic, two ints, then the version that
    // tells Read which fields follow.
    WriteKX2Magic(stream);
    stream.WriteInt32(0);
    stream.WriteInt32(32);
    stream.WriteInt32(kxVehicleNumbers::kVersion);
    numbers.Write(stream);
}

bool kxVehicleDesc::Save() const
{
    // The old file stays unless the new one was written whole.
    kxReplacingFileWriteStream stream(FormatWide("%s\\%s.KXC", u"Vehicles", name));
    if (stream.Failed())
        return false;
    WriteFile(stream);
    return stream.Commit();
}

bool kxVehicleDesc::CanDrive() const
{
    // Mass is tested again here because numbers that stayed at their defaults after a failed read
    // never went through IsSound.
    const kxVehicleNumbers& n = numbers;
    return n.forwardGearCount >= 1 && int32_t(n.gearRatios.size()) >= 3 && !n.torqueCurve.empty() && n.mass > 0.0f;
}

bool kxVehicleDesc::SeatsDriverInside() const
{
    // The seat is measured from the box centre and must lie more than 1 unit below the roof. With
    // a half height of 5, a seat 3.5 above the centre passes and one 4.5 above it does not; there
    // is no lower limit.
    const kxVector3 seat = driverSeat - boxCentre;
    return std::abs(seat.x) < boxHalfExtents.x && std::abs(seat.z) < boxHalfExtents.z &&
           seat.y < boxHalfExtents.y - 1.0f;
}

bool kxVehicleDesc::StandsOnTwoWheels() const
{
    // Compares the sideways gap of the front wheels with the radius of the first. With a radius of
    // 3, wheels at x -1 and 1 count as two-wheeled (2 < 3), while wheels at -8 and 8 do not.
    return std::abs(wheelPositions[0].x - wheelPositions[1].x) < wheelRadii[0];
}

// --- Hash and catalogue ---

int32_t HashVehicleName(const kxString& name)
{
    if (name.IsEmpty())
        return 0;
    // Upper case makes the hash the same for "Truck" and "TRUCK", so lookups ignore case.
    const kxString upper = name.Upper();
    const auto& table = kxTypeHashDetail::kTable;
    uint32_t crc = 0;
    // A table-driven CRC, highest bits first, starting from 0. Each character feeds two bytes, low
    // one first, so "AB" feeds 0x41, 0x00, 0x42, 0x00; changing that order would change every
    // hash.
    auto feed = [&](uint8_t byte) { crc = (crc << 8) ^ table[(byte ^ (crc >> 24)) & 0xFFu]; };
    for (int i = 0; i < upper.Length(); ++i)
    {
        const char16_t unit = upper[i];
        feed(uint8_t(unit & 0xFF));
        feed(uint8_t(unit >> 8));
    }
    // Mixes in the length in bytes, which is 4 for "AB".
    return int32_t(crc ^ uint32_t(upper.Length() * 2));
}

std::vector<std::unique_ptr<kxVehicleDesc>>& GetVehicleCatalogue()
{
    // Built on the first call and shared by all callers. The entries are held by pointer, so a
    // description keeps its address while the vector grows.
    static std::vector<std::unique_ptr<kxVehicleDesc>> catalogue;
    return catalogue;
}

void LoadVehicleCatalogue(bool numbersOnly, kxVideo* video)
{
    auto& catalogue = GetVehicleCatalogue();
    // A filled catalogue is kept as it is and the arguments are ignored: after a numbers-only
    // load, ClearVehicleCatalogue must run before a full load can happen. If no file was found,
    // the next call searches again.
    if (!catalogue.empty())
        return;
    std::vector<kxString> files;
    FindFiles(files, kxString("Vehicles\\*.KXC"), false, true);
    for (const kxString& file : files)
    {
        auto desc = std::make_unique<kxVehicleDesc>();
        // Read reports no result, so a description with an unreadable file still takes its place
        // in the catalogue.
        desc->Read(file, numbersOnly, video);
        catalogue.push_back(std::move(desc));
    }
}

void ClearVehicleCatalogue()
{
    GetVehicleCatalogue().clear();
}

int32_t FindVehicleIndex(int32_t hash, bool randomWhenMissing)
{
    const auto& catalogue = GetVehicleCatalogue();
    // The first match wins if two names share a hash. The index is a position in the catalogue, so
    // it holds only until the catalogue is cleared.
    for (size_t i = 0; i < catalogue.size(); ++i)
    {
        if (catalogue[i]->nameHash == hash)
            return int32_t(i);
    }
    // The random number is drawn only on a miss. An empty catalogue gives -1 even when a random
    // entry is asked for, so callers must be ready for it.
    if (randomWhenMissing && !catalogue.empty())
        return kxRand() % int32_t(catalogue.size());
    return -1;
}

int32_t FindVehicleByName(const kxString& name, bool randomWhenMissing)
{
    return FindVehicleIndex(HashVehicleName(name), randomWhenMissing);
}
