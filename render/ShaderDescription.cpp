/*
 * Turns the XML text of a shader description into a tree of styles, techniques, passes and
 * fragments, then picks a technique that the device accepts and pushes one fragment's programs and
 * render states to it. Parsing runs inside the constructor: expat calls back for every start tag,
 * and the handlers append to the last style, technique or pass, fetching programs as fragment
 * attributes arrive. ChooseTechnique has to succeed before a technique counts as usable, and it
 * tests candidates by really applying their fragments. The validated flags sit in the shared tree,
 * so one instance's validation serves the others until ApplyShaderDetailLevel clears them.
 */
#include "render/ShaderDescription.h"

#include "engine/core/Log.h"
#include "engine/core/TypeRecord.h"
#include "engine/files/ResourceFactory.h"
#include "render/ShaderDevice.h"

#include <expat.h>

#include <cstring>

namespace
{

// Render states by their classic numbers.
enum : int32_t
{
    // The numbers are Direct3D 9's own render state numbers, which explains the gaps. They are
    // passed to the device unchanged, so renumbering an entry would set a different state.
    RS_ZWriteEnable = 14,
    RS_AlphaTestEnable = 15,
    RS_SrcBlend = 19,
    RS_DestBlend = 20,
    RS_CullMode = 22,
    RS_ZFunc = 23,
    RS_AlphaRef = 24,
    RS_AlphaFunc = 25,
    RS_AlphaBlendEnable = 27,
    RS_StencilEnable = 52,
    RS_StencilFail = 53,
    RS_StencilZFail = 54,
    RS_StencilPass = 55,
    RS_StencilFunc = 56,
    RS_StencilRef = 57,
    RS_StencilMask = 58,
    RS_StencilWriteMask = 59,
    RS_BlendOp = 171,
    RS_SlopeScaleDepthBias = 175,
    RS_TwoSidedStencilMode = 185,
    RS_CCWStencilFail = 186,
    RS_CCWStencilZFail = 187,
    RS_CCWStencilPass = 188,
    RS_CCWStencilFunc = 189,
    RS_DepthBias = 195,
    RS_SeparateAlphaBlendEnable = 206,
    RS_SrcBlendAlpha = 207,
    RS_DestBlendAlpha = 208,
};

// A table row; word points at a string literal, so rows need no ownership.
struct Keyword
{
    const char16_t* word;
    uint32_t value;
};

// Uppercases temporary copies of both strings, which is affordable because it runs while a file is
// parsed, not while drawing.
bool EqualsIgnoreCase(const kxString& a, const char16_t* b)
{
    return a.Upper() == kxString(b).Upper();
}

// Scans in table order and compares the whole value, so "srcalpha" matches "SrcAlpha" but
// "SrcAlpha2" does not. A miss is returned as kShaderBadKeyword instead of being logged, and
// callers store it as it is.
uint32_t LookUp(const kxString& value, std::initializer_list<Keyword> table)
{
    for (const Keyword& entry : table)
    {
        if (EqualsIgnoreCase(value, entry.word))
            return entry.value;
    }
    return kShaderBadKeyword;
}

// Copies the bit pattern instead of converting the number, because render states travel as 32-bit
// integers: 1.0f becomes 0x3F800000, not 1. memcpy avoids the undefined behaviour of a pointer
// cast.
uint32_t FloatBits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

} // namespace

// The values follow Direct3D 9's blend factors, so "InvSrcAlpha" gives 6, the default
// destinationBlend of a fragment.
uint32_t ParseBlendKeyword(const kxString& value)
{
    return LookUp(value, {{u"Zero", 1},
                          {u"One", 2},
                          {u"SrcColor", 3},
                          {u"InvSrcColor", 4},
                          {u"SrcAlpha", 5},
                          {u"InvSrcAlpha", 6},
                          {u"DestAlpha", 7},
                          {u"InvDestAlpha", 8},
                          {u"DestColor", 9},
                          {u"InvDestColor", 10},
                          {u"SrcAlphaSat", 11},
                          {u"BothSrcAlpha", 12},
                          {u"BothInvSrcAlpha", 13},
                          {u"BlendFactor", 14},
                          {u"InvBlendFactor", 15}});
}

// Serves depth, alpha and stencil tests alike. "Always" must stay 8, since ApplyFragment compares
// alphaCompare with 8 to decide whether the alpha test is needed at all.
uint32_t ParseCompareKeyword(const kxString& value)
{
    return LookUp(value, {{u"Never", 1},
                          {u"Less", 2},
                          {u"Equal", 3},
                          {u"LessEqual", 4},
                          {u"Greater", 5},
                          {u"NotEqual", 6},
                          {u"GreaterEqual", 7},
                          {u"Always", 8}});
}

// Kept apart from the blend table because the same word has another number here: "Zero" is 2 as a
// stencil operation but 1 as a blend factor.
uint32_t ParseStencilOpKeyword(const kxString& value)
{
    return LookUp(value, {{u"Keep", 1},
                          {u"Zero", 2},
                          {u"Set", 3},
                          {u"IncrSat", 4},
                          {u"DecrSat", 5},
                          {u"Invert", 6},
                          {u"Incr", 7},
                          {u"Decr", 8}});
}

// Feeds the low byte and then the high byte of every character, so a four-character name hashes 8
// bytes and has 8 XORed in at the end. Case matters here, unlike in the keyword tables. An empty
// name skips the loop and yields 0, the id that kxShader's methods take as "the current style".
int32_t ShaderStyleId(const kxString& name)
{
    using kxTypeHashDetail::kTable;
    uint32_t crc = 0;
    // The byte about to be shifted out at the top, XORed with the incoming byte, selects the table
    // entry. This is the MSB-first form; a table built for the reflected CRC-32 would give other
    // ids.
    auto feed = [&crc](uint8_t byte) { crc = (crc << 8) ^ kTable[(byte ^ (crc >> 24)) & 0xFFu]; };
    for (int i = 0; i < name.Length(); ++i)
    {
        feed(static_cast<uint8_t>(name[i] & 0xFF));
        feed(static_cast<uint8_t>(name[i] >> 8));
    }
    return static_cast<int32_t>(crc ^ static_cast<uint32_t>(name.Length() * 2));
}

// Built on first use, so it can be called during static initialisation. The constructors and
// destructor below don't touch the list: whoever creates or deletes a description must keep it in
// step, because ApplyShaderDetailLevel dereferences every entry.
std::vector<ShaderDescription*>& LoadedShaderDescriptions()
{
    static std::vector<ShaderDescription*> descriptions;
    return descriptions;
}

namespace
{
// At 0 the detail search in ChooseTechnique is skipped and the first technique is tried first. A
// new description starts with its own detailLevel of 0 and does not read this value itself.
int32_t g_detailLevel = 0;
}

int32_t GetShaderDetailLevel()
{
    return g_detailLevel;
}

// Clearing the flags is what makes a new level take effect: an instance keeps its chosen index,
// but the index no longer passes ChooseTechnique's quick test, so the search runs again. There is
// no early return for an unchanged level, so passing the same one also forces revalidation.
void ApplyShaderDetailLevel(int32_t level)
{
    g_detailLevel = level;
    for (ShaderDescription* description : LoadedShaderDescriptions())
    {
        description->ClearValidated();
        description->detailLevel = level;
    }
}

// The pointer refers into the passes vector and is invalidated when a pass is added.
const ShaderPass* ShaderTechnique::PassForKey(int32_t key) const
{
    const int32_t index = PassIndexForKey(key);
    return index < 0 ? nullptr : &passes[static_cast<size_t>(index)];
}

// With pass keys 0 and 4, key 4 gives index 1 and an unknown key 7 falls back to index 0. If a key
// occurs twice, the earlier pass is found. -1 means that the technique has no passes.
int32_t ShaderTechnique::PassIndexForKey(int32_t key) const
{
    if (passes.empty())
        return -1;
    for (size_t i = 0; i < passes.size(); ++i)
    {
        if (passes[i].key == key)
            return static_cast<int32_t>(i);
    }
    return 0;
}

// --- Reading ---------------------------------------------------------------------------

struct ShaderDescriptionReader
{
    // Static because expat is a C library and takes a plain function pointer; the description
    // comes back through userData. Unknown elements, such as a root element around the styles, are
    // passed over without affecting their children.
    static void OnElement(void* userData, const XML_Char* element, const XML_Char** attributes)
    {
        auto* description = static_cast<ShaderDescription*>(userData);
        const kxString name = kxString::FromUtf8(element);
        std::vector<std::pair<kxString, kxString>> list;
        // Expat delivers names and values alternately and ends the array with a null pointer,
        // hence the step of 2.
        for (int i = 0; attributes[i] && attributes[i + 1]; i += 2)
            list.emplace_back(kxString::FromUtf8(attributes[i]), kxString::FromUtf8(attributes[i + 1]));
        if (EqualsIgnoreCase(name, u"Style"))
            OnStyle(*description, list);
        else if (EqualsIgnoreCase(name, u"Technique"))
            OnTechnique(*description, list);
        else if (EqualsIgnoreCase(name, u"Pass"))
            OnPass(*description, list);
        else if (EqualsIgnoreCase(name, u"Define"))
            OnDefine(*description, list);
        else if (EqualsIgnoreCase(name, u"Fragment"))
            OnFragment(*description, list);
    }

    using Attributes = std::vector<std::pair<kxString, kxString>>;

    // Looks in the latest style only. After a new Style element this is null until that style gets
    // a technique, so a stray Pass or Define is dropped instead of landing in the previous style.
    // Use the pointer before another technique is appended, which may move the vector's contents.
    static ShaderTechnique* LastTechnique(ShaderDescription& description)
    {
        if (description.m_styles.empty() || description.m_styles.back().techniques.empty())
            return nullptr;
        return &description.m_styles.back().techniques.back();
    }

    static void OnStyle(ShaderDescription& description, const Attributes& attributes)
    {
        ShaderStyle style;
        // Gives a style without a Name attribute the id of the empty name; the loop replaces it
        // when a name is found.
        style.id = ShaderStyleId(style.name);
        for (const auto& [key, value] : attributes)
        {
            if (EqualsIgnoreCase(key, u"Name"))
            {
                style.name = value;
                style.id = ShaderStyleId(value);
            }
        }
        description.m_styles.push_back(std::move(style));
    }

    // Elements that come before their parent have nothing to attach to and are skipped.
    static void OnTechnique(ShaderDescription& description, const Attributes& attributes)
    {
        if (description.m_styles.empty())
            return;
        ShaderTechnique technique;
        for (const auto& [key, value] : attributes)
        {
            // Without this attribute detailId stays -1. The detail search stops at 1, so such a
            // technique can only be reached as the first one or by stepping on from a failed one.
            if (EqualsIgnoreCase(key, u"DetailID"))
                technique.detailId = value.ToInt();
        }
        description.m_styles.back().techniques.push_back(std::move(technique));
    }

    // A pass without an Index attribute keeps key 0.
    static void OnPass(ShaderDescription& description, const Attributes& attributes)
    {
        ShaderTechnique* technique = LastTechnique(description);
        if (!technique)
            return;
        ShaderPass pass;
        for (const auto& [key, value] : attributes)
        {
            if (EqualsIgnoreCase(key, u"Index"))
                pass.key = value.ToInt();
        }
        technique->passes.push_back(std::move(pass));
    }

    // Every attribute becomes one define, so a single element may carry several. Programs are
    // fetched while their Fragment element is read, with the defines gathered up to then; a Define
    // placed after a fragment affects only later fragments of the technique.
    static void OnDefine(ShaderDescription& description, const Attributes& attributes)
    {
        ShaderTechnique* technique = LastTechnique(description);
        if (!technique)
            return;
        for (const auto& [key, value] : attributes)
            technique->defines.push_back({key, value});
    }

    static void OnFragment(ShaderDescription& description, const Attributes& attributes)
    {
        ShaderTechnique* technique = LastTechnique(description);
        if (!technique || technique->passes.empty())
            return;
        // The fragment is created in place with its defaults, then overwritten attribute by
        // attribute, so whatever the file leaves out keeps the default. The reference stays valid
        // because nothing is appended to the pass during the loop.
        ShaderFragment& fragment = technique->passes.back().fragments.emplace_back();
        for (const auto& [key, value] : attributes)
            SetFragmentAttribute(description, *technique, fragment, key, value);
    }

    // An empty result means not found, and the message is logged here so callers need not report
    // it. The fragment then stays without that program, ApplyFragment refuses it, and
    // ChooseTechnique moves on to another technique.
    static kxString ResolveProgram(ShaderDescription& description, const kxString& value)
    {
        const ResourceFactory& factory = GetShaderFactory();
        const kxString path = factory.FindFile(value, false);
        if (path.IsEmpty())
            kxLog::Print("%s: %s ^1%s^7 not found while compiling %s!", factory.name, factory.resourceType, value,
                         description.m_path);
        return path;
    }

    // Attributes are handled in file order, and a name that matches no branch ends in the
    // texture-stage loop, where it is ignored without a message. Keyword values are stored even
    // when unknown, as kShaderBadKeyword.
    static void SetFragmentAttribute(ShaderDescription& description, const ShaderTechnique& technique,
                                     ShaderFragment& fragment, const kxString& key, const kxString& value)
    {
        auto is = [&key](const char16_t* name) { return EqualsIgnoreCase(key, name); };
        // Any non-zero number counts as on, so "2" is stored as 1.
        auto flag = [&value]() -> uint8_t { return value.ToInt() != 0 ? 1 : 0; };
        // Keeps the low 8 bits instead of clamping: 256 becomes 0 and -1 becomes 255.
        auto byte = [&value]() { return static_cast<uint8_t>(value.ToInt() & 0xFF); };

        if (is(u"VShader"))
        {
            ReleaseVertexProgram(fragment.vertexProgram);
            // Cleared at once because the reference has just been given up. If the lookup below
            // fails, a leftover pointer would be released a second time by the destructor.
            fragment.vertexProgram = nullptr;
            const kxString path = ResolveProgram(description, value);
            // The fragment now owns one reference, which the destructor gives back. The defines
            // are part of the sharing key, so one file used with two define lists gives two
            // programs.
            if (!path.IsEmpty())
                fragment.vertexProgram = GetVertexProgram(description.m_device, path, technique.defines);
        }
        else if (is(u"PShader"))
        {
            ReleasePixelProgram(fragment.pixelProgram);
            fragment.pixelProgram = nullptr;
            const kxString path = ResolveProgram(description, value);
            if (!path.IsEmpty())
                fragment.pixelProgram = GetPixelProgram(description.m_device, path, technique.defines);
        }
        else if (is(u"ZWrite"))
        {
            fragment.depthWrite = flag();
        }
        else if (is(u"AlphaBlend"))
        {
            fragment.alphaBlend = flag();
        }
        else if (is(u"SrcBlend"))
        {
            fragment.sourceBlend = ParseBlendKeyword(value);
        }
        else if (is(u"DestBlend"))
        {
            fragment.destinationBlend = ParseBlendKeyword(value);
        }
        else if (is(u"SeperateAlphaBlend"))
        {
            fragment.separateAlphaBlend = flag();
        }
        else if (is(u"SrcBlendAlpha"))
        {
            fragment.alphaSourceBlend = ParseBlendKeyword(value);
        }
        else if (is(u"DestBlendAlpha"))
        {
            fragment.alphaDestinationBlend = ParseBlendKeyword(value);
        }
        else if (is(u"ZTest"))
        {
            fragment.depthCompare = ParseCompareKeyword(value);
        }
        else if (is(u"AlphaTest"))
        {
            // There is no separate on/off attribute for the alpha test; this function doubles as
            // the switch, with "Always" meaning off.
            fragment.alphaCompare = ParseCompareKeyword(value);
        }
        else if (is(u"RefAlpha"))
        {
            fragment.alphaReference = byte();
        }
        else if (is(u"StencilEnable"))
        {
            fragment.stencilEnable = flag();
        }
        else if (is(u"StencilFail"))
        {
            fragment.stencilFail = ParseStencilOpKeyword(value);
        }
        else if (is(u"StencilZFail"))
        {
            fragment.stencilDepthFail = ParseStencilOpKeyword(value);
        }
        else if (is(u"StencilPass"))
        {
            fragment.stencilPass = ParseStencilOpKeyword(value);
        }
        else if (is(u"StencilTest"))
        {
            fragment.stencilCompare = ParseCompareKeyword(value);
        }
        else if (is(u"StencilEnable2"))
        {
            // Takes effect only together with StencilEnable, because ApplyFragment looks at it
            // inside the stencil branch.
            fragment.twoSidedStencil = flag();
        }
        else if (is(u"StencilFail2"))
        {
            fragment.ccwStencilFail = ParseStencilOpKeyword(value);
        }
        else if (is(u"StencilZFail2"))
        {
            fragment.ccwStencilDepthFail = ParseStencilOpKeyword(value);
        }
        else if (is(u"StencilPass2"))
        {
            fragment.ccwStencilPass = ParseStencilOpKeyword(value);
        }
        else if (is(u"StencilTest2"))
        {
            fragment.ccwStencilCompare = ParseCompareKeyword(value);
        }
        else if (is(u"RefStencil"))
        {
            fragment.stencilReference = byte();
        }
        else if (is(u"StencilMask"))
        {
            fragment.stencilMask = byte();
        }
        else if (is(u"StencilWriteMask"))
        {
            fragment.stencilWriteMask = byte();
        }
        else if (is(u"Culling"))
        {
            // The numbers are Direct3D 9's cull modes. Unlike the keyword attributes, an unknown
            // word stores nothing, so the earlier value stays, by default 3 (CCW).
            if (EqualsIgnoreCase(value, u"CCW"))
                fragment.cullMode = 3;
            else if (EqualsIgnoreCase(value, u"CW"))
                fragment.cullMode = 2;
            else if (EqualsIgnoreCase(value, u"None"))
                fragment.cullMode = 1;
        }
        else if (is(u"ZBias"))
        {
            fragment.depthBias = value.ToFloat();
        }
        else if (is(u"ZSlopeBias"))
        {
            fragment.slopeScaleDepthBias = value.ToFloat();
        }
        else
        {
            static const char16_t* const kProject[4] = {u"TSSProject0", u"TSSProject1", u"TSSProject2", u"TSSProject3"};
            static const char16_t* const kTransform[4] = {u"TSSTransform0", u"TSSTransform1", u"TSSTransform2",
                                                          u"TSSTransform3"};
            // Both attributes OR into the same word, so their order does not matter:
            // TSSTransform0="2" with TSSProject0="1" gives 2 | 256 = 258. For TSSProject the
            // presence of the attribute sets the bit; its value is not read.
            for (int stage = 0; stage < 4; ++stage)
            {
                if (is(kProject[stage]))
                    fragment.textureTransformFlags[stage] |= 256u;
                else if (is(kTransform[stage]))
                    fragment.textureTransformFlags[stage] |= static_cast<uint32_t>(value.ToInt());
            }
        }
    }
};

ShaderDescription::ShaderDescription(kxShaderDevice* device, const kxString& path) : m_device(device), m_path(path)
{
    kxLog::Verbose("GLVideo: Loading %s", path);
    std::string text;
    // The result is not tested here. Expat treats empty text as an error, so a description with
    // nothing read ends up with no styles and HadErrors() true, and the "created" line is logged
    // all the same.
    ReadWholeFile(path, text);
    Parse(text);
    kxLog::Verbose("GLVideo: %s created", path);
}

// Here path serves only for messages and GetPath(). Programs named in the text are still looked up
// through the shader factory.
ShaderDescription::ShaderDescription(kxShaderDevice* device, const kxString& path, const std::string& text)
    : m_device(device), m_path(path)
{
    Parse(text);
}

// The whole text goes in as one final chunk, so every callback has run when XML_Parse returns.
// Elements read before a syntax error are kept: a damaged file can still provide the styles that
// precede the damage.
void ShaderDescription::Parse(const std::string& text)
{
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, &ShaderDescriptionReader::OnElement, nullptr);
    if (XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_ERROR)
    {
        m_hadErrors = true;
        kxLog::Warning("GLVideo: %s contains errors", m_path);
    }
    XML_ParserFree(parser);
}

// Gives back one reference per program and fragment, so a program shared with another description
// survives. Copying is deleted in the class because a copy would release the same references
// again.
ShaderDescription::~ShaderDescription()
{
    for (ShaderStyle& style : m_styles)
    {
        for (ShaderTechnique& technique : style.techniques)
        {
            for (ShaderPass& pass : technique.passes)
            {
                for (ShaderFragment& fragment : pass.fragments)
                {
                    ReleasePixelProgram(fragment.pixelProgram);
                    ReleaseVertexProgram(fragment.vertexProgram);
                }
            }
        }
    }
}

// Leaves the programs and the indices held by instances alone; just the flags go, which is enough
// to make ChooseTechnique search again.
void ShaderDescription::ClearValidated()
{
    for (ShaderStyle& style : m_styles)
    {
        for (ShaderTechnique& technique : style.techniques)
            technique.validated = false;
    }
}

// --- Choosing and applying ------------------------------------------------------------

bool ShaderDescription::ChooseTechnique(int32_t styleIndex, int32_t& chosen, int32_t key, kxShaderParams* instance)
{
    // Rejects the negative answers of StyleIndexForId (-1 and -2) too, so a caller must turn
    // "current style" into a real index first. chosen is left unchanged on this path.
    if (styleIndex < 0 || styleIndex >= static_cast<int32_t>(m_styles.size()))
        return false;
    ShaderStyle& style = m_styles[static_cast<size_t>(styleIndex)];
    std::vector<ShaderTechnique>& techniques = style.techniques;
    const int32_t count = static_cast<int32_t>(techniques.size());
    // The quick path for repeated calls. The flag belongs to the technique and not to the key, so
    // a technique validated through one pass is accepted for other keys without a new test.
    if (chosen >= 0 && chosen < count && techniques[static_cast<size_t>(chosen)].validated)
        return true;

    // The technique written for the detail level, else the nearest lower one, else the first.
    chosen = -1;
    // With detailLevel 3 and techniques of detail 1, 2 and 4, level 3 finds nothing and level 2
    // picks index 1; detail 4 is never considered by this search.
    for (int32_t tried = detailLevel; tried >= 1 && chosen < 0; --tried)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            // The loop runs on after a match, so of several techniques with the same detail the
            // last one wins.
            if (techniques[static_cast<size_t>(i)].detailId == tried)
                chosen = i;
        }
    }
    if (chosen < 0)
        chosen = 0;

    // From the pick onwards, failures step forward in file order and never back to earlier
    // techniques. A style without techniques has count 0, skips the loop and ends in the warning.
    while (chosen < count)
    {
        ShaderTechnique& technique = techniques[static_cast<size_t>(chosen)];
        if (technique.validated)
            return true;
        // Set first and withdrawn on failure, so a technique with no passes, or whose pass has no
        // fragments, counts as validated.
        technique.validated = true;
        if (const ShaderPass* pass = technique.PassForKey(key))
        {
            for (const ShaderFragment& fragment : pass->fragments)
            {
                // A throwaway cache, so the trial does not touch the slots that the instance keeps
                // for drawing.
                ShaderBindingCache scratch;
                // The order matters: ValidateDevice takes no arguments and can only judge what
                // ApplyFragment has just set. The trial leaves its programs and states on the
                // device, so a pass must be applied again before drawing.
                if (!ApplyFragment(fragment, instance, scratch) || !m_device || !m_device->ValidateDevice())
                {
                    technique.validated = false;
                    break;
                }
            }
        }
        if (technique.validated)
            return true;
        if (chosen == count - 1)
            break;
        ++chosen;
    }
    // The failure is recorded only in chosen. Another call finds no validated flag, repeats the
    // whole search and logs again.
    kxLog::Warning("Shader '%s', style '%s' failed to validate", m_path, style.name);
    chosen = -1;
    return false;
}

bool ShaderDescription::ApplyFragment(const ShaderFragment& fragment, kxShaderParams* instance,
                                      ShaderBindingCache& cache)
{
    // Checked before anything is sent, so a refused fragment leaves the device's state as it was.
    if (!fragment.vertexProgram || !fragment.pixelProgram || !m_device)
        return false;
    kxShaderDevice& device = *m_device;
    // The texture-transform flags go first: generated fixed-function programs read them.
    for (int32_t stage = 0; stage < 4; ++stage)
        device.SetTextureTransformFlags(stage, fragment.textureTransformFlags[stage]);
    // The slots in cache remember bindings and change counters, so a cache must be used with the
    // same fragment and instance every time.
    fragment.vertexProgram->Apply(instance, cache.vertex);
    fragment.pixelProgram->Apply(instance, cache.pixel);

    device.SetRenderState(RS_CullMode, fragment.cullMode);
    // The bias is a float in depth units and goes to the device as one.
    device.SetRenderState(RS_DepthBias, FloatBits(fragment.depthBias));
    device.SetRenderState(RS_SlopeScaleDepthBias, FloatBits(fragment.slopeScaleDepthBias));
    device.SetRenderState(RS_ZWriteEnable, fragment.depthWrite);
    device.SetRenderState(RS_ZFunc, fragment.depthCompare);

    // Device state persists between passes, so the switch is written in both branches. The
    // function and reference are skipped when the test is off, since they have no effect then.
    if (fragment.alphaCompare != 8)
    {
        device.SetRenderState(RS_AlphaTestEnable, 1);
        device.SetRenderState(RS_AlphaFunc, fragment.alphaCompare);
        device.SetRenderState(RS_AlphaRef, fragment.alphaReference);
    }
    else
    {
        device.SetRenderState(RS_AlphaTestEnable, 0);
    }

    if (fragment.stencilEnable)
    {
        device.SetRenderState(RS_StencilEnable, 1);
        device.SetRenderState(RS_StencilFail, fragment.stencilFail);
        device.SetRenderState(RS_StencilZFail, fragment.stencilDepthFail);
        device.SetRenderState(RS_StencilPass, fragment.stencilPass);
        device.SetRenderState(RS_StencilFunc, fragment.stencilCompare);
        if (fragment.twoSidedStencil)
        {
            device.SetRenderState(RS_TwoSidedStencilMode, 1);
            device.SetRenderState(RS_CCWStencilFail, fragment.ccwStencilFail);
            device.SetRenderState(RS_CCWStencilZFail, fragment.ccwStencilDepthFail);
            device.SetRenderState(RS_CCWStencilPass, fragment.ccwStencilPass);
            device.SetRenderState(RS_CCWStencilFunc, fragment.ccwStencilCompare);
        }
        else
        {
            // Needed because an earlier two-sided pass would otherwise leave its counter-clockwise
            // settings active.
            device.SetRenderState(RS_TwoSidedStencilMode, 0);
        }
        // Reference and masks are set once for both faces; the ccw fields cover just the
        // operations and the compare function.
        device.SetRenderState(RS_StencilRef, fragment.stencilReference);
        device.SetRenderState(RS_StencilMask, fragment.stencilMask);
        device.SetRenderState(RS_StencilWriteMask, fragment.stencilWriteMask);
    }
    else
    {
        device.SetRenderState(RS_StencilEnable, 0);
    }

    if (fragment.alphaBlend)
    {
        device.SetRenderState(RS_AlphaBlendEnable, 1);
        device.SetRenderState(RS_SrcBlend, fragment.sourceBlend);
        device.SetRenderState(RS_DestBlend, fragment.destinationBlend);
    }
    else
    {
        device.SetRenderState(RS_AlphaBlendEnable, 0);
    }
    // Tested independently of alphaBlend, so the switch is also reset for fragments that do not
    // blend. The defaults 2 and 1 mean One and Zero in the blend table.
    if (fragment.separateAlphaBlend)
    {
        device.SetRenderState(RS_SeparateAlphaBlendEnable, 1);
        device.SetRenderState(RS_SrcBlendAlpha, fragment.alphaSourceBlend);
        device.SetRenderState(RS_DestBlendAlpha, fragment.alphaDestinationBlend);
    }
    else
    {
        device.SetRenderState(RS_SeparateAlphaBlendEnable, 0);
    }
    // No attribute sets this, so a parsed fragment carries the default 1, which is addition in
    // Direct3D 9.
    device.SetRenderState(RS_BlendOp, fragment.blendOperation);
    // Comes last, when the programs and all states of the fragment have been handed over.
    device.CommitPass();
    return true;
}
