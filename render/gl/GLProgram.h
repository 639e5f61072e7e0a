// The OpenGL side of the shader system: GLShaderDevice (what shader descriptions ask of the
// device) and the HLSL vertex and pixel programs, translated to GLSL at load time
// (render/gl/HlslTranslator.h) and run as separable programs in one program pipeline.
//
// GLVideo::LoadShader makes shader instances through CreateGLShader; each fragment's apply
// records its two program stages and CommitPass puts them in the pipeline, so a translated half
// pairs with a generated fixed-function half (render/gl/GLFixedFunction.h) by varying location.
// Constants reach a program as its `_Global` vec4 registers, uploaded only when their bytes
// changed; samplers bind the variable's texture to the stage numbered by their register.
//
// The one thing to know: program objects belong to the context of the device that made them;
// every shader instance (hence every description and program) must go before the device does.
#pragma once

#include "render/ShaderDevice.h"

#include <cstdint>
#include <vector>

class GLVideo;
class kxShaderInstance;

class GLShaderDevice : public kxShaderDevice
{
public:
    explicit GLShaderDevice(GLVideo* video);
    ~GLShaderDevice() override;

    kxVertexProgram* CompileVertexProgram(const kxShaderSource& source, const ShaderDefines& defines) override;
    kxPixelProgram* CompilePixelProgram(const kxShaderSource& source, const ShaderDefines& defines) override;
    kxVertexProgram* CreateFixedVertexProgram(const kxString& path) override;
    kxPixelProgram* CreateFixedPixelProgram(const kxString& path) override;
    kxString GetPixelShaderProfile() override;
    void SetRenderState(int32_t state, uint32_t value) override;
    void SetTextureTransformFlags(int32_t stage, uint32_t flags) override;
    void CommitPass() override;
    bool ValidateDevice() override;

    // --- For the programs ---

    GLVideo* GetVideo() const { return m_video; }
    // The vertex stage takes kxHalfPixel at that location (-1: none).
    void UseVertexStage(uint32_t program, int32_t halfPixelLocation);
    void UsePixelStage(uint32_t program);
    // A stage program is about to be deleted: the pipeline takes its slot's next program anew.
    void ForgetStage(uint32_t program);
    // Fixed-function fog as the vertex side set it, for the fixed pixel side.
    void SetFixedFog(bool enabled, const float colour[4]);
    bool IsFixedFogEnabled() const { return m_fogEnabled; }
    const float* GetFixedFogColour() const { return m_fogColour; }
    uint32_t GetTextureTransformFlags(int32_t stage) const;
    // Whether pipeline validation answered true for the stages committed last.
    bool LastValidation() const { return m_lastValidation; }

private:
    GLVideo* m_video;
    uint32_t m_pipeline = 0;
    uint32_t m_vertexStage = 0;
    uint32_t m_pixelStage = 0;
    uint32_t m_boundVertexStage = 0xFFFFFFFF;
    uint32_t m_boundPixelStage = 0xFFFFFFFF;
    int32_t m_halfPixelLocation = -1;
    bool m_fogEnabled = false;
    float m_fogColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    uint32_t m_textureTransformFlags[4] = {0, 0, 0, 0};
    bool m_lastValidation = false;
};

// A separable GL program from GLSL source; 0 (and the compiler's log in log) on failure.
uint32_t CreateSeparableProgram(bool vertex, const std::string& source, std::string& log);

// A shader instance of the named description on the device (never null).
kxShaderInstance* CreateGLShader(GLVideo* video, const kxString& name);
