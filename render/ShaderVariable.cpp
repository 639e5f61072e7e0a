/*
 * Maps variable names to ids in one list of reference-counted records, searched from front to
 * back. Names are normalised before they reach AcquireShaderVariable, which compares them as
 * given. A record disappears when its count reaches zero, and the same name then gets a new id.
 */
#include "render/ShaderVariable.h"

#include "render/Texture.h"

#include <vector>

namespace
{

struct ShaderVariable
{
    kxString name;
    int32_t id = 0;
    int32_t references = 0;
};

struct Registry
{
    std::vector<ShaderVariable> records; // registration order
    int32_t nextId = 0;
};

Registry& GetRegistry()
{
    static Registry registry;
    return registry;
}

} // namespace

kxTexture* ShaderParamBinding::Texture() const
{
    // Other values also have a pointer, so the size decides whether the cast is allowed.
    if (!pointer || Size() != 24)
        return nullptr;
    return static_cast<kxTexture*>(const_cast<void*>(pointer));
}

kxString NormaliseShaderVariableName(const kxString& name)
{
    // "Bones[0]" becomes "Bones", while "Bones[1]" stays a separate variable.
    if (name.EndsWith(u"[0]"))
        return name.Mid(0, name.Length() - 3);
    return name;
}

int32_t AcquireShaderVariable(const kxString& normalisedName, bool addReference)
{
    Registry& registry = GetRegistry();
    for (ShaderVariable& record : registry.records)
    {
        if (record.name == normalisedName)
        {
            if (addReference)
                ++record.references;
            return record.id;
        }
    }
    // The record itself counts as one reference and the caller's as a second, so a new record made
    // by a declaration is still at 1 after that block releases it.
    registry.records.push_back({normalisedName, registry.nextId++, addReference ? 2 : 1});
    return registry.records.back().id;
}

int32_t RegisterShaderVariable(const kxString& name)
{
    if (name.IsEmpty())
        return -1;
    return AcquireShaderVariable(NormaliseShaderVariableName(name), false);
}

kxString ShaderVariableName(int32_t id)
{
    for (const ShaderVariable& record : GetRegistry().records)
    {
        if (record.id == id)
            return record.name;
    }
    return kxString();
}

void ReleaseShaderVariableReference(int32_t id)
{
    std::vector<ShaderVariable>& records = GetRegistry().records;
    for (size_t i = 0; i < records.size();)
    {
        // The count drops only when the id matches. After an erase the next record moves into
        // position i, so i must not advance.
        if (records[i].id == id && --records[i].references <= 0)
        {
            records.erase(records.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        ++i;
    }
}

int32_t ShaderVariableReferenceCount(int32_t id)
{
    for (const ShaderVariable& record : GetRegistry().records)
    {
        if (record.id == id)
            return record.references;
    }
    return 0;
}

int32_t ShaderVariableRecordCount()
{
    return static_cast<int32_t>(GetRegistry().records.size());
}
