#include "tests/engine/EngineTestSupport.h"

#include "tools/datamaker/LanguageWriter.h"

namespace
{
using datamaker::BuildLanguageTable;

TEST(EngineLanguageTest, InitTakesTheFirstTableAndAnotherLanguageReplacesItsTexts)
{
    kxTempFolder folder;
    folder.Write("Misc/English.KXL",
                 BuildLanguageTable({{1, kxString("Yes")}, {2, kxString("No")}}, KX_LANGUAGE_NARROW));
    folder.Write("Misc/Deutsch.KXL", BuildLanguageTable({{1, kxString("Ja")}}, KX_LANGUAGE_NARROW));
    kxDataRootScope scope(folder);
    AddFileSource(std::make_unique<kxFolderSource>(folder.Path()));

    kxEngine engine(std::make_unique<kxTimer>([] { return 0u; }, nullptr, 0.0));
    engine.Init(0);
    ASSERT_EQ(engine.GetLanguageFiles(),
              (std::vector<kxString>{kxString("Misc\\Deutsch.KXL"), kxString("Misc\\English.KXL")}));
    EXPECT_EQ(engine.GetLanguage().GetString(1), kxString("Ja"));

    // The bare language name finds its file; the old language's texts do not shadow the new ones.
    EXPECT_TRUE(engine.SelectLanguage(u"english"));
    EXPECT_EQ(engine.GetLanguage().GetString(1), kxString("Yes"));
    EXPECT_EQ(engine.GetLanguage().GetString(2), kxString("No"));
    EXPECT_TRUE(engine.SelectLanguage(u"misc\\deutsch.kxl"));
    EXPECT_EQ(engine.GetTextMap().count(2), 0u);

    // No match and an index out of range change nothing.
    EXPECT_FALSE(engine.SelectLanguage(u"Klingon"));
    engine.SelectLanguageByIndex(2);
    EXPECT_EQ(engine.GetLanguage().GetString(1), kxString("Ja"));
}
}
