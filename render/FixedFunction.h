// Fixed-function state descriptions (".KXLS" files): what the vertex side (transforms, texture
// coordinate sources, lighting, material, fog) and the pixel side (texture-stage combiners) of
// a fragment do when the fragment names such a file instead of HLSL source.
//
// These are the parsed descriptions only; the device turns them into programs (the OpenGL
// device generates GLSL from them, render/gl/GLFixedFunction.h). Files are XML read with expat
// (start-element handler only, whole file in one call). Element and attribute names match by
// prefix, case-insensitively; keyword values match when the value begins with the keyword.
//
// The one thing to know: values outside the keyword tables store 0x7FFFFFFF and a syntax error
// keeps what was read before it. Variable names are registered (RegisterShaderVariable) as they
// are read; -1 means "no variable".
#pragma once

#include "engine/core/String.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kFixedBadValue = 0x7FFFFFFF;

// Texture-coordinate generation flags ORed into a texture-coordinate index.
enum kxTexCoordGeneration : uint32_t
{
    kxTexGen_CameraSpaceNormal = 0x10000,
    kxTexGen_CameraSpacePosition = 0x20000,
    kxTexGen_CameraSpaceReflection = 0x30000,
    kxTexGen_SphereMap = 0x40000,
};

// Texture-stage operations and arguments (classic numbers).
enum kxTextureOp : uint32_t
{
    kxTop_Disable = 1,
    kxTop_SelectArg1 = 2,
    kxTop_SelectArg2 = 3,
    kxTop_Modulate = 4,
    kxTop_Modulate2x = 5,
    kxTop_Modulate4x = 6,
    kxTop_Add = 7,
    kxTop_AddSigned = 8,
    kxTop_AddSigned2x = 9,
    kxTop_Subtract = 10,
    kxTop_AddSmooth = 11,
    kxTop_DotProduct3 = 24,
    kxTop_MultiplyAdd = 25,
    kxTop_Lerp = 26,
};

enum kxTextureArg : uint32_t
{
    kxTa_Diffuse = 0,
    kxTa_Current = 1,
    kxTa_Texture = 2,
    kxTa_TFactor = 3,
    kxTa_Specular = 4,
    kxTa_Temp = 5,
    kxTa_Complement = 0x10,
    kxTa_AlphaReplicate = 0x20,
};

struct FixedLight
{
    uint32_t type = kFixedBadValue; // 1 point, 2 spot, 3 directional
    int32_t ambient = -1;
    int32_t diffuse = -1;
    int32_t specular = -1;
    int32_t direction = -1;
};

struct FixedVertexStage
{
    int32_t textureTransform = -1; // variable id of the stage's texture matrix
    uint32_t texCoordIndex = 0;    // input set in the low bits, kxTexCoordGeneration above
};

struct FixedVertexDescription
{
    std::vector<FixedLight> lights;
    bool lighting = false;
    bool fogging = false;
    bool specular = false;
    std::vector<FixedVertexStage> stages;
    bool hadErrors = false;
};

struct FixedStage
{
    int32_t texture = -1; // variable id, -1 without a "Texture" attribute
    uint32_t resultArg = kxTa_Current;
    uint32_t colorOp = kxTop_Modulate;
    // A new stage modulates its texture by the diffuse colour.
    uint32_t colorArg0 = kxTa_Current;
    uint32_t colorArg1 = kxTa_Texture;
    uint32_t colorArg2 = kxTa_Diffuse;
    uint32_t alphaOp = kxTop_Modulate;
    uint32_t alphaArg0 = kxTa_Current;
    uint32_t alphaArg1 = kxTa_Texture;
    uint32_t alphaArg2 = kxTa_Diffuse;

    friend bool operator==(const FixedStage&, const FixedStage&) = default;
};

struct FixedStageDescription
{
    std::vector<FixedStage> stages;
    bool hadErrors = false;

    // Fewer stages than the blend stages, and the last textured stage below the texture count.
    bool IsValid(int32_t maxBlendStages, int32_t maxTextures) const;
};

// Parsing from the file's bytes; path names the file in the "%s contains errors" line.
FixedVertexDescription ParseFixedVertexDescription(const std::string& text, const kxString& path);
FixedStageDescription ParseFixedStageDescription(const std::string& text, const kxString& path);

uint32_t ParseTexCoordSource(const kxString& value);
uint32_t ParseLightType(const kxString& value);
uint32_t ParseTextureOp(const kxString& value);
uint32_t ParseTextureArg(const kxString& value);
