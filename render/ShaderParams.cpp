/*
 * Keeps the variables a block declares and finds them again by id along the chain of parents.
 * Declaring takes a reference in the variable registry, and releasing or destroying the block
 * gives one back for each binding. The setters all go through Store, which uses FindBinding, so
 * setting an id that only a parent declares changes the parent's value.
 */
#include "render/ShaderParams.h"

kxShaderParams::~kxShaderParams()
{
    // Each call erases the front binding, so the loop ends.
    while (!m_bindings.empty())
        ReleaseVariable(m_bindings.front()->id);
}

int32_t kxShaderParams::GetShaderVariable(const kxString& name, int32_t storage, bool isPrivate)
{
    if (name.IsEmpty())
        return -1;
    const int32_t id = AcquireShaderVariable(NormaliseShaderVariableName(name), true);
    // The first declaration wins: a later one, even as "name[0]" after "name", returns the same id
    // and leaves storage and privacy alone.
    if (OwnBinding(id))
        return id;
    auto binding = std::make_unique<ShaderParamBinding>();
    binding->name = name;
    binding->id = id;
    binding->storage = storage;
    binding->bits = ShaderParamBinding::kDeclared | (isPrivate ? ShaderParamBinding::kPrivate : 0u);
    binding->owner = this;
    m_bindings.push_back(std::move(binding));
    return id;
}

void kxShaderParams::ReleaseVariable(int32_t id)
{
    for (auto it = m_bindings.begin(); it != m_bindings.end(); ++it)
    {
        if ((*it)->id == id)
        {
            ReleaseShaderVariableReference(id);
            m_bindings.erase(it);
            return;
        }
    }
}

ShaderParamBinding* kxShaderParams::OwnBinding(int32_t id)
{
    for (const auto& binding : m_bindings)
    {
        if (binding->id == id)
            return binding.get();
    }
    return nullptr;
}

ShaderParamBinding* kxShaderParams::FindBinding(int32_t id)
{
    if (id < 0)
        return nullptr;
    for (kxShaderParams* block = this; block; block = block->m_parent)
    {
        ShaderParamBinding* binding = block->OwnBinding(id);
        // A private binding of a parent is skipped, not a stop; the walk goes on above it.
        if (binding && (block == this || !binding->IsPrivate()))
            return binding;
    }
    return nullptr;
}

bool kxShaderParams::LookupBinding(int32_t id, ShaderParamBinding*& binding)
{
    binding = nullptr;
    if (id < 0)
        return false;
    for (kxShaderParams* block = this; block; block = block->m_parent)
    {
        binding = block->OwnBinding(id);
        if (binding)
            return true;
    }
    return false;
}

void kxShaderParams::Store(int32_t id, float inlineValue, const void* pointer, int32_t size)
{
    ShaderParamBinding* binding = FindBinding(id);
    if (!binding)
        return;
    binding->inlineValue = inlineValue;
    binding->pointer = pointer;
    // Only the size bits change; a private binding set to 64 bytes goes to 0xC0000040.
    binding->bits = (binding->bits & ~ShaderParamBinding::kSizeMask) |
                    (static_cast<uint32_t>(size) & ShaderParamBinding::kSizeMask);
    ++binding->changeCounter;
}

void kxShaderParams::SetValue(int32_t id, const void* data, int32_t size)
{
    Store(id, 0.0f, data, size);
}

void kxShaderParams::SetMatrix(int32_t id, const float* matrix16)
{
    Store(id, 0.0f, matrix16, 64);
}

void kxShaderParams::SetTexture(int32_t id, kxTexture* texture)
{
    // The size 24 marks a texture for ShaderParamBinding::Texture, so both must change together.
    Store(id, 0.0f, texture, 24);
}

void kxShaderParams::SetFloat(int32_t id, float value)
{
    // The null pointer makes Data return the inline float.
    Store(id, value, nullptr, 4);
}
