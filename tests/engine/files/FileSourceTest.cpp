/*
 * Checks the wildcard and path rules, the folder source, and the way several sources work
 * together. Sources are asked in the order AddFileSource received them, and the first that answers
 * ends the search, which is how plain files come to hide archive members. Tests that use this
 * shared list open a kxDataRootScope first and then add their sources. The others build a
 * kxFolderSource directly on a temporary folder.
 */
#include "engine/files/FileSource.h"
#include "engine/files/PackedArchive.h"
#include "engine/files/PathResolver.h"
#include "tests/support/FileFixtures.h"
#include "tools/datamaker/ArchiveWriter.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

std::vector<kxString> SourceNames(std::initializer_list<const char*> texts)
{
    std::vector<kxString> result;
    for (const char* text : texts)
        result.emplace_back(text);
    return result;
}

// A negative size is treated as empty, since as a size_t it would become a huge length. The result
// of ReadBytes is dropped because callers compare the whole text.
std::string ReadAll(kxStream& stream)
{
    std::string text(static_cast<size_t>(std::max(stream.GetSize(), 0)), '\0');
    stream.ReadBytes(text.data(), static_cast<int32_t>(text.size()));
    return text;
}

// A source that answers every listing and counts how often it is asked.
class CountingSource : public kxFileSource
{
public:
    bool Exists(const kxString&) override { return false; }
    bool CanCreate(const kxString&) override { return false; }
    std::unique_ptr<kxStream> OpenRead(const kxString&) override { return nullptr; }
    bool Find(std::vector<kxString>& out, const kxString&, bool, bool) override
    {
        ++finds;
        out.emplace_back("FROM.ARCHIVE");
        return true;
    }
    // Zero means an earlier source ended the search before this one was reached.
    int finds = 0;
};

} // namespace

TEST(FileSourceTest, WildcardMatchFollowsWindowsRules)
{
    struct Case
    {
        const char* pattern;
        const char* name;
        bool matches;
    };
    // "*." matches names without an extension, and "*.*" matches them as well. Here the whole name
    // must match, so "*.KXL" refuses English.KXLX, unlike the archive source, whose pattern parts
    // accept trailing characters. In "a*b*c" against aXbYbZc the second star has to take "YbZ", so
    // a matcher must be able to extend a star past an earlier match.
    const Case cases[] = {
        {"*", "anything.txt", true},
        {"*.KXL", "English.kxl", true},
        {"*.KXL", "English.KXLX", false},
        {"*.kxl", "English", false},
        {"?ap", "Map", true},
        {"?ap", "ap", false},
        {"World.KXW", "world.kxw", true},
        {"World", "World.KXW", false},
        {"*.", "Sub", true},
        {"*.", "readme.txt", false},
        {"Explosion*.", "Explosion2", true},
        {"Explosion*.", "Explosion1.KXT", false},
        {"*.*", "noext", true},
        {"Shot*.TGA", "Shot12.TGA", true},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.matches) << c.pattern << " vs " << c.name;
}

TEST(FileSourceTest, ConfinedPaths)
{
    struct Case
    {
        const char* path;
        bool confined;
    };
    // A ".." part is refused wherever it stands, even in "Maps/../x", which would end up inside
    // the folder again. Two dots within a name, as in "x..y", are harmless, and so is a "." part.
    const Case cases[] = {
        {"Maps\\World.KXW", true},  {"a\\.\\b", true},      {"..\\x", false},
        {"Maps\\..\\..\\x", false}, {"Maps/../x", false},   {"\\etc\\passwd", false},
        {"/etc/passwd", false},     {"C:\\Windows", false}, {"..", false},
        {"Maps\\x..y", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsConfinedPath(c.path), c.confined) << c.path;
}

TEST(FileSourceTest, FolderSourceResolvesBackslashPathsWithoutRegardToCase)
{
    kxTempFolder folder;
    folder.WriteText("Maps/World.KXW", "world");
    folder.WriteText("Menu/Logo.kxt", "logo");
    kxFolderSource source(folder.Path());

    struct Case
    {
        const char* path;
        bool exists;
    };
    // Both kinds of slash work here, whereas the archive source takes backslashes alone. "Maps" is
    // a folder and does not count as existing, while a folder entry in an archive does.
    const Case cases[] = {
        {"MAPS\\world.kxw", true},
        {"maps/WORLD.KXW", true},
        {"Maps\\World.KXW", true},
        {"MENU\\LOGO.KXT", true},
        {"Maps\\Other.KXW", false},
        {"Maps", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(source.Exists(kxString(c.path)), c.exists) << c.path;

    std::unique_ptr<kxStream> stream(source.OpenRead(kxString("MAPS\\world.kxw")));
    ASSERT_NE(stream, nullptr);
    // The stream keeps the name as it was asked for, not as it is spelled on disk.
    EXPECT_EQ(stream->GetName(), kxString("MAPS\\world.kxw"));
    EXPECT_EQ(ReadAll(*stream), "world");
}

TEST(FileSourceTest, PathsLeavingTheDataFolderAreRefusedWithALogLine)
{
    kxTempFolder folder;
    // Lies next to the data folder, so the escaping paths point at a file that really exists. A
    // false answer then comes from the refusal and not from a missing file.
    folder.WriteText("secret.txt", "secret");
    folder.WriteText("data/Maps/World.KXW", "world");
    kxFolderSource source(folder.HostPath("data"));

    const std::string escapes[] = {"..\\secret.txt", "Maps\\..\\..\\secret.txt", folder.HostPath("secret.txt")};
    for (const std::string& path : escapes)
    {
        kxLogCapture log;
        kxString wide = kxString::FromUtf8(path);
        EXPECT_FALSE(source.Exists(wide)) << path;
        EXPECT_EQ(source.OpenRead(wide), nullptr) << path;
        EXPECT_FALSE(source.CanCreate(wide)) << path;
        std::vector<kxString> found;
        EXPECT_FALSE(source.Find(found, wide, false, true)) << path;
        // One line for each of the four calls above: Exists, OpenRead, CanCreate and Find.
        EXPECT_EQ(log.CountContaining(kxString("kxFolderSource: refused")), 4) << path;
    }
}

TEST(FileSourceTest, FolderListingsMatchSortAndPrefix)
{
    kxTempFolder folder;
    folder.WriteText("Misc/Russian.kxl", "");
    folder.WriteText("Misc/English.KXL", "");
    folder.WriteText("Misc/readme", "");
    folder.WriteText("Misc/Notes.txt", "");
    folder.MakeFolder("Misc/Sub");
    folder.WriteText("Maps/World.KXV", "");
    kxFolderSource source(folder.Path());

    struct Case
    {
        const char* pattern;
        bool withFolder;
        std::vector<kxString> expected;
    };
    // Names keep their spelling from the disk, but the folder prefix is copied from the pattern,
    // giving "maps\\World.KXV" for a folder called Maps. The order is case-sensitive, so "Sub"
    // comes before "readme". Subfolders are listed like files.
    const Case cases[] = {
        {"misc\\*.kxl", false, SourceNames({"English.KXL", "Russian.kxl"})},
        {"Misc\\*.", false, SourceNames({"Sub", "readme"})},
        {"MISC\\*", false, SourceNames({"English.KXL", "Notes.txt", "Russian.kxl", "Sub", "readme"})},
        {"Misc\\?eadme", false, SourceNames({"readme"})},
        {"maps\\*.KXV", true, SourceNames({"maps\\World.KXV"})},
        {"*.", false, SourceNames({"Maps", "Misc"})},
    };
    for (const Case& c : cases)
    {
        std::vector<kxString> found;
        EXPECT_TRUE(source.Find(found, kxString(c.pattern), c.withFolder, true)) << c.pattern;
        EXPECT_EQ(found, c.expected) << c.pattern;
    }

    std::vector<kxString> none;
    EXPECT_FALSE(source.Find(none, kxString("Misc\\*.KXM"), false, true));
    // A folder that does not exist gives the same false as a pattern without a match.
    EXPECT_FALSE(source.Find(none, kxString("NoFolder\\*"), false, true));
    EXPECT_TRUE(none.empty());

    // Sorting takes in what the list held before.
    std::vector<kxString> merged = SourceNames({"ZZZ", "AAA"});
    source.Find(merged, kxString("Misc\\*.KXL"), false, true);
    EXPECT_EQ(merged, SourceNames({"AAA", "English.KXL", "Russian.kxl", "ZZZ"}));
}

TEST(FileSourceTest, AFolderWithOnlyDotEntriesAnswersTrueSoLaterSourcesAreNotAsked)
{
    kxTempFolder folder;
    folder.MakeFolder("Empty");
    kxDataRootScope scope(folder);
    AddFileSource(std::make_unique<kxFolderSource>());
    auto counting = std::make_unique<CountingSource>();
    // Ownership passes to the source list in the next statement; this pointer is kept to read the
    // counter afterwards.
    CountingSource* archive = counting.get();
    AddFileSource(std::move(counting));

    std::vector<kxString> found;
    EXPECT_TRUE(FindFiles(found, kxString("Empty\\*"), false, true));
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(archive->finds, 0);

    EXPECT_TRUE(FindFiles(found, kxString("Empty\\*.KXL"), false, true));
    EXPECT_EQ(found, SourceNames({"FROM.ARCHIVE"}));
    EXPECT_EQ(archive->finds, 1);
}

TEST(FileSourceTest, CanCreateLeavesExistingFilesUnchanged)
{
    kxTempFolder folder;
    folder.WriteText("Misc/Config.RVS", "keep me");
    kxFolderSource source(folder.Path());

    EXPECT_TRUE(source.CanCreate(kxString("MISC\\config.rvs")));
    EXPECT_TRUE(source.CanCreate(kxString("misc\\New.RVS")));
    // The parent folder must already exist; it is not created on demand.
    EXPECT_FALSE(source.CanCreate(kxString("NoFolder\\New.RVS")));
    EXPECT_FALSE(source.CanCreate(kxString()));
    const std::vector<uint8_t> kept = {'k', 'e', 'e', 'p', ' ', 'm', 'e'};
    EXPECT_EQ(folder.Read("Misc/Config.RVS"), kept);
    // The question about New.RVS was answered with true, yet it must not leave an empty file
    // behind.
    EXPECT_FALSE(folder.Exists("Misc/New.RVS"));
}

TEST(FileSourceTest, PlainFilesWinOverArchiveMembers)
{
    kxTempFolder folder;
    folder.WriteText("Maps/World.KXW", "from disk");
    {
        datamaker::ArchiveWriter archive(folder.HostPath("Data.KXP"));
        // Same path as the file on disk apart from case, so both sources could serve it; Only.KXW
        // exists in the archive alone.
        archive.AddMember("MAPS/WORLD.KXW", {'f', 'r', 'o', 'm', ' ', 'z', 'i', 'p'});
        archive.AddMember("Maps/Only.KXW", {'z', 'i', 'p', ' ', 'o', 'n', 'l', 'y'});
        ASSERT_TRUE(archive.Close());
    }
    kxDataRootScope scope(folder);
    // Added before the archive, which is what gives plain files precedence.
    AddFileSource(std::make_unique<kxFolderSource>());
    AddFileSource(std::make_unique<kxArchiveSource>(kxString("Data.KXP")));

    std::unique_ptr<kxStream> world(OpenStream(kxString("MAPS\\world.kxw")));
    EXPECT_EQ(ReadAll(*world), "from disk");
    std::unique_ptr<kxStream> only(OpenStream(kxString("maps\\only.kxw")));
    EXPECT_EQ(ReadAll(*only), "zip only");
    EXPECT_TRUE(FileExists(kxString("Maps\\Only.KXW")));
    EXPECT_TRUE(ExistsInAnySource(kxString("MAPS\\WORLD.KXW")));
    EXPECT_FALSE(FileExists(kxString("Maps\\None.KXW")));

    // A pattern that only the archive matches lists its upper-case names, sorted.
    kxArray<kxString> listed = ListFiles(kxString("Maps\\O*.kxw"));
    ASSERT_EQ(listed.Count(), 1);
    EXPECT_EQ(listed[0], kxString("ONLY.KXW"));
    // The folder source answers first when it has a match, and the archive is not asked.
    kxArray<kxString> both = ListFiles(kxString("Maps\\*.KXW"));
    // ONLY.KXW in the archive matches this pattern too, so a count of 1 shows that listings from
    // several sources are not merged.
    ASSERT_EQ(both.Count(), 1);
    EXPECT_EQ(both[0], kxString("World.KXW"));
    EXPECT_TRUE(ListFiles(kxString("Maps\\*.KXM")).IsEmpty());
}
