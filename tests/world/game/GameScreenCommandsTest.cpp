// The testers' console commands of the game screen: argument rules, the light selection kept
// inside the light table, the lighting and flare files read back by the environment, CAMFIX.
#include "tests/world/GameTestSupport.h"

#include "engine/files/FileSource.h"
#include "engine/files/Stream.h"
#include "tests/support/FileFixtures.h"
#include "world/Environment.h"
#include "world/game/GameDebugFlags.h"
#include "world/game/GameScreenCommands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace
{
// Runs console commands against a test-mode game screen whose files live in a temporary folder.
// The debug flags and file sources are global, so the rig resets the flags on the way in and out
// and clears the sources at the end; otherwise a selected light or a texture list would leak into
// the next test. The destructor body runs before the members are destroyed, so the source is gone
// before its folder.
struct CommandRig
{
    CommandRig()
    {
        GameDebugFlags() = kxGameDebugFlags{};
        AddFileSource(std::make_unique<kxFolderSource>(folder.Path()));
    }
    ~CommandRig()
    {
        GameDebugFlags() = kxGameDebugFlags{};
        ClearFileSources();
    }

    bool Run(const char* word, const char* argument = "")
    {
        return rig.screen.ExecuteCommand(kxString(word), kxString(argument));
    }
    // An area folder with no settings files: the default lights, and a full light table.
    void LoadArea()
    {
        // The host path and the game path below name the same folder, one with a forward slash and
        // one with a backslash. The save test later finds its files here.
        std::filesystem::create_directories(folder.HostPath("Skies/Test"));
        rig.screen.GetEnvironment().LoadArea(nullptr, kxString("Skies\\Test"), nullptr);
    }

    kxTempFolder folder;
    kxDataRootScope root{folder};
    // Test mode is needed: without it the screen registers BOOST alone. The member stands last so
    // that the folder and data root exist before the screen is built and outlast it.
    GameRig rig{true};
};

TEST(GameScreenCommands, ArgumentsFollowTheirRules)
{
    CommandRig c;
    kxEnvironment& environment = c.rig.screen.GetEnvironment();
    kxWorldScene& world = c.rig.screen.GetWorld();

    struct Case
    {
        const char* argument;
        bool before, after;
    };
    // Each starting value is the opposite of the expected one, so a command that does nothing
    // fails every row. Leading blanks before a number are skipped, while text that is no number
    // and an empty argument both flip the flag.
    const Case shownodes[] = {{"   1", false, true}, {"0", true, false}, {"x", false, true}, {"", true, false}};
    for (const Case& k : shownodes)
    {
        SCOPED_TRACE(k.argument);
        world.showNodes = k.before;
        ASSERT_TRUE(c.Run("SHOWNODES", k.argument));
        EXPECT_EQ(world.showNodes, k.after);
    }

    // Colour arguments run from 0 to 255 and are stored as fractions, so 255 becomes 1.0, and text
    // that is no number counts as 0. Intensity and range are stored unscaled.
    c.Run("FOGR", "255");
    c.Run("FOGG", "0");
    c.Run("FOGB", "x");
    c.Run("FOGINT", "2.5");
    c.Run("FOGRANGE", "1500");
    EXPECT_EQ(environment.fogColour.r, 1.0f);
    EXPECT_EQ(environment.fogColour.g, 0.0f);
    EXPECT_EQ(environment.fogColour.b, 0.0f);
    EXPECT_EQ(environment.fogIntensity, 2.5f);
    EXPECT_EQ(environment.fogRange, 1500.0f);

    // Names are stored in upper case, in the order they were given, and a repeated name is added
    // once.
    c.Run("FINDTEXTURE", "road");
    c.Run("FINDTEXTURE", "road");
    c.Run("FINDTEXTURE", "Brick");
    EXPECT_EQ(GameDebugFlags().findTextureList, (std::vector<kxString>{kxString("ROAD"), kxString("BRICK")}));

    // The argument is a downward strength: a positive 9.81 becomes -9.81 on the y axis.
    c.Run("SETGRAVITY", "9.81");
    EXPECT_EQ(world.GetPhysicsWorld().GetGravity(), kxVector3(0.0f, -9.81f, 0.0f));
    c.Run("LENSFLARE");
    EXPECT_TRUE(GameDebugFlags().flareEditMode);
    EXPECT_EQ(environment.flarePresent, 1);

    // Without blur targets the amount would blur nothing: refused.
    c.rig.screen.motionBlur = 1.0f;
    c.Run("MOTIONBLUR", "0.5");
    EXPECT_EQ(c.rig.screen.motionBlur, 1.0f);
}

TEST(GameScreenCommands, LightNumbersStayInsideTheLightTable)
{
    CommandRig c;
    kxLogCapture log;
    // Before any area the table is empty: nothing to select or edit.
    c.Run("SETLIGHT", "1");
    c.Run("AMBIENTR", "0");
    EXPECT_EQ(log.CountContaining("Light 1"), 0);

    c.LoadArea();
    std::vector<kxLight*>& table = c.rig.screen.GetEnvironment().lightTable;
    // Stops the test here if the table has another size, because the cases below rely on six
    // lights and the edits index into it.
    ASSERT_EQ(table.size(), 6u);

    struct Case
    {
        const char* argument;
        int32_t selected;
    };
    // Arguments count from 1 and the stored selection from 0. The argument is held to 1 through 6
    // and then lowered by one: 7 becomes 6 and selects index 5, while -3 becomes 1 and selects
    // index 0.
    const Case cases[] = {{"0", 0}, {"1", 0}, {"-3", 0}, {"6", 5}, {"7", 5}, {"100000", 5}};
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.argument);
        c.Run("SETLIGHT", k.argument);
        EXPECT_EQ(GameDebugFlags().selectedLight, k.selected);
    }

    // The selections in the loop logged lines of their own, which would upset the exact count of
    // four.
    log.lines.clear();
    c.Run("SETLIGHT", "0");
    ASSERT_EQ(log.lines.size(), 4u);
    EXPECT_EQ(log.lines[0], kxString("Light 1 Intensity: 255"));
    EXPECT_EQ(log.lines[1], kxString("Light 1 Ambient: 255, 255, 255"));

    // Edits go to the selected light alone: argument 2 is table[1], where 51 / 255 gives 0.2, and
    // table[0] keeps its ambient green of 1.
    c.Run("SETLIGHT", "2");
    c.Run("AMBIENTG", "51");
    c.Run("SPECULARB", "0");
    c.Run("SETINT", "128");
    EXPECT_FLOAT_EQ(table[1]->ambient.g, 0.2f);
    EXPECT_EQ(table[1]->specular.b, 0.0f);
    EXPECT_FLOAT_EQ(table[1]->intensity, 128.0f / 255.0f);
    EXPECT_EQ(table[0]->ambient.g, 1.0f);
}

// Binary mode keeps the bytes free of newline translation. A file that can't be opened gives an
// empty vector, which the callers' size assertions catch before they index into it.
std::vector<char> ReadBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(GameScreenCommands, SavedLightingAndFlareReadBackIntoTheArea)
{
    CommandRig c;
    c.LoadArea();
    kxEnvironment& environment = c.rig.screen.GetEnvironment();
    // The values set here are meant to differ from an area's defaults, and the orientation and
    // flare direction have length 1: four squares of 0.25, and 0.36 + 0.64.
    environment.staticLights[2].orientation = kxQuaternion(0.5f, -0.5f, 0.5f, 0.5f);
    environment.staticLights[2].diffuse = kxColour(0.25f, 0.5f, 0.75f, 1.0f);
    environment.dynamicLights[0].intensity = 0.125f;
    environment.fogRange = 900.0f;
    environment.fogColour = kxColour(0.3f, 0.2f, 0.1f, 1.0f);
    environment.fogIntensity = 0.75f;
    environment.flareDirection = kxVector3(0.0f, 0.6f, -0.8f);
    c.Run("SAVELIGHT");
    c.Run("FLARESAVE");

    for (const char* name : {"Skies/Test/Lighting.RVS", "Skies/Test/DynamicLighting.RVS"})
    {
        const std::vector<char> bytes = ReadBytes(c.folder.HostPath(name));
        ASSERT_EQ(bytes.size(), 235u) << name;
        EXPECT_EQ(std::string(bytes.data(), 3), "KX2");
        EXPECT_EQ(bytes[3], 1);
    }
    const std::vector<char> flare = ReadBytes(c.folder.HostPath("Skies/Test/Flare.RVS"));
    // Three leading bytes and the four compared below leave 12, the size of three floats.
    ASSERT_EQ(flare.size(), 19u);
    EXPECT_EQ(std::vector<char>(flare.begin() + 3, flare.begin() + 7), (std::vector<char>{0, 0, 0, 0x10}));

    // A fresh environment has none of the values set above, so whatever matches must have come
    // from the saved files.
    kxEnvironment reread;
    reread.LoadArea(nullptr, kxString("Skies\\Test"), nullptr);
    EXPECT_EQ(reread.flarePresent, 1);
    EXPECT_EQ(reread.flareDirection, environment.flareDirection);
    EXPECT_EQ(reread.staticLights[2].orientation, environment.staticLights[2].orientation);
    EXPECT_EQ(reread.staticLights[2].diffuse.b, 0.75f);
    EXPECT_EQ(reread.dynamicLights[0].intensity, 0.125f);
    EXPECT_EQ(reread.fogRange, 900.0f);
    EXPECT_EQ(reread.fogColour.g, 0.2f);
    EXPECT_EQ(reread.fogIntensity, 0.75f);

    // Without an area there is no folder to write into.
    c.rig.screen.ResetEnvironment();
    // The earlier FLARESAVE left this file behind. It has to go first, or the existence check
    // would find the old file whether or not the second command wrote one.
    std::filesystem::remove(c.folder.HostPath("Skies/Test/Flare.RVS"));
    c.Run("FLARESAVE");
    EXPECT_FALSE(std::filesystem::exists(c.folder.HostPath("Skies/Test/Flare.RVS")));
}

// Builds a view from a turn of 0.7 and a tilt of 0.3 radians, rolls it by 0.5 about its forward
// axis, and checks that RemoveRoll keeps the direction while levelling the side axis. RemoveRoll
// is static, so no screen is needed.
TEST(GameScreenCommands, CameraFixKeepsTheViewingDirectionAndDropsTheRoll)
{
    const kxVector3 forward(0.0f, 0.0f, 1.0f);
    kxQuaternion q = QuaternionFromAxisAngle(kxVector3::AxisY, 0.7f);
    RotateQuaternionAboutAxis(q, kxVector3(1.0f, 0.0f, 0.0f), 0.3f);
    kxQuaternion rolled = q;
    RotateQuaternionAboutAxis(rolled, forward, 0.5f);

    const kxQuaternion fixed = kxGameScreenCommands::RemoveRoll(rolled);
    // Returns the viewing direction and the side axis, read from rows 2 and 0 of the conjugate's
    // matrix. Both orientations go through the same conversion, so they can be compared directly.
    const auto axes = [](const kxQuaternion& o) {
        kxMatrix4 m;
        MatrixFromQuaternion(m, o.Conjugate());
        return std::pair{kxVector3(m.m[2][0], m.m[2][1], m.m[2][2]), kxVector3(m.m[0][0], m.m[0][1], m.m[0][2])};
    };
    const auto [direction, side] = axes(fixed);
    const auto [wanted, rolledSide] = axes(rolled);
    EXPECT_NEAR(direction.x, wanted.x, 1e-5f);
    EXPECT_NEAR(direction.y, wanted.y, 1e-5f);
    EXPECT_NEAR(direction.z, wanted.z, 1e-5f);
    // No roll: the side axis is level.
    EXPECT_NEAR(side.y, 0.0f, 1e-5f);
    // Guards the test itself: the input's side axis must really be tilted, or the level check
    // above would pass without any roll to remove.
    EXPECT_GT(std::abs(rolledSide.y), 0.1f);
}

// Outside test mode the exact count of one shows that no tester command slips in. In test mode
// only the presence of the listed words is checked, so adding a command doesn't break the test.
TEST(GameScreenCommands, OnlyBoostOutsideTestMode)
{
    GameRig normal(false);
    EXPECT_EQ(normal.screen.GetCommands().size(), 1u);
    EXPECT_TRUE(normal.screen.GetCommands().count(kxString("BOOST")));
    GameRig tester(true);
    for (const char* word :
         {"SHOWDF", "MISSIONEDITOR", "ENTITYDUMP", "SAVECAM", "TELEPORT", "CAMLOC", "CAMFIX", "SHOWNODES", "BOOST"})
        EXPECT_TRUE(tester.screen.GetCommands().count(kxString(word))) << word;
}
} // namespace
