// Shader variables: the process-wide registry that turns variable names into small ids, and
// the binding record a parameter block keeps for each variable it declares.
//
// Every value that reaches a program (matrices, colours, fog distances, textures) travels by
// name: programs register the names of their constants here, renderables declare them in their
// kxShaderParams block (render/ShaderParams.h) and set values by id.
//
// The one thing to know: ids come from a counter that only grows, so an id is never reused even
// after its record was dropped; a name ending in "[0]" is the same variable as the bare name.
// Main thread only.
#pragma once

#include "engine/core/String.h"

#include <cstdint>

class kxShaderParams;
class kxTexture;

// One declared variable in one block.
struct ShaderParamBinding
{
    static constexpr uint32_t kSizeMask = 0x3FFFFFFF;
    static constexpr uint32_t kPrivate = 0x40000000;
    static constexpr uint32_t kDeclared = 0x80000000;

    kxString name; // as declared, before normalisation
    int32_t id = -1;
    int32_t storage = 0; // as declared: 0 an inline float, otherwise a pointer (kept, not used)
    int32_t reserved = 0;
    int32_t changeCounter = 0;
    float inlineValue = 0.0f;
    const void* pointer = nullptr;
    uint32_t bits = 0; // size in bytes (bits 0..29), private (30), declared (31)
    kxShaderParams* owner = nullptr;

    int32_t Size() const { return static_cast<int32_t>(bits & kSizeMask); }
    bool IsPrivate() const { return (bits & kPrivate) != 0; }
    bool IsDeclared() const { return (bits & kDeclared) != 0; }
    // Where the value's bytes are: the caller's data for a value set by pointer, the inline
    // float for one set with SetFloat, null when nothing readable was set. The setter, not the
    // declared storage, decides, so a float is never read as a pointer nor a pointer's worth of
    // bytes read from the inline float.
    const void* Data() const
    {
        if (pointer)
            return pointer;
        return Size() == 4 ? static_cast<const void*>(&inlineValue) : nullptr;
    }
    // The texture of a texture binding (null for any other kind of value).
    kxTexture* Texture() const;
};

// The id of a name (registered when new); -1 for the empty name. A known name keeps its
// reference count.
int32_t RegisterShaderVariable(const kxString& name);
// The registered name of the first record with the id, or the empty string.
kxString ShaderVariableName(int32_t id);
// The name as the registry stores it (a trailing "[0]" removed).
kxString NormaliseShaderVariableName(const kxString& name);

// For the parameter blocks and tests: find or append a record and return its id, raising the
// count by one more when asked; drop one reference from every record with the id.
int32_t AcquireShaderVariable(const kxString& normalisedName, bool addReference);
void ReleaseShaderVariableReference(int32_t id);
// The reference count of the first record with the id (0 when there is none).
int32_t ShaderVariableReferenceCount(int32_t id);
int32_t ShaderVariableRecordCount();
