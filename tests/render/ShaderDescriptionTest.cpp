// ".KXS" descriptions and shader instances against a recording device: the reader's element
// and attribute tables, technique choice by detail level, validation with fallback, pass keys
// and masks, sharing of descriptions and programs.
#include "render/ShaderDevice.h"
#include "render/ShaderInstance.h"
#include "tests/render/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace
{

// Runs the description reader and shader instances without a graphics device. The fixture writes
// small sources to a temporary folder; the code under test loads them and asks the fake device for
// programs, which note their names on the device when applied. Tests then read back parsed fields,
// recorded render states, applied names and log lines. The detail level, the program count and the
// loaded descriptions outlive a single object, so tests reset the level and compare counts with a
// starting value or after releasing their owners.
class FakeShaderDevice;

// One template serves vertex and pixel programs. It keeps a plain pointer to the device and does
// not own it, so the device must outlive its programs. Apply is defined further down because it
// needs the complete device class.
template <typename Base>
class FakeProgram : public Base
{
public:
    explicit FakeProgram(FakeShaderDevice* device) : m_device(device) {}
    void Apply(kxShaderParams*, ShaderSlots&) override;

private:
    FakeShaderDevice* m_device;
};

class FakeShaderDevice : public kxShaderDevice
{
public:
    kxVertexProgram* CompileVertexProgram(const kxShaderSource& source, const ShaderDefines&) override
    {
        ++compiles;
        // A null result plays a failed compilation. It depends on the source text, not on the file
        // name: broken.psh works because the fixture writes that word into it.
        return source.GetText().find("broken") != std::string::npos ? nullptr : new FakeProgram<kxVertexProgram>(this);
    }
    kxPixelProgram* CompilePixelProgram(const kxShaderSource& source, const ShaderDefines&) override
    {
        ++compiles;
        return source.GetText().find("broken") != std::string::npos ? nullptr : new FakeProgram<kxPixelProgram>(this);
    }
    kxVertexProgram* CreateFixedVertexProgram(const kxString&) override
    {
        // Fixed programs ignore the requested name and cannot fail.
        return new FakeProgram<kxVertexProgram>(this);
    }
    kxPixelProgram* CreateFixedPixelProgram(const kxString&) override { return new FakeProgram<kxPixelProgram>(this); }
    kxString GetPixelShaderProfile() override { return u"ps_2_0"; }
    // The last value written for a state wins, so tests see what is in force after a pass, not the
    // history.
    void SetRenderState(int32_t state, uint32_t value) override { states[state] = value; }
    void SetTextureTransformFlags(int32_t stage, uint32_t flags) override { textureFlags[stage] = flags; }
    // Programs whose file name holds "REFUSED" fail the device's validation.
    bool ValidateDevice() override
    {
        ++validations;
        // Find returning the length means the text was not found, which makes the device accept.
        // The name checked is that of the last program applied, so a refused pixel program is
        // noticed because it is applied after the vertex program.
        return lastApplied.Upper().Find(u"REFUSED") == lastApplied.Length();
    }

    std::map<int32_t, uint32_t> states;
    uint32_t textureFlags[4] = {};
    kxString lastApplied;
    // Names in order of application; a fragment with both programs adds two entries.
    std::vector<kxString> applied;
    int compiles = 0;
    int validations = 0;
};

template <typename Base>
void FakeProgram<Base>::Apply(kxShaderParams*, ShaderSlots&)
{
    // The name is inherited from a template parameter, so it is found only through this->.
    m_device->lastApplied = this->name;
    m_device->applied.push_back(this->name);
}

class ShaderDescriptionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The detail level is process-wide and reaches existing shaders. It is reset before and
        // after each test so that a level set by one cannot change the technique chosen in
        // another.
        ApplyShaderDetailLevel(0);
        // The sources are never really compiled. For the fake device it matters only that they
        // lack the word that makes compilation fail.
        for (const char* name : {"a.vsh", "a.psh", "b.psh", "refused.psh"})
            Write(name, "float4 main() : COLOR { return 0; }");
        Write("broken.psh", "broken");
    }
    void TearDown() override { ApplyShaderDetailLevel(0); }

    void Write(const std::string& name, const std::string& text)
    {
        data.Write(name, std::vector<uint8_t>(text.begin(), text.end()));
    }

    std::unique_ptr<ShaderDescription> Parse(const std::string& text)
    {
        // Reads from memory; the name is just a label that turns up in log messages.
        return std::make_unique<ShaderDescription>(&device, u"test.KXS", text);
    }

    std::unique_ptr<kxShaderInstance> Load(const std::string& name, const std::string& text)
    {
        // The file must be on disk before the constructor looks for it.
        Write(name, text);
        return std::make_unique<kxShaderInstance>(&device, kxString(name.c_str()));
    }

    // Members are destroyed in reverse order: the log target first, the folder last. Shaders and
    // descriptions are locals of the test bodies and go before them, so their device pointer stays
    // valid.
    TempDataFolder data;
    FakeShaderDevice device;
    RecordingLogTarget log;
};

// Spliced between raw strings wherever a test needs a fragment with two valid programs.
const char* const kFragment = R"(VShader="a.vsh" PShader="a.psh")";

TEST_F(ShaderDescriptionTest, ReadsEveryElementAndFragmentAttribute)
{
    // The text mixes upper and lower case in keywords, gives numbers beyond a byte and ends with
    // an unknown attribute, which must be skipped without spoiling the rest.
    auto description = Parse(std::string(R"(<Shader>
  <Style Name="Solid">
    <Technique DetailID="2">
      <Define LIGHTS="3" FOG="1"/>
      <Pass Index="4">
        <Fragment )") + kFragment +
                             R"( ZWrite="0" AlphaBlend="1" SrcBlend="one" DestBlend="InvSrcColor"
          SeperateAlphaBlend="1" SrcBlendAlpha="Zero" DestBlendAlpha="BlendFactor" ZTest="Greater"
          AlphaTest="GreaterEqual" RefAlpha="300" StencilEnable="1" StencilFail="Set" StencilZFail="IncrSat"
          StencilPass="Decr" StencilTest="NotEqual" StencilEnable2="1" StencilFail2="Invert" StencilZFail2="Zero"
          StencilPass2="Incr" StencilTest2="Never" RefStencil="258" StencilMask="15" StencilWriteMask="240"
          Culling="cw" ZBias="0.25" ZSlopeBias="-1.5" TSSProject1="0" TSSTransform1="3" TSSTransform3="2"
          Unknown="7"/>
      </Pass>
    </Technique>
  </Style>
</Shader>)");
    // ASSERT and not EXPECT, since the next line indexes the list and must not run when it is
    // empty.
    ASSERT_EQ(description->GetStyles().size(), 1u);
    const ShaderStyle& style = description->GetStyles()[0];
    EXPECT_EQ(style.name, kxString(u"Solid"));
    EXPECT_EQ(style.id, ShaderStyleId(u"Solid"));
    ASSERT_EQ(style.techniques.size(), 1u);
    const ShaderTechnique& technique = style.techniques[0];
    EXPECT_EQ(technique.detailId, 2);
    ASSERT_EQ(technique.defines.size(), 2u);
    // Defines keep the order of the attributes: LIGHTS is 0, FOG is 1.
    EXPECT_EQ(technique.defines[1].name, kxString(u"FOG"));
    EXPECT_EQ(technique.defines[1].value, kxString(u"1"));
    ASSERT_EQ(technique.passes.size(), 1u);
    EXPECT_EQ(technique.passes[0].key, 4);
    ASSERT_EQ(technique.passes[0].fragments.size(), 1u);
    const ShaderFragment& f = technique.passes[0].fragments[0];
    EXPECT_NE(f.vertexProgram, nullptr);
    EXPECT_NE(f.pixelProgram, nullptr);
    EXPECT_EQ(f.depthWrite, 0);
    EXPECT_EQ(f.alphaBlend, 1);
    // Blend words and stencil words have separate tables: "Zero" is 1 as a blend factor but 2 as a
    // stencil operation, as ccwStencilDepthFail shows below.
    EXPECT_EQ(f.sourceBlend, 2u);
    EXPECT_EQ(f.destinationBlend, 4u);
    EXPECT_EQ(f.separateAlphaBlend, 1);
    EXPECT_EQ(f.alphaSourceBlend, 1u);
    EXPECT_EQ(f.alphaDestinationBlend, 14u);
    EXPECT_EQ(f.depthCompare, 5u);
    EXPECT_EQ(f.alphaCompare, 7u);
    // Just the low byte is kept: 300 - 256 = 44. The stencil reference goes the same way, 258 to
    // 2.
    EXPECT_EQ(f.alphaReference, 44);
    EXPECT_EQ(f.stencilEnable, 1);
    EXPECT_EQ(f.stencilFail, 3u);
    EXPECT_EQ(f.stencilDepthFail, 4u);
    EXPECT_EQ(f.stencilPass, 8u);
    EXPECT_EQ(f.stencilCompare, 6u);
    EXPECT_EQ(f.twoSidedStencil, 1);
    EXPECT_EQ(f.ccwStencilFail, 6u);
    EXPECT_EQ(f.ccwStencilDepthFail, 2u);
    EXPECT_EQ(f.ccwStencilPass, 7u);
    EXPECT_EQ(f.ccwStencilCompare, 1u);
    EXPECT_EQ(f.stencilReference, 2);
    EXPECT_EQ(f.stencilMask, 15);
    EXPECT_EQ(f.stencilWriteMask, 240);
    EXPECT_EQ(f.cullMode, 2u);
    EXPECT_FLOAT_EQ(f.depthBias, 0.25f);
    EXPECT_FLOAT_EQ(f.slopeScaleDepthBias, -1.5f);
    // TSSProject1 adds 256 by being present, even with the value "0": stage 1 gets 256 + 3 = 259.
    // Stage 3 has a transform alone and keeps the plain 2.
    EXPECT_EQ(f.textureTransformFlags[0], 0u);
    EXPECT_EQ(f.textureTransformFlags[1], 256u | 3u);
    EXPECT_EQ(f.textureTransformFlags[3], 2u);
    // No attribute above sets the blend operation, so this is its default.
    EXPECT_EQ(f.blendOperation, 1u);
}

TEST_F(ShaderDescriptionTest, KeywordsAndNamesIgnoreCaseAndUnknownWordsStoreTheBadValue)
{
    // The elements close themselves at once, yet each still attaches to the latest parent before
    // it: document order decides, not nesting.
    auto description = Parse(R"(<R><STYLE name="s"/><technique/><pass/>
        <fragment ztest="lessequal" SrcBlend="Sideways" StencilPass="KEEP" Culling="Inverted"/>
        <FRAGMENT Culling="none"/>
        <FragmentX ZWrite="0"/>
        <Fragment Culling="ccw" ZWrite="2"/></R>)");
    const auto& fragments = description->GetStyles().at(0).techniques.at(0).passes.at(0).fragments;
    // FragmentX is not taken for a fragment; element names must match as a whole.
    ASSERT_EQ(fragments.size(), 3u);
    EXPECT_EQ(fragments[0].depthCompare, 4u);
    EXPECT_EQ(fragments[0].sourceBlend, kShaderBadKeyword);
    EXPECT_EQ(fragments[0].stencilPass, 1u);
    EXPECT_EQ(fragments[0].cullMode, 3u); // an unknown word keeps the field
    EXPECT_EQ(fragments[1].cullMode, 1u);
    EXPECT_EQ(fragments[2].cullMode, 3u);
    // The value 2 does not reach the field, which holds 1.
    EXPECT_EQ(fragments[2].depthWrite, 1);
}

TEST_F(ShaderDescriptionTest, MalformedFilesKeepWhatCameBeforeTheError)
{
    struct Case
    {
        const char* text;
        size_t styles;
        bool errors;
    };
    // An error keeps the styles already read: the unquoted name drops the third style and leaves
    // two. A missing end tag counts as an error but costs no style, and empty text is an error as
    // well.
    const Case cases[] = {
        {"<Shader/>", 0, false},
        {R"(<S><Style Name="a"/><Style Name="b"/><Style Name=broken/></S>)", 2, true},
        {"<S><Style/>", 1, true},
        {"", 0, true},
        // Elements before their parents have nothing to attach to and are skipped.
        {R"(<S><Technique/><Pass/><Fragment/><Define X="1"/><Style/><Pass/><Fragment/></S>)", 1, false},
    };
    for (const Case& c : cases)
    {
        // The log collects lines over the whole loop, so each case looks at the difference. A bad
        // file must be reported exactly once.
        const int before = log.Count("contains errors");
        auto description = Parse(c.text);
        EXPECT_EQ(description->GetStyles().size(), c.styles) << c.text;
        EXPECT_EQ(description->HadErrors(), c.errors) << c.text;
        EXPECT_EQ(log.Count("GLVideo: test.KXS contains errors") - before, c.errors ? 1 : 0) << c.text;
        // In the last case the technique comes before the style, and the later pass finds a style
        // without a technique, so both are dropped.
        for (const ShaderStyle& style : description->GetStyles())
            EXPECT_TRUE(style.techniques.empty()) << c.text;
    }
}

TEST_F(ShaderDescriptionTest, DefinesReachOnlyLaterFragmentsAndShareProgramsByValue)
{
    // The count covers programs of the whole process, so the test works with differences.
    const int programs = VertexProgramCount();
    auto description = Parse(std::string(R"(<S><Style/><Technique><Pass>
        <Fragment )") + kFragment +
                             R"(/>
        <Define MODE="1"/>
        <Fragment )" + kFragment +
                             R"(/>
        <Fragment )" + kFragment +
                             R"(/></Pass></Technique>
        <Technique><Define MODE="2"/><Pass><Fragment )" +
                             kFragment + R"(/></Pass></Technique></S>)");
    const auto& techniques = description->GetStyles()[0].techniques;
    const auto& fragments = techniques[0].passes[0].fragments;
    EXPECT_NE(fragments[0].vertexProgram, fragments[1].vertexProgram);
    EXPECT_EQ(fragments[1].vertexProgram, fragments[2].vertexProgram);
    // The second and third fragments have the same file and MODE="1", so one program carries two
    // references.
    EXPECT_EQ(fragments[1].vertexProgram->refCount, 2);
    EXPECT_NE(techniques[1].passes[0].fragments[0].vertexProgram, fragments[1].vertexProgram);
    // Four fragments need three vertex programs: one without a define, one for MODE 1 and one for
    // MODE 2. The value is part of what tells programs apart, not just the name.
    EXPECT_EQ(VertexProgramCount(), programs + 3);
    // Destroying the description must release its references, and the last release removes the
    // program.
    description.reset();
    EXPECT_EQ(VertexProgramCount(), programs);
}

TEST_F(ShaderDescriptionTest, MissingProgramFilesAreLoggedAndNeverValidate)
{
    auto shader = Load("missing.KXS", R"(<S><Style Name="s"/><Technique><Pass>
        <Fragment VShader="a.vsh" PShader="nowhere.psh"/></Pass></Technique></S>)");
    EXPECT_EQ(log.Count("ShaderFactory: Shader ^1nowhere.psh^7 not found while compiling missing.KXS!"), 1);
    // A style of -2 stands for the selected style. The pass has a vertex program but no pixel
    // program, which is enough to fail it.
    EXPECT_FALSE(shader->Begin(0, -2));
    EXPECT_EQ(log.Count("Shader 'missing.KXS', style 's' failed to validate"), 1);
    // -1 means that no technique was found usable.
    EXPECT_EQ(shader->GetChosenTechnique(0), -1);
    // The style stays off, even after a detail change.
    ApplyShaderDetailLevel(3);
    EXPECT_FALSE(shader->Begin(0, -2));
    // Still one message: the second Begin fails without validating and logging again.
    EXPECT_EQ(log.Count("failed to validate"), 1);
}

TEST_F(ShaderDescriptionTest, TechniqueChoiceFollowsTheDetailLevel)
{
    auto shader = Load("detail.KXS", std::string(R"(<S><Style/>
        <Technique DetailID="1"><Pass><Fragment VShader="a.vsh" PShader="a.psh"/></Pass></Technique>
        <Technique DetailID="3"><Pass><Fragment VShader="a.vsh" PShader="b.psh"/></Pass></Technique>
        <Technique><Pass><Fragment VShader="a.vsh" PShader="a.psh"/></Pass></Technique></S>)"));
    struct Case
    {
        int32_t level;
        int32_t chosen;
    };
    // The process-wide level takes the highest DetailID not above it: 2 gives DetailID 1 (index
    // 0), 5 gives DetailID 3 (index 1). Level 0 takes the first technique. The levels go up and
    // then down on one shader, so an earlier choice must not stick.
    for (const Case c : {Case{0, 0}, Case{2, 0}, Case{5, 1}, Case{3, 1}, Case{1, 0}})
    {
        ApplyShaderDetailLevel(c.level);
        EXPECT_TRUE(shader->Begin(0, -2)) << c.level;
        EXPECT_EQ(shader->GetChosenTechnique(0), c.chosen) << c.level;
        // Asked after Begin, which is what validates the chosen technique.
        EXPECT_EQ(shader->IsValidated(0, 0), 1);
    }
    // SetDetailLevel picks the first technique whose DetailID is at least the level.
    shader->SetDetailLevel(2);
    EXPECT_EQ(shader->GetChosenTechnique(0), 1);
    // 9 is above both given DetailIDs, so the choice lands on the last technique, 2.
    shader->SetDetailLevel(9);
    EXPECT_EQ(shader->GetChosenTechnique(0), 2);
}

TEST_F(ShaderDescriptionTest, AFailedTechniqueFallsBackToTheNext)
{
    auto shader = Load("fallback.KXS", R"(<S><Style Name="main"/>
        <Technique><Pass><Fragment VShader="a.vsh" PShader="refused.psh"/></Pass></Technique>
        <Technique><Pass><Fragment VShader="a.vsh" PShader="broken.psh"/></Pass></Technique>
        <Technique><Pass><Fragment VShader="a.vsh" PShader="a.psh"/></Pass></Technique></S>)");
    // Returns the index of the technique that passed. The first is refused by the device, the
    // second has no pixel program because its source fails to compile, and the third works.
    EXPECT_EQ(shader->Validate(), 2);
    // The message is for a style with no usable technique left, so a successful fallback stays
    // silent.
    EXPECT_EQ(log.Count("failed to validate"), 0);
    const auto& techniques = shader->GetDescription()->GetStyles()[0].techniques;
    EXPECT_FALSE(techniques[0].validated);
    EXPECT_FALSE(techniques[1].validated);
    EXPECT_TRUE(techniques[2].validated);
    // A validated technique is taken again without asking the device.
    const int validations = device.validations;
    EXPECT_TRUE(shader->Begin(0, -2));
    EXPECT_EQ(device.validations, validations);
}

TEST_F(ShaderDescriptionTest, PassKeysMasksAndFragments)
{
    auto shader = Load("passes.KXS", R"(<S><Style Name="one"/><Technique>
        <Pass Index="0"><Fragment VShader="a.vsh" PShader="a.psh"/></Pass>
        <Pass Index="2"><Fragment VShader="a.vsh" PShader="b.psh" AlphaTest="Greater" RefAlpha="128"/>
                        <Fragment VShader="a.vsh" PShader="a.psh" TSSTransform0="2"/></Pass>
        <Pass Index="33"><Fragment VShader="a.vsh" PShader="a.psh"/></Pass></Technique>
        <Style Name="two"/><Technique><Pass Index="5"/></Technique></S>)");
    // Keys wrap at 32 bits: 33 lands on bit 1, so the mask is 1 + 4 + 2 = 7.
    EXPECT_EQ(shader->GetPassMask(0), (1 << 0) | (1 << 2) | (1 << 1));
    EXPECT_EQ(shader->GetPassMask(ShaderStyleId(u"two")), 1 << 5);
    EXPECT_EQ(shader->GetPassMask(12345), 0);
    // Id 0 asks for the selected style and gives -2, the value the other calls accept in its
    // place. An unknown id gives -1.
    EXPECT_EQ(shader->StyleIndexForId(0), -2);
    EXPECT_EQ(shader->StyleIndexForId(ShaderStyleId(u"two")), 1);
    EXPECT_EQ(shader->StyleIndexForId(12345), -1);

    ASSERT_TRUE(shader->Begin(2, -2));
    EXPECT_EQ(shader->PassCount(2, -2), 2);
    EXPECT_EQ(shader->PassCount(7, -2), 1); // no pass with key 7: the first pass
    // Validation in Begin applies programs too; without clearing, they would be counted below.
    device.applied.clear();
    shader->BeginPass(2, 0, -2);
    EXPECT_EQ(device.states[15], 1u); // alpha test on
    // "Greater" is 5, as in the depth comparison table, and the reference is the RefAlpha of the
    // first fragment.
    EXPECT_EQ(device.states[25], 5u);
    EXPECT_EQ(device.states[24], 128u);
    shader->BeginPass(2, 1, -2);
    // The second fragment has no alpha test, so it must turn off what the first one turned on.
    EXPECT_EQ(device.states[15], 0u);
    EXPECT_EQ(device.textureFlags[0], 2u);
    shader->BeginPass(2, 9, -2); // out of range: nothing
    // Two fragments with two programs each make 4; the out-of-range call added nothing.
    EXPECT_EQ(device.applied.size(), 4u);

    // A style without fragments validates trivially and draws nothing.
    ASSERT_TRUE(shader->SelectStyle(u"two"));
    EXPECT_TRUE(shader->Begin(5, -2));
    EXPECT_EQ(shader->PassCount(5, -2), 0);
    // Style names are matched with their case, unlike element names and keywords.
    EXPECT_FALSE(shader->SelectStyle(u"TWO"));
    // An index outside the styles is stored but draws nothing.
    EXPECT_TRUE(shader->SelectStyleIndex(7));
    EXPECT_FALSE(shader->Begin(0, -2));
    EXPECT_EQ(shader->PassCount(0, -2), 0);
    EXPECT_EQ(shader->GetPassMask(0), 0);
    // -1 tells a style that does not exist from one that is merely not validated.
    EXPECT_EQ(shader->IsValidated(0, 0), -1);
}

// A pass draws opaque when each of its fragments writes depth and blends nothing: what it covers
// can take nothing drawn behind it later. Alpha testing leaves that so.
TEST_F(ShaderDescriptionTest, APassDrawsOpaqueWhenEveryFragmentWritesDepthUnblended)
{
    auto shader = Load("opaque.KXS", R"(<S><Style Name="Default"/><Technique>
        <Pass Index="1"><Fragment VShader="a.vsh" PShader="a.psh" AlphaTest="Greater" RefAlpha="128"/></Pass>
        <Pass Index="2"><Fragment VShader="a.vsh" PShader="a.psh" ZWrite="0"/></Pass>
        <Pass Index="3"><Fragment VShader="a.vsh" PShader="a.psh" AlphaBlend="1" SrcBlend="SrcAlpha" DestBlend="InvSrcAlpha"/></Pass>
        <Pass Index="4"><Fragment VShader="a.vsh" PShader="a.psh"/><Fragment VShader="a.vsh" PShader="a.psh" AlphaBlend="1"/></Pass>
        <Pass Index="5"/></Technique>
        <Style Name="Sky"/><Technique><Pass Index="1"><Fragment VShader="a.vsh" PShader="a.psh" ZWrite="0"/></Pass></Technique></S>)");
    // Pass 5 has no fragments and still counts as not opaque. Key 7 does not fall back to the
    // first pass as PassCount does, or it would give true. Key 1 differs between the selected
    // style and "Sky", so the style id must be honoured, and an unknown id gives false.
    const struct
    {
        int32_t key, styleId;
        bool opaque;
    } cases[] = {{1, 0, true}, {2, 0, false}, {3, 0, false}, {4, 0, false}, {5, 0, false},
                 {7, 0, false} /* no such pass */, {1, ShaderStyleId(u"Sky"), false}, {1, 12345, false}};
    for (const auto& c : cases)
        EXPECT_EQ(shader->DrawsOpaque(c.key, c.styleId), c.opaque) << "pass " << c.key << ", style " << c.styleId;
}

TEST_F(ShaderDescriptionTest, DescriptionsAreSharedAndUnloadedWithTheLastInstance)
{
    Write("shared.KXS",
          R"(<S><Style/><Technique><Pass><Fragment VShader="a.vsh" PShader="a.psh"/></Pass></Technique></S>)");
    auto first = std::make_unique<kxShaderInstance>(&device, u"shared.KXS");
    auto second = std::make_unique<kxShaderInstance>(&device, u"shared.KXS");
    ASSERT_TRUE(first->HasDescription());
    EXPECT_EQ(first->GetDescription(), second->GetDescription());
    // The references count instances, not lookups: two shaders, then three with the clone.
    EXPECT_EQ(first->GetDescription()->refCount, 2);
    // A copy, because the first shader is destroyed before the last two lookups.
    const kxString path = first->GetName();
    EXPECT_EQ(CountLoadedDescriptions(path), 1);
    // Clone hands over a raw pointer that the caller owns.
    std::unique_ptr<kxShader> clone(first->Clone());
    EXPECT_EQ(first->GetDescription()->refCount, 3);
    first.reset();
    clone.reset();
    // The second shader still holds the description, so losing the one that loaded it must not
    // unload it.
    EXPECT_EQ(CountLoadedDescriptions(path), 1);
    second.reset();
    EXPECT_EQ(CountLoadedDescriptions(path), 0);

    // A missing file still gives a usable object: its queries answer with failure values. Even
    // SelectStyleIndex refuses, while a loaded shader accepts an index outside its styles.
    kxShaderInstance missing(&device, u"absent.KXS");
    EXPECT_FALSE(missing.HasDescription());
    EXPECT_FALSE(missing.Begin(0, -2));
    EXPECT_EQ(missing.Validate(), -1);
    EXPECT_EQ(missing.GetName(), kxString());
    EXPECT_FALSE(missing.SelectStyleIndex(0));
}

TEST_F(ShaderDescriptionTest, AnotherParentEmptiesTheSlots)
{
    auto shader =
        Load("slots.KXS",
             R"(<S><Style/><Technique><Pass><Fragment VShader="a.vsh" PShader="a.psh"/></Pass></Technique></S>)");
    kxShaderParams parentA, parentB;
    shader->SetParent(&parentA);
    // Validates with the original programs, before one of them is swapped below.
    ASSERT_TRUE(shader->Begin(0, -2));
    // A program that marks its slot looked up and reports whether it already was.
    struct SlotProgram : kxPixelProgram
    {
        void Apply(kxShaderParams*, ShaderSlots& slots) override
        {
            // The slots belong to the caller and last between passes. Resizing only when empty
            // keeps the mark from the previous pass, so seen tells whether the slots survived.
            if (slots.empty())
                slots.resize(1);
            seen = slots[0].lookedUp;
            slots[0].lookedUp = true;
        }
        bool seen = false;
    };
    auto* program = new SlotProgram;
    // A reference into the shared description, so that the next BeginPass uses the swapped
    // program.
    ShaderFragment& fragment = shader->GetDescription()->GetStyles()[0].techniques[0].passes[0].fragments[0];
    kxPixelProgram* original = fragment.pixelProgram;
    fragment.pixelProgram = program;
    shader->BeginPass(0, 0, -2);
    EXPECT_FALSE(program->seen);
    shader->BeginPass(0, 0, -2);
    EXPECT_TRUE(program->seen);
    // Setting the same parent again keeps the slots; a different one empties them, since what was
    // looked up in the old parent no longer applies.
    shader->SetParent(&parentA);
    shader->BeginPass(0, 0, -2);
    EXPECT_TRUE(program->seen);
    shader->SetParent(&parentB);
    shader->BeginPass(0, 0, -2);
    EXPECT_FALSE(program->seen);
    // The description must get its own program back before this one is deleted, or it would be
    // left with a dangling pointer.
    fragment.pixelProgram = original;
    delete program;
}

TEST_F(ShaderDescriptionTest, StyleIdsAreTheNameCrc)
{
    // No bytes and a length of 0 leave the id at 0, the id that also asks for the selected style.
    EXPECT_EQ(ShaderStyleId(u""), 0);
    // Checked against a bitwise reference of the CRC.
    auto reference = [](const kxString& name) {
        uint32_t crc = 0;
        for (int i = 0; i < name.Length(); ++i)
        {
            // Each UTF-16 unit goes in low byte first, so "A" is hashed as 0x41, 0x00.
            for (uint8_t byte : {static_cast<uint8_t>(name[i] & 0xFF), static_cast<uint8_t>(name[i] >> 8)})
            {
                // The byte enters at the top because this CRC shifts left and tests the highest
                // bit.
                crc ^= static_cast<uint32_t>(byte) << 24;
                for (int bit = 0; bit < 8; ++bit)
                    crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
            }
        }
        // The length in bytes is mixed in last: "Solid" has 5 units, so the CRC is XORed with 10.
        // The cast to a signed type means an id can be negative.
        return static_cast<int32_t>(crc ^ static_cast<uint32_t>(name.Length() * 2));
    };
    for (const char16_t* name : {u"A", u"Solid", u"Shadow", u"Glow"})
        EXPECT_EQ(ShaderStyleId(name), reference(name)) << kxString(name).ToUtf8();
}

} // namespace
