// The engine's own shader files: the ".KXS" descriptions the engine loads by name and the HLSL
// programs they name, as text. The shader maker writes them into a data folder's "Shaders"
// folder; tests compile them straight from here.
//
// Variables are the ones the engine binds: the sprite shaders read the overlay's "World" (the
// identity: overlay vertices arrive in clip space) and its stage texture "Tex0"; the line
// shader reads the camera's "View" and "Proj", found through the parameter block the video
// device's SetViewport was given.
// Vertices: sprites {POSITION float2, COLOR0 packed colour, TEXCOORD0 float2} (the overlay's);
// lines {POSITION float3, COLOR0 packed colour} (the device's debug vertices); models
// ("kxMesh.KXS") {POSITION, NORMAL, TEXCOORD0} with their "DiffuseMap". The headlights' shadow
// programs ("kxGenShadow") take the models' vertices, and the city's materials use them too.
#pragma once

#include <string>
#include <vector>

struct EngineShaderFile
{
    const char* name;
    std::string text;
};

inline std::vector<EngineShaderFile> EngineShaderFiles()
{
    const char* const spriteVertex = R"(// Sprites and overlay quads: positions already in clip space, through "World".
float4x4 World;
struct VIn { float2 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
struct VOut { float4 pos : POSITION; float4 col : COLOR0; float2 uv : TEXCOORD0; };
VOut main(VIn i)
{
    VOut o;
    o.pos = mul(float4(i.pos, 0, 1), World);
    o.col = i.col;
    o.uv = i.uv;
    return o;
}
)";
    const char* const spritePixel = R"(// Sprites: the stage texture times the vertex colour.
#define COMPILE_TARGET ps_2_0
sampler2D Tex0;
float4 main(float4 col : COLOR0, float2 uv : TEXCOORD0) : COLOR
{
    return tex2D(Tex0, uv) * col;
}
)";
    const char* const lineVertex = R"(// Debug points, lines and triangles in world space, seen by the camera.
float4x4 View;
float4x4 Proj;
struct VIn { float3 pos : POSITION; float4 col : COLOR0; };
struct VOut { float4 pos : POSITION; float4 col : COLOR0; };
VOut main(VIn i)
{
    VOut o;
    o.pos = mul(mul(float4(i.pos, 1), View), Proj);
    o.col = i.col;
    return o;
}
)";
    const char* const linePixel = R"(float4 main(float4 col : COLOR0) : COLOR { return col; }
)";
    auto sprite = [](const char* blend) {
        return std::string("<Shader>\n  <Style Name=\"Default\"/>\n  <Technique>\n    <Pass Index=\"0\">\n"
                           "      <Fragment VShader=\"kxSprite.vsh\" PShader=\"kxSprite.psh\" Culling=\"None\" "
                           "ZWrite=\"0\" ZTest=\"Always\"") +
               blend + "/>\n    </Pass>\n  </Technique>\n</Shader>\n";
    };
    const char* const meshVertex =
        R"(// Models: positions through the world, view and projection matrices, lit by a fixed sun.
float4x4 World;
float4x4 View;
float4x4 Proj;
struct VIn { float3 pos : POSITION; float3 normal : NORMAL; float2 uv : TEXCOORD0; };
struct VOut { float4 pos : POSITION; float2 uv : TEXCOORD0; float light : TEXCOORD1; };
VOut main(VIn i)
{
    VOut o;
    float4 world = mul(float4(i.pos, 1), World);
    float3 normal = normalize(mul(float4(i.normal, 0), World).xyz);
    o.pos = mul(mul(world, View), Proj);
    o.uv = i.uv;
    o.light = 0.5 + 0.5 * saturate(dot(normal, normalize(float3(0.4, 1.0, 0.25))));
    return o;
}
)";
    const char* const meshPixel = R"(sampler2D DiffuseMap;
float4 main(float2 uv : TEXCOORD0, float light : TEXCOORD1) : COLOR
{
    float4 c = tex2D(DiffuseMap, uv);
    return float4(c.rgb * light, c.a);
}
)";
    // The occlusion box: nothing but its coverage counts (the blend keeps the colour there).
    const char* const occlusionPixel = R"(float4 main(float2 uv : TEXCOORD0, float light : TEXCOORD1) : COLOR
{
    return float4(0, 0, 0, 0);
}
)";
    const char* const genShadowVertex =
        R"(// The headlights' shadow map: the distance from the light along its view, over its far
// distance (500). Models and the world's materials draw it with their "GenShadow" style.
float4x4 World;
float4x4 View;
float4x4 Proj;
struct VIn { float3 pos : POSITION; float3 normal : NORMAL; float2 uv : TEXCOORD0; };
struct VOut { float4 pos : POSITION; float depth : TEXCOORD0; };
VOut main(VIn i)
{
    VOut o;
    float4 world = mul(float4(i.pos, 1), World);
    o.pos = mul(mul(world, View), Proj);
    o.depth = o.pos.w * 0.002;
    return o;
}
)";
    const char* const genShadowPixel = R"(// The distance in 24 bits of the colour, red the coarsest.
float4 main(float depth : TEXCOORD0) : COLOR
{
    float3 bits = frac(saturate(depth) * float3(1.0, 255.0, 65025.0));
    bits.xy -= bits.yz / 255.0;
    return float4(bits, 1);
}
)";
    const char* const skinVertex =
        R"(// Skinned figures on the device: each vertex follows the one bone its index names; the
// bone matrices arrive already multiplied by the figure's world matrix. Lit as the models are.
float4x4 WorldArray[100];
float4x4 View;
float4x4 Proj;
struct VIn { float3 pos : POSITION; float bone : BLENDINDICES; float3 normal : NORMAL; float2 uv : TEXCOORD0; };
struct VOut { float4 pos : POSITION; float2 uv : TEXCOORD0; float light : TEXCOORD1; };
VOut main(VIn i)
{
    VOut o;
    float4x4 boneWorld = WorldArray[(int)(i.bone + 0.5)];
    float4 world = mul(float4(i.pos, 1), boneWorld);
    float3 normal = normalize(mul(float4(i.normal, 0), boneWorld).xyz);
    o.pos = mul(mul(world, View), Proj);
    o.uv = i.uv;
    o.light = 0.5 + 0.5 * saturate(dot(normal, normalize(float3(0.4, 1.0, 0.25))));
    return o;
}
)";
    // Skinned figures (characters, riders, pedestrians) draw in pass 3: a rider in the game's
    // pass 3, an on-foot character in pass 23 (its passes are counted from 20).
    auto skin = [](const char* vertexProgram) {
        return std::string("<Shader>\n  <Style Name=\"Default\"/>\n  <Technique>\n    <Pass Index=\"3\">\n"
                           "      <Fragment VShader=\"") +
               vertexProgram + "\" PShader=\"kxMesh.psh\"/>\n    </Pass>\n  </Technique>\n</Shader>\n";
    };
    return {
        {"kxSprite.vsh", spriteVertex},
        {"kxSprite.psh", spritePixel},
        {"kxLine.vsh", lineVertex},
        {"kxLine.psh", linePixel},
        {"kxSprite_Solid.KXS", sprite("")},
        {"kxSprite_Alpha.KXS", sprite(" AlphaBlend=\"1\" SrcBlend=\"SrcAlpha\" DestBlend=\"InvSrcAlpha\"")},
        {"kxSprite_Add.KXS", sprite(" AlphaBlend=\"1\" SrcBlend=\"SrcAlpha\" DestBlend=\"One\"")},
        // The minimap's picture and its window: blended sprites like the overlay's own.
        {"kxSprite_Map.KXS", sprite(" AlphaBlend=\"1\" SrcBlend=\"SrcAlpha\" DestBlend=\"InvSrcAlpha\"")},
        {"kxSprite_MapMask.KXS", sprite(" AlphaBlend=\"1\" SrcBlend=\"SrcAlpha\" DestBlend=\"InvSrcAlpha\"")},
        {"kxLine.KXS", "<Shader>\n  <Style Name=\"Default\"/>\n  <Technique>\n    <Pass Index=\"0\">\n"
                       "      <Fragment VShader=\"kxLine.vsh\" PShader=\"kxLine.psh\" Culling=\"None\"/>\n"
                       "    </Pass>\n  </Technique>\n</Shader>\n"},
        {"kxMesh.vsh", meshVertex},
        {"kxMesh.psh", meshPixel},
        {"kxGenShadow.vsh", genShadowVertex},
        {"kxGenShadow.psh", genShadowPixel},
        // Models draw in the sharp object pass, and cast the headlights' shadows.
        {"kxMesh.KXS", "<Shader>\n  <Style Name=\"Default\"/>\n  <Technique>\n    <Pass Index=\"17\">\n"
                       "      <Fragment VShader=\"kxMesh.vsh\" PShader=\"kxMesh.psh\"/>\n"
                       "    </Pass>\n  </Technique>\n  <Style Name=\"GenShadow\"/>\n  <Technique>\n"
                       "    <Pass Index=\"0\">\n"
                       "      <Fragment VShader=\"kxGenShadow.vsh\" PShader=\"kxGenShadow.psh\"/>\n"
                       "    </Pass>\n  </Technique>\n</Shader>\n"},
        // The unit box that stands in for things in occlusion queries (the visibility compile's
        // traffic nodes and box-drawn objects, the lens flare's sun): it leaves the colour as it
        // is, fills the depth in pass 0 and only tests it in pass 1, so a query counts its
        // pixels without anything of it showing.
        {"kxOcclusionBox.psh", occlusionPixel},
        {"kxOcclusionBox.KXS",
         "<Shader>\n  <Style Name=\"Default\"/>\n  <Technique>\n    <Pass Index=\"0\">\n"
         "      <Fragment VShader=\"kxMesh.vsh\" PShader=\"kxOcclusionBox.psh\" AlphaBlend=\"1\" SrcBlend=\"Zero\" "
         "DestBlend=\"One\"/>\n"
         "    </Pass>\n    <Pass Index=\"1\">\n"
         "      <Fragment VShader=\"kxMesh.vsh\" PShader=\"kxOcclusionBox.psh\" ZWrite=\"0\" AlphaBlend=\"1\" "
         "SrcBlend=\"Zero\" DestBlend=\"One\"/>\n"
         "    </Pass>\n  </Technique>\n</Shader>\n"},
        {"kxSkin.vsh", skinVertex},
        {"KXSKIN.KXS", skin("kxSkin.vsh")},
        // Skinned on the processor: the vertices arrive in world space, as model vertices under
        // an identity world matrix.
        {"kxSoftSkin.KXS", skin("kxMesh.vsh")},
        // The race's prize: the models' programs in pass 1, one of the passes the result screen
        // draws its prize in.
        {"kxMesh_Prize.KXS", "<Shader>\n  <Style Name=\"Default\"/>\n  <Technique>\n    <Pass Index=\"1\">\n"
                             "      <Fragment VShader=\"kxMesh.vsh\" PShader=\"kxMesh.psh\"/>\n"
                             "    </Pass>\n  </Technique>\n</Shader>\n"},
    };
}
