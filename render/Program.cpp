/*
 * Shares compiled vertex and pixel programs by path and defines, and reads the shader text they
 * are built from. A request first searches the list of live programs; on a miss it has the device
 * create a fixed-function program or compile a kxShaderSource, and lists the result with one
 * reference. Each successful Get must be paired with one Release, and the last one deletes the
 * program. kxShaderSource also limits the profile a file may ask for and resolves its includes.
 */
#include "render/Program.h"

#include "engine/core/Log.h"
#include "engine/files/FileSource.h"
#include "engine/files/ResourceFactory.h"
#include "engine/files/Stream.h"
#include "render/ShaderDevice.h"

#include <algorithm>
#include <memory>

namespace
{

// Generous for any shader or state file; a larger size is taken as a damaged file.
constexpr int32_t kMaxShaderFileBytes = 16 * 1024 * 1024;

// A local static is built on first use, so the list is ready even for calls made during start-up.
// The list is changed without a lock, so calls must not overlap.
std::vector<kxVertexProgram*>& VertexPrograms()
{
    static std::vector<kxVertexProgram*> programs;
    return programs;
}

std::vector<kxPixelProgram*>& PixelPrograms()
{
    static std::vector<kxPixelProgram*> programs;
    return programs;
}

template <typename Program>
Program* FindShared(const std::vector<Program*>& list, const kxString& path, const ShaderDefines& defines)
{
    for (Program* program : list)
    {
        // The device is not part of the key, so a match is returned whichever device the caller
        // passes.
        if (program->name == path && program->defines == defines)
            return program;
    }
    return nullptr;
}

template <typename Program>
Program* ListNew(std::vector<Program*>& list, Program* program, const kxString& path, const ShaderDefines& defines)
{
    program->name = path;
    program->defines = defines;
    program->refCount = 1;
    list.push_back(program);
    return program;
}

template <typename Program>
void Release(std::vector<Program*>& list, Program* program)
{
    // A null program is ignored. The pointer leaves the list before the delete, since FindShared
    // reads the name of every listed program.
    if (!program || --program->refCount > 0)
        return;
    list.erase(std::remove(list.begin(), list.end(), program), list.end());
    delete program;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

bool IsFixedFunctionPath(const kxString& path)
{
    // Upper-casing first makes the test ignore letter case.
    return path.Upper().EndsWith(u"KXLS");
}

kxVertexProgram* GetVertexProgram(kxShaderDevice* device, const kxString& path, const ShaderDefines& defines)
{
    std::vector<kxVertexProgram*>& list = VertexPrograms();
    // Sharing comes before the device check, so a program already listed can be had with a null
    // device.
    if (kxVertexProgram* shared = FindShared(list, path, defines))
    {
        ++shared->refCount;
        return shared;
    }
    if (!device)
        return nullptr;
    kxVertexProgram* program = nullptr;
    if (IsFixedFunctionPath(path))
    {
        program = device->CreateFixedVertexProgram(path);
    }
    else
    {
        const kxShaderSource source(path, u"vs_1_1");
        // Empty text stands for a file that is empty, too large or could not be read; none of
        // these reaches the compiler.
        if (source.GetText().empty())
            return nullptr;
        program = device->CompileVertexProgram(source, defines);
    }
    // A failure is not remembered, so the next request for the same path tries again.
    return program ? ListNew(list, program, path, defines) : nullptr;
}

kxPixelProgram* GetPixelProgram(kxShaderDevice* device, const kxString& path, const ShaderDefines& defines)
{
    std::vector<kxPixelProgram*>& list = PixelPrograms();
    if (kxPixelProgram* shared = FindShared(list, path, defines))
    {
        ++shared->refCount;
        return shared;
    }
    if (!device)
        return nullptr;
    kxPixelProgram* program = nullptr;
    if (IsFixedFunctionPath(path))
    {
        program = device->CreateFixedPixelProgram(path);
    }
    else
    {
        // Unlike the fixed vertex default, the pixel default comes from the device, so it also
        // caps what the file may ask for.
        const kxShaderSource source(path, device->GetPixelShaderProfile());
        if (source.GetText().empty())
            return nullptr;
        program = device->CompilePixelProgram(source, defines);
    }
    return program ? ListNew(list, program, path, defines) : nullptr;
}

void ReleaseVertexProgram(kxVertexProgram* program)
{
    Release(VertexPrograms(), program);
}

void ReleasePixelProgram(kxPixelProgram* program)
{
    Release(PixelPrograms(), program);
}

int32_t VertexProgramCount()
{
    return static_cast<int32_t>(VertexPrograms().size());
}

int32_t PixelProgramCount()
{
    return static_cast<int32_t>(PixelPrograms().size());
}

// --- Sources ---------------------------------------------------------------------------

bool ReadWholeFile(const kxString& path, std::string& bytes)
{
    bytes.clear();
    std::unique_ptr<kxStream> stream = OpenStream(path);
    const int32_t size = stream->GetSize();
    if (size < 0 || size > kMaxShaderFileBytes)
        return false;
    // Sized for the whole file, then cut to what was really read. A failed read therefore leaves
    // empty text but still returns true; only a size outside the limits returns false.
    bytes.resize(static_cast<size_t>(size));
    const int32_t read = size > 0 ? stream->Read(bytes.data(), size) : 0;
    bytes.resize(static_cast<size_t>(std::max(read, 0)));
    return true;
}

kxString ChooseCompileProfile(const std::string& text, const kxString& defaultProfile)
{
    const std::string_view macro = "#define COMPILE_TARGET";
    const size_t found = text.find(macro);
    if (found == std::string::npos)
        return defaultProfile;
    // The macro, one separator, then six characters such as "ps_2_0".
    const size_t start = found + macro.size() + 1;
    // Guards substr, which throws when start lies past the end, and makes sure the six characters
    // indexed below exist.
    if (start + 6 > text.size())
        return defaultProfile;
    std::string profile = text.substr(start, 6);
    const bool wellFormed = (profile[0] == 'p' || profile[0] == 'v') && profile[1] == 's' && profile[2] == '_' &&
                            IsDigit(profile[3]) && profile[4] == '_' && IsDigit(profile[5]);
    const std::string fallback = defaultProfile.ToNarrow();
    if (!wellFormed || fallback.size() < 6 || !IsDigit(fallback[3]) || !IsDigit(fallback[5]))
        return defaultProfile;
    // Major and minor become one number for comparing: ps_3_0 is 30 against 20 for a default of
    // ps_2_0, so it is lowered to ps_2_0. A request for ps_1_4 is 14 and stays.
    const int asked = 10 * (profile[3] - '0') + (profile[5] - '0');
    const int allowed = 10 * (fallback[3] - '0') + (fallback[5] - '0');
    if (allowed < asked)
    {
        profile[3] = fallback[3];
        profile[5] = fallback[5];
    }
    return kxString(profile.c_str());
}

kxShaderSource::kxShaderSource(const kxString& path, const kxString& defaultProfile)
    : m_profile(defaultProfile), m_fileName(path)
{
    if (!ReadWholeFile(path, m_text))
        m_text.clear();
    if (!m_text.empty())
        m_profile = ChooseCompileProfile(m_text, defaultProfile);
}

bool kxShaderSource::Open(const std::string& includeName, std::string& text) const
{
    text.clear();
    const kxString name(includeName.c_str());
    // An include that is not found is logged with the file that asked for it and leaves the text
    // empty. One that is found has the same size limit as the main file.
    const kxString found = GetShaderFactory().FindFile(name, true);
    if (found.IsEmpty())
    {
        kxLog::Print("kxShaderCompiler: %s is not found while compiling %s", name, m_fileName);
        return false;
    }
    return ReadWholeFile(found, text);
}
