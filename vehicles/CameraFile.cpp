#include "vehicles/CameraFile.h"

#include "engine/core/Log.h"
#include "engine/files/FileSource.h"
#include "engine/files/Stream.h"
#include "engine/math/ValueChecks.h"

#include <cmath>
#include <memory>

kxCamMode DefaultCameraSetup()
{
    kxCamMode setup;
    setup.showTarget = 1;
    setup.rigid = 0;
    setup.fieldOfView = kxDefaultCameraFieldOfView;
    return setup;
}

namespace
{
// A camera further than this from its target is no setup of this game.
constexpr float kMaxCameraDistance = 10000.0f;

bool IsNear(const kxVector3& v)
{
    return IsFinite(v) && std::abs(v.x) <= kMaxCameraDistance && std::abs(v.y) <= kMaxCameraDistance &&
           std::abs(v.z) <= kMaxCameraDistance;
}

// What the camera and the renderer take from a setup: its points near the target and a field
// of view that a projection can be built from. The orientation is kept, not used: finite is
// enough.
bool IsSoundSetup(const kxCamMode& setup)
{
    return IsNear(setup.offset) && IsNear(setup.lookAt) && IsFinite(setup.orientation) && setup.fieldOfView > 0.0f &&
           setup.fieldOfView < 3.1415926f;
}
} // namespace

kxCamMode LoadCameraFile(const kxString& path)
{
    const kxCamMode setup = DefaultCameraSetup();
    // No file, a stub or a foreign file: the vehicle simply has no setup of its own here.
    std::unique_ptr<kxStream> stream = FileExists(path) ? OpenStream(path) : nullptr;
    if (!stream || stream->GetSize() < kxCameraFileMinimumSize || !ReadKX2Magic(*stream))
    {
        kxLog::Warning("%s is missing!", path);
        return setup;
    }
    // A cut-off file would leave the setup half read.
    if (stream->GetSize() < kxCameraFileSize)
    {
        kxLog::Warning("%s contains errors", path);
        return setup;
    }
    stream->ReadInt32(); // version
    kxCamMode read;
    read.offset = ReadVector(*stream);
    read.orientation.x = stream->ReadFloat();
    read.orientation.y = stream->ReadFloat();
    read.orientation.z = stream->ReadFloat();
    read.orientation.w = stream->ReadFloat();
    read.lookAt = ReadVector(*stream);
    read.fieldOfView = stream->ReadFloat();
    read.showTarget = stream->ReadByte();
    read.rigid = stream->ReadByte();
    if (stream->Failed())
        return setup;
    if (!IsSoundSetup(read))
    {
        kxLog::Warning("%s contains errors", path);
        return setup;
    }
    return read;
}

void WriteCameraFile(kxWriteStream& stream, const kxCamMode& setup)
{
    WriteKX2Magic(stream);
    stream.WriteInt32(2);
    WriteVector(stream, setup.offset);
    WriteQuaternion(stream, setup.orientation);
    WriteVector(stream, setup.lookAt);
    stream.WriteFloat(setup.fieldOfView);
    stream.WriteByte(setup.showTarget);
    stream.WriteByte(setup.rigid);
}

bool SaveCameraFile(const kxString& path, const kxCamMode& setup)
{
    kxFileWriteStream stream(path);
    if (!stream.IsOpen())
        return false;
    WriteCameraFile(stream, setup);
    return stream.Close();
}
