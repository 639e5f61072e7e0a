/*
 * Loads an area's sky, lights, fog and flare direction from its folder and writes the settings
 * back. LoadArea restores the defaults, checks the folder and keeps it as the base path for the
 * sky, the settings files and the later saves. The light table is filled last because it points
 * into the two light vectors. Drawing the sky needs nothing more than the model and the camera.
 */
#include "world/Environment.h"

#include "engine/core/Log.h"
#include "engine/files/FileSource.h"
#include "engine/files/ResourceFactory.h"
#include "engine/files/Stream.h"
#include "engine/math/Camera.h"
#include "render/MeshInstance.h"

#include <algorithm>

namespace
{
kxColour ReadColour(kxStream& stream)
{
    kxColour c;
    c.r = stream.ReadFloat();
    c.g = stream.ReadFloat();
    c.b = stream.ReadFloat();
    c.a = stream.ReadFloat();
    return c;
}

void WriteColour(kxWriteStream& stream, const kxColour& c)
{
    stream.WriteFloat(c.r);
    stream.WriteFloat(c.g);
    stream.WriteFloat(c.b);
    stream.WriteFloat(c.a);
}

// A settings file is usable when it holds at least 10 bytes and starts with "KX2"; the stream
// is then positioned after the magic.
std::unique_ptr<kxStream> OpenSettings(const kxString& path)
{
    // The order matters: size and magic can only be asked of a stream that opened. On a refusal
    // the pointer closes the stream as it goes out of scope.
    std::unique_ptr<kxStream> stream = OpenStream(path);
    if (!stream || stream->GetSize() < 10 || !ReadKX2Magic(*stream))
        return nullptr;
    return stream;
}

const kxString kSkiesPrefix("SKIES\\");
constexpr int32_t kLightingVersion = 1;
constexpr int32_t kFlareVersion = 0x10000000;
} // namespace

void kxLight::Read(kxStream& stream)
{
    // Seventeen floats in a fixed order, 4 + 1 + 3 x 4, make the 68 bytes of a record. Write must
    // keep the same order, or saved files load with their values shifted.
    orientation.x = stream.ReadFloat();
    orientation.y = stream.ReadFloat();
    orientation.z = stream.ReadFloat();
    orientation.w = stream.ReadFloat();
    intensity = stream.ReadFloat();
    ambient = ReadColour(stream);
    diffuse = ReadColour(stream);
    specular = ReadColour(stream);
}

void kxLight::Write(kxWriteStream& stream) const
{
    WriteQuaternion(stream, orientation);
    stream.WriteFloat(intensity);
    WriteColour(stream, ambient);
    WriteColour(stream, diffuse);
    WriteColour(stream, specular);
}

kxVector3 LightDirection(const kxLight& light)
{
    const kxQuaternion& q = light.orientation;
    kxMatrix4 rotation;
    // Negating x, y and z of a unit quaternion gives the inverse rotation. An identity orientation
    // leaves the light shining along (0, 0, 1).
    MatrixFromQuaternion(rotation, kxQuaternion(-q.x, -q.y, -q.z, q.w));
    return kxVector3::AxisZ.Rotated(rotation);
}

bool IsSafeAreaFolder(const kxString& folder)
{
    // The upper-case copy serves this comparison only, so "Skies\Day1" and "SKIES\Day1" both
    // match; the name below is cut from the folder as given.
    if (!folder.Upper().StartsWith(kSkiesPrefix))
        return false;
    const kxString name = folder.MidToEnd(kSkiesPrefix.Length());
    // A Find result counts as a hit only when it lies inside the name. Two dots are refused
    // anywhere, so "Day..1" fails as well.
    if (name.IsEmpty() || name.Find(kxString("..")) < name.Length())
        return false;
    for (char16_t c : name.View())
        if (c == u'\\' || c == u'/' || c == u':' || c < 0x20)
            return false;
    return true;
}

kxEnvironment::kxEnvironment()
{
    ResetToDefaults();
}

kxEnvironment::~kxEnvironment()
{
    Release();
}

void kxEnvironment::ResetToDefaults()
{
    m_sky.reset();
    m_areaFolder.Clear();
    flarePresent = 0;
    flareDirection = kxVector3();
    staticLights.assign(kLightCount, kxLight{});
    dynamicLights.assign(kLightCount, kxLight{});
    // The old entries point into the light vectors reassigned above. The table stays empty until
    // FillLightTable runs, so a newly constructed environment has no entries before its first
    // LoadArea.
    lightTable.clear();
    fogRange = 1.0f;
    fogColour = kxColour(1.0f, 1.0f, 1.0f, 1.0f);
    fogIntensity = 1.0f;
    carLights = 0;
}

// The light vectors end up empty, not at their defaults, and the fog and car-lights values stay as
// they were; LoadArea brings the three lights of each kind back.
void kxEnvironment::Release()
{
    m_sky.reset();
    staticLights.clear();
    dynamicLights.clear();
    lightTable.clear();
    m_areaFolder.Clear();
    flarePresent = 0;
}

void kxEnvironment::LoadArea(kxVideo* video, const kxString& folder, kxShaderParams* worldParams)
{
    // Resetting before the check means a refused folder leaves default lights and no sky, with
    // nothing kept from the previous area.
    ResetToDefaults();
    if (!IsSafeAreaFolder(folder))
    {
        kxLog::Print("kxEnvironment: area folder ^1%s^7 refused", folder);
        FillLightTable();
        return;
    }
    m_areaFolder = folder;
    LoadSky(video, worldParams);
    // The flag depends on the whole chain: with DynamicLighting.RVS missing it stays 0 even if
    // CarLights.RVS exists.
    if (ReadSettings())
        carLights = FileExists(m_areaFolder + "\\CarLights.RVS") ? 1 : 0;
    FillLightTable();
}

void kxEnvironment::LoadSky(kxVideo* video, kxShaderParams* worldParams)
{
    if (!video)
        return;
    // The area's own textures are found first while the sky loads.
    std::vector<kxString>& folders = GetTextureFactory().searchFolders;
    // The list is shared by all texture loading, so the folder is in it only while the sky is
    // constructed.
    folders.push_back(m_areaFolder);
    m_sky = std::make_unique<kxStaticMeshInstance>(video, kxString("Models\\Sky.KXM"), kxString());
    folders.pop_back();
    m_sky->SetParent(worldParams);
}

bool kxEnvironment::ReadSettings()
{
    std::unique_ptr<kxStream> flare = OpenSettings(m_areaFolder + "\\Flare.RVS");
    if (!flare)
    {
        flareDirection = kxVector3(0.0f, 0.0f, -1.0f);
        return false;
    }
    flarePresent = 1;
    // The version is read only to move the stream on to the direction vector.
    flare->ReadInt32();
    flareDirection = ReadVector(*flare);
    flare.reset();

    std::unique_ptr<kxStream> lighting = OpenSettings(m_areaFolder + "\\Lighting.RVS");
    if (!lighting)
        return false;
    const int32_t version = lighting->ReadInt32();
    for (kxLight& light : staticLights)
        light.Read(*lighting);
    // Other versions are read for their lights only, and the fog keeps the defaults set by the
    // reset.
    if (version == 1)
    {
        fogRange = lighting->ReadFloat();
        fogColour = ReadColour(*lighting);
        fogIntensity = lighting->ReadFloat();
    }
    lighting.reset();

    std::unique_ptr<kxStream> dynamic = OpenSettings(m_areaFolder + "\\DynamicLighting.RVS");
    if (!dynamic)
        return false;
    // The version is skipped, and any fog values behind the lights are left unread: the fog in use
    // comes from Lighting.RVS alone.
    dynamic->ReadInt32();
    for (kxLight& light : dynamicLights)
        light.Read(*dynamic);
    return true;
}

void kxEnvironment::FillLightTable()
{
    lightTable.clear();
    // These are raw pointers into the vectors, so anything that resizes staticLights or
    // dynamicLights must fill the table again.
    for (kxLight& light : staticLights)
        lightTable.push_back(&light);
    for (kxLight& light : dynamicLights)
        lightTable.push_back(&light);
}

void kxEnvironment::WriteLighting(kxWriteStream& stream, const std::vector<kxLight>& lights) const
{
    // Both lighting files share this format. With three lights, 4 + 3 x 68 + 24 = 232 bytes follow
    // the magic.
    WriteKX2Magic(stream);
    stream.WriteInt32(kLightingVersion);
    for (const kxLight& light : lights)
        light.Write(stream);
    stream.WriteFloat(fogRange);
    WriteColour(stream, fogColour);
    stream.WriteFloat(fogIntensity);
}

void kxEnvironment::WriteFlare(kxWriteStream& stream) const
{
    WriteKX2Magic(stream);
    stream.WriteInt32(kFlareVersion);
    stream.WriteFloat(flareDirection.x);
    stream.WriteFloat(flareDirection.y);
    stream.WriteFloat(flareDirection.z);
}

bool kxEnvironment::SaveLighting() const
{
    // The folder was checked when the area loaded; an environment without one has no files.
    if (!IsSafeAreaFolder(m_areaFolder))
        return false;
    kxFileWriteStream lighting(m_areaFolder + "\\Lighting.RVS");
    if (!lighting.IsOpen())
        return false;
    WriteLighting(lighting, staticLights);
    if (!lighting.Close())
        return false;
    // Lighting.RVS is already written and closed here, so a false from this point on concerns the
    // dynamic file only.
    kxFileWriteStream dynamic(m_areaFolder + "\\DynamicLighting.RVS");
    if (!dynamic.IsOpen())
        return false;
    WriteLighting(dynamic, dynamicLights);
    return dynamic.Close();
}

bool kxEnvironment::SaveFlare() const
{
    if (!IsSafeAreaFolder(m_areaFolder))
        return false;
    kxFileWriteStream flare(m_areaFolder + "\\Flare.RVS");
    if (!flare.IsOpen())
        return false;
    WriteFlare(flare);
    return flare.Close();
}

bool kxEnvironment::SkyStaysBehind() const
{
    return !m_sky || m_sky->StaysBehind(0, 0);
}

void kxEnvironment::DrawSky(const kxCamera& camera)
{
    if (!m_sky)
        return;
    kxMatrix4 transform;
    transform.Scale(0.1f, 0.1f, 0.1f);
    // The position is taken anew on each call, so moving the camera never brings the viewer closer
    // to the sky.
    transform.Translate(camera.GetPosition());
    m_sky->DrawAt(transform, 0, 0);
}
