// Vertex and pixel programs as the shader descriptions see them, and their process-wide sharing.
//
// Each fragment of a shader description carries one vertex and one pixel program, named by
// file. GetVertexProgram / GetPixelProgram return the program already made for that resolved
// path and define list, or have the device make one: a name ending in "KXLS" is a fixed-function
// state description, anything else HLSL source. Programs load their values from the shader
// instance's parameter chain through per-fragment slots (ShaderSlot).
//
// The one thing to know: programs are reference counted by the descriptions that use them and
// live in two lists (vertex, pixel) in creation order; ReleaseVertexProgram / ReleasePixelProgram
// drop one reference and delete at 0. Everything here is device-independent; the device makes
// the concrete programs (render/gl/GLProgram.h). Main thread only.
#pragma once

#include "engine/core/String.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class kxShaderDevice;
class kxShaderParams;
struct ShaderParamBinding;

struct ShaderDefine
{
    kxString name;
    kxString value;

    friend bool operator==(const ShaderDefine&, const ShaderDefine&) = default;
};
using ShaderDefines = std::vector<ShaderDefine>;

// One program constant's lookup in one fragment of one shader instance.
struct ShaderSlot
{
    ShaderParamBinding* binding = nullptr;
    bool lookedUp = false;      // looked up; binding null means absent
    int32_t loadedCounter = -1; // the change counter last loaded from the binding
};
using ShaderSlots = std::vector<ShaderSlot>;

class kxShaderProgram
{
public:
    virtual ~kxShaderProgram() = default;

    kxString name;         // the resolved path
    ShaderDefines defines; // what it was made with; used only to share it
    int32_t refCount = 0;
};

class kxVertexProgram : public kxShaderProgram
{
public:
    virtual void Apply(kxShaderParams* params, ShaderSlots& slots) = 0;
    virtual void Describe(kxShaderParams*, ShaderSlots&) {}
};

class kxPixelProgram : public kxShaderProgram
{
public:
    virtual void Apply(kxShaderParams* params, ShaderSlots& slots) = 0;
    virtual void PreLoad(kxShaderParams*, ShaderSlots&) {}
    virtual void Describe(kxShaderParams*, ShaderSlots&) {}
};

// The shared program for the path and defines with one more reference, or null.
kxVertexProgram* GetVertexProgram(kxShaderDevice* device, const kxString& path, const ShaderDefines& defines);
kxPixelProgram* GetPixelProgram(kxShaderDevice* device, const kxString& path, const ShaderDefines& defines);
void ReleaseVertexProgram(kxVertexProgram* program);
void ReleasePixelProgram(kxPixelProgram* program);
int32_t VertexProgramCount();
int32_t PixelProgramCount();

// Whether a path names a fixed-function state description.
bool IsFixedFunctionPath(const kxString& path);

// An HLSL source file read whole, with the profile it compiles for, and the include handler
// the compiler calls for every #include.
class kxShaderSource
{
public:
    // Reads the file (text stays empty when nothing was read) and settles the profile: the
    // file's "#define COMPILE_TARGET xs_M_N" line, never above the default's version.
    kxShaderSource(const kxString& path, const kxString& defaultProfile);

    // The text of an included file found through the "ShaderFactory"; false (and the log line
    // naming both files) when none is found.
    bool Open(const std::string& includeName, std::string& text) const;

    const kxString& GetProfile() const { return m_profile; }
    const kxString& GetFileName() const { return m_fileName; }
    const std::string& GetText() const { return m_text; }

private:
    kxString m_profile;
    kxString m_fileName;
    std::string m_text;
};

// The profile a text asks for: the "#define COMPILE_TARGET" macro's value when it is a
// well-formed "vs_M_N" / "ps_M_N" within the text, lowered to the default's version when the
// default's is lower; otherwise the default.
kxString ChooseCompileProfile(const std::string& text, const kxString& defaultProfile);
// Reads a whole file through the file sources; false when it cannot be opened.
bool ReadWholeFile(const kxString& path, std::string& bytes);
