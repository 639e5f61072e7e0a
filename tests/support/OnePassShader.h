// OnePassShader: a shader without a description that draws every call in one pass (the
// overlay's sprite shaders in tests of what the overlay writes).
#pragma once

#include "render/Shader.h"

class OnePassShader : public kxShader
{
public:
    int32_t StyleIndexForId(int32_t) override { return -2; }
    bool Begin(int32_t, int32_t) override { return true; }
    int32_t PassCount(int32_t, int32_t) override { return 1; }
    void BeginPass(int32_t, int32_t, int32_t) override {}
};
