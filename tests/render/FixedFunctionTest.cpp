// Fixed-function state descriptions: the prefix-matching readers and their keyword tables.
// (Drawing with them is in ShaderRenderTest.)
#include "render/FixedFunction.h"
#include "render/ShaderVariable.h"
#include "tests/render/RenderTestSupport.h"

#include <gtest/gtest.h>

namespace
{

TEST(FixedFunctionTest, KeywordTables)
{
    // value is the text given to a reader and op the number it has to return, which is
    // kFixedBadValue for a word the table lacks. The same pair serves all four readers.
    struct Case
    {
        const char16_t* value;
        uint32_t op;
    };
    // Several keywords begin with another one, so a reader that stopped at the shorter match would
    // turn Modulate2x (5) into Modulate (4) or AddSigned2x (9) into Add (7). Case does not count:
    // modulate4X still gives 6.
    for (const Case c : {Case{u"Modulate2x", 5}, Case{u"Modulate", 4}, Case{u"modulate4X", 6}, Case{u"Add", 7},
                         Case{u"AddSmooth", 11}, Case{u"AddSigned2x", 9}, Case{u"AddSigned", 8}, Case{u"SelectArg2", 3},
                         Case{u"DotProduct3", 24}, Case{u"Mad", 25}, Case{u"Lerp", 26}, Case{u"Disable", 1},
                         Case{u"Subtract", 10}, Case{u"Blend", kFixedBadValue}})
        EXPECT_EQ(ParseTextureOp(c.value), c.op) << kxString(c.value).ToUtf8();

    // Suffixes add bits to the number of the argument: Alpha 0x20 and Complement 0x10. Texture is
    // 2, so with both suffixes it becomes 0x32.
    for (const Case c : {Case{u"Texture.Alpha.Complement", 2 + 0x20 + 0x10}, Case{u"Current", 1}, Case{u"Diffuse", 0},
                         Case{u"tfactor.alpha", 3 + 0x20}, Case{u"Specular", 4}, Case{u"Temp.Complement", 5 + 0x10},
                         Case{u"Nothing", kFixedBadValue}})
        EXPECT_EQ(ParseTextureArg(c.value), c.op) << kxString(c.value).ToUtf8();

    // The leading number goes into the low 16 bits and the named source into the bits above:
    // 1.CamSpaceReflection is 0x30000 | 1. A bare 5 leaves the upper bits zero.
    for (const Case c : {Case{u"1.CamSpaceReflection", 0x30001}, Case{u"0.CamSpaceNormal", 0x10000},
                         Case{u"2.camspaceposition", 0x20002}, Case{u"3.SphereMap", 0x40003}, Case{u"5", 5}})
        EXPECT_EQ(ParseTexCoordSource(c.value), c.op) << kxString(c.value).ToUtf8();

    for (const Case c :
         {Case{u"Directional", 3}, Case{u"Positional", 1}, Case{u"SPOT", 2}, Case{u"Area", kFixedBadValue}})
        EXPECT_EQ(ParseLightType(c.value), c.op) << kxString(c.value).ToUtf8();
}

TEST(FixedFunctionTest, VertexDescriptionsMatchNamesByPrefix)
{
    const FixedVertexDescription d = ParseFixedVertexDescription(R"(<Root Light="1">
        <Stage TexCoordSource="1.CamSpaceReflection" TexTransform="FftReflect"/>
        <Stage/>
        <Fogging/>
        <SpecularHighlights/>
        <Light Type="Directional" Ambient="FftAmbient" Diff="FftDiffuse" Specular="FftSpecular" Direction="FftDir"/>
        </Root>)",
                                                                 u"v.KXLS");
    EXPECT_FALSE(d.hadErrors);
    EXPECT_TRUE(d.lighting); // "Light" is taken as "Lighting"
    EXPECT_TRUE(d.fogging);
    EXPECT_TRUE(d.specular);
    ASSERT_EQ(d.stages.size(), 2u);
    EXPECT_EQ(d.stages[0].texCoordIndex, 0x30001u);
    EXPECT_EQ(d.stages[0].textureTransform, RegisterShaderVariable(u"FftReflect"));
    // The second stage is empty: it takes its own position, 1, as texture coordinate index, and -1
    // stands for no transform variable.
    EXPECT_EQ(d.stages[1].texCoordIndex, 1u);
    EXPECT_EQ(d.stages[1].textureTransform, -1);
    ASSERT_EQ(d.lights.size(), 1u);
    EXPECT_EQ(d.lights[0].type, 3u);
    EXPECT_EQ(d.lights[0].diffuse, RegisterShaderVariable(u"FftDiffuse"));
    EXPECT_EQ(d.lights[0].direction, RegisterShaderVariable(u"FftDir"));

    const FixedVertexDescription plain = ParseFixedVertexDescription("<Other/>", u"p.KXLS");
    EXPECT_FALSE(plain.lighting);
    EXPECT_FALSE(plain.fogging);
}

TEST(FixedFunctionTest, StageDescriptionsAndTheirLimits)
{
    // The log target has to stand before the parsing so that the line about broken.KXLS reaches
    // it.
    RecordingLogTarget log;
    const FixedStageDescription d = ParseFixedStageDescription(R"(<Pixel>
        <Stage0 Texture="FftBase" ColorOp="Modulate2x" ColorArg1="Texture.Alpha.Complement" AlphaOp="SelectArg1"/>
        <StageTwo ResultArg="Temp" ColorArg0="Diffuse" ColorArg2="Current"/>
        <NotAStage/>
        </Pixel>)",
                                                               u"s.KXLS");
    // Stage0 and StageTwo count as stages since their names begin with Stage; NotAStage holds the
    // word but does not begin with it and is passed over.
    ASSERT_EQ(d.stages.size(), 2u);
    EXPECT_EQ(d.stages[0].texture, RegisterShaderVariable(u"FftBase"));
    EXPECT_EQ(d.stages[0].colorOp, 5u);
    EXPECT_EQ(d.stages[0].colorArg1, 0x32u);
    EXPECT_EQ(d.stages[0].alphaOp, 2u);
    // Defaults of a new stage: texture times diffuse into the current colour.
    EXPECT_EQ(d.stages[1].texture, -1);
    EXPECT_EQ(d.stages[1].resultArg, 5u);
    EXPECT_EQ(d.stages[1].colorOp, 4u);
    EXPECT_EQ(d.stages[1].colorArg0, 0u);
    EXPECT_EQ(d.stages[1].colorArg1, 2u);
    EXPECT_EQ(d.stages[1].colorArg2, 1u);
    EXPECT_TRUE(d.IsValid(8, 8));
    // The description holds two stages, and a first limit of 2 is already refused while 8 passes.
    // The second limit is then varied by itself, from 8 to 0.
    EXPECT_FALSE(d.IsValid(2, 8));
    EXPECT_FALSE(d.IsValid(8, 0));

    // A syntax error keeps the stages before it and logs the file.
    const FixedStageDescription broken = ParseFixedStageDescription("<S><Stage/><Stage/><Stage", u"broken.KXLS");
    EXPECT_TRUE(broken.hadErrors);
    EXPECT_EQ(broken.stages.size(), 2u);
    EXPECT_EQ(log.Count("broken.KXLS contains errors"), 1);
}

} // namespace
