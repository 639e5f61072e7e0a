// The connect screen: the stored mode, the host list's rows from beacons and from the lobby
// service's replies, full hosts, CONNECT, and the Live finder's create and join over loopback.
#include "frontend/lobby/MPScreen.h"

#include "engine/Engine.h"
#include "engine/net/ClientScene.h"
#include "engine/net/NetClient.h"
#include "engine/net/NetServer.h"
#include "engine/net/ServerScene.h"
#include "frontend/lobby/LobbyClient.h"
#include "frontend/lobby/LobbyMessages.h"
#include "frontend/lobby/LobbyTransport.h"
#include "frontend/lobby/MPScreenLive.h"
#include "frontend/lobby/MPScreenLocal.h"
#include "frontend/lobby/NetSettings.h"
#include "frontend/gui/GuiServices.h"
#include "tests/frontend/FrontEndTestSupport.h"
#include "tests/frontend/lobby/LobbyServiceFixture.h"
#include "tests/frontend/lobby/LobbyTestSupport.h"
#include "tests/support/ScriptedInput.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace
{
// Drives the connect screen and its two finders while a recording hook stands in for the lobby.
// Whatever transport a finder hands over goes to TestLobby, which notes host or joiner and the
// lobby flag in g_entered and keeps the connection open in g_kept. The fixture points the settings
// at a free loopback port before a test and restores them afterwards. Tests feed beacons or
// service replies to a finder, or act through the screen's clicks and commands, then read the host
// table, the notice or g_entered. Both globals outlive a single test, so they have to be emptied
// before the next one counts entries.
struct Entered
{
    bool host = false;
    bool lobbyFlag = false;
};
std::vector<Entered> g_entered;
std::vector<kxLobbyTransport> g_kept; // what the tests' lobby took, kept open until the test ends

bool TestLobby(kxLobbyTransport transport, bool lobbyFlag)
{
    // IsHost is read before the next line moves the transport away; after the move the object
    // could no longer be relied on to answer.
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
    void UpdateHostRow(int) override {}
    // Goes through the same recorder as the screen's hook, so a finder tested without a screen is
    // also checked through g_entered.
    void EnterLobby(kxLobbyTransport transport, bool lobbyFlag) override { TestLobby(std::move(transport), lobbyFlag); }

    std::vector<int> rows, removed;
};

// A "GH_OK" record: decimal id, a blank, 64 bytes of name, the 64-byte session block.
std::vector<uint8_t> HostRecord(int32_t id, const char* name, int32_t players)
{
    std::string text = std::to_string(id) + " ";
    std::vector<uint8_t> data(text.begin(), text.end());
    // The zeroed field pads a short name with null bytes. The copy below has no length check, so a
    // name may be at most 64 bytes. For id 501 the record comes to 4 + 64 + 64 = 132 bytes.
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
        // Copied before the first change, so the destructor can put back the whole settings object
        // rather than single fields.
        m_settings = GetNetSettings();
        // Nothing leaves the machine: a port of our own, beacons and the lobby on loopback.
        kxNetServer probe;
        // Port 0 lets the system pick a free port. It has to be read while the probe is still
        // running, and the probe must be shut down before a test can host on that port.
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
        // The screen is a member and is destroyed only after this body has run, so the engine must
        // let go of its pointer here or it would be left dangling.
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
    // Memory is set back to 0 first, so that the 1 seen after Load can only have come from the
    // file.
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
    // The third column shows the players with the limit in brackets. Session 11 has two places
    // left, while session 12 has reached its limit and is the one that must be refused.
    const Case cases[] = {{11, "Open house", 2, "2 (4)"}, {12, "Full house", 4, "4 (4)"}};
    const auto hear = [&](const Case& c) {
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
        // Handing the beacon straight to the finder leaves sockets and waiting out of the test.
        finder->OnServerMessage(beacon);
    };
    for (const Case& c : cases)
        hear(c);
    kxGuiTable& table = screen.GetHostTable();
    ASSERT_EQ(table.GetRowCount(), 2);
    for (int32_t row = 0; row < 2; ++row)
    {
        SCOPED_TRACE(row);
        EXPECT_EQ(table.GetRow(row)->cells[0].label.GetText(), kxString(cases[row].name));
        EXPECT_EQ(table.GetRow(row)->cells[1].label.GetText(), kxString("Rush race"));
        EXPECT_EQ(table.GetRow(row)->cells[2].label.GetText(), kxString(cases[row].third));
    }
    // A player joined the first host: its next beacon rewrites the row.
    hear({11, "Open house", 3, "3 (4)"});
    // The beacon carries session 11 again, so it is matched to the existing row: the count stays
    // at two and row 0 goes from "2 (4)" to "3 (4)".
    ASSERT_EQ(table.GetRowCount(), 2);
    EXPECT_EQ(table.GetRow(0)->cells[2].label.GetText(), kxString("3 (4)"));

    // The full host has to be tried first. A real join attempt ends the listening, as the open
    // host shows below, so in the other order this check could no longer tell a refusal from an
    // attempt.
    screen.Join(1);
    EXPECT_TRUE(finder->IsListening()) << "a full host is not even tried";
    screen.Join(0);
    EXPECT_FALSE(finder->IsListening()) << "an open one is: its port does not answer";
    EXPECT_TRUE(g_entered.empty());
}

TEST_F(MPScreenTest, ConnectJoinsByAddressInLocalModeOnly)
{
    // Held for the whole test, so a host really is there to connect to; an empty g_entered then
    // means the command was turned down, not that nobody answered.
    kxLobbyTransport host = StartLobbyHost(GetNetSettings().gamePort, u"127.0.0.1");
    ASSERT_FALSE(host.IsEmpty());
    const std::u16string port = kxString(std::to_string(GetNetSettings().gamePort).c_str()).CStr();

    GetConfig().multiplayerMode = 0;
    screen.Open();
    kxEngine::Get().SwitchMLP(&screen, false);
    // The command still reports true in Live mode, so the return value does not tell whether a
    // join took place; g_entered does.
    EXPECT_TRUE(screen.ExecuteCommand(u"CONNECT", kxString(u"127.0.0.1:" + port)));
    EXPECT_TRUE(g_entered.empty()) << "Live mode joins through the lobby service only";

    screen.SetMode(true);
    // 0 and 65536 lie just outside the usable ports 1 to 65535, "x" is not a number, and the last
    // argument has a port but no address.
    for (const char16_t* argument : {u"127.0.0.1:0", u"127.0.0.1:65536", u"127.0.0.1:x", u":24958"})
        screen.ExecuteCommand(u"CONNECT", kxString(argument));
    EXPECT_TRUE(g_entered.empty()) << "no port or address that makes sense";
    // The same address that Live mode ignored now joins, and the blanks around it do no harm.
    screen.ExecuteCommand(u"CONNECT", kxString(u" 127.0.0.1:" + port + u" "));
    ASSERT_EQ(g_entered.size(), 1u);
    EXPECT_FALSE(g_entered[0].host);
    EXPECT_FALSE(g_entered[0].lobbyFlag);
}

TEST_F(MPScreenTest, CreateSaysWhyWhenAnotherProgramHoldsTheGamePort)
{
    texts[kxLobbyCannotHostTextKey] = "Cannot open a session: the game port %d is in use by another program";
    const int port = GetNetSettings().gamePort;
    // As long as this transport lives it occupies the game port, which is what makes the first
    // Create fail.
    kxLobbyTransport other = StartLobbyHost(port, u"127.0.0.1"); // another copy of the game, say
    ASSERT_FALSE(other.IsEmpty());

    GetConfig().multiplayerMode = 1;
    screen.Open();
    EXPECT_TRUE(screen.GetNotice().IsEmpty());
    screen.OnItemClicked(screen.GetCreateButton().GetId());
    EXPECT_TRUE(g_entered.empty());
    EXPECT_EQ(screen.GetNotice(),
              kxString(("Cannot open a session: the game port " + std::to_string(port) +
                        " is in use by another program")
                           .c_str()));

    // Once the port is free, Create opens the session; a new visit starts without the line.
    other.Release();
    screen.OnItemClicked(screen.GetCreateButton().GetId());
    ASSERT_EQ(g_entered.size(), 1u);
    EXPECT_TRUE(g_entered[0].host);
    screen.Open();
    EXPECT_TRUE(screen.GetNotice().IsEmpty());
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
        // The owner is declared before the finder that refers to it, so the finder is destroyed
        // first. The inner block ends both before the kept transports are closed and the settings
        // restored.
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
        // The malformed reply took no slot, so index 1 belongs to 503. That host has four players
        // and is still listed.
        EXPECT_EQ(finder.Entries()[1].record.sessionId, 503);
        EXPECT_EQ(finder.Entries()[2].record.name, kxString("Third"));

        // Two refusals and an acknowledgement that is neither CH_OK nor CC_OK: none of them may
        // enter a lobby.
        word(u"CH_NOTOK", {});
        word(u"CC_NOTOK", {});
        word(u"UH_OK", {});
        EXPECT_TRUE(g_entered.empty());

        word(u"CH_OK", {});
        ASSERT_EQ(g_entered.size(), 1u);
        EXPECT_TRUE(g_entered[0].host);
        EXPECT_TRUE(g_entered[0].lobbyFlag) << "a Live host is registered with the service";

        // The data is a bare address without a port. The host opened by CH_OK is still held in
        // g_kept, so there is one on this machine to join; the two replies cannot change places.
        word(u"CC_OK", {'1', '2', '7', '.', '0', '.', '0', '.', '1'});
        ASSERT_EQ(g_entered.size(), 2u);
        EXPECT_FALSE(g_entered[1].host);
        EXPECT_FALSE(g_entered[1].lobbyFlag);
    }
    // There is no fixture around this test, so it empties the shared lists and restores the
    // settings itself.
    g_entered.clear();
    g_kept.clear();
    GetNetSettings() = saved;
}

// A person's double click on a host's row joins it, however the frames cut the clicks: each
// click held over a frame or shorter than one, both in one slow frame, frames from 60 a second
// to 3 a second.
TEST_F(MPScreenTest, ADoubleClickOnAHostsRowJoinsItInEveryTry)
{
    kxScriptedInput input;
    input.Init(nullptr, false);
    float frameTime = 0.016f;
    float clock = 0.0f;
    GetFrontEndDevices().input = &input;
    // Captured by reference, as is the clock, so each try can change the frame length without
    // installing the functions again.
    GetFrontEndDevices().frameTime = [&] { return frameTime; };
    GetGuiServices().clock = [&] { return clock; };
    kxNetServer host; // the connection is made; nobody needs to answer
    ASSERT_TRUE(host.Start(kxString("127.0.0.1"), GetNetSettings().gamePort, false));
    GetConfig().multiplayerMode = 1;

    enum Shape
    {
        HeldAFrame,
        WithinAFrame,
        BothInOneFrame
    };
    const struct
    {
        Shape shape;
        float frameTime; // also the time between the presses
    } tries[] = {
        {HeldAFrame, 0.016f},   {WithinAFrame, 0.016f}, {HeldAFrame, 0.1f},    {WithinAFrame, 0.1f},
        {BothInOneFrame, 0.1f}, {HeldAFrame, 0.2f},     {WithinAFrame, 0.3f},  {BothInOneFrame, 0.3f},
        {WithinAFrame, 0.4f},   {BothInOneFrame, 0.5f},
    };
    // The clock moves on after the screen has handled its input, so clicks are stamped with the
    // time at which the frame began.
    const auto frame = [&] {
        input.Update(frameTime);
        screen.Input();
        clock += frameTime;
    };
    int joined = 0;
    for (const auto& t : tries)
    {
        screen.Open();
        auto* finder = dynamic_cast<kxMPScreen_Local*>(screen.GetFinder());
        ASSERT_NE(finder, nullptr);
        kxServerMessage beacon;
        beacon.gameId = kxNetGameId;
        beacon.sessionId = 77;
        beacon.address = u"127.0.0.1";
        beacon.port = GetNetSettings().gamePort;
        beacon.name = u"Friday";
        kxLobbyInfoBlock info;
        info.players = 1;
        info.Write(beacon.block);
        finder->OnServerMessage(beacon);
        ASSERT_EQ(screen.GetHostTable().GetRowCount(), 1);

        frameTime = t.frameTime;
        // Puts the clock well past the previous try, so its last click cannot pair up with the
        // first click of this one.
        clock += 5.0f;
        // The cursor gets a frame of its own, so the row is already under it when the first press
        // arrives.
        input.MoveCursor(150, 206); // the first row
        frame();
        const size_t before = g_entered.size();
        if (t.shape == BothInOneFrame)
        {
            input.Tap(255);
            input.Tap(255);
            frame();
        }
        // A held click takes two frames and a short one takes one. Held at 0.2 the presses are 0.4
        // seconds apart on the clock, the same as short clicks at 0.4, the widest gap tried.
        for (int click = 0; t.shape != BothInOneFrame && click < 2; ++click)
        {
            input.Press(255);
            if (t.shape == HeldAFrame)
                frame();
            input.Release(255);
            frame();
        }
        // Exactly one new entry counts, so a double click that joined twice would fail the try
        // just like one that did not join.
        joined += g_entered.size() == before + 1 ? 1 : 0;
        screen.UpdateFrame(0.016f);
    }
    EXPECT_EQ(joined, 10);
    // The clock function refers to a local of this test and must not stay installed after it
    // returns.
    GetGuiServices() = kxGuiServices();
}

// A hostile lobby service answers a host list of 50 MB: 64 hosts are listed, and the log gets a
// few lines, not one per record.
TEST_F(MPScreenTest, AFiftyMegabyteHostListGivesSixtyFourRowsAndAFewLogLines)
{
    std::vector<std::string> replies;
    size_t bytes = 0;
    for (int id = 1; bytes < (50u << 20); ++id)
    {
        // Every tenth reply has no record. The 64th good one is id 71, since 10 to 70 are seven
        // bad ones, so bad replies turn up both before and after the list is full.
        replies.push_back(id % 10 == 0 ? "<GH_OK>" : "<GH_OK " + lobbytest::HostRecord(id, "Flood", 1) + ">");
        bytes += replies.back().size();
    }
    lobbytest::LobbyService service([&](const lobbytest::Request&) { return lobbytest::Answer{replies}; });
    GetNetSettings().lobbyHost = kxString(service.HostSetting().c_str());
    GetConfig().multiplayerMode = 0;

    // Attached before Open, so the lines from the first request on are caught.
    lobbytest::LogLines log;
    screen.Open(); // Live: it asks the service for its hosts
    auto* finder = dynamic_cast<kxMPScreen_Live*>(screen.GetFinder());
    ASSERT_NE(finder, nullptr);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    bool asked = false;
    while (std::chrono::steady_clock::now() < until)
    {
        screen.UpdateFrame(0.016f);
        // The client is idle both before its request and after the reply. Remembering that it was
        // once busy keeps the loop from stopping before the exchange has begun.
        asked = asked || finder->GetLobbyClient().IsBusy();
        if (asked && !finder->GetLobbyClient().IsBusy())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(screen.GetHostTable().GetRowCount(), kxMPScreen_Live::kMaxEntries);
    std::vector<std::string> lines;
    // The target receives other parts' lines as well; only those about the lobby client or the
    // multiplayer screen count towards the limits.
    for (const std::string& line : log.lines)
        if (line.find("kxLobbyClient") != std::string::npos || line.find("Multiplayer") != std::string::npos)
            lines.push_back(line);
    EXPECT_LE(lines.size(), 5u) << lines.size() << " lines, the first: " << (lines.empty() ? "" : lines[0]);
    EXPECT_GE(lines.size(), 2u) << "the bad replies are noted, and how many more there were";
}

} // namespace
