#include "tools/effectsmaker/EffectSamples.h"

#include "tools/texturemaker/TextureWriter.h"

#include <algorithm>
#include <cmath>

namespace effectsmaker
{
namespace
{

const char* const kColouredVertex =
    R"(// Particles and decals: world-space corners with a colour and a texture coordinate.
float4x4 World;
float4x4 View;
float4x4 Proj;
struct VIn { float3 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
struct VOut { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
VOut main(VIn i)
{
    VOut o;
    o.pos = mul(mul(mul(float4(i.pos, 1), World), View), Proj);
    o.col = i.col;
    o.uv = i.uv;
    return o;
}
)";

// The effect models that fade: unlit, the texture's alpha times "AlphaFader", which the game sets
// per drawing (each shock ring of an explosion; a muzzle flash, a flame blade or a rocket's
// exhaust shown or hidden). Their vertices go through the ground's program, which reads the
// position and texture coordinate a model's vertex carries besides its normal.
const char* const kFadingModelPixel = R"(sampler2D DiffuseMap;
float AlphaFader;
float4 main(float2 uv : TEXCOORD0) : COLOR
{
    float4 c = tex2D(DiffuseMap, uv);
    return float4(c.rgb, c.a * AlphaFader);
}
)";

const char* const kColouredPixel = R"(// The stage texture times the vertex colour.
sampler2D Tex0;
float4 main(float4 col : COLOR0, float2 uv : TEXCOORD0) : COLOR
{
    return tex2D(Tex0, uv) * col;
}
)";

const char* const kGroundVertex = R"(// Car shadows, skid marks and the fading effect models: a position and a texture coordinate.
float4x4 World;
float4x4 View;
float4x4 Proj;
struct VIn { float3 pos : POSITION; float2 uv : TEXCOORD0; };
struct VOut { float4 pos : POSITION; float2 uv : TEXCOORD0; };
VOut main(VIn i)
{
    VOut o;
    o.pos = mul(mul(mul(float4(i.pos, 1), World), View), Proj);
    o.uv = i.uv;
    return o;
}
)";

const char* const kShadowPixel = R"(// The shadow texture as it is (black with a soft alpha).
sampler2D Tex0;
float4 main(float2 uv : TEXCOORD0) : COLOR
{
    return tex2D(Tex0, uv);
}
)";

const char* const kSkidPixel = R"(// Skid marks fade with their segment's age through "Alpha".
sampler2D Tex0;
float Alpha;
float4 main(float2 uv : TEXCOORD0) : COLOR
{
    float4 c = tex2D(Tex0, uv);
    return float4(c.rgb, c.a * Alpha);
}
)";

const char* const kTrailVertex =
    R"(// Speed trails: each ring vertex is pushed out from the centre along its radial direction.
// The tube widens and fades as the ring ages on the segment clock ("Timer" minus the ring's
// time stamp); the first value is the width factor, the second the strength.
float4x4 World;
float4x4 View;
float4x4 Proj;
float Timer;
struct VIn
{
    float3 centre : POSITION;
    float3 radial : NORMAL0;
    float3 axis : NORMAL1;
    float stamp : TEXCOORD0;
    float width : TEXCOORD1;
    float strength : TEXCOORD2;
};
struct VOut { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
VOut main(VIn i)
{
    VOut o;
    float age = max(Timer - i.stamp, 0.0);
    float radius = i.width * (1.0 + age * 0.5);
    float3 p = i.centre + i.radial * radius;
    o.pos = mul(mul(mul(float4(p, 1), World), View), Proj);
    float fade = saturate(1.0 - age / 3.1) * saturate(i.strength);
    o.col = float4(fade, fade, fade, fade);
    o.uv = float2(dot(i.radial, normalize(cross(i.axis, float3(0.0, 1.0, 0.001)))) * 0.5 + 0.5, age / 3.1);
    return o;
}
)";

// A description of one pass drawing with the two programs and the states given.
std::string Description(int32_t pass, const char* vertex, const char* pixel, const char* states,
                        const char* style = "Default")
{
    return std::string("<Shader>\n  <Style Name=\"") + style + "\"/>\n  <Technique>\n    <Pass Index=\"" +
           std::to_string(pass) + "\">\n      <Fragment VShader=\"" + vertex + "\" PShader=\"" + pixel + "\" " +
           states + "/>\n    </Pass>\n  </Technique>\n</Shader>\n";
}

constexpr const char* kBlendAlpha = "Culling=\"None\" ZWrite=\"0\" AlphaBlend=\"1\" SrcBlend=\"SrcAlpha\" "
                                    "DestBlend=\"InvSrcAlpha\"";
constexpr const char* kBlendAdd = "Culling=\"None\" ZWrite=\"0\" AlphaBlend=\"1\" SrcBlend=\"SrcAlpha\" "
                                  "DestBlend=\"One\"";

// A picture of width x height whose every pixel paint(x, y) gives as 0xAARRGGBB.
template <class Paint>
TextureWriterImage Painted(int32_t width, int32_t height, Paint paint)
{
    TextureWriterImage image;
    image.width = width;
    image.height = height;
    image.bgra.resize(static_cast<size_t>(width) * height * 4);
    for (int32_t y = 0; y < height; ++y)
    {
        for (int32_t x = 0; x < width; ++x)
        {
            const uint32_t argb = paint(x, y);
            uint8_t* pixel = &image.bgra[(static_cast<size_t>(y) * width + x) * 4];
            for (int32_t b = 0; b < 4; ++b)
                pixel[b] = static_cast<uint8_t>(argb >> (8 * b));
        }
    }
    return image;
}

// 0..1 as a byte (rounded).
uint32_t Level(float value)
{
    return static_cast<uint32_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

// A pixel centre's offset from the picture's centre, in halves of its size.
float FromCentre(int32_t at, int32_t size)
{
    const float half = static_cast<float>(size) * 0.5f;
    return (static_cast<float>(at) + 0.5f - half) / half;
}

// A square picture whose colour stays and whose alpha falls from the centre: alpha =
// peak x (1 - r)^power for r = distance from the centre / half the size (0 outside), or a ring
// of that profile around radius ringAt when ringAt > 0.
TextureWriterImage Radial(int32_t size, uint32_t rgb, float power, float ringAt = 0.0f, float peak = 1.0f)
{
    return Painted(size, size, [&](int32_t x, int32_t y) {
        const float dx = FromCentre(x, size), dy = FromCentre(y, size);
        float r = std::sqrt(dx * dx + dy * dy);
        if (ringAt > 0.0f)
            r = std::min(1.0f, std::fabs(r - ringAt) / (1.0f - ringAt));
        const float alpha = r >= 1.0f ? 0.0f : peak * std::pow(1.0f - r, power);
        return Level(alpha) << 24 | (rgb & 0xFFFFFFu);
    });
}

// A pool of light on the ground, added over it: the patch that carries it is laid 300 to 450
// units wide under a lamp, far wider than the lamp lights, so the light keeps to the middle
// (reach: the pool's radius as a part of half the picture) and is nothing at the patch's edges.
TextureWriterImage PoolOfLight(int32_t size, uint32_t rgb, float reach, float peak)
{
    return Painted(size, size, [&](int32_t x, int32_t y) {
        const float dx = FromCentre(x, size), dy = FromCentre(y, size);
        const float r = std::sqrt(dx * dx + dy * dy) / reach;
        const float alpha = r >= 1.0f ? 0.0f : peak * (1.0f - r) * (1.0f - r);
        return Level(alpha) << 24 | (rgb & 0xFFFFFFu);
    });
}

// The headlights' beam as the projector throws it (u across, v down the light's view): a warm
// white oval, wider than tall and lower than the centre (the road in front), black at the edges.
TextureWriterImage HeadlightBeam(int32_t size)
{
    return Painted(size, size, [&](int32_t x, int32_t y) {
        const float dx = FromCentre(x, size) / 0.95f;
        const float dy = (FromCentre(y, size) - 0.2f) / 0.7f;
        const float r = std::sqrt(dx * dx + dy * dy);
        const float strength = r >= 1.0f ? 0.0f : std::pow(1.0f - r, 0.6f);
        return 0xFF000000u | Level(strength) << 16 | Level(strength * 235.0f / 255.0f) << 8 |
               Level(strength * 200.0f / 255.0f);
    });
}

// The headlights' fall-off with the distance along the light's view (u: 0 at the lamp, 1 at
// its far distance).
TextureWriterImage HeadlightFade(int32_t width)
{
    return Painted(width, 4, [&](int32_t x, int32_t) {
        const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(width);
        const uint32_t level = Level(std::pow(1.0f - u, 1.5f));
        return 0xFF000000u | level << 16 | level << 8 | level;
    });
}

// A skid mark across the ribbon (u): dark rubber with a few lighter tread lines, soft edges.
TextureWriterImage SkidImage()
{
    return Painted(32, 32, [](int32_t x, int32_t) {
        const float edge = std::min(static_cast<float>(x) + 0.5f, 31.5f - static_cast<float>(x)) / 4.0f;
        const uint32_t grey = (x % 8 == 3) ? 0x30 : 0x14;
        return Level(std::min(edge, 1.0f) * 200.0f / 255.0f) << 24 | grey << 16 | grey << 8 | grey;
    });
}

// A car's blob shadow: black, opaque in a rounded rectangle, soft towards the edges.
TextureWriterImage BlobShadow(int32_t size)
{
    return Painted(size, size, [&](int32_t x, int32_t y) {
        const float dx = std::fabs(FromCentre(x, size)), dy = std::fabs(FromCentre(y, size));
        const float d = std::pow(std::pow(dx, 4.0f) + std::pow(dy, 4.0f), 0.25f);
        return Level(std::clamp((1.0f - d) / 0.35f, 0.0f, 1.0f) * 0.85f) << 24;
    });
}

} // namespace

std::vector<EffectShaderFile> EffectShaderFiles()
{
    return {
        {"kxEffect.vsh", kColouredVertex},
        {"kxEffect.psh", kColouredPixel},
        {"kxGround.vsh", kGroundVertex},
        {"kxShadow.psh", kShadowPixel},
        {"kxSkidMarks.psh", kSkidPixel},
        {"kxSpeedTrail.vsh", kTrailVertex},
        {"kxParticle_Mod.KXS", Description(kParticlePass, "kxEffect.vsh", "kxEffect.psh", kBlendAlpha)},
        {"kxParticle_Add.KXS", Description(kParticlePass, "kxEffect.vsh", "kxEffect.psh", kBlendAdd)},
        {"kxDecal_Mod.KXS", Description(kDecalPass, "kxEffect.vsh", "kxEffect.psh", kBlendAlpha, kDecalStyleName)},
        {"kxDecal_Add.KXS", Description(kDecalPass, "kxEffect.vsh", "kxEffect.psh", kBlendAdd, kDecalStyleName)},
        {"kxCarShadow.KXS", Description(kDecalPass, "kxGround.vsh", "kxShadow.psh", kBlendAlpha)},
        {"kxSkidMarks.KXS", Description(kDecalPass, "kxGround.vsh", "kxSkidMarks.psh", kBlendAlpha)},
        {"kxSpeedTrail.KXS", Description(kParticlePass, "kxSpeedTrail.vsh", "kxEffect.psh", kBlendAdd)},
        {"kxMeshFade.psh", kFadingModelPixel},
        {"kxMesh_Fade.KXS", Description(kFadingModelPass, "kxGround.vsh", "kxMeshFade.psh", kBlendAlpha)},
        {"kxMesh_Glow.KXS", Description(kFadingModelPass, "kxGround.vsh", "kxMeshFade.psh", kBlendAdd)},
    };
}

void AddEffectSamples(std::map<std::string, std::vector<uint8_t>>& files)
{
    for (const EffectShaderFile& file : EffectShaderFiles())
        files["Shaders/" + file.name] = std::vector<uint8_t>(file.text.begin(), file.text.end());

    const TextureWriterOptions options;
    const std::pair<const char*, TextureWriterImage> textures[] = {
        {"Smoke.KXT", Radial(64, 0x9A9A9A, 1.5f)},
        {"Fire.KXT", Radial(64, 0xFF8A20, 1.2f)},
        {"spark.kxt", Radial(16, 0xFFF0A0, 0.8f)},
        {"Blood.KXT", Radial(16, 0x8A0A0A, 0.6f)},
        // Full red: a splat's colour (a quarter red, give or take) darkens it to blood's, where a
        // darker picture would turn the hundred splats of a wound into a black pool.
        {"BloodSplat.KXT", Radial(64, 0xFF1818, 0.4f)},
        {"Halo01.KXT", Radial(64, 0xFF2020, 2.0f)},
        {"Halo02.KXT", Radial(64, 0xFFF4D0, 2.0f)},
        {"halo_copred.KXT", Radial(64, 0xFF1010, 2.0f)},
        {"halo_copblue.KXT", Radial(64, 0x2030FF, 2.0f)},
        {"StreetHalo.KXT", Radial(64, 0xFFD890, 2.5f)},
        {"BulletHole.KXT", Radial(32, 0x101010, 0.3f, 0.0f, 0.9f)},
        {"Skid.KXT", SkidImage()},
        {"CarShadow.KXT", BlobShadow(64)},
        {"CarLight.KXT", HeadlightBeam(64)},
        {"CarLightFade.KXT", HeadlightFade(64)},
        {"PedShadow.KXT", Radial(32, 0x000000, 1.0f, 0.0f, 0.7f)},
        {"PedFire.KXT", Radial(64, 0xFF7018, 1.5f)},
        {"Trail.KXT", Radial(32, 0xA0D0FF, 1.0f)},
        {"vlare0.KXT", Radial(64, 0xFFFFE0, 2.0f)},
        {"vlare1.KXT", Radial(32, 0xA0C0FF, 1.0f, 0.7f, 0.6f)},
        {"vlare2.KXT", Radial(48, 0xFFD0A0, 1.0f, 0.0f, 0.5f)},
        {"vlare3.KXT", Radial(24, 0xC0FFC0, 1.0f, 0.6f, 0.6f)},
        {"vlare4.KXT", Radial(64, 0xFFA0FF, 1.0f, 0.8f, 0.5f)},
        // The pools of light under lamps and traffic signals, added over the ground: a third of
        // the patch across, so a pool lights the corner and the pavement by its lamp, not the
        // whole crossing and the street.
        {"Lightmap.KXT", PoolOfLight(64, 0xFFE0A0, kGroundLightReach, 0.45f)},
        {"Lightmap_R.KXT", PoolOfLight(64, 0xFF3020, kGroundLightReach, 0.45f)},
        {"Lightmap_G.KXT", PoolOfLight(64, 0x30FF60, kGroundLightReach, 0.45f)},
    };
    for (const auto& [name, image] : textures)
        files[std::string("Textures/") + name] = MakeTextureFile(image, options);

    // Two fireball flip-books of eight frames: a hot core that opens into a fading ring.
    const uint32_t fireballs[2] = {0xFFA030, 0xFFD060};
    for (int32_t book = 0; book < 2; ++book)
    {
        for (int32_t frame = 0; frame < kFireballFrames; ++frame)
        {
            const float progress = static_cast<float>(frame) / static_cast<float>(kFireballFrames - 1);
            const std::string name =
                "Textures/FX/Explosion" + std::to_string(book + 1) + "/Frame" + std::to_string(frame) + ".KXT";
            files[name] = MakeTextureFile(
                Radial(64, fireballs[book], 1.0f + progress, progress * 0.6f, 1.0f - 0.8f * progress), options);
        }
    }
    // The HUD's weapon icons.
    files["Textures/Hud_Rocket.KXT"] = MakeTextureFile(Radial(32, 0xE04020, 0.5f, 0.5f), options);
    files["Textures/Hud_Missile.KXT"] = MakeTextureFile(Radial(32, 0x20A0E0, 0.5f, 0.5f), options);
    files["Textures/Hud_ChainGun.KXT"] = MakeTextureFile(Radial(32, 0xC0C0C0, 0.5f, 0.5f), options);
    files["Textures/Hud_Flamer.KXT"] = MakeTextureFile(Radial(32, 0xFF8020, 0.5f, 0.5f), options);
    files["Textures/Hud_Mine.KXT"] = MakeTextureFile(Radial(32, 0x40E040, 0.5f, 0.5f), options);
    files["Textures/Hud_Airstrike.KXT"] = MakeTextureFile(Radial(32, 0xE0E020, 0.5f, 0.5f), options);
    // A dark hole with a scorched rim, fading out to the edge, for the bullet-hole decals.
    files["Textures/BulletHole.KXT"] = MakeTextureFile(Radial(32, 0x181410, 0.9f, 0.0f, 0.9f), options);
}

} // namespace effectsmaker
