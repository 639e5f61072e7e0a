// kxVehicleDesc: one vehicle of the game as its ".KXC" description file and its folder give
// it, and the vehicle catalogue that holds one description per "Vehicles\*.KXC".
//
// Cars (vehicles/Car.h), drivers, weapons, the traffic pools, the mission nodes and the editor
// read the catalogue. A description holds the file's tuning numbers (kxVehicleNumbers, read
// for versions 0 to 6, written as version 6) and, unless read with "numbers only", what the
// game derives from the vehicle's folder: the chassis, LOD and wreck meshes, the skins, the
// collision box and wheels from the chassis mesh's named parts, the weapon, light and seat
// markers from its named points, and the four camera setups.
//
// The one thing to know: the catalogue keeps every description it lists, damaged ones too, so
// indices and name hashes stay stable; a description that cannot drive (no forward gear, no
// torque curve or no mass) stays listed and cars refuse to spawn from it (CanDrive). The
// listing order decides which chassis mesh is intact (entry 0) and which damaged (entry 1).
#pragma once

#include "engine/core/String.h"
#include "engine/math/Math.h"
#include "render/StaticMesh.h"
#include "vehicles/CameraFile.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class kxMeshInstance;
class kxStaticMeshInstance;
class kxStream;
class kxVideo;
class kxWriteStream;

// The numbers of a ".KXC" file, in file order.
struct kxVehicleNumbers
{
    static constexpr int32_t kVersion = 6;
    // Counts above these are damage, whatever the file's size.
    static constexpr int32_t kMaxGearRatios = 64;
    static constexpr int32_t kMaxTorqueEntries = 256;

    int32_t textKey = 0; // language key of the display name
    int32_t forwardGearCount = 0;
    std::vector<float> gearRatios; // [0] reverse, [1] neutral, [2..] forward gears 1..
    float differentialRatio = 0.0f;
    float transmissionEfficiency = 0.0f;
    std::vector<float> torqueCurve; // one entry per 500 rpm from 0 rpm
    float torqueScale = 0.0f;
    float rollFriction = 0.0f;
    float aeroFriction = 0.0f;
    float rotationalFriction = 0.0f;
    uint32_t reserved = 0; // read, kept and written back
    float mass = 0.0f;
    int32_t trafficMultiplier = 0;
    int32_t parkedMultiplier = 0;
    float brakePower = 0.0f;
    float suspensionErp = 0.0f;
    float suspensionCfm = 0.0f;
    float steeringAngle = 0.0f; // radians
    float engine1PitchRpm = 0.0f;
    float engine2PitchRpm = 0.0f;
    float engine2MinRpm = 0.0f;
    float engine2MaxRpm = 0.0f;
    float engine2MinVolume = 0.0f;
    float engine2MaxVolume = 0.0f;
    float collisionErp = 0.0f;
    float collisionCfm = 0.0f;
    float accelTime100 = 0.0f; // seconds 0-100 km/h, shown to players
    float accelTime160 = 0.0f;
    float topSpeed = 0.0f; // km/h, shown to players
    float weight = 0.0f;
    int32_t vehicleClass = 0;

    // The fields after the three leading ints, for a file of that version; groups the version
    // lacks take their defaults. False (stream marked failed) when a count is negative, above
    // its bound or larger than what remains, the file ends early or its numbers are not sound.
    bool Read(kxStream& stream, int32_t version);
    // The fields after the three leading ints, always all of them (version 6).
    void Write(kxWriteStream& stream) const;
    // True when every number may go into the physics and the sounds: finite, the mass positive,
    // ratios, torques and frictions within bounds no real vehicle comes near. Read refuses a
    // file whose numbers are not.
    bool IsSound() const;

    bool operator==(const kxVehicleNumbers&) const = default;
};

// A light marker.
struct kxLightPoint
{
    kxVector3 position;
    kxColour colour{1.0f, 1.0f, 1.0f, 1.0f};
};

// A siren lamp: colour 0 red, 1 blue.
struct kxCopLight
{
    kxVector3 position;
    float length = 0.0f; // distance from the point to its tip
    int32_t colour = 0;
};

// A launch point with its unit direction (rocket tubes, flamer nozzles).
struct kxLaunchPoint
{
    kxVector3 position;
    kxVector3 direction;
};

struct kxVehicleSkin
{
    kxString text;     // "_" and the skin file's name without its extension; empty for none
    kxString fileName; // the skin texture's file name in the vehicle folder
};

class kxVehicleDesc
{
public:
    static constexpr int32_t kMaxRocketTubes = 64;

    kxVehicleDesc();

    // Reads "Vehicles\<fileName>". With numbersOnly clear the folder's assets are found too;
    // video (may be null in tools) loads the chassis mesh for its named parts and points.
    void Read(const kxString& fileName, bool numbersOnly, kxVideo* video);
    // The number fields of a stream holding a whole ".KXC" file; false (numbers back to the
    // constructor's) when the file is not a description or is damaged.
    bool ReadNumbers(kxStream& stream);
    // "KX2", 0, 32, 6 and every number field.
    void WriteFile(kxWriteStream& stream) const;
    // Writes "Vehicles\<name>.KXC"; false when the file cannot be made.
    bool Save() const;

    // The collision box, wheels, axles and markers from the chassis mesh's named parts and
    // points (names compared upper-cased).
    void DeriveGeometry(const std::vector<MeshNode>& parts, const std::vector<MeshDummy>& points);

    // Whether a car built from this description can drive: a forward gear with its ratio, a
    // torque curve and a positive mass.
    bool CanDrive() const;
    // Whether the driver sits inside the body (a closed car) rather than on top of it (a
    // two-wheeler's saddle): the seat lies over the body box's footprint and more than a unit
    // under its top.
    bool SeatsDriverInside() const;
    // Whether the vehicle stands on two wheels in line (a scooter): its front wheels are closer
    // together than the wheel is high. A car's wheels stand apart at its corners.
    bool StandsOnTwoWheels() const;

    // The model drawn in one pass at the matrix raised by the box centre's height minus the
    // box's half height (vehicles/CarRender.cpp).
    void RenderPass(const kxMatrix4& matrix, int32_t pass, kxMeshInstance& model) const;
    // The front end's preview: the model takes skin skinIndex (chassis 0 reloaded with it) and
    // is drawn in passes 1 to 30.
    void RenderAllPasses(const kxMatrix4& matrix, kxStaticMeshInstance& model, int32_t skinIndex, kxVideo* video) const;

    int32_t nameHash = 0;
    kxString name;
    kxVehicleNumbers numbers;

    std::vector<kxString> chassisMeshes; // [0] intact, [1] damaged
    std::vector<kxString> lodMeshes;
    kxString wreckMesh;
    std::vector<kxVehicleSkin> skins;

    kxVector3 boxCentre;
    kxVector3 boxHalfExtents;
    std::array<kxVector3, 4> wheelPositions{};
    std::array<float, 4> wheelRadii{};
    kxVector3 frontAxle, rearAxle, axleMiddle;

    std::vector<kxLightPoint> headlights, brakeLights, reversingLights;
    std::vector<kxCopLight> copLights;
    std::vector<kxVector3> trailPoints;
    kxVector3 missilePoint;
    kxVector3 missileDirection;
    std::vector<kxLaunchPoint> rocketTubes; // index = tube number - 1
    std::vector<kxLaunchPoint> flamerNozzles;
    kxVector3 chaingunPoint, chaingunTip;
    kxVector3 minePoint;
    std::vector<kxVector3> boostPoints;
    std::array<kxCamMode, 4> cameraSetups{}; // setup i answers camera mode i
    kxVector3 driverSeat;

private:
    void FindAssets();
    void ApplyMarkerDefaults();
    void ReadMarker(const MeshDummy& point);
    void ReportMissingTubes() const;
};

// The name hash of the catalogue: 0 for an empty name, else the MSB-first CRC-32 (polynomial
// 0x04C11DB7, from 0, no final inversion) over the upper-cased name's UTF-16LE bytes, XOR the
// byte length. Unlike HashTypeName it is not repeated for results that are not positive.
int32_t HashVehicleName(const kxString& name);

// The global catalogue, in the order of the sorted "Vehicles\*.KXC" listing.
std::vector<std::unique_ptr<kxVehicleDesc>>& GetVehicleCatalogue();
// Fills the catalogue when it is empty; does nothing otherwise (the first load wins).
void LoadVehicleCatalogue(bool numbersOnly, kxVideo* video);
// Empties it (the end of the program, and tests).
void ClearVehicleCatalogue();
// Index of the first entry with the hash; when none: kxRand() % count with randomWhenMissing
// and a non-empty catalogue, else -1.
int32_t FindVehicleIndex(int32_t hash, bool randomWhenMissing);
int32_t FindVehicleByName(const kxString& name, bool randomWhenMissing);
