// The device-independent half of the renderer on the null device: the texture cache, the
// stacks, the ".KXT" reader against good and damaged files, buffers and their locks, vertex
// declarations, dynamic buffers, occlusion polling and resets.
#include "engine/files/ResourceFactory.h"
#include "render/Shader.h"
#include "render/TextureFile.h"
#include "render/Video.h"
#include "tests/render/RenderTestSupport.h"
#include "tests/support/NullVideo.h"
#include "tests/support/RecordingQuery.h"
#include "tools/texturemaker/TextureWriter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

// Runs the renderer's device-independent code on a null device that records calls and keeps pixels
// in memory, so no GPU is needed. Texture tests mostly write a file into a temporary folder, load
// it through the video's cache and compare decoded pixels, sampler state and log lines. The other
// tests create their resources directly and read counters or recorded calls. Tests delete what
// they create, and some prove it by the cache or resource count. Members are destroyed in reverse
// order, so the video goes while the log and the folder still exist.
class VideoBaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterTextureLoaders();
        video.CreateOrReset(nullptr, {320, 240}, nullptr);
    }

    // The cast is unchecked and relies on this video making kxNullTexture objects. The caller owns
    // the returned front and deletes it.
    kxNullTexture* Load(const char* name) { return static_cast<kxNullTexture*>(video.LoadTexture(kxString(name))); }

    TempDataFolder data;
    RecordingLogTarget log;
    kxNullVideo video;
};

// The checkerboard: 64 x 64 R8G8B8, texel (0, 0) black, (0, 1) white.
bool IsCheckerboard(kxNullTexture* texture)
{
    if (!texture || texture->GetWidth() != 64.0f || texture->Pixels().format != DeviceFormat::R8G8B8)
        return false;
    // Decoded texels are four bytes, blue first: byte 4 belongs to the right-hand neighbour of the
    // first texel, and byte 64 * 4 = 256 starts the second row.
    const std::vector<uint8_t> bgra = texture->Pixels().DecodeLevel(0);
    return bgra[0] == 0 && bgra[4] == 255 && bgra[64 * 4] == 255;
}

// Gives the draw test one usable style: id 0 yields style -2, which Begin accepts, while any other
// id yields -1, which Begin refuses. A negative style is therefore not in itself a refusal.
class OneStyleShader : public kxShader
{
public:
    int32_t StyleIndexForId(int32_t id) override { return id == 0 ? -2 : -1; }
    bool Begin(int32_t, int32_t style) override { return style != -1; }
    int32_t PassCount(int32_t, int32_t) override { return passes; }
    void BeginPass(int32_t, int32_t, int32_t) override {}
    int32_t passes = 2;
};

} // namespace

TEST_F(VideoBaseTest, SameFileTwiceGivesTwoFrontsOverOnePicture)
{
    data.Write("Wall.kxt", MakeTextureFile(SolidImage(8, 8, 0xFF102030), {}));
    kxNullTexture* first = Load("Wall.kxt");
    kxNullTexture* second = Load("Wall.kxt");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(&first->Pixels(), &second->Pixels());
    EXPECT_EQ(second->GetName(), kxString("Wall.kxt"));
    first->SetAddressU(kxAddress_Clamp);
    EXPECT_EQ(second->sampler.addressU, kxAddress_Wrap);
    EXPECT_EQ(video.CacheEntryCount(), 1);
    delete first;
    // The entry lives as long as one front uses it, so the first delete leaves the second front's
    // pixels in place.
    EXPECT_EQ(video.CacheEntryCount(), 1);
    delete second;
    EXPECT_EQ(video.CacheEntryCount(), 0);
}

// Each failed attempt logs, yet the device creates a single texture, because both fronts share one
// checkerboard picture.
TEST_F(VideoBaseTest, MissingFileTwiceLogsTwiceAndClonesTheCheckerboard)
{
    kxNullTexture* first = Load("DFS_Missing.kxt");
    kxNullTexture* second = Load("DFS_Missing.kxt");
    EXPECT_EQ(log.Count("not found"), 2);
    EXPECT_TRUE(IsCheckerboard(first));
    EXPECT_EQ(&first->Pixels(), &second->Pixels());
    EXPECT_EQ(video.CountCalls("CreateTexture"), 1);
    delete second;
    delete first;
}

TEST_F(VideoBaseTest, ReaderRoundTripsEveryFileFormat)
{
    // Squares of 4 texels coincide with the 4 x 4 blocks of the DXT formats, so each block holds
    // one colour and pure red and blue survive compression.
    const TextureWriterImage picture = CheckerImage(16, 8, 4, 0xFFFF0000, 0xFF0000FF);
    for (uint8_t format : {kxKxt_A8R8G8B8, kxKxt_R8G8B8, kxKxt_DXT1, kxKxt_DXT3, kxKxt_DXT5})
    {
        TextureWriterOptions options;
        options.fileFormat = format;
        // Zero asks the writer for the whole chain: 16 x 8, 8 x 4, 4 x 2, 2 x 1 and 1 x 1, which
        // makes 5 levels.
        options.levels = 0;
        options.lodBias = 0.5f;
        const std::string name = "Format" + std::to_string(format) + ".KXT";
        data.Write(name, MakeTextureFile(picture, options));
        kxNullTexture* texture = Load(name.c_str());
        ASSERT_NE(texture, nullptr);
        // A failed load returns the checkerboard, not null, so the null check alone would let a
        // rejected file through.
        ASSERT_FALSE(IsCheckerboard(texture)) << name;
        EXPECT_EQ(texture->GetFormat(), KxtFormatToEngine(format)) << name;
        EXPECT_EQ(texture->GetLevelCount(), 5) << name;
        // The front adds -1.5 to the bias it is given: 0.5 - 1.5 = -1.0.
        EXPECT_FLOAT_EQ(texture->sampler.lodBias, -1.0f) << name;
        const std::vector<uint8_t> bgra = texture->Pixels().DecodeLevel(0);
        EXPECT_EQ(bgra[2], 255) << name;                // (0, 0) red
        EXPECT_EQ(bgra[(4) * 4 + 0], 255) << name;      // (4, 0) blue
        EXPECT_EQ(bgra[(4 * 16) * 4 + 0], 255) << name; // (0, 4) blue
        delete texture;
    }
}

// Wrapping and mipmaps depend on the size of the stored level, not of the picture: both files
// declare a 100 x 60 picture, yet only the one stored at 96 x 64 is clamped and loses its mipmaps.
TEST_F(VideoBaseTest, NonPowerOfTwoLevelsClampAndDropMipmaps)
{
    TextureWriterOptions options;
    options.pictureWidth = 100;
    options.pictureHeight = 60;
    data.Write("Pow.KXT", MakeTextureFile(SolidImage(128, 64, 0xFFFFFFFF), options));
    data.Write("NonPow.KXT", MakeTextureFile(SolidImage(96, 64, 0xFFFFFFFF), options));
    kxNullTexture* pow = Load("Pow.KXT");
    kxNullTexture* nonPow = Load("NonPow.KXT");
    EXPECT_EQ(pow->GetImageWidth(), 100.0f);
    EXPECT_EQ(pow->GetWidth(), 128.0f);
    EXPECT_EQ(pow->sampler.addressU, kxAddress_Wrap);
    EXPECT_EQ(pow->sampler.mipFilter, kxFilter_Linear);
    EXPECT_EQ(nonPow->sampler.addressU, kxAddress_Clamp);
    EXPECT_EQ(nonPow->sampler.addressV, kxAddress_Clamp);
    EXPECT_EQ(nonPow->sampler.mipFilter, kxFilter_None);
    delete pow;
    delete nonPow;
}

TEST_F(VideoBaseTest, DxtFileWithoutDxtSupportIsConvertedOnLoad)
{
    // Only DXT1 is refused, which leaves DXT3 to fall back on. The hook has to be set before the
    // load.
    video.formatSupported = [](FormatUsage, DeviceFormat format) { return format != DeviceFormat::DXT1; };
    TextureWriterOptions options;
    options.fileFormat = kxKxt_DXT1;
    data.Write("Dxt.KXT", MakeTextureFile(SolidImage(64, 8, 0xFF00FF00), options));
    kxNullTexture* texture = Load("Dxt.KXT");
    EXPECT_EQ(texture->GetFormat(), kxFormat_DXT3);
    EXPECT_EQ(texture->copyCount, 1);
    EXPECT_EQ(texture->Pixels().DecodeLevel(0)[1], 255);
    delete texture;
}

TEST_F(VideoBaseTest, DamagedFilesLogAndGiveTheCheckerboard)
{
    const std::vector<uint8_t> good = MakeTextureFile(CheckerImage(8, 8, 2, 0xFFFFFFFF, 0xFF000000), {0, 0});
    // Works on a copy, so damage does not add up between cases. Overwriting rather than inserting
    // keeps the later offsets valid.
    auto patched = [&](size_t offset, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> file = good;
        std::memcpy(&file[offset], bytes.data(), bytes.size());
        return file;
    };
    auto int32 = [](int32_t v) {
        return std::vector<uint8_t>{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                                    static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    };
    // Offset of level 0's byte count. The count takes 4 bytes and the 8 x 8 level 8 * 8 * 4 = 256,
    // so the next level starts at 44 + 4 + 256 = 304.
    const size_t level0Size = 44;
    const size_t nextSize = level0Size + 4 + 8 * 8 * 4;
    // Each row holds a file name, its bytes and the text its log line must contain. Level 0 needs
    // 256 bytes, so a count of 16 is as wrong as 1 << 30.
    const struct
    {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* line;
    } cases[] = {
        {"Short.KXT", std::vector<uint8_t>(good.begin(), good.begin() + 9), "is not a valid texture"},
        {"Magic.KXT", patched(0, {'K', 'X', '3'}), "is not a valid texture"},
        {"Version.KXT", patched(3, int32(3)), "is not a valid texture"},
        {"Frames.KXT", patched(7, int32(2)), "Multiframe texture"},
        {"Code.KXT", patched(31, {7}), "is not a valid texture"},
        {"Huge.KXT", patched(36, int32(1 << 20)), "is not a valid texture"},
        {"Levels.KXT", patched(32, int32(40)), "is not a valid texture"},
        {"LevelTooBig.KXT", patched(level0Size, int32(1 << 30)), "is not a valid texture"},
        {"LevelTooSmall.KXT", patched(level0Size, int32(16)), "is not a valid texture"},
        {"NextLevel.KXT", patched(nextSize, int32(64)), "is not a valid texture"},
        {"Truncated.KXT", std::vector<uint8_t>(good.begin(), good.end() - 10), "is not a valid texture"},
    };
    for (const auto& c : cases)
    {
        data.Write(c.name, c.bytes);
        log.lines.clear();
        kxNullTexture* texture = Load(c.name);
        EXPECT_TRUE(IsCheckerboard(texture)) << c.name;
        EXPECT_EQ(log.Count(c.line), 1) << c.name;
        EXPECT_GE(log.Count(c.name), 1) << c.name;
        delete texture;
    }
}

// A header can claim any size, so the file has to be checked against it before the device is asked
// for a texture; the recorded calls prove that order.
TEST_F(VideoBaseTest, TextureIsCreatedOnlyOnceTheFileHoldsItsPixels)
{
    // An 8 x 8 file whose header claims a 4096 x 4096 picture in one level (64 MiB).
    std::vector<uint8_t> file = MakeTextureFile(SolidImage(8, 8, 0xFFFFFFFF), {});
    auto put = [&](size_t offset, int32_t value) {
        for (int i = 0; i < 4; ++i)
            file[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
    };
    // The four size fields are raised together so that they agree. The byte count at offset 44
    // stays at 8 * 8 * 4 = 256, while 4096 x 4096 texels would need 67108864.
    for (size_t offset : {19u, 23u, 36u, 40u})
        put(offset, 4096);
    put(32, 1);
    data.Write("Claims.KXT", file);

    kxNullTexture* texture = Load("Claims.KXT");
    EXPECT_TRUE(IsCheckerboard(texture));
    EXPECT_EQ(log.Count("Claims.KXT is not a valid texture"), 1);
    // The checkerboard (24-bit) is the only texture made; none in the file's 32-bit format.
    EXPECT_EQ(video.CountCalls("CreateTexture 0"), 0);
    EXPECT_EQ(video.CountCalls("CreateTexture 2"), 1);
    delete texture;
}

TEST_F(VideoBaseTest, SamplerSettingsOfFronts)
{
    data.Write("S.KXT", MakeTextureFile(SolidImage(4, 4, 0xFFFFFFFF), {}));
    kxNullTexture* texture = Load("S.KXT");
    texture->SetLodBias(0.0f);
    EXPECT_FLOAT_EQ(texture->sampler.lodBias, -1.5f);
    texture->SetMipmapping(false);
    texture->SetFiltering(false);
    EXPECT_EQ(texture->sampler.minFilter, kxFilter_Point);
    EXPECT_EQ(texture->sampler.magFilter, kxFilter_Point);
    EXPECT_EQ(texture->sampler.mipFilter, kxFilter_None);
    texture->SetAddressV(kxAddress_Clamp);
    auto* clone = static_cast<kxNullTexture*>(texture->Clone());
    // The clone does not take over the clamp set on this front just before; it has the address
    // mode of a fresh load.
    EXPECT_EQ(clone->sampler.addressV, kxAddress_Wrap);
    EXPECT_FLOAT_EQ(clone->sampler.lodBias, -1.5f);
    delete clone;
    delete texture;
}

TEST_F(VideoBaseTest, AnimatedTextureFollowsItsFrame)
{
    TextureDesc small{kxFormat_A8R8G8B8, kxTexture_2D, 4, 4, 4, 4, 1};
    TextureDesc large{kxFormat_A8R8G8B8, kxTexture_2D, 16, 8, 16, 8, 1};
    kxTexture* a = video.CreateTexture(small);
    kxTexture* b = video.CreateTexture(large);
    kxAnimatedTexture animated;
    animated.frames = {a, b};
    animated.currentFrame = 1;
    EXPECT_EQ(animated.GetImageSize().width, 16.0f);
    EXPECT_EQ(animated.GetTexture(), b);
    animated.currentFrame = 0;
    EXPECT_EQ(animated.GetImageSize().height, 4.0f);
    const kxFloatRect rect = GetTextureRect(*b);
    EXPECT_EQ(std::vector<float>({rect.x0, rect.y0, rect.x1, rect.y1}), std::vector<float>({0, 0, 16, 8}));

    video.SetStageTexture(0, a);
    video.SetStageTexture(0, a);
    EXPECT_EQ(video.GetStatistics().textureSwitches, 1);
    // Frame 0 is a, which is already bound, yet both calls count: 1 + 2 = 3. An equal pointer
    // proves nothing here, because the frame behind it can change.
    video.SetStageTexture(0, &animated);
    video.SetStageTexture(0, &animated);
    EXPECT_EQ(video.GetStatistics().textureSwitches, 3);
    delete a;
    delete b;
}

// The bottom entry is the back buffer, reported as null. A pop removes the top and returns the
// target that is now current, not the one removed.
TEST_F(VideoBaseTest, RenderTargetStackNeverLosesItsBase)
{
    TextureDesc desc{kxFormat_A8R8G8B8, kxTexture_2D, 64, 32, 64, 32, 1, false, true};
    kxTexture* a = video.CreateTexture(desc);
    kxTexture* b = video.CreateTexture(desc);
    video.PushRenderTarget(a);
    video.PushRenderTarget(b);
    EXPECT_EQ(video.PopRenderTarget(), a);
    EXPECT_EQ(video.GetRenderTarget(), a);
    EXPECT_EQ(video.GetViewportWidth(), 64);
    EXPECT_EQ(video.PopRenderTarget(), nullptr);
    EXPECT_EQ(video.GetViewportWidth(), 320);
    // One pop too many keeps the back buffer bound instead of reading past the stack.
    EXPECT_EQ(video.PopRenderTarget(), nullptr);
    EXPECT_EQ(video.RenderTargetDepth(), 1);
    video.SetRenderTarget(b);
    EXPECT_EQ(video.PopRenderTarget(), nullptr);

    kxDepthStencil* depth = video.CreateDepthStencil({64, 32}, kxFormat_D24S8, false, a);
    video.PushDepthStencil(depth);
    EXPECT_EQ(video.GetDepthStencil(), depth);
    EXPECT_EQ(video.PopDepthStencil(), nullptr);
    EXPECT_EQ(video.PopDepthStencil(), nullptr);
    delete depth;
    delete a;
    delete b;
}

// A vertex count of 100 selects 16-bit storage, but callers write 32-bit indices while the buffer
// is locked, and Unlock narrows them.
TEST_F(VideoBaseTest, SixteenBitIndicesAreStagedAsThirtyTwoBits)
{
    kxIndexBuffer* buffer = video.CreateIndexBuffer(8, 100, false, true);
    ASSERT_TRUE(buffer->Is16Bit());
    ASSERT_NE(buffer->Lock(0, 0, 0), nullptr);
    *buffer->GetIndex(0) = 70000;
    *buffer->GetIndex(3) = 7;
    *buffer->GetIndex(4) = 9;
    buffer->Unlock();
    const uint16_t* indices = reinterpret_cast<const uint16_t*>(buffer->GetContents());
    // Only the low 16 bits survive: 70000 - 65536 = 4464.
    EXPECT_EQ(indices[0], 4464);
    EXPECT_EQ(indices[3], 7);
    EXPECT_EQ(indices[4], 9);

    // ReadBack makes the indices stored earlier readable through GetIndex. Positions run from 0 to
    // 7, so 8 gives null.
    buffer->Lock(0, 0, kxLock_ReadBack);
    EXPECT_EQ(*buffer->GetIndex(3), 7u);
    EXPECT_EQ(buffer->GetIndex(8), nullptr);
    buffer->Unlock();

    buffer->Lock(2, 2, kxLock_Discard | kxLock_NoOverwrite);
    EXPECT_EQ(buffer->GetLastDeviceLockFlags(), kxLock_Discard);
    buffer->Unlock();
    // 4 + 5 = 9 goes past the 8 indices, so the lock is refused.
    EXPECT_EQ(buffer->Lock(4, 5, 0), nullptr);
    delete buffer;

    // 70000 vertices exceed what 16 bits can address, so each index takes 4 bytes and a rebuild
    // uploads 1000 * 4 = 4000.
    kxIndexBuffer* wide = video.CreateIndexBuffer(1000, 70000, false, true);
    EXPECT_FALSE(wide->Is16Bit());
    auto* null = static_cast<kxNullIndexBuffer*>(wide);
    null->uploadedBytes = 0;
    wide->RebuildCopy();
    EXPECT_EQ(null->uploadedBytes, 4000);
    EXPECT_EQ(null->creates, 1);
    delete wide;
}

TEST_F(VideoBaseTest, EqualElementListsShareOneDeclaration)
{
    std::vector<VertexElement> elements = {{0, 0, kxDecl_Float3, 0, kxUsage_Position, 0},
                                           {0, 12, kxDecl_Color, 0, kxUsage_Color, 0}};
    kxVertexFormat* a = video.CreateVertexFormat(elements);
    kxVertexFormat* b = video.CreateVertexFormat(elements);
    auto* declaration = static_cast<kxVertexFormatHandle*>(a)->GetDeclaration();
    EXPECT_EQ(static_cast<kxVertexFormatHandle*>(b)->GetDeclaration(), declaration);
    EXPECT_EQ(declaration->refCount, 2);
    video.SetVertexFormat(a);
    video.SetVertexFormat(b);
    // Both formats lead to one declaration, so the second set changes nothing and is not sent to
    // the device.
    EXPECT_EQ(video.CountCalls("SetVertexFormat"), 1);
    elements[1].usageIndex = 1;
    kxVertexFormat* c = video.CreateVertexFormat(elements);
    EXPECT_NE(static_cast<kxVertexFormatHandle*>(c)->GetDeclaration(), declaration);
    delete a;
    EXPECT_EQ(declaration->refCount, 1);
    delete b;
    delete c;

    EXPECT_EQ(VertexAttributeLocation(kxUsage_TexCoord, 3), kxAttrib_TexCoord0 + 3);
    EXPECT_EQ(VertexAttributeLocation(kxUsage_Color, 1), kxAttrib_Color1);
    EXPECT_EQ(VertexAttributeLocation(kxUsage_Fog, 0), -1);
}

// The ring holds 10 vertices. The first 6 start at 0 and the next 4 at 6, filling it exactly
// without a wrap; 3 more do not fit, so they start at 0 again with a discard.
TEST_F(VideoBaseTest, DynamicBufferWrapsWithADiscard)
{
    kxDynamicBuffer* ring = video.CreateDynamicVertexBuffer(16, 10, true);
    auto* buffer = static_cast<kxNullVertexBuffer*>(ring->vertexBuffer);
    EXPECT_EQ(buffer->GetPool(), ResourcePool::Default);
    int32_t first = -1;
    ASSERT_NE(ring->LockNext(6, &first), nullptr);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(buffer->GetLastDeviceLockFlags(), kxLock_NoOverwrite);
    ring->Unlock();
    ASSERT_NE(ring->LockNext(4, &first), nullptr);
    EXPECT_EQ(first, 6);
    ring->Unlock();
    ASSERT_NE(ring->LockNext(3, &first), nullptr);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(buffer->GetLastDeviceLockFlags(), kxLock_Discard);
    ring->Unlock();
    EXPECT_EQ(buffer->discards, 1);
    EXPECT_EQ(ring->LockNext(11, &first), nullptr);
    delete ring;
}

TEST_F(VideoBaseTest, DrawsRunEveryPassAndCount)
{
    OneStyleShader shader;
    kxVertexBuffer* buffer = video.CreateVertexBuffer(12, 10, false, true);
    buffer->SetFirstVertex(3);
    video.SetVertexBuffer(0, buffer);
    video.SetShader(&shader, 0, 0);
    video.BeginScene();
    // The draw reaches the device once for each of the shader's two passes, but primitives, 6 / 3
    // = 2, and vertices are counted once.
    video.Draw({1, 6}, kxPrim_TriangleList);
    // Two vertices make no triangle in a strip, 2 - 2 = 0, so nothing is drawn or counted.
    video.Draw({0, 2}, kxPrim_TriangleStrip);
    EXPECT_EQ(video.GetStatistics().drawCalls, 2);
    EXPECT_EQ(video.GetStatistics().primitives, 2);
    EXPECT_EQ(video.GetStatistics().vertices, 6);
    // The buffer's first vertex is added to the start of the range: 3 + 1 = 4.
    EXPECT_EQ(video.CountCalls("Draw 4 4 6"), 2);
    video.SetShader(&shader, 0, 77);
    video.Draw({0, 3}, kxPrim_TriangleList);
    EXPECT_EQ(video.GetStatistics().drawCalls, 2);
    // The shader is a local while the video is a fixture member that outlives it, so it is unbound
    // before it goes out of scope.
    video.SetShader(nullptr, 0, 0);
    delete buffer;
}

TEST_F(VideoBaseTest, OcclusionPollingAgesAndReports)
{
    kxRecordingQuery query;
    video.AddOcclusionQuery(&query);
    query.age = 1;
    query.Begin();
    query.End();
    // Zero visible pixels means hidden, which the query reports as true. Two polls deliver that
    // result once.
    video.queryPixels[&query] = 0;
    video.PollOcclusionQueries(false);
    video.PollOcclusionQueries(false);
    EXPECT_EQ(query.age, 0);
    ASSERT_EQ(query.results.size(), 1u);
    EXPECT_TRUE(query.results[0]);
    video.RemoveOcclusionQuery(&query);
    EXPECT_EQ(query.video, nullptr);
}

// Calling CreateOrReset again resets the live device. The dynamic buffer is in the default pool,
// which does not survive a reset, so it is released; the managed one is left alone. Listeners hear
// "lost" before "reset".
TEST_F(VideoBaseTest, ResetTellsListersAndRebuildsDefaultPoolOnly)
{
    kxRecordingVideoListener listener;
    video.AddListener(&listener);
    auto* dynamic = static_cast<kxNullVertexBuffer*>(video.CreateVertexBuffer(16, 4, true, true));
    auto* managed = static_cast<kxNullVertexBuffer*>(video.CreateVertexBuffer(16, 4, false, true));
    video.CreateOrReset(nullptr, {640, 480}, nullptr);
    EXPECT_EQ(listener.events, (std::vector<std::string>{"lost", "reset"}));
    EXPECT_EQ(dynamic->releases, 1);
    EXPECT_EQ(dynamic->creates, 1);
    EXPECT_EQ(managed->releases, 0);
    EXPECT_EQ(video.GetBackBufferWidth(), 640);
    EXPECT_TRUE(video.RemoveListener(&listener));
    EXPECT_FALSE(video.RemoveListener(&listener));
    delete dynamic;
    delete managed;
    // Deleted buffers must leave the video's list, or a later reset would reach dead objects.
    EXPECT_EQ(video.ResourceCount(), 0);
}
