// kxShaderParams: the parameter block at the base of every renderable.
//
// A block declares the shader variables it feeds (GetShaderVariable) and stores their values
// (SetFloat, SetMatrix, SetTexture, SetValue). Blocks form a chain through their parents: a
// shader instance is parented to the renderable that draws it, the renderable to the world,
// and programs look every constant up from the instance upwards, taking the first binding met.
//
// The one thing to know: values bound by pointer are never copied; the owner updates its data
// in place and calls the setter again only to raise the change counter, so the data must
// outlive the block. Matrices are stored transposed (the layout vertex programs read).
// Main thread only.
#pragma once

#include "render/ShaderVariable.h"

#include <cstdint>
#include <memory>
#include <vector>

class kxTexture;

class kxShaderParams
{
public:
    kxShaderParams() = default;
    kxShaderParams(const kxShaderParams&) = delete;
    kxShaderParams& operator=(const kxShaderParams&) = delete;
    virtual ~kxShaderParams();

    virtual void SetParent(kxShaderParams* parent) { m_parent = parent; }
    kxShaderParams* GetParent() const { return m_parent; }

    // Declares the variable in this block (once) and returns its id. storage: 0 for an inline
    // float, anything else for a value read through a pointer.
    int32_t GetShaderVariable(const kxString& name, int32_t storage, bool isPrivate);
    void ReleaseVariable(int32_t id);

    // This block, then its parents; a private binding only from this block.
    ShaderParamBinding* FindBinding(int32_t id);
    // The same walk without the private rule; false for id -1 or when nothing binds the id.
    bool LookupBinding(int32_t id, ShaderParamBinding*& binding);

    void SetValue(int32_t id, const void* data, int32_t size);
    void SetMatrix(int32_t id, const float* matrix16);
    void SetTexture(int32_t id, kxTexture* texture);
    void SetFloat(int32_t id, float value);

    const std::vector<std::unique_ptr<ShaderParamBinding>>& GetBindings() const { return m_bindings; }

private:
    ShaderParamBinding* OwnBinding(int32_t id);
    void Store(int32_t id, float inlineValue, const void* pointer, int32_t size);

    kxShaderParams* m_parent = nullptr;
    std::vector<std::unique_ptr<ShaderParamBinding>> m_bindings; // declaration order
};
