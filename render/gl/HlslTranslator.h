// HLSL translation: the game's Direct3D 9 era HLSL (vertex and pixel programs, entry "main")
// to GLSL 4.50 separable-program source, with the constant table the programs load their
// values by.
//
// glslang's HLSL front end (DX9-compatible mode, so sampler2D/tex2D compile as they are) makes
// SPIR-V that keeps every input's and output's HLSL semantic; SPIRV-Cross writes GLSL. Inputs
// and outputs get fixed locations by semantic (vertex inputs: VertexAttributeLocation; stage
// varyings: the table below), loose constants are laid out one register (vec4) per constant and
// per array element as Direct3D 9 does and flattened into `uniform vec4 _Global[N]`, and samplers
// are numbered in declaration order (or by their register). Vertex programs also receive
// `uniform vec2 kxHalfPixel`, added to the position so pixel centres land where Direct3D 9 puts
// them.
//
// The one thing to know: translation needs no GL context (tests run it headless). It is used by
// the OpenGL programs (render/gl/GLProgram.h) only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

enum class HlslStage
{
    Vertex,
    Pixel,
};

// Locations of the varyings between the two stages, shared with the generated fixed-function
// programs.
enum kxVaryingLocation : int32_t
{
    kxVarying_TexCoord0 = 0, // TEXCOORD0..7 at 0..7
    kxVarying_Color0 = 8,    // COLOR0, COLOR1
    kxVarying_Color1 = 9,
    kxVarying_Fog = 10,
    kxVarying_Other = 11, // further semantics (NORMAL, TANGENT, ...) from here on
    kxVarying_Count = 16,
};

// Parameter types of the constant table (the classic numbers).
enum kxConstantType : int32_t
{
    kxConst_Bool = 1,
    kxConst_Int = 2,
    kxConst_Float = 3,
    kxConst_Sampler1D = 11,
    kxConst_Sampler2D = 12,
    kxConst_Sampler3D = 13,
    kxConst_SamplerCube = 14,
};

struct HlslConstant
{
    std::string name;
    int32_t type = kxConst_Float;
    int32_t firstRegister = 0;    // vec4 register, or texture stage of a sampler
    int32_t elements = 1;         // array length (1 for a single value)
    int32_t elementRegisters = 1; // registers of one element
};

struct HlslTranslation
{
    bool ok = false;
    std::string glsl;
    std::string messages;                // compiler messages (errors or warnings)
    std::vector<HlslConstant> constants; // declaration order
    int32_t registerCount = 0;           // length of _Global
};

// The text of an include, false when it cannot be found.
using HlslIncludeReader = std::function<bool(const std::string& name, std::string& text)>;

HlslTranslation TranslateHlsl(HlslStage stage, const std::string& source,
                              const std::vector<std::pair<std::string, std::string>>& defines,
                              const std::string& fileName, const HlslIncludeReader& include);

// Location of a semantic ("TEXCOORD1", "COLOR", ...) between the stages; -1 for none.
int32_t VaryingLocationForSemantic(const std::string& semantic);
