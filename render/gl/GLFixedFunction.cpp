/*
 * Turns descriptions of fixed-function vertex and texture-stage state into GLSL programs and feeds
 * their uniforms from shader parameters. The vertex side builds its one program in the
 * constructor, while the pixel side waits until Apply knows the kinds of the bound textures and
 * keeps one variant per combination. The two meet at shared varying locations and in the device:
 * the vertex Apply hands over the fog setting that the pixel Apply asks for, so the vertex side
 * has to be applied first. Both remember the values last sent per uniform location and skip equal
 * ones.
 */
#include "render/gl/GLFixedFunction.h"

#include "engine/core/Log.h"
#include "render/ShaderParams.h"
#include "render/VertexFormat.h"
#include "render/gl/GLHeaders.h"
#include "render/gl/GLProgram.h"
#include "render/gl/GLVideo.h"
#include "render/gl/HlslTranslator.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{

// Counts the GL calls made by the two Upload methods. The texture flags that the vertex Apply
// writes directly are not included.
int64_t g_uniformUploads = 0;

// The registry does not own the maps. An owner adds its map once the map has its final address and
// removes it before the map dies; otherwise ResetFixedFunctionCaches would follow a dangling
// pointer.
std::vector<std::unordered_map<int32_t, std::vector<float>>*>& LiveCaches()
{
    static std::vector<std::unordered_map<int32_t, std::vector<float>>*> caches;
    return caches;
}

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The value of a variable through the parameter chain, or null when nothing binds it.
const float* LookUpFloats(kxShaderParams* params, int32_t id, int32_t floats)
{
    ShaderParamBinding* binding = nullptr;
    if (!params || !params->LookupBinding(id, binding) || !binding->IsDeclared())
        return nullptr;
    // Size is compared in bytes, so a 16-float matrix needs 64. A value that is too small counts
    // as unbound, which sends the caller to its default instead of reading past the end.
    if (binding->Size() < floats * 4)
        return nullptr;
    return static_cast<const float*>(binding->Data());
}

std::string Number(int32_t n)
{
    return std::to_string(n);
}

// The codes are the ones kxFixedStageState::Apply packs into its key: 1 for cube, 2 for volume, 0
// for 2D.
const char* SamplerType(uint32_t kind)
{
    return kind == 1 ? "samplerCube" : (kind == 2 ? "sampler3D" : "sampler2D");
}

// The low four bits choose the source and the higher flags modify it. An unknown source reads as
// zero in all four components.
std::string ArgumentExpression(uint32_t argument)
{
    std::string base;
    switch (argument & 0xF)
    {
    case kxTa_Diffuse:
        base = "kxColor0";
        break;
    case kxTa_Current:
        base = "current";
        break;
    case kxTa_Texture:
        base = "tex";
        break;
    case kxTa_TFactor:
        base = "kxTFactor";
        break;
    case kxTa_Specular:
        base = "kxColor1";
        break;
    case kxTa_Temp:
        base = "temp";
        break;
    default:
        base = "vec4(0.0)";
        break;
    }
    // Replication comes before the complement, so a texture argument with both flags becomes
    // (vec4(1.0) - vec4(tex.a)).
    if (argument & kxTa_AlphaReplicate)
        base = "vec4(" + base + ".a)";
    if (argument & kxTa_Complement)
        base = "(vec4(1.0) - " + base + ")";
    return base;
}

// The expression of an operation on vec4 arguments a0, a1, a2; empty for disable or unknown.
std::string OperationExpression(uint32_t op)
{
    switch (op)
    {
    case kxTop_SelectArg1:
        return "a1";
    case kxTop_SelectArg2:
        return "a2";
    case kxTop_Modulate:
        return "a1 * a2";
    case kxTop_Modulate2x:
        return "2.0 * a1 * a2";
    case kxTop_Modulate4x:
        return "4.0 * a1 * a2";
    case kxTop_Add:
        return "a1 + a2";
    case kxTop_AddSigned:
        return "a1 + a2 - 0.5";
    case kxTop_AddSigned2x:
        return "2.0 * (a1 + a2 - 0.5)";
    case kxTop_Subtract:
        return "a1 - a2";
    case kxTop_AddSmooth:
        return "a1 + a2 - a1 * a2";
    // Both arguments are expanded from 0..1 to -1..1 first, so (1.0, 0.5, 0.5) stands for the
    // vector (1, 0, 0), and its product with itself is 1.
    case kxTop_DotProduct3:
        return "vec4(dot(2.0 * a1.rgb - 1.0, 2.0 * a2.rgb - 1.0))";
    case kxTop_MultiplyAdd:
        return "a1 * a2 + a0";
    // a0 is the weight of a1: at 0.25 the result is a quarter of a1 and three quarters of a2.
    case kxTop_Lerp:
        return "mix(a2, a1, a0)";
    // The empty string is a signal to kxFixedStageState::GenerateSource: as a colour operation it
    // ends the stage chain, as an alpha operation it keeps the current alpha.
    default:
        return "";
    }
}

} // namespace

// A running total that ResetFixedFunctionCaches leaves alone, so the cost of a stretch of work is
// the difference between two readings.
int64_t GetFixedUniformUploads()
{
    return g_uniformUploads;
}

// Touches no GL state. With its entry gone, the next Upload for each location sends its value
// again, even one that GL already holds.
void ResetFixedFunctionCaches()
{
    for (auto* cache : LiveCaches())
        cache->clear();
}

// --- Vertex side ----------------------------------------------------------------------------

kxFixedVertexState::kxFixedVertexState(GLShaderDevice* device, const kxString& path) : m_device(device)
{
    std::string text;
    ReadWholeFile(path, text);
    m_description = ParseFixedVertexDescription(text, path);
    std::string log;
    // A failed build leaves m_program at 0 and the object usable: Apply still reports the stage to
    // the device and then returns.
    m_program = CreateSeparableProgram(true, GenerateSource(), log);
    if (!m_program)
        kxLog::Warning("GLVideo: %s: %hs", path, log.c_str());
    // The registry now holds the address of a member, so this object must not be moved or copied
    // while it is registered.
    LiveCaches().push_back(&m_sent);
}

kxFixedVertexState::~kxFixedVertexState()
{
    auto& caches = LiveCaches();
    caches.erase(std::remove(caches.begin(), caches.end(), &m_sent), caches.end());
    if (m_program)
    {
        // The device lets go of the program before GL can reuse its name for another.
        m_device->ForgetStage(m_program);
        glDeleteProgram(m_program);
    }
}

// Lighting, the number of lights, specular, fog and the source of each texture coordinate are
// fixed in the generated text, while matrices, colours and flags stay uniforms. The linker may
// drop uniforms the text doesn't use; their location is then -1, which Upload ignores.
std::string kxFixedVertexState::GenerateSource() const
{
    const FixedVertexDescription& d = m_description;
    // A program meant for a pipeline has to redeclare the gl_PerVertex block with the built-in
    // outputs it writes.
    std::string s = "#version 450\n"
                    "out gl_PerVertex { vec4 gl_Position; float gl_PointSize; };\n";
    s += "layout(location = " + Number(kxAttrib_Position) + ") in vec4 inPosition;\n";
    s += "layout(location = " + Number(kxAttrib_Normal) + ") in vec3 inNormal;\n";
    s += "layout(location = " + Number(kxAttrib_Color0) + ") in vec4 inColor0;\n";
    s += "layout(location = " + Number(kxAttrib_Color1) + ") in vec4 inColor1;\n";
    for (int32_t n = 0; n < 8; ++n)
    {
        s += "layout(location = " + Number(kxAttrib_TexCoord0 + n) + ") in vec4 inTex" + Number(n) + ";\n";
        s += "layout(location = " + Number(kxVarying_TexCoord0 + n) + ") out vec4 kxTex" + Number(n) + ";\n";
    }
    s += "layout(location = " + Number(kxVarying_Color0) + ") out vec4 kxColor0;\n";
    s += "layout(location = " + Number(kxVarying_Color1) + ") out vec4 kxColor1;\n";
    s += "layout(location = " + Number(kxVarying_Fog) + ") out vec4 kxFog;\n";
    s += "uniform mat4 kxWorld;\nuniform mat4 kxView;\nuniform mat4 kxProj;\n"
         "uniform mat4 kxTexMatrix[8];\nuniform int kxTexFlags[8];\nuniform vec2 kxHalfPixel;\n"
         "uniform vec4 kxMatAmbient;\nuniform vec4 kxMatDiffuse;\nuniform float kxMatPower;\n"
         "uniform vec4 kxLightAmbient[8];\nuniform vec4 kxLightDiffuse[8];\nuniform vec4 kxLightSpecular[8];\n"
         "uniform vec4 kxLightDirection[8];\n";
    // GL fills absent components with 0 and 1, so a pair (0.25, 0.5) arrives as (0.25, 0.5, 0, 1)
    // and leaves as (0.25, 0.5, 1, 0). Input that really holds z 0 and w 1 cannot be told apart
    // from it.
    s += "vec4 Coordinates(vec4 tc)\n{\n    // Two-component sets take their third row as the translation.\n"
         "    return (tc.z == 0.0 && tc.w == 1.0) ? vec4(tc.xy, 1.0, 0.0) : tc;\n}\n";
    s += "void main()\n{\n";
    // Vectors stand on the left of each matrix, so the transforms apply in reading order: world,
    // view, projection.
    s += "    vec4 worldPosition = vec4(inPosition.xyz, 1.0) * kxWorld;\n";
    s += "    vec4 viewPosition = worldPosition * kxView;\n";
    s += "    gl_Position = viewPosition * kxProj;\n";
    // Scaling by w makes the shift survive the perspective divide: with w 4 and an offset of
    // 0.001, 0.004 is added and 0.001 remains.
    s += "    gl_Position.xy += kxHalfPixel * gl_Position.w;\n";
    s += "    gl_PointSize = 1.0;\n";
    s += "    vec3 normal = normalize((vec4(inNormal, 0.0) * kxWorld * kxView).xyz + vec3(0.0, 0.0, 1e-20));\n";
    // The camera is the origin of view space, so the vertex position doubles as the direction from
    // the eye to the vertex.
    s += "    vec3 eye = normalize(viewPosition.xyz + vec3(0.0, 0.0, 1e-20));\n";
    s += "    vec3 reflected = reflect(eye, normal);\n";
    if (d.lighting)
    {
        s += "    vec3 ambient = vec3(0.0);\n    vec3 diffuse = vec3(0.0);\n    vec3 specular = vec3(0.0);\n";
        for (size_t l = 0; l < d.lights.size() && l < 8; ++l)
        {
            // The bound direction is used as the vector towards the light, not the way its rays
            // travel. Its w of 0 keeps the view matrix's translation out.
            const std::string n = Number(static_cast<int32_t>(l));
            // Only directional lights carry what the description binds (no positions or ranges).
            s += "    {\n        vec3 toLight = normalize((vec4(kxLightDirection[" + n +
                 "].xyz, 0.0) * kxView).xyz + vec3(0.0, 0.0, 1e-20));\n";
            s += "        float lambert = max(dot(normal, toLight), 0.0);\n";
            s += "        ambient += kxLightAmbient[" + n + "].rgb;\n";
            s += "        diffuse += kxLightDiffuse[" + n + "].rgb * lambert;\n";
            if (d.specular)
            {
                s += "        vec3 halfway = normalize(toLight - eye);\n";
                // The guard keeps unlit sides free of highlights and avoids pow with a zero
                // exponent. A power of 0 thereby turns specular off.
                s += "        if (lambert > 0.0 && kxMatPower > 0.0)\n";
                s += "            specular += kxLightSpecular[" + n +
                     "].rgb * pow(max(dot(normal, halfway), 0.0), kxMatPower);\n";
            }
            s += "    }\n";
        }
        // The vertex colour scales the diffuse part and the alpha, but not the ambient part.
        s += "    kxColor0 = clamp(vec4(kxMatAmbient.rgb * ambient + kxMatDiffuse.rgb * inColor0.rgb * diffuse,"
             " kxMatDiffuse.a * inColor0.a), 0.0, 1.0);\n";
        s += "    kxColor1 = clamp(vec4(specular, 0.0), 0.0, 1.0);\n";
    }
    else
    {
        s += "    kxColor0 = inColor0;\n    kxColor1 = inColor1;\n";
    }
    // The factor is 1 at view depth 1, 0.5 at 5000.5 and 0 from 10000 on. The pixel side reads 1
    // as no fog.
    if (d.fogging)
        s += "    kxFog = vec4(clamp((10000.0 - viewPosition.z) / (10000.0 - 1.0), 0.0, 1.0));\n";
    else
        s += "    kxFog = vec4(1.0);\n";
    // All eight outputs are written, even without a described stage, because the pixel program
    // declares all eight as inputs. A stage without a description passes on the set with its own
    // number.
    for (int32_t n = 0; n < 8; ++n)
    {
        const std::string out = "kxTex" + Number(n);
        uint32_t source = static_cast<uint32_t>(n);
        if (n < static_cast<int32_t>(d.stages.size()))
            source = d.stages[static_cast<size_t>(n)].texCoordIndex;
        // The low 16 bits name the coordinate set, limited to 7, so 9 would read inTex7. The bits
        // under 0xF0000 choose generated coordinates, which ignore this input.
        const std::string input = "inTex" + Number(static_cast<int32_t>(std::min<uint32_t>(source & 0xFFFF, 7)));
        std::string tc;
        switch (source & 0xF0000)
        {
        case kxTexGen_CameraSpaceNormal:
            tc = "vec4(normal, 1.0)";
            break;
        case kxTexGen_CameraSpacePosition:
            tc = "vec4(viewPosition.xyz, 1.0)";
            break;
        case kxTexGen_CameraSpaceReflection:
            tc = "vec4(reflected, 1.0)";
            break;
        // The reflection vector is mapped into a circle around 0.5: (0, 0, -1) has no x or y and
        // lands at the centre (0.5, 0.5).
        case kxTexGen_SphereMap:
            tc = "vec4(reflected.xy / (2.0 * sqrt(dot(reflected.xy, reflected.xy) + (reflected.z - 1.0) * "
                 "(reflected.z - 1.0)) + 1e-20) + 0.5, 0.0, 1.0)";
            break;
        default:
            tc = "Coordinates(" + input + ")";
            break;
        }
        s += "    " + out + " = " + tc + ";\n";
        // The low three flag bits hold a component count, and any nonzero count switches the
        // texture matrix on. The projection bit is left to the pixel program.
        s += "    if ((kxTexFlags[" + Number(n) + "] & 7) != 0)\n        " + out + " = " + out + " * kxTexMatrix[" +
             Number(n) + "];\n";
    }
    s += "}\n";
    return s;
}

// Sends a value only if it differs from the one last sent to this location; a new location has an
// empty entry and so is sent. Callers pass 16 floats with matrix set, or else 1 or 4, since any
// other count would go out as a vec4.
void kxFixedVertexState::Upload(int32_t location, const float* values, int32_t floats, bool matrix)
{
    if (location < 0 || !m_program)
        return;
    std::vector<float>& sent = m_sent[location];
    if (sent.size() == static_cast<size_t>(floats) && std::equal(sent.begin(), sent.end(), values))
        return;
    sent.assign(values, values + floats);
    ++g_uniformUploads;
    if (matrix)
        glProgramUniformMatrix4fv(m_program, location, 1, GL_FALSE, values);
    else if (floats == 1)
        glProgramUniform1f(m_program, location, values[0]);
    else
        glProgramUniform4fv(m_program, location, 1, values);
}

void kxFixedVertexState::Apply(kxShaderParams* params, ShaderSlots&)
{
    static const int32_t world = RegisterShaderVariable(u"World");
    static const int32_t view = RegisterShaderVariable(u"View");
    static const int32_t projection = RegisterShaderVariable(u"Proj");
    static const int32_t materialAmbient = RegisterShaderVariable(u"MatAmbient");
    static const int32_t materialDiffuse = RegisterShaderVariable(u"MatDiffuse");
    static const int32_t materialShininess = RegisterShaderVariable(u"MatShininess");
    static const int32_t fogColour = RegisterShaderVariable(u"FogColor");
    static const int32_t emissive = RegisterShaderVariable(u"MatEmissive");
    static const int32_t specularVariable = RegisterShaderVariable(u"MatSpecular");
    (void)emissive;
    (void)specularVariable;

    const GLuint program = m_program;
    // Runs even for program 0, so the device learns that no vertex program is in use. Only the
    // location of kxHalfPixel is handed over; its value is not set in this method.
    m_device->UseVertexStage(program, program ? glGetUniformLocation(program, "kxHalfPixel") : -1);
    if (!program)
        return;
    // Vertices without a colour are white, as the fixed pipeline takes them.
    glVertexAttrib4f(kxAttrib_Color0, 1.0f, 1.0f, 1.0f, 1.0f);
    // These constant attribute values count only while the attribute's array is disabled, so a
    // vertex format with colours overrides them.
    glVertexAttrib4f(kxAttrib_Color1, 0.0f, 0.0f, 0.0f, 0.0f);

    auto matrix = [&](int32_t id) {
        const float* bound = LookUpFloats(params, id, 16);
        return bound ? bound : kIdentity;
    };
    // Variables hold matrices as vertex programs read them, which is the column-major layout
    // GL reads, so they go as they are.
    Upload(glGetUniformLocation(program, "kxWorld"), matrix(world), 16, true);
    Upload(glGetUniformLocation(program, "kxView"), matrix(view), 16, true);
    Upload(glGetUniformLocation(program, "kxProj"), matrix(projection), 16, true);
    for (size_t n = 0; n < m_description.stages.size() && n < 8; ++n)
    {
        const std::string name = "kxTexMatrix[" + std::to_string(n) + "]";
        Upload(glGetUniformLocation(program, name.c_str()), matrix(m_description.stages[n].textureTransform), 16, true);
    }
    for (int32_t n = 0; n < 8; ++n)
    {
        const std::string name = "kxTexFlags[" + std::to_string(n) + "]";
        const GLint location = glGetUniformLocation(program, name.c_str());
        // The device is asked about stages 0 to 3 only. The others get 0, which leaves their
        // coordinates untransformed.
        const uint32_t flags = n < 4 ? m_device->GetTextureTransformFlags(n) : 0;
        if (location >= 0)
            glProgramUniform1i(program, location, static_cast<GLint>(flags));
    }

    const float defaultAmbient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const float* ambient = LookUpFloats(params, materialAmbient, 4);
    Upload(glGetUniformLocation(program, "kxMatAmbient"), ambient ? ambient : defaultAmbient, 4, false);
    float diffuse[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // The bound colour is subtracted from one: (0.25, 0, 1) is sent as (0.75, 1, 0). Without a
    // binding the material is white, and its alpha of 1 lets the vertex alpha through.
    if (const float* bound = LookUpFloats(params, materialDiffuse, 3))
    {
        for (int i = 0; i < 3; ++i)
            diffuse[i] = 1.0f - bound[i];
    }
    Upload(glGetUniformLocation(program, "kxMatDiffuse"), diffuse, 4, false);
    const float* shininess = LookUpFloats(params, materialShininess, 1);
    // A bound 0.5 gives an exponent of 8. Unbound, the exponent is 0, which disables the highlight
    // in the shader.
    const float power = shininess ? 16.0f * shininess[0] : 0.0f;
    Upload(glGetUniformLocation(program, "kxMatPower"), &power, 1, false);

    const float defaultFog[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const float* fog = LookUpFloats(params, fogColour, 4);
    // Fog is blended in the pixel program, so its switch and colour go to the device. This has to
    // come before the return for unlit descriptions, which can have fog as well.
    m_device->SetFixedFog(m_description.fogging, fog ? fog : defaultFog);

    if (!m_description.lighting)
        return;
    const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (size_t l = 0; l < m_description.lights.size() && l < 8; ++l)
    {
        const FixedLight& light = m_description.lights[l];
        const std::string index = "[" + std::to_string(l) + "]";
        const float* lightAmbient = LookUpFloats(params, light.ambient, 4);
        const float* lightDiffuse = LookUpFloats(params, light.diffuse, 4);
        const float* lightSpecular = LookUpFloats(params, light.specular, 4);
        float specular[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        // Only the first light adds a highlight, at twice its bound colour, so 0.4 becomes 0.8.
        // The other lights are sent zeros.
        if (l == 0 && lightSpecular)
        {
            for (int i = 0; i < 4; ++i)
                specular[i] = 2.0f * lightSpecular[i];
        }
        float direction[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        // Three floats, 12 bytes, are copied and w stays 0.
        if (const float* bound = LookUpFloats(params, light.direction, 3))
            std::memcpy(direction, bound, 12);
        Upload(glGetUniformLocation(program, ("kxLightAmbient" + index).c_str()), lightAmbient ? lightAmbient : black,
               4, false);
        Upload(glGetUniformLocation(program, ("kxLightDiffuse" + index).c_str()), lightDiffuse ? lightDiffuse : black,
               4, false);
        Upload(glGetUniformLocation(program, ("kxLightSpecular" + index).c_str()), specular, 4, false);
        Upload(glGetUniformLocation(program, ("kxLightDirection" + index).c_str()), direction, 4, false);
    }
}

// --- Pixel side -----------------------------------------------------------------------------

kxFixedStageState::kxFixedStageState(GLShaderDevice* device, const kxString& path) : m_device(device)
{
    // Only the description is read here. The sampler types depend on the textures bound at draw
    // time, so programs are built in Apply.
    std::string text;
    ReadWholeFile(path, text);
    m_description = ParseFixedStageDescription(text, path);
}

kxFixedStageState::~kxFixedStageState()
{
    for (auto& [kinds, variant] : m_variants)
    {
        // Variants that failed to build were registered too, so the cache is removed before the
        // test for a program.
        auto& caches = LiveCaches();
        caches.erase(std::remove(caches.begin(), caches.end(), &variant.sent), caches.end());
        if (variant.program)
        {
            m_device->ForgetStage(variant.program);
            glDeleteProgram(variant.program);
        }
    }
}

// textureKinds holds two bits per stage, stage 0 lowest: the value 4 means 2D on stage 0 and a
// cube map on stage 1. The text is a straight run of stages, each working on the registers current
// and temp.
std::string kxFixedStageState::GenerateSource(uint32_t textureKinds) const
{
    std::string s = "#version 450\n";
    for (int32_t n = 0; n < 8; ++n)
        s += "layout(location = " + Number(kxVarying_TexCoord0 + n) + ") in vec4 kxTex" + Number(n) + ";\n";
    s += "layout(location = " + Number(kxVarying_Color0) + ") in vec4 kxColor0;\n";
    s += "layout(location = " + Number(kxVarying_Color1) + ") in vec4 kxColor1;\n";
    s += "layout(location = " + Number(kxVarying_Fog) + ") in vec4 kxFog;\n";
    s += "layout(location = 0) out vec4 kxOutColour;\n";
    s += "uniform vec4 kxTFactor;\nuniform int kxFogEnabled;\nuniform vec4 kxFogColour;\nuniform int kxTexFlags[8];\n";
    const auto& stages = m_description.stages;
    for (size_t n = 0; n < stages.size() && n < 8; ++n)
    {
        if (stages[n].texture == -1)
            continue;
        const uint32_t kind = (textureKinds >> (2 * n)) & 3u;
        s += "layout(binding = " + Number(static_cast<int32_t>(n)) + ") uniform " + SamplerType(kind) + " kxStage" +
             Number(static_cast<int32_t>(n)) + ";\n";
    }
    // Flag 256 asks for projection and the low three bits pick the divisor. With 259 the count is
    // 3, so (2, 4, 2, 1) is divided by z and gives (1, 2, 1, 0.5). A zero divisor is replaced by
    // 1.
    s += "vec4 Projected(vec4 tc, int flags)\n{\n    if ((flags & 256) == 0)\n        return tc;\n"
         "    int count = flags & 7;\n    float w = count == 2 ? tc.y : (count == 3 ? tc.z : tc.w);\n"
         "    return tc / (w == 0.0 ? 1.0 : w);\n}\n";
    // current starts as the vertex colour, so a description without an active stage outputs that
    // colour.
    s += "void main()\n{\n    vec4 current = kxColor0;\n    vec4 temp = vec4(0.0);\n    vec4 tex;\n"
         "    vec4 a0, a1, a2;\n";
    for (size_t n = 0; n < stages.size() && n < 8; ++n)
    {
        const FixedStage& stage = stages[n];
        const std::string colour = OperationExpression(stage.colorOp);
        // The first disabled or unknown colour operation ends the chain, and later stages are not
        // generated even if they are enabled.
        if (colour.empty())
            break;
        const std::string index = Number(static_cast<int32_t>(n));
        const uint32_t kind = (textureKinds >> (2 * n)) & 3u;
        s += "    // stage " + index + "\n";
        if (stage.texture != -1)
        {
            const std::string tc = "Projected(kxTex" + index + ", kxTexFlags[" + index + "])";
            s += std::string("    tex = texture(kxStage") + index + ", " + tc + (kind == 0 ? ".xy" : ".xyz") + ");\n";
        }
        else
        {
            // A stage without a texture sees opaque black when an argument names the texture.
            s += "    tex = vec4(0.0, 0.0, 0.0, 1.0);\n";
        }
        s += "    a0 = " + ArgumentExpression(stage.colorArg0) + ";\n    a1 = " + ArgumentExpression(stage.colorArg1) +
             ";\n    a2 = " + ArgumentExpression(stage.colorArg2) + ";\n";
        // The colour result is kept in a variable of its own because the alpha operation reuses
        // a0, a1 and a2. The target register is written last, so the alpha arguments still see its
        // old value.
        s += "    vec3 colour" + index + " = clamp((" + colour + ").rgb, 0.0, 1.0);\n";
        const std::string alpha = OperationExpression(stage.alphaOp);
        std::string alphaValue = "current.a";
        if (!alpha.empty())
        {
            s += "    a0 = " + ArgumentExpression(stage.alphaArg0) +
                 ";\n    a1 = " + ArgumentExpression(stage.alphaArg1) +
                 ";\n    a2 = " + ArgumentExpression(stage.alphaArg2) + ";\n";
            alphaValue = "clamp((" + alpha + ").a, 0.0, 1.0)";
        }
        // Anything but the temp register selects current. What is left in temp at the end is lost,
        // as only current is output.
        const std::string target = (stage.resultArg & 0xF) == kxTa_Temp ? "temp" : "current";
        s += "    " + target + " = vec4(colour" + index + ", " + alphaValue + ");\n";
    }
    // Fog changes the colour but not the alpha: a factor of 1 keeps the pixel and 0 replaces it
    // with the fog colour.
    s += "    if (kxFogEnabled != 0)\n        current.rgb = mix(kxFogColour.rgb, current.rgb, kxFog.x);\n";
    s += "    kxOutColour = current;\n}\n";
    return s;
}

// Values are remembered per variant, since each program has uniforms of its own. Integers travel
// as a float and only values[0] is used, which is exact for small flags such as 259.
void kxFixedStageState::Upload(Variant& variant, const char* name, const float* values, int32_t floats, bool integer)
{
    const GLint location = glGetUniformLocation(variant.program, name);
    if (location < 0)
        return;
    std::vector<float>& sent = variant.sent[location];
    if (sent.size() == static_cast<size_t>(floats) && std::equal(sent.begin(), sent.end(), values))
        return;
    sent.assign(values, values + floats);
    ++g_uniformUploads;
    if (integer)
        glProgramUniform1i(variant.program, location, static_cast<GLint>(values[0]));
    else
        glProgramUniform4fv(variant.program, location, 1, values);
}

// Textures are bound first, because their kinds form the key that selects the program; only then
// can the variant be found or built and its uniforms sent.
void kxFixedStageState::Apply(kxShaderParams* params, ShaderSlots&)
{
    GLVideo* video = m_device->GetVideo();
    uint32_t kinds = 0;
    const auto& stages = m_description.stages;
    for (size_t n = 0; n < stages.size() && n < 8; ++n)
    {
        if (stages[n].texture == -1)
            continue;
        ShaderParamBinding* binding = nullptr;
        if (params && params->LookupBinding(stages[n].texture, binding) && binding->IsDeclared())
        {
            kxTexture* texture = binding->Texture();
            video->SetStageTexture(static_cast<int32_t>(n), texture);
            // The kind is taken from the object GetTexture returns. With no texture the stage
            // counts as 2D, so the key still names a variant that can be built.
            kxTexture* bound = texture ? texture->GetTexture() : nullptr;
            const int32_t kind = bound ? bound->GetKind() : kxTexture_2D;
            const uint32_t code = kind == kxTexture_Cube ? 1u : (kind == kxTexture_Volume ? 2u : 0u);
            kinds |= code << (2 * n);
        }
        else
        {
            kxLog::Info("PixelShader Constant %s not found", ShaderVariableName(stages[n].texture));
        }
    }

    auto found = m_variants.find(kinds);
    if (found == m_variants.end())
    {
        Variant variant;
        std::string log;
        variant.program = CreateSeparableProgram(false, GenerateSource(kinds), log);
        if (!variant.program)
            kxLog::Warning("GLVideo: %s: %hs", name, log.c_str());
        // A failed variant is stored as well, with program 0, so the same combination is neither
        // compiled nor reported again on later draws.
        found = m_variants.emplace(kinds, std::move(variant)).first;
        // Registration has to follow the insertion: the address must be that of the stored map,
        // not of the moved-from local, and the container must keep its elements in place.
        LiveCaches().push_back(&found->second.sent);
    }
    Variant& variant = found->second;
    // The device is told even when the program is 0; only the uniforms are skipped.
    m_device->UsePixelStage(variant.program);
    if (!variant.program)
        return;
    Upload(variant, "kxTFactor", m_textureFactor, 4, false);
    const float fogEnabled = m_device->IsFixedFogEnabled() ? 1.0f : 0.0f;
    Upload(variant, "kxFogEnabled", &fogEnabled, 1, true);
    Upload(variant, "kxFogColour", m_device->GetFixedFogColour(), 4, false);
    // Flags are sent for the first four stages only; the rest of kxTexFlags keeps GL's initial 0,
    // which means no projection.
    for (int32_t n = 0; n < 4; ++n)
    {
        const float flags = static_cast<float>(m_device->GetTextureTransformFlags(n));
        const std::string uniform = "kxTexFlags[" + std::to_string(n) + "]";
        Upload(variant, uniform.c_str(), &flags, 1, true);
    }
}

// Looks up the textures the way Apply does, but binds nothing and builds no program, so the first
// Apply can still have to compile. A declared binding that holds no texture is passed over
// silently.
void kxFixedStageState::PreLoad(kxShaderParams* params, ShaderSlots&)
{
    for (const FixedStage& stage : m_description.stages)
    {
        if (stage.texture == -1)
            continue;
        ShaderParamBinding* binding = nullptr;
        if (params && params->LookupBinding(stage.texture, binding) && binding->IsDeclared())
        {
            if (kxTexture* texture = binding->Texture())
                texture->PreLoad();
        }
        else
        {
            kxLog::Info("PixelShader Constant %s not found", ShaderVariableName(stage.texture));
        }
    }
}
