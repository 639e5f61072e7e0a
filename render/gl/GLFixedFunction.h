// The fixed-function programs of the OpenGL device: kxFixedVertexState and kxFixedStageState
// carry out a ".KXLS" state description (render/FixedFunction.h) with GLSL generated from it.
//
// The vertex side transforms by the "World", "View" and "Proj" variables, lights with the
// description's lights and the material variables, generates and transforms texture
// coordinates and computes the linear fog factor; the pixel side runs the texture-stage
// combiners and applies the fog. Both speak the varying interface of the translated HLSL
// programs (render/gl/HlslTranslator.h), so either half pairs with an HLSL half.
//
// The one thing to know: generated programs are cached by their state (the pixel side also by
// the kinds of texture bound), and every uniform is sent only when its bytes changed, which
// GetFixedUniformUploads counts for tests.
#pragma once

#include "render/FixedFunction.h"
#include "render/Program.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class GLShaderDevice;

// Stages and textures the fixed-function pixel side offers.
constexpr int32_t kFixedMaxBlendStages = 8;
constexpr int32_t kFixedMaxTextures = 8;

class kxFixedVertexState : public kxVertexProgram
{
public:
    kxFixedVertexState(GLShaderDevice* device, const kxString& path);
    ~kxFixedVertexState() override;

    void Apply(kxShaderParams* params, ShaderSlots& slots) override;

    const FixedVertexDescription& GetDescription() const { return m_description; }
    // The GLSL the description generates.
    std::string GenerateSource() const;
    uint32_t GetProgram() const { return m_program; }

private:
    void Upload(int32_t location, const float* values, int32_t floats, bool matrix);

    GLShaderDevice* m_device;
    FixedVertexDescription m_description;
    uint32_t m_program = 0;
    std::unordered_map<int32_t, std::vector<float>> m_sent; // by uniform location
};

class kxFixedStageState : public kxPixelProgram
{
public:
    kxFixedStageState(GLShaderDevice* device, const kxString& path);
    ~kxFixedStageState() override;

    void Apply(kxShaderParams* params, ShaderSlots& slots) override;
    void PreLoad(kxShaderParams* params, ShaderSlots& slots) override;

    bool IsValid() const { return m_description.IsValid(kFixedMaxBlendStages, kFixedMaxTextures); }
    const FixedStageDescription& GetDescription() const { return m_description; }
    // The GLSL for the texture kinds of the stages (2 bits per stage: 0 2-D, 1 cube, 2 volume).
    std::string GenerateSource(uint32_t textureKinds) const;

private:
    struct Variant
    {
        uint32_t program = 0;
        std::unordered_map<int32_t, std::vector<float>> sent;
    };
    void Upload(Variant& variant, const char* name, const float* values, int32_t floats, bool integer);

    GLShaderDevice* m_device;
    FixedStageDescription m_description;
    float m_textureFactor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::unordered_map<uint32_t, Variant> m_variants;
};

// Uniform uploads the fixed-function programs sent since the process started.
int64_t GetFixedUniformUploads();
// Forgets what the fixed-function programs sent (after a device reset).
void ResetFixedFunctionCaches();
