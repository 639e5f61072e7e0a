/*
 * Checks how a resource factory turns a requested name into a file path and picks a loader for it.
 * The fixture lays out files in two search folders and an archive, with one name present in both
 * folders, so that the search order decides the result. FindFile and FindLoader are tested
 * separately, each with its log line for a failed search. The last test looks at the names of the
 * shared factories.
 */
#include "engine/files/ResourceFactory.h"
#include "engine/files/FileSource.h"
#include "engine/files/PackedArchive.h"
#include "tests/support/FileFixtures.h"
#include "tools/datamaker/ArchiveWriter.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

// Declares extensions and does nothing else, which is enough here because FindLoader chooses by
// the extension list alone.
class ExtensionLoader : public kxResourceLoader
{
public:
    explicit ExtensionLoader(std::initializer_list<const char*> list)
    {
        for (const char* extension : list)
            extensions.Append(kxString(extension));
    }
};

class ResourceFactoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder.WriteText("Textures/Logo.KXT", "textures");
        // The same name as in Textures apart from letter case, so the folder order has to settle
        // which one is found.
        folder.WriteText("Menu/logo.kxt", "menu");
        folder.WriteText("Textures/Sky.kxt", "sky");
        {
            // The archive has to be closed before the source below opens it, hence the inner
            // block.
            datamaker::ArchiveWriter archive(folder.HostPath("Data.KXP"));
            archive.AddMember("Textures/Packed.KXT", {1});
            ASSERT_TRUE(archive.Close());
        }
        AddFileSource(std::make_unique<kxFolderSource>());
        AddFileSource(std::make_unique<kxArchiveSource>(kxString("Data.KXP")));
        // The order matters: FindFile goes through this list from the end, so Menu comes before
        // Textures.
        textures.searchFolders = {kxString("Textures"), kxString("Menu")};
    }

    kxTempFolder folder;
    kxDataRootScope scope{folder};
    ResourceFactory textures{kxString("TextureFactory"), kxString("Texture")};
};

} // namespace

TEST_F(ResourceFactoryTest, FindFileTriesThePathThenTheFoldersLastAppendedFirst)
{
    struct Case
    {
        const char* path;
        const char* found;
    };
    // "sky.kxt" is not found as given, nor in Menu, and then matches in Textures. A path built
    // from a search folder comes back in upper case, while one that matches directly keeps the
    // caller's spelling. An empty result means not found.
    const Case cases[] = {
        {"Textures\\sky.KXT", "Textures\\sky.KXT"}, // found as given: letters kept
        {"Logo.KXT", "MENU\\LOGO.KXT"},             // in both folders: "Menu" was appended last
        {"sky.kxt", "TEXTURES\\SKY.KXT"},
        {"packed.kxt", "TEXTURES\\PACKED.KXT"}, // under a folder, in the archive
        {"Nothing.KXT", ""},
    };
    for (const Case& c : cases)
    {
        kxLogCapture log;
        // With false as the second argument a failed search stays silent, as the "Nothing.KXT"
        // case shows. The same name with true logs a line below.
        EXPECT_EQ(textures.FindFile(kxString(c.path), false), kxString(c.found)) << c.path;
        EXPECT_TRUE(log.lines.empty()) << c.path;
    }

    kxLogCapture log;
    EXPECT_EQ(textures.FindFile(kxString("Nothing.KXT"), true), kxString());
    EXPECT_EQ(log.Count(kxString("TextureFactory: Texture ^1Nothing.KXT^7 not found!")), 1);
}

TEST_F(ResourceFactoryTest, FindLoaderChoosesByTheUpperCasedExtension)
{
    ExtensionLoader wav({".WAV"});
    ExtensionLoader ogg({".OGG", ".OGA"});
    ResourceFactory sounds(kxString("SoundFactory"), kxString("Sound"));
    // The factory holds pointers to loaders owned by this test, so they are declared before it and
    // outlive it.
    sounds.loaders = {&wav, &ogg};

    kxLogCapture log;
    // The lower-case ".ogg" has to match the declared ".OGG".
    EXPECT_EQ(sounds.FindLoader(kxString("Audio\\music.ogg")), &ogg);
    EXPECT_EQ(sounds.FindLoader(kxString("Audio\\Rocket_Start.WAV")), &wav);
    // Matches the second extension of its loader, so the whole list is searched and not just its
    // first entry.
    EXPECT_EQ(sounds.FindLoader(kxString("a.oga")), &ogg);
    EXPECT_TRUE(log.lines.empty());

    EXPECT_EQ(sounds.FindLoader(kxString("Audio\\music.mp3")), nullptr);
    EXPECT_EQ(log.Count(kxString("SoundFactory: Sound Audio\\music.mp3 cannot be decoded!")), 1);

    // Without loaders: null and no word.
    EXPECT_EQ(GetShaderFactory().FindLoader(kxString("kxSprite_Alpha.KXS")), nullptr);
    // The one line is still that of the mp3 request above, as both lookups share this capture.
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST(ResourceFactoryNames, TheFiveFactories)
{
    EXPECT_EQ(GetTextureFactory().name, kxString("TextureFactory"));
    EXPECT_EQ(GetTextureFactory().resourceType, kxString("Texture"));
    EXPECT_EQ(GetShaderFactory().name, kxString("ShaderFactory"));
    EXPECT_EQ(GetSoundFactory().resourceType, kxString("Sound"));
    EXPECT_EQ(GetModelFactory().name, kxString("ResourceFactory"));
    EXPECT_EQ(GetPlainFactory().resourceType, kxString("Resource"));
    // The model factory has the general name "ResourceFactory", so only the addresses can show
    // that it and the plain factory are separate objects.
    EXPECT_NE(&GetModelFactory(), &GetPlainFactory());
}
