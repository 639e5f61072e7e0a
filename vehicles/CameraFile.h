// kxCamMode: a camera setup (where the camera sits and looks relative to its target), and the
// 53-byte ".CAM" files that store one setup each: four per vehicle ("Vehicles\<name>\1.CAM" to
// "4.CAM", camera modes 0 to 3), one per character.
//
// The vehicle catalogue reads the setups with the vehicle; the camera asks its target for the
// setup of its mode with a kxCamMode request, which the target fills from its stored copy.
//
// The one thing to know: the record carries the asking camera's pointer, so it is in-process
// only; the file holds the setup fields alone (collide is not stored and reads as 1).
#pragma once

#include "engine/core/String.h"
#include "engine/core/TypeRecord.h"
#include "engine/math/Math.h"

#include <cstdint>

class kxCamera;
class kxWriteStream;

KX_TYPE_RECORD(kxCamMode)

struct kxCamMode
{
    kxCamera* camera = nullptr; // set by the asking camera
    int32_t mode = 0;           // set by the asking camera
    kxVector3 offset;           // camera position relative to the target, in the target's camera frame
    kxQuaternion orientation;   // kept with the setup; the camera does not use it
    kxVector3 lookAt;           // the point looked at, relative to the target
    float fieldOfView = 0.0f;   // radians
    uint8_t showTarget = 0;     // 0: the target is not drawn for this camera (in-car views)
    uint8_t rigid = 0;          // 1: fixed to the target
    uint8_t collide = 1;        // 1: the chase camera stays in front of world geometry
};

// The size of a ".CAM" file; one under the minimum counts as no file at all.
constexpr int32_t kxCameraFileSize = 53;
constexpr int32_t kxCameraFileMinimumSize = 10;

// 75 degrees.
constexpr float kxDefaultCameraFieldOfView = 1.3089969f;

// What a missing camera file gives: a chase setup at the origin that shows its target, 75 degrees.
kxCamMode DefaultCameraSetup();
// Reads a setup. A missing, foreign (not "KX2") or stub file (under 10 bytes) logs "%s is
// missing!"; one cut off before its 53 bytes, or whose numbers are not finite, whose points lie
// more than 10000 units from the target or whose field of view is not between 0 and pi, logs
// "%s contains errors". All of these give the default setup.
kxCamMode LoadCameraFile(const kxString& path);
// Writes the 53 bytes (version 2).
void WriteCameraFile(kxWriteStream& stream, const kxCamMode& setup);
// Writes the file at a data path; false (with the writer's log line) when it cannot be made.
bool SaveCameraFile(const kxString& path, const kxCamMode& setup);
