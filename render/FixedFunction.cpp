/*
 * Turns the XML text of a description into plain structs in one synchronous pass. ParseElements
 * feeds each start tag to a handler, which picks the element by name, fills a fresh stage or light
 * from its attributes and appends it to the description being built. The small value parsers turn
 * keywords into numbers, while variable names go through RegisterShaderVariable and leave only an
 * id behind. Nesting is not tracked, so an element counts wherever it stands in the file.
 */
#include "render/FixedFunction.h"

#include "engine/core/Log.h"
#include "render/ShaderVariable.h"

#include <expat.h>

#include <utility>

namespace
{

using Attributes = std::vector<std::pair<kxString, kxString>>;

// Whether text begins with prefix, ignoring the case of a to z.
bool StartsWithIgnoreCase(const kxString& text, const kxString& prefix)
{
    return text.Upper().StartsWith(prefix.Upper());
}

// A hit is an index below the length of the text, so this test relies on Find reporting a miss as
// the length or more.
bool ContainsIgnoreCase(const kxString& text, const char16_t* part)
{
    const kxString upperText = text.Upper();
    const kxString upperPart = kxString(part).Upper();
    return upperText.Find(upperPart) < upperText.Length();
}

// An element is recognised when its name begins with the keyword; an attribute when the
// keyword begins with the attribute's name.
bool ElementIs(const kxString& element, const char16_t* keyword)
{
    return StartsWithIgnoreCase(element, keyword);
}

// The roles are swapped against ElementIs: the file may shorten the name, so "Dif" matches the
// keyword "Diffuse". A short name can fit several keywords, and then the first one a handler tests
// wins. The empty name is refused because it is a prefix of every keyword.
bool AttributeIs(const kxString& attribute, const char16_t* keyword)
{
    return !attribute.IsEmpty() && StartsWithIgnoreCase(keyword, attribute);
}

// Expat calls back into C, so the handler travels as the user pointer and must live until
// XML_Parse returns, which it does as a local of the caller. Returns false on a syntax error, by
// which time the elements before it have already reached the handler.
template <typename Handler>
bool ParseElements(const std::string& text, const kxString& path, Handler& handler)
{
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &handler);
    XML_SetElementHandler(
        parser,
        [](void* user, const XML_Char* element, const XML_Char** attributes) {
            // Expat passes names and values alternately in one array that ends with a null
            // pointer.
            Attributes list;
            for (int i = 0; attributes[i] && attributes[i + 1]; i += 2)
                list.emplace_back(kxString::FromUtf8(attributes[i]), kxString::FromUtf8(attributes[i + 1]));
            (*static_cast<Handler*>(user))(kxString::FromUtf8(element), list);
        },
        nullptr);
    // The final 1 marks this as the last piece of input, so a root element left open is reported
    // as an error too.
    const bool ok = XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1) != XML_STATUS_ERROR;
    XML_ParserFree(parser);
    if (!ok)
        kxLog::Warning("%s contains errors", path);
    return ok;
}

} // namespace

uint32_t ParseTexCoordSource(const kxString& value)
{
    // The number picks the input set and the suffix adds a generation mode: with 2 read from
    // "2.SphereMap" the result is 2 | 0x40000 = 0x40002. The modes are whole values and not
    // separate bits (0x30000 is 0x10000 | 0x20000), so the chain applies one at most.
    uint32_t index = static_cast<uint32_t>(value.ToInt());
    if (ContainsIgnoreCase(value, u".CamSpaceNormal"))
        index |= kxTexGen_CameraSpaceNormal;
    else if (ContainsIgnoreCase(value, u".CamSpacePosition"))
        index |= kxTexGen_CameraSpacePosition;
    else if (ContainsIgnoreCase(value, u".CamSpaceReflection"))
        index |= kxTexGen_CameraSpaceReflection;
    else if (ContainsIgnoreCase(value, u".SphereMap"))
        index |= kxTexGen_SphereMap;
    return index;
}

uint32_t ParseLightType(const kxString& value)
{
    if (StartsWithIgnoreCase(value, u"Directiona"))
        return 3;
    if (StartsWithIgnoreCase(value, u"Positional"))
        return 1;
    if (StartsWithIgnoreCase(value, u"Spot"))
        return 2;
    return kFixedBadValue;
}

uint32_t ParseTextureOp(const kxString& value)
{
    // The order matters because the first prefix that fits wins: "Modulate2x" must stand before
    // "Modulate", and "AddSigned2x", "AddSigned" and "AddSmooth" before "Add". With "Add" first,
    // "AddSmooth" would give 7 in place of 11.
    static const std::pair<const char16_t*, uint32_t> kOps[] = {
        {u"Disable", 1},   {u"SelectArg1", 2},   {u"SelectArg2", 3}, {u"Modulate2x", 5}, {u"Modulate4x", 6},
        {u"Modulate", 4},  {u"AddSigned2x", 9},  {u"AddSigned", 8},  {u"AddSmooth", 11}, {u"Add", 7},
        {u"Subtract", 10}, {u"DotProduct3", 24}, {u"Mad", 25},       {u"Lerp", 26},
    };
    for (const auto& [word, op] : kOps)
    {
        if (StartsWithIgnoreCase(value, word))
            return op;
    }
    return kFixedBadValue;
}

uint32_t ParseTextureArg(const kxString& value)
{
    static const std::pair<const char16_t*, uint32_t> kArgs[] = {
        {u"Current", kxTa_Current},   {u"Diffuse", kxTa_Diffuse}, {u"Texture", kxTa_Texture},
        {u"Specular", kxTa_Specular}, {u"TFactor", kxTa_TFactor}, {u"Temp", kxTa_Temp},
    };
    for (const auto& [word, arg] : kArgs)
    {
        if (!StartsWithIgnoreCase(value, word))
            continue;
        // The base arguments are 0 to 5, below both modifier bits, so adding works like ORing:
        // "Texture.Alpha.Complement" gives 2 + 0x20 + 0x10 = 0x32.
        uint32_t result = arg;
        if (ContainsIgnoreCase(value, u".Alpha"))
            result += kxTa_AlphaReplicate;
        if (ContainsIgnoreCase(value, u".Complement"))
            result += kxTa_Complement;
        return result;
    }
    return kFixedBadValue;
}

FixedVertexDescription ParseFixedVertexDescription(const std::string& text, const kxString& path)
{
    FixedVertexDescription description;
    auto handler = [&description](const kxString& element, const Attributes& attributes) {
        if (ElementIs(element, u"Root"))
        {
            for (const auto& [key, value] : attributes)
            {
                if (AttributeIs(key, u"Lighting"))
                    description.lighting = value.ToInt() != 0;
            }
        }
        else if (ElementIs(element, u"Stage"))
        {
            FixedVertexStage stage;
            // Without a TexCoordSource a stage reads the input set of its own position, so the
            // third stage starts with 2.
            stage.texCoordIndex = static_cast<uint32_t>(description.stages.size());
            for (const auto& [key, value] : attributes)
            {
                if (AttributeIs(key, u"TexCoordSource"))
                    stage.texCoordIndex = ParseTexCoordSource(value);
                else if (AttributeIs(key, u"TexTransform"))
                    stage.textureTransform = RegisterShaderVariable(value);
            }
            description.stages.push_back(stage);
        }
        else if (ElementIs(element, u"Fogging"))
        {
            // The element's presence is enough; its attributes are not read. Specular below works
            // the same way.
            description.fogging = true;
        }
        else if (ElementIs(element, u"Specular"))
        {
            description.specular = true;
        }
        else if (ElementIs(element, u"Light"))
        {
            FixedLight light;
            for (const auto& [key, value] : attributes)
            {
                // Diffuse is tested before Direction, so an attribute shortened to "Di" sets the
                // diffuse colour.
                if (AttributeIs(key, u"Type"))
                    light.type = ParseLightType(value);
                else if (AttributeIs(key, u"Ambient"))
                    light.ambient = RegisterShaderVariable(value);
                else if (AttributeIs(key, u"Diffuse"))
                    light.diffuse = RegisterShaderVariable(value);
                else if (AttributeIs(key, u"Specular"))
                    light.specular = RegisterShaderVariable(value);
                else if (AttributeIs(key, u"Direction"))
                    light.direction = RegisterShaderVariable(value);
            }
            description.lights.push_back(light);
        }
    };
    description.hadErrors = !ParseElements(text, path, handler);
    return description;
}

FixedStageDescription ParseFixedStageDescription(const std::string& text, const kxString& path)
{
    FixedStageDescription description;
    auto handler = [&description](const kxString& element, const Attributes& attributes) {
        if (!ElementIs(element, u"Stage"))
            return;
        // Starts from the defaults of FixedStage, so an attribute left out keeps its default while
        // an unknown keyword overwrites it with kFixedBadValue.
        FixedStage stage;
        for (const auto& [key, value] : attributes)
        {
            if (AttributeIs(key, u"Texture"))
                stage.texture = RegisterShaderVariable(value);
            else if (AttributeIs(key, u"ColorOp"))
                stage.colorOp = ParseTextureOp(value);
            else if (AttributeIs(key, u"AlphaOp"))
                stage.alphaOp = ParseTextureOp(value);
            else if (AttributeIs(key, u"ResultArg"))
                stage.resultArg = ParseTextureArg(value);
            else if (AttributeIs(key, u"AlphaArg0"))
                stage.alphaArg0 = ParseTextureArg(value);
            else if (AttributeIs(key, u"AlphaArg1"))
                stage.alphaArg1 = ParseTextureArg(value);
            else if (AttributeIs(key, u"AlphaArg2"))
                stage.alphaArg2 = ParseTextureArg(value);
            else if (AttributeIs(key, u"ColorArg0"))
                stage.colorArg0 = ParseTextureArg(value);
            else if (AttributeIs(key, u"ColorArg1"))
                stage.colorArg1 = ParseTextureArg(value);
            else if (AttributeIs(key, u"ColorArg2"))
                stage.colorArg2 = ParseTextureArg(value);
        }
        description.stages.push_back(stage);
    };
    // The handler fills the description during this call; after an error the stages read so far
    // stay in it, beside the flag.
    description.hadErrors = !ParseElements(text, path, handler);
    return description;
}

bool FixedStageDescription::IsValid(int32_t maxBlendStages, int32_t maxTextures) const
{
    // Stays -1 when no stage has a texture, which passes any texture limit of 0 or more. With
    // maxTextures 4 a texture in stage 3 passes and one in stage 4 does not, even if the stages
    // before it have none.
    int32_t lastTextured = -1;
    for (size_t i = 0; i < stages.size(); ++i)
    {
        if (stages[i].texture != -1)
            lastTextured = static_cast<int32_t>(i);
    }
    return static_cast<int32_t>(stages.size()) < maxBlendStages && lastTextured < maxTextures;
}
