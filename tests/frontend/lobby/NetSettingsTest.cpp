// The network settings: the console commands and the environment that set them, and what they
// refuse.
#include "frontend/lobby/NetSettings.h"

#include "engine/MLP.h"
#include "tests/frontend/lobby/LobbyTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace lobbytest;

namespace
{
// Drives the settings through console words and environment variables, then checks the stored
// values and the log lines. Both routes write to the one object GetNetSettings() refers to, which
// outlives a test. The fixture therefore copies it before each test and puts it back afterwards,
// and clears the variables, which belong to the whole process.
class NetSettingsTest : public ::testing::Test
{
protected:
    NetSettingsTest() : saved(GetNetSettings()) { RegisterNetSettingsCommands(mlp); }
    ~NetSettingsTest() override
    {
        GetNetSettings() = saved;
        unsetenv("KX_LOBBY_HOST");
        unsetenv("KX_BEACON_ADDRESS");
        unsetenv("KX_GAME_PORT");
    }

    kxNetSettings saved;
    kxMLP mlp;
};
} // namespace

TEST_F(NetSettingsTest, ConsoleCommandsSetWhatTheyAcceptAndLogTheValue)
{
    // Rows run in order on settings that carry over, and acceptance is seen as a change, so an
    // accepted row must differ from the value before it: a second 25000 would fail.
    const struct
    {
        const char16_t* word;
        const char16_t* argument;
        bool accepted;
    } cases[] = {
        {u"LOBBYHOST", u"127.0.0.1:8080", true},
        {u"LOBBYHOST", u"LOBBY.EXAMPLE", true},
        {u"LOBBYHOST", u"127.0.0.1:http", false},
        {u"BEACONADDRESS", u"127.0.0.1", true},
        {u"BEACONADDRESS", u"255.255.255.255", true},
        {u"BEACONADDRESS", u"everyone", false},
        {u"GAMEPORT", u"25000", true},
        {u"GAMEPORT", u"0", false},
        {u"GAMEPORT", u"70000", false},
    };
    for (const auto& c : cases)
    {
        // A copy, not a reference, or it would change along with "after".
        const kxNetSettings before = GetNetSettings();
        LogLines log;
        // True for refused arguments too; a refusal shows only in the log and the unchanged
        // settings.
        ASSERT_TRUE(mlp.ExecuteCommand(c.word, c.argument));
        const kxNetSettings& after = GetNetSettings();
        const bool changed = after.lobbyHost != before.lobbyHost || after.beaconAddress != before.beaconAddress ||
                             after.gamePort != before.gamePort;
        EXPECT_EQ(changed, c.accepted) << kxString(c.word).ToUtf8() << " " << kxString(c.argument).ToUtf8();
        EXPECT_EQ(log.Count("refused"), c.accepted ? 0 : 1) << kxString(c.argument).ToUtf8();
    }
    EXPECT_EQ(GetNetSettings().lobbyHost, kxString(u"LOBBY.EXAMPLE"));
    EXPECT_EQ(GetNetSettings().beaconAddress, kxString(u"255.255.255.255"));
    EXPECT_EQ(GetNetSettings().gamePort, 25000);

    LogLines log;
    // An empty argument logs the current value, here the 25000 that 0 and 70000 failed to replace.
    ASSERT_TRUE(mlp.ExecuteCommand(u"GAMEPORT", u""));
    EXPECT_EQ(log.Count("GAMEPORT 25000"), 1);
}

TEST_F(NetSettingsTest, TheEnvironmentSetsThemAtStartUp)
{
    setenv("KX_LOBBY_HOST", "127.0.0.1:8081", 1);
    setenv("KX_BEACON_ADDRESS", "127.0.0.1", 1);
    // Unusable text leaves the port as it was and logs one line, while the other two variables
    // still apply.
    setenv("KX_GAME_PORT", "not a port", 1);
    LogLines log;
    ReadNetSettingsFromEnvironment();
    EXPECT_EQ(GetNetSettings().lobbyHost, kxString(u"127.0.0.1:8081"));
    EXPECT_EQ(GetNetSettings().beaconAddress, kxString(u"127.0.0.1"));
    EXPECT_EQ(GetNetSettings().gamePort, saved.gamePort);
    EXPECT_EQ(log.Count("Game port"), 1);
}
