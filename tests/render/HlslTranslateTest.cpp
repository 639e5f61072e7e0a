// HLSL translation without a GL context: the constant table laid out as Direct3D 9 registers,
// samplers numbered as stages, locations by semantic; the compile-profile choice; includes.
#include "render/Program.h"
#include "render/gl/HlslTranslationCache.h"
#include "tests/render/RenderTestSupport.h"
#include "tests/support/StartCacheFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace
{

// Checks the path from HLSL text to GLSL plus a constant table, first by calling TranslateHlsl
// directly and then through a cache kept on disk. The early tests look constants up by name with
// FindConstant and search the GLSL for expected declarations; others cover failed includes and the
// choice of a compile profile. The last test saves a translation, loads it in fresh cache objects
// and compares the result with a direct translation after changing the include, the file or the
// build string. Its steps depend on each other: each stage works on the file that the stage before
// it left at the same path.
const HlslConstant* FindConstant(const HlslTranslation& translation, const std::string& name)
{
    for (const HlslConstant& constant : translation.constants)
    {
        if (constant.name == name)
            return &constant;
    }
    return nullptr;
}

TEST(HlslTranslateTest, ConstantsTakeWholeRegistersAndSamplersTakeStages)
{
    // The shader uses each constant and sampler it declares, so the expected table does not depend
    // on what becomes of unused ones.
    const std::string source = R"(
float4x4 WorldViewProj;
float Scale;
float Bias;
float3 LightDir[3];
float4x4 Bones[2];
sampler2D Diffuse;
samplerCUBE Reflection;
struct VIn { float4 pos : POSITION; float3 normal : NORMAL; float2 uv : TEXCOORD1; float4 col : COLOR0; };
struct VOut { float4 pos : POSITION; float2 uv : TEXCOORD0; float4 col : COLOR1; };
VOut main(VIn i)
{
    VOut o;
    o.pos = mul(mul(i.pos, Bones[1]), WorldViewProj) * Scale + Bias;
    o.uv = i.uv + LightDir[2].xy + tex2Dlod(Diffuse, float4(i.uv, 0, 0)).xy + texCUBElod(Reflection, float4(i.normal, 0)).xy;
    o.col = i.col;
    return o;
})";
    const HlslTranslation t = TranslateHlsl(HlslStage::Vertex, source, {}, "test.vsh", nullptr);
    ASSERT_TRUE(t.ok) << t.messages;
    // The elements field is the array length and registers is the size of one element, so a
    // constant covers elements times registers: Bones is 2 times 4, registers 9 to 16.
    struct Expect
    {
        const char* name;
        int32_t first, elements, registers, type;
    };
    // Registers follow the order of declaration: the matrix takes 0 to 3, each lone float a whole
    // register (4 and 5), LightDir 6 to 8. Samplers count separately from 0, so Diffuse shares the
    // number 0 with WorldViewProj without a clash.
    const Expect expected[] = {
        {"WorldViewProj", 0, 1, 4, kxConst_Float},
        {"Scale", 4, 1, 1, kxConst_Float},
        {"Bias", 5, 1, 1, kxConst_Float},
        {"LightDir", 6, 3, 1, kxConst_Float},
        {"Bones", 9, 2, 4, kxConst_Float},
        {"Diffuse", 0, 1, 1, kxConst_Sampler2D},
        {"Reflection", 1, 1, 1, kxConst_SamplerCube},
    };
    for (const Expect& e : expected)
    {
        const HlslConstant* c = FindConstant(t, e.name);
        // The assertion ends the test here when the name is absent, since the lines below read
        // through the pointer.
        ASSERT_NE(c, nullptr) << e.name;
        EXPECT_EQ(c->firstRegister, e.first) << e.name;
        EXPECT_EQ(c->elements, e.elements) << e.name;
        EXPECT_EQ(c->elementRegisters, e.registers) << e.name;
        EXPECT_EQ(c->type, e.type) << e.name;
    }
    // Bones starts at 9 and takes 8 registers, which gives 17; the two samplers add nothing to the
    // count.
    EXPECT_EQ(t.registerCount, 17);
    // The float constants share one array with one vec4 for each register, so its length must
    // equal registerCount.
    EXPECT_NE(t.glsl.find("uniform vec4 _Global[17]"), std::string::npos) << t.glsl;
    // Inputs by their fixed attribute locations, outputs by the varying table.
    EXPECT_NE(t.glsl.find("layout(location = 0) in vec4"), std::string::npos) << t.glsl;
    // NORMAL is read at location 3, the vec2 of TEXCOORD1 at 7 and COLOR0 at 4, whatever order the
    // struct declares them in.
    EXPECT_NE(t.glsl.find("layout(location = 3) in vec3"), std::string::npos) << t.glsl;
    EXPECT_NE(t.glsl.find("layout(location = 7) in vec2"), std::string::npos) << t.glsl;
    EXPECT_NE(t.glsl.find("layout(location = 4) in vec4"), std::string::npos) << t.glsl;
    // Outputs have their own numbering: TEXCOORD0 leaves at 0 and COLOR1 at 9. The pixel test
    // below expects COLOR0 to arrive at 8, next to it in the same table.
    EXPECT_NE(t.glsl.find("layout(location = 0) out vec2"), std::string::npos) << t.glsl;
    EXPECT_NE(t.glsl.find("layout(location = 9) out vec4"), std::string::npos) << t.glsl;
    EXPECT_NE(t.glsl.find("gl_Position"), std::string::npos);
    // Expected in vertex programs alone: the pixel test below asserts that the name is absent.
    EXPECT_NE(t.glsl.find("kxHalfPixel"), std::string::npos);
}

TEST(HlslTranslateTest, PixelProgramsWriteColourZeroAndReadTheVaryingTable)
{
    // SCALE is declared nowhere in the text, so the program translates only if the macro list
    // passed below reaches it.
    const std::string source = R"(
sampler Base : register(s2);
float4 Tint;
float4 main(float2 uv : TEXCOORD0, float4 col : COLOR0) : COLOR { return tex2D(Base, uv) * Tint * col * SCALE; })";
    const HlslTranslation t = TranslateHlsl(HlslStage::Pixel, source, {{"SCALE", "2.0"}}, "test.psh", nullptr);
    ASSERT_TRUE(t.ok) << t.messages;
    EXPECT_NE(t.glsl.find("layout(location = 8) in vec4"), std::string::npos) << t.glsl;
    EXPECT_NE(t.glsl.find("layout(location = 0) out vec4"), std::string::npos) << t.glsl;
    const HlslConstant* base = FindConstant(t, "Base");
    ASSERT_NE(base, nullptr);
    // The explicit register(s2) decides the stage; counted by order, the first sampler would have
    // got 0.
    EXPECT_EQ(base->firstRegister, 2);
    EXPECT_EQ(t.glsl.find("kxHalfPixel"), std::string::npos);
}

TEST(HlslTranslateTest, ErrorsComeBackAsMessages)
{
    // The text has no include, so a null reader is enough.
    const HlslTranslation t =
        TranslateHlsl(HlslStage::Pixel, "float4 main() : COLOR { return undefinedThing; }", {}, "bad.psh", nullptr);
    EXPECT_FALSE(t.ok);
    // The message must name the identifier at fault, so that a shader's writer can find it.
    EXPECT_NE(t.messages.find("undefinedThing"), std::string::npos) << t.messages;
}

TEST(HlslTranslateTest, IncludesComeThroughTheShaderFactory)
{
    TempDataFolder data;
    RecordingLogTarget log;
    const std::string common = "float4 Tint;\n";
    data.Write("common.fxh", std::vector<uint8_t>(common.begin(), common.end()));
    const std::string text = "#include \"common.fxh\"\nfloat4 main() : COLOR { return Tint; }\n";
    data.Write("inc.psh", std::vector<uint8_t>(text.begin(), text.end()));
    const kxShaderSource source(u"inc.psh", u"ps_2_0");
    // The lambda holds source by reference, so source must outlive both translations that use this
    // reader.
    auto reader = [&source](const std::string& name, std::string& out) { return source.Open(name, out); };
    const HlslTranslation found = TranslateHlsl(HlslStage::Pixel, source.GetText(), {}, "inc.psh", reader);
    ASSERT_TRUE(found.ok) << found.messages;
    // Tint is declared only in common.fxh, so finding it in the table proves that the include was
    // read.
    EXPECT_NE(FindConstant(found, "Tint"), nullptr);

    const std::string missing = "#include \"nowhere.fxh\"\nfloat4 main() : COLOR { return 1; }\n";
    // The reader still belongs to the source opened for inc.psh, which is why the log line below
    // names that file as the one being compiled.
    const HlslTranslation failed = TranslateHlsl(HlslStage::Pixel, missing, {}, "inc.psh", reader);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(log.Count("kxShaderCompiler: nowhere.fxh is not found while compiling inc.psh"), 1);
}

TEST(HlslTranslateTest, CompileProfileChoice)
{
    struct Case
    {
        const char* text;
        const char16_t* fallback;
        const char16_t* expected;
    };
    // The target in the text replaces the fallback when it is a lower profile of the same kind, as
    // ps_1_4 under ps_2_0. A higher one, such as ps_3_0 over ps_2_0 or vs_2_0 over vs_1_1, leaves
    // the fallback in place, as does text that ends before the profile is complete.
    const Case cases[] = {
        {"float4 main() : COLOR { return 0; }", u"ps_2_0", u"ps_2_0"},
        {"#define COMPILE_TARGET ps_1_4\n", u"ps_2_0", u"ps_1_4"},
        {"#define COMPILE_TARGET ps_3_0\n", u"ps_2_0", u"ps_2_0"},
        {"#define COMPILE_TARGET vs_2_0\n", u"vs_1_1", u"vs_1_1"},
        {"#define COMPILE_TARGET ps_2_", u"ps_1_4", u"ps_1_4"}, // cut short: the default
        {"#define COMPILE_TARGET", u"ps_1_4", u"ps_1_4"},
        {"#define COMPILE_TARGET xx_9_9\n", u"ps_1_4", u"ps_1_4"}, // not a profile
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseCompileProfile(c.text, c.fallback), kxString(c.expected)) << c.text;
}

} // namespace

// The translation cache gives what the translator gives, and translates again when an include
// changed, when the file is damaged and when another build wrote it.
TEST(HlslTranslationCacheTest, AKeptTranslationIsTakenOnlyWhileItsFileAndIncludesStand)
{
    TempDataFolder data;
    const auto write = [&data](const std::string& name, const std::string& text) {
        data.Write(name, std::vector<uint8_t>(text.begin(), text.end()));
    };
    write("common.fxh", "float4 Tint;\nfloat4x4 View;\n");
    const std::string text = "#include \"common.fxh\"\nfloat4 main(float4 p : POSITION) : POSITION "
                             "{ return mul(p, View) + Tint; }\n";
    // No kept.vsh is written to the folder: the text goes to the translator directly, and this
    // object serves to open the include.
    const kxShaderSource source(u"kept.vsh", u"vs_2_0");
    auto reader = [&source](const std::string& name, std::string& out) { return source.Open(name, out); };
    const std::string path = (data.root / "Shaders.KXC").string();
    // The cache is installed for this one call and taken out again before returning, because the
    // caller's cache object dies at the end of its block and must not stay installed.
    const auto translate = [&](kxHlslTranslationCache& cache) {
        SetHlslTranslationCache(&cache);
        HlslTranslation t = TranslateHlslCached(HlslStage::Vertex, text, {{"FOG", "1"}}, "kept.vsh", reader);
        SetHlslTranslationCache(nullptr);
        return t;
    };
    // Messages are left out of the comparison. The sizes are compared first and the loop stops at
    // the first difference, so no index runs past the shorter table.
    const auto same = [](const HlslTranslation& a, const HlslTranslation& b) {
        bool constants = a.constants.size() == b.constants.size();
        for (size_t i = 0; constants && i < a.constants.size(); ++i)
            constants = a.constants[i].name == b.constants[i].name && a.constants[i].type == b.constants[i].type &&
                        a.constants[i].firstRegister == b.constants[i].firstRegister &&
                        a.constants[i].elements == b.constants[i].elements &&
                        a.constants[i].elementRegisters == b.constants[i].elementRegisters;
        return a.ok == b.ok && a.glsl == b.glsl && a.registerCount == b.registerCount && constants;
    };
    const HlslTranslation direct = TranslateHlsl(HlslStage::Vertex, text, {{"FOG", "1"}}, "kept.vsh", reader);
    ASSERT_TRUE(direct.ok) << direct.messages;
    {
        kxHlslTranslationCache cache(path, "Shaders.KXC", "build-1");
        EXPECT_TRUE(same(translate(cache), direct));
        EXPECT_TRUE(cache.HasUnsavedEntries());
        ASSERT_TRUE(cache.Save());
    }
    {
        // A new object with the same path and build string knows nothing but the file, so having
        // no unsaved entries shows that nothing was translated.
        kxHlslTranslationCache cache(path, "Shaders.KXC", "build-1");
        EXPECT_TRUE(same(translate(cache), direct));
        EXPECT_FALSE(cache.HasUnsavedEntries()) << "taken from the file";
    }

    // The include changes: its constants move, and the translation follows.
    write("common.fxh", "float4 Pad;\nfloat4 Tint;\nfloat4x4 View;\n");
    const HlslTranslation changed = TranslateHlsl(HlslStage::Vertex, text, {{"FOG", "1"}}, "kept.vsh", reader);
    // Pad now stands before Tint and pushes it from register 0 to 1. Without this move, a stale
    // translation could pass for a new one below.
    ASSERT_NE(FindConstant(changed, "Tint")->firstRegister, FindConstant(direct, "Tint")->firstRegister);
    {
        kxHlslTranslationCache cache(path, "Shaders.KXC", "build-1");
        EXPECT_TRUE(same(translate(cache), changed));
        EXPECT_TRUE(cache.HasUnsavedEntries()) << "translated again";
        // From here on the file on disk matches the changed include, which is why the cases below
        // compare with changed and not with direct.
        ASSERT_TRUE(cache.Save());
    }

    // A damaged file and another build's file are not believed.
    std::vector<uint8_t> good;
    {
        std::ifstream file(path, std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    std::vector<uint8_t> damaged = good;
    // One flipped bit in the middle keeps the length as it was, so the checksum has to catch it.
    damaged[damaged.size() / 2] ^= 0x01;
    // Every checksum made right after a change, as another program writing the file would: the
    // numbers the entry hands on are checked for what the programs take.
    const auto withEntry = [&good](const std::function<void(ShaderCacheEntry&)>& change) {
        // The good bytes are parsed anew on each call, so one case's change does not carry over
        // into the next.
        StartCacheFile file;
        // EXPECT is used because the ASSERT macros return without a value, which a lambda that
        // returns bytes does not allow.
        EXPECT_TRUE(file.Parse(good));
        ShaderCacheEntry entry;
        EXPECT_TRUE(entry.Parse(file.entries.at(0).bytes));
        change(entry);
        file.entries[0].bytes = entry.Bytes();
        return file.Seal();
    };
    // The reference return type is needed: by default the lambda would return a copy, and the
    // change would never reach the entry.
    const auto firstValue = [](ShaderCacheEntry& entry) -> ShaderCacheEntry::Constant& {
        return entry.constants.at(0);
    };
    struct Case
    {
        std::vector<uint8_t> file;
        const char* build;
        const char* logged;
    };
    const Case cases[] = {
        {damaged, "build-1", "is not used (its checksum or length does not match: it is damaged or cut short)"},
        {good, "build-2", "was made by another build"},
        {withEntry([](ShaderCacheEntry& e) { e.registerCount = -1; }), "build-1", "a program counts -1 registers"},
        {withEntry([&](ShaderCacheEntry& e) { firstValue(e).elements = 0x7FFFFFFF; }), "build-1",
         "a constant's registers are not within the program's"},
        {withEntry([&](ShaderCacheEntry& e) { firstValue(e).firstRegister = -1; }), "build-1",
         "a constant's registers are not within the program's"},
        {withEntry([](ShaderCacheEntry& e) { e.registerCount += 1; }), "build-1",
         "a program's constants do not fill its registers"},
        {withEntry([](ShaderCacheEntry& e) {
             e.constants.push_back({"Map", 12, -1, 1, 1});
         }),
         "build-1", "a sampler's stage is out of range"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.logged);
        data.Write("Shaders.KXC", c.file);
        // A new log for each case makes the count of 1 below apply to this file alone.
        RecordingLogTarget log;
        kxHlslTranslationCache cache(path, "Shaders.KXC", c.build);
        // Nothing from a refused file is kept, yet the translation below still succeeds because it
        // is made afresh.
        EXPECT_EQ(cache.EntryCount(), 0u);
        EXPECT_TRUE(same(translate(cache), changed));
        EXPECT_EQ(log.Count(c.logged), 1);
    }

    // A folder where the file should be: said once, and nothing is written over it.
    std::filesystem::remove(path);
    // The file has to be removed first, since a directory cannot be created where a file already
    // has the name.
    std::filesystem::create_directories(path);
    RecordingLogTarget log;
    {
        kxHlslTranslationCache cache(path, "Shaders.KXC", "build-1");
        EXPECT_TRUE(same(translate(cache), changed));
        EXPECT_TRUE(cache.Save());
        // The second Save shows that the message is not repeated; both calls return true although
        // nothing is written.
        EXPECT_TRUE(cache.Save());
    }
    EXPECT_EQ(log.Count("Shaders.KXC is a folder, not a file: the shader programs are translated and not kept"), 1);
    EXPECT_EQ(log.Count("Shader cache"), 1);
    EXPECT_TRUE(std::filesystem::is_directory(path));
}
