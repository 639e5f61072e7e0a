// The font atlas cache: what comes out of the file is what rendering makes, pixel for pixel and
// glyph for glyph, and a file that is damaged, cut short, of another build or of other settings
// is rendered again rather than believed. FreeType on the DejaVu faces Debian installs.
#include "render/FontAtlasCache.h"
#include "engine/files/CacheFile.h"
#include "render/FontAtlas.h"
#include "tests/render/RenderTestSupport.h"
#include "tests/support/NullVideo.h"
#include "tests/support/StartCacheFiles.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

namespace
{

constexpr const char* kBuild = "build-1";

struct CacheStyle
{
    int32_t points;
    bool bold;
    float blur, outline;
    const char16_t* characters; // null: all five sets
};

// The 100-point style with all five sets takes two atlases; the captions' creator renders
// without the margin.
const CacheStyle kStyles[] = {
    {100, true, 0.0f, 10.0f, nullptr}, {20, true, 1.0f, 4.0f, nullptr}, {8, true, 0.25f, 2.0f, u"Kerb 42!"}};

// What a font shows: per atlas its size, picture size and pixels, and every glyph.
struct FontPicture
{
    std::vector<std::vector<uint8_t>> atlasPixels;
    // Four numbers per atlas: texture width and height, then the width and height of the picture
    // inside it.
    std::vector<std::array<float, 4>> atlasSizes;
    std::vector<std::array<float, 6>> glyphs; // character, x0, y0, x1, y1, advance

    bool operator==(const FontPicture&) const = default;
};

// The cast holds only for textures of kxNullVideo, which keep their pixels readable. Pass just the
// characters the font was made with: GetGlyph adds an atlas for a missing one, and the atlases
// have been copied by then.
FontPicture PictureOf(kxFontAtlas& font, const kxArray<char16_t>& characters)
{
    FontPicture picture;
    for (kxTexture* atlas : font.GetAtlases())
    {
        auto* texture = static_cast<kxNullTexture*>(atlas);
        picture.atlasPixels.push_back(texture->Pixels().DecodeLevel(0));
        picture.atlasSizes.push_back({static_cast<float>(texture->GetWidth()), static_cast<float>(texture->GetHeight()),
                                      texture->GetImageWidth(), texture->GetImageHeight()});
    }
    for (char16_t c : characters)
    {
        const FontGlyph& glyph = font.GetGlyph(c);
        picture.glyphs.push_back({static_cast<float>(c), glyph.x0, glyph.y0, glyph.x1, glyph.y1, glyph.advance});
    }
    return picture;
}

class FontAtlasCacheTest : public ::testing::Test
{
protected:
    void SetUp() override { video.CreateOrReset(nullptr, {64, 64}, nullptr); }
    // The cache is set globally and the tests' caches are locals, so a pointer left behind would
    // outlive its cache and reach the next test.
    void TearDown() override { SetFontAtlasCache(nullptr); }

    kxArray<char16_t> CharactersOf(const CacheStyle& style) const
    {
        if (!style.characters)
            return FontCharacterSet(31);
        kxArray<char16_t> list;
        for (const char16_t* c = style.characters; *c; ++c)
            list.Append(*c);
        return list;
    }

    // The style's font made through the cache given (none: rendered), and what it shows.
    FontPicture Make(const CacheStyle& style, kxFontAtlasCache* cache, const kxColour& outlineColour = kxColour::Black)
    {
        // Font creation finds the cache through this global setting, so it has to be set before
        // the font is made; null takes the cache away and forces rendering.
        SetFontAtlasCache(cache);
        const kxArray<char16_t> characters = CharactersOf(style);
        std::unique_ptr<kxFontAtlas> font;
        if (style.characters)
        {
            kxString text;
            for (char16_t c : characters)
                text += c;
            font.reset(CreateFontWithCharacters(&video, text, u"DejaVu Sans", style.points, style.bold, style.outline,
                                                kxColour::White, outlineColour));
        }
        else
        {
            font.reset(CreateFontFromSet(&video, characters, u"DejaVu Sans", style.points, style.bold, style.blur,
                                         style.outline, kxColour::White, outlineColour));
        }
        // Detached as soon as the font exists, so no later font reaches a cache whose scope has
        // ended. The picture is a copy and stays valid after the font is freed on return.
        SetFontAtlasCache(nullptr);
        return PictureOf(*font, characters);
    }

    std::string CachePath() const { return (folder.root / "Fonts.KXC").string(); }

    // A file that cannot be opened comes back as an empty vector, which is why the damage test
    // checks the size before it cuts and changes bytes.
    std::vector<uint8_t> ReadFile() const
    {
        std::ifstream file(CachePath(), std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }
    // Truncates and rewrites the file at the same path, which lets a test change it under a cache
    // that has already been constructed.
    void WriteFile(const std::vector<uint8_t>& bytes) const
    {
        std::ofstream file(CachePath(), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    kxNullVideo video;
    TempDataFolder folder;
};

TEST(FontAtlasCachePackTest, PackedImagesUnpackToThemselvesAndWrongLengthsAreRefused)
{
    GlyphImage image;
    image.width = 64;
    image.height = 8;
    // Runs of every length round the break-even, stretches of differing pixels, and a run of a
    // value other than zero (the text colour with alpha 0 fills a font without outline).
    for (int32_t i = 0; i < image.width * image.height; ++i)
        image.pixels.push_back(i < 100 ? 0x00FFFFFFu : (i % 7 < 3 ? static_cast<uint32_t>(i) * 2654435761u : 0u));
    const std::vector<uint8_t> packed = PackGlyphImage(image);
    // The image is 64 x 8 = 512 pixels, 2048 bytes unpacked. After the run of 100, pixel 100
    // differs, 101 to 104 are zero, 105 to 107 differ, and so on in sevens, so short runs
    // alternate with differing pixels and the packed form still has to be smaller.
    EXPECT_LT(packed.size(), image.pixels.size() * 4);

    GlyphImage unpacked;
    unpacked.width = image.width;
    unpacked.height = image.height;
    ASSERT_TRUE(UnpackGlyphImage(packed.data(), packed.size(), unpacked));
    EXPECT_EQ(unpacked.pixels, image.pixels);

    // Unpacking goes by the width and height the caller has set, and the 512 packed pixels must
    // fill them exactly: 9 rows ask for 576, 7 rows hold 448.
    unpacked.height = image.height + 1;
    EXPECT_FALSE(UnpackGlyphImage(packed.data(), packed.size(), unpacked)) << "too few pixels for the image";
    unpacked.height = image.height - 1;
    EXPECT_FALSE(UnpackGlyphImage(packed.data(), packed.size(), unpacked)) << "more pixels than the image holds";
    unpacked.height = image.height;
    EXPECT_FALSE(UnpackGlyphImage(packed.data(), packed.size() - 2, unpacked)) << "cut short";
}

TEST_F(FontAtlasCacheTest, ACachedFontIsTheRenderedOne)
{
    std::vector<FontPicture> rendered;
    {
        kxFontAtlasCache cache(CachePath(), "Fonts.KXC", kBuild);
        for (const CacheStyle& style : kStyles)
        {
            // Rendered without a cache first as the reference; the second call fills the cache and
            // must show the same picture, so storing an entry must not alter the font.
            rendered.push_back(Make(style, nullptr));
            EXPECT_EQ(Make(style, &cache), rendered.back()) << style.points << " points, rendered into the cache";
        }
        EXPECT_EQ(rendered[0].atlasPixels.size(), 2u) << "the 100-point style spans two atlases";
        EXPECT_EQ(cache.EntryCount(), std::size(kStyles));
        ASSERT_TRUE(cache.Save());
    }

    RecordingLogTarget log;
    kxFontAtlasCache cache(CachePath(), "Fonts.KXC", kBuild);
    EXPECT_EQ(cache.EntryCount(), std::size(kStyles));
    for (size_t i = 0; i < std::size(kStyles); ++i)
        EXPECT_EQ(Make(kStyles[i], &cache), rendered[i]) << kStyles[i].points << " points, from the file";
    // An entry left unused by a run that made fonts would also count as unsaved, so this needs the
    // loop to ask for all three styles.
    EXPECT_FALSE(cache.HasUnsavedEntries()) << "every font came from the file";
    EXPECT_EQ(log.Count("Font cache"), 0) << "nothing was rendered again";
}

TEST_F(FontAtlasCacheTest, ADamagedStaleOrForeignFileIsRenderedAgainNotBelieved)
{
    // The smallest style, with eight characters and one atlas, makes a file of a single entry, so
    // the changes below can reach for entry 0 and atlas 0.
    const CacheStyle& style = kStyles[2];
    const FontPicture rendered = Make(style, nullptr);
    {
        kxFontAtlasCache cache(CachePath(), "Fonts.KXC", kBuild);
        Make(style, &cache);
        ASSERT_TRUE(cache.Save());
    }
    const std::vector<uint8_t> good = ReadFile();
    ASSERT_GT(good.size(), 100u);

    // The file with every checksum made right again after a change, as another program writing
    // it would: the numbers inside are checked for what they hand on.
    const auto withEntry = [&good](const std::function<void(FontCacheEntry&)>& change) {
        // Each call starts again from the untouched bytes. Parse, change, Bytes and Seal run in
        // that order, so the checksums fit the changed values and only the checks on the values
        // themselves can refuse them.
        StartCacheFile file;
        EXPECT_TRUE(file.Parse(good));
        FontCacheEntry entry;
        EXPECT_TRUE(entry.Parse(file.entries.at(0).bytes));
        change(entry);
        file.entries[0].bytes = entry.Bytes();
        return file.Seal();
    };
    const auto withAtlasCount = [&](uint32_t count) {
        StartCacheFile file;
        EXPECT_TRUE(file.Parse(good));
        // The first four bytes of an entry are its atlas count. Written over directly, the count
        // no longer agrees with the one atlas that follows.
        std::memcpy(file.entries.at(0).bytes.data(), &count, 4);
        return file.Seal();
    };
    struct Case
    {
        // file is run in the loop to make the bytes on disk; buildId and outlineColour are what
        // the reading cache and the font then ask for, and logged is the text that has to be
        // counted exactly once.
        const char* what;
        std::function<std::vector<uint8_t>()> file;
        const char* buildId;
        kxColour outlineColour;
        const char* logged;
    };
    const Case cases[] = {
        {"a byte of its pixels changed",
         [&] {
             auto b = good;
             b[b.size() / 2] ^= 0x40;
             return b;
         },
         kBuild, kxColour::Black, "its checksum or length does not match"},
        {"cut short", [&] { return std::vector<uint8_t>(good.begin(), good.end() - 100); }, kBuild, kxColour::Black,
         "its checksum or length does not match"},
        {"empty", [] { return std::vector<uint8_t>(); }, kBuild, kxColour::Black,
         "its checksum or length does not match"},
        {"an atlas count far beyond the file, resealed", [&] { return withAtlasCount(0x7FFFFFFF); }, kBuild,
         kxColour::Black, "an entry counts 2147483647 atlases"},
        {"a second atlas the file does not hold, resealed", [&] { return withAtlasCount(2); }, kBuild, kxColour::Black,
         "is not used"},
        {"pixels changed and only the file's checksum made right",
         [&] {
             StartCacheFile file;
             EXPECT_TRUE(file.Parse(good));
             std::vector<uint8_t>& bytes = file.entries.at(0).bytes;
             bytes[bytes.size() - 3] ^= 0x40;
             std::vector<uint8_t> sealed = file.Seal();
             // The entry's own checksum as it was: only the file's is made anew.
             StartCacheFile original;
             EXPECT_TRUE(original.Parse(good));
             // In front of the first entry's 8-byte checksum lie the head, two 4-byte fields and
             // the key. This offset is right for entry 0 only.
             const size_t sumAt = original.head.size() + 4 + 4 + original.entries[0].key.size();
             std::memcpy(sealed.data() + sumAt, good.data() + sumAt, 8);
             // The file's checksum covers everything except its own last 8 bytes, the restored
             // entry checksum included, so it has to be computed after that copy.
             const uint64_t fileSum = HashBytes(sealed.data(), sealed.size() - 8);
             std::memcpy(sealed.data() + sealed.size() - 8, &fileSum, 8);
             return sealed;
         },
         kBuild, kxColour::Black, "an entry's glyphs or pixels do not match its own checksum"},
        {"a glyph box of NaN, resealed",
         [&] { return withEntry([](FontCacheEntry& e) { e.atlases[0].glyphs[1].x1 = std::nanf(""); }); }, kBuild,
         kxColour::Black, "a glyph's box or advance is out of its atlas"},
        {"a glyph box of 1e30, resealed",
         [&] { return withEntry([](FontCacheEntry& e) { e.atlases[0].glyphs[1].y1 = 1e30f; }); }, kBuild,
         kxColour::Black, "a glyph's box or advance is out of its atlas"},
        {"a glyph box in the atlas but not where its character lies, resealed",
         [&] { return withEntry([](FontCacheEntry& e) { e.atlases[0].glyphs[1].x0 += 1.0f; }); }, kBuild,
         kxColour::Black, "a glyph's box or advance is not where its character lies"},
        {"a glyph per atlas, each of 2048 rows of one run, resealed",
         [&] {
             return withEntry([](FontCacheEntry& e) {
                 // Copied before the clear, which destroys the originals. The eight different
                 // characters of the style then make eight atlases where one is enough, each of
                 // full height yet packed into very little.
                 std::vector<FontCacheEntry::Glyph> glyphs = e.atlases[0].glyphs;
                 e.atlases.clear();
                 for (const FontCacheEntry::Glyph& glyph : glyphs)
                     e.atlases.push_back({2048, 2047, 2047, {glyph}, FontCacheEntry::OneRun(2048, 0xFFFFFFFFu)});
             });
         },
         kBuild, kxColour::Black, "atlases where its characters take 1"},
        {"zeroed pixels, resealed",
         [&] {
             // Glyph boxes and picture size stay as they were, so only comparing the picture size
             // with the unpacked pixels shows that nothing is drawn.
             return withEntry([](FontCacheEntry& e) {
                 for (FontCacheEntry::Atlas& atlas : e.atlases)
                     atlas.packed = FontCacheEntry::OneRun(atlas.height, 0);
             });
         },
         kBuild, kxColour::Black, "an atlas's pixels do not reach as far as its picture size says"},
        {"another build's file", [&] { return good; }, "build-2", kxColour::Black, "made by another build"},
        {"other settings than the file's", [&] { return good; }, kBuild, kxColour::Red, "holds no atlas of"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The cache takes in its file when constructed, so the damaged bytes go to disk first. The
        // reference is rendered before the log begins, which keeps its lines out of the counts.
        WriteFile(c.file());
        const FontPicture expected = Make(style, nullptr, c.outlineColour);
        RecordingLogTarget log;
        {
            kxFontAtlasCache cache(CachePath(), "Fonts.KXC", c.buildId);
            EXPECT_EQ(Make(style, &cache, c.outlineColour), expected);
            EXPECT_EQ(log.Count(c.logged), 1) << "the log says why the fonts are rendered";
            EXPECT_TRUE(cache.HasUnsavedEntries()) << "the rendering goes into the file";
            ASSERT_TRUE(cache.Save());
        }
        // The file written after it is believed again.
        kxFontAtlasCache again(CachePath(), "Fonts.KXC", c.buildId);
        EXPECT_EQ(Make(style, &again, c.outlineColour), expected);
        EXPECT_FALSE(again.HasUnsavedEntries());
    }
    // Without this difference the case with other settings would pass even if the black atlas were
    // handed out for red.
    EXPECT_NE(Make(style, nullptr, kxColour::Red), rendered) << "the outline colour shows in the picture";
}

} // namespace

namespace
{

// The file as the game holds it: changed under it while it runs, it changes nothing the game
// shows or writes; the next save keeps what this start used and nothing more; every cause of
// not reading or writing the file is named once.
TEST_F(FontAtlasCacheTest, TheFileChangedUnderTheGameChangesNothingAndKeepsWhatTheStartUsed)
{
    std::vector<FontPicture> rendered;
    for (const CacheStyle& style : kStyles)
        rendered.push_back(Make(style, nullptr));
    {
        kxFontAtlasCache cache(CachePath(), "Fonts.KXC", kBuild);
        for (const CacheStyle& style : kStyles)
            Make(style, &cache);
        ASSERT_TRUE(cache.Save());
    }
    const std::vector<uint8_t> good = ReadFile();
    {
        kxFontAtlasCache cache(CachePath(), "Fonts.KXC", kBuild);
        // An unused entry makes the cache unsaved only after a font has been made; otherwise a
        // start that ends early would empty the file at its next save.
        EXPECT_FALSE(cache.HasUnsavedEntries()) << "a run that made no font leaves the file as it is";
    }

    {
        RecordingLogTarget log;
        kxFontAtlasCache cache(CachePath(), "Fonts.KXC", kBuild);
        // Cut to nothing in place, then its bytes turned over in place at the same length.
        WriteFile({});
        EXPECT_EQ(Make(kStyles[2], &cache), rendered[2]) << "from what was read at the start";
        // Exclusive or with 0x5A changes every byte and keeps the length, so a cache that looked
        // at the file again would find none of the old content.
        std::vector<uint8_t> turned = good;
        for (uint8_t& byte : turned)
            byte ^= 0x5A;
        WriteFile(turned);
        EXPECT_EQ(Make(kStyles[1], &cache), rendered[1]);
        EXPECT_EQ(log.Count("Font cache"), 0);
        // Styles 1 and 2 were used and style 0 was not, so three entries shrink to two in the
        // save.
        EXPECT_TRUE(cache.HasUnsavedEntries()) << "the file holds a rendering this start did not use";
        ASSERT_TRUE(cache.Save());
        EXPECT_EQ(log.Count("wrote Fonts.KXC (2 font renderings"), 1);
    }
    {
        RecordingLogTarget log;
        kxFontAtlasCache cache(CachePath(), "Fonts.KXC", kBuild);
        EXPECT_EQ(cache.EntryCount(), 2u) << "the unused rendering is gone";
        EXPECT_EQ(Make(kStyles[1], &cache), rendered[1]) << "what was written back is what was read";
        EXPECT_EQ(Make(kStyles[2], &cache), rendered[2]);
        EXPECT_EQ(log.Count("Font cache"), 0);
        EXPECT_FALSE(cache.HasUnsavedEntries());
    }

    // A folder where the file should be; a file where its folder should be.
    struct Place
    {
        std::filesystem::path path;
        const char* readLine;
        // Null where Save has to report success and log no failure.
        const char* writeLine;
    };
    // The file has to go first, since a folder cannot be created at a path a file occupies.
    std::filesystem::remove(CachePath());
    std::filesystem::create_directories(CachePath());
    std::ofstream(folder.root / "plain") << "not a folder";
    const Place places[] = {
        {CachePath(), "Fonts.KXC is a folder, not a file: the font atlases are rendered and not kept", nullptr},
        {folder.root / "plain" / "Fonts.KXC", "Fonts.KXC is not used (it cannot be read: Not a directory)",
         "Fonts.KXC cannot be written (Not a directory)"},
    };
    for (const Place& place : places)
    {
        SCOPED_TRACE(place.readLine);
        RecordingLogTarget log;
        kxFontAtlasCache cache(place.path.string(), "Fonts.KXC", kBuild);
        EXPECT_EQ(Make(kStyles[2], &cache), rendered[2]);
        EXPECT_EQ(cache.Save(), place.writeLine == nullptr);
        // A second save gives the same answer, but its cause must not be logged again.
        EXPECT_EQ(cache.Save(), place.writeLine == nullptr);
        EXPECT_EQ(log.Count(place.readLine), 1);
        EXPECT_EQ(log.Count("cannot be written"), place.writeLine ? 1 : 0) << "once, with its cause";
        if (place.writeLine)
        {
            EXPECT_EQ(log.Count(place.writeLine), 1);
        }
        // Counts all lines of the cache: for the folder just the reading line, for the other place
        // the reading and the writing line.
        EXPECT_EQ(log.Count("Font cache"), place.writeLine ? 2 : 1);
    }
}

} // namespace
