/*
 * Translates one HLSL program to GLSL 4.50 by way of SPIR-V: glslang parses and links the source,
 * and SPIRV-Cross writes the GLSL. Between the two, TranslateHlsl changes the decorations in the
 * SPIR-V, so that attributes, varyings, constants and samplers land at numbers the renderer can
 * work out without asking the driver. Those changes have to come before the SPIRV-Cross compile,
 * which bakes them into the text. The same steps fill the constant table returned with the GLSL. A
 * step that fails returns early with its message and without setting ok.
 */
#include "render/gl/HlslTranslator.h"

#include "render/VertexFormat.h"

// The HLSL parts of glslang's interface are only declared with ENABLE_HLSL.
#ifndef ENABLE_HLSL
#define ENABLE_HLSL 1
#endif
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross/spirv_cross_c.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <set>

namespace
{

// The static runs its initialiser on the first call only, so a run that never translates does not
// pay for it.
void InitialiseGlslangOnce()
{
    static const bool initialised = glslang::InitializeProcess();
    (void)initialised;
}

// Hands #include requests to the caller's reader; the texts live until glslang releases them.
class IncludeBridge : public glslang::TShader::Includer
{
public:
    // Keeps a reference, so the reader must outlive the bridge; in TranslateHlsl it is the
    // caller's argument and does.
    explicit IncludeBridge(const HlslIncludeReader& reader) : m_reader(reader) {}

    // A "" include that fails locally is asked again as a system one; the file sources are one
    // search, so it is not searched (nor reported) twice.
    IncludeResult* includeLocal(const char* name, const char*, size_t) override
    {
        IncludeResult* result = Include(name);
        // If "a.fxh" fails here, the system request that follows for the same name returns null
        // without calling the reader. A reader that records its calls therefore notes the miss
        // once.
        m_lastFailed = result ? std::string() : std::string(name);
        return result;
    }
    IncludeResult* includeSystem(const char* name, const char*, size_t) override
    {
        if (m_lastFailed == name)
        {
            // Good for one request only: a later include of the same name is looked up again.
            m_lastFailed.clear();
            return nullptr;
        }
        return Include(name);
    }

    // Frees what Include allocated, the text through userData and then the result. A failed
    // include has no result to free.
    void releaseInclude(IncludeResult* result) override
    {
        if (!result)
            return;
        delete static_cast<std::string*>(result->userData);
        delete result;
    }

private:
    // The result points at the text instead of copying it, so the string lives on the heap until
    // releaseInclude. The unique_ptr frees it when the reader fails.
    IncludeResult* Include(const char* name)
    {
        auto text = std::make_unique<std::string>();
        if (!m_reader || !m_reader(name, *text))
            return nullptr;
        std::string* kept = text.release();
        return new IncludeResult(name, kept->data(), kept->size(), kept);
    }

    const HlslIncludeReader& m_reader;
    std::string m_lastFailed;
};

struct Semantic
{
    std::string name; // upper-case, without the index
    int32_t index = 0;
};

// "TexCoord3" becomes TEXCOORD with index 3, and "COLOR" becomes COLOR with index 0. A null text
// gives an empty name, which matches no semantic.
Semantic SplitSemantic(const char* text)
{
    Semantic semantic;
    std::string upper = text ? text : "";
    // The cast matters: passing toupper a negative char is undefined.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    size_t digits = upper.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(upper[digits - 1])))
        --digits;
    semantic.name = upper.substr(0, digits);
    // At most three digits are converted, which keeps stoi from throwing on a number too large for
    // an int. A longer run of digits is still cut from the name but leaves the index at 0.
    if (digits < upper.size() && upper.size() - digits < 4)
        semantic.index = std::stoi(upper.substr(digits));
    return semantic;
}

// Matches the whole name, so SV_POSITION is not taken as a vertex input. The -1 for an unknown
// name makes AssignLocations fail the translation.
int32_t VertexInputLocation(const Semantic& semantic)
{
    static const std::pair<const char*, int32_t> kUsages[] = {
        {"POSITION", kxUsage_Position}, {"BLENDWEIGHT", kxUsage_BlendWeight}, {"BLENDINDICES", kxUsage_BlendIndices},
        {"NORMAL", kxUsage_Normal},     {"PSIZE", kxUsage_PointSize},         {"TEXCOORD", kxUsage_TexCoord},
        {"TANGENT", kxUsage_Tangent},   {"BINORMAL", kxUsage_Binormal},       {"COLOR", kxUsage_Color},
        {"FOG", kxUsage_Fog},
    };
    for (const auto& [name, usage] : kUsages)
    {
        if (semantic.name == name)
            return VertexAttributeLocation(usage, semantic.index);
    }
    return -1;
}

// Any dimension without a case of its own is reported as 2D.
int32_t ConstantTypeOfImage(spvc_type type)
{
    switch (spvc_type_get_image_dimension(type))
    {
    case SpvDim1D:
        return kxConst_Sampler1D;
    case SpvDim3D:
        return kxConst_Sampler3D;
    case SpvDimCube:
        return kxConst_SamplerCube;
    default:
        return kxConst_Sampler2D;
    }
}

// Signed and unsigned integers share one type. The three results are the only value types that the
// cache's table check accepts.
int32_t ConstantTypeOfValue(spvc_type type)
{
    switch (spvc_type_get_basetype(type))
    {
    case SPVC_BASETYPE_BOOLEAN:
        return kxConst_Bool;
    case SPVC_BASETYPE_INT32:
    case SPVC_BASETYPE_UINT32:
        return kxConst_Int;
    default:
        return kxConst_Float;
    }
}

// Owns the context and, through it, the compiler, the resources and the strings SPIRV-Cross
// returns. Text that must outlast it has to be copied out first.
struct CrossContext
{
    spvc_context context = nullptr;
    ~CrossContext()
    {
        if (context)
            spvc_context_destroy(context);
    }
};

// Gives every interface variable its location by semantic; false (with a message) for a
// semantic that has none.
bool AssignLocations(spvc_compiler compiler, spvc_resources resources, HlslStage stage, std::string& messages)
{
    const spvc_reflected_resource* list = nullptr;
    size_t count = 0;
    // The first pass handles the inputs, the second the outputs.
    for (int pass = 0; pass < 2; ++pass)
    {
        const bool inputs = pass == 0;
        spvc_resources_get_resource_list_for_type(
            resources, inputs ? SPVC_RESOURCE_TYPE_STAGE_INPUT : SPVC_RESOURCE_TYPE_STAGE_OUTPUT, &list, &count);
        for (size_t i = 0; i < count; ++i)
        {
            const SpvId id = list[i].id;
            // The semantic is in the SPIR-V only because TranslateHlsl turns on the HLSL
            // functionality extension; without it the string would be empty and no location would
            // be found.
            const Semantic semantic =
                SplitSemantic(spvc_compiler_get_decoration_string(compiler, id, SpvDecorationUserSemantic));
            // Each branch below sets either a location or a built-in. If both keep these starting
            // values, the semantic has no place and the translation fails.
            int32_t location = -1;
            SpvBuiltIn builtIn = SpvBuiltInMax;
            if (stage == HlslStage::Vertex && inputs)
            {
                location = VertexInputLocation(semantic);
            }
            else if (stage == HlslStage::Vertex)
            {
                // Other vertex outputs go through VaryingLocationForSemantic, as do the fragment
                // inputs, so TEXCOORD2 gets the same location on both sides although the two
                // programs are translated separately.
                if (semantic.name == "POSITION" || semantic.name == "SV_POSITION")
                    builtIn = SpvBuiltInPosition;
                else if (semantic.name == "PSIZE")
                    builtIn = SpvBuiltInPointSize;
                else
                    location = VaryingLocationForSemantic(semantic.name + std::to_string(semantic.index));
            }
            else if (inputs)
            {
                if (semantic.name == "VPOS" || semantic.name == "SV_POSITION")
                    builtIn = SpvBuiltInFragCoord;
                else
                    location = VaryingLocationForSemantic(semantic.name + std::to_string(semantic.index));
            }
            else
            {
                // The index picks the colour target: COLOR1 goes to location 1, and so does
                // SV_TARGET1.
                if (semantic.name == "COLOR" || semantic.name == "SV_TARGET")
                    location = semantic.index;
                else if (semantic.name == "DEPTH" || semantic.name == "SV_DEPTH")
                    builtIn = SpvBuiltInFragDepth;
            }
            if (builtIn != SpvBuiltInMax)
            {
                // SPIR-V does not allow a variable to carry both a location and a built-in.
                spvc_compiler_unset_decoration(compiler, id, SpvDecorationLocation);
                spvc_compiler_set_decoration(compiler, id, SpvDecorationBuiltIn, builtIn);
            }
            else if (location >= 0)
            {
                spvc_compiler_set_decoration(compiler, id, SpvDecorationLocation, static_cast<unsigned>(location));
            }
            else
            {
                messages += "no location for the semantic of " + std::string(list[i].name) + "\n";
                return false;
            }
        }
    }
    return true;
}

// Lays the loose constants out as Direct3D 9 registers (every constant and every array element
// starts a register) and flattens the block into vec4 _Global[N].
void LayOutConstants(spvc_compiler compiler, spvc_resources resources, HlslTranslation& result)
{
    const spvc_reflected_resource* list = nullptr;
    size_t count = 0;
    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, &list, &count);
    for (size_t i = 0; i < count; ++i)
    {
        // glslang gathers uniforms declared outside a cbuffer into a block of this name. Other
        // uniform blocks are left as they are.
        if (std::string(list[i].name) != "$Global")
            continue;
        const spvc_type_id blockTypeId = list[i].base_type_id;
        spvc_type blockType = spvc_compiler_get_type_handle(compiler, blockTypeId);
        const unsigned members = spvc_type_get_num_member_types(blockType);
        int32_t nextRegister = 0;
        for (unsigned m = 0; m < members; ++m)
        {
            const spvc_type_id memberTypeId = spvc_type_get_member_type(blockType, m);
            spvc_type memberType = spvc_compiler_get_type_handle(compiler, memberTypeId);
            HlslConstant constant;
            const char* name = spvc_compiler_get_member_name(compiler, blockTypeId, m);
            constant.name = name ? name : "";
            constant.type = ConstantTypeOfValue(memberType);
            const unsigned dimensions = spvc_type_get_num_array_dimensions(memberType);
            size_t size = 0;
            spvc_compiler_get_declared_struct_member_size(compiler, blockType, m, &size);
            if (dimensions > 0)
            {
                int32_t elements = 1;
                // Dimensions multiply into one flat count: float4x4 m[2][3] has 6 elements. A
                // dimension reported as 0 counts as 1.
                for (unsigned d = 0; d < dimensions; ++d)
                    elements *= static_cast<int32_t>(std::max<SpvId>(1, spvc_type_get_array_dimension(memberType, d)));
                const unsigned stride = spvc_compiler_get_decoration(compiler, memberTypeId, SpvDecorationArrayStride);
                constant.elements = std::max(elements, 1);
                // Rounds the bytes between elements up to whole 16-byte registers: a stride of 64
                // gives (64 + 15) / 16 = 4, so the array above takes 6 * 4 = 24 registers.
                constant.elementRegisters = std::max<int32_t>(1, static_cast<int32_t>((stride + 15) / 16));
            }
            else
            {
                // Rounds up in the same way: a float3 of 12 bytes takes 1 register and a float4x4
                // of 64 bytes takes 4.
                constant.elementRegisters = std::max<int32_t>(1, static_cast<int32_t>((size + 15) / 16));
            }
            constant.firstRegister = nextRegister;
            // Without new offsets two small constants could share a register. With them, a float
            // that follows a float4x4 starts at register 4, byte 64.
            spvc_compiler_set_member_decoration(compiler, blockTypeId, m, SpvDecorationOffset,
                                                static_cast<unsigned>(nextRegister * 16));
            // Leaves no gaps, which the cache's table check demands: each value starts where the
            // one before it ended, and the last end is the register count.
            nextRegister += constant.elements * constant.elementRegisters;
            result.constants.push_back(constant);
        }
        result.registerCount = nextRegister;
        spvc_compiler_flatten_buffer_block(compiler, list[i].id);
    }
}

// Gives each sampler a texture unit and adds it to the table behind the values. Called after
// LayOutConstants so that the values come first; the register count does not include samplers.
void NumberSamplers(spvc_compiler compiler, spvc_resources resources, HlslTranslation& result)
{
    const spvc_reflected_resource* list = nullptr;
    size_t count = 0;
    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_SAMPLED_IMAGE, &list, &count);
    std::set<unsigned> used;
    std::vector<bool> explicitBinding(count, false);
    for (size_t i = 0; i < count; ++i)
    {
        // SPIRV-Cross also answers 0 for a decoration that is not there, so only other numbers
        // count as chosen by the shader.
        const unsigned binding = spvc_compiler_get_decoration(compiler, list[i].id, SpvDecorationBinding);
        if (binding != 0)
        {
            explicitBinding[i] = true;
            used.insert(binding);
        }
    }
    // Starts only after all chosen units are known, so a number handed out here cannot collide
    // with one found later in the list.
    unsigned next = 0;
    for (size_t i = 0; i < count; ++i)
    {
        unsigned unit = spvc_compiler_get_decoration(compiler, list[i].id, SpvDecorationBinding);
        if (!explicitBinding[i])
        {
            // With bindings 0, 1, 0 the chosen set is {1}: the first sampler gets 0, the second
            // keeps 1, and the third passes over both and gets 2.
            while (used.count(next))
                ++next;
            unit = next;
            used.insert(unit);
        }
        spvc_compiler_set_decoration(compiler, list[i].id, SpvDecorationBinding, unit);
        HlslConstant constant;
        constant.name = list[i].name;
        constant.type = ConstantTypeOfImage(spvc_compiler_get_type_handle(compiler, list[i].type_id));
        constant.firstRegister = static_cast<int32_t>(unit);
        result.constants.push_back(constant);
    }
}

// Direct3D 9 samples pixel centres at whole coordinates; GL at half ones. Moving every vertex by
// half a pixel right and down makes the same pixels covered and sampled.
void AddHalfPixelOffset(std::string& glsl)
{
    // Renames the generated main and appends a new one that calls it and then shifts the position,
    // so the shift comes after all the shader's own writes. Without a main the text stays as it
    // was.
    const size_t main = glsl.rfind("void main()");
    if (main == std::string::npos)
        return;
    // 11 is the length of "void main()".
    glsl.replace(main, 11, "void kxTranslatedMain()");
    // The offset is multiplied by w because the later divide by w would otherwise shrink it with
    // distance. Whoever draws has to set kxHalfPixel; GL starts uniforms at zero, which means no
    // shift.
    glsl += "\nuniform vec2 kxHalfPixel;\n"
            "void main()\n{\n    kxTranslatedMain();\n    gl_Position.xy += kxHalfPixel * gl_Position.w;\n}\n";
}

} // namespace

// Ignores case, and a missing index counts as 0. TEXCOORD8 or COLOR2 is out of range and gives -1,
// as does any name not listed here.
int32_t VaryingLocationForSemantic(const std::string& semanticText)
{
    const Semantic semantic = SplitSemantic(semanticText.c_str());
    if (semantic.name == "TEXCOORD" && semantic.index >= 0 && semantic.index < 8)
        return kxVarying_TexCoord0 + semantic.index;
    if (semantic.name == "COLOR" && semantic.index >= 0 && semantic.index < 2)
        return kxVarying_Color0 + semantic.index;
    if (semantic.name == "FOG" && semantic.index == 0)
        return kxVarying_Fog;
    // The place in this list is the offset from kxVarying_Other, so BINORMAL lands at
    // kxVarying_Other + 2. The loop below counts to 5 and must follow the length of the list.
    static const char* const kOthers[] = {"NORMAL", "TANGENT", "BINORMAL", "BLENDWEIGHT", "BLENDINDICES"};
    for (int32_t i = 0; i < 5; ++i)
    {
        if (semantic.name == kOthers[i] && semantic.index == 0)
            return kxVarying_Other + i;
    }
    return -1;
}

HlslTranslation TranslateHlsl(HlslStage stage, const std::string& source,
                              const std::vector<std::pair<std::string, std::string>>& defines,
                              const std::string& fileName, const HlslIncludeReader& include)
{
    InitialiseGlslangOnce();
    HlslTranslation result;
    const EShLanguage language = stage == HlslStage::Vertex ? EShLangVertex : EShLangFragment;

    // The defines go in a preamble and not in front of the source, so line numbers in error
    // messages still match the file.
    std::string preamble;
    for (const auto& [name, value] : defines)
        preamble += "#define " + name + " " + value + "\n";

    glslang::TShader shader(language);
    const char* text = source.c_str();
    const int length = static_cast<int>(source.size());
    const char* name = fileName.c_str();
    // glslang keeps these pointers and does not copy the strings, so text, length, name and the
    // preamble must stay alive until parse is done.
    shader.setStringsWithLengthsAndNames(&text, &length, &name, 1);
    shader.setPreamble(preamble.c_str());
    shader.setEntryPoint("main");
    shader.setEnvInput(glslang::EShSourceHlsl, language, glslang::EShClientOpenGL, 100);
    shader.setEnvClient(glslang::EShClientOpenGL, glslang::EShTargetOpenGL_450);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    shader.setEnvTargetHlslFunctionality1();
    const auto messages = static_cast<EShMessages>(EShMsgReadHlsl | EShMsgHlslDX9Compatible | EShMsgSpvRules);
    IncludeBridge includer(include);
    // Includes are read during this call and at no later step.
    if (!shader.parse(GetDefaultResources(), 100, false, messages, includer))
    {
        result.messages = shader.getInfoLog();
        return result;
    }
    // Declared after the shader so that it is destroyed first, as glslang requires.
    glslang::TProgram program;
    program.addShader(&shader);
    if (!program.link(messages))
    {
        result.messages = program.getInfoLog();
        return result;
    }
    std::vector<unsigned int> spirv;
    glslang::SpvOptions options;
    options.disableOptimizer = true;
    glslang::GlslangToSpv(*program.getIntermediate(language), spirv, &options);

    CrossContext cross;
    spvc_parsed_ir ir = nullptr;
    spvc_compiler compiler = nullptr;
    spvc_resources resources = nullptr;
    // The chain stops at the first failure. The compiler takes over the parsed IR, so ir must not
    // be used after this.
    if (spvc_context_create(&cross.context) != SPVC_SUCCESS ||
        spvc_context_parse_spirv(cross.context, spirv.data(), spirv.size(), &ir) != SPVC_SUCCESS ||
        spvc_context_create_compiler(cross.context, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP,
                                     &compiler) != SPVC_SUCCESS ||
        spvc_compiler_create_shader_resources(compiler, &resources) != SPVC_SUCCESS)
    {
        // If the context itself could not be created, there is none to ask for an error text.
        result.messages = cross.context ? spvc_context_get_last_error_string(cross.context) : "SPIRV-Cross failed";
        return result;
    }
    if (!AssignLocations(compiler, resources, stage, result.messages))
        return result;
    LayOutConstants(compiler, resources, result);
    NumberSamplers(compiler, resources, result);

    spvc_compiler_options crossOptions = nullptr;
    spvc_compiler_create_compiler_options(compiler, &crossOptions);
    spvc_compiler_options_set_uint(crossOptions, SPVC_COMPILER_OPTION_GLSL_VERSION, 450);
    spvc_compiler_options_set_bool(crossOptions, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
    // Separately translated stages are matched by location, so the GLSL has to spell the locations
    // out.
    spvc_compiler_options_set_bool(crossOptions, SPVC_COMPILER_OPTION_GLSL_SEPARATE_SHADER_OBJECTS, SPVC_TRUE);
    spvc_compiler_install_compiler_options(compiler, crossOptions);
    const char* glsl = nullptr;
    if (spvc_compiler_compile(compiler, &glsl) != SPVC_SUCCESS || !glsl)
    {
        result.messages = spvc_context_get_last_error_string(cross.context);
        return result;
    }
    // Copied here because the text belongs to the context, which is destroyed on return.
    result.glsl = glsl;
    // Only vertex programs write gl_Position.
    if (stage == HlslStage::Vertex)
        AddHalfPixelOffset(result.glsl);
    result.ok = true;
    return result;
}
