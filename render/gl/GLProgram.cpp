/*
 * Builds the GL programs behind shaders and binds them for drawing. BuildStage turns HLSL source
 * into a linked separable program, and GLTranslatedProgram wraps it with its constant table and a
 * CPU copy of its registers. Applying a program loads its constants at once but merely records the
 * stage on GLShaderDevice; CommitPass later attaches the recorded stages to the shared pipeline,
 * so it has to follow the Apply calls and come before the draw. The closing GLVideo methods create
 * that device on demand, track the shaders that have a description, and free those shaders ahead
 * of the device.
 */
#include "render/gl/GLProgram.h"

#include "engine/core/Format.h"
#include "engine/core/Log.h"
#include "render/ShaderInstance.h"
#include "render/ShaderParams.h"
#include "render/Texture.h"
#include "render/gl/GLFixedFunction.h"
#include "render/gl/GLHeaders.h"
#include "render/gl/GLVideo.h"
#include "render/gl/HlslTranslationCache.h"

#include <algorithm>
#include <cstring>

namespace
{

// One element of a table entry, tying a registered variable id to the span of registers its value
// fills. For samplers, firstRegister is the texture stage instead.
struct ProgramConstant
{
    int32_t id = -1;
    int32_t firstRegister = 0;
    int32_t registerCount = 0;
    int32_t type = kxConst_Float;
};

// Relies on the sampler enumerators being contiguous from kxConst_Sampler1D to
// kxConst_SamplerCube.
bool IsSampler(int32_t type)
{
    return type >= kxConst_Sampler1D && type <= kxConst_SamplerCube;
}

// Every element of an array is a variable of its own: "LightDir" (= "LightDir[0]"),
// "LightDir[1]", ...
std::vector<ProgramConstant> CollectConstants(const std::vector<HlslConstant>& table)
{
    std::vector<ProgramConstant> constants;
    for (const HlslConstant& constant : table)
    {
        const kxString name = kxString::FromUtf8(constant.name);
        for (int32_t element = 0; element < constant.elements; ++element)
        {
            ProgramConstant entry;
            entry.id = RegisterShaderVariable(element == 0 ? name : FormatWide("%s[%d]", name, element));
            // Elements lie back to back. A constant at register 10 with 4 registers per element
            // puts element 2 at 10 + 2 * 4 = 18.
            entry.firstRegister = constant.firstRegister + element * constant.elementRegisters;
            entry.registerCount = constant.elementRegisters;
            entry.type = constant.type;
            constants.push_back(entry);
        }
    }
    return constants;
}

// The translated program, its constant table and the shadow of its registers.
class GLTranslatedProgram
{
public:
    // The translation is needed only during construction: its table is expanded into m_constants
    // and its register count sizes the shadow, four floats to a register.
    GLTranslatedProgram(GLShaderDevice* device, bool vertex, GLuint program, const HlslTranslation& translation)
        : m_device(device), m_vertex(vertex), m_program(program), m_constants(CollectConstants(translation.constants)),
          m_registers(static_cast<size_t>(translation.registerCount) * 4, 0.0f)
    {
        // Either location is -1 when the linked program has no such active uniform; LoadConstants
        // and CommitPass test for that before uploading.
        m_globalLocation = glGetUniformLocation(program, "_Global");
        m_halfPixelLocation = vertex ? glGetUniformLocation(program, "kxHalfPixel") : -1;
    }
    ~GLTranslatedProgram()
    {
        // GL may give a deleted program's number to a new one. Without this call CommitPass could
        // take the newcomer for the stage already attached and skip attaching it.
        m_device->ForgetStage(m_program);
        glDeleteProgram(m_program);
    }

    void Use()
    {
        if (m_vertex)
            m_device->UseVertexStage(m_program, m_halfPixelLocation);
        else
            m_device->UsePixelStage(m_program);
    }

    // Looks each constant up once per slot and uploads the registers whose bytes changed.
    void LoadConstants(kxShaderParams* params, ShaderSlots& slots)
    {
        // Slot i belongs to m_constants[i], so a slot array has to stay with the same program and
        // parameters between calls. It is the caller's and only ever grows here.
        if (slots.size() < m_constants.size())
            slots.resize(m_constants.size());
        bool changed = false;
        for (size_t i = 0; i < m_constants.size(); ++i)
        {
            const ProgramConstant& constant = m_constants[i];
            ShaderSlot& slot = slots[i];
            if (!slot.lookedUp)
            {
                // Set before the result is known, so a missing variable is logged once per slot
                // and not searched for again.
                slot.lookedUp = true;
                params->LookupBinding(constant.id, slot.binding);
                if (!slot.binding)
                    LogMissing(constant.id);
            }
            ShaderParamBinding* binding = slot.binding;
            // An undeclared binding is skipped for this call only; the slot keeps it, so the value
            // is picked up once it is declared.
            if (!binding || !binding->IsDeclared())
                continue;
            if (IsSampler(constant.type))
            {
                // Samplers hold no registers. Their texture goes straight to the stage on every
                // call and plays no part in the changed flag.
                m_device->GetVideo()->SetStageTexture(constant.firstRegister, binding->Texture());
                continue;
            }
            const bool constantChanged = CopyRegisters(constant, *binding);
            m_device->GetVideo()->CountConstantUpload(constantChanged);
            changed |= constantChanged;
        }
        // One changed register resends the whole block in a single call. The program need not be
        // bound, because glProgramUniform names its target.
        if (changed && m_globalLocation >= 0)
        {
            glProgramUniform4fv(m_program, m_globalLocation, static_cast<GLsizei>(m_registers.size() / 4),
                                m_registers.data());
            ++m_uploads;
        }
    }

    // Works without slots, looking each sampler up anew, so the textures can be loaded before the
    // first Apply. With null params every sampler is logged as missing.
    void PreLoad(kxShaderParams* params)
    {
        for (const ProgramConstant& constant : m_constants)
        {
            if (!IsSampler(constant.type))
                continue;
            ShaderParamBinding* binding = nullptr;
            if (!params || !params->LookupBinding(constant.id, binding))
            {
                LogMissing(constant.id);
                continue;
            }
            if (kxTexture* texture = binding->Texture())
                texture->PreLoad();
        }
    }

    void Describe(kxShaderParams* params, const kxString& name)
    {
        kxLog::Print(m_vertex ? "VShader = %s" : "PShader = %s", name);
        // A vertex program logs its name alone; the walk through constants and textures is for
        // pixel programs.
        if (m_vertex)
            return;
        for (const ProgramConstant& constant : m_constants)
        {
            ShaderParamBinding* binding = nullptr;
            if (!params || !params->LookupBinding(constant.id, binding))
            {
                kxLog::Print("PixelShader Constant %s not found", ShaderVariableName(constant.id));
                continue;
            }
            kxTexture* texture = IsSampler(constant.type) ? binding->Texture() : nullptr;
            if (texture)
                kxLog::Print("Using %s", texture->GetName());
        }
    }

    int64_t GetUploads() const { return m_uploads; }

private:
    void LogMissing(int32_t id) const
    {
        kxLog::Info(m_vertex ? "VertexShader Constant %s not found" : "PixelShader Constant %s not found",
                    ShaderVariableName(id));
    }

    // Copies at most the constant's registers' worth of the value; true when bytes changed.
    bool CopyRegisters(const ProgramConstant& constant, const ShaderParamBinding& binding)
    {
        // A binding without data leaves the registers as they were and counts as unchanged.
        const void* data = binding.Data();
        if (!data)
            return false;
        // The offset counts floats while room and bytes count bytes. A constant at register 3
        // spanning 4 registers starts at float 12 and has room for 64 bytes; a 12-byte value fills
        // three floats and leaves the rest untouched.
        const size_t offset = static_cast<size_t>(constant.firstRegister) * 4;
        const size_t room = static_cast<size_t>(constant.registerCount) * 16;
        const size_t bytes = std::min(room, static_cast<size_t>(binding.Size()));
        // Refuses a span past the end of the shadow. In the example above, 12 * 4 + 64 = 112 bytes
        // fits exactly when the program has 7 registers.
        if (offset * 4 + bytes > m_registers.size() * 4)
            return false;
        float* target = m_registers.data() + offset;
        // Compares bytes, not numbers: 0.0 and -0.0 differ, while a NaN with the same bits counts
        // as unchanged.
        if (std::memcmp(target, data, bytes) == 0)
            return false;
        std::memcpy(target, data, bytes);
        return true;
    }

    GLShaderDevice* m_device;
    bool m_vertex;
    GLuint m_program;
    std::vector<ProgramConstant> m_constants;
    // CPU copy of the register block, kept between calls so that unchanged values cost no upload.
    // It starts at zero, as GL uniforms without an initialiser do after linking.
    std::vector<float> m_registers;
    GLint m_globalLocation = -1;
    GLint m_halfPixelLocation = -1;
    // Counts block uploads, not constants: several constants changed in one LoadConstants add one.
    int64_t m_uploads = 0;
};

class kxHLSLVertexProgram : public kxVertexProgram
{
public:
    kxHLSLVertexProgram(GLShaderDevice* device, GLuint program, const HlslTranslation& translation)
        : m_device(device), m_program(device, true, program, translation)
    {
    }

    // With null params the program is still selected and keeps the registers of its last load.
    void Apply(kxShaderParams* params, ShaderSlots& slots) override
    {
        m_program.Use();
        if (params)
            m_program.LoadConstants(params, slots);
        // Fixed-function fog is switched off for a translated vertex program; handing back the
        // device's current colour keeps that colour for later use.
        m_device->SetFixedFog(false, m_device->GetFixedFogColour());
    }

    void Describe(kxShaderParams* params, ShaderSlots&) override { m_program.Describe(params, name); }

private:
    GLShaderDevice* m_device;
    GLTranslatedProgram m_program;
};

// Pixel counterpart of kxHLSLVertexProgram. It leaves the fog state alone and adds texture
// preloading.
class kxHLSLPixelProgram : public kxPixelProgram
{
public:
    kxHLSLPixelProgram(GLShaderDevice* device, GLuint program, const HlslTranslation& translation)
        : m_program(device, false, program, translation)
    {
    }

    void Apply(kxShaderParams* params, ShaderSlots& slots) override
    {
        m_program.Use();
        if (params)
            m_program.LoadConstants(params, slots);
    }

    void PreLoad(kxShaderParams* params, ShaderSlots&) override { m_program.PreLoad(params); }
    void Describe(kxShaderParams* params, ShaderSlots&) override { m_program.Describe(params, name); }

private:
    GLTranslatedProgram m_program;
};

std::vector<std::pair<std::string, std::string>> NarrowDefines(const ShaderDefines& defines)
{
    std::vector<std::pair<std::string, std::string>> narrow;
    for (const ShaderDefine& define : defines)
        narrow.emplace_back(define.name.ToNarrow(), define.value.ToNarrow());
    return narrow;
}

HlslTranslation Translate(HlslStage stage, const kxShaderSource& source, const ShaderDefines& defines, bool* fromCache)
{
    // Other files the translator asks for by name are opened through the same source object.
    return TranslateHlslCached(
        stage, source.GetText(), NarrowDefines(defines), source.GetFileName().ToUtf8(),
        [&source](const std::string& name, std::string& text) { return source.Open(name, text); }, fromCache);
}

bool IsGLSampler(GLenum type)
{
    switch (type)
    {
    case GL_SAMPLER_1D:
    case GL_SAMPLER_2D:
    case GL_SAMPLER_3D:
    case GL_SAMPLER_CUBE:
    case GL_SAMPLER_1D_SHADOW:
    case GL_SAMPLER_2D_SHADOW:
        return true;
    default:
        return false;
    }
}

// What the linked program says of itself agrees with the constant table it came with: its
// registers fit the table's count, and every sampler it reads sits on a stage the table binds.
bool ProgramAgreesWithTable(GLuint program, const HlslTranslation& translation, std::string& why)
{
    std::vector<int32_t> stages;
    for (const HlslConstant& constant : translation.constants)
        if (IsSampler(constant.type))
            stages.push_back(constant.firstRegister);
    GLint uniforms = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniforms);
    for (GLint i = 0; i < uniforms; ++i)
    {
        char name[256] = {};
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, static_cast<GLuint>(i), sizeof(name) - 1, &length, &size, &type, name);
        // GL reports an array uniform as "_Global[0]", hence the prefix match, and gives its
        // element count in size. The active count can be below the declared one, so only an excess
        // is a mismatch.
        if (std::strncmp(name, "_Global", 7) == 0 && size > translation.registerCount)
        {
            why = "its text has more registers than its table";
            return false;
        }
        if (!IsGLSampler(type))
            continue;
        GLint unit = -1;
        // A sampler's value is the texture unit it reads, which has to be one of the stages
        // LoadConstants binds textures to.
        glGetUniformiv(program, glGetUniformLocation(program, name), &unit);
        if (std::find(stages.begin(), stages.end(), unit) == stages.end())
        {
            why = "its text samples a stage its table does not bind";
            return false;
        }
    }
    return true;
}

// The stage's program, translated (or taken from the cache) and linked; 0 when it does not
// build. A kept translation that does not build, or whose program disagrees with its table,
// costs the whole cache and is translated anew.
GLuint BuildStage(HlslStage stage, const kxShaderSource& source, const ShaderDefines& defines,
                  HlslTranslation& translation)
{
    // A second round happens only after a kept translation was rejected and the cache dropped. A
    // fresh translation ends the loop either way, with its program or with 0.
    for (;;)
    {
        bool fromCache = false;
        translation = Translate(stage, source, defines, &fromCache);
        if (!translation.ok)
        {
            kxLog::Verbose("GLVideo: %s does not compile: %hs", source.GetFileName(), translation.messages.c_str());
            return 0;
        }
        std::string log;
        const GLuint program = CreateSeparableProgram(stage == HlslStage::Vertex, translation.glsl, log);
        std::string why;
        // Only kept translations are checked against their table; a fresh one just has to link.
        if (program && (!fromCache || ProgramAgreesWithTable(program, translation, why)))
            return program;
        if (!fromCache)
        {
            kxLog::Verbose("GLVideo: %s does not link: %hs", source.GetFileName(), log.c_str());
            return 0;
        }
        // Reached only for a kept translation. The program may have linked and still disagree with
        // its table, so it has to be freed before the retry.
        if (program)
            glDeleteProgram(program);
        kxHlslTranslationCache* cache = GetHlslTranslationCache();
        // With no cache to drop, another round could meet the same translation, so the build gives
        // up.
        if (!cache)
            return 0;
        cache->Drop("the kept program of " + source.GetFileName().ToUtf8() +
                    (why.empty() ? std::string(" does not build") : ": " + why));
    }
}

} // namespace

// Compiles and links one stage as a program of its own. The caller owns the returned name; on
// failure it gets 0, and only then is log written, cut to the buffer's size.
uint32_t CreateSeparableProgram(bool vertex, const std::string& source, std::string& log)
{
    const char* text = source.c_str();
    const GLuint program = glCreateShaderProgramv(vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER, 1, &text);
    GLint linked = 0;
    // Creation itself can return 0, in which case there is no program to query or delete and the
    // log comes back empty.
    if (program)
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked)
    {
        char buffer[2048] = {};
        if (program)
            glGetProgramInfoLog(program, sizeof(buffer) - 1, nullptr, buffer);
        log = buffer;
        if (program)
            glDeleteProgram(program);
        return 0;
    }
    return program;
}

// --- The device side ------------------------------------------------------------------------

GLShaderDevice::GLShaderDevice(GLVideo* video) : m_video(video)
{
    glCreateProgramPipelines(1, &m_pipeline);
}

GLShaderDevice::~GLShaderDevice()
{
    // The video is told while the name is still valid, since GL may reuse it after deletion.
    m_video->ForgetPipeline(m_pipeline);
    glDeleteProgramPipelines(1, &m_pipeline);
}

// Returns a new object that the caller owns, or null when the stage does not build.
kxVertexProgram* GLShaderDevice::CompileVertexProgram(const kxShaderSource& source, const ShaderDefines& defines)
{
    HlslTranslation translation;
    const GLuint program = BuildStage(HlslStage::Vertex, source, defines, translation);
    return program ? new kxHLSLVertexProgram(this, program, translation) : nullptr;
}

kxPixelProgram* GLShaderDevice::CompilePixelProgram(const kxShaderSource& source, const ShaderDefines& defines)
{
    HlslTranslation translation;
    const GLuint program = BuildStage(HlslStage::Pixel, source, defines, translation);
    return program ? new kxHLSLPixelProgram(this, program, translation) : nullptr;
}

kxVertexProgram* GLShaderDevice::CreateFixedVertexProgram(const kxString& path)
{
    return new kxFixedVertexState(this, path);
}

kxPixelProgram* GLShaderDevice::CreateFixedPixelProgram(const kxString& path)
{
    auto* state = new kxFixedStageState(this, path);
    // The state is constructed first because validity depends on the description it holds: at most
    // 8 blend stages and 8 textures. An invalid one is deleted and the caller gets null.
    if (state->IsValid())
        return state;
    delete state;
    return nullptr;
}

kxString GLShaderDevice::GetPixelShaderProfile()
{
    // An empty name falls back to ps_2_0.
    const kxString& name = m_video->GetPixelShaderName();
    return name.IsEmpty() ? kxString(u"ps_2_0") : name;
}

void GLShaderDevice::SetRenderState(int32_t state, uint32_t value)
{
    m_video->SetRenderState(state, value);
}

// Flags are kept for stages 0 to 3. Setting any other stage is ignored, and reading one gives 0.
void GLShaderDevice::SetTextureTransformFlags(int32_t stage, uint32_t flags)
{
    if (stage >= 0 && stage < 4)
        m_textureTransformFlags[stage] = flags;
}

uint32_t GLShaderDevice::GetTextureTransformFlags(int32_t stage) const
{
    return stage >= 0 && stage < 4 ? m_textureTransformFlags[stage] : 0;
}

// Only records the choice; the pipeline is untouched until CommitPass, so several changes before a
// draw cost one attach.
void GLShaderDevice::UseVertexStage(uint32_t program, int32_t halfPixelLocation)
{
    m_vertexStage = program;
    m_halfPixelLocation = halfPixelLocation;
}

void GLShaderDevice::UsePixelStage(uint32_t program)
{
    m_pixelStage = program;
}

void GLShaderDevice::SetFixedFog(bool enabled, const float colour[4])
{
    m_fogEnabled = enabled;
    // Compares pointers, not colours: when the caller passes this very array, copying it onto
    // itself is skipped, as memcpy does not allow overlap.
    if (colour != m_fogColour)
        std::memcpy(m_fogColour, colour, sizeof(m_fogColour));
}

// The marker is 0xFFFFFFFF and not 0 because 0 is a legitimate selection meaning no program. With
// the marker, CommitPass sees a difference whichever is selected next.
void GLShaderDevice::ForgetStage(uint32_t program)
{
    if (m_boundVertexStage == program)
        m_boundVertexStage = 0xFFFFFFFF;
    if (m_boundPixelStage == program)
        m_boundPixelStage = 0xFFFFFFFF;
}

// Brings the pipeline in line with the recorded stages, attaching only those that differ from what
// it holds.
void GLShaderDevice::CommitPass()
{
    m_video->UsePipeline(m_pipeline);
    if (m_vertexStage != m_boundVertexStage)
    {
        glUseProgramStages(m_pipeline, GL_VERTEX_SHADER_BIT, m_vertexStage);
        m_boundVertexStage = m_vertexStage;
    }
    if (m_pixelStage != m_boundPixelStage)
    {
        glUseProgramStages(m_pipeline, GL_FRAGMENT_SHADER_BIT, m_pixelStage);
        m_boundPixelStage = m_pixelStage;
    }
    // Sent on every commit, as the viewport may have changed size since the last one.
    if (m_vertexStage && m_halfPixelLocation >= 0)
    {
        // Classic pixel centres sit on whole coordinates, GL's half-way across, so every vertex
        // moves right and down by half a pixel; by a hair less, because with exactly half each
        // quad edge would fall on pixel centres, where GL's fill rule, counting rows from the
        // other side, takes the row the classic rule leaves out.
        constexpr float kHalfPixel = 0.5f - 1.0f / 256.0f;
        // Clamped to 1 so an empty viewport cannot cause a division by zero.
        const float width = static_cast<float>(std::max(m_video->GetViewportWidth(), 1));
        const float height = static_cast<float>(std::max(m_video->GetViewportHeight(), 1));
        // Normalised coordinates span 2 units across the viewport, hence the factor 2. At a width
        // of 800 the x shift is 2 * 0.49609375 / 800, about 0.00124. The y shift is negative
        // because GL's y axis points up.
        glProgramUniform2f(m_vertexStage, m_halfPixelLocation, 2.0f * kHalfPixel / width, -2.0f * kHalfPixel / height);
    }
}

// GL judges the stages attached to the pipeline, so CommitPass has to run first. Without both
// stages selected the answer is false and GL is not asked.
bool GLShaderDevice::ValidateDevice()
{
    if (!m_vertexStage || !m_pixelStage)
    {
        m_lastValidation = false;
        return false;
    }
    glValidateProgramPipeline(m_pipeline);
    GLint status = 0;
    glGetProgramPipelineiv(m_pipeline, GL_VALIDATE_STATUS, &status);
    m_lastValidation = status != 0;
    if (!m_lastValidation)
    {
        char buffer[1024] = {};
        glGetProgramPipelineInfoLog(m_pipeline, sizeof(buffer) - 1, nullptr, buffer);
        kxLog::Verbose("GLVideo: pipeline does not validate: %hs", buffer);
    }
    return m_lastValidation;
}

kxShaderInstance* CreateGLShader(GLVideo* video, const kxString& name)
{
    // A null video yields an instance without a device.
    return new kxShaderInstance(video ? video->GetShaderDevice() : nullptr, name);
}

// --- The device's shader list ---------------------------------------------------------------

GLShaderDevice* GLVideo::GetShaderDevice()
{
    // Created on first use, and only once the video itself is created; until then callers get
    // null.
    if (!m_shaderDevice && m_created)
        m_shaderDevice = new GLShaderDevice(this);
    return m_shaderDevice;
}

kxShader* GLVideo::LoadShaderInstance(const kxString& name)
{
    kxShaderInstance* shader = CreateGLShader(this, name);
    // Only instances with a description are the device's to track (and to free at shutdown).
    if (shader->HasDescription())
    {
        // An instance without a description is not listed, so ReleaseShaderDevice does not free
        // it.
        m_shaders.push_back(shader);
        shader->onDestroy = [this](kxShaderInstance* instance) { ForgetShader(instance); };
    }
    return shader;
}

// Drops the shader from the list and, if it was the current one, clears m_shader so that no
// dangling pointer stays behind. A shader that is not listed does no harm.
void GLVideo::ForgetShader(kxShader* shader)
{
    m_shaders.erase(std::remove(m_shaders.begin(), m_shaders.end(), shader), m_shaders.end());
    if (m_shader == shader)
        m_shader = nullptr;
}

void GLVideo::ReleaseShaderDevice()
{
    // Walks a copy, because a shader's onDestroy hook leads to ForgetShader, which erases from
    // m_shaders and would invalidate the iteration.
    for (kxShader* shader : std::vector<kxShader*>(m_shaders))
        delete shader;
    m_shaders.clear();
    // The device goes after the shaders, since a translated program's destructor still calls
    // ForgetStage on it. Clearing the pointer lets GetShaderDevice build a new one.
    delete m_shaderDevice;
    m_shaderDevice = nullptr;
}
