// The connect screen: the stored mode, the host list's rows from beacons and from the lobby
// service's replies, full hosts, CONNECT, and the Live finder's create and join over loopback.
#include "frontend/lobby/MPScreen.h"

#include "engine/Engine.h"
#include "engine/net/ClientScene.h"
#include "engine/net/NetClient.h"
#include "engine/net/NetServer.h"
#include "engine/net/ServerScene.h"
#include "frontend/lobby/LobbyMessages.h"
#include "frontend/lobby/LobbyTransport.h"
#include "frontend/lobby/MPScreenLive.h"
#include "frontend/lobby/MPScreenLocal.h"
#include "frontend/lobby/NetSettings.h"
#include "tests/frontend/FrontEndTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
struct Entered
{
    bool host = false;
    bool lobbyFlag = false;
};
std::vector<Entered> g_entered;
std::vector<kxLobbyTransport> g_kept; // what the tests' lobby took, kept open until the test ends

bool TestLobby(kxLobbyTransport transport, bool lobbyFlag)
{
    g_entered.push_back({transport.IsHost(), lobbyFlag});
    g_kept.push_back(std::move(transport));
    return true;
}

// The finder's owner without a screen: rows and lobby entries noted.
class Owner : public kxMPFinderOwner
{
public:
    void AddHostRow(int index) override { rows.push_back(index); }
    void RemoveHostRow(int index) override { removed.push_back(index); }
    void EnterLobby(kxLobbyTransport transport, bool lobbyFlag) override { TestLobby(std::move(transport), lobbyFlag); }

    std::vector<int> rows, removed;
};

// A "GH_OK" record: decimal id, a blank, 64 bytes of name, the 64-byte session block.
std::vector<uint8_t> HostRecord(int32_t id, const char* name, int32_t players)
{
    std::string text = std::to_string(id) + " ";
    std::vector<uint8_t> data(text.begin(), text.end());
    uint8_t field[64] = {};
    std::memcpy(field, name, std::strlen(name));
    data.insert(data.end(), field, field + 64);
    kxLobbyInfoBlock info;
    info.text = "Rush race";
    info.players = players;
    uint8_t block[64];
    info.Write(block);
    data.insert(data.end(), block, block + 64);
    return data;
}

class MPScreenTest : public FrontEndTest
{
protected:
    MPScreenTest()
    {
        m_settings = GetNetSettings();
        // Nothing leaves the machine: a port of our own, beacons and the lobby on loopback.
        kxNetServer probe;
        probe.Start(kxString("127.0.0.1"), 0, false);
        GetNetSettings().gamePort = probe.Port();
        probe.Shutdown();
        GetNetSettings().beaconAddress = u"127.0.0.1";
        GetNetSettings().lobbyHost = u"127.0.0.1:9";
        texts[1100302] = "Players";
        RegisterLobbyNetMessages();
        SetLobbyEntry(&TestLobby);
    }
    ~MPScreenTest() override
    {
        SetLobbyEntry(nullptr);
        g_entered.clear();
        g_kept.clear();
        GetNetSettings() = m_settings;
        if (kxEngine::Get().GetCurrentMLP() == &screen)
            kxEngine::Get().SwitchMLP(nullptr, false);
    }

    kxMPScreen screen;

private:
    kxNetSettings m_settings;
};

TEST_F(MPScreenTest, TheStoredModeChoosesTheFinderAndASwitchIsSavedAtOnce)
{
    GetConfig().multiplayerMode = 0;
    screen.Open();
    EXPECT_FALSE(screen.IsLocal());
    EXPECT_NE(dynamic_cast<kxMPScreen_Live*>(screen.GetFinder()), nullptr);

    screen.OnItemClicked(screen.GetModeButton().GetId());
    EXPECT_TRUE(screen.IsLocal());
    EXPECT_NE(dynamic_cast<kxMPScreen_Local*>(screen.GetFinder()), nullptr);
    EXPECT_EQ(GetConfig().multiplayerMode, 1);
    ASSERT_TRUE(SettingsExist());
    GetConfig().multiplayerMode = 0;
    GetConfig().Load();
    EXPECT_EQ(GetConfig().multiplayerMode, 1) << "written to the file";
    screen.UpdateFrame(0.1f); // the retired finder goes
}

TEST_F(MPScreenTest, BeaconsGiveRowsAndAFullHostCannotBeJoined)
{
    GetConfig().multiplayerMode = 1;
    screen.Open();
    auto* finder = dynamic_cast<kxMPScreen_Local*>(screen.GetFinder());
    ASSERT_NE(finder, nullptr);
    struct Case
    {
        int32_t session;
        const char* name;
        int32_t players;
        const char* third;
    };
    const Case cases[] = {{11, "Open house", 2, "2 (4)"}, {12, "Full house", 4, "4 (4)"}};
    for (const Case& c : cases)
    {
        kxServerMessage beacon;
        beacon.gameId = kxNetGameId;
        beacon.sessionId = c.session;
        beacon.address = u"127.0.0.1";
        beacon.port = 1; // nobody listens there
        beacon.name = kxString(c.name);
        kxLobbyInfoBlock info;
        info.text = "Rush race";
        info.players = c.players;
        info.Write(beacon.block);
        finder->OnServerMessage(beacon);
    }
    kxGuiTable& table = screen.GetHostTable();
    ASSERT_EQ(table.GetRowCount(), 2);
    for (int32_t row = 0; row < 2; ++row)
    {
        SCOPED_TRACE(row);
        EXPECT_EQ(table.GetRow(row)->cells[0].label.GetText(), kxString(cases[row].name));
        EXPECT_EQ(table.GetRow(row)->cells[1].label.GetText(), kxString("Rush race"));
        EXPECT_EQ(table.GetRow(row)->cells[2].label.GetText(), kxString(cases[row].third));
    }

    screen.Join(1);
    EXPECT_TRUE(finder->IsListening()) << "a full host is not even tried";
    screen.Join(0);
    EXPECT_FALSE(finder->IsListening()) << "an open one is: its port does not answer";
    EXPECT_TRUE(g_entered.empty());
}

TEST_F(MPScreenTest, ConnectJoinsByAddressInLocalModeOnly)
{
    kxLobbyTransport host = StartLobbyHost(GetNetSettings().gamePort, u"127.0.0.1");
    ASSERT_FALSE(host.IsEmpty());
    const std::u16string port = kxString(std::to_string(GetNetSettings().gamePort).c_str()).CStr();

    GetConfig().multiplayerMode = 0;
    screen.Open();
    kxEngine::Get().SwitchMLP(&screen, false);
    EXPECT_TRUE(screen.ExecuteCommand(u"CONNECT", kxString(u"127.0.0.1:" + port)));
    EXPECT_TRUE(g_entered.empty()) << "Live mode joins through the lobby service only";

    screen.SetMode(true);
    for (const char16_t* argument : {u"127.0.0.1:0", u"127.0.0.1:65536", u"127.0.0.1:x", u":24958"})
        screen.ExecuteCommand(u"CONNECT", kxString(argument));
    EXPECT_TRUE(g_entered.empty()) << "no port or address that makes sense";
    screen.ExecuteCommand(u"CONNECT", kxString(u" 127.0.0.1:" + port + u" "));
    ASSERT_EQ(g_entered.size(), 1u);
    EXPECT_FALSE(g_entered[0].host);
    EXPECT_FALSE(g_entered[0].lobbyFlag);
}

TEST(MPScreenLiveTest, RepliesListHostsInOrderAndCreateAndJoinEnterTheLobby)
{
    const kxNetSettings saved = GetNetSettings();
    kxNetServer probe;
    ASSERT_TRUE(probe.Start(kxString("127.0.0.1"), 0, false));
    GetNetSettings().gamePort = probe.Port();
    probe.Shutdown();
    GetNetSettings().beaconAddress = u"127.0.0.1";
    GetNetSettings().lobbyHost = u"127.0.0.1:9";
    {
        Owner owner;
        kxMPScreen_Live finder(owner);
        const auto word = [&](const char16_t* text, const std::vector<uint8_t>& data) {
            finder.OnReply(kxString(text), data);
        };
        word(u"GH_OK", HostRecord(501, "First", 1));
        word(u"GH_OK", {'5', '0', '2'}); // no blank, no name: ignored
        word(u"GH_OK", HostRecord(503, "Second", 4));
        word(u"GH_OK", HostRecord(504, "Third", 3));
        ASSERT_EQ(finder.Entries().size(), 3u);
        EXPECT_EQ(owner.rows, (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(finder.Entries()[1].record.sessionId, 503);
        EXPECT_EQ(finder.Entries()[2].record.name, kxString("Third"));

        word(u"CH_NOTOK", {});
        word(u"CC_NOTOK", {});
        word(u"UH_OK", {});
        EXPECT_TRUE(g_entered.empty());

        word(u"CH_OK", {});
        ASSERT_EQ(g_entered.size(), 1u);
        EXPECT_TRUE(g_entered[0].host);
        EXPECT_TRUE(g_entered[0].lobbyFlag) << "a Live host is registered with the service";

        word(u"CC_OK", {'1', '2', '7', '.', '0', '.', '0', '.', '1'});
        ASSERT_EQ(g_entered.size(), 2u);
        EXPECT_FALSE(g_entered[1].host);
        EXPECT_FALSE(g_entered[1].lobbyFlag);
    }
    g_entered.clear();
    g_kept.clear();
    GetNetSettings() = saved;
}

} // namespace
