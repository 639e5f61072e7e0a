// ShaderDescription: one ".KXS" shader description file, loaded once per resolved path and
// shared by every shader instance of it.
//
// A description holds styles (file order); a style holds techniques ordered by detail; a
// technique holds defines and passes keyed by render-pass number; a pass holds fragments, each
// one device pass: a vertex and a pixel program and the render states around them. The reader
// is expat with a start-element handler only, over the whole file in one call, so nesting is
// never checked: every element attaches to the latest object of the level above it.
//
// The one thing to know: render-state values are the classic Direct3D 9 numbers the files use;
// a keyword outside the tables stores 0x7FFFFFFF, which the device ignores. Techniques are
// validated lazily by ChooseTechnique and the validated flags live until the next detail change
// (ApplyShaderDetailLevel). Main thread only.
#pragma once

#include "engine/core/String.h"
#include "render/Program.h"

#include <cstdint>
#include <vector>

class kxShaderDevice;
class kxShaderParams;

constexpr uint32_t kShaderBadKeyword = 0x7FFFFFFF;

struct ShaderFragment
{
    kxVertexProgram* vertexProgram = nullptr;
    kxPixelProgram* pixelProgram = nullptr;
    uint32_t cullMode = 3;
    float depthBias = 0.0f;
    float slopeScaleDepthBias = 0.0f;
    uint8_t depthWrite = 1;
    uint32_t depthCompare = 4;
    uint32_t alphaCompare = 8;
    uint8_t alphaReference = 255;
    uint8_t stencilEnable = 0;
    uint32_t stencilFail = 1;
    uint32_t stencilDepthFail = 1;
    uint32_t stencilPass = 1;
    uint32_t stencilCompare = 8;
    uint8_t twoSidedStencil = 0;
    uint32_t ccwStencilFail = 1;
    uint32_t ccwStencilDepthFail = 1;
    uint32_t ccwStencilPass = 1;
    uint32_t ccwStencilCompare = 8;
    uint8_t stencilReference = 255;
    uint8_t stencilMask = 255;
    uint8_t stencilWriteMask = 255;
    uint8_t alphaBlend = 0;
    uint32_t sourceBlend = 5;
    uint32_t destinationBlend = 6;
    uint8_t separateAlphaBlend = 0;
    uint32_t alphaSourceBlend = 2;
    uint32_t alphaDestinationBlend = 1;
    uint32_t blendOperation = 1;
    uint32_t textureTransformFlags[4] = {0, 0, 0, 0};
};

struct ShaderPass
{
    int32_t key = 0;
    std::vector<ShaderFragment> fragments;
};

struct ShaderTechnique
{
    int32_t detailId = -1;
    bool validated = false;
    ShaderDefines defines;
    std::vector<ShaderPass> passes;

    // The pass with the key, or the first pass; null when there is none.
    const ShaderPass* PassForKey(int32_t key) const;
    int32_t PassIndexForKey(int32_t key) const;
};

struct ShaderStyle
{
    kxString name;
    int32_t id = 0;
    std::vector<ShaderTechnique> techniques;
};

// Per fragment and instance: the slots of the fragment's two programs.
struct ShaderBindingCache
{
    ShaderSlots vertex;
    ShaderSlots pixel;
};

class ShaderDescription
{
public:
    // Reads and parses the file (logging "GLVideo: Loading %s", "... contains errors",
    // "... created"); a file that cannot be read gives a description without styles.
    ShaderDescription(kxShaderDevice* device, const kxString& path);
    // Also the entry for tests: parses the given bytes as the file's content.
    ShaderDescription(kxShaderDevice* device, const kxString& path, const std::string& text);
    ShaderDescription(const ShaderDescription&) = delete;
    ShaderDescription& operator=(const ShaderDescription&) = delete;
    // Releases every fragment's programs.
    ~ShaderDescription();

    // Chooses (by detail level) and validates a technique of the style for the key; chosen is
    // the instance's index for the style, -1 when every technique failed.
    bool ChooseTechnique(int32_t styleIndex, int32_t& chosen, int32_t key, kxShaderParams* instance);
    // Applies the fragment's programs and render states; false when a program is missing.
    bool ApplyFragment(const ShaderFragment& fragment, kxShaderParams* instance, ShaderBindingCache& cache);
    void ClearValidated();

    kxShaderDevice* GetDevice() const { return m_device; }
    const kxString& GetPath() const { return m_path; }
    std::vector<ShaderStyle>& GetStyles() { return m_styles; }
    const std::vector<ShaderStyle>& GetStyles() const { return m_styles; }
    bool HadErrors() const { return m_hadErrors; }

    int32_t refCount = 0;
    int32_t detailLevel = 0;

private:
    friend struct ShaderDescriptionReader;
    void Parse(const std::string& text);

    kxShaderDevice* m_device;
    kxString m_path;
    std::vector<ShaderStyle> m_styles;
    bool m_hadErrors = false;
};

// Id of a style name: the CRC-32 (MSB first, polynomial 0x04C11DB7, start 0) of the name's
// UTF-16LE bytes XOR the byte length.
int32_t ShaderStyleId(const kxString& name);

// Keyword tables of the files (0x7FFFFFFF for anything else).
uint32_t ParseBlendKeyword(const kxString& value);
uint32_t ParseCompareKeyword(const kxString& value);
uint32_t ParseStencilOpKeyword(const kxString& value);

// The process-wide list of loaded descriptions and the global detail level.
std::vector<ShaderDescription*>& LoadedShaderDescriptions();
int32_t GetShaderDetailLevel();
// Stores the level; every loaded description forgets its validations and takes the level.
void ApplyShaderDetailLevel(int32_t level);
