// kxShaderDevice: what the shader system asks of a video device.
//
// Shader descriptions, instances and programs are device-independent; they reach the device
// only through this interface: making programs, render states through the device's cache,
// texture-transform flags, stage textures, and the validation of an applied pass. The OpenGL
// device implements it in render/gl/GLProgram.h; tests implement it with recording fakes.
//
// The one thing to know: render-state numbers and values are the classic Direct3D 9 ones that
// the description files use; the device translates them. Main thread only.
#pragma once

#include "render/Program.h"

#include <cstdint>

class kxTexture;

class kxShaderDevice
{
public:
    virtual ~kxShaderDevice() = default;

    // A compiled HLSL program, or null (the compiler's message is logged by the device).
    virtual kxVertexProgram* CompileVertexProgram(const kxShaderSource& source, const ShaderDefines& defines) = 0;
    virtual kxPixelProgram* CompilePixelProgram(const kxShaderSource& source, const ShaderDefines& defines) = 0;
    // A fixed-function state description read from the file; the pixel side returns null for
    // a description the device cannot run.
    virtual kxVertexProgram* CreateFixedVertexProgram(const kxString& path) = 0;
    virtual kxPixelProgram* CreateFixedPixelProgram(const kxString& path) = 0;
    // "ps_M_N": the profile pixel programs compile for.
    virtual kxString GetPixelShaderProfile() = 0;

    virtual void SetRenderState(int32_t state, uint32_t value) = 0;
    // Texture-transform flags of stages 0 to 3 (coordinate count, 256 = projected).
    virtual void SetTextureTransformFlags(int32_t stage, uint32_t flags) = 0;
    // Ends a fragment's apply: the device puts the pass's programs in place.
    virtual void CommitPass() {}
    // Whether the device can draw with what was applied last.
    virtual bool ValidateDevice() = 0;
};
