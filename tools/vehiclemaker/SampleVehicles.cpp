#include "tools/vehiclemaker/SampleVehicles.h"

#include "engine/files/Stream.h"
#include "tools/soundmaker/SoundWriters.h"
#include "tools/texturemaker/TextureWriter.h"
#include "tools/vehiclemaker/VehicleWriter.h"
#include "vehicles/CameraFile.h"

#include <algorithm>
#include <cmath>

namespace vehiclemaker
{
namespace
{
constexpr float kRpmPerRadianPerSecond = 60.0f / (2.0f * 3.14159265f);

// A torque curve per 500 rpm: rising to its peak and cut to 0 at the rev limit.
std::vector<float> TorqueCurve(float peak, int32_t limitEntry)
{
    std::vector<float> curve;
    for (int32_t i = 0; i <= limitEntry; ++i)
    {
        const float x = float(i) / float(limitEntry);
        curve.push_back(i == limitEntry ? 0.0f : peak * (0.45f + 0.55f * (1.0f - (x - 0.6f) * (x - 0.6f) / 0.36f)));
    }
    return curve;
}

kxVehicleNumbers BaseNumbers()
{
    kxVehicleNumbers n;
    n.forwardGearCount = 5;
    n.differentialRatio = 3.5f;
    n.transmissionEfficiency = 0.8f;
    n.torqueScale = 1.0f;
    n.rollFriction = 2.0f;
    n.rotationalFriction = 2.0f;
    n.brakePower = 1.0f;
    n.suspensionErp = 0.4f;
    n.suspensionCfm = 0.001f;
    n.steeringAngle = 0.6f;
    n.engine1PitchRpm = 6000.0f;
    n.engine2PitchRpm = 6000.0f;
    n.engine2MinRpm = 3000.0f;
    n.engine2MaxRpm = 6000.0f;
    n.engine2MinVolume = 0.0f;
    n.engine2MaxVolume = 1.0f;
    n.collisionErp = 0.2f;
    n.collisionCfm = 0.001f;
    n.vehicleClass = 1;
    n.trafficMultiplier = 2;
    n.parkedMultiplier = 1;
    return n;
}

// The torque of the curve at the rpm, interpolated between its 500-rpm entries.
float TorqueAt(const kxVehicleNumbers& n, float rpm)
{
    const int32_t last = int32_t(n.torqueCurve.size()) - 1;
    const int32_t i = std::clamp(int32_t(rpm * 0.002f), 0, last);
    const int32_t j = std::min(i + 1, last);
    const float f = std::clamp((rpm - 500.0f * float(i)) * 0.002f, 0.0f, 1.0f);
    return n.torqueScale * (n.torqueCurve[size_t(i)] + f * (n.torqueCurve[size_t(j)] - n.torqueCurve[size_t(i)]));
}

// The drive force at full throttle and the speed (units per second) in the gear that gives the
// most, as the automatic gearbox chooses it.
float DriveForce(const kxVehicleNumbers& n, float wheelRadius, float speed)
{
    float best = 0.0f;
    for (int32_t gear = 1; gear <= n.forwardGearCount; ++gear)
    {
        const float ratio = n.gearRatios[size_t(gear + 1)];
        const float rpm = speed / wheelRadius * ratio * n.differentialRatio * kRpmPerRadianPerSecond;
        const float force =
            4.0f * ratio * n.transmissionEfficiency * n.differentialRatio * TorqueAt(n, rpm) / wheelRadius * 35.0f;
        best = std::max(best, force);
    }
    return best;
}

// The aero friction that makes the drive force equal the drag at the speed.
float AeroFrictionFor(const kxVehicleNumbers& n, float wheelRadius, float speed)
{
    return (DriveForce(n, wheelRadius, speed) - n.rollFriction * speed) / (speed * speed);
}

// Gear ratios that put the top speed at 6500 rpm in the top gear, each lower gear 1.3 times
// the next: at the top speed every lower gear is past the rev limit, so the car shifts up
// through all of them.
std::vector<float> GearRatios(const kxVehicleNumbers& n, float wheelRadius, float topSpeed)
{
    const float top = 6500.0f / (topSpeed / wheelRadius * n.differentialRatio * kRpmPerRadianPerSecond);
    std::vector<float> ratios = {-3.0f, 0.0f};
    for (int32_t gear = 1; gear <= n.forwardGearCount; ++gear)
        ratios.push_back(top * std::pow(1.3f, float(n.forwardGearCount - gear)));
    return ratios;
}

SampleVehicle MakeCar(const char* name, float mass, float peakTorque, float topSpeedKmh, int32_t textKey,
                      float wheelRadius = 3.5f)
{
    SampleVehicle vehicle;
    vehicle.name = name;
    vehicle.wheelRadius = wheelRadius;
    kxVehicleNumbers n = BaseNumbers();
    n.textKey = textKey;
    n.mass = mass;
    n.weight = mass;
    n.torqueCurve = TorqueCurve(peakTorque, 15);
    n.topSpeed = topSpeedKmh;
    n.gearRatios = GearRatios(n, wheelRadius, topSpeedKmh / 0.36f);
    n.aeroFriction = AeroFrictionFor(n, wheelRadius, topSpeedKmh / 0.36f);
    n.accelTime100 = 3000.0f / peakTorque * mass / 1200.0f;
    n.accelTime160 = n.accelTime100 * 2.4f;
    vehicle.numbers = n;
    return vehicle;
}

// --- Meshes ---

struct Shape
{
    kxVector3 bodyHalf;   // the CAR box
    float bodyLow = 0.0f; // its floor
    float wheelX = 0.0f, wheelZ = 0.0f, wheelRadius = 3.5f, wheelY = 4.5f;
};

Shape ShapeOf(const SampleVehicle& vehicle)
{
    Shape shape;
    shape.wheelRadius = vehicle.wheelRadius;
    shape.wheelY = vehicle.wheelRadius + 1.0f;
    if (vehicle.twoWheeler)
    {
        shape.bodyHalf = {2.0f, 4.0f, 9.0f};
        shape.wheelX = 0.5f;
        shape.wheelZ = 7.0f;
    }
    else
    {
        shape.bodyHalf = {8.0f, 5.0f, 20.0f};
        shape.wheelX = 7.0f;
        shape.wheelZ = 13.0f;
    }
    shape.bodyLow = shape.wheelY;
    return shape;
}

std::vector<NamedBox> ChassisBoxes(const Shape& s, bool damaged)
{
    const float squash = damaged ? 0.8f : 1.0f;
    const kxVector3 half(s.bodyHalf.x, s.bodyHalf.y * squash, s.bodyHalf.z);
    std::vector<NamedBox> boxes = {{"CAR_Body", {0.0f, s.bodyLow + half.y, 0.0f}, half}};
    const kxVector3 wheelHalf(s.wheelRadius * 0.3f, s.wheelRadius, s.wheelRadius);
    const float x[4] = {-s.wheelX, s.wheelX, -s.wheelX, s.wheelX};
    const float z[4] = {-s.wheelZ, -s.wheelZ, s.wheelZ, s.wheelZ};
    for (int i = 0; i < 4; ++i)
        boxes.push_back({"WHEEL_" + std::to_string(i + 1), {x[i], s.wheelY, z[i]}, wheelHalf});
    const float top = s.bodyLow + 2.0f * half.y;
    // Doors hang on their front edges, the bonnet on its rear edge and the boot lid on its front
    // edge, so that they swing and flap open as hinged parts do.
    const kxVector3 door(0.2f, half.y * 0.6f, 5.0f);
    const kxVector3 frontEdge(0.0f, 0.0f, -door.z);
    boxes.push_back({"DAMAGE_DOOR_L", {-half.x - 0.2f, s.bodyLow + half.y, -2.0f}, door, frontEdge});
    boxes.push_back({"DAMAGE_DOOR_R", {half.x + 0.2f, s.bodyLow + half.y, -2.0f}, door, frontEdge});
    const kxVector3 lid(half.x * 0.8f, 0.2f, half.z * 0.25f);
    boxes.push_back({"DAMAGE_BONNET", {0.0f, top + 0.2f, -half.z * 0.7f}, lid, {0.0f, 0.0f, lid.z}});
    boxes.push_back({"DAMAGE_BOOT", {0.0f, top + 0.2f, half.z * 0.7f}, lid, {0.0f, 0.0f, -lid.z}});
    return boxes;
}

std::vector<NamedPoint> ChassisPoints(const Shape& s, bool police, bool twoWheeler)
{
    const float front = -s.bodyHalf.z, rear = s.bodyHalf.z;
    const float mid = s.bodyLow + s.bodyHalf.y;
    const float top = s.bodyLow + 2.0f * s.bodyHalf.y;
    const float side = s.bodyHalf.x * 0.7f;
    std::vector<NamedPoint> points = {
        {"HEADLIGHT_L", {-side, mid, front}, {-side, mid, front - 1.0f}},
        {"HEADLIGHT_R", {side, mid, front}, {side, mid, front - 1.0f}},
        {"BRAKELIGHT_L", {-side, mid, rear}, {-side, mid, rear + 1.0f}},
        {"BRAKELIGHT_R", {side, mid, rear}, {side, mid, rear + 1.0f}},
        {"REARLIGHT_1", {0.0f, mid, rear}, {0.0f, mid, rear + 1.0f}},
        {"ROCKET_1", {-side, top, 0.0f}, {-side, top, -1.0f}},
        {"ROCKET_2", {0.0f, top, 0.0f}, {0.0f, top, -1.0f}},
        {"ROCKET_3", {side, top, 0.0f}, {side, top, -1.0f}},
        {"MISSILE", {0.0f, top + 1.0f, 0.0f}, {0.0f, top + 1.1f, -1.0f}},
        // The minigun rises from inside the roof to above it.
        {"CHAINGUN", {0.0f, top - 2.0f, -2.0f}, {0.0f, top + 2.0f, -2.0f}},
        {"FLAMER_L", {-side, mid, front}, {-side, mid, front - 1.0f}},
        {"FLAMER_R", {side, mid, front}, {side, mid, front - 1.0f}},
        {"MINE", {0.0f, mid, rear + 3.0f}, {0.0f, mid, rear + 4.0f}},
        {"TRAIL_L", {-side, mid, rear}, {-side, mid, rear + 1.0f}},
        {"TRAIL_R", {side, mid, rear}, {side, mid, rear + 1.0f}},
    };
    // The rider's seat: on top of a two-wheeler, low inside a car, whose body hides its driver: the
    // figure's head (half its height above the seat) stays a unit under the roof.
    const float seat = twoWheeler ? top : s.bodyLow;
    points.push_back({"DRIVER", {0.0f, seat, 2.0f}, {0.0f, seat, 1.0f}});
    if (police)
    {
        points.push_back({"COP_RED", {-2.0f, top + 1.0f, 0.0f}, {-2.0f, top + 2.0f, 0.0f}});
        points.push_back({"COP_BLUE", {2.0f, top + 1.0f, 0.0f}, {2.0f, top + 2.0f, 0.0f}});
    }
    return points;
}

std::vector<uint8_t> MeshBytes(const meshmaker::MeshFile& mesh)
{
    return meshmaker::MakeMeshFile(mesh);
}

// Boxes in the weapons' blue, but for the parts named in glowing: those draw added with the glow
// texture and show only as far as the game's "AlphaFader" lets them (a muzzle flash while the
// gun fires, a rocket's exhaust in flight).
std::vector<uint8_t> GlowingBoxesBytes(const std::vector<NamedBox>& boxes, const std::vector<std::string>& glowing,
                                       const std::string& texture, const std::string& glowTexture)
{
    meshmaker::MeshFile mesh = MakeBoxesMesh(boxes, {}, "kxMesh.KXS", texture);
    meshmaker::MeshMaterial glow;
    glow.shader = "kxMesh_Glow.KXS";
    glow.parameters.push_back({"DiffuseMap", 1, glowTexture, {}});
    mesh.materials.push_back(glow);
    for (meshmaker::MeshPart& part : mesh.parts)
        if (std::find(glowing.begin(), glowing.end(), part.name) != glowing.end())
            for (meshmaker::MeshBatch& batch : part.batches)
                batch.material = 1;
    return MeshBytes(mesh);
}

std::vector<uint8_t> Tone(float seconds, float frequency, float amplitude)
{
    return soundmaker::WavFileBytes(
        1, 22050, 16, soundmaker::PcmBytes(soundmaker::SineTone(1, 22050, seconds, frequency, amplitude)));
}

// The four camera setups, in the vehicle's own frame (front along -Z): a chase and a far chase
// behind and above, then two views from the vehicle itself that do not show it: over the front
// of the roof, and from the rider's or driver's eyes. The eyes stay clear of everything drawn on
// the vehicle: a rider sits on a two-wheeler, so the eyes are above its top (and its rocket
// pods); a driver sits under the roof that carries them.
kxCamMode CameraSetup(const Shape& s, bool twoWheeler, int32_t mode)
{
    const float top = s.bodyLow + 2.0f * s.bodyHalf.y;
    const float front = -s.bodyHalf.z;
    const kxVector3 offsets[4] = {{0.0f, 25.0f, 60.0f},
                                  {0.0f, 40.0f, 110.0f},
                                  {0.0f, top + 5.0f, front},
                                  {0.0f, twoWheeler ? top + 8.0f : top - 2.5f, 2.0f}};
    kxCamMode setup;
    setup.offset = offsets[mode];
    setup.lookAt = {0.0f, 8.0f, -40.0f};
    setup.fieldOfView = 1.1f;
    setup.showTarget = mode < 2 ? 1 : 0;
    setup.rigid = mode < 2 ? 0 : 1;
    return setup;
}

std::vector<uint8_t> CameraBytes(const kxCamMode& setup)
{
    kxMemoryWriteStream stream;
    WriteCameraFile(stream, setup);
    return stream.Bytes();
}

// The second colour: another paint with a light stripe down the middle of every face (over
// the roof and bonnet from front to back), so that it tells itself from the first at a glance.
TextureWriterImage StripedImage(uint32_t paint, uint32_t stripe)
{
    TextureWriterImage image = SolidImage(16, 16, paint);
    const TextureWriterImage light = SolidImage(1, 1, stripe);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 6; x < 10; ++x)
            std::copy(light.bgra.begin(), light.bgra.end(), image.bgra.begin() + (y * 16 + x) * 4);
    return image;
}

// The paints: the body's material names "Paint.KXT", and the mesh reader takes the colour skin's
// own "Paint_C<n>.KXT" in its place (the skin "C<n>.KXT" gives the suffix "_C<n>").
void AddVehicle(std::map<std::string, std::vector<uint8_t>>& files, const SampleVehicle& vehicle, uint32_t colour,
                uint32_t secondColour)
{
    const std::string folder = "Vehicles/" + vehicle.name + "/";
    files["Vehicles/" + vehicle.name + ".KXC"] = MakeVehicleFile(vehicle.numbers);
    const Shape shape = ShapeOf(vehicle);
    const std::vector<NamedPoint> points = ChassisPoints(shape, vehicle.police, vehicle.twoWheeler);
    const std::string skin = "Vehicles\\" + vehicle.name + "\\Paint.KXT";
    files[folder + "Chassis1.KXM"] = MeshBytes(MakeBoxesMesh(ChassisBoxes(shape, false), points, "kxMesh.KXS", skin));
    files[folder + "Chassis2.KXM"] = MeshBytes(MakeBoxesMesh(ChassisBoxes(shape, true), points, "kxMesh.KXS", skin));
    files[folder + "LOD1.KXM"] = MeshBytes(MakeBoxesMesh({ChassisBoxes(shape, false)[0]}, {}, "kxMesh.KXS", skin));
    NamedBox wreck = ChassisBoxes(shape, true)[0];
    wreck.centre.y = wreck.halfExtents.y * 0.6f;
    wreck.halfExtents.y *= 0.6f;
    files[folder + "Stuk.KXM"] = MeshBytes(MakeBoxesMesh({wreck}, {}, "kxMesh.KXS", skin));
    const TextureWriterImage first = SolidImage(16, 16, colour);
    const TextureWriterImage second = StripedImage(secondColour, 0xFFF0F0F0u);
    files[folder + "C1.KXT"] = MakeTextureFile(first, TextureWriterOptions{});
    files[folder + "C2.KXT"] = MakeTextureFile(second, TextureWriterOptions{});
    files[folder + "Paint.KXT"] = MakeTextureFile(first, TextureWriterOptions{});
    files[folder + "Paint_C1.KXT"] = MakeTextureFile(first, TextureWriterOptions{});
    files[folder + "Paint_C2.KXT"] = MakeTextureFile(second, TextureWriterOptions{});
    const float pitch = vehicle.twoWheeler ? 1.6f : 1.0f;
    files[folder + "Engine_1.WAV"] = Tone(0.5f, 80.0f * pitch, 0.3f);
    files[folder + "Engine_2.WAV"] = Tone(0.5f, 160.0f * pitch, 0.25f);
    files[folder + "Skid.WAV"] = Tone(0.5f, 1200.0f, 0.15f);
    files[folder + "Gear.WAV"] = Tone(0.1f, 400.0f, 0.2f);
    files[folder + "Horn.wav"] = vehicle.police ? Tone(1.0f, 700.0f, 0.3f) : Tone(0.5f, 440.0f, 0.3f);
    for (int32_t mode = 0; mode < 4; ++mode)
        files[folder + std::to_string(mode + 1) + ".CAM"] = CameraBytes(CameraSetup(shape, vehicle.twoWheeler, mode));
}
} // namespace

std::vector<SampleVehicle> SampleVehicles()
{
    std::vector<SampleVehicle> vehicles;
    SampleVehicle scooter = MakeCar("Scooter1", 150.0f, 60.0f, 90.0f, 200, 3.0f);
    scooter.twoWheeler = true;
    vehicles.push_back(scooter);
    vehicles.push_back(MakeCar("Hatch", 900.0f, 160.0f, 160.0f, 201));
    vehicles.push_back(MakeCar("Muscle", 1600.0f, 420.0f, 220.0f, 202));
    SampleVehicle police = MakeCar("Police", 1400.0f, 330.0f, 200.0f, 203);
    police.police = true;
    vehicles.push_back(police);
    return vehicles;
}

float SampleTopSpeed(const kxVehicleNumbers& n, float wheelRadius)
{
    float low = 1.0f, high = 2000.0f;
    for (int i = 0; i < 60; ++i)
    {
        const float mid = 0.5f * (low + high);
        if (AeroFrictionFor(n, wheelRadius, mid) > n.aeroFriction)
            low = mid;
        else
            high = mid;
    }
    return low;
}

void AddVehicleSamples(std::map<std::string, std::vector<uint8_t>>& files)
{
    // Each vehicle's two colours: yellow and teal, blue and orange, red and green, white and black.
    const uint32_t colours[4] = {0xFFE0C020u, 0xFF3060D0u, 0xFFC02020u, 0xFFF0F0F0u};
    const uint32_t secondColours[4] = {0xFF1890A0u, 0xFFE07018u, 0xFF2A9A3Au, 0xFF202020u};
    const std::vector<SampleVehicle> vehicles = SampleVehicles();
    for (size_t i = 0; i < vehicles.size(); ++i)
        AddVehicle(files, vehicles[i], colours[i % 4], secondColours[i % 4]);
    // What breaks off a damaged vehicle, whatever its paint: dark scrap.
    files["Models/Damage.KXM"] = MeshBytes(MakeBoxesMesh({{"Debris", {}, {1.0f, 0.3f, 1.5f}}}, {}, "kxMesh.KXS", "Scrap.KXT"));
    files["Textures/Scrap.KXT"] = MakeTextureFile(SolidImage(4, 4, 0xFF3C3E42u), TextureWriterOptions{});
    for (const auto& [name, bytes] : soundmaker::CrashSoundFiles())
        files["Audio/" + name] = bytes;
    AddWeaponSamples(files);
}

void AddWeaponSamples(std::map<std::string, std::vector<uint8_t>>& files)
{
    // Noses along +Z, the axis the launchers and projectiles turn to their flight direction. The
    // weapons are blue whatever colour the car they ride on; their flashes, flames and exhausts
    // glow, tracers are bright, spent cases brass and the explosions' rocks grey stone.
    const std::string texture = "Vehicles\\Hatch\\C1.KXT";
    files["Models/Rocket.KXM"] = GlowingBoxesBytes({{"Body", {0.0f, 0.0f, 0.0f}, {0.6f, 0.6f, 4.0f}},
                                                    {"Nose", {0.0f, 0.0f, 4.5f}, {0.35f, 0.35f, 0.5f}},
                                                    {"Exhaust", {0.0f, 0.0f, -5.5f}, {0.7f, 0.7f, 1.5f}}},
                                                   {"Exhaust"}, texture, "Fire.KXT");
    files["Models/HMissile.KXM"] = GlowingBoxesBytes({{"Body", {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 6.0f}},
                                                      {"Fins", {0.0f, 0.0f, -5.0f}, {2.5f, 0.2f, 1.0f}},
                                                      {"Nose", {0.0f, 0.0f, 6.8f}, {0.6f, 0.6f, 0.8f}},
                                                      {"Exhaust", {0.0f, 0.0f, -8.0f}, {1.1f, 1.1f, 2.0f}}},
                                                     {"Exhaust"}, texture, "Fire.KXT");
    // A flat square ring of unit radius; the explosion scales it out horizontally and draws it ten
    // times over, each fainter as the blast grows: a ring of dust.
    meshmaker::MeshFile shockwave = MakeBoxesMesh({{"North", {0.0f, 0.0f, 0.9f}, {1.0f, 0.05f, 0.1f}},
                                                   {"South", {0.0f, 0.0f, -0.9f}, {1.0f, 0.05f, 0.1f}},
                                                   {"East", {0.9f, 0.0f, 0.0f}, {0.1f, 0.05f, 0.8f}},
                                                   {"West", {-0.9f, 0.0f, 0.0f}, {0.1f, 0.05f, 0.8f}}},
                                                  {}, "kxMesh_Fade.KXS", "Dust.KXT");
    files["Models/Shockwave.KXM"] = MeshBytes(shockwave);
    files["Textures/Dust.KXT"] = MakeTextureFile(SolidImage(4, 4, 0x40C8C0B4u), TextureWriterOptions{});
    // The minigun: a body and the barrels that turn about the gun's axis (+Z), with the muzzle
    // flash in front of them.
    files["Models/Chaingun.KXM"] = GlowingBoxesBytes({{"body", {0.0f, 0.0f, 1.0f}, {1.5f, 1.5f, 2.0f}},
                                                      {"vulcan_rotate", {0.0f, 0.0f, -2.5f}, {0.8f, 0.8f, 2.5f}},
                                                      {"vulcan_flame", {0.0f, 0.0f, -6.0f}, {1.2f, 1.2f, 0.8f}}},
                                                     {"vulcan_flame"}, texture, "Halo02.KXT");
    // One flame blade of the flamer, along +Z.
    files["Models/FireBlade.KXM"] =
        GlowingBoxesBytes({{"Blade", {0.0f, 0.0f, 2.0f}, {1.5f, 1.5f, 2.0f}}}, {"Blade"}, texture, "Fire.KXT");
    // A gunman's muzzle flash, pointing along +Z from the gun's muzzle: a bright core in a wider
    // glow, shown only while he fires.
    files["Models/PlayerFlame.KXM"] = GlowingBoxesBytes(
        {{"Core", {0.0f, 0.0f, 1.2f}, {0.25f, 0.25f, 1.2f}}, {"Glow", {0.0f, 0.0f, 0.8f}, {0.6f, 0.6f, 0.6f}}},
        {"Core", "Glow"}, texture, "Halo02.KXT");
    files["Models/Mine.KXM"] =
        MeshBytes(MakeBoxesMesh({{"Mine", {0.0f, 0.0f, 0.0f}, {1.2f, 0.5f, 1.2f}}}, {}, "kxMesh.KXS", texture));
    files["Models/Grenade.KXM"] =
        MeshBytes(MakeBoxesMesh({{"Grenade", {0.0f, 0.0f, 0.0f}, {0.8f, 0.8f, 1.2f}}}, {}, "kxMesh.KXS", texture));
    // A thin bright streak along +Z, and the brass of a spent case.
    files["Models/Bullet_Trail.KXM"] =
        MeshBytes(MakeBoxesMesh({{"Trail", {0.0f, 0.0f, 0.0f}, {0.1f, 0.1f, 20.0f}}}, {}, "kxMesh.KXS", "Tracer.KXT"));
    files["Textures/Tracer.KXT"] = MakeTextureFile(SolidImage(4, 4, 0xFFFFF0A0u), TextureWriterOptions{});
    files["Models/Shell.KXM"] =
        MeshBytes(MakeBoxesMesh({{"Shell", {0.0f, 0.0f, 0.0f}, {0.15f, 0.15f, 0.4f}}}, {}, "kxMesh.KXS", "Brass.KXT"));
    files["Textures/Brass.KXT"] = MakeTextureFile(SolidImage(4, 4, 0xFFC89A40u), TextureWriterOptions{});
    // Three rocks of the explosions' debris.
    const std::string stone = "Stone.KXT";
    files["Textures/Stone.KXT"] =
        MakeTextureFile(CheckerImage(16, 16, 4, 0xFF8A8680u, 0xFF6E6A66u), TextureWriterOptions{});
    files["Models/Debris1.kxm"] =
        MeshBytes(MakeBoxesMesh({{"Rock", {0.0f, 0.0f, 0.0f}, {1.0f, 0.7f, 0.8f}}}, {}, "kxMesh.KXS", stone));
    files["Models/Debris2.kxm"] =
        MeshBytes(MakeBoxesMesh({{"Rock", {0.0f, 0.0f, 0.0f}, {0.6f, 0.9f, 0.5f}}}, {}, "kxMesh.KXS", stone));
    files["Models/Debris3.kxm"] =
        MeshBytes(MakeBoxesMesh({{"Rock", {0.0f, 0.0f, 0.0f}, {1.4f, 0.4f, 1.1f}}}, {}, "kxMesh.KXS", stone));
    for (const auto& [name, bytes] : soundmaker::WeaponSoundFiles())
        files["Audio/" + name] = bytes;
    for (const auto& [name, bytes] : soundmaker::PickupSoundFiles())
        files["Audio/" + name] = bytes;
}

bool WriteVehicleSamples(const std::string& folder)
{
    std::map<std::string, std::vector<uint8_t>> files;
    AddVehicleSamples(files);
    return soundmaker::WriteFilesInto(folder, files);
}

} // namespace vehiclemaker
