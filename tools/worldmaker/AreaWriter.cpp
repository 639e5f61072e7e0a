/*
 * Builds the files that give an area its light and sky, as byte vectors in a map keyed by path.
 * DayArea and EveningArea fill an AreaSettings; AddAreaFiles passes it to the Make functions and
 * stores the flare, lighting, optional car lights and sky texture under one folder. AddAreaSamples
 * is the top of the chain: it adds the dome model and its shaders once, then a folder for each of
 * the two settings.
 */
#include "tools/worldmaker/AreaWriter.h"

#include "engine/files/Stream.h"
#include "tools/meshmaker/SampleModels.h"
#include "tools/texturemaker/TextureWriter.h"

#include <cmath>

namespace worldmaker
{
namespace
{
// Red comes first here, as floats, unlike the blue-first bytes SkyImage makes.
void WriteColour(kxWriteStream& stream, const kxColour& c)
{
    stream.WriteFloat(c.r);
    stream.WriteFloat(c.g);
    stream.WriteFloat(c.b);
    stream.WriteFloat(c.a);
}

void WriteLight(kxWriteStream& stream, const AreaLight& light)
{
    WriteQuaternion(stream, light.orientation);
    stream.WriteFloat(light.intensity);
    WriteColour(stream, light.ambient);
    WriteColour(stream, light.diffuse);
    WriteColour(stream, light.specular);
}

// Both lighting files end with this block, so a change of order here alters both.
void WriteFog(kxWriteStream& stream, const AreaSettings& area)
{
    stream.WriteFloat(area.fogRange);
    WriteColour(stream, area.fogColour);
    stream.WriteFloat(area.fogIntensity);
}

// A light turned by pitch (about x) then yaw (about y), radians.
AreaLight Light(float pitch, float yaw, float intensity, const kxColour& ambient, const kxColour& diffuse)
{
    AreaLight light;
    kxQuaternion q;
    RotateQuaternionAboutAxis(q, kxVector3::AxisX, pitch);
    RotateQuaternionAboutAxis(q, kxVector3::AxisY, yaw);
    light.orientation = q;
    light.intensity = intensity;
    light.ambient = ambient;
    light.diffuse = diffuse;
    // Highlights take the diffuse colour, so callers pass no specular of their own.
    light.specular = diffuse;
    return light;
}

uint8_t Channel(uint32_t argb, int shift)
{
    return static_cast<uint8_t>((argb >> shift) & 0xFFu);
}

// Row 0 is the zenith, the middle row the horizon; below it the horizon colour stays.
TextureWriterImage SkyImage(uint32_t top, uint32_t horizon)
{
    constexpr int32_t kWidth = 8, kHeight = 64;
    TextureWriterImage image;
    image.width = kWidth;
    image.height = kHeight;
    image.bgra.resize(static_cast<size_t>(kWidth * kHeight * 4));
    for (int32_t y = 0; y < kHeight; ++y)
    {
        // Rows 0 to 31 blend and t reaches 1 at row 32; without the limit the lower rows would run
        // past the horizon colour, to almost twice the difference at row 63.
        const float t = std::min(1.0f, static_cast<float>(y) / (kHeight / 2));
        for (int32_t x = 0; x < kWidth; ++x)
        {
            uint8_t* pixel = &image.bgra[static_cast<size_t>((y * kWidth + x) * 4)];
            // Shifts 0, 8 and 16 pick blue, green and red, which land in bytes 0, 1 and 2. The
            // difference is a signed int, so a channel may also fall towards the horizon. For
            // DayArea at row 16, t is 0.5 and blue goes from 196 towards 240, giving 218;
            // fractions are cut off.
            for (int shift = 0; shift < 24; shift += 8)
                pixel[shift / 8] =
                    static_cast<uint8_t>(Channel(top, shift) + t * (Channel(horizon, shift) - Channel(top, shift)));
            // The loop stops before the alpha bits, so the alpha given in the colours has no
            // effect and the sky is opaque.
            pixel[3] = 0xFF;
        }
    }
    return image;
}

std::vector<uint8_t> AreaText(const char* text)
{
    // The length comes from the string, so the terminating zero does not get into the file.
    const std::string s(text);
    return std::vector<uint8_t>(s.begin(), s.end());
}

// The sky dome: no culling (it is seen from inside), no depth writes (the world draws over it).
const char* const kSkyShader = R"(<Shader>
  <Style Name="Default"/>
  <Technique>
    <Pass Index="0">
      <Fragment VShader="kxSky.vsh" PShader="kxSky.psh" Culling="None" ZWrite="0"/>
    </Pass>
  </Technique>
</Shader>
)";

// The position has w = 1, so the view's translation applies too: the dome stays centred on the
// camera only if World moves it there.
const char* const kSkyVertex = R"(// The sky dome, centred on the camera.
float4x4 World;
float4x4 View;
float4x4 Proj;
struct VIn { float3 pos : POSITION; float3 normal : NORMAL; float2 uv : TEXCOORD0; };
struct VOut { float4 pos : POSITION; float2 uv : TEXCOORD0; };
VOut main(VIn i)
{
    VOut o;
    o.pos = mul(mul(mul(float4(i.pos, 1), World), View), Proj);
    o.uv = i.uv;
    return o;
}
)";

// The texture colour is returned as it is, without light or fog. The sampler has the same name as
// the parameter AddAreaSamples gives the material; rename them together.
const char* const kSkyPixel = R"(sampler2D DiffuseMap;
float4 main(float2 uv : TEXCOORD0) : COLOR
{
    return tex2D(DiffuseMap, uv);
}
)";

std::vector<uint8_t> Bytes(const kxMemoryWriteStream& stream)
{
    return stream.Bytes();
}
} // namespace

std::vector<uint8_t> MakeFlareFile(const kxVector3& direction)
{
    kxMemoryWriteStream stream;
    WriteKX2Magic(stream);
    stream.WriteInt32(0x10000000);
    WriteVector(stream, direction);
    return Bytes(stream);
}

std::vector<uint8_t> MakeLightingFile(const AreaSettings& area, int32_t version)
{
    kxMemoryWriteStream stream;
    WriteKX2Magic(stream);
    stream.WriteInt32(version);
    // No count is written before the lights, so the size of staticLights is part of the format.
    for (const AreaLight& light : area.staticLights)
        WriteLight(stream, light);
    // Any other version ends after the lights, with its own number still in the header.
    if (version == 1)
        WriteFog(stream, area);
    return Bytes(stream);
}

// Same layout as version 1 of MakeLightingFile, with the dynamic lights in place of the static
// ones.
std::vector<uint8_t> MakeDynamicLightingFile(const AreaSettings& area)
{
    kxMemoryWriteStream stream;
    WriteKX2Magic(stream);
    stream.WriteInt32(1);
    for (const AreaLight& light : area.dynamicLights)
        WriteLight(stream, light);
    WriteFog(stream, area);
    return Bytes(stream);
}

std::vector<uint8_t> MakeCarLightsFile()
{
    kxMemoryWriteStream stream;
    WriteKX2Magic(stream);
    stream.WriteInt32(1);
    stream.WriteInt32(1);
    return Bytes(stream);
}

void AddAreaFiles(std::map<std::string, std::vector<uint8_t>>& files, const std::string& folder,
                  const AreaSettings& area)
{
    files[folder + "/Flare.RVS"] = MakeFlareFile(area.flareDirection);
    files[folder + "/Lighting.RVS"] = MakeLightingFile(area);
    files[folder + "/DynamicLighting.RVS"] = MakeDynamicLightingFile(area);
    // The file's content does not depend on the area; only its presence does. When the flag is
    // off, an entry already in the map under this path stays.
    if (area.carLights)
        files[folder + "/CarLights.RVS"] = MakeCarLightsFile();
    files[folder + "/Sky.KXT"] = MakeTextureFile(SkyImage(area.skyTop, area.skyHorizon), TextureWriterOptions{});
}

AreaSettings DayArea()
{
    AreaSettings area;
    const kxColour sunAmbient(0.35f, 0.35f, 0.4f, 1.0f);
    // The flare direction and the first light's angles are set separately, so moving the sun means
    // changing both. This one stands about 53 degrees above the horizontal, the evening one about
    // 9.
    area.flareDirection = kxVector3(0.4f, 0.8f, 0.45f).Normalized();
    area.staticLights[0] = Light(1.0f, 0.6f, 1.0f, sunAmbient, kxColour(1.0f, 0.97f, 0.9f, 1.0f));
    area.staticLights[1] =
        Light(-0.6f, 2.5f, 0.3f, kxColour(0.1f, 0.1f, 0.12f, 1.0f), kxColour(0.5f, 0.55f, 0.7f, 1.0f));
    // A black light of zero intensity fills the last slot, since every slot is written to the
    // file.
    area.staticLights[2] = Light(0.3f, -1.2f, 0.0f, kxColour(0, 0, 0, 1), kxColour(0, 0, 0, 1));
    // This is a copy, so it has to follow the three assignments; later changes to the static
    // lights would not reach it.
    area.dynamicLights = area.staticLights;
    area.fogRange = 1.0f;
    area.fogColour = kxColour(0.72f, 0.8f, 0.9f, 1.0f);
    area.fogIntensity = 1.0f;
    area.carLights = false;
    area.skyTop = 0xFF2E6BC4u;
    area.skyHorizon = 0xFFB4D2F0u;
    return area;
}

AreaSettings EveningArea()
{
    AreaSettings area;
    area.flareDirection = kxVector3(-0.8f, 0.15f, 0.55f).Normalized();
    area.staticLights[0] =
        Light(0.2f, -0.9f, 0.8f, kxColour(0.6f, 0.52f, 0.6f, 1.0f), kxColour(1.0f, 0.6f, 0.35f, 1.0f));
    area.staticLights[1] =
        Light(-0.4f, 2.0f, 0.25f, kxColour(0.15f, 0.15f, 0.25f, 1.0f), kxColour(0.3f, 0.3f, 0.6f, 1.0f));
    area.staticLights[2] = Light(0.5f, 1.0f, 0.0f, kxColour(0, 0, 0, 1), kxColour(0, 0, 0, 1));
    area.dynamicLights = area.staticLights;
    area.fogRange = 0.9f;
    area.fogColour = kxColour(0.3f, 0.22f, 0.28f, 1.0f);
    area.fogIntensity = 0.9f;
    // Of the two samples only this one sets the flag, so CarLights.RVS appears under
    // Skies/Evening1 alone.
    area.carLights = true;
    area.skyTop = 0xFF2A2450u;
    area.skyHorizon = 0xFFE08850u;
    return area;
}

void AddAreaSamples(std::map<std::string, std::vector<uint8_t>>& files)
{
    meshmaker::MeshFile sky = meshmaker::MakeSphereMesh(5000.0f, 12, 24, "kxSky.KXS");
    // The texture must be attached before MakeMeshFile turns the mesh into bytes. It is named
    // without a folder, as both sky folders hold a Sky.KXT of their own.
    for (meshmaker::MeshMaterial& material : sky.materials)
        material.parameters.push_back({"DiffuseMap", 1, "Sky.KXT", {}});
    files["Models/Sky.KXM"] = meshmaker::MakeMeshFile(sky);
    files["Shaders/kxSky.KXS"] = AreaText(kSkyShader);
    files["Shaders/kxSky.vsh"] = AreaText(kSkyVertex);
    files["Shaders/kxSky.psh"] = AreaText(kSkyPixel);
    AddAreaFiles(files, "Skies/Day1", DayArea());
    AddAreaFiles(files, "Skies/Evening1", EveningArea());
}

} // namespace worldmaker
