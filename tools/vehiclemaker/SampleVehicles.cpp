#include "tools/vehiclemaker/SampleVehicles.h"

#include "engine/files/Stream.h"
#include "tools/soundmaker/SoundWriters.h"
#include "tools/texturemaker/TextureWriter.h"
#include "tools/vehiclemaker/VehicleWriter.h"
#include "vehicles/CameraFile.h"
#include "vehicles/Car.h"

#include <algorithm>
#include <cmath>

namespace vehiclemaker
{
namespace
{
constexpr float kRpmPerRadianPerSecond = 60.0f / (2.0f * 3.14159265f);
// How far a car's seat point (the driver's pelvis) stands over the bottom of its body.
constexpr float kCarSeatOverFloor = 1.5f;
// The deceleration (units per second squared) a full brake pedal gives, whatever the vehicle's
// mass: the game pushes the brake as a force, so a vehicle's power goes with its mass, the light
// scooter's too. About 1.3 times the town's gravity (147 units per second squared): a tap of a
// fifth of a second at 100 km/h takes about 13 km/h off, a stop from there takes about a second
// and a half, and off the throttle (an eighth of the brake) a car rolls on.
constexpr float kBrakeDeceleration = 190.0f;
// The scooter's, a little gentler: about 1.15 times the town's gravity.
constexpr float kScooterBrakeDeceleration = 170.0f;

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
// through all of them. Reverse is as short as first gear: a car backs off a wall as briskly as it
// pulls away.
std::vector<float> GearRatios(const kxVehicleNumbers& n, float wheelRadius, float topSpeed)
{
    const float top = 6500.0f / (topSpeed / wheelRadius * n.differentialRatio * kRpmPerRadianPerSecond);
    const float first = top * std::pow(1.3f, float(n.forwardGearCount - 1));
    std::vector<float> ratios = {-first, 0.0f};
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
    n.brakePower = kBrakeDeceleration * mass / kxCar::kBrakeForce;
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

// The CAR parts fill the box the game collides the vehicle with: a car's lower body up to its
// waist and the narrower cabin on it up to the roof; a two-wheeler's seat, floorboard and front
// shield. The other parts (glass, lamps, bumpers, tyres) sit on them in their own finishes.
struct Shape
{
    kxVector3 bodyHalf;   // the box of the CAR parts
    float bodyLow = 0.0f; // its floor
    float wheelX = 0.0f, wheelZ = 0.0f, wheelRadius = 3.5f, wheelY = 4.5f;
    float waist = 0.0f; // the top of a car's lower body, where its cabin starts
    float cabinFront = 0.0f, cabinRear = 0.0f;
    float lampY = 0.0f; // the height of the lamps and the markers that light from them
    bool twoWheeler = false, police = false;

    float Top() const { return bodyLow + 2.0f * bodyHalf.y; }
};

Shape ShapeOf(const SampleVehicle& vehicle)
{
    Shape shape;
    shape.wheelRadius = vehicle.wheelRadius;
    shape.wheelY = vehicle.wheelRadius + 1.0f;
    shape.twoWheeler = vehicle.twoWheeler;
    shape.police = vehicle.police;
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
    shape.waist = shape.bodyLow + 1.1f * shape.bodyHalf.y;
    shape.cabinFront = vehicle.cabinFront;
    shape.cabinRear = vehicle.cabinRear;
    shape.lampY = vehicle.twoWheeler ? shape.bodyLow + 5.0f : shape.bodyLow + 0.65f * (shape.waist - shape.bodyLow);
    return shape;
}

// A box given by its low and high corners.
NamedBox Span(const std::string& name, const kxVector3& low, const kxVector3& high, const kxVector3& pivot = {})
{
    return {name, (low + high) * 0.5f, (high - low) * 0.5f, pivot};
}

// The wheels, and the lamps and bumpers at both ends of a body whose ends are at -end and end.
void AddRunningGear(std::vector<NamedBox>& boxes, const Shape& s, float halfWidth, float end)
{
    const kxVector3 wheelHalf(s.wheelRadius * 0.3f, s.wheelRadius, s.wheelRadius);
    const float x[4] = {-s.wheelX, s.wheelX, -s.wheelX, s.wheelX};
    const float z[4] = {-s.wheelZ, -s.wheelZ, s.wheelZ, s.wheelZ};
    for (int i = 0; i < 4; ++i)
        boxes.push_back({"WHEEL_" + std::to_string(i + 1), {x[i], s.wheelY, z[i]}, wheelHalf});
    const float side = s.twoWheeler ? 0.0f : s.bodyHalf.x * 0.7f;
    const kxVector3 lamp(s.twoWheeler ? 1.2f : 1.6f, 0.8f, 0.2f);
    for (const float x : s.twoWheeler ? std::vector<float>{0.0f} : std::vector<float>{-side, side})
    {
        const std::string hand = x < 0.0f ? "_L" : x > 0.0f ? "_R" : "";
        boxes.push_back({"Lamp" + hand, {x, s.lampY, -end - 0.15f}, lamp});
        boxes.push_back({"TailLamp" + hand, {x, s.lampY, end + 0.15f}, lamp});
    }
    if (s.twoWheeler)
        return;
    const kxVector3 bumper(halfWidth + 0.2f, 0.8f, 0.4f);
    boxes.push_back({"Bumper_F", {0.0f, s.bodyLow + 0.8f, -end - 0.3f}, bumper});
    boxes.push_back({"Bumper_R", {0.0f, s.bodyLow + 0.8f, end + 0.3f}, bumper});
}

// A car: the lower body, the cabin with its windscreen, side and rear windows, and the hinged
// panels that swing and flap open when it is damaged: the doors on their front edges under the
// cabin, the bonnet on its rear edge before it and the boot lid on its front edge behind it. A
// damaged car's roof is pushed in.
std::vector<NamedBox> CarBoxes(const Shape& s, bool damaged)
{
    const kxVector3 half = s.bodyHalf;
    const float roof = damaged ? s.waist + 0.6f * (s.Top() - s.waist) : s.Top();
    const float cabinHalfX = half.x - 1.5f;
    std::vector<NamedBox> boxes = {
        Span("CAR_Body", {-half.x, s.bodyLow, -half.z}, {half.x, s.waist, half.z}),
        Span("CAR_Cabin", {-cabinHalfX, s.waist, s.cabinFront}, {cabinHalfX, roof, s.cabinRear}),
    };
    // The windows stand a little proud of the cabin's faces, a pillar's width in from its edges.
    const float glassLow = s.waist + 0.8f, glassHigh = roof - 0.6f;
    boxes.push_back(Span("Glass_Front", {-cabinHalfX + 0.8f, glassLow, s.cabinFront - 0.3f},
                         {cabinHalfX - 0.8f, glassHigh, s.cabinFront + 0.1f}));
    boxes.push_back(Span("Glass_Rear", {-cabinHalfX + 0.8f, glassLow, s.cabinRear - 0.1f},
                         {cabinHalfX - 0.8f, glassHigh, s.cabinRear + 0.3f}));
    for (const float side : {-1.0f, 1.0f})
        boxes.push_back(Span(side < 0.0f ? "Glass_L" : "Glass_R",
                             {side * cabinHalfX - 0.3f, glassLow, s.cabinFront + 1.2f},
                             {side * cabinHalfX + 0.3f, glassHigh, s.cabinRear - 1.2f}));
    AddRunningGear(boxes, s, half.x, half.z);

    const float doorHeight = 0.7f * (s.waist - s.bodyLow);
    const kxVector3 door(0.2f, doorHeight * 0.5f, 5.0f);
    const float doorZ = s.cabinFront + 1.0f + door.z;
    const kxVector3 frontEdge(0.0f, 0.0f, -door.z);
    boxes.push_back({"DAMAGE_DOOR_L", {-half.x - 0.2f, s.waist - door.y - 0.5f, doorZ}, door, frontEdge});
    boxes.push_back({"DAMAGE_DOOR_R", {half.x + 0.2f, s.waist - door.y - 0.5f, doorZ}, door, frontEdge});
    const float lidY = s.waist + 0.2f;
    const float bonnet = 0.45f * (s.cabinFront + half.z), boot = 0.45f * (half.z - s.cabinRear);
    boxes.push_back({"DAMAGE_BONNET",
                     {0.0f, lidY, 0.5f * (s.cabinFront - half.z)},
                     {half.x * 0.8f, 0.2f, bonnet},
                     {0.0f, 0.0f, bonnet}});
    boxes.push_back(
        {"DAMAGE_BOOT", {0.0f, lidY, 0.5f * (s.cabinRear + half.z)}, {half.x * 0.8f, 0.2f, boot}, {0.0f, 0.0f, -boot}});
    if (s.police)
    {
        // The light bar over the COP_RED and COP_BLUE markers.
        boxes.push_back(Span("LightBar_Red", {-3.5f, roof, -1.0f}, {0.0f, roof + 1.0f, 1.0f}));
        boxes.push_back(Span("LightBar_Blue", {0.0f, roof, -1.0f}, {3.5f, roof + 1.0f, 1.0f}));
    }
    return boxes;
}

// A two-wheeler: the body over the rear wheel with the saddle on it, as high as the rider sits,
// the floorboard, and the leg shield at the front with the handlebar over it; its side panels
// flap open when damaged.
std::vector<NamedBox> ScooterBoxes(const Shape& s, bool damaged)
{
    const kxVector3 half = s.bodyHalf;
    const float top = s.Top();
    const float seatFront = -1.0f, shieldBack = -half.z + 3.0f;
    const float shieldTop = top - (damaged ? 2.0f : 1.0f);
    std::vector<NamedBox> boxes = {
        Span("CAR_Seat", {-half.x, s.bodyLow, seatFront}, {half.x, top - 1.5f, half.z}),
        Span("CAR_Saddle", {-half.x + 0.4f, top - 1.5f, seatFront + 0.5f}, {half.x - 0.4f, top, half.z - 2.0f}),
        Span("CAR_Floor", {-half.x + 0.2f, s.bodyLow, shieldBack}, {half.x - 0.2f, s.bodyLow + 2.0f, seatFront}),
        Span("CAR_Shield", {-half.x, s.bodyLow, -half.z}, {half.x, shieldTop, shieldBack}),
        Span("Stem", {-0.4f, shieldTop, -half.z + 1.1f}, {0.4f, top + 1.8f, -half.z + 1.9f}),
        Span("Handlebar", {-3.5f, top + 1.8f, -half.z + 1.1f}, {3.5f, top + 2.6f, -half.z + 1.9f}),
    };
    AddRunningGear(boxes, s, half.x, half.z);
    const kxVector3 panel(0.2f, 2.0f, 0.5f * (half.z - seatFront) - 0.5f);
    const float panelZ = 0.5f * (seatFront + half.z);
    boxes.push_back({"DAMAGE_PANEL_L", {-half.x - 0.2f, s.bodyLow + 3.0f, panelZ}, panel, {0.0f, 0.0f, -panel.z}});
    boxes.push_back({"DAMAGE_PANEL_R", {half.x + 0.2f, s.bodyLow + 3.0f, panelZ}, panel, {0.0f, 0.0f, -panel.z}});
    return boxes;
}

std::vector<NamedBox> ChassisBoxes(const Shape& s, bool damaged)
{
    return s.twoWheeler ? ScooterBoxes(s, damaged) : CarBoxes(s, damaged);
}

std::vector<NamedPoint> ChassisPoints(const Shape& s)
{
    const float front = -s.bodyHalf.z, rear = s.bodyHalf.z;
    const float mid = s.bodyLow + s.bodyHalf.y;
    const float top = s.Top();
    const float side = s.bodyHalf.x * 0.7f;
    const float lamp = s.lampY;
    // A car's minigun rises from under its bonnet and windscreen, in front of the driver's eyes,
    // to above the roof.
    const float stowed = s.waist - 2.0f;
    std::vector<NamedPoint> points = {
        {"HEADLIGHT_L", {-side, lamp, front}, {-side, lamp, front - 1.0f}},
        {"HEADLIGHT_R", {side, lamp, front}, {side, lamp, front - 1.0f}},
        {"BRAKELIGHT_L", {-side, lamp, rear}, {-side, lamp, rear + 1.0f}},
        {"BRAKELIGHT_R", {side, lamp, rear}, {side, lamp, rear + 1.0f}},
        {"REARLIGHT_1", {0.0f, lamp, rear}, {0.0f, lamp, rear + 1.0f}},
        {"FLAMER_L", {-side, lamp, front}, {-side, lamp, front - 1.0f}},
        {"FLAMER_R", {side, lamp, front}, {side, lamp, front - 1.0f}},
        {"MINE", {0.0f, mid, rear + 3.0f}, {0.0f, mid, rear + 4.0f}},
        {"TRAIL_L", {-side, lamp, rear}, {-side, lamp, rear + 1.0f}},
        {"TRAIL_R", {side, lamp, rear}, {side, lamp, rear + 1.0f}},
    };
    if (s.twoWheeler)
    {
        // The pods sit on the saddle under the rider's thighs, where they show at his sides; the
        // missile rides on the right (-X) and the minigun rises on the left (+X) from beside the
        // body, clear of him (in the middle he hid both).
        const float flank = s.bodyHalf.x + 1.2f;
        points.push_back({"ROCKET_1", {-side, top, 0.0f}, {-side, top, -1.0f}});
        points.push_back({"ROCKET_2", {0.0f, top, 0.0f}, {0.0f, top, -1.0f}});
        points.push_back({"ROCKET_3", {side, top, 0.0f}, {side, top, -1.0f}});
        points.push_back({"MISSILE", {-flank - 1.3f, top + 1.0f, 1.0f}, {-flank - 1.3f, top + 1.1f, 0.0f}});
        points.push_back({"CHAINGUN", {flank + 1.0f, top - 3.0f, -1.0f}, {flank + 1.0f, top + 1.5f, -1.0f}});
    }
    else
    {
        // On a car's roof: the pods sit on it, the missile above them.
        points.push_back({"ROCKET_1", {-side, top + 0.6f, 0.0f}, {-side, top + 0.6f, -1.0f}});
        points.push_back({"ROCKET_2", {0.0f, top + 0.6f, 0.0f}, {0.0f, top + 0.6f, -1.0f}});
        points.push_back({"ROCKET_3", {side, top + 0.6f, 0.0f}, {side, top + 0.6f, -1.0f}});
        points.push_back({"MISSILE", {0.0f, top + 2.2f, 0.0f}, {0.0f, top + 2.3f, -1.0f}});
        points.push_back({"CHAINGUN", {0.0f, stowed, -2.0f}, {0.0f, top + 2.0f, -2.0f}});
    }
    // The rider's seat: on top of a two-wheeler; low inside a car, a little over its floor, whose
    // body hides its driver: in the car pose his head stays under the roof and his feet over
    // the floor.
    const float seat = s.twoWheeler ? top : s.bodyLow + kCarSeatOverFloor;
    points.push_back({"DRIVER", {0.0f, seat, 2.0f}, {0.0f, seat, 1.0f}});
    if (s.police)
    {
        points.push_back({"COP_RED", {-2.0f, top + 1.0f, 0.0f}, {-2.0f, top + 2.0f, 0.0f}});
        points.push_back({"COP_BLUE", {2.0f, top + 1.0f, 0.0f}, {2.0f, top + 2.0f, 0.0f}});
    }
    return points;
}

// The finishes of the parts that are not paint, by the start of their names; each is a texture
// under "Textures" (see AddFinishTextures).
struct Finish
{
    const char* part;
    const char* texture;
};
constexpr Finish kFinishes[] = {
    {"Glass", "CarGlass.KXT"},        {"WHEEL_", "CarTyre.KXT"},    {"TailLamp", "CarTailLamp.KXT"},
    {"Lamp", "CarLamp.KXT"},          {"Bumper", "CarTrim.KXT"},    {"Stem", "CarTrim.KXT"},
    {"CAR_Saddle", "CarTrim.KXT"},    {"Handlebar", "CarTrim.KXT"}, {"LightBar_Red", "CopRed.KXT"},
    {"LightBar_Blue", "CopBlue.KXT"},
};

// The boxes in the skin's paint, but for the parts with a finish of their own, which draw with
// the same shader and their finish's texture.
meshmaker::MeshFile PaintedMesh(const std::vector<NamedBox>& boxes, const std::vector<NamedPoint>& points,
                                const std::string& skin)
{
    meshmaker::MeshFile mesh = MakeBoxesMesh(boxes, points, "kxMesh.KXS", skin);
    for (meshmaker::MeshPart& part : mesh.parts)
    {
        const Finish* finish = std::find_if(std::begin(kFinishes), std::end(kFinishes),
                                            [&](const Finish& f) { return part.name.rfind(f.part, 0) == 0; });
        if (finish == std::end(kFinishes))
            continue;
        const auto found = std::find_if(mesh.materials.begin(), mesh.materials.end(),
                                        [&](const auto& m) { return m.parameters.front().texture == finish->texture; });
        const int32_t index = int32_t(found - mesh.materials.begin());
        if (found == mesh.materials.end())
        {
            meshmaker::MeshMaterial made;
            made.shader = "kxMesh.KXS";
            made.parameters.push_back({"DiffuseMap", 1, finish->texture, {}});
            mesh.materials.push_back(made);
        }
        for (meshmaker::MeshBatch& batch : part.batches)
            batch.material = index;
    }
    return mesh;
}

// A 16 x 16 picture painted by a function of the pixel's place (ARGB).
template <typename Paint>
TextureWriterImage PaintedImage(Paint paint)
{
    TextureWriterImage image = SolidImage(16, 16, 0);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
        {
            const uint32_t argb = paint(x, y);
            uint8_t* pixel = &image.bgra[size_t((y * 16 + x) * 4)];
            pixel[0] = uint8_t(argb), pixel[1] = uint8_t(argb >> 8), pixel[2] = uint8_t(argb >> 16);
            pixel[3] = uint8_t(argb >> 24);
        }
    return image;
}

void AddFinishTextures(std::map<std::string, std::vector<uint8_t>>& files)
{
    auto add = [&](const char* name, const TextureWriterImage& image) {
        files[std::string("Textures/") + name] = MakeTextureFile(image, TextureWriterOptions{});
    };
    // Smoked glass with a band of sky caught in it.
    add("CarGlass.KXT", PaintedImage([](int32_t, int32_t y) { return y >= 3 && y < 6 ? 0xFF5A6C7Cu : 0xFF222C36u; }));
    // A tyre round a silver hub with a dark cross on it, so that a turning wheel shows it turns.
    add("CarTyre.KXT", PaintedImage([](int32_t x, int32_t y) {
            const float dx = float(x) - 7.5f, dy = float(y) - 7.5f;
            if (dx * dx + dy * dy > 25.0f)
                return 0xFF1A1A1Cu;
            return x == 7 || x == 8 || y == 7 || y == 8 ? 0xFF3A3C40u : 0xFFB4B8BEu;
        }));
    add("CarLamp.KXT", SolidImage(4, 4, 0xFFFFF6D8u));
    add("CarTailLamp.KXT", SolidImage(4, 4, 0xFFD81818u));
    add("CarTrim.KXT", SolidImage(4, 4, 0xFF2A2A2Cu));
    add("CopRed.KXT", SolidImage(4, 4, 0xFFE01010u));
    add("CopBlue.KXT", SolidImage(4, 4, 0xFF1040F0u));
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
    return PaintedImage([&](int32_t x, int32_t) { return x >= 6 && x < 10 ? stripe : paint; });
}

// The paints: the body's material names "Paint.KXT", and the mesh reader takes the colour skin's
// own "Paint_C<n>.KXT" in its place (the skin "C<n>.KXT" gives the suffix "_C<n>").
void AddVehicle(std::map<std::string, std::vector<uint8_t>>& files, const SampleVehicle& vehicle, uint32_t colour,
                uint32_t secondColour)
{
    const std::string folder = "Vehicles/" + vehicle.name + "/";
    files["Vehicles/" + vehicle.name + ".KXC"] = MakeVehicleFile(vehicle.numbers);
    const Shape shape = ShapeOf(vehicle);
    const std::vector<NamedPoint> points = ChassisPoints(shape);
    const std::string skin = "Vehicles\\" + vehicle.name + "\\Paint.KXT";
    const std::vector<NamedBox> intact = ChassisBoxes(shape, false);
    files[folder + "Chassis1.KXM"] = MeshBytes(PaintedMesh(intact, points, skin));
    files[folder + "Chassis2.KXM"] = MeshBytes(PaintedMesh(ChassisBoxes(shape, true), points, skin));
    // Far off: the body's own boxes and its glass, without the small parts.
    std::vector<NamedBox> far;
    std::copy_if(intact.begin(), intact.end(), std::back_inserter(far),
                 [](const NamedBox& box) { return box.name.rfind("CAR", 0) == 0 || box.name.rfind("Glass", 0) == 0; });
    files[folder + "LOD1.KXM"] = MeshBytes(PaintedMesh(far, {}, skin));
    // The wreck: the whole body, burnt down to a slab.
    const float slab = shape.bodyHalf.y * 0.48f;
    const NamedBox wreck{"CAR_Body", {0.0f, slab, 0.0f}, {shape.bodyHalf.x, slab, shape.bodyHalf.z}};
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
    // Classes by speed: the scooter, the small car, the big cars. A mission that races "its class"
    // or "above" it draws the racers' cars by them.
    SampleVehicle scooter = MakeCar("Scooter1", 150.0f, 60.0f, 90.0f, 200, 3.0f);
    scooter.twoWheeler = true;
    // The light scooter keeps its gentler reverse: it backs off briskly as it is, and pushed back
    // as hard as first gear pulls it, it would rear up on its tail.
    scooter.numbers.gearRatios[0] = -3.0f;
    scooter.numbers.brakePower = kScooterBrakeDeceleration * scooter.numbers.mass / kxCar::kBrakeForce;
    scooter.numbers.vehicleClass = 1;
    vehicles.push_back(scooter);
    SampleVehicle hatch = MakeCar("Hatch", 900.0f, 160.0f, 160.0f, 201);
    hatch.cabinFront = -5.0f;
    hatch.cabinRear = 17.0f;
    hatch.numbers.vehicleClass = 2;
    vehicles.push_back(hatch);
    SampleVehicle muscle = MakeCar("Muscle", 1600.0f, 420.0f, 220.0f, 202);
    muscle.cabinFront = -1.0f;
    muscle.cabinRear = 11.0f;
    muscle.numbers.vehicleClass = 3;
    vehicles.push_back(muscle);
    SampleVehicle police = MakeCar("Police", 1400.0f, 330.0f, 200.0f, 203);
    police.police = true;
    police.numbers.vehicleClass = 3;
    vehicles.push_back(police);
    // The computer racers' cars where they are to be slower than any car the player may choose
    // (a contact mission picks the one that leaves the time in hand it wants): quick off the line
    // on their short gears and done below the 60 km/h above which the race driver brakes for its
    // corners, so that they take every corner at their top speed. A new player's clean lap in any
    // of the cars above takes 21 to 25 s. They share one weight and engine; only their top speed
    // (and their look) differs. Racers faster than 55 km/h came to the first corner together and
    // met there.
    // Class 0, below every class a mission unlocks or a racer's draw looks in, and never in the
    // town's traffic or parked at its kerbs.
    struct RacersCar
    {
        const char* name;
        float topSpeedKmh;
        int32_t textKey;
        float cabinFront, cabinRear;
    };
    // A taxi, a delivery van and a pickup with a short cab: in the contact races a flying lap
    // takes the taxi about 27.5 s, the pickup 30 s and the van 32 s.
    constexpr RacersCar kRacersCars[] = {
        {"Taxi", 55.0f, 205, -6.0f, 12.0f}, {"Van", 46.0f, 204, -12.0f, 20.0f}, {"Pickup", 50.0f, 206, -9.0f, 2.0f}};
    for (const RacersCar& racers : kRacersCars)
    {
        SampleVehicle car = MakeCar(racers.name, 1300.0f, 200.0f, racers.topSpeedKmh, racers.textKey);
        car.cabinFront = racers.cabinFront;
        car.cabinRear = racers.cabinRear;
        car.numbers.vehicleClass = 0;
        car.numbers.trafficMultiplier = 0;
        car.numbers.parkedMultiplier = 0;
        vehicles.push_back(car);
    }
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
    AddFinishTextures(files);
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
