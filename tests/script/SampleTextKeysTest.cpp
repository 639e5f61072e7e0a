// Every text key the program asks the language for, and every key the sample missions name, has
// a text in the sample English table: nothing a player reads shows "Undefined key".
#include "engine/files/FileSource.h"
#include "engine/files/Language.h"
#include "engine/net/ServerScene.h"
#include "script/StartTrigger.h"
#include "script/create/CreateTextMessage.h"
#include "script/race/Finish.h"
#include "script/rush/RushCreatePlayer.h"
#include "tests/script/ScriptTestSupport.h"
#include "tests/support/FileFixtures.h"
#include "tools/datamaker/SampleData.h"
#include "tools/missionmaker/SampleMissions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace
{

// Both ends belong to the range, so a single key is written with the same number twice, and {700,
// 705} covers six keys.
struct KeyRange
{
    const char* where;
    int32_t first, last; // inclusive
};

// The keys the program's own code asks for, by where the text shows.
const KeyRange kProgramKeys[] = {
    {"input names (none, key, mouse, joystick parts)", 32768, 32791},
    {"font faces", 555661, 555662},
    {"main menu", 700, 705},
    {"options menu", 710, 713},
    {"video page captions", 66405, 66414},
    {"video page levels", 66400, 66402},
    {"on / off", 520, 521},
    {"reflections choices", 640, 641},
    {"car lights choices", 650, 653},
    {"audio page", 130, 132},
    {"controls page", 140, 154},
    {"controls page back", 160, 160},
    {"keyboard device", 170, 170},
    {"blood switch", 666, 666},
    {"pause", 9900606, 9900606},
    {"sample vehicles' names", 200, 203},
    {"countdown", 60000, 60003},
    {"lap label", 60005, 60005},
    {"places", 60010, 60015},
    {"result", 60020, 60024},
    {"gaps", 60030, 60032},
    {"gears and ordinals", 60040, 60045},
    {"race messages", 60050, 60052},
    {"high-score titles", 60200, 60203},
    {"back / OK", 50000, 50000},
    {"car buttons", 50002, 50003},
    {"contact buttons", 50004, 50005},
    {"start", 50006, 50006},
    {"contact page", 50010, 50014},
    {"mission needs", 50040, 50044},
    {"profile", 50050, 50054},
    {"ratings", 50060, 50064},
    {"contact names", 50100, 50104},
    {"respect needed", 50200, 50204},
    {"ranks", 50210, 50219},
    {"lobby roster headers", 50150, 50152},
    {"name fields and states", 50300, 50304},
    {"default player and session names", 50310, 50311},
    {"host list headers", 1100300, 1100302},
    {"session kind", 1100317, 1100317},
    {"lobby announcements", 1100400, 1100401},
    {"a session that cannot be opened", 1100402, 1100402},
};

// Binary mode keeps the bytes as they are on platforms that translate line ends. A file that
// cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> FileBytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The keys the nodes of one mission file name: titles, descriptions, team names, messages,
// prize captions and computer racers' names.
std::set<int32_t> ScriptKeys(const std::vector<uint8_t>& bytes)
{
    std::set<int32_t> keys;
    kxServerScene scene;
    std::vector<int32_t> roots;
    // An unreadable file answers with the key -1 and not with an empty set, which would pass
    // unnoticed. The caller looks -1 up like any other key and reports it with the file's name.
    if (!ReadScriptBytes(scene, bytes, roots))
        return {-1};
    // An entity is taken by the first class it matches, and nodes of other classes add nothing.
    // The set drops repeats, so a key that several nodes share is looked up once per file.
    for (const auto& [id, entity] : scene.GetEntities())
    {
        if (const auto* start = dynamic_cast<const kxStartTrigger*>(entity))
        {
            keys.insert({start->GetSettings().name, start->GetSettings().description});
            for (const kxMissionTeam& team : start->GetSettings().teams)
                keys.insert(team.name);
        }
        else if (const auto* message = dynamic_cast<const kxCreateTextMessage*>(entity))
            keys.insert(message->messageKey);
        else if (const auto* finish = dynamic_cast<const kxFinish*>(entity))
            keys.insert(finish->bonusText);
        else if (const auto* racer = dynamic_cast<const kxRushCreatePlayer*>(entity))
            keys.insert(racer->nameTextKey);
    }
    // The ids are gathered first because deleting an entity takes it out of the collection being
    // walked, which would upset a loop over GetEntities itself.
    std::vector<int32_t> ids;
    for (const auto& [id, entity] : scene.GetEntities())
        ids.push_back(id);
    for (int32_t id : ids)
        scene.DeleteEntityById(id);
    keys.erase(0); // key 0 is "no text"
    return keys;
}

class SampleTextKeysTest : public ::testing::Test
{
protected:
    // The members are built before this body runs, so the temporary folder is already the data
    // root when the table is written and read back.
    SampleTextKeysTest()
    {
        AddFileSource(std::make_unique<kxFolderSource>());
        datamaker::SampleDataSet set;
        datamaker::AddLanguageSamples(set);
        folder.MakeFolder("Misc");
        // The at call throws if the sample set holds no such table, which fails the test at its
        // cause.
        folder.Write("Misc/English.KXL", set.looseFiles.at("Misc/English.KXL"));
        ReadLanguageTable(u"Misc\\English.KXL", &texts);
    }

    // The order of these members matters: root is built from folder, and as members go in reverse
    // order, the data root is given up before the folder is removed.
    kxTempFolder folder;
    kxDataRootScope root{folder};
    kxTextMap texts;
};

TEST_F(SampleTextKeysTest, EveryKeyTheProgramAsksForHasAnEnglishText)
{
    // Stopping here on an empty table gives one clear failure instead of one for each key.
    ASSERT_FALSE(texts.empty());
    for (const KeyRange& range : kProgramKeys)
        for (int32_t key = range.first; key <= range.last; ++key)
            EXPECT_TRUE(texts.count(key)) << key << " (" << range.where << ")";
}

TEST_F(SampleTextKeysTest, EveryKeyTheSampleMissionsNameHasAnEnglishText)
{
    // The missions go into the same temporary folder as the language table. If writing them fails,
    // there is nothing to walk, so the test stops.
    ASSERT_TRUE(missionmaker::WriteSampleMissions(folder.Path()));
    int scripts = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.HostPath("Scripts")))
    {
        // The comparison is exact, including the case of the letters, and passes over folders and
        // other files.
        if (entry.path().extension() != ".kxScript")
            continue;
        ++scripts;
        for (int32_t key : ScriptKeys(FileBytes(entry.path())))
            EXPECT_TRUE(texts.count(key)) << key << " in " << entry.path().filename().string();
    }
    // Without this count the test would also pass when the walk found no scripts; at least 11 must
    // have been looked at.
    EXPECT_GT(scripts, 10);
}

} // namespace
